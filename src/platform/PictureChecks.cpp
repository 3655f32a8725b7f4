#include "PictureChecks.h"
#include "PlainFile.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace vst::picture_reader {

bool tooLarge(qint64 width, qint64 height)
{
    return width <= 0 || height <= 0 || width * height > maxPixels;
}

Format formatOf(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4))
        || head.startsWith(QByteArrayView("II+\0", 4)) || head.startsWith(QByteArrayView("MM\0+", 4)))
        return Format::Tiff; // BigTIFF too
    if (head.startsWith("BM"))
        return Format::Bmp;
    if (head.startsWith("8BPS"))
        return Format::Psd;
    // A PICT file: 512 bytes of the application's own, the size and frame, then
    // the version (2, or 1).
    if (head.mid(522, 4) == QByteArrayView("\0\x11\x02\xFF", 4) || head.mid(522, 2) == QByteArrayView("\x11\x01", 2))
        return Format::Pict;
    return Format::None;
}

bool readOwnFormatOnly(QImageReader &reader)
{
    QIODevice *device = reader.device();
    if (device && !device->isOpen())
        device->open(QIODevice::ReadOnly);
    const char *name = device && device->isReadable() ? checks::qtReader(formatOf(device->peek(600))) : nullptr;
    if (!name)
        return false;
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(name);
    return true;
}

Format formatOf(const QString &path)
{
    QFile file;
    if (!plain_file::open(file, path))
        return Format::None;
    return formatOf(file.read(600));
}

namespace checks {

// Qt's reader of each format that Qt reads here; null for the others.
const char *qtReader(Format format)
{
    switch (format) {
    case Format::Jpeg:
        return "jpeg";
    case Format::Png:
        return "png";
    case Format::Tiff:
        return "tiff";
    case Format::Bmp:
        return "bmp";
    case Format::None:
    case Format::Psd:
    case Format::Pict:
        break;
    }
    return nullptr;
}

// Whether a BMP file of `total` bytes, whose first bytes are `head`, holds the
// pixels its header claims. Qt's reader leaves what the file lacks as black, so a
// file of a few bytes claiming 8000 by 8000 would cost the whole picture. Rows
// stored as they are take their bytes in full; a run-length row takes at least 2
// bytes for every 255 pixels (510 at 4 bits), the longest run there is (a file
// that ends its picture early, leaving the rest to the first colour, is refused).
bool bmpHoldsItsPixels(const QByteArray &head, qint64 total)
{
    if (head.size() < 26)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const qint64 offset = qFromLittleEndian<quint32>(p + 10);
    const quint32 header = qFromLittleEndian<quint32>(p + 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) { // the old header: sizes of 16 bits, no compression
        width = qFromLittleEndian<quint16>(p + 18);
        height = qFromLittleEndian<quint16>(p + 20);
        bits = qFromLittleEndian<quint16>(p + 24);
    } else {
        if (head.size() < 34)
            return false;
        width = qFromLittleEndian<qint32>(p + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(p + 22))); // negative: stored top down
        bits = qFromLittleEndian<quint16>(p + 28);
        compression = qFromLittleEndian<quint32>(p + 30);
    }
    if (width <= 0 || height <= 0 || bits <= 0 || offset > total)
        return false;
    const qint64 data = total - offset;
    switch (compression) {
    case 0: // as they are
    case 3: // as they are, with masks for the channels
        return data >= (width * bits + 31) / 32 * 4 * height;
    case 1: // run-length, 8 bits
        return data >= (width * height + 254) / 255 * 2;
    case 2: // run-length, 4 bits
        return data >= (width * height + 509) / 510 * 2;
    default:
        return false; // a compression Qt's reader does not read
    }
}

qint64 pictureBytes(const QSize &size, qint64 bytesPerPixel)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * bytesPerPixel;
}

qint64 wholeBytes(const QSize &stored, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(stored.width()) * stored.height() * std::max(bits, 8) / 8;
}

bool copies(QImageIOHandler::Transformations how)
{
    return how != QImageIOHandler::TransformationNone;
}

// Turns a picture decoded as stored the way its metadata says (the reader's own
// order: mirror and flip, then a quarter turn clockwise).
QImage transformed(QImage picture, QImageIOHandler::Transformations how)
{
    if (how == QImageIOHandler::TransformationNone)
        return picture;
    if (how == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    picture = std::move(picture).mirrored(how & QImageIOHandler::TransformationMirror,
                                          how & QImageIOHandler::TransformationFlip);
    if (how & QImageIOHandler::TransformationRotate90)
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

} // namespace checks
} // namespace vst::picture_reader
