#include "JpegPicture.h"

#include "JpegScans.h"
#include "PictureChecks.h"

#include <QIODevice>

namespace vst::picture_reader::jpeg_picture {

Outcome read(QIODevice *device, qint64 start, const QSize &stored, const QSize &target,
             QImageIOHandler::Transformations how, QImage::Format qtFormat, QImage *picture)
{
    // A JPEG decoded in several scans holds its whole picture's coefficients,
    // however small it is asked for.
    if (!device->seek(start))
        return Outcome::Unreadable;
    const qint64 coefficients = jpeg_scans::coefficientBytes(device);
    if (coefficients > decodedBytesBound())
        return Outcome::TooLarge;
    if (!target.isValid() && checks::wholeBytes(stored, qtFormat) > decodedBytesBound())
        return Outcome::TooLarge;
    // libjpeg's own reduction, then averaged row by row, on this thread.
    if (!device->seek(start))
        return Outcome::Unreadable;
    QImage decoded = jpeg_scans::readScaled(device, target.isValid() ? target : stored);
    if (decoded.isNull())
        return Outcome::Unreadable;
    *picture = checks::transformed(std::move(decoded), how);
    return Outcome::Read;
}

} // namespace vst::picture_reader::jpeg_picture
