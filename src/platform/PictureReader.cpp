#include "PictureReader.h"

#include "AreaScale.h"
#include "DecodeBudget.h"
#include "JpegPicture.h"
#include "JpegScans.h"
#include "PictureChecks.h"
#include "PlainFile.h"
#include "PngRows.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QMutex>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>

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

// A file that ends once the decode is stopped, so that Qt's readers give up at
// their next read. It ends as a file cut short does, never with a read error:
// libtiff takes what a read returns as the bytes it read, and clears the rest
// of its buffer from there (from one byte before it, for an error's -1).
class StoppableFile : public QFile {
public:
    using QFile::QFile;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return stopped() ? 0 : QFile::readData(data, maxSize);
    }
};

// `device` is the reader's own, at `start` where the picture begins; null when the
// reader's device cannot be read again from there.
Result decodeWith(QImageReader &reader, const Fit &fit, QIODevice *device, qint64 start)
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
    const Format format = checks::setOwnFormat(reader);
    if (format == Format::None)
        return {};
    // A JPEG is decoded by ours alone, which reads its device again from where the
    // picture starts: Qt's reader takes no limit on the scans it reads.
    if (format == Format::Jpeg && !device)
        return {};
    const QByteArray head = reader.device()->peek(600);
    // What libpng or libtiff will allocate beside the picture, found before either
    // reads the file (libpng allocates a chunk's claimed length as it reads the
    // header, before the picture's size is known).
    // Qt's reader reads a PNG without the chunks the program never uses (text,
    // palettes, the colour profile), which its libpng would inflate and keep, with
    // Qt's copies, until the read ends: the one walk of its chunks tells both.
    std::optional<checks::PngWithoutUnused> withoutUnused;
    if (format == Format::Png)
        withoutUnused.emplace(device, start);
    const std::optional<qint64> beside =
        withoutUnused ? withoutUnused->beside() : checks::besideThePicture(device, start, format);
    if (!beside)
        return {};
    if (*beside > decodedBytesBound()) {
        Result refused;
        refused.outcome = Outcome::TooLarge;
        return refused;
    }
    // The reader goes back to its own device before it leaves.
    QIODevice *const given = reader.device();
    const auto restore = qScopeGuard([&reader, given] {
        if (reader.device() != given)
            reader.setDevice(given);
    });
    if (withoutUnused) {
        if (!withoutUnused->isOpen())
            return {};
        reader.setDevice(&*withoutUnused);
    }
    const DecodeAllowance allowance;
    // A PNG shown smaller is read row by row (Qt's reader decodes one of 16 bits
    // a channel whole, however small it is asked for). Its header is read here,
    // before Qt's reader reads from the device.
    std::optional<png_rows::Header> png;
    if (device && device->seek(start))
        png = png_rows::header(device);

    reader.setAutoTransform(true);
    Result result;
    // The size and the turn, read from the header, nothing decoded yet. A JPEG's
    // are our own walk's, never Qt's reader's: Qt's keeps every comment and
    // application segment it passes (up to 64 KB each, and the comments again as
    // strings), hundreds of megabytes for a file of a thousand large comments,
    // before the decode has taken any share of the budget. The walk keeps the
    // first APP1 segment's data alone, which tells the turn.
    std::optional<jpeg_scans::Coding> jpeg;
    if (format == Format::Jpeg) {
        if (!device->seek(start))
            return result;
        jpeg = jpeg_scans::codingOf(device);
    }
    const QSize stored = jpeg ? jpeg->size : reader.size();
    if (!stored.isValid())
        return result; // no header, no picture
    const QImageIOHandler::Transformations how = jpeg ? jpeg->turn : reader.transformation();
    const bool turned = how & QImageIOHandler::TransformationRotate90;
    result.stored = turned ? stored.transposed() : stored;
    if (tooLarge(stored.width(), stored.height())) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    QSize scaled; // the size asked for, as stored
    if (fit && !stored.isEmpty()) {
        // The fit is worked out on the upright picture; the scaled size is
        // asked of the picture as stored, before it is turned.
        const QSize fitted = fit(result.stored);
        if (fitted.isValid() && !fitted.isEmpty() && fitted != result.stored
            && fitted.width() <= result.stored.width() && fitted.height() <= result.stored.height())
            scaled = turned ? fitted.transposed() : fitted;
    }
    if (jpeg) {
        result.outcome = jpeg_picture::read(device, start, *jpeg, scaled, how, &result.picture, &result.damaged);
        return result;
    }
    if (png && !png->interlaced && scaled.isValid() && png->size == stored) {
        // Read row by row into the smaller picture, within a fraction of the bound
        // (Qt's reader would decode a 16-bit one whole, and scale some on its pool).
        // One row of the file (at most 8 bytes a pixel), the picture and its turned
        // copy; beside them, the largest chunk libpng reads whole, and no chunk
        // libpng inflates may take more than the rest of the bound.
        const qint64 decode = qint64(stored.width()) * 8
                              + checks::pictureBytes(scaled, 4) * (checks::copies(how) ? 2 : 1);
        if (decode + *beside > decodedBytesBound()) {
            result.outcome = Outcome::TooLarge;
            return result;
        }
        const DecodeShare share = DecodeShare::take(decode + *beside);
        if (!share || !device->seek(start))
            return result;
        QImage picture = png_rows::readScaled(device, scaled, decodedBytesBound() - decode);
        if (!picture.isNull()) {
            result.picture = checks::transformed(std::move(picture), how);
            result.outcome = Outcome::Read;
        }
        return result;
    }
    // A reader that decodes the whole picture before it scales it is refused
    // from the header what Qt would refuse only once asked to decode: the picture
    // at the depth it decodes to, the copy Qt's reader makes to turn it, the
    // smaller picture made from it, and what its library holds beside it (a PNG's
    // largest chunk, a TIFF's strip as stored and as decoded).
    const qint64 whole = checks::wholeBytes(stored, reader.imageFormat());
    const qint64 bytes =
        whole * (checks::copies(how) ? 2 : 1) + (scaled.isValid() ? checks::pictureBytes(scaled, 4) : 0) + *beside;
    if (bytes > decodedBytesBound()) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    if (format == Format::Bmp && (!device || !checks::bmpHoldsItsPixels(head, device->size() - start)))
        return result;
    const DecodeShare share = DecodeShare::take(bytes);
    if (!share)
        return result;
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

// A decode stopped on the way gives no picture, whatever its library made of the
// file that ended under it.
Result readWith(QImageReader &reader, const Fit &fit, QIODevice *device, qint64 start)
{
    Result result = decodeWith(reader, fit, device, start);
    if (stopRequested())
        return {};
    return result;
}

} // namespace

qint64 decodedBytesBound()
{
    const qint64 test = boundForTests.load();
    return test > 0 ? test : maxDecodedBytes;
}

bool openFile(QFile &file, const QString &path)
{
    return plain_file::open(file, path, maxDecodedBytes);
}

std::optional<Result> readOwnForm(const QString &path, int side)
{
    // The size by fstat of the opened file, then its bytes once: the header is
    // walked, and the picture decoded, from those same bytes.
    QFile file;
    if (!plain_file::open(file, path, ownFormBytes(side)))
        return std::nullopt;
    QBuffer bytes;
    bytes.setData(file.read(ownFormBytes(side)));
    if (!bytes.open(QIODevice::ReadOnly))
        return std::nullopt;
    const jpeg_scans::Coding coding = jpeg_scans::codingOf(&bytes);
    if (!coding.size.isValid() || coding.size.isEmpty() || coding.coefficientBytes > 0 || coding.arithmetic
        || coding.app1 || coding.size.width() > side || coding.size.height() > side)
        return std::nullopt;
    // Nor one that the general reader refuses (more comments and application
    // segments than a picture holds): what is read at once is a picture everywhere.
    if (!bytes.seek(0) || !jpeg_scans::headerWithinSegments(&bytes, checks::maxJpegSegments))
        return std::nullopt;
    // Its share of the decoding budget, taken only when it fits at once: the
    // window's thread never waits for one (the picture is read off it then).
    // The file's bytes, libjpeg's rows and the picture.
    const DecodeShare share = DecodeShare::tryTake(
        bytes.size() + jpeg_picture::decodeBytes(0, coding.size, coding.size, QImageIOHandler::TransformationNone));
    if (!share)
        return std::nullopt;
    Result result;
    result.stored = coding.size;
    if (!bytes.seek(0))
        return result;
    // One scan: libjpeg reads no further.
    result.picture = jpeg_scans::readScaled(&bytes, coding.size, &result.damaged, 1);
    if (!result.picture.isNull())
        result.outcome = Outcome::Read;
    return result;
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
    StoppableFile file;
    if (!openFile(file, path))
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
