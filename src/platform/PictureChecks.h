#pragma once

#include "PictureReader.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

// What the picture reader checks before it decodes, and counts while it does: the
// reader of each format, whether a BMP holds its pixels, and the bytes a decode
// allocates. The formats themselves are told by formatOf (PictureReader.h).
namespace vst::picture_reader::checks {

// Qt's reader of each format that Qt reads here; null for the others.
const char *qtReader(Format format);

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
