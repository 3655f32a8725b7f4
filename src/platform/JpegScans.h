#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// JPEG pictures that libjpeg decodes in more than one scan (progressive ones, and
// those whose first scan leaves out a component): while it decodes them, libjpeg
// keeps the DCT coefficients of the whole picture, however small the picture is
// asked for.
namespace jpeg_scans {

// What those coefficients take for the JPEG that starts at the device's position,
// as libjpeg reads its header: 2 bytes for each of the 64 of a block, every block
// of every component. 0 for a JPEG decoded in one pass, and for anything that is
// not a readable JPEG. Reads from the device's position on.
qint64 coefficientBytes(QIODevice *device);

// The size libjpeg decodes a picture stored at `stored` to, for `target`: the
// smallest of its reductions (eighths of the picture) no smaller than `target`.
QSize reducedSize(const QSize &stored, const QSize &target);

// The JPEG picture that starts at the device's position, decoded by libjpeg at the
// smallest of its reductions (eighths of the picture) that is no smaller than
// `target`, and averaged from there down to `target` (no larger than the picture)
// row by row: Format_RGB32, as stored (not turned). The decode stops between rows
// and scans once picture_reader::stopped() says so. Null when the file is not a
// JPEG libjpeg reads, or the decode stopped. `damaged`, when given, tells whether
// the picture came from a file cut short or from corrupt data, which libjpeg
// decodes past with a warning (the rest of the picture grey, or as it stood after
// the last whole scan).
QImage readScaled(QIODevice *device, const QSize &target, bool *damaged = nullptr);

} // namespace jpeg_scans
