#include "PictureReader.h"

#include "JpegScans.h"
#include "PngRows.h"

#include <QBuffer>
#include <QFile>
#include <QTransform>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMimeData>
#include <QMutex>
#include <QtEndian>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vst::picture_reader {
namespace {

std::atomic<qint64> boundForTests{0};

QMutex &hookGuard()
{
    static QMutex m;
    return m;
}

std::function<void()> &beforeDecode()
{
    static std::function<void()> hook;
    return hook;
}

// Qt's readers refuse to allocate a picture larger than their allowance, which
// they check against the picture they decode, at its depth, scaled decoding
// included. While any of these reads runs, the allowance is the byte bound (the
// allowance is the whole program's; reads overlap on the loaders' threads, so
// the last one out puts Qt's back).
class DecodeAllowance {
public:
    DecodeAllowance()
    {
        const QMutexLocker lock(&guard());
        if (users()++ == 0) {
            before() = QImageReader::allocationLimit();
            QImageReader::setAllocationLimit(int((decodedBytesBound() + (1 << 20) - 1) >> 20));
        }
    }
    ~DecodeAllowance()
    {
        const QMutexLocker lock(&guard());
        if (--users() == 0)
            QImageReader::setAllocationLimit(before());
    }
    DecodeAllowance(const DecodeAllowance &) = delete;
    DecodeAllowance &operator=(const DecodeAllowance &) = delete;

private:
    static QMutex &guard()
    {
        static QMutex m;
        return m;
    }
    static int &users()
    {
        static int n = 0;
        return n;
    }
    static int &before()
    {
        static int limit = 0;
        return limit;
    }
};

// The bytes a decode of the whole picture allocates, at the depth the reader
// decodes it to (4 bytes a pixel when the reader does not say).
qint64 wholeBytes(const QSize &stored, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(stored.width()) * stored.height() * std::max(bits, 8) / 8;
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

// `device` is the reader's own, at `start` where the picture begins; null when the
// reader's device cannot be read again from there.
Result readWith(QImageReader &reader, const Fit &fit, QIODevice *device, qint64 start)
{
    std::function<void()> hook;
    {
        const QMutexLocker lock(&hookGuard());
        hook = beforeDecode();
    }
    if (hook)
        hook();
    // Only the program's formats, each by its own reader: the content decides,
    // and no other reader of Qt's (SVG, which reads the pictures it names, ICO,
    // GIF...) is ever tried.
    if (!readOwnFormatOnly(reader))
        return {};
    const QByteArray head = reader.device()->peek(600);
    const Format format = formatOf(head);
    const DecodeAllowance allowance;
    // A PNG of 16 bits a channel is one that Qt's reader decodes whole, however
    // small it is asked for.
    std::optional<png_rows::Header> png;
    if (device && device->seek(start))
        png = png_rows::header(device);
    const bool deepPng = png && png->bitDepth > 8;
    // A JPEG decoded in several scans holds its whole picture's coefficients,
    // however small it is asked for.
    qint64 jpegBytes = 0;
    if (device && !png && device->seek(start)) {
        jpegBytes = jpeg_scans::coefficientBytes(device);
        if (!device->seek(start))
            return {};
    }

    reader.setAutoTransform(true);
    Result result;
    const QSize stored = reader.size(); // read from the header, nothing decoded yet
    const QImageIOHandler::Transformations how = reader.transformation();
    const bool turned = how & QImageIOHandler::TransformationRotate90;
    QSize scaled; // the size asked for, as stored
    if (stored.isValid()) {
        result.stored = turned ? stored.transposed() : stored;
        if (tooLarge(stored.width(), stored.height()) || jpegBytes > decodedBytesBound()) {
            result.outcome = Outcome::TooLarge;
            return result;
        }
        if (fit && !stored.isEmpty()) {
            // The fit is worked out on the upright picture; the scaled size is
            // asked of the picture as stored, before it is turned.
            const QSize fitted = fit(result.stored);
            if (fitted.isValid() && !fitted.isEmpty() && fitted != result.stored
                && fitted.width() <= result.stored.width() && fitted.height() <= result.stored.height())
                scaled = turned ? fitted.transposed() : fitted;
        }
        if (deepPng && !png->interlaced && scaled.isValid() && png->size == stored) {
            // Read row by row into the smaller picture, within a fraction of the bound.
            if (!device->seek(start))
                return result;
            QImage picture = png_rows::readScaled(device, scaled);
            if (!picture.isNull()) {
                result.picture = transformed(std::move(picture), how);
                result.outcome = Outcome::Read;
            }
            return result;
        }
        // A reader that decodes the whole picture before it scales it is refused
        // from the header what Qt would refuse only once asked to decode.
        const bool decodedSmaller = scaled.isValid() && !deepPng && reader.supportsOption(QImageIOHandler::ScaledSize);
        if (!decodedSmaller && wholeBytes(stored, reader.imageFormat()) > decodedBytesBound()) {
            result.outcome = Outcome::TooLarge;
            return result;
        }
        if (format == Format::Bmp && (!device || !bmpHoldsItsPixels(head, device->size() - start)))
            return result;
        if (scaled.isValid()) {
            reader.setScaledSize(scaled);
            reader.setQuality(100); // smooth scaling after the decoder's own reduction
        }
    } else {
        return result; // no header, no picture
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return result;
    // A decode that comes back larger than its header said is not the picture
    // that was checked; one larger than was asked for is made the size asked for
    // here, on the decoding thread, before anyone keeps it.
    const QSize &upright = result.stored;
    if (picture.width() > upright.width() || picture.height() > upright.height())
        return result;
    const QSize asked = scaled.isValid() ? (turned ? scaled.transposed() : scaled) : upright;
    if (picture.width() > asked.width() || picture.height() > asked.height())
        picture = picture.scaled(asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.picture = std::move(picture);
    result.outcome = Outcome::Read;
    return result;
}

} // namespace

qint64 decodedBytesBound()
{
    const qint64 test = boundForTests.load();
    return test > 0 ? test : maxDecodedBytes;
}

namespace testing {

void setDecodedBytesBound(qint64 bytes)
{
    boundForTests.store(bytes);
}

void setBeforeDecode(std::function<void()> hook)
{
    const QMutexLocker lock(&hookGuard());
    beforeDecode() = std::move(hook);
}

} // namespace testing

bool tooLarge(qint64 width, qint64 height)
{
    return width <= 0 || height <= 0 || width * height > maxPixels;
}

QSize fitInto(const QSize &picture, int side)
{
    const qint64 w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0 || (w <= side && h <= side))
        return picture;
    // The longer side becomes the square's, the other keeps the proportion.
    if (w >= h)
        return QSize(side, int(std::max<qint64>(1, h * side / w)));
    return QSize(int(std::max<qint64>(1, w * side / h)), side);
}

Fit fitIntoSquare(int side)
{
    return [side](const QSize &s) { return fitInto(s, side); };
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
    const char *name = device && device->isReadable() ? qtReader(formatOf(device->peek(600))) : nullptr;
    if (!name)
        return false;
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(name);
    return true;
}

Format formatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Format::None;
    return formatOf(file.read(600));
}

Result read(const QString &path, const Fit &fit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    return readWith(reader, fit, &file, 0);
}

Result read(QIODevice *device, const Fit &fit)
{
    const bool again = device && device->isOpen() && !device->isSequential();
    const qint64 start = again ? device->pos() : 0;
    QImageReader reader(device);
    return readWith(reader, fit, again ? device : nullptr, start);
}

Result read(const QByteArray &bytes, const Fit &fit)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return readWith(reader, fit, &buffer, 0);
}

namespace {

// The types of the program's formats that drags carry pictures as.
const QStringList &draggedTypes()
{
    static const QStringList types = {
        QStringLiteral("image/png"),  QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
        QStringLiteral("image/pjpeg"), QStringLiteral("image/tiff"), QStringLiteral("image/bmp"),
        QStringLiteral("image/x-ms-bmp"), QStringLiteral("image/x-bmp")};
    return types;
}

} // namespace

QByteArray draggedPicture(const QMimeData *mime)
{
    if (!mime)
        return {};
    for (const QString &type : draggedTypes()) {
        if (mime->hasFormat(type)) {
            QByteArray bytes = mime->data(type);
            if (!bytes.isEmpty())
                return bytes;
        }
    }
    return {};
}

bool carriesPicture(const QMimeData *mime)
{
    if (!mime)
        return false;
    const QStringList offered = mime->formats();
    return std::any_of(draggedTypes().cbegin(), draggedTypes().cend(),
                       [&offered](const QString &type) { return offered.contains(type); });
}

} // namespace vst::picture_reader

namespace vst {

PictureLoader::PictureLoader(QObject *parent)
    : QObject(parent)
{
}

PictureLoader::~PictureLoader()
{
    cancel();
}

QThreadPool *PictureLoader::pool()
{
    // Owned by the application object, so that a decode still running at the end
    // is waited for while Qt's readers are still there.
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(2);
    }
    return threads;
}

void PictureLoader::load(const QString &path, const picture_reader::Fit &fit)
{
    load([path, fit] { return picture_reader::read(path, fit).picture; });
}

void PictureLoader::load(QByteArray bytes, const picture_reader::Fit &fit)
{
    load([bytes = std::move(bytes), fit] { return picture_reader::read(bytes, fit).picture; });
}

void PictureLoader::load(std::function<QImage()> decode)
{
    cancel();
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return; // superseded
        m_watcher = nullptr;
        emit loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(pool(), std::move(decode)));
}

void PictureLoader::cancel()
{
    if (!m_watcher)
        return;
    // The decode runs to its end on its thread; its result goes nowhere.
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

} // namespace vst
