#include "PictureReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace vst::picture_reader {
namespace {

// Qt's default allowance (128 MB) refuses ordinary photographs of 48 megapixels.
// The larger allowance holds while any of these reads runs (the allowance is the
// whole program's; reads overlap on the loaders' threads, so the last one out puts
// Qt's back). Every picture read under it has had its size checked first.
class LargePictureAllowance {
public:
    LargePictureAllowance()
    {
        const QMutexLocker lock(&guard());
        if (users()++ == 0) {
            before() = QImageReader::allocationLimit();
            constexpr qint64 bytesPerPixel = 8; // 16 bits a channel, four channels
            QImageReader::setAllocationLimit(int((maxPixels * bytesPerPixel + (1 << 20) - 1) >> 20));
        }
    }
    ~LargePictureAllowance()
    {
        const QMutexLocker lock(&guard());
        if (--users() == 0)
            QImageReader::setAllocationLimit(before());
    }
    LargePictureAllowance(const LargePictureAllowance &) = delete;
    LargePictureAllowance &operator=(const LargePictureAllowance &) = delete;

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

Result readWith(QImageReader &reader, const Fit &fit)
{
    const LargePictureAllowance allowance;
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    Result result;
    const QSize stored = reader.size(); // read from the header, nothing decoded yet
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (stored.isValid()) {
        result.stored = turned ? stored.transposed() : stored;
        if (tooLarge(stored.width(), stored.height())) {
            result.outcome = Outcome::TooLarge;
            return result;
        }
        if (fit && !stored.isEmpty()) {
            // The fit is worked out on the upright picture; the scaled size is
            // asked of the picture as stored, before it is turned.
            const QSize fitted = fit(result.stored);
            if (fitted.isValid() && !fitted.isEmpty() && fitted != result.stored
                && fitted.width() <= result.stored.width() && fitted.height() <= result.stored.height()) {
                reader.setScaledSize(turned ? fitted.transposed() : fitted);
                reader.setQuality(100); // smooth scaling after the decoder's own reduction
            }
        }
    }
    result.picture = reader.read();
    result.outcome = result.picture.isNull() ? Outcome::Unreadable : Outcome::Read;
    return result;
}

} // namespace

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
    QImageReader reader(path);
    return readWith(reader, fit);
}

Result read(QIODevice *device, const Fit &fit)
{
    QImageReader reader(device);
    return readWith(reader, fit);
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
    cancel();
    auto *watcher = new QFutureWatcher<picture_reader::Result>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return; // superseded
        m_watcher = nullptr;
        emit loaded(watcher->result().picture);
    });
    watcher->setFuture(QtConcurrent::run(pool(), [path, fit] { return picture_reader::read(path, fit); }));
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
