#include "JpegPicture.h"

#include "DecodeBudget.h"
#include "JpegScans.h"
#include "PictureChecks.h"

#include <QIODevice>

namespace vst::picture_reader::jpeg_picture {

qint64 decodeBytes(qint64 coefficients, const QSize &stored, const QSize &target,
                   QImageIOHandler::Transformations how)
{
    const QSize decoded = jpeg_scans::reducedSize(stored, target);
    // libjpeg's strip of sample rows (up to 2 block rows of every component, for
    // its smoothing) and the output row at 4 bytes a pixel, with ours beside it.
    const qint64 rows = qint64(decoded.width()) * (2 * 2 * 8 * 3 + 4 + 4);
    // The averager's sums: three rows of 4 channels of 8 bytes.
    const qint64 sums = qint64(target.width()) * 3 * 4 * 8;
    const qint64 picture = checks::pictureBytes(target, 4);
    return coefficients + rows + sums + picture + (checks::copies(how) ? picture : 0);
}

Outcome read(QIODevice *device, qint64 start, const jpeg_scans::Coding &coding, const QSize &target,
             QImageIOHandler::Transformations how, QImage *picture, bool *damaged)
{
    const QSize &stored = coding.size;
    const QSize asked = target.isValid() ? target : stored;
    const qint64 bytes = decodeBytes(coding.coefficientBytes, stored, asked, how);
    if (bytes > decodedBytesBound())
        return Outcome::TooLarge;
    // Decoded once the decodes under way leave room for it.
    const DecodeShare share = DecodeShare::take(bytes);
    if (!share)
        return Outcome::Unreadable;
    // libjpeg's own reduction, then averaged row by row, on this thread.
    if (!device->seek(start))
        return Outcome::Unreadable;
    QImage decoded =
        jpeg_scans::readScaled(device, asked, damaged);
    if (decoded.isNull())
        return Outcome::Unreadable;
    *picture = checks::transformed(std::move(decoded), how);
    return Outcome::Read;
}

} // namespace vst::picture_reader::jpeg_picture
