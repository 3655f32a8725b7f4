// PNG files of many small chunks: as many as a stored picture's 8 MiB hold, each
// read refused within a few milliseconds of its thread's CPU, while real files of
// many chunks (a thousand texts, image data in a chunk a row or a chunk every
// 8 KiB, as libpng writes them) are read. The walk of the chunks reads the file
// once, in large pieces, and the list of pieces it keeps counts against the
// reader's byte bound. A palette picture keeps its transparency on every path that
// leaves chunks out.
#include "../garments/PngFloods.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "platform/Picture.h"
#include "platform/PictureReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <csetjmp>
#include <png.h>

using namespace Qt::StringLiterals;
namespace reader = vst::picture_reader;

// How a test reads a PNG: whole or fitted by the picture reader, as a stored
// picture by Qt's reader that readOwnFormatOnly set up, or as the program's
// stored pictures are read on the window's thread (vst::Picture).
enum class Path { Whole, Fitted, Stored, Picture };
Q_DECLARE_METATYPE(Path)

namespace {

constexpr qint64 storedBytes = reader::maxStoredPictureBytes;

// A PNG written by libpng itself: RGB of `size`, noise or one colour, its image
// data in chunks of libpng's own 8 KiB.
QByteArray libpngWritten(const QSize &size, bool noise)
{
    auto *out = new QByteArray;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(size.width()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        delete out;
        return {};
    }
    png_set_write_fn(
        png, out,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(n));
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = noise ? png_byte(seed >> 24) : png_byte(i % 3 == 0 ? 200 : i % 3 == 1 ? 60 : 40);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    QByteArray bytes = std::move(*out);
    delete out;
    return bytes;
}

// A PNG of one colour of `size` (RGB) written a row at a time, as an encoder that
// writes as it goes does: each row deflated and flushed, and a chunk of image data
// for each. Interlaced, a row of each of the seven passes is such a row (nearly
// twice the picture's rows in all).
QByteArray writtenRowByRow(const QSize &size, bool interlaced = false)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits a channel
    header[9] = 2; // RGB
    header[12] = interlaced ? 1 : 0; // Adam7
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + crafted::pngChunk("IHDR", header);
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    // The passes' first column and row, and their steps; one pass of all when not
    // interlaced.
    struct Pass {
        int x, y, dx, dy;
    };
    const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                                    {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                                    {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
    std::vector<Bytef> out(size_t(size.width()) * 6 + 64);
    auto write = [&](QByteArray row, bool last) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        png += crafted::pngChunk("IDAT", QByteArray(reinterpret_cast<const char *>(out.data()),
                                                    qsizetype(out.size() - z.avail_out)));
    };
    for (const Pass &pass : passes) {
        const int width = (size.width() - pass.x + pass.dx - 1) / pass.dx;
        const int rows = (size.height() - pass.y + pass.dy - 1) / pass.dy;
        if (width <= 0)
            continue;
        QByteArray row(1 + 3 * width, '\0'); // no filter, then the pixels
        for (int x = 0; x < width; ++x)
            row.replace(1 + 3 * x, 3, QByteArray("\xc8\x3c\x28", 3));
        for (int y = 0; y < rows; ++y)
            write(row, false);
    }
    write({}, true);
    deflateEnd(&z);
    return png + crafted::pngChunk("IEND", {});
}

// How many chunks a PNG holds that no reader needs (their type's first letter
// lower case).
int ancillaryChunks(const QByteArray &png)
{
    int n = 0;
    for (qsizetype at = 8; at + 8 <= png.size(); at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at)))
        n += (png[at + 4] & 0x20) != 0;
    return n;
}

// How many chunks of `type` a PNG holds.
int chunksOf(const QByteArray &png, const char *type)
{
    int n = 0;
    for (qsizetype at = 8; at + 8 <= png.size(); at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at)))
        n += png.mid(at + 4, 4) == type;
    return n;
}

// A file of bytes that counts the reads made of it; opened unbuffered, so that
// each read of the device is one read here.
class CountedReads : public QBuffer {
public:
    using QBuffer::QBuffer;
    int reads = 0;
    qint64 bytes = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QBuffer::readData(data, maxSize);
        ++reads;
        bytes += std::max<qint64>(got, 0);
        return got;
    }
};

// The picture read by one path; `outcome`, when asked, says why there is none (the
// paths of stored pictures tell only whether there is one).
QImage readBy(Path path, const QString &file, reader::Outcome *outcome = nullptr)
{
    if (path == Path::Whole || path == Path::Fitted) {
        const reader::Result r = reader::read(file, path == Path::Fitted ? reader::fitIntoSquare(40) : reader::Fit());
        if (outcome)
            *outcome = r.outcome;
        return r.picture;
    }
    QImage picture;
    if (path == Path::Stored) {
        QFile stored(file);
        QImageReader own(&stored);
        if (stored.open(QIODevice::ReadOnly) && reader::readOwnFormatOnly(own))
            picture = own.read();
    } else {
        picture = vst::Picture::fromFile(file, 1 << 16).composed(); // whole
    }
    if (outcome)
        *outcome = picture.isNull() ? reader::Outcome::Unreadable : reader::Outcome::Read;
    return picture;
}

const std::pair<const char *, Path> everyPath[] = {
    {"whole", Path::Whole}, {"fitted", Path::Fitted}, {"stored", Path::Stored}};

} // namespace

class TestPngChunks : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString written(const QByteArray &bytes)
    {
        const QString file = dir.filePath(u"picture.png"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return {};
        return file;
    }

private slots:
    void cleanup()
    {
        reader::testing::setDecodedBytesBound(0);
    }

    // 8 MiB of chunks of a few bytes around a picture of 100 by 75: 699,050 empty
    // texts held a hover 4 to 9 s, and the editor 17.6 s (the walk read 8 bytes
    // of each chunk, twice a read); an animation of 100,000 frames 2.2 s. Each is
    // refused within a few milliseconds of the reading thread's CPU, by every
    // reader, its first kilobytes read.
    void aFloodOfChunksIsRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Path>("path");
        const QSize size(100, 75);
        const std::pair<const char *, QByteArray> files[] = {
            {"empty texts", crafted::flooded(size, crafted::pngChunk("tEXt", {}), storedBytes)},
            {"empty image data", crafted::flooded(size, crafted::pngChunk("IDAT", {}), storedBytes)},
            {"empty palettes", crafted::flooded(size, crafted::pngChunk("PLTE", QByteArray(3, '\0')), storedBytes)},
            {"100,000 frames", crafted::animated(size, 100'000)}};
        for (const auto &[file, bytes] : files)
            for (const auto &[how, path] : everyPath)
                QTest::addRow("%s, %s", file, how) << bytes << path;
    }
    void aFloodOfChunksIsRefusedAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Path, path);
        QVERIFY(bytes.size() > (4 << 20) && bytes.size() <= storedBytes);
        const QString file = written(bytes);
        QVERIFY(!file.isEmpty());
        const double before = vst::test::threadCpuSeconds();
        QVERIFY(before >= 0);
        reader::Outcome outcome = reader::Outcome::Read;
        const QImage picture = readBy(path, file, &outcome);
        const double spent = vst::test::threadCpuSeconds() - before;
        qInfo("%.4f s of CPU", spent);
        QVERIFY2(spent < 0.1, qPrintable(u"%1 s of CPU"_s.arg(spent)));
        QVERIFY(picture.isNull());
        QVERIFY(outcome != reader::Outcome::Read);
        // Refused where the chunks pass what a picture has, the rest never read.
        if (path == Path::Whole) {
            CountedReads device(&bytes);
            QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            QVERIFY(reader::read(&device).picture.isNull());
            QVERIFY2(device.bytes < (256 << 10), qPrintable(u"%1 bytes read"_s.arg(device.bytes)));
        }
    }

    // Real files of many chunks are read on every path: texts to make a thousand
    // ancillary chunks (as many as libpng keeps; one more is refused), a panorama whose image data libpng
    // wrote in 1,400 chunks of 8 KiB, and a picture of 3000 rows written a chunk a
    // row, and interlaced a chunk a row of each pass (5,625).
    void realFilesOfManyChunksAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<Path>("path");
        const QByteArray flat = crafted::flatPng({100, 75});
        auto texts = [&](int n) {
            return crafted::withBeforePicture(
                flat, crafted::pngChunk("tEXt", QByteArray("Comment\0a coat in wool", 22)).repeated(n));
        };
        const QByteArray panorama = libpngWritten({20000, 200}, true);
        const QByteArray rows = writtenRowByRow({300, 3000});
        const QByteArray passRows = writtenRowByRow({300, 3000}, true);
        QVERIFY(chunksOf(panorama, "IDAT") > 1000 + 2 * 200);
        QVERIFY2(chunksOf(rows, "IDAT") >= 3000, qPrintable(QString::number(chunksOf(rows, "IDAT"))));
        // Past a chunk a row of the picture and a thousand more.
        QVERIFY2(chunksOf(passRows, "IDAT") > 1000 + 3000 + passRows.size() / 1024,
                 qPrintable(QString::number(chunksOf(passRows, "IDAT"))));
        const std::tuple<const char *, QByteArray, QSize, bool> files[] = {
            {"texts to 1000 ancillary chunks", texts(1000 - ancillaryChunks(flat)), QSize(100, 75), true},
            {"one text more", texts(1001 - ancillaryChunks(flat)), QSize(100, 75), false},
            {"a panorama in chunks of 8 KiB", panorama, QSize(20000, 200), true},
            {"a chunk a row", rows, QSize(300, 3000), true},
            {"interlaced, a chunk a row of each pass", passRows, QSize(300, 3000), true}};
        for (const auto &[file, bytes, size, taken] : files)
            for (const auto &[how, path] : everyPath)
                if (path != Path::Picture || bytes.size() <= storedBytes) // the panorama is larger
                    QTest::addRow("%s, %s", file, how) << bytes << size << taken << path;
    }
    void realFilesOfManyChunksAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, taken);
        QFETCH(Path, path);
        const QString file = written(bytes);
        QVERIFY(!file.isEmpty());
        const QImage picture = readBy(path, file);
        QCOMPARE(picture.isNull(), !taken);
        if (!taken)
            return;
        QCOMPARE(picture.size(), path == Path::Fitted ? reader::fitInto(size, 40) : size);
        if (size != QSize(20000, 200)) // of one colour, the last row too
            QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() - 1).rgb(), QColor(200, 60, 40).rgb());
    }

    // The walk reads the file once, front to back, in large pieces: for a read
    // whole (where libpng reads what is left of the file after it) and for a
    // stored picture set up to be read, a file of 900 texts of 200 bytes
    // (194 KB) takes a few reads of the device, and its bytes once.
    void theWalkReadsTheFileOnceInLargePieces_data()
    {
        QTest::addColumn<Path>("path");
        QTest::newRow("whole") << Path::Whole;
        QTest::newRow("stored") << Path::Stored;
    }
    void theWalkReadsTheFileOnceInLargePieces()
    {
        QFETCH(Path, path);
        const QByteArray text = "Comment" + QByteArray(1, '\0') + QByteArray(192, 'x');
        QByteArray bytes =
            crafted::withBeforePicture(crafted::flatPng({100, 75}), crafted::pngChunk("tEXt", text).repeated(900));
        QVERIFY(bytes.size() > 180'000);
        CountedReads device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QImage picture;
        if (path == Path::Whole) {
            picture = reader::read(&device).picture;
        } else {
            QImageReader own(&device);
            QVERIFY(reader::readOwnFormatOnly(own));
            const int reads = device.reads;
            const qint64 read = device.bytes;
            QVERIFY2(reads <= 10 && read < bytes.size() * 5 / 4,
                     qPrintable(u"%1 reads, %2 bytes"_s.arg(reads).arg(read)));
            picture = own.read();
        }
        QCOMPARE(picture.size(), QSize(100, 75));
        QVERIFY2(device.reads <= 60 && device.bytes < bytes.size() * 5 / 4,
                 qPrintable(u"%1 reads, %2 bytes"_s.arg(device.reads).arg(device.bytes)));
    }

    // The list of the pieces Qt's reader is given counts against the byte bound,
    // beside the picture: a picture of 30,000 bytes with 450 texts, each between
    // two chunks that are kept, takes 11 KB of pieces more.
    void thePiecesCountAgainstTheBound_data()
    {
        QTest::addColumn<bool>("texts");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the picture alone") << false << qint64(38'000) << true;
        QTest::newRow("with its pieces") << true << qint64(38'000) << false;
        QTest::newRow("with its pieces, room for them") << true << qint64(48'000) << true;
    }
    void thePiecesCountAgainstTheBound()
    {
        QFETCH(bool, texts);
        QFETCH(qint64, bound);
        QFETCH(bool, taken);
        const QByteArray flat = crafted::flatPng({100, 75});
        QByteArray bytes = texts ? crafted::withChunkPairs(flat, 450) : flat;
        QVERIFY(!bytes.isEmpty());
        reader::testing::setDecodedBytesBound(bound);
        const reader::Result r = reader::read(bytes);
        QCOMPARE(r.outcome, taken ? reader::Outcome::Read : reader::Outcome::TooLarge);
    }

    // A palette picture's transparency is in a chunk of its own (tRNS), which
    // every path that leaves chunks out keeps: the right half stays transparent.
    void aPaletteKeepsItsTransparency_data()
    {
        QTest::addColumn<Path>("path");
        for (const auto &[how, path] : everyPath)
            QTest::newRow(how) << path;
    }
    void aPaletteKeepsItsTransparency()
    {
        QFETCH(Path, path);
        const QByteArray bytes = crafted::transparentPalettePng({120, 80});
        QCOMPARE(chunksOf(bytes, "tRNS"), 1);
        QCOMPARE(chunksOf(bytes, "PLTE"), 1);
        const QString file = written(bytes);
        QVERIFY(!file.isEmpty());
        const QImage picture = readBy(path, file);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.hasAlphaChannel());
        const int w = picture.width(), h = picture.height();
        QCOMPARE(picture.pixelColor(w / 4, h / 2).alpha(), 255);
        QCOMPARE(picture.pixelColor(w / 4, h / 2).red(), 200);
        QCOMPARE(picture.pixelColor(w * 3 / 4, h / 2).alpha(), 0);
    }
};

VESTORIA_TEST(TestPngChunks)
#include "tst_png_chunks.moc"
