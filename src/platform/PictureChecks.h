#pragma once

#include "PictureReader.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <optional>

class QIODevice;

// What the picture reader checks before it decodes, and counts while it does: the
// reader of each format, whether a BMP holds its pixels, and the bytes a decode
// allocates. The formats themselves are told by formatOf (PictureReader.h).
namespace vst::picture_reader::checks {

// Qt's reader of each format that Qt reads here; null for the others.
const char *qtReader(Format format);

// Sets the reader to Qt's reader of the format its device's content tells and to
// no other; the format, or None (the reader left as it was) when the content is
// none of the formats Qt reads here.
Format setOwnFormat(QImageReader &reader);

// The bytes that the library decoding a PNG or a TIFF allocates at once beside the
// picture, told by walking the file's structure before the library reads any of it:
// - PNG: the largest chunk other than image data (libpng reads such a chunk whole,
//   and allocates and clears the length it claims before it finds the file ends;
//   image data it reads a piece at a time);
// - TIFF: the largest strip (or tile) as stored plus one as decoded, rows a strip
//   times the bytes of a row (libtiff holds one of each while it decodes).
// Nothing when a chunk, strip or tile claims more than the file holds from `start`
// on, when the structure cannot be walked, or when the device cannot be read again
// from `start` (which it is left at); 0 for the other formats. A chunk of image
// data larger than the bound gives its own length, to be refused.
std::optional<qint64> besideThePicture(QIODevice *device, qint64 start, Format format);

// Whether a BMP file of `total` bytes, whose first bytes are `head`, holds the
// pixels its header claims.
bool bmpHoldsItsPixels(const QByteArray &head, qint64 total);

// The bytes of a picture of this size at this many bytes a pixel.
qint64 pictureBytes(const QSize &size, qint64 bytesPerPixel);

// The bytes a decode of the whole picture allocates, at the depth the reader
// decodes it to (4 bytes a pixel when the reader does not say).
qint64 wholeBytes(const QSize &stored, QImage::Format format);

// Turns a picture decoded as stored the way its metadata says (the reader's own
// order: mirror and flip, then a quarter turn clockwise). A turn makes a copy of
// the picture: `copies(how)` says whether one is made, for the bytes it costs.
QImage transformed(QImage picture, QImageIOHandler::Transformations how);
bool copies(QImageIOHandler::Transformations how);

} // namespace vst::picture_reader::checks
