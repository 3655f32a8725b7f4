#pragma once

#include "JpegScans.h"
#include "PictureReader.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

class QIODevice;

// The picture reader's JPEG path: every JPEG whose device can be read again from
// where the picture starts is decoded through libjpeg (JpegScans), at its
// smallest reduction that covers the size asked for, averaged down to that size
// row by row and turned the way its metadata says, all on the calling thread.
namespace vst::picture_reader::jpeg_picture {

// What decoding a JPEG stored at `stored` to `target` (as stored) allocates at
// once: the coefficients a picture in several scans holds (`coefficients`, from
// jpeg_scans::codingOf), libjpeg's rows at its reduction, the picture at
// 4 bytes a pixel whatever the JPEG's own depth (a grey one too), and the copy
// that turning it makes.
qint64 decodeBytes(qint64 coefficients, const QSize &stored, const QSize &target,
                   QImageIOHandler::Transformations how);

// Decodes the JPEG that starts at `start` of the device into `picture`: `coding`
// is how it is coded, from its header (jpeg_scans::codingOf, its size as stored
// among it), `target` the size asked for as stored (invalid: the whole picture),
// `how` the turn its metadata asks for. TooLarge, nothing decoded, when the decode
// would allocate more than decodedBytesBound(); otherwise it waits for its share
// of the decoding budget (DecodeBudget.h). Unreadable when libjpeg gives up or the
// decode is stopped (by the caller, while it waits, or at a scan past
// jpeg_scans::maxScans). `damaged`: whether libjpeg decoded past a premature end
// of the file or corrupt data.
Outcome read(QIODevice *device, qint64 start, const jpeg_scans::Coding &coding, const QSize &target,
             QImageIOHandler::Transformations how, QImage *picture, bool *damaged);

} // namespace vst::picture_reader::jpeg_picture
