// The reader of pictures from outside: the header is read first, a picture past the
// bound is refused before anything is decoded, and a picture is decoded straight to
// the size it is shown at; the loader decodes off the calling thread and drops a
// result that a newer load superseded.
#include "../garments/CraftedPictures.h"
#include "EncodedJpeg.h"
#include "EntryLimit.h"
#include "HeapCount.h"
#include "MemoryCost.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "platform/DecodeBudget.h"
#include "platform/JpegScans.h"
#include "platform/PictureChecks.h"
#include "platform/PictureReader.h"
#include "Waits.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>
#include <sys/resource.h>
#include <atomic>
#include <array>
#include <functional>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

// The most memory the process has held at once so far, in bytes.
static qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}
namespace reader = vst::picture_reader;

// `length` bytes of zeros but for a BMP's file header, its pixels said to start
// at `offset`, and the size of its info header.
static QByteArray bmpStart(int length, quint32 offset, quint32 header)
{
    QByteArray bytes(length, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(length), p + 2);
    qToLittleEndian<quint32>(offset, p + 10);
    qToLittleEndian<quint32>(header, p + 14);
    return bytes;
}

// A BMP of `size` in one colour as encoders write it: the file header; an info
// header of `header` bytes (12: the old one, with sizes of 16 bits and a palette
// of 3 bytes a colour; 40, 64, 108 or 124: sizes of 32 bits; the 64-byte one is
// OS/2's second, whose 24 bytes past the first 40 its writers leave at 0, which
// says resolutions in pixels a metre, rows from the bottom up and RGB colours); at
// 16 and 32 bits, the channels as masks (after a 40-byte header, inside a larger
// one); at 8 bits, a palette (one colour, or all 256 under the old header, which
// cannot say how many); then the rows from the bottom up, each padded to 4 bytes.
static QByteArray layoutBmp(const QSize &size, int bits, int header, QRgb colour)
{
    const bool masks = bits == 16 || bits == 32;
    const int paletteBytes = bits > 8 ? 0 : header == 12 ? 256 * 3 : 4;
    const int offset = 14 + header + (masks && header < 108 ? 12 : 0) + paletteBytes;
    const int stride = (size.width() * bits + 31) / 32 * 4;
    QByteArray bytes = bmpStart(offset + stride * size.height(), quint32(offset), quint32(header));
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    if (header == 12) {
        qToLittleEndian<quint16>(quint16(size.width()), p + 18);
        qToLittleEndian<quint16>(quint16(size.height()), p + 20);
        qToLittleEndian<quint16>(1, p + 22);
        qToLittleEndian<quint16>(quint16(bits), p + 24);
    } else {
        qToLittleEndian<qint32>(size.width(), p + 18);
        qToLittleEndian<qint32>(size.height(), p + 22);
        qToLittleEndian<quint16>(1, p + 26);
        qToLittleEndian<quint16>(quint16(bits), p + 28);
        qToLittleEndian<quint32>(masks ? 3 : 0, p + 30);        // channels as masks, or rows as they are
        qToLittleEndian<quint32>(quint32(stride * size.height()), p + 34);
        qToLittleEndian<quint32>(bits <= 8 ? 1 : 0, p + 46);   // colours used
        if (header >= 108)
            qToLittleEndian<quint32>(0x73524742, p + 14 + 56);  // sRGB
    }
    uchar *masksAt = p + 14 + 40;
    const std::array<quint32, 4> channels = bits == 16 ? std::array<quint32, 4>{0xF800, 0x07E0, 0x001F, 0}
                                                       : std::array<quint32, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    if (masks)
        for (int i = 0; i < (header >= 108 ? 4 : 3); ++i)
            qToLittleEndian<quint32>(channels[size_t(i)], masksAt + 4 * i);
    if (bits <= 8) {
        uchar *palette = p + offset - paletteBytes;
        palette[0] = uchar(qBlue(colour));
        palette[1] = uchar(qGreen(colour));
        palette[2] = uchar(qRed(colour));
    }
    const quint32 pixel = bits == 16 ? quint32((qRed(colour) >> 3) << 11 | (qGreen(colour) >> 2) << 5 | qBlue(colour) >> 3)
                                     : quint32(0xFF000000 | colour);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; bits > 8 && x < size.width(); ++x)
            for (int byte = 0; byte < bits / 8; ++byte)
                p[offset + y * stride + x * bits / 8 + byte] = uchar(pixel >> (8 * byte));
    return bytes;
}

// 64 bytes whose header says it is `header` bytes long, none that Qt's reader
// knows: it reads the sizes of 16 bits of the old header, 5000 by 9000 at 32
// bits, without compression. Read as a 40-byte header, the same bytes claim a
// picture whose bytes overflow 64 bits.
static QByteArray oddHeaderBmp(quint32 header)
{
    QByteArray bytes = bmpStart(64, 54, header);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint16>(5000, p + 18);
    qToLittleEndian<quint16>(9000, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint16>(32, p + 24);
    qToLittleEndian<quint16>(60000, p + 28);
    return bytes;
}

// A 40-byte header claiming `width` by `height` at `bits`, rows as they are, and
// nothing else.
static QByteArray claimBmp(qint32 width, qint32 height, int bits)
{
    QByteArray bytes = bmpStart(14 + 40, 54, 40);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(quint16(bits), p + 28);
    return bytes;
}

// Runs `decodes` reads at once within `budget`, each read holding inside its
// decode (at its first check with its share taken) until let go: once two are
// inside and the others wait for their shares, the shares held then must be
// `heldWhenTwoAreIn`; then all are let go, and all must land (`read` true) and
// never have held more than the budget together.
void decodeTogether(int decodes, qint64 budget, const std::function<bool()> &read,
                    const std::function<bool(qint64)> &heldWhenTwoAreIn)
{
    reader::testing::setDecodingBudget(budget);
    QSemaphore inside, letGo;
    std::atomic<bool> holding{true};
    // Each decode is held once.
    thread_local bool held = false;
    reader::testing::setAtCheck([&] {
        if (!holding || held || reader::testing::heldByThisThread() == 0)
            return;
        held = true;
        inside.release();
        letGo.acquire();
    });
    std::atomic<int> landed{0};
    // Made before the guard below, so that a failure lets the decodes go before
    // the pool waits for them.
    QThreadPool pool;
    pool.setMaxThreadCount(decodes);
    const auto reset = qScopeGuard([&] {
        holding = false;
        letGo.release(100);
        reader::testing::setAtCheck({});
        reader::testing::setDecodingBudget(0);
    });
    reader::testing::resetHeldAtMost();
    for (int i = 0; i < decodes; ++i)
        pool.start([&] {
            held = false;
            if (read())
                ++landed;
        });
    QVERIFY(inside.tryAcquire(2, vst::test::entryTimeLeftMs()));
    // (A third let in beside them ends the wait at once.)
    QVERIFY(vst::test::waitFor([&] { return reader::testing::waiting() == decodes - 2 || inside.available() > 0; }));
    QCOMPARE(inside.available(), 0);
    QVERIFY2(heldWhenTwoAreIn(reader::testing::heldNow()), qPrintable(QString::number(reader::testing::heldNow())));
    holding = false;
    letGo.release(decodes);
    QVERIFY(pool.waitForDone(vst::test::entryTimeLeftMs()));
    QCOMPARE(landed.load(), decodes);
    QVERIFY2(reader::testing::heldAtMost() <= budget, qPrintable(QString::number(reader::testing::heldAtMost())));
    QCOMPARE(reader::testing::heldNow(), 0);
}

// A BMP read through this notes whether its reader asked for bytes past the end:
// pixels the file does not hold.
class EndWatch : public QBuffer {
public:
    explicit EndWatch(const QByteArray &bytes)
    {
        setData(bytes);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool pastEnd = false;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (pos() + maxSize > size())
            pastEnd = true;
        return QBuffer::readData(data, maxSize);
    }
};

// Changes one to three fields of a BMP's headers, or its length, at random: to
// values encoders write, to the edges of their types, or to any value.
static QByteArray mutatedBmp(QByteArray bytes, QRandomGenerator &random)
{
    const auto pick = [&random](std::initializer_list<quint32> values) {
        if (random.bounded(4) == 0)
            return random.generate();
        return *(values.begin() + random.bounded(int(values.size())));
    };
    const auto set32 = [&bytes](int at, quint32 value) {
        if (at + 4 <= bytes.size())
            qToLittleEndian<quint32>(value, bytes.data() + at);
    };
    const auto set16 = [&bytes](int at, quint32 value) {
        if (at + 2 <= bytes.size())
            qToLittleEndian<quint16>(quint16(value), bytes.data() + at);
    };
    for (int changes = 1 + random.bounded(3); changes > 0; --changes) {
        switch (random.bounded(9)) {
        case 0: // the header's size
            set32(14, pick({12, 13, 16, 40, 52, 56, 64, 108, 124, 0x4D3E00, 0, 0xFFFFFFFF}));
            break;
        case 1: // a size of the old header
            set16(random.bounded(2) ? 18 : 20, pick({0, 1, 2, 255, 5000, 0x7FFF, 0x8000, 0xFFFF}));
            break;
        case 2: // a size of the others
            set32(random.bounded(2) ? 18 : 22,
                  pick({0, 1, 2, 255, 9000, 0x7FFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}));
            break;
        case 3: // planes or depth, of either header
            set16(22 + 2 * random.bounded(4), pick({0, 1, 4, 8, 16, 24, 32, 0xFFFF}));
            break;
        case 4: // the compression
            set32(30, pick({0, 1, 2, 3, 4}));
            break;
        case 5: // the colours used
            set32(46, pick({0, 1, 2, 16, 255, 256, 257, 0xFFFFFFFF}));
            break;
        case 6: // where the pixels start
            set32(10, pick({0, 14, 26, 54, quint32(bytes.size()) / 2, quint32(bytes.size()), 0x7FFFFFFF, 0xFFFFFFFF}));
            break;
        case 7: // cut short, anywhere or by a few bytes
            bytes.truncate(random.bounded(2) ? random.bounded(qMax(1, int(bytes.size())))
                                             : qMax(0, int(bytes.size()) - 1 - random.bounded(16)));
            break;
        default: // longer
            for (int n = random.bounded(2000); n > 0; --n)
                bytes.append(char(random.bounded(256)));
            break;
        }
    }
    return bytes;
}

// An Exif block as cameras write it, in Intel's byte order ("II") or Motorola's
// ("MM"): the first directory holds the camera's make, the orientation (0: none),
// the resolution and where the Exif directory is; the Exif directory holds its
// version. With `inSecond`, the orientation is in the second directory (the
// thumbnail's) instead, after its compression.
static QByteArray exifBlock(bool little, int orientation, bool inSecond = false)
{
    QByteArray tiff;
    const auto put = [&tiff, little](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff += char(value >> 8 * (little ? i : bytes - 1 - i));
    };
    const auto put16 = [&put](quint32 value) { put(value, 2); };
    const auto put32 = [&put](quint32 value) { put(value, 4); };
    // An entry: its tag, type (2 text, 3 short, 4 long, 5 rational), count, and
    // its value (a short in the first two bytes of four) or where it is.
    const auto entry = [&](quint32 tag, quint32 type, quint32 count, quint32 value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const bool inFirst = orientation > 0 && !inSecond;
    const quint32 first = 8, firstEntries = inFirst ? 4 : 3;
    const quint32 make = first + 2 + 12 * firstEntries + 4, resolution = make + 6, exif = resolution + 8;
    const quint32 second = exif + 2 + 12 + 4;
    tiff += little ? "II" : "MM";
    put16(42);
    put32(first);
    put16(firstEntries);
    entry(0x010F, 2, 6, make);
    if (inFirst)
        entry(0x0112, 3, 1, quint32(orientation));
    entry(0x011A, 5, 1, resolution);
    entry(0x8769, 4, 1, exif);
    put32(inSecond ? second : 0);
    tiff += QByteArray("Maker", 6);
    put32(72);
    put32(1);
    put16(1);
    put16(0x9000); // the Exif version: 4 bytes of text, held in place
    put16(7);
    put32(4);
    tiff += "0230";
    put32(0);
    if (inSecond) {
        put16(2);
        entry(0x0103, 3, 1, 6);
        entry(0x0112, 3, 1, quint32(orientation));
        put32(0);
    }
    return QByteArray("Exif\0\0", 6) + tiff;
}

Q_DECLARE_METATYPE(QImageIOHandler::Transformations)

Q_DECLARE_METATYPE(reader::Outcome)
// How a test reads a picture file at a fit: picture_reader::read, or another
// reader of the program's (ImageMagick's, through picture_files).
using PictureRead = std::function<QImage(const QString &path, const reader::Fit &fit)>;
Q_DECLARE_METATYPE(PictureRead)
Q_DECLARE_METATYPE(reader::Format)

class TestPictureReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QString picture(const QString &name, const QSize &size, const QColor &colour, const char *format)
    {
        const QString path = dir.filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        return img.save(path, format, 60) ? path : QString();
    }

    // A picture of one colour at a depth, written by Qt (16 bits a channel for the
    // 64-bit and 16-bit grey formats).
    QString deep(const QString &name, const QSize &size, QImage::Format format, const QColor &colour, const char *type)
    {
        const QString path = dir.filePath(name);
        QImage img(size, format);
        img.fill(colour);
        QImageWriter writer(path, type);
        if (QByteArray(type) == "TIFF")
            writer.setCompression(1);
        return writer.write(img) ? path : QString();
    }

    // A JPEG of one colour, written in one pass or progressively.
    QString jpeg(const QString &name, const QSize &size, const QColor &colour, bool progressive)
    {
        const QString path = dir.filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        QImageWriter writer(path, "JPEG");
        writer.setProgressiveScanWrite(progressive);
        return writer.write(img) ? path : QString();
    }

private slots:
    void fitIntoASquare_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("wide") << QSize(800, 400) << 400 << QSize(400, 200);
        QTest::newRow("tall") << QSize(400, 800) << 400 << QSize(200, 400);
        QTest::newRow("small is not enlarged") << QSize(60, 40) << 100 << QSize(60, 40);
        QTest::newRow("camera") << QSize(7360, 4912) << 640 << QSize(640, 427);
        QTest::newRow("square") << QSize(5600, 5600) << 450 << QSize(450, 450);
    }
    void fitIntoASquare()
    {
        QFETCH(QSize, picture);
        QFETCH(int, side);
        QFETCH(QSize, fitted);
        QCOMPARE(reader::fitInto(picture, side), fitted);
    }

    // What the files claim decides before anything is decoded.
    void readsTheHeaderFirst_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<reader::Outcome>("outcome");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("JPEG claiming 20000 by 20000")
            << crafted::headerOnlyJpeg({20000, 20000}) << reader::Outcome::TooLarge << QSize(20000, 20000);
        QTest::newRow("BMP bomb of 16000 by 16000")
            << crafted::runLengthBmp({16000, 16000}, Qt::red) << reader::Outcome::TooLarge << QSize(16000, 16000);
        // 280 MB at 16 bits a channel, past the byte bound: an interlaced PNG is
        // decoded whole. The same at 8 bits is decoded to the size shown.
        QTest::newRow("interlaced 16-bit PNG claiming 7000 by 5000")
            << crafted::headerOnlyPng({7000, 5000}, 16, true) << reader::Outcome::TooLarge << QSize(7000, 5000);
        QTest::newRow("interlaced 8-bit PNG claiming 7000 by 5000")
            << crafted::headerOnlyPng({7000, 5000}, 8, true) << reader::Outcome::Unreadable << QSize(7000, 5000);
        // Qt's reader leaves the missing rows black: 256 MB of them.
        QTest::newRow("truncated BMP claiming 8000 by 8000")
            << crafted::truncatedBmp({8000, 8000}) << reader::Outcome::Unreadable << QSize(8000, 8000);
        QTest::newRow("not a picture") << QByteArray("<html>Not found</html>") << reader::Outcome::Unreadable
                                       << QSize();
        QTest::newRow("empty file") << QByteArray() << reader::Outcome::Unreadable << QSize();
    }
    void readsTheHeaderFirst()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(reader::Outcome, outcome);
        QFETCH(QSize, stored);
        const int allowance = QImageReader::allocationLimit();
        const QString path = write(u"claim"_s, bytes);
        const qint64 peak = peakResidentBytes();
        const reader::Result r = reader::read(path, reader::fitIntoSquare(640));
        // Nothing the size of the claim was decoded.
        QVERIFY2(peakResidentBytes() - peak < (32 << 20), qPrintable(QString::number(peakResidentBytes() - peak)));
        QCOMPARE(r.outcome, outcome);
        QVERIFY(r.picture.isNull());
        if (stored.isValid())
            QCOMPARE(r.stored, stored);
        QCOMPARE(QImageReader::allocationLimit(), allowance);
    }

    // A BMP of rows stored as they are holds every row its header claims, whole:
    // Qt's reader would leave what is missing black (or as it found the memory).
    void aBmpHoldsEveryRowItClaims_data()
    {
        QTest::addColumn<int>("missing"); // bytes cut from the end of the file
        QTest::addColumn<reader::Outcome>("outcome");
        QTest::newRow("as written") << 0 << reader::Outcome::Read;
        QTest::newRow("one byte short") << 1 << reader::Outcome::Unreadable;
        QTest::newRow("one row short") << 900 << reader::Outcome::Unreadable; // 300 pixels of 3 bytes
    }
    void aBmpHoldsEveryRowItClaims()
    {
        QFETCH(int, missing);
        QFETCH(reader::Outcome, outcome);
        QImage written(300, 200, QImage::Format_RGB32);
        written.fill(QColor(20, 120, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && written.save(&buffer, "BMP")); // 24 bits, rows as they are
        QCOMPARE(bytes.size(), qsizetype(14 + 40 + 900 * 200));
        bytes.chop(missing);
        const reader::Result r = reader::read(write(u"rows.bmp"_s, bytes));
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.picture.isNull() ? QSize() : r.picture.size(), outcome == reader::Outcome::Read ? QSize(300, 200) : QSize());
    }

    // The header is read as Qt's reader reads it: sizes of 16 bits in the old
    // header, of 32 bits in the others; channel masks and the palette before the
    // pixels, which start no sooner than after them; a header of a size Qt's
    // reader does not know is refused. Each layout is read whole, and refused one
    // byte short.
    void aBmpIsReadAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<reader::Outcome>("outcome");
        QTest::addColumn<QSize>("stored");
        const QRgb colour = qRgb(200, 40, 80);
        const struct {
            const char *name;
            QByteArray bytes;
        } layouts[] = {
            {"old header, 24 bits", layoutBmp({5, 3}, 24, 12, colour)},
            {"old header, 8 bits, a palette of 3 bytes a colour", layoutBmp({7, 3}, 8, 12, colour)},
            {"40-byte header, 8 bits", layoutBmp({9, 4}, 8, 40, colour)},
            {"40-byte header, 16 bits, masks after it", layoutBmp({6, 5}, 16, 40, colour)},
            {"64-byte header (OS/2), 8 bits, a palette of 4 bytes a colour", layoutBmp({7, 3}, 8, 64, colour)},
            {"64-byte header (OS/2), 24 bits", layoutBmp({5, 3}, 24, 64, colour)},
            {"108-byte header, 24 bits", layoutBmp({5, 3}, 24, 108, colour)},
            {"124-byte header, 32 bits, masks in it", layoutBmp({6, 2}, 32, 124, colour)},
        };
        for (const auto &layout : layouts) {
            // Where the pixels start, as written, and said to be 0 (Qt's reader reads
            // on after the header, masks and palette).
            QByteArray startsAtZero = layout.bytes;
            qToLittleEndian<quint32>(0, startsAtZero.data() + 10);
            QTest::addRow("%s", layout.name) << layout.bytes << reader::Outcome::Read << QSize();
            QTest::addRow("%s, one byte short", layout.name) << layout.bytes.chopped(1) << reader::Outcome::Unreadable
                                                              << QSize();
            QTest::addRow("%s, pixels said to start at 0", layout.name) << startsAtZero << reader::Outcome::Read << QSize();
            QTest::addRow("%s, pixels said to start at 0, one byte short", layout.name)
                << startsAtZero.chopped(1) << reader::Outcome::Unreadable << QSize();
        }
        QTest::newRow("64 bytes, a header of 13 bytes, claiming 5000 by 9000")
            << oddHeaderBmp(13) << reader::Outcome::Unreadable << QSize(5000, 9000);
        QTest::newRow("64 bytes, a header of 0x4D3E00 bytes, claiming 5000 by 9000")
            << oddHeaderBmp(0x4D3E00) << reader::Outcome::Unreadable << QSize(5000, 9000);
    }
    void aBmpIsReadAsQtReadsIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(reader::Outcome, outcome);
        QFETCH(QSize, stored);
        const qint64 peak = peakResidentBytes();
        const reader::Result r = reader::read(write(u"layout.bmp"_s, bytes), reader::fitIntoSquare(640));
        QVERIFY2(peakResidentBytes() - peak < (32 << 20), qPrintable(QString::number(peakResidentBytes() - peak)));
        QCOMPARE(r.outcome, outcome);
        if (stored.isValid())
            QCOMPARE(r.stored, stored);
        if (outcome == reader::Outcome::Read) {
            const QColor c = r.picture.pixelColor(r.picture.width() - 1, 0);
            QVERIFY2(std::abs(c.red() - 200) <= 8 && std::abs(c.green() - 40) <= 8 && std::abs(c.blue() - 80) <= 8,
                     qPrintable(c.name()));
        }
    }

    // A claim too large to count in 64 bits is refused, whatever the file holds.
    void aBmpClaimTooLargeToCountIsRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        const qint32 most = std::numeric_limits<qint32>::max();
        QTest::newRow("2^31-1 by 2^31-1 at 32 bits") << claimBmp(most, most, 32);
        QTest::newRow("2^31-1 by 2^31-1 at 24 bits") << claimBmp(most, most, 24);
        QTest::newRow("2^31-1 by -2^31 at 32 bits") << claimBmp(most, std::numeric_limits<qint32>::min(), 32);
        QTest::newRow("64 bytes, a header of 13 bytes") << oddHeaderBmp(13);
    }
    void aBmpClaimTooLargeToCountIsRefused()
    {
        QFETCH(QByteArray, head);
        QVERIFY(!reader::checks::bmpHoldsItsPixels(head, std::numeric_limits<qint64>::max()));
    }

    // Headers changed at random (a fixed seed), from BMP files as Qt writes them
    // and as other encoders do: every file the check takes holds what Qt's reader
    // reads of it. Its rows as they are never take it past the file's end, and a
    // picture run-length coded claims no more than 255 pixels a byte of the file.
    void bmpClaimsAreHeldOrRefused()
    {
        const auto written = [](QImage image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "BMP") ? bytes : QByteArray();
        };
        QImage mono(37, 5, QImage::Format_Mono);
        mono.fill(1);
        QImage sixteen(21, 6, QImage::Format_Indexed8);
        sixteen.setColorCount(16);
        sixteen.fill(3);
        QImage indexed(19, 7, QImage::Format_Indexed8);
        indexed.setColorCount(256);
        indexed.fill(200);
        QImage rgb(23, 9, QImage::Format_RGB32);
        rgb.fill(Qt::black);
        const QRgb colour = qRgb(200, 40, 80);
        const QList<QByteArray> seeds = {
            written(mono), written(sixteen), written(indexed), written(rgb), // 1, 4, 8 and 24 bits
            layoutBmp({5, 3}, 24, 12, colour), layoutBmp({7, 3}, 8, 12, colour),
            layoutBmp({6, 5}, 16, 40, colour), layoutBmp({6, 2}, 32, 124, colour),
            crafted::runLengthBmp({300, 4}, Qt::red, true),
        };
        for (const QByteArray &seed : seeds)
            QVERIFY(!seed.isEmpty() && reader::checks::bmpHoldsItsPixels(seed.left(600), seed.size()));

        // Qt's reader warns of every colour of a palette past what a file says it uses.
        const QtMessageHandler shown = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        auto showAgain = qScopeGuard([shown] { qInstallMessageHandler(shown); });
        QRandomGenerator random(20261214);
        int taken = 0, refused = 0;
        for (int i = 0; i < 6000; ++i) {
            const QByteArray bytes = mutatedBmp(seeds[i % seeds.size()], random);
            if (!reader::checks::bmpHoldsItsPixels(bytes.left(600), bytes.size())) {
                ++refused;
                continue;
            }
            ++taken;
            const QByteArray what = "file " + QByteArray::number(i) + " of " + QByteArray::number(bytes.size())
                                    + " bytes: " + bytes.left(80).toHex();
            EndWatch device(bytes);
            QImageReader qt(&device, "bmp");
            const QSize claim = qt.size();
            if (claim.width() <= 0)
                continue; // Qt's reader refuses the header
            QVERIFY2(qint64(claim.width()) * std::abs(claim.height()) <= 255 * qint64(bytes.size()), what.constData());
            const quint32 compression = bytes.size() >= 34 ? qFromLittleEndian<quint32>(bytes.constData() + 30) : 0;
            if (compression == 1 || compression == 2)
                continue; // perhaps run-length coded: its runs may end past the file's end
            device.pastEnd = false;
            qt.read();
            QVERIFY2(!device.pastEnd, what.constData());
        }
        showAgain.dismiss();
        qInstallMessageHandler(shown);
        qInfo("%d taken, %d refused", taken, refused);
        // Both ways, many times.
        QVERIFY2(taken > 300 && refused > 300, qPrintable(u"%1 taken, %2 refused"_s.arg(taken).arg(refused)));
    }

    // A 36-megapixel photograph, past Qt's own allowance, is taken: decoded at the
    // size asked for, or whole when no size is asked.
    void aCameraPhotographIsTaken()
    {
        const QString path = picture(u"camera.jpg"_s, {7360, 4912}, QColor(30, 140, 200), "JPEG");
        QVERIFY(!path.isEmpty());
        const int allowance = QImageReader::allocationLimit();
        QVERIFY(qint64(allowance) << 20 < qint64(7360) * 4912 * 4); // Qt alone refuses it

        const reader::Result fitted = reader::read(path, reader::fitIntoSquare(640));
        QCOMPARE(fitted.outcome, reader::Outcome::Read);
        QCOMPARE(fitted.stored, QSize(7360, 4912));
        QCOMPARE(fitted.picture.size(), QSize(640, 427));
        const QColor centre = fitted.picture.pixelColor(320, 213);
        QVERIFY(std::abs(centre.red() - 30) < 12 && std::abs(centre.blue() - 200) < 12);

        const reader::Result whole = reader::read(path);
        QCOMPARE(whole.picture.size(), QSize(7360, 4912));
        QCOMPARE(QImageReader::allocationLimit(), allowance);
    }

    // Every decode is held to the bytes it allocates, at the depth it decodes to
    // (the bound lowered to 1 MB here): a PNG of 16 bits a channel shown smaller is
    // read row by row into the smaller picture; what can only be decoded whole is
    // refused past the bound, before anything is decoded.
    void decodesAreBoundedByTheirBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side"); // of the square fitted into; 0: the whole picture
        QTest::addColumn<reader::Outcome>("outcome");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        const QColor blue(30, 140, 200), seeThrough(200, 60, 20, 128);
        // 700 by 500 at 8 bytes a pixel: 2.8 MB.
        const QString png16 = deep(u"deep.png"_s, {700, 500}, QImage::Format_RGBX64, blue, "PNG");
        QTest::newRow("16-bit PNG shown smaller") << png16 << 350 << reader::Outcome::Read << QSize(350, 250) << blue;
        QTest::newRow("16-bit PNG whole") << png16 << 0 << reader::Outcome::TooLarge << QSize() << QColor();
        QTest::newRow("16-bit PNG with transparency")
            << deep(u"clear.png"_s, {700, 500}, QImage::Format_RGBA64, seeThrough, "PNG") << 350
            << reader::Outcome::Read << QSize(350, 250) << seeThrough;
        QTest::newRow("16-bit grey PNG")
            << deep(u"grey.png"_s, {1000, 800}, QImage::Format_Grayscale16, QColor(90, 90, 90), "PNG") << 100
            << reader::Outcome::Read << QSize(100, 80) << QColor(90, 90, 90);
        QTest::newRow("8-bit PNG shown smaller")
            << deep(u"plain.png"_s, {700, 500}, QImage::Format_RGB32, blue, "PNG") << 350 << reader::Outcome::Read
            << QSize(350, 250) << blue;
        QTest::newRow("16-bit TIFF shown smaller")
            << deep(u"deep.tif"_s, {700, 500}, QImage::Format_RGBX64, blue, "TIFF") << 350
            << reader::Outcome::TooLarge << QSize() << QColor();
        QTest::newRow("16-bit TIFF within the bound")
            << deep(u"small.tif"_s, {300, 200}, QImage::Format_RGBX64, blue, "TIFF") << 150 << reader::Outcome::Read
            << QSize(150, 100) << blue;
        // A progressive JPEG holds the coefficients of its whole picture while it is
        // decoded (2 bytes each, 2.4 MB here at 4:2:0), however small it is shown.
        QTest::newRow("progressive JPEG shown smaller")
            << jpeg(u"progressive.jpg"_s, {1000, 800}, blue, true) << 350 << reader::Outcome::TooLarge << QSize()
            << QColor();
        // Every component counts: at 800 by 600 the luma alone takes 0.97 MB, within
        // the bound, and the two chroma components at 4:2:0 half as much again.
        QTest::newRow("progressive JPEG whose luma alone fits")
            << jpeg(u"luma.jpg"_s, {800, 600}, blue, true) << 200 << reader::Outcome::TooLarge << QSize() << QColor();
        QTest::newRow("JPEG in one pass shown smaller")
            << jpeg(u"baseline.jpg"_s, {1000, 800}, blue, false) << 350 << reader::Outcome::Read << QSize(350, 280)
            << blue;
        QTest::newRow("small progressive JPEG")
            << jpeg(u"small.jpg"_s, {400, 300}, blue, true) << 200 << reader::Outcome::Read << QSize(200, 150)
            << blue;
        QTest::newRow("8-bit TIFF shown smaller")
            << deep(u"plain.tif"_s, {700, 500}, QImage::Format_RGB32, blue, "TIFF") << 350
            << reader::Outcome::TooLarge << QSize() << QColor();
    }
    void decodesAreBoundedByTheirBytes()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QFETCH(reader::Outcome, outcome);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QVERIFY(!path.isEmpty());
        reader::testing::setDecodedBytesBound(1 << 20);
        const reader::Result r = reader::read(path, side ? reader::fitIntoSquare(side) : reader::Fit());
        reader::testing::setDecodedBytesBound(0);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.picture.isNull() ? QSize() : r.picture.size(), size);
        if (!colour.isValid())
            return;
        const QColor centre = r.picture.pixelColor(size.width() / 2, size.height() / 2);
        QVERIFY2(std::abs(centre.red() - colour.red()) < 4 && std::abs(centre.green() - colour.green()) < 4
                     && std::abs(centre.blue() - colour.blue()) < 4 && std::abs(centre.alpha() - colour.alpha()) < 4,
                 qPrintable(centre.name(QColor::HexArgb)));
        QCOMPARE(r.picture.hasAlphaChannel(), colour.alpha() < 255);
    }

    // A picture made smaller is averaged, not sampled: a checkerboard of black and
    // white comes out grey (at an uneven ratio, each pixel takes some 3 by 3 of the
    // board: 4 or 5 of 9 white).
    void rowsAreAveraged_data()
    {
        QTest::addColumn<QImage::Format>("depth");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("off"); // the most a pixel is off middle grey
        QTest::newRow("16-bit PNG, row by row") << QImage::Format_RGBA64 << QByteArray("PNG") << 40 << 2;
        QTest::newRow("8-bit PNG, row by row") << QImage::Format_RGB32 << QByteArray("PNG") << 40 << 2;
        QTest::newRow("BMP decoded whole") << QImage::Format_RGB32 << QByteArray("BMP") << 40 << 2;
        QTest::newRow("BMP by an uneven ratio") << QImage::Format_RGB32 << QByteArray("BMP") << 137 << 16;
    }
    void rowsAreAveraged()
    {
        QFETCH(QImage::Format, depth);
        QFETCH(QByteArray, type);
        QFETCH(int, side);
        QFETCH(int, off);
        QImage board(400, 300, depth);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
        const QString path = dir.filePath(u"board."_s + QString::fromLatin1(type).toLower());
        QVERIFY(board.save(path, type.constData()));
        const reader::Result r = reader::read(path, reader::fitIntoSquare(side));
        QCOMPARE(r.picture.size(), reader::fitInto(board.size(), side));
        const int w = r.picture.width() - 1, h = r.picture.height() - 1;
        for (const QPoint at : {QPoint(0, 0), QPoint(w / 2, h / 2), QPoint(w, h), QPoint(w, 0)})
            QVERIFY2(std::abs(qGray(r.picture.pixel(at)) - 128) <= off, qPrintable(QString::number(qGray(r.picture.pixel(at)))));
    }

    // Making a picture smaller never borrows Qt's global pool, which the windows'
    // painting waits on: with every thread of that pool held, the decodes still
    // come back, each made smaller on its own thread.
    void theGlobalPoolIsLeftToPainting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QColor blue(30, 140, 200);
        QTest::newRow("BMP decoded whole") << picture(u"whole.bmp"_s, {2000, 1500}, blue, "BMP") << QSize(300, 225);
        QTest::newRow("JPEG reduced by libjpeg")
            << jpeg(u"reduced.jpg"_s, {2000, 1500}, blue, false) << QSize(300, 225);
        QTest::newRow("progressive JPEG") << jpeg(u"scans.jpg"_s, {2000, 1500}, blue, true) << QSize(300, 225);
        QTest::newRow("TIFF decoded whole") << deep(u"whole.tif"_s, {2000, 1500}, QImage::Format_RGB32, blue, "TIFF")
                                            << QSize(300, 225);
    }
    void theGlobalPoolIsLeftToPainting()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QVERIFY(!path.isEmpty());
        QThreadPool *global = QThreadPool::globalInstance();
        const int threads = global->maxThreadCount();
        QSemaphore held, gate;
        for (int i = 0; i < threads; ++i)
            global->start([&] {
                held.release();
                gate.acquire();
            });
        const auto letGo = qScopeGuard([&] {
            gate.release(threads);
            global->waitForDone();
        });
        QVERIFY(held.tryAcquire(threads, vst::test::entryTimeLeftMs()));

        vst::PictureLoader loader;
        QImage landed;
        int count = 0;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) {
            landed = p;
            ++count;
        });
        loader.load(path, reader::fitIntoSquare(300));
        VST_TRY_COMPARE(count, 1);
        QCOMPARE(landed.size(), size);
        const QColor centre = landed.pixelColor(size.width() / 2, size.height() / 2);
        QVERIFY(std::abs(centre.red() - 30) < 6 && std::abs(centre.blue() - 200) < 6);
        QCOMPARE(global->activeThreadCount(), threads); // still held: none of it was ours
    }

    // Only the program's formats are read, each by its own reader, told by the
    // content: whatever a file is named, or when it comes as bytes.
    void onlyTheProgramsFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A picture of the user's that only a reader of local files could show.
        QImage privateOne(50, 50, QImage::Format_RGB32);
        privateOne.fill(Qt::red);
        const QString privatePath = dir.filePath(u"private.png"_s);
        QVERIFY(privateOne.save(privatePath, "PNG"));
        QByteArray inline_;
        {
            QBuffer buffer(&inline_);
            buffer.open(QIODevice::WriteOnly);
            privateOne.save(&buffer, "PNG");
        }
        const QByteArray local = QFile::encodeName(privatePath);
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
                               " width='100' height='100'>"
                               "<image x='0' y='0' width='100' height='50' xlink:href='data:image/png;base64,"
            + inline_.toBase64() + "'/><image x='0' y='50' width='100' height='50' xlink:href='" + local
            + "'/><image x='0' y='50' width='100' height='50' xlink:href='file://" + local + "'/></svg>";
        QTest::newRow("SVG naming an inline picture and a local file") << svg;
        // The directory says 256 by 256; the picture in it is 3000 by 3000.
        QImage large(3000, 3000, QImage::Format_RGB32);
        large.fill(Qt::blue);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            large.save(&buffer, "PNG");
        }
        QTest::newRow("icon that understates its size") << crafted::iconHolding(png);
        static constexpr char gif[] = "GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                                      "D\x01\0;";
        QTest::newRow("GIF") << QByteArray(gif, sizeof gif - 1); // a 1 by 1 GIF, 35 bytes
        // Every other format Qt writes here.
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::green);
        const QList<QByteArray> ours = {"jpg", "jpeg", "png", "tif", "tiff", "bmp"};
        for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
            if (ours.contains(format))
                continue;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (QImageWriter(&buffer, format).write(small) && !bytes.isEmpty())
                QTest::newRow(format.constData()) << bytes;
        }
    }
    void onlyTheProgramsFormats()
    {
        QFETCH(QByteArray, bytes);
        // Qt itself reads each of them.
        QVERIFY(!QImage::fromData(bytes).isNull());
        QCOMPARE(reader::formatOf(bytes), reader::Format::None);
        const reader::Result fromFile = reader::read(write(u"picture.jpg"_s, bytes), reader::fitIntoSquare(640));
        QCOMPARE(fromFile.outcome, reader::Outcome::Unreadable);
        QVERIFY(fromFile.picture.isNull());
        const reader::Result fromBytes = reader::read(bytes, reader::fitIntoSquare(640));
        QCOMPARE(fromBytes.outcome, reader::Outcome::Unreadable);
        QVERIFY(fromBytes.picture.isNull());
    }

    void theProgramsFormatsAreRead_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<reader::Format>("format");
        QTest::newRow("JPEG") << QByteArray("JPEG") << reader::Format::Jpeg;
        QTest::newRow("PNG") << QByteArray("PNG") << reader::Format::Png;
        QTest::newRow("TIFF") << QByteArray("TIFF") << reader::Format::Tiff;
        QTest::newRow("BMP") << QByteArray("BMP") << reader::Format::Bmp;
    }
    void theProgramsFormatsAreRead()
    {
        QFETCH(QByteArray, type);
        QFETCH(reader::Format, format);
        const QString path = picture(u"picture.dat"_s, {600, 300}, QColor(30, 140, 200), type.constData());
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(reader::formatOf(bytes), format);
        for (const reader::Result &r : {reader::read(path, reader::fitIntoSquare(300)),
                                        reader::read(bytes, reader::fitIntoSquare(300))}) {
            QCOMPARE(r.outcome, reader::Outcome::Read);
            QCOMPARE(r.picture.size(), QSize(300, 150));
            const QColor centre = r.picture.pixelColor(150, 75);
            QVERIFY(std::abs(centre.red() - 30) < 8 && std::abs(centre.blue() - 200) < 8);
        }
    }

    // A JPEG is read within its scans. Every progressive picture real encoders
    // write (libjpeg's script, as cjpeg and jpegtran -progressive write it, with
    // Huffman or arithmetic coding, in every colour space) is read whole; a file of
    // more scans than the limit is refused, by every way in. One of 10,000 empty
    // scans at the size the program stores (0.5 s of CPU read whole) costs the
    // reading thread a fraction of the 0.2 s any read may take; at 4000 by 4000
    // what it costs is mostly the picture's own (its coefficients, 32 MB cleared;
    // an honest progressive picture of that size takes about 0.3 s).
    void aJpegIsReadWithinItsScans_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("judged"); // by the CPU time of the reading thread
        QImage photo(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
        using vst::test::JpegColours;
        const std::tuple<const char *, JpegColours, bool, bool, int> encodings[] = {
            {"grey, progressive", JpegColours::Grey, true, false, 6},
            {"YCbCr, progressive", JpegColours::YCbCr, true, false, 10},
            {"RGB, progressive", JpegColours::Rgb, true, false, 14},
            {"CMYK, progressive", JpegColours::Cmyk, true, false, 18},
            {"grey, progressive, arithmetic coding", JpegColours::Grey, true, true, 6},
            {"YCbCr, progressive, arithmetic coding", JpegColours::YCbCr, true, true, 10},
            {"CMYK, progressive, arithmetic coding", JpegColours::Cmyk, true, true, 18},
            {"YCbCr, one scan, arithmetic coding", JpegColours::YCbCr, false, true, 1},
        };
        for (const auto &[name, colours, progressive, arithmetic, scans] : encodings)
            QTest::newRow(name) << vst::test::encodedJpeg(photo, {colours, progressive, arithmetic}) << scans << true << false;
        constexpr int limit = jpeg_scans::maxScans;
        QTest::newRow("as many scans as the limit") << crafted::scanFlood({640, 640}, limit - 1) << limit << true << false;
        QTest::newRow("one scan past the limit") << crafted::scanFlood({640, 640}, limit) << limit + 1 << false << true;
        QTest::newRow("10,000 empty scans, 640 by 640") << crafted::scanFlood({640, 640}, 10'000) << 10'001 << false << true;
        QTest::newRow("10,000 empty scans, 4000 by 4000")
            << crafted::scanFlood({4000, 4000}, 10'000) << 10'001 << false << false;
    }
    void aJpegIsReadWithinItsScans()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, scans);
        QFETCH(bool, read);
        QFETCH(bool, judged);
        QCOMPARE(vst::test::scansOf(file), scans);
        const QString path = write(u"scans.jpg"_s, file);
        QVERIFY(!path.isEmpty());
        const std::pair<const char *, std::function<reader::Result()>> ways[] = {
            {"file, whole", [&path] { return reader::read(path); }},
            {"file, shown smaller", [&path] { return reader::read(path, reader::fitIntoSquare(200)); }},
            {"encoded bytes", [&file] { return reader::read(file, reader::fitIntoSquare(320)); }},
        };
        // None of them is in the program's own form: the window's thread leaves each
        // to a read off it, having read its header alone.
        const qint64 ownBefore = vst::test::threadCpuNanoseconds();
        QVERIFY(!reader::readOwnForm(path, 640));
        const qint64 ownCpu = vst::test::threadCpuNanoseconds() - ownBefore;
        QVERIFY2(ownCpu < 100'000'000, qPrintable(QStringLiteral("own form: %1 ms").arg(ownCpu / 1'000'000)));
        for (const auto &[way, readIt] : ways) {
            const qint64 before = vst::test::threadCpuNanoseconds();
            QVERIFY(before >= 0);
            const reader::Result r = readIt();
            const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
            const bool expected = read;
            QVERIFY2((r.outcome == reader::Outcome::Read) == expected, way);
            if (expected) {
                QVERIFY2(!r.picture.isNull(), way);
                if (scans < 20) // a real encoder's: no warning
                    QVERIFY2(!r.damaged, way);
            } else {
                // Refused; at 640 by 640 within half of 0.2 s of CPU.
                QVERIFY2(r.picture.isNull(), way);
                if (judged)
                    QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(way)).arg(cpu / 1'000'000)));
            }
        }
    }

    // The size and the turn of a JPEG come from the program's own walk of its
    // header, never from Qt's reader, which keeps every comment and application
    // segment it passes (64 KB each at most, the comments again as strings): 309
    // MB for the file here, 990 comments of 64 KB (within maxJpegSegments) before
    // a picture of 1000 by 1000, read as the grid reads it. The walk keeps none:
    // the read allocates about 0.1 MB (the picture at 1/8 and libjpeg's tables),
    // and is held to 8 MB, far from the file's 64 MB of comments. That is counted
    // on the read's own thread (HeapCount.h), not by the process's growth, which
    // memory freed by the tests before it hides: the read takes it again without
    // the process growing. Without the count (a sanitizer's allocator) the growth
    // is all there is to measure.
    void aJpegsLargeCommentsAreNeverKept()
    {
        const QString path = dir.filePath(u"comments.jpg"_s);
        {
            const QByteArray photo = vst::test::encodedJpeg(vst::test::cameraPicture({1000, 1000}), {});
            QByteArray comment("\xFF\xFE\xFF\xFF", 4);
            comment += QByteArray(65533, 'c');
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(photo.left(2)), 2);
            for (int n = 0; n < 990; ++n)
                QCOMPARE(out.write(comment), comment.size());
            QCOMPARE(out.write(photo.mid(2)), photo.size() - 2);
            QVERIFY(out.size() > 64'000'000);
        }
        reader::Result r;
        if (vst::test::heap::counting()) {
            const vst::test::heap::PeakScope heap;
            r = reader::read(path, reader::fitIntoSquare(100));
            const qint64 allocated = heap.peak();
            // The picture read is counted among it: the read ran on this thread.
            QVERIFY2(allocated > reader::checks::pictureBytes({100, 100}, 4) && allocated < (8 << 20),
                     qPrintable(u"allocated %1 KB"_s.arg(allocated >> 10)));
        } else {
            vst::test::resetPeak();
            const qint64 before = vst::test::statusBytes("VmRSS:");
            r = reader::read(path, reader::fitIntoSquare(100));
            const qint64 growth = vst::test::statusBytes("VmHWM:") - before;
            QVERIFY2(before > 0 && growth < (40 << 20), qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));
        }
        QCOMPARE(r.outcome, reader::Outcome::Read);
        QCOMPARE(r.stored, QSize(1000, 1000));
        QCOMPARE(r.picture.size(), QSize(100, 100));
    }

    // A JPEG is turned as Qt's reader turns it, by the orientation of its Exif
    // block: every orientation in both byte orders, and the files Qt's reader
    // turns none (no Exif block, no orientation in it, one out of range, an XMP
    // segment before it).
    void aJpegIsTurnedAsQtsReaderTurnsIt_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImageIOHandler::Transformations>("turn");
        using T = QImageIOHandler::Transformation;
        // Four colours, a quarter each, so that every turn puts them elsewhere.
        QImage quarters(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                quarters.setPixel(x, y, x < 32 ? (y < 16 ? qRgb(220, 30, 30) : qRgb(30, 200, 30))
                                               : (y < 16 ? qRgb(30, 30, 220) : qRgb(240, 240, 240)));
        const QByteArray photo = vst::test::encodedJpeg(quarters, {});
        const auto withExif = [&photo](const QByteArray &block) {
            return vst::test::withSegments(photo, 0xE1, 1, block);
        };
        const T turns[] = {T::TransformationNone,         T::TransformationMirror,
                           T::TransformationRotate180,    T::TransformationFlip,
                           T::TransformationFlipAndRotate90, T::TransformationRotate90,
                           T::TransformationMirrorAndRotate90, T::TransformationRotate270};
        for (const bool little : {true, false})
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%s, orientation %d", little ? "II" : "MM", orientation)
                    << withExif(exifBlock(little, orientation)) << QImageIOHandler::Transformations(turns[orientation - 1]);
        const QImageIOHandler::Transformations none = T::TransformationNone;
        QTest::newRow("no Exif block") << photo << none;
        QTest::newRow("no orientation") << withExif(exifBlock(true, 0)) << none;
        QTest::newRow("orientation 9") << withExif(exifBlock(false, 9)) << none;
        QTest::newRow("MM, orientation 6 in the second directory")
            << withExif(exifBlock(false, 6, true)) << QImageIOHandler::Transformations(T::TransformationRotate90);
        // Cut short as Qt's reader reads it: a number past the end is 0, but the
        // orientation's value, whole, is taken though the four bytes end short.
        QTest::newRow("cut in the orientation's entry") << withExif(exifBlock(true, 6).left(30)) << none;
        QTest::newRow("cut after the orientation's value")
            << withExif(exifBlock(false, 6).left(38)) << QImageIOHandler::Transformations(T::TransformationRotate90);
        QTest::newRow("XMP before an Exif block of orientation 6")
            << vst::test::withSegments(withExif(exifBlock(true, 6)), 0xE1, 1,
                                       QByteArray("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta/>")
            << none;
    }
    void aJpegIsTurnedAsQtsReaderTurnsIt()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImageIOHandler::Transformations, turn);
        QBuffer forQt(&file);
        QVERIFY(forQt.open(QIODevice::ReadOnly));
        QImageReader qt(&forQt, "jpeg");
        QCOMPARE(qt.transformation(), turn);
        QBuffer forOurs(&file);
        QVERIFY(forOurs.open(QIODevice::ReadOnly));
        QCOMPARE(jpeg_scans::codingOf(&forOurs).turn, turn);
        // Read whole, upright as Qt's reader makes it.
        qt.setAutoTransform(true);
        const QImage upright = qt.read();
        QVERIFY(!upright.isNull());
        const reader::Result r = reader::read(file);
        QCOMPARE(r.outcome, reader::Outcome::Read);
        QCOMPARE(r.stored, upright.size());
        QCOMPARE(r.picture.size(), upright.size());
        for (int y = 8; y < upright.height(); y += 16)
            for (int x = 8; x < upright.width(); x += 16) {
                const QRgb ours = r.picture.pixel(x, y), theirs = upright.pixel(x, y);
                QVERIFY2(qAbs(qRed(ours) - qRed(theirs)) + qAbs(qGreen(ours) - qGreen(theirs))
                                 + qAbs(qBlue(ours) - qBlue(theirs)) < 30,
                         qPrintable(u"at %1, %2"_s.arg(x).arg(y)));
            }
    }

    // The marker segments before a JPEG's first scan: a photograph with all a real
    // one carries (Exif, XMP in 100 pieces, an ICC profile in 255, comments) is
    // read; a flood of 50,000 one-byte comments or Exif segments (Qt's reader took
    // 2 to 3 s to read its header, each new one walking the list of those kept) is
    // refused within 0.1 s of CPU, by every way in.
    void aJpegIsReadWithinItsSegments_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("own"); // in the program's own form: read on the window's thread
        using vst::test::withSegments;
        const QByteArray photo = vst::test::encodedJpeg(vst::test::cameraPicture({640, 480}), {});
        const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray(2000, 'e');
        const QByteArray real = withSegments(
            withSegments(withSegments(withSegments(photo, 0xFE, 3, "a comment"), 0xE2, 255, QByteArray(600, 'i')), 0xE1,
                         100, QByteArray(1000, 'x')),
            0xE1, 1, exif);
        QTest::newRow("a photograph's own segments") << real << true << false;
        // Refused by every read, the window's thread's own-form read too: what no
        // reader takes is the placeholder in every place.
        QTest::newRow("50,000 comments") << withSegments(photo, 0xFE, 50'000, "c") << false << false;
        QTest::newRow("50,000 Exif segments") << withSegments(photo, 0xE1, 50'000, "e") << false << false;
        // Every application segment is counted, APP0 to APP15, and every comment:
        // with the photograph's own JFIF segment, 1,000 are read and 1,001 refused.
        for (int n = 0; n <= 16; ++n) {
            const uchar marker = n < 16 ? uchar(0xE0 + n) : uchar(0xFE);
            const QByteArray name = n < 16 ? "APP" + QByteArray::number(n) : QByteArray("comments");
            QTest::newRow((name + ", 1,000 segments").constData()) << withSegments(photo, marker, 999, "a") << true
                                                                  << (n != 1);
            QTest::newRow((name + ", 1,001 segments").constData()) << withSegments(photo, marker, 1000, "a") << false
                                                                  << false;
        }
    }
    void aJpegIsReadWithinItsSegments()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        QFETCH(bool, own);
        const QString path = write(u"segments.jpg"_s, file);
        QVERIFY(!path.isEmpty());
        const std::pair<const char *, std::function<bool()>> ways[] = {
            {"file, whole", [&path] { return reader::read(path).outcome == reader::Outcome::Read; }},
            {"file, shown smaller", [&path] { return !reader::read(path, reader::fitIntoSquare(100)).picture.isNull(); }},
            {"encoded bytes", [&file] { return !reader::read(file, reader::fitIntoSquare(320)).picture.isNull(); }},
            {"its header alone", [&path] {
                 QFile stored(path);
                 QImageReader own(&stored);
                 return stored.open(QIODevice::ReadOnly) && reader::readOwnFormatOnly(own) && own.size().isValid();
             }},
        };
        for (const auto &[way, readIt] : ways) {
            const qint64 before = vst::test::threadCpuNanoseconds();
            QVERIFY(before >= 0);
            const bool got = readIt();
            const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
            QVERIFY2(got == read, way);
            QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(way)).arg(cpu / 1'000'000)));
        }
        const qint64 before = vst::test::threadCpuNanoseconds();
        const std::optional<reader::Result> ownForm = reader::readOwnForm(path, 640);
        const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
        QCOMPARE(ownForm && !ownForm->picture.isNull(), own);
        QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("own form: %1 ms").arg(cpu / 1'000'000)));
    }

    // The window's thread decodes a stored picture only in the program's own form:
    // a JPEG in one scan of Huffman's code, no APP1 segment, within its place's
    // square (100 for a thumbnail) and within ownFormBytes of it, 95,536 bytes at
    // 100 (30,000 for the pixels and 64 KiB beside). Each bound is pinned by a row
    // at it and one just past it; every other file is left to a read off the
    // thread, told from its header within 0.1 s of CPU.
    void onlyTheProgramsOwnFormIsReadOnTheWindowsThread_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("own");
        // Whether the general reader, off the window's thread, reads it.
        QTest::addColumn<bool>("picture");
        using vst::test::JpegColours;
        using vst::test::withSegments;
        const auto noise = [](const QSize &size, const vst::test::JpegEncoding &how = {}) {
            return vst::test::encodedJpeg(vst::test::noisePicture(size), how);
        };
        // As the program writes its thumbnails (Qt's writer at quality 90).
        QByteArray written;
        {
            QBuffer buffer(&written);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(90);
            QVERIFY(writer.write(vst::test::noisePicture({100, 75})));
        }
        QTest::newRow("the program's thumbnail, 100 by 75 noise") << written << true << true;
        QTest::newRow("grey, 100 by 100") << noise({100, 100}, {JpegColours::Grey}) << true << true;
        QTest::newRow("100 by 100, quality 100") << noise({100, 100}, {JpegColours::Rgb, false, false, 100}) << true << true;
        QTest::newRow("101 by 100") << noise({101, 100}) << false << true;
        QTest::newRow("100 by 101") << noise({100, 101}) << false << true;
        QTest::newRow("progressive") << noise({100, 100}, {JpegColours::YCbCr, true}) << false << true;
        QTest::newRow("arithmetic coding") << noise({100, 100}, {JpegColours::YCbCr, false, true}) << false << true;
        QTest::newRow("an Exif segment") << withSegments(written, 0xE1, 1, QByteArray("Exif\0\0", 6)) << false << true;
        QTest::newRow("PNG") << crafted::zeroPng({100, 75}) << false << true;
        // Padded with comments to the byte bound, and a byte past it.
        const auto padded = [&written](qint64 total) {
            QByteArray file = written;
            while (file.size() + 65535 + 2 <= total - 4 - 2)
                file = withSegments(file, 0xFE, 1, QByteArray(65533, 'c'));
            return withSegments(file, 0xFE, 1, QByteArray(int(total - file.size() - 4), 'c'));
        };
        QTest::newRow("95,536 bytes") << padded(95'536) << true << true;
        QTest::newRow("95,537 bytes") << padded(95'537) << false << true;
        // No picture to the general reader is none at once either: with the
        // thumbnail's own JFIF segment, 999 comments are read and 1,000 are not.
        QTest::newRow("999 comments") << withSegments(written, 0xFE, 999, "c") << true << true;
        QTest::newRow("1,000 comments") << withSegments(written, 0xFE, 1000, "c") << false << false;
        // libjpeg passes over bytes before a marker; the general reader, which
        // tells a JPEG by its first three bytes, takes no such file, and so nor
        // does the window's thread.
        QTest::newRow("no marker after the start") << written.left(2) + QByteArray(1, '\0') + written.mid(2) << false
                                                   << false;
    }
    void onlyTheProgramsOwnFormIsReadOnTheWindowsThread()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, own);
        QFETCH(bool, picture);
        const QString path = write(u"stored.pic"_s, file);
        QVERIFY(!path.isEmpty());
        const qint64 before = vst::test::threadCpuNanoseconds();
        QVERIFY(before >= 0);
        const std::optional<reader::Result> r = reader::readOwnForm(path, 100);
        const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
        QCOMPARE(bool(r), own);
        if (own) {
            QCOMPARE(r->outcome, reader::Outcome::Read);
            QCOMPARE(r->picture.size(), reader::read(path).picture.size());
        } else {
            // What the window's thread leaves is read off it, when it is a picture.
            QCOMPARE(!reader::read(path, reader::fitIntoSquare(100)).picture.isNull(), picture);
        }
        QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("%1 ms").arg(cpu / 1'000'000)));
    }

    void theContentDecidesNotTheName()
    {
        const QString png = picture(u"named.jpg"_s, {900, 300}, Qt::green, "PNG");
        const reader::Result r = reader::read(png, reader::fitIntoSquare(450));
        QCOMPARE(r.picture.size(), QSize(450, 150));
    }

    // A load superseded before its result came is dropped: only the newer lands, on
    // the loader's thread.
    void aNewerLoadSupersedes()
    {
        const QString first = picture(u"first.png"_s, {1200, 1200}, Qt::red, "PNG");
        const QString second = picture(u"second.png"_s, {300, 200}, Qt::blue, "PNG");
        vst::PictureLoader loader;
        QImage landed;
        int count = 0;
        QThread *landedOn = nullptr;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) {
            landed = p;
            ++count;
            landedOn = QThread::currentThread();
        });
        loader.load(first, reader::fitIntoSquare(400));
        QVERIFY(loader.isBusy());
        loader.load(second, reader::fitIntoSquare(400));
        VST_TRY_COMPARE(count, 1);
        QVERIFY(!loader.isBusy());
        QCOMPARE(landed.size(), QSize(300, 200));
        QCOMPARE(landed.pixelColor(10, 10), QColor(Qt::blue));
        QCOMPARE(landedOn, QThread::currentThread());
        // The first decode ends on its thread and goes nowhere.
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(count, 1);

        // A cancelled load brings nothing; an unreadable file lands as a null picture.
        loader.load(first, {});
        loader.cancel();
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(count, 1);
        loader.load(write(u"page.jpg"_s, "<html/>"), {});
        VST_TRY_COMPARE(count, 2);
        QVERIFY(landed.isNull());

        // Encoded bytes are loaded as a file is, at the fit.
        QFile file(second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        loader.load(file.readAll(), reader::fitIntoSquare(150));
        VST_TRY_COMPARE(count, 3);
        QCOMPARE(landed.size(), QSize(150, 100));
        QCOMPARE(landedOn, QThread::currentThread());
    }

    // A decode stopped at any of its checks ends with no picture, and hands its
    // library nothing it mishandles: the file it reads ends there as a file cut
    // short does (libtiff clears its strip from where a read ended, from before
    // its buffer for a read error's -1, which only a build with AddressSanitizer
    // tells: run this one so too). Each format's decode is stopped at each of its
    // checks in turn.
    void aDecodeStoppedAtAnyCheckGivesNoPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side"); // the square it is shown in; 0: whole
        const QColor green(40, 160, 90);
        QTest::newRow("JPEG in one pass") << jpeg(u"halt-baseline.jpg"_s, {24, 16}, green, false) << 0;
        QTest::newRow("progressive JPEG") << jpeg(u"halt-progressive.jpg"_s, {24, 16}, green, true) << 0;
        QTest::newRow("PNG by Qt's reader") << picture(u"halt.png"_s, {24, 16}, green, "PNG") << 0;
        QTest::newRow("PNG row by row") << picture(u"halt-rows.png"_s, {48, 32}, green, "PNG") << 24;
        QTest::newRow("TIFF, uncompressed") << picture(u"halt.tif"_s, {16, 16}, green, "TIFF") << 0;
        QTest::newRow("TIFF, deflated") << deep(u"halt-deflated.tif"_s, {16, 16}, QImage::Format_RGB32, green, "TIFF")
                                        << 8;
        QTest::newRow("BMP") << picture(u"halt.bmp"_s, {160, 120}, green, "BMP") << 0;
    }
    void aDecodeStoppedAtAnyCheckGivesNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QVERIFY(!path.isEmpty());
        const reader::Fit fit = side > 0 ? reader::fitIntoSquare(side) : reader::Fit();
        std::atomic<bool> stop{false};
        const reader::StopScope scope(&stop);
        int checks = 0, stopAt = 0;
        reader::testing::setAtCheck([&] {
            if (++checks == stopAt)
                stop = true;
        });
        const auto unhook = qScopeGuard([] { reader::testing::setAtCheck({}); });
        const reader::Result whole = reader::read(path, fit);
        QVERIFY(!whole.picture.isNull());
        const int all = checks;
        QVERIFY2(all > 2, qPrintable(QString::number(all)));
        for (stopAt = 1; stopAt <= all; ++stopAt) {
            checks = 0;
            stop = false;
            const reader::Result r = reader::read(path, fit);
            QVERIFY2(r.picture.isNull(), qPrintable(QStringLiteral("stopped at check %1 of %2").arg(stopAt).arg(all)));
            QVERIFY(checks >= stopAt);
        }
    }

    // The decodes under way hold at most one budget together, whatever the number
    // of threads: with room for two, the third and later wait for a share (the
    // first two held inside their decodes meanwhile), and all land once let go.
    void decodesTogetherHoldAtMostTheBudget()
    {
        // A TIFF of 600 by 400 is decoded whole: 0.96 MB and its strips.
        const QString path = picture(u"shared.tif"_s, {600, 400}, Qt::darkCyan, "TIFF");
        QVERIFY(!path.isEmpty());
        constexpr qint64 budget = qint64(5) << 19; // 2.5 MB
        decodeTogether(6, budget, [&path] { return reader::read(path).picture.size() == QSize(600, 400); },
                       [budget](qint64 held) { return held > budget / 2 && held <= budget; });
    }

    // Every decoding path takes a share of the budget at least as large as what its
    // decode allocates: the heap's peak on the decoding thread over the whole read
    // (the counting allocator of HeapCount.h), against the largest share that
    // thread held at the decode's checks (between rows and scans, and at every
    // read of the file by Qt's readers). The count leaves out what the libraries
    // allocate in small fixed pieces (Huffman and inflate tables, the readers'
    // handlers, libtiff's directory), which `fixedPieces` allows for; the pictures
    // here are large enough for their pixels to dominate. Then several decodes of
    // the same file at once, with room for two shares: two decode, the rest wait,
    // and what they hold together never passes the budget. A row for any other
    // decoding path gives its file, the square it is shown in, the size read and
    // how it is read.
    void everyDecodeTakesWhatItAllocates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side"); // the square it is shown in; 0: its own size
        QTest::addColumn<QSize>("size"); // the picture read
        QTest::addColumn<PictureRead>("read");
        const PictureRead byContent = [](const QString &path, const reader::Fit &fit) {
            return reader::read(path, fit).picture;
        };
        // A camera's picture, smooth light with a sensor's grain, at 3 megapixels:
        // 12 MB at 4 bytes a pixel.
        const QSize stored(2000, 1500);
        const QImage camera = vst::test::cameraPicture(stored);
        const auto written = [&](const QString &name, const char *format, bool progressive) {
            const QString path = dir.filePath(name);
            QImageWriter writer(path, format);
            writer.setProgressiveScanWrite(progressive);
            return writer.write(camera) ? path : QString();
        };
        const QString baseline = written(u"budget.jpg"_s, "JPEG", false);
        const QString progressive = written(u"budget-progressive.jpg"_s, "JPEG", true);
        const QString png = written(u"budget.png"_s, "PNG", false);
        QTest::newRow("JPEG in one pass") << baseline << 0 << stored << byContent;
        QTest::newRow("JPEG in one pass, shown smaller") << baseline << 1000 << QSize(1000, 750) << byContent;
        QTest::newRow("progressive JPEG") << progressive << 0 << stored << byContent;
        QTest::newRow("progressive JPEG, shown smaller") << progressive << 1000 << QSize(1000, 750) << byContent;
        QTest::newRow("PNG row by row") << png << 1600 << QSize(1600, 1200) << byContent;
        QTest::newRow("PNG whole") << png << 0 << stored << byContent;
        QTest::newRow("TIFF") << written(u"budget.tif"_s, "TIFF", false) << 0 << stored << byContent;
        QTest::newRow("BMP") << written(u"budget.bmp"_s, "BMP", false) << 0 << stored << byContent;
    }
    void everyDecodeTakesWhatItAllocates()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QFETCH(QSize, size);
        QFETCH(PictureRead, read);
        QVERIFY(!path.isEmpty());
        if (!vst::test::heap::counting())
            QSKIP("the heap is not counted here (a sanitizer's own allocator)");
        const reader::Fit fit = side > 0 ? reader::fitIntoSquare(side) : reader::Fit();
        constexpr qint64 fixedPieces = qint64(256) << 10;

        // One decode, on this thread.
        qint64 share = 0;
        reader::testing::setAtCheck([&share] { share = std::max(share, reader::testing::heldByThisThread()); });
        auto unhook = qScopeGuard([] { reader::testing::setAtCheck({}); });
        qint64 allocated = 0;
        {
            const vst::test::heap::PeakScope heap;
            const QImage picture = read(path, fit);
            allocated = heap.peak();
            QCOMPARE(picture.size(), size);
        }
        unhook.dismiss();
        reader::testing::setAtCheck({});
        QCOMPARE(reader::testing::heldNow(), 0);
        QVERIFY2(allocated > reader::checks::pictureBytes(size, 4), qPrintable(QString::number(allocated)));
        QVERIFY2(share + fixedPieces >= allocated,
                 qPrintable(u"a share of %1 bytes, %2 allocated"_s.arg(share).arg(allocated)));

        // Four at once, with room for two: the first two hold inside their decodes
        // (at their first check with their share taken) until the other two wait.
        const qint64 budget = 2 * share + share / 2;
        decodeTogether(4, budget, [&] { return read(path, fit).size() == size; },
                       [share](qint64 held) { return held == 2 * share; });
    }

    // Shares are given in the order they were asked for: a large decode waiting
    // for others to give theirs back is served before a later small one that would
    // fit beside them, so that a stream of small decodes cannot keep it waiting.
    void sharesAreServedFirstComeFirst()
    {
        constexpr qint64 mb = qint64(1) << 20;
        reader::testing::setDecodingBudget(10 * mb);
        std::optional<reader::DecodeShare> held = reader::DecodeShare::tryTake(6 * mb);
        QVERIFY(held && bool(*held));
        // Each asks on a thread of its own, and keeps its share until let go; it
        // notes where the budget placed its share among those it gave.
        std::atomic<qint64> largeServedAs{0}, smallServedAs{0};
        QSemaphore letGo;
        const auto ask = [&](qint64 bytes, std::atomic<qint64> *servedAs) {
            return std::thread([&, bytes, servedAs] {
                const reader::DecodeShare share = reader::DecodeShare::take(bytes);
                if (share)
                    *servedAs = reader::testing::servedAsOnThisThread();
                letGo.acquire();
            });
        };
        std::thread large, small;
        const auto reset = qScopeGuard([&] {
            held.reset();
            letGo.release(2);
            if (large.joinable())
                large.join();
            if (small.joinable())
                small.join();
            reader::testing::setDecodingBudget(0);
        });
        // 8 MB do not fit beside the 6 held: the large one waits.
        large = ask(8 * mb, &largeServedAs);
        QVERIFY(vst::test::waitFor([&] { return reader::testing::waiting() == 1 || largeServedAs > 0; }));
        QCOMPARE(largeServedAs.load(), 0);
        // 2 MB would fit beside the 6, but the large one asked first: the small one
        // waits too (or, served out of turn, leaves the line at once).
        small = ask(2 * mb, &smallServedAs);
        QVERIFY(vst::test::waitFor([&] { return reader::testing::waiting() == 2 || smallServedAs > 0; }));
        QCOMPARE(smallServedAs.load(), 0);
        QCOMPARE(reader::testing::heldNow(), 6 * mb);
        // Once the 6 MB are given back, both fit, the large one first.
        held.reset();
        QVERIFY(vst::test::waitFor([&] { return largeServedAs > 0 && smallServedAs > 0; }));
        QVERIFY2(largeServedAs < smallServedAs, qPrintable(u"the large share given as %1, the small one as %2"_s
                                                                .arg(largeServedAs.load())
                                                                .arg(smallServedAs.load())));
        QCOMPARE(reader::testing::heldNow(), 10 * mb);
    }

    // The window's thread, which never waits, never takes a share past a decode
    // waiting in line, even a small one that would fit at once: otherwise the
    // window's steady stream of small reads could keep a large decode waiting.
    // Once the line is empty again, the same share is taken at once.
    void noShareIsTakenPastTheLine()
    {
        constexpr qint64 mb = qint64(1) << 20;
        reader::testing::setDecodingBudget(10 * mb);
        std::optional<reader::DecodeShare> held = reader::DecodeShare::tryTake(6 * mb);
        QVERIFY(held && bool(*held));
        // The waiting decode asks on a thread of its own and leaves the line when
        // stopped: however the test ends, it is stopped and joined.
        std::atomic<bool> stop{false};
        std::atomic<bool> served{false};
        std::thread waiter;
        const auto reset = qScopeGuard([&] {
            stop = true;
            if (waiter.joinable())
                waiter.join();
            held.reset();
            reader::testing::setDecodingBudget(0);
        });
        // 8 MB do not fit beside the 6 held: it waits in line.
        waiter = std::thread([&] {
            const reader::StopScope scope(&stop);
            served = bool(reader::DecodeShare::take(8 * mb));
        });
        QVERIFY(vst::test::waitFor([] { return reader::testing::waiting() == 1; }));
        // 2 MB would fit beside the 6, but a decode waits before them.
        QVERIFY(!reader::DecodeShare::tryTake(2 * mb));
        QCOMPARE(reader::testing::heldNow(), 6 * mb);
        QCOMPARE(reader::testing::waiting(), 1);
        // Stopped, the waiting decode leaves the line with nothing taken.
        stop = true;
        waiter.join();
        QVERIFY(!served);
        QCOMPARE(reader::testing::waiting(), 0);
        const reader::DecodeShare small = reader::DecodeShare::tryTake(2 * mb);
        QVERIFY(small);
        QCOMPARE(reader::testing::heldNow(), 8 * mb);
    }

    // A decode waiting for its share is stopped like any other: a loader
    // superseded meanwhile leaves its wait at once, with nothing taken; the
    // window's thread never waits, and reads its own form off the thread then.
    void aWaitForTheBudgetStops()
    {
        const QString path = picture(u"waits.tif"_s, {600, 400}, Qt::darkCyan, "TIFF");
        const QString own = write(u"own.jpg"_s, vst::test::encodedJpeg(vst::test::noisePicture({100, 75}), {}));
        QVERIFY(!path.isEmpty() && !own.isEmpty());
        QVERIFY(reader::readOwnForm(own, 100));
        reader::testing::setDecodingBudget(qint64(1) << 20);
        const auto reset = qScopeGuard([] { reader::testing::setDecodingBudget(0); });
        QObject window;
        std::optional<reader::DecodeShare> all = reader::DecodeShare::tryTake(qint64(1) << 20);
        QVERIFY(all && bool(*all));
        QVERIFY(!reader::readOwnForm(own, 100));
        vst::PictureLoader loader(&window);
        QList<QImage> landed;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) { landed << p; });
        loader.load(path, {});
        QVERIFY(QTest::qWaitFor([] { return reader::testing::waiting() == 1; }, vst::test::entryTimeLeftMs()));
        loader.cancel();
        QVERIFY(QTest::qWaitFor([] { return vst::PictureLoader::decodesUnderWay() == 0; },
                                vst::test::entryTimeLeftMs()));
        QCOMPARE(reader::testing::waiting(), 0);
        QCOMPARE(reader::testing::heldNow(), qint64(1) << 20);
        // Given back, the share lets the next decode in.
        all.reset();
        loader.load(path, {});
        QVERIFY(QTest::qWaitFor([&] { return landed.size() == 1; }, vst::test::entryTimeLeftMs()));
        QCOMPARE(landed.at(0).size(), QSize(600, 400));
        QVERIFY(reader::readOwnForm(own, 100));
    }

    // A decode whose picture nobody wants any more stops at its next row or scan:
    // held halfway, then superseded, it takes at most one more step and brings
    // nothing.
    void aSupersededDecodeStops_data()
    {
        QTest::addColumn<QString>("path");
        const QColor blue(30, 140, 200);
        QTest::newRow("progressive JPEG") << jpeg(u"stop-scans.jpg"_s, {1200, 900}, blue, true);
        QTest::newRow("JPEG in one pass") << jpeg(u"stop-baseline.jpg"_s, {1200, 900}, blue, false);
        QTest::newRow("16-bit PNG, row by row")
            << deep(u"stop-deep.png"_s, {1200, 900}, QImage::Format_RGBX64, blue, "PNG");
        QTest::newRow("BMP by Qt's reader") << picture(u"stop.bmp"_s, {1200, 900}, blue, "BMP");
    }
    void aSupersededDecodeStops()
    {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        const reader::Fit fit = reader::fitIntoSquare(300);
        // The steps of the decode on the thread that first asks, held at one.
        std::atomic<int> steps{0}, holdAtStep{0};
        std::atomic<QThread *> decoding{nullptr};
        QSemaphore reached, resume;
        reader::testing::setAtCheck([&] {
            QThread *self = QThread::currentThread(), *none = nullptr;
            decoding.compare_exchange_strong(none, self);
            if (decoding.load() != self)
                return;
            if (++steps == holdAtStep.load()) {
                reached.release();
                resume.acquire();
            }
        });
        const auto unhook = qScopeGuard([&] {
            reader::testing::setAtCheck({});
            resume.release(10);
        });

        // To its end, the decode takes this many steps.
        vst::PictureLoader loader;
        QList<QImage> landed;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) { landed << p; });
        loader.load(path, fit);
        VST_TRY_COMPARE(landed.size(), 1);
        QCOMPARE(landed.at(0).size(), QSize(300, 225));
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        const int whole = steps.exchange(0);
        QVERIFY2(whole > 100, qPrintable(QString::number(whole)));

        // Held halfway, superseded by a picture that lands meanwhile, then let go.
        const int holdAt = whole / 2;
        decoding = nullptr;
        holdAtStep = holdAt;
        landed.clear();
        loader.load(path, fit);
        QVERIFY(reached.tryAcquire(1, vst::test::entryTimeLeftMs()));
        loader.load([] { return QImage(60, 40, QImage::Format_RGB32); });
        VST_TRY_COMPARE(landed.size(), 1);
        resume.release();
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QVERIFY2(steps.load() <= holdAt + 1, qPrintable(QString::number(steps.load())));
        QCoreApplication::processEvents();
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed.at(0).size(), QSize(60, 40));
    }

    // A loader's job is a read under way from the moment a decoding thread takes
    // it: held between taking it and running it, it is counted, so that the
    // program's end, which looks at the count alone, never takes it for none.
    void aTakenJobCountsAsAReadAtOnce()
    {
        struct Hold {
            std::atomic<bool> holding{true};
            QSemaphore reached, letGo;
        };
        const auto hold = std::make_shared<Hold>();
        reader::testing::setAtTaken([hold] {
            if (!hold->holding.exchange(false))
                return;
            hold->reached.release();
            hold->letGo.tryAcquire(1, vst::test::entryTimeLeftMs());
        });
        const auto unhook = qScopeGuard([hold] {
            reader::testing::setAtTaken({});
            hold->letGo.release(10);
        });
        VST_TRY_COMPARE(reader::readsUnderWay(), 0);
        std::atomic<bool> ran{false};
        vst::PictureLoader loader;
        QList<QImage> landed;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) { landed << p; });
        loader.load([&ran] {
            ran = true;
            return QImage(60, 40, QImage::Format_RGB32);
        });
        QVERIFY(hold->reached.tryAcquire(1, vst::test::entryTimeLeftMs()));
        QVERIFY(!ran);
        QCOMPARE(reader::readsUnderWay(), 1);
        hold->letGo.release();
        VST_TRY_COMPARE(landed.size(), 1);
        QCOMPARE(landed.at(0).size(), QSize(60, 40));
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        VST_TRY_COMPARE(reader::readsUnderWay(), 0);
    }

    // Each owner has decodes of its own: with the showroom's decodes held and more
    // of them queued, the Viewer's picture still comes; the queued ones, cancelled,
    // never start.
    void oneWindowDoesNotWaitBehindAnother()
    {
        QObject showroom, viewer;
        std::atomic<int> started{0};
        QSemaphore gate;
        const auto letGo = qScopeGuard([&] {
            gate.release(100);
            VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        });
        std::vector<std::unique_ptr<vst::PictureLoader>> cells;
        for (int i = 0; i < 10; ++i) {
            cells.push_back(std::make_unique<vst::PictureLoader>(&showroom));
            cells.back()->load([&] {
                ++started;
                gate.acquire();
                return QImage();
            });
        }
        VST_TRY_COMPARE(started.load(), 2);

        vst::PictureLoader visor(&viewer);
        QImage landed;
        connect(&visor, &vst::PictureLoader::loaded, this, [&](const QImage &p) { landed = p; });
        visor.load(picture(u"viewer.png"_s, {80, 60}, Qt::green, "PNG"), reader::fitIntoSquare(640));
        VST_TRY_COMPARE(landed.size(), QSize(80, 60));
        QCOMPARE(started.load(), 2);

        for (auto &cell : cells)
            cell->cancel();
        gate.release(2);
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCOMPARE(started.load(), 2);
    }

    // The program's end waits for no decode: a program whose decode is held for
    // good still ends (the test program, run again for this test alone).
    void theEndWaitsForNoDecode()
    {
        if (qEnvironmentVariableIsSet("VESTORIA_DECODE_AT_END")) {
            // The program run again: a decode that never ends, then the end.
            static std::atomic<bool> begun{false};
            auto *never = new QSemaphore; // left, as the decode waiting on it
            auto *loader = new vst::PictureLoader;
            loader->load([never] {
                begun = true;
                never->acquire();
                return QImage();
            });
            VST_TRY_VERIFY(begun.load());
            std::puts("decode held");
            std::fflush(stdout);
            return;
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VESTORIA_DECODE_AT_END"_s, u"1"_s);
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), {u"tst_picture_reader"_s, u"theEndWaitsForNoDecode"_s});
        QVERIFY(program.waitForStarted(vst::test::entryTimeLeftMs()));
        const bool ended = program.waitForFinished(vst::test::entryTimeLeftMs());
        if (!ended) {
            program.kill();
            program.waitForFinished(vst::test::entryTimeLeftMs());
        }
        const QByteArray out = program.readAllStandardOutput();
        QVERIFY2(out.contains("decode held"), out.constData());
        QVERIFY(ended);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

VESTORIA_TEST(TestPictureReader)
#include "tst_picture_reader.moc"
