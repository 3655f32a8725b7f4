#pragma once

#include <QByteArray>
#include <QImage>

// The file a built-in picture is carried in: its pixels as they are, so that the
// program takes a picture without decoding anything (no image reader, no format
// plugin, no inflating). Written at build time (tools/render_artwork), read from
// the program's resources, on the machine that built it.
//
//   "VART", then width, height and the QImage format (ARGB32 or RGB32) as 32-bit
//   numbers in the machine's order, then the rows, 4 bytes a pixel, top to bottom.
namespace artwork {

// The file of a picture; empty for a null picture or another format than the two.
QByteArray pack(const QImage &picture);

// The picture of a file; null when the data is not such a file (a wrong mark, a
// size that does not match the data).
QImage unpack(const uchar *data, qint64 size);

} // namespace artwork
