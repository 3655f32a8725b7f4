// What a picture decode allocates, counted against the reader's byte bound (what
// libpng and libtiff allocate beside the picture included), and the steps a JPEG
// decode takes: the rows libjpeg decodes for a picture shown small, and the scans
// of a progressive JPEG left as soon as nobody wants the decode.
#include "MemoryCost.h"
#include "../garments/CraftedPictures.h"
#include "TestMain.h"
#include "platform/PictureReader.h"
#include "Waits.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <sys/resource.h>
#include <atomic>

using namespace Qt::StringLiterals;
namespace reader = vst::picture_reader;

// How a test reads a picture file: whole or fitted by the picture reader, or as a
// stored picture by Qt's reader that readOwnFormatOnly set up.
enum class Path { Whole, Fitted, Stored };

Q_DECLARE_METATYPE(reader::Outcome)
Q_DECLARE_METATYPE(Path)

namespace {

using vst::test::resetPeak;
using vst::test::statusBytes;

// The most memory the process has held at once so far, in bytes.
qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// A JPEG of one colour written by Qt's writer, progressively or in one pass; with
// `turned`, an Exif block (as cameras write it) says it is to be turned a quarter
// clockwise.
QByteArray written(const QSize &size, bool progressive, bool turned = false)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture))
        return {};
    if (!turned)
        return bytes;
    const QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    const int length = int(exif.size()) + 2;
    return bytes.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif + bytes.mid(2);
}

} // namespace

class TestPictureBounds : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        reader::testing::setDecodedBytesBound(0);
        reader::testing::setAtCheck({});
    }

    // The bound counts the bytes the decode allocates: the picture at the 4 bytes a
    // pixel our JPEG decode makes (whatever depth the file has), a copy made to turn
    // it, a progressive JPEG's coefficients and its picture together, and what
    // libpng and libtiff hold beside the picture. `bound`: in
    // whole megabytes, 0 for the reader's own.
    void theBoundCountsWhatTheDecodeAllocates_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("side"); // of the square fitted into; 0: the whole picture
        QTest::addColumn<int>("bound");
        QTest::addColumn<reader::Outcome>("outcome");
        QTest::addColumn<QSize>("size");
        // 600 by 600 grey: 0.36 MB at its own depth, 1.44 MB as decoded.
        const QByteArray grey = crafted::flatJpeg({600, 600}, 1);
        QTest::newRow("grey JPEG whole") << grey << 0 << 1 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("grey JPEG shown smaller") << grey << 300 << 1 << reader::Outcome::Read << QSize(300, 300);
        // 500 by 400: 0.8 MB, and as much again for the turned copy.
        QTest::newRow("JPEG turned by its orientation tag")
            << written({500, 400}, false, true) << 0 << 1 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("the turned JPEG shown smaller")
            << written({500, 400}, false, true) << 200 << 1 << reader::Outcome::Read << QSize(160, 200);
        QTest::newRow("the same JPEG not turned")
            << written({500, 400}, false) << 0 << 1 << reader::Outcome::Read << QSize(500, 400);
        // Coefficients 0.61 MB and picture 0.8 MB, each within the bound alone.
        QTest::newRow("progressive JPEG whole") << written({500, 400}, true) << 0 << 1 << reader::Outcome::TooLarge
                                                << QSize();
        QTest::newRow("progressive JPEG shown smaller")
            << written({500, 400}, true) << 100 << 1 << reader::Outcome::Read << QSize(100, 80);
        // The garment picture of a wardrobe from elsewhere: 766 KB claiming
        // 196 megapixels, 784 MB decoded whole.
        const QByteArray huge = crafted::flatJpeg({14000, 14000}, 1);
        QTest::newRow("14000 by 14000 grey whole") << huge << 0 << 0 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("14000 by 14000 grey at 640")
            << huge << 640 << 0 << reader::Outcome::Read << QSize(640, 640);

        // What libpng and libtiff allocate beside the picture counts too, and is
        // known before either reads the file: a chunk or strip that claims more
        // than the file holds is refused (libpng would allocate and clear a text
        // chunk's claimed 2 GiB), one the file holds counts beside the picture.
        const QByteArray picture = crafted::flatPng({400, 300});
        const QByteArray claim("key\0value", 9);
        QTest::newRow("tEXt claiming 2 GiB after the picture")
            << crafted::withChunk(picture, "tEXt", claim, true, 0x7FFF0000) << 0 << 0 << reader::Outcome::Unreadable
            << QSize();
        QTest::newRow("tEXt claiming 2 GiB before the picture")
            << crafted::withChunk(picture, "tEXt", claim, false, 0x7FFF0000) << 0 << 0
            << reader::Outcome::Unreadable << QSize();
        QTest::newRow("tEXt claiming 2 GiB, read row by row")
            << crafted::withChunk(picture, "tEXt", claim, false, 0x7FFF0000) << 200 << 0
            << reader::Outcome::Unreadable << QSize();
        QTest::newRow("a title in tEXt") << crafted::withChunk(picture, "tEXt", QByteArray("Title\0a coat", 12), false)
                                         << 0 << 0 << reader::Outcome::Read << QSize(400, 300);
        QTest::newRow("a title in tEXt, read row by row")
            << crafted::withChunk(picture, "tEXt", QByteArray("Title\0a coat", 12), true) << 200 << 0
            << reader::Outcome::Read << QSize(200, 150);
        // 600 KB of text beside a picture of 480 KB whole, 123 KB read row by row
        // (a row of 3.2 KB and the smaller picture of 120 KB).
        const QByteArray comment =
            crafted::withChunk(picture, "tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(600'000, 'x'), false);
        QTest::newRow("600 KB of text beside the whole picture")
            << comment << 0 << 1 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("600 KB of text beside the picture read row by row")
            << comment << 200 << 1 << reader::Outcome::Read << QSize(200, 150);
        // 950 KB of text, within the bound alone, past it beside the 123 KB.
        QTest::newRow("950 KB of text beside the picture read row by row")
            << crafted::withChunk(picture, "tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(950'000, 'x'), false)
            << 200 << 1 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("600 KB of text, the reader's own bound")
            << comment << 0 << 0 << reader::Outcome::Read << QSize(400, 300);
        // 20,000 texts between as many chunks of the file's own (470 KB) are more
        // chunks than a picture has (libpng keeps 1000), refused whatever the bound
        // (tst_png_chunks counts the pieces left between them against the bound).
        const QByteArray pairs = crafted::withChunkPairs(picture, 20'000);
        QTest::newRow("20,000 texts between other chunks")
            << pairs << 0 << 1 << reader::Outcome::Unreadable << QSize();
        QTest::newRow("20,000 texts between other chunks, the reader's own bound")
            << pairs << 0 << 0 << reader::Outcome::Unreadable << QSize();
        // 249 KB holding 8000 by 8000: 256,000,000 bytes of picture, and libtiff's
        // strip as large beside it.
        QTest::newRow("CMYK TIFF of 8000 by 8000 in one strip")
            << crafted::cmykTiff({8000, 8000}, 8000) << 0 << 0 << reader::Outcome::TooLarge << QSize();
        // The same at 1000 by 1000: 4 MB of picture, 4 MB of strip.
        const QByteArray oneStrip = crafted::cmykTiff({1000, 1000}, 1000);
        QTest::newRow("CMYK TIFF in one strip") << oneStrip << 0 << 7 << reader::Outcome::TooLarge << QSize();
        QTest::newRow("CMYK TIFF in strips of 8 rows")
            << crafted::cmykTiff({1000, 1000}, 8) << 0 << 7 << reader::Outcome::Read << QSize(1000, 1000);
        QTest::newRow("CMYK TIFF in tiles of 256")
            << crafted::cmykTiff({1000, 1000}, 0, 256) << 0 << 7 << reader::Outcome::Read << QSize(1000, 1000);
        QTest::newRow("a strip claiming 2 GiB")
            << crafted::withStripClaim(oneStrip, 0x7FFF0000) << 0 << 0 << reader::Outcome::Unreadable << QSize();
        QTest::newRow("a strip claiming a byte past the file")
            << crafted::withStripClaim(oneStrip, quint32(oneStrip.size())) << 0 << 0 << reader::Outcome::Unreadable << QSize();
        // 8 by 8 in one strip of 8 rows, its directory saying 100,000 rows: 12,500
        // strips in a file of a few hundred bytes, which are not walked.
        const QByteArray rows = crafted::withRows(crafted::cmykTiff({8, 8}, 8), 100'000);
        QTest::newRow("more strips than the file has bytes")
            << rows << 0 << 0 << reader::Outcome::Unreadable << QSize();
        QTest::newRow("CMYK TIFF in one strip, the reader's own bound")
            << oneStrip << 300 << 0 << reader::Outcome::Read << QSize(300, 300);
    }
    void theBoundCountsWhatTheDecodeAllocates()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, side);
        QFETCH(int, bound);
        QFETCH(reader::Outcome, outcome);
        QFETCH(QSize, size);
        QVERIFY(!bytes.isEmpty());
        reader::testing::setDecodedBytesBound(qint64(bound) << 20);
        const qint64 peak = peakResidentBytes();
        const reader::Result r = reader::read(bytes, side ? reader::fitIntoSquare(side) : reader::Fit());
        QVERIFY2(peakResidentBytes() - peak < (32 << 20), qPrintable(QString::number(peakResidentBytes() - peak)));
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.picture.isNull() ? QSize() : r.picture.size(), size);
        // Stored pictures read by Qt's reader alone are set up by the same walk:
        // what claims more than the file holds is refused there too.
        QBuffer device(&bytes);
        QImageReader own(&device);
        QCOMPARE(reader::readOwnFormatOnly(own), outcome != reader::Outcome::Unreadable);
    }

    // A PNG's text (compressed or not), its suggested palettes and its colour
    // profile are never read: libpng would inflate each and keep them all until
    // the read ends (and Qt's reader copy each text twice more), whatever their
    // number. Real files of a few hundred kilobytes each: 60 zTXt chunks of 7 KB
    // inflating to 7 MiB each (2.1 GB and 18 s for a read when they were kept),
    // 5 iTXt chunks inflating to 200 MiB each, and a profile of 200 MiB (which
    // libpng inflated as far as the byte bound let it when read row by row). Read whole (Qt's reader),
    // fitted (row by row), and as a stored picture (Qt's reader set up by
    // readOwnFormatOnly), each within a few megabytes.
    void unusedChunksAreNeverInflated_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Path>("path");
        const QByteArray picture = crafted::flatPng({1000, 1000});
        const QByteArray zText = crafted::withCompressedTexts(picture, "zTXt", 60, qint64(7) << 20);
        const QByteArray zTextAfter = crafted::withCompressedTexts(picture, "zTXt", 60, qint64(7) << 20, true);
        const QByteArray iText = crafted::withCompressedTexts(picture, "iTXt", 5, qint64(200) << 20);
        const QByteArray profile = crafted::withColourProfile(picture, qint64(200) << 20);
        const std::pair<const char *, QByteArray> files[] = {
            {"60 zTXt of 7 MiB", zText}, {"60 zTXt of 7 MiB after the picture", zTextAfter},
            {"5 iTXt of 200 MiB", iText}, {"a profile of 200 MiB", profile}};
        const std::pair<const char *, Path> paths[] = {
            {"whole", Path::Whole}, {"fitted", Path::Fitted}, {"stored", Path::Stored}};
        for (const auto &[file, bytes] : files)
            for (const auto &[how, path] : paths)
                QTest::addRow("%s, %s", file, how) << bytes << path;
    }
    void unusedChunksAreNeverInflated()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Path, path);
        QVERIFY(bytes.size() > 4000 && bytes.size() < (2 << 20));
        QTemporaryDir dir;
        const QString file = dir.filePath(u"texts.png"_s);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        bytes.clear();
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        QImage picture;
        if (path == Path::Stored) {
            QFile stored(file);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QImageReader own(&stored);
            QVERIFY(reader::readOwnFormatOnly(own));
            picture = own.read();
        } else {
            const reader::Result r = reader::read(file, path == Path::Fitted ? reader::fitIntoSquare(450) : reader::Fit());
            QCOMPARE(r.outcome, reader::Outcome::Read);
            picture = r.picture;
        }
        const qint64 growth = statusBytes("VmHWM:") - before;
        QVERIFY2(before > 0 && growth < (32 << 20), qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));
        QCOMPARE(picture.size(), path == Path::Fitted ? QSize(450, 450) : QSize(1000, 1000));
        QCOMPARE(picture.pixelColor(300, 300), QColor(200, 60, 40));
    }

    // A stored picture is read by Qt's reader alone: readOwnFormatOnly refuses one
    // whose libpng would read a chunk past the bound (an Exif block of 1.2 MB
    // against 1 MB), and takes it within the reader's own.
    void storedPicturesAreHeldToTheBound_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1 MB") << 1 << false;
        QTest::newRow("the reader's own") << 0 << true;
    }
    void storedPicturesAreHeldToTheBound()
    {
        QFETCH(int, bound);
        QFETCH(bool, taken);
        QByteArray bytes =
            crafted::withChunk(crafted::flatPng({400, 300}), "eXIf", "MM" + QByteArray(1'200'000, '\0'), false);
        reader::testing::setDecodedBytesBound(qint64(bound) << 20);
        QBuffer device(&bytes);
        QImageReader own(&device);
        QCOMPARE(reader::readOwnFormatOnly(own), taken);
        if (taken)
            QCOMPARE(own.read().size(), QSize(400, 300));
    }

    // A photograph shown at 640 is decoded by libjpeg at an eighth of its size: a
    // decode step is one row (asked once by the row loop, once by libjpeg's
    // progress monitor), 614 rows of 4912, not the whole picture.
    void aPhotographShownSmallDecodesAnEighthOfItsRows()
    {
        const QByteArray photo = crafted::flatJpeg({7360, 4912}, 3);
        std::atomic<int> steps{0};
        reader::testing::setAtCheck([&] { ++steps; });
        const reader::Result r = reader::read(photo, reader::fitIntoSquare(640));
        reader::testing::setAtCheck({});
        QCOMPARE(r.outcome, reader::Outcome::Read);
        QCOMPARE(r.picture.size(), QSize(640, 427));
        const int rows = (4912 + 7) / 8;
        QVERIFY2(steps.load() >= 427 && steps.load() <= 2 * rows + 2, qPrintable(QString::number(steps.load())));
    }

    // A progressive JPEG is read scan by scan before its first row comes out:
    // libjpeg's progress monitor leaves a decode nobody wants in the middle of its
    // scans, with no row check to wait for. Held at its third step (all of them
    // in the scans), superseded, then let go, it takes no step more.
    void progressiveScansStopWhenNobodyWantsTheDecode()
    {
        const QByteArray progressive = written({1200, 900}, true);
        QVERIFY(!progressive.isEmpty());
        const reader::Fit fit = reader::fitIntoSquare(300);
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

        // To its end: the scans take far more steps than the rows that follow them
        // (225 at a quarter of the size, two steps each).
        vst::PictureLoader loader;
        QList<QImage> landed;
        connect(&loader, &vst::PictureLoader::loaded, this, [&](const QImage &p) { landed << p; });
        loader.load(progressive, fit);
        VST_TRY_COMPARE(landed.size(), 1);
        QCOMPARE(landed.at(0).size(), QSize(300, 225));
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        const int whole = steps.exchange(0);
        QVERIFY2(whole > 2 * 225 + 100, qPrintable(QString::number(whole)));

        const int holdAt = 3;
        decoding = nullptr;
        holdAtStep = holdAt;
        landed.clear();
        loader.load(progressive, fit);
        QVERIFY(reached.tryAcquire(1, vst::test::entryTimeLeftMs()));
        loader.load([] { return QImage(60, 40, QImage::Format_RGB32); });
        VST_TRY_COMPARE(landed.size(), 1);
        resume.release();
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QVERIFY2(steps.load() <= holdAt + 1, qPrintable(QString::number(steps.load())));
        QCOMPARE(landed.at(0).size(), QSize(60, 40));
    }
};

VESTORIA_TEST(TestPictureBounds)
#include "tst_picture_bounds.moc"
