#include "PictureReader.h"

#include "AreaScale.h"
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
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace vst::picture_reader {
namespace {

std::atomic<qint64> boundForTests{0};

// Set once the program ends: every decode stops at its next check.
std::atomic<bool> ending{false};
// The flag of the decode this thread runs for a loader, if any.
thread_local const std::atomic<bool> *stopFlag = nullptr;

std::atomic<bool> checkHookSet{false};
std::function<void()> &checkHook()
{
    static std::function<void()> hook;
    return hook;
}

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

// A file that fails its reads once the decode is stopped, so that Qt's readers
// give up at their next read.
class StoppableFile : public QFile {
public:
    using QFile::QFile;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return stopped() ? -1 : QFile::readData(data, maxSize);
    }
};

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
    // A PNG shown smaller is read row by row (Qt's reader decodes one of 16 bits
    // a channel whole, however small it is asked for).
    std::optional<png_rows::Header> png;
    if (device && device->seek(start))
        png = png_rows::header(device);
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
        if (png && !png->interlaced && scaled.isValid() && png->size == stored) {
            // Read row by row into the smaller picture, within a fraction of the bound
            // (Qt's reader would decode a 16-bit one whole, and scale some on its pool).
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
        const bool jpeg = device && format == Format::Jpeg;
        const bool decodedSmaller = scaled.isValid() && jpeg;
        if (!decodedSmaller && wholeBytes(stored, reader.imageFormat()) > decodedBytesBound()) {
            result.outcome = Outcome::TooLarge;
            return result;
        }
        if (format == Format::Bmp && (!device || !bmpHoldsItsPixels(head, device->size() - start)))
            return result;
        if (jpeg) {
            // libjpeg's own reduction, then averaged row by row, on this thread.
            if (!device->seek(start))
                return result;
            QImage picture = jpeg_scans::readScaled(device, scaled.isValid() ? scaled : stored);
            if (!picture.isNull()) {
                result.picture = transformed(std::move(picture), how);
                result.outcome = Outcome::Read;
            }
            return result;
        }
    } else {
        return result; // no header, no picture
    }
    // Decoded whole. A decode that comes back larger than its header said is not
    // the picture that was checked; one larger than was asked for is made the size
    // asked for here, on the decoding thread, before anyone keeps it (by our own
    // scaler: Qt's would scale on Qt's global pool).
    QImage picture = reader.read();
    if (picture.isNull())
        return result;
    const QSize &upright = result.stored;
    if (picture.width() > upright.width() || picture.height() > upright.height())
        return result;
    const QSize asked = scaled.isValid() ? (turned ? scaled.transposed() : scaled) : upright;
    if (picture.width() > asked.width() || picture.height() > asked.height())
        picture = area_scale::scaledDown(picture, asked);
    if (picture.isNull())
        return result;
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

bool stopped()
{
    if (checkHookSet.load(std::memory_order_relaxed)) {
        std::function<void()> hook;
        {
            const QMutexLocker lock(&hookGuard());
            hook = checkHook();
        }
        if (hook)
            hook();
    }
    return ending.load(std::memory_order_relaxed) || (stopFlag && stopFlag->load(std::memory_order_relaxed));
}

namespace testing {

void setAtCheck(std::function<void()> hook)
{
    const QMutexLocker lock(&hookGuard());
    checkHookSet.store(bool(hook));
    checkHook() = std::move(hook);
}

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
    StoppableFile file(path);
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
namespace {

// How many decodes the loaders of one owner run at a time.
constexpr int decodesPerOwner = 2;
// How long a decoding thread with nothing to do stays.
constexpr std::chrono::seconds idleThreadLife{30};
// At the program's end, the longest the stopped decodes are given to leave Qt's
// readers (they stop at their next row or scan) before the process ends with them.
constexpr std::chrono::milliseconds leaveAtEnd{1000};

// The decoding threads, made as decodes need them and never joined: a decode
// still running when the program ends is stopped and left behind.
class Decoders {
public:
    struct Job {
        const void *owner = nullptr;
        std::shared_ptr<std::atomic<bool>> stop;
        std::function<void()> run;
    };

    static Decoders &instance()
    {
        // Never destroyed: its threads may outlive main().
        static Decoders *const decoders = [] {
            auto *d = new Decoders;
            qAddPostRoutine([] { Decoders::instance().end(); });
            return d;
        }();
        return *decoders;
    }

    void start(Job job)
    {
        std::unique_lock lock(m_mutex);
        if (m_ending)
            return; // dropped: its loader hears nothing
        const void *owner = job.owner;
        m_queue.push_back(std::move(job));
        if (m_idle > 0) {
            m_wake.notify_all();
            return;
        }
        // A thread for the job when its owner has a decode free.
        const auto ofOwner = std::count_if(m_queue.begin(), m_queue.end(), [owner](const Job &j) { return j.owner == owner; });
        if (running(owner) + ofOwner <= decodesPerOwner)
            std::thread([this] { work(); }).detach();
    }

    // A job superseded before it started is not started.
    void drop(const std::atomic<bool> *stop)
    {
        Job dropped;
        std::unique_lock lock(m_mutex);
        const auto it = std::find_if(m_queue.begin(), m_queue.end(), [stop](const Job &j) { return j.stop.get() == stop; });
        if (it == m_queue.end())
            return;
        dropped = std::move(*it);
        m_queue.erase(it);
        lock.unlock(); // its promise ends outside the lock
    }

    int underWay()
    {
        const std::unique_lock lock(m_mutex);
        return int(m_queue.size()) + m_busy;
    }

    // The program ends: every decode stops at its next check, none starts.
    void end()
    {
        std::deque<Job> queued;
        std::unique_lock lock(m_mutex);
        m_ending = true;
        picture_reader::ending.store(true);
        queued.swap(m_queue);
        m_wake.notify_all();
        m_done.wait_for(lock, leaveAtEnd, [this] { return m_busy == 0; });
    }

private:
    int running(const void *owner) const
    {
        const auto it = m_running.find(owner);
        return it == m_running.end() ? 0 : it->second;
    }

    // The first queued job whose owner has a decode free (lock held).
    std::deque<Job>::iterator runnable()
    {
        return std::find_if(m_queue.begin(), m_queue.end(),
                            [this](const Job &j) { return running(j.owner) < decodesPerOwner; });
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, idleThreadLife, [this] { return m_ending || runnable() != m_queue.end(); });
            --m_idle;
            if (!woken || m_ending)
                return;
            const auto it = runnable();
            Job job = std::move(*it);
            m_queue.erase(it);
            ++m_running[job.owner];
            ++m_busy;
            lock.unlock();
            picture_reader::stopFlag = job.stop.get();
            job.run();
            picture_reader::stopFlag = nullptr;
            const void *owner = job.owner;
            job = {};
            lock.lock();
            if (--m_running[owner] == 0)
                m_running.erase(owner);
            --m_busy;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a job can start, or the end came
    std::condition_variable m_done; // a job ended
    std::deque<Job> m_queue;
    std::map<const void *, int> m_running;
    int m_idle = 0;
    int m_busy = 0;
    bool m_ending = false;
};

} // namespace

PictureLoader::PictureLoader(QObject *parent)
    : QObject(parent)
    , m_owner(parent ? static_cast<const void *>(parent) : this)
{
}

PictureLoader::~PictureLoader()
{
    cancel();
}

int PictureLoader::decodesUnderWay()
{
    return Decoders::instance().underWay();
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
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<QPromise<QImage>>();
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    m_stop = stop;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return; // superseded
        m_watcher = nullptr;
        m_stop.reset();
        const QFuture<QImage> future = watcher->future();
        emit loaded(future.resultCount() > 0 ? future.resultAt(0) : QImage());
    });
    watcher->setFuture(promise->future());
    Decoders::instance().start({m_owner, stop, [promise, decode = std::move(decode)] {
                                    promise->start();
                                    QImage picture = decode();
                                    if (!picture_reader::stopped())
                                        promise->addResult(std::move(picture));
                                    promise->finish();
                                }});
}

void PictureLoader::cancel()
{
    if (!m_watcher)
        return;
    // The decode stops at its next check, or never starts; its result goes nowhere.
    m_stop->store(true);
    Decoders::instance().drop(m_stop.get());
    m_stop.reset();
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

} // namespace vst
