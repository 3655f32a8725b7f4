#include "PictureReader.h"

#include "JpegScans.h"
#include "PngRows.h"

#include <QBuffer>
#include <QFile>
#include <QTransform>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMutex>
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

    reader.setDecideFormatFromContent(true);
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
        if (scaled.isValid()) {
            reader.setScaledSize(scaled);
            reader.setQuality(100); // smooth scaling after the decoder's own reduction
        }
    }
    result.picture = reader.read();
    result.outcome = result.picture.isNull() ? Outcome::Unreadable : Outcome::Read;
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
