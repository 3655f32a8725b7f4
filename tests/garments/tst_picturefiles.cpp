#include "CraftedPictures.h"
#include "Fixtures.h"
#include "MagickFiles.h"
#include "TestMain.h"
#include "Waits.h"

#include "garments/MagickReads.h"
#include "garments/magick/MagickProtocol.h"
#include "garments/PictureFiles.h"
#include "platform/DecodeBudget.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const QColor paint(30, 140, 200);

QImage filled(const QSize &size, const QColor &colour = paint)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A file of `format`, written by Qt's writers (with an orientation tag when asked).
QString qtFile(const QString &name, const QSize &size, const char *format,
               QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone)
{
    const QString path = vst::test::newFolder(QStringLiteral("pictures")) + QLatin1Char('/') + name;
    QImageWriter writer(path, format);
    writer.setTransformation(orientation);
    if (!writer.write(filled(size)))
        qWarning("could not write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QString magickFile(const QString &name, const QSize &size, const char *coder)
{
    return magick_files::write(name, size, coder, paint);
}

// The environment of the reader process that reads a PSD of this name, as the
// system shows it while the picture comes; empty when the read gave no picture.
QByteArrayList readersEnvironment(const QString &name)
{
    // Rows of more than a pipe holds: the reader is still there when they start.
    const QString path = magickFile(name, QSize(300, 300), "PSD");
    QByteArray environment;
    magick_reads::testing::setWhenDecoded([&environment](pid_t pid) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        if (file.open(QIODevice::ReadOnly))
            environment = file.readAll();
    });
    const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenDecoded({}); });
    if (picture_files::read(path).isNull())
        return {};
    return environment.split('\0');
}

QString craftedFile(const QString &name, const QByteArray &bytes)
{
    const QString path = vst::test::newFolder(QStringLiteral("crafted")) + QLatin1Char('/') + name;
    if (!vst::test::writeFile(path, bytes))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// A PSD of `size` in the colour mode `mode`, of `channels` channels of `depth`
// bits, with `colourData` as its colour mode's data, its picture raw and black:
// the form every program that writes PSD files can read back. Its pixels are the
// file's unwritten end, which takes no room on disk.
QString rawPsdFile(const QString &name, const QSize &size, int mode, int channels, const QByteArray &colourData = {},
                   int depth = 8)
{
    const QString path = craftedFile(name, crafted::headerOnlyPsd(size, mode, channels, colourData, depth));
    QFile file(path);
    const qint64 row = (qint64(size.width()) * depth + 7) / 8;
    if (!file.resize(file.size() + row * size.height() * channels))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// The words that start the reader for a picture of `size`, handed back whole,
// with room to spare, as a program of pid `parent` starts it.
std::vector<std::string> readerWords(const std::string &program, const char *coder, pid_t parent, const QSize &size)
{
    const std::string w = std::to_string(size.width()), h = std::to_string(size.height());
    return {program, coder, std::to_string(qint64(200) << 20), "60", std::to_string(parent), w, h, w, h};
}

// How a test starts the reader as the program does: its words as an argument
// vector, the pipe at its standard output, the picture at its descriptor 3,
// nothing of this process's above that.
struct ReaderStart {
    ReaderStart(std::vector<std::string> words, int out, int picture)
        : words(std::move(words))
    {
        for (std::string &word : this->words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, picture, magick_protocol::pictureDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, magick_protocol::pictureDescriptor + 1);
    }
    ~ReaderStart() { posix_spawn_file_actions_destroy(&actions); }
    ReaderStart(const ReaderStart &) = delete;
    ReaderStart &operator=(const ReaderStart &) = delete;

    std::vector<std::string> words;
    std::vector<char *> argv;
    posix_spawn_file_actions_t actions;
};

// A picture of four quarters, each of its own colour, top left, top right,
// bottom left, bottom right.
const QColor quarterColours[4] = {{200, 40, 40}, {40, 160, 60}, {40, 60, 200}, {220, 200, 40}};

QImage fourQuarters(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int y = (quarter / 2) * h; y < (quarter / 2 + 1) * h; ++y)
            for (int x = (quarter % 2) * w; x < (quarter % 2 + 1) * w; ++x)
                picture.setPixelColor(x, y, quarterColours[quarter]);
    return picture;
}

// What a reader started as `words` (its program first, looked up on the PATH) for
// the picture at the descriptor `picture` answers, read to its end.
struct Answer {
    bool started = false;
    bool ended = false; // wrote its answer and closed its output within the entry's time
    int status = 0;     // as waitpid() gives it
    QByteArray bytes;
};

Answer readersAnswer(std::vector<std::string> words, int picture)
{
    Answer answer;
    // A copy above the reader's own descriptors: put onto itself, the picture
    // would keep its close-on-exec.
    const int above = ::fcntl(picture, F_DUPFD_CLOEXEC, 10);
    int ends[2];
    if (above < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(above);
        return answer;
    }
    pid_t pid = 0;
    {
        ReaderStart start(std::move(words), ends[1], above);
        answer.started = ::posix_spawnp(&pid, start.argv[0], &start.actions, nullptr, start.argv.data(), environ) == 0;
    }
    ::close(above);
    ::close(ends[1]);
    const auto closeRead = qScopeGuard([&] { ::close(ends[0]); });
    if (!answer.started)
        return answer;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    answer.ended = vst::test::waitFor([&] {
        char bytes[65536];
        const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
        if (got > 0)
            answer.bytes.append(bytes, int(got));
        return got == 0;
    }, "the reader's answer");
    if (!answer.ended)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, &answer.status, 0);
    return answer;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

class TestPictureFiles : public QObject {
    Q_OBJECT

private slots:
    void readsEveryPictureType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("JPEG") << qtFile(QStringLiteral("a.jpg"), QSize(30, 20), "jpeg");
        QTest::newRow("JPEG without extension") << qtFile(QStringLiteral("ropa_g_00000001"), QSize(30, 20), "jpeg");
        QTest::newRow("PNG") << qtFile(QStringLiteral("a.png"), QSize(30, 20), "png");
        QTest::newRow("BMP") << qtFile(QStringLiteral("a.bmp"), QSize(30, 20), "bmp");
        QTest::newRow("TIFF") << qtFile(QStringLiteral("a.tif"), QSize(30, 20), "tiff");
        QTest::newRow("PSD") << magickFile(QStringLiteral("a.psd"), QSize(30, 20), "PSD");
        QTest::newRow("PSD, upper-case extension") << magickFile(QStringLiteral("B.PSD"), QSize(30, 20), "PSD");
        QTest::newRow("PSD without extension") << magickFile(QStringLiteral("layers"), QSize(30, 20), "PSD");
        QTest::newRow("PICT") << magickFile(QStringLiteral("a.pict"), QSize(30, 20), "PICT");
    }
    void readsEveryPictureType()
    {
        QFETCH(QString, path);
        for (const QImage &img : {picture_files::read(path), picture_files::readForIntake(path)}) {
            QCOMPARE(img.size(), QSize(30, 20));
            QVERIFY2(near(img.pixelColor(15, 10), paint), qPrintable(img.pixelColor(15, 10).name()));
        }
    }

    void unreadableFilesGiveNoPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .jpg") << QStringLiteral("x.jpg") << QByteArray("not a picture at all");
        QTest::newRow("cut JPEG") << QStringLiteral("x.jpeg") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
        QTest::newRow("text named .psd") << QStringLiteral("x.psd") << QByteArray("8BPS but nothing more");
        QTest::newRow("text named .pict") << QStringLiteral("x.pict") << QByteArray(600, 'z');
        QTest::newRow("empty file") << QStringLiteral("x.png") << QByteArray();
    }
    void unreadableFilesGiveNoPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = vst::test::newFolder(QStringLiteral("bad")) + QLatin1Char('/') + name;
        QVERIFY(vst::test::writeFile(path, bytes));
        QVERIFY(picture_files::read(path).isNull());
        QVERIFY(picture_files::readForIntake(path).isNull());
    }

    void largePhotographsAreTaken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("intake");
        QTest::addColumn<QSize>("expected");
        // 160 MB decoded: beyond Qt's own allowance of 128 MB, within the byte bound.
        QTest::newRow("40 megapixels, read whole")
            << craftedFile(QStringLiteral("large.bmp"), crafted::runLengthBmp(QSize(8000, 5000), paint, true)) << false
            << QSize(8000, 5000);
        QTest::newRow("108 megapixels, fitted as it is decoded")
            << craftedFile(QStringLiteral("large.jpg"), crafted::headerOnlyJpeg(QSize(12000, 9000))) << true
            << QSize(640, 480);
    }
    void largePhotographsAreTaken()
    {
        QFETCH(QString, path);
        QFETCH(bool, intake);
        QFETCH(QSize, expected);
        const int othersAllowance = QImageReader::allocationLimit();
        const QImage img = intake ? picture_files::readForIntake(path) : picture_files::read(path);
        QCOMPARE(img.size(), expected);
        if (!intake)
            QCOMPARE(img.pixelColor(6000, 4000), paint);
        // Pictures read elsewhere (downloads) keep the allowance they had.
        QCOMPARE(QImageReader::allocationLimit(), othersAllowance);
    }

    void decompressionBombsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("JPEG, 30000 by 30000")
            << craftedFile(QStringLiteral("bomb.jpg"), crafted::headerOnlyJpeg(QSize(30000, 30000)));
        QTest::newRow("BMP, 30000 by 30000")
            << craftedFile(QStringLiteral("bomb.bmp"), crafted::runLengthBmp(QSize(30000, 30000), paint));
        QTest::newRow("BMP, just over the limit")
            << craftedFile(QStringLiteral("over.bmp"), crafted::runLengthBmp(QSize(20000, 10001), paint));
        // Within the pixel bound, but 552 MB when decoded whole, as a BMP is.
        QTest::newRow("BMP, 138 megapixels")
            << craftedFile(QStringLiteral("deep.bmp"), crafted::runLengthBmp(QSize(12000, 11500), paint));
    }
    void decompressionBombsAreRefused()
    {
        QFETCH(QString, path);
        QVERIFY(picture_files::readForIntake(path).isNull());
        QVERIFY(picture_files::read(path).isNull());
    }

    // A PSD's or PICT's size comes from its own header, read before ImageMagick
    // sees the file (ImageMagick's PICT reader decodes the whole picture even to
    // tell its size).
    void theSizeComesFromTheHeader_data()
    {
        QTest::addColumn<QString>("coder");
        QTest::addColumn<QSize>("size");
        for (const char *coder : {"PSD", "PICT"})
            for (const QSize &size : {QSize(30, 20), QSize(1, 300), QSize(300, 1), QSize(1234, 567)})
                QTest::addRow("%s %dx%d", coder, size.width(), size.height()) << QString::fromLatin1(coder) << size;
    }
    void theSizeComesFromTheHeader()
    {
        QFETCH(QString, coder);
        QFETCH(QSize, size);
        const QString path = magickFile(QStringLiteral("sized"), size, qPrintable(coder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto kind = coder == u"PSD" ? magick_reads::Coder::Psd : magick_reads::Coder::Pict;
        QCOMPARE(magick_reads::headerSize(kind, file.read(528)), size);
    }

    // A picture file opened at a descriptor that the reader's own are put at
    // (a program started with its standard input or output closed) is read as any
    // other.
    void aPictureAtALowDescriptorIsRead_data()
    {
        QTest::addColumn<int>("descriptor");
        QTest::newRow("standard input's") << 0;
        QTest::newRow("standard output's") << 1;
    }
    void aPictureAtALowDescriptorIsRead()
    {
        QFETCH(int, descriptor);
        const QString path = magickFile(QStringLiteral("low.psd"), QSize(30, 20), "PSD");
        std::fflush(stdout);
        const int saved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
        QVERIFY(saved >= 0);
        vst::picture_reader::Result read;
        int opened = -1;
        {
            // The descriptor is put back before anything is said.
            const auto putBack = qScopeGuard([&] {
                ::dup2(saved, descriptor);
                ::close(saved);
            });
            ::close(descriptor);
            QFile file;
            if (vst::picture_reader::openFile(file, path)) {
                opened = file.handle();
                read = magick_reads::read(file, magick_reads::Coder::Psd, {});
            }
        }
        QCOMPARE(opened, descriptor);
        QCOMPARE(read.picture.size(), QSize(30, 20));
        QVERIFY(near(read.picture.pixelColor(15, 10), paint));
    }

    // The reader reads the picture at its descriptor 3 where no /proc is mounted
    // (a container or a chroot): here in a mount namespace of its own with /proc
    // covered, which `unshare` makes before sh starts the reader in its place, so
    // that its parent is this process.
    void theReaderNeedsNoProc()
    {
        const QString path = magickFile(QStringLiteral("noproc.psd"), QSize(30, 20), "PSD");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string program = QFile::encodeName(magick_reads::programFile()).toStdString();
        std::vector<std::string> words{"unshare", "-m", "--propagation", "private", "sh", "-c",
                                       "mount -t tmpfs none /proc 2>/dev/null || exit 99; exec \"$@\"", "sh"};
        for (const std::string &word : readerWords(program, "PSD", ::getpid(), QSize(30, 20)))
            words.push_back(word);
        const Answer reader = readersAnswer(std::move(words), file.handle());
        if (!reader.started)
            QSKIP("unshare cannot be started here");
        QVERIFY(reader.ended);
        const int status = reader.status;
        const QByteArray &answer = reader.bytes;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 99)
            QSKIP("no mount namespace of its own may be made here");
        QCOMPARE(WIFEXITED(status) ? WEXITSTATUS(status) : -1, int(magick_protocol::Read));
        magick_protocol::Header header{};
        QVERIFY(answer.size() >= int(sizeof header));
        std::memcpy(&header, answer.constData(), sizeof header);
        QCOMPARE(header.magic, magick_protocol::headerMagic);
        QCOMPARE(QSize(int(header.width), int(header.height)), QSize(30, 20));
    }

    // The reader's rows of a picture without alpha are opaque, as what it says to
    // the program has them, whole or scaled (ImageMagick leaves a scaled
    // picture's alpha undefined).
    void aPictureWithoutAlphaComesOpaque_data()
    {
        QTest::addColumn<QString>("coder");
        QTest::addColumn<QSize>("handedBack");
        for (const char *coder : {"PSD", "PICT"}) {
            QTest::addRow("%s, whole", coder) << QString::fromLatin1(coder) << QSize(600, 400);
            QTest::addRow("%s, scaled", coder) << QString::fromLatin1(coder) << QSize(100, 66);
        }
    }
    void aPictureWithoutAlphaComesOpaque()
    {
        QFETCH(QString, coder);
        QFETCH(QSize, handedBack);
        const QString path =
            magick_files::writePhotograph(QStringLiteral("opaque"), QSize(600, 400), qPrintable(coder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::string program = QFile::encodeName(magick_reads::programFile()).toStdString();
        std::vector<std::string> words = readerWords(program, qPrintable(coder), ::getpid(), QSize(600, 400));
        words[7] = std::to_string(handedBack.width());
        words[8] = std::to_string(handedBack.height());
        const Answer reader = readersAnswer(std::move(words), file.handle());
        QVERIFY(reader.started && reader.ended);
        QCOMPARE(WIFEXITED(reader.status) ? WEXITSTATUS(reader.status) : -1, int(magick_protocol::Read));
        magick_protocol::Header header{};
        const qsizetype rows = qsizetype(handedBack.width()) * handedBack.height() * 4;
        QCOMPARE(reader.bytes.size(), qsizetype(sizeof header) + rows + qsizetype(sizeof(magick_protocol::Trailer)));
        std::memcpy(&header, reader.bytes.constData(), sizeof header);
        QCOMPARE(QSize(int(header.width), int(header.height)), handedBack);
        QCOMPARE(header.alpha, 0u);
        const auto *pixels = reinterpret_cast<const quint32 *>(reader.bytes.constData() + sizeof header);
        int translucent = 0;
        for (qsizetype i = 0; i < rows / 4; ++i)
            translucent += qAlpha(pixels[i]) != 255;
        QCOMPARE(translucent, 0);
    }

    // Only the named reader of ImageMagick's reads a file: a PSD is no PICT.
    void onlyTheNamedReaderReads()
    {
        const QString path = magickFile(QStringLiteral("only.psd"), QSize(30, 20), "PSD");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const vst::picture_reader::Result psd = magick_reads::read(file, magick_reads::Coder::Psd, {});
        QCOMPARE(psd.picture.size(), QSize(30, 20));
        QCOMPARE(psd.picture.format(), QImage::Format_RGB32);
        QVERIFY(near(psd.picture.pixelColor(15, 10), paint));
        QVERIFY(magick_reads::read(file, magick_reads::Coder::Pict, {}).picture.isNull());
        // Again, wherever the reads before left the file's offset.
        QVERIFY(file.seek(100));
        QCOMPARE(magick_reads::read(file, magick_reads::Coder::Psd, {}).picture.size(), QSize(30, 20));
    }

    // Each read takes from the decoding budget what its reader process really
    // holds at most (the kernel's count of it), and the picture it hands back;
    // the process reads in one thread.
    void aReadHoldsNoMoreThanItsShare_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const auto written = [](const QString &name, const QSize &size, const char *coder,
                                Magick::ColorspaceType space, bool alpha, int depth) {
            const QString path = vst::test::newFolder(QStringLiteral("costs")) + QLatin1Char('/') + name;
            Magick::Image image = magick_files::gradient(size);
            image.type(Magick::TrueColorType);
            if (alpha) {
                image.matte(true);
                image.opacity(Magick::Quantum(65535 / 3)); // a third transparent, at 16 bits a channel
            }
            if (space != Magick::sRGBColorspace)
                image.colorSpace(space);
            image.depth(size_t(depth));
            image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
            return path;
        };
        QTest::newRow("PSD") << written(QStringLiteral("rgb.psd"), QSize(1200, 900), "PSD", Magick::sRGBColorspace, false, 8)
                             << QSize(1200, 900);
        QTest::newRow("PSD, CMYK") << written(QStringLiteral("cmyk.psd"), QSize(1200, 900), "PSD", Magick::CMYKColorspace, false, 8)
                                   << QSize(1200, 900);
        // Large enough that ImageMagick would turn it into RGB in several threads.
        QTest::newRow("PSD, grey") << written(QStringLiteral("grey.psd"), QSize(2000, 1500), "PSD",
                                              Magick::GRAYColorspace, false, 8)
                                   << QSize(2000, 1500);
        QTest::newRow("PSD, 16 bits with alpha") << written(QStringLiteral("deep.psd"), QSize(1200, 900), "PSD", Magick::sRGBColorspace, true, 16)
                                                 << QSize(1200, 900);
        QTest::newRow("PICT") << written(QStringLiteral("wide.pict"), QSize(1200, 300), "PICT", Magick::sRGBColorspace, false, 8)
                              << QSize(1200, 300);
        QTest::newRow("PICT, narrow and tall") << written(QStringLiteral("tall.pict"), QSize(60, 900), "PICT", Magick::sRGBColorspace, false, 8)
                                               << QSize(60, 900);
        QTest::newRow("PICT with alpha") << written(QStringLiteral("alpha.pict"), QSize(500, 500), "PICT", Magick::sRGBColorspace, true, 8)
                                         << QSize(500, 500);
    }
    void aReadHoldsNoMoreThanItsShare()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // The reader's threads as its picture starts to come, ImageMagick's work done.
        int threads = 0;
        magick_reads::testing::setWhenDecoded([&threads](pid_t pid) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("Threads:"))
                        threads = line.mid(8).trimmed().toInt();
        });
        const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenDecoded({}); });
        const QImage thumbnail = picture_files::read(path, vst::picture_reader::fitIntoSquare(100));
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(thumbnail.size(), vst::picture_reader::fitInto(size, 100));
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        qInfo("the reader held at most %lld KiB of the %lld KiB it was counted at, in %d threads", run.peak >> 10,
              run.limit >> 10, threads);
        QVERIFY2(run.peak > 0 && run.peak <= run.limit,
                 qPrintable(QStringLiteral("held %1 KiB, limit %2 KiB").arg(run.peak >> 10).arg(run.limit >> 10)));
        // The reader hands the picture back at its place's size: the program never
        // holds the whole of it.
        QCOMPARE(run.handedBack, thumbnail.size());
        QVERIFY(run.share >= run.limit + qint64(thumbnail.width()) * thumbnail.height() * 4);
        QCOMPARE(threads, 1);
        QCOMPARE(vst::picture_reader::testing::heldNow(), 0);
    }

    // A read that needs more than it was counted at gives no picture: its process
    // runs out of its memory, and keeps nothing in files meanwhile (ImageMagick
    // would keep the pixels that find no room in memory on disk).
    void aReadPastItsLimitGivesNoPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("exit");
        QTest::addColumn<int>("outcome");
        // The reader runs out of its memory as it reads: the picture was counted
        // to fit, and one that needs more is told as unreadable (ImageMagick's
        // PICT reader tells a tile it found no room for as damaged).
        QTest::newRow("PICT") << magickFile(QStringLiteral("over.pict"), QSize(400, 400), "PICT") << QSize(400, 400)
                              << int(magick_protocol::Unreadable) << int(vst::picture_reader::Outcome::Unreadable);
        // ImageMagick's memory limit (the reader's, here) holds no room for a PSD's
        // pixels: told as too large before it is read.
        QTest::newRow("PSD") << magickFile(QStringLiteral("over.psd"), QSize(1200, 900), "PSD") << QSize(1200, 900)
                             << int(magick_protocol::PastImageMagicksLimit)
                             << int(vst::picture_reader::Outcome::TooLarge);
    }
    void aReadPastItsLimitGivesNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(int, exit);
        QFETCH(int, outcome);
        const QString runFolder = vst::paths::runTemp();
        QVERIFY(!runFolder.isEmpty());
        magick_reads::testing::setLimitFactor(0.5);
        const auto putBack = qScopeGuard([] { magick_reads::testing::setLimitFactor(1); });
        const vst::picture_reader::Result read = picture_files::readResult(path, {});
        QVERIFY(read.picture.isNull());
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        QCOMPARE(run.exit, exit);
        QCOMPARE(int(read.outcome), outcome);
        QVERIFY(!run.killed);
        QVERIFY2(run.peak > 0 && run.peak <= run.limit,
                 qPrintable(QStringLiteral("held %1 KiB, limit %2 KiB").arg(run.peak >> 10).arg(run.limit >> 10)));
        QCOMPARE(QDir(runFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        magick_reads::testing::setLimitFactor(1);
        QCOMPARE(picture_files::read(path).size(), size);
    }

    // ImageMagick's own files go into the program's run folder, which goes with
    // the program however it ends, never into the system's temporary folder.
    void imageMagicksFilesGoIntoTheRunFolder()
    {
        const QByteArrayList variables = readersEnvironment(QStringLiteral("where.psd"));
        QVERIFY2(variables.contains("MAGICK_TEMPORARY_PATH=" + QFile::encodeName(vst::paths::runTemp())),
                 variables.join('\n').constData());
    }

    // The readers start with the environment as it was taken once, never walking
    // the process's own while another thread may be changing it.
    void theReadersEnvironmentIsTakenOnce()
    {
        QVERIFY(!readersEnvironment(QStringLiteral("kept.psd")).isEmpty());
        qputenv("VESTORIA_SET_SINCE", "1");
        const auto unset = qScopeGuard([] { qunsetenv("VESTORIA_SET_SINCE"); });
        const QByteArrayList variables = readersEnvironment(QStringLiteral("kept.psd"));
        QVERIFY(variables.contains("MAGICK_TEMPORARY_PATH=" + QFile::encodeName(vst::paths::runTemp())));
        QVERIFY(!variables.contains("VESTORIA_SET_SINCE=1"));
    }

    // A read stopped at any of its checks ends with no picture; its reader is
    // killed, and its share of the budget is held until the process has ended.
    void aMagickReadStoppedAtAnyCheckGivesNoPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side");
        QTest::newRow("PSD") << magickFile(QStringLiteral("halt.psd"), QSize(40, 30), "PSD") << 0;
        QTest::newRow("PSD shown smaller") << magickFile(QStringLiteral("halt-small.psd"), QSize(80, 60), "PSD") << 20;
        QTest::newRow("PICT") << magickFile(QStringLiteral("halt.pict"), QSize(40, 30), "PICT") << 0;
    }
    void aMagickReadStoppedAtAnyCheckGivesNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        const vst::picture_reader::Fit fit = side > 0 ? vst::picture_reader::fitIntoSquare(side)
                                                      : vst::picture_reader::Fit();
        std::atomic<bool> stop{false};
        const vst::picture_reader::StopScope scope(&stop);
        std::atomic<int> checks{0}, stopAt{0};
        vst::picture_reader::testing::setAtCheck([&] {
            if (++checks == stopAt.load())
                stop = true;
        });
        const auto unhook = qScopeGuard([] { vst::picture_reader::testing::setAtCheck({}); });
        QVERIFY(!picture_files::read(path, fit).isNull());
        const int all = checks.load();
        QVERIFY(all > 0);
        // How many checks a read makes goes with how long its reader takes: a read
        // that ends before its stop comes is whole.
        for (int at = 1; at <= all; ++at) {
            checks = 0;
            stop = false;
            stopAt = at;
            const QImage picture = picture_files::read(path, fit);
            QVERIFY2(picture.isNull() || checks.load() < at,
                     qPrintable(QStringLiteral("stopped at check %1 of %2").arg(at).arg(all)));
            VST_TRY_COMPARE(vst::picture_reader::testing::heldNow(), 0);
        }
    }

    // A read stopped while ImageMagick decodes does not wait for it: the process
    // is killed, and the share goes back once the system has ended it.
    void aStoppedReadKillsItsReader()
    {
        // About a second of ImageMagick's work, far more than one look at the stop.
        const QString path = magickFile(QStringLiteral("long.pict"), QSize(100, 1200), "PICT");
        std::atomic<bool> stop{false};
        const vst::picture_reader::StopScope scope(&stop);
        vst::picture_reader::testing::setAtCheck([&stop] { stop = true; });
        const auto unhook = qScopeGuard([] { vst::picture_reader::testing::setAtCheck({}); });
        QVERIFY(picture_files::read(path).isNull());
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        QVERIFY(run.killed);
        QVERIFY(run.pid > 0);
        VST_TRY_VERIFY(::kill(run.pid, 0) != 0 && errno == ESRCH);
        VST_TRY_COMPARE(vst::picture_reader::testing::heldNow(), 0);
    }

    // The colours come back in sRGB whatever the file's colour mode, and its
    // transparency as it was, read whole or handed back smaller by the reader.
    void coloursAndTransparencyComeBackAsWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("side");
        const QColor grey(90, 90, 90);
        const QString cmyk = magick_files::writeIn(QStringLiteral("cmyk.psd"), QSize(90, 60), "PSD", paint,
                                                   Magick::CMYKColorspace, 0);
        const QString grays = magick_files::writeIn(QStringLiteral("grey.psd"), QSize(90, 60), "PSD", grey,
                                                    Magick::GRAYColorspace, 0);
        const QString clear = magick_files::writeIn(QStringLiteral("clear.psd"), QSize(90, 60), "PSD", paint,
                                                    Magick::sRGBColorspace, 1.0 / 3);
        const QString pict = magick_files::writeIn(QStringLiteral("colour.pict"), QSize(90, 60), "PICT", paint,
                                                   Magick::sRGBColorspace, 0);
        for (const int side : {0, 30}) {
            const char *how = side ? "handed back smaller" : "whole";
            QTest::addRow("PSD, CMYK, %s", how) << cmyk << paint << 255 << side;
            QTest::addRow("PSD, grey, %s", how) << grays << grey << 255 << side;
            // ImageMagick's writer keeps other colours in the composite of a
            // transparent picture than it reads from it (its own reading gives
            // rgb(172, 82, 172)): only the transparency is compared.
            QTest::addRow("PSD, a third transparent, %s", how) << clear << QColor() << 170 << side;
            QTest::addRow("PICT, %s", how) << pict << paint << 255 << side;
        }
    }
    void coloursAndTransparencyComeBackAsWritten()
    {
        QFETCH(QString, path);
        QFETCH(QColor, colour);
        QFETCH(int, alpha);
        QFETCH(int, side);
        const QImage picture = picture_files::read(path, side ? vst::picture_reader::fitIntoSquare(side)
                                                              : vst::picture_reader::Fit());
        QCOMPARE(picture.size(), side ? QSize(30, 20) : QSize(90, 60));
        QCOMPARE(picture.hasAlphaChannel(), alpha < 255);
        const QColor got = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        QVERIFY2((!colour.isValid() || near(got, colour)) && std::abs(got.alpha() - alpha) <= 3,
                 qPrintable(QStringLiteral("rgba(%1, %2, %3, %4)").arg(got.red()).arg(got.green()).arg(got.blue()).arg(got.alpha())));
    }

    // A picture handed back smaller is the whole of it scaled to its place's size,
    // not a corner of it, and at the size the program's fit gives (rounded down,
    // where ImageMagick's own fit would give 100 by 67 and 639 by 426).
    void aPictureHandedBackSmallerIsTheWholeOneScaled_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("expected");
        const QImage quarters = fourQuarters(QSize(1200, 800));
        const QString psd = magick_files::writeImage(QStringLiteral("quarters.psd"), quarters, "PSD");
        const QString pict = magick_files::writeImage(QStringLiteral("quarters.pict"), quarters, "PICT");
        QTest::newRow("PSD, as a thumbnail") << psd << 100 << QSize(100, 66);
        QTest::newRow("PSD, as a large picture") << psd << 640 << QSize(640, 426);
        QTest::newRow("PICT, as a thumbnail") << pict << 100 << QSize(100, 66);
        QTest::newRow("PICT, as a large picture") << pict << 640 << QSize(640, 426);
    }
    void aPictureHandedBackSmallerIsTheWholeOneScaled()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QFETCH(QSize, expected);
        const vst::picture_reader::Result read =
            picture_files::readResult(path, vst::picture_reader::fitIntoSquare(side));
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::Read);
        QCOMPARE(read.picture.size(), expected);
        QCOMPARE(magick_reads::testing::lastRun().handedBack, expected);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const QPoint middle((quarter % 2) * expected.width() / 2 + expected.width() / 4,
                                (quarter / 2) * expected.height() / 2 + expected.height() / 4);
            const QColor got = read.picture.pixelColor(middle);
            QVERIFY2(near(got, quarterColours[quarter]),
                     qPrintable(QStringLiteral("quarter %1 is %2").arg(quarter).arg(got.name())));
        }
    }

    // An ordinary photograph is read well within the processor time that the
    // system holds its reader to, on a busy machine too: the bound is at least
    // four times the most its reader was measured to take on a loaded machine,
    // and a read here takes at most half of it.
    void anOrdinaryPictureIsReadWellWithinItsProcessorTime_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("coder");
        QTest::addColumn<double>("mostTaken"); // seconds, on a machine loaded 7 to 39
        QTest::newRow("PSD, grey, 3000 by 3000")
            << magick_files::writePhotograph(QStringLiteral("grey.psd"), QSize(3000, 3000), "PSD",
                                             Magick::GRAYColorspace)
            << QSize(3000, 3000) << int(magick_reads::Coder::Psd) << 4.75;
        QTest::newRow("PICT, 2000 by 2000")
            << magick_files::writePhotograph(QStringLiteral("photograph.pict"), QSize(2000, 2000), "PICT")
            << QSize(2000, 2000) << int(magick_reads::Coder::Pict) << 4.0;
    }
    void anOrdinaryPictureIsReadWellWithinItsProcessorTime()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(int, coder);
        QFETCH(double, mostTaken);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const int bound = magick_reads::readerSeconds(magick_reads::Coder(coder), file.read(528));
        QVERIFY2(bound >= 4 * mostTaken, qPrintable(QStringLiteral("%1 s").arg(bound)));
        int limit = 0;
        magick_reads::testing::setWhenDecoded(
            [&limit](pid_t pid) { limit = magick_reads::testing::processorLimit(pid); });
        const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenDecoded({}); });
        const vst::picture_reader::Result read =
            picture_files::readResult(path, vst::picture_reader::fitIntoSquare(100));
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::Read);
        QCOMPARE(read.picture.size(), vst::picture_reader::fitInto(size, 100));
        // The bound that the system held the reader to is the one it was counted.
        QCOMPARE(run.seconds, bound);
        QCOMPARE(limit, bound);
        qInfo("the reader took %lld ms of processor time of its %d s", run.processorMs, run.seconds);
        QVERIFY2(run.processorMs * 2 <= qint64(run.seconds) * 1000,
                 qPrintable(QStringLiteral("%1 ms of its %2 s").arg(run.processorMs).arg(run.seconds)));
    }

    // A picture whose read passes the bound of one decode is still read while it
    // fits the whole budget; one past the budget is refused as too large before
    // any reader starts.
    void aReadPastOneDecodesBoundIsReadWithinTheBudget()
    {
        const QString path = magickFile(QStringLiteral("bound.pict"), QSize(300, 300), "PICT");
        int started = 0;
        magick_reads::testing::setWhenStarted([&started](pid_t) { ++started; });
        const auto putBack = qScopeGuard([] {
            magick_reads::testing::setWhenStarted({});
            vst::picture_reader::testing::setDecodedBytesBound(0);
            vst::picture_reader::testing::setDecodingBudget(0);
        });
        vst::picture_reader::testing::setDecodedBytesBound(qint64(16) << 20);
        const vst::picture_reader::Result read = picture_files::readResult(path, {});
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::Read);
        QCOMPARE(read.picture.size(), QSize(300, 300));
        const qint64 share = magick_reads::testing::lastRun().share;
        QVERIFY(share > (qint64(16) << 20));
        QCOMPARE(started, 1);

        vst::picture_reader::testing::setDecodingBudget(share - 1);
        const vst::picture_reader::Result refused = picture_files::readResult(path, {});
        QCOMPARE(refused.outcome, vst::picture_reader::Outcome::TooLarge);
        QCOMPARE(refused.stored, QSize(300, 300));
        QCOMPARE(started, 1);
    }

    void aPicturePastTheBudgetIsRefusedUnread_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PICT, 4300 by 4300")
            << craftedFile(QStringLiteral("large.pict"), crafted::headerOnlyPict(QSize(4300, 4300))) << QSize(4300, 4300);
        QTest::newRow("PSD, CMYK, 45 megapixels")
            << craftedFile(QStringLiteral("large.psd"), crafted::headerOnlyPsd(QSize(8200, 5500), 4, 4))
            << QSize(8200, 5500);
        QTest::newRow("PSD, RGB, 72 megapixels")
            << craftedFile(QStringLiteral("larger.psd"), crafted::headerOnlyPsd(QSize(9800, 7350), 3, 3))
            << QSize(9800, 7350);
    }
    void aPicturePastTheBudgetIsRefusedUnread()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        int started = 0;
        magick_reads::testing::setWhenStarted([&started](pid_t) { ++started; });
        const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenStarted({}); });
        for (const int side : {0, 100}) {
            const vst::picture_reader::Result read =
                picture_files::readResult(path, side ? vst::picture_reader::fitIntoSquare(side) : vst::picture_reader::Fit());
            QCOMPARE(read.outcome, vst::picture_reader::Outcome::TooLarge);
            QCOMPARE(read.stored, size);
        }
        QCOMPARE(started, 0);
    }

    // A PSD's file may be far larger than one decode's bound (its layers, which
    // are never read, or a photograph of 16 bits a channel): its size says
    // nothing of the read's cost, which its header does.
    void aPsdLargerThanOneDecodesBoundIsRead()
    {
        // The composite of 60 by 40 pixels after 300 MB of layers, on disk as
        // the few blocks written.
        const QByteArray head = crafted::headerOnlyPsd(QSize(60, 40), 3, 3);
        const qsizetype sections = 26; // the header; the sections' lengths follow
        const qint64 layers = qint64(300) << 20;
        const QString path = vst::test::newFolder(QStringLiteral("large")) + QStringLiteral("/layers.psd");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(head.left(sections + 8)) == sections + 8); // the header, no colour data nor resources
        const char length[4] = {char(layers >> 24), char((layers >> 16) & 0xFF), char((layers >> 8) & 0xFF), 0};
        QVERIFY(file.write(length, 4) == 4);
        QVERIFY(file.seek(file.pos() + layers));
        QVERIFY(file.write(QByteArray(2, '\0')) == 2); // the composite, raw
        for (const int channel : {paint.red(), paint.green(), paint.blue()})
            QVERIFY(file.write(QByteArray(60 * 40, char(channel))) == 60 * 40);
        file.close();
        QVERIFY(QFileInfo(path).size() > vst::picture_reader::maxDecodedBytes);
        const QImage picture = picture_files::read(path);
        QCOMPARE(picture.size(), QSize(60, 40));
        QVERIFY(near(picture.pixelColor(30, 20), paint));
    }

    // A PSD cut short is told as unreadable, not as too large, though
    // ImageMagick's coder tells of its pixel cache finding no room beneath the
    // channel it could not decompress.
    void aCutPsdIsToldUnreadable()
    {
        // A grey photograph of some detail, its runs of bytes those of a picture.
        Magick::InitializeMagick(nullptr);
        const QString whole = vst::test::newFolder(QStringLiteral("cut")) + QStringLiteral("/whole.psd");
        {
            Magick::Image image;
            image.size(Magick::Geometry(1500, 1500));
            image.read("gradient:#2080c0-#c04020");
            image.addNoise(Magick::GaussianNoise);
            image.colorSpace(Magick::GRAYColorspace);
            image.write("PSD:" + QFile::encodeName(whole).toStdString());
        }
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString cut = craftedFile(QStringLiteral("cut.psd"), file.read(file.size() / 2));
        for (const int side : {0, 100}) {
            const vst::picture_reader::Result read =
                picture_files::readResult(cut, side ? vst::picture_reader::fitIntoSquare(side) : vst::picture_reader::Fit());
            QVERIFY(read.picture.isNull());
            QCOMPARE(read.outcome, vst::picture_reader::Outcome::Unreadable);
        }
    }

    // A damaged file is told as unreadable, not as too large, though ImageMagick
    // tells the length it refuses as an error of its resource limits.
    void aDamagedPsdIsToldUnreadable()
    {
        const QString path = craftedFile(QStringLiteral("damaged.psd"), crafted::psdWithALongRow(QSize(60, 40)));
        const vst::picture_reader::Result read = picture_files::readResult(path, {});
        QVERIFY(read.picture.isNull());
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::Unreadable);
        QCOMPARE(magick_reads::testing::lastRun().signal, 0);
    }

    // A PSD whose pixels pass ImageMagick's own memory limit (its policy may hold
    // it below the program's count) is told as too large before anything is
    // read, not as the damaged file its coder would tell, in every colour mode
    // ImageMagick reads; one just within it is read. ImageMagick reckons 8 bytes
    // a pixel in RGB (beside more than 70.6 KiB of its own), 16 in Lab (beside at
    // most 256 bytes), 18 in CMYK (16 KiB), 20 in grey, bitmap and duotone (5 KiB).
    void aPsdPastImageMagicksOwnLimitIsToldTooLarge_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("past");
        Magick::InitializeMagick(nullptr);
        const double room = double(Magick::ResourceLimits::memory());
        // 50 pixels a side past the limit of a square picture.
        const auto square = [room](double bytesAPixel) {
            const int side = int(std::sqrt(room / bytesAPixel)) + 50;
            return QSize(side, side);
        };
        const auto past = [](const char *tag, const QSize &size, int mode, int channels,
                             const QByteArray &colourData = {}, int depth = 8) {
            QTest::newRow(tag) << rawPsdFile(QStringLiteral("past.psd"), size, mode, channels, colourData, depth)
                               << size << true;
        };
        past("grey, past", square(20), 1, 1);
        past("bitmap, past", square(20), 0, 1, {}, 1);
        past("duotone, past", square(20), 8, 1, QByteArray(62, '\x01'));
        past("Lab, past", square(16), 9, 3);
        // Its pixels leave 64 KiB of the room: less than ImageMagick keeps beside them.
        past("RGB, past by what ImageMagick keeps beside", QSize(6144, int((room - (64 << 10)) / (8 * 6144))), 3, 3);
        // 2000 pixels wide and as tall as leaves a little more of the room than
        // ImageMagick keeps beside the pixels, at most a row (up to 40,000 bytes) more.
        const auto within = [room](const char *tag, double bytesAPixel, qint64 beside, int mode, int channels) {
            const QSize size(2000, int((room - double(beside)) / (bytesAPixel * 2000)));
            QTest::newRow(tag) << rawPsdFile(QStringLiteral("within.psd"), size, mode, channels) << size << false;
        };
        within("grey, within", 20, 8 << 10, 1, 1);
        within("CMYK, within", 18, 17 << 10, 4, 4);
        within("Lab, within", 16, 1 << 10, 9, 3);
    }
    void aPsdPastImageMagicksOwnLimitIsToldTooLarge()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, past);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const vst::picture_reader::Fit fit = vst::picture_reader::fitIntoSquare(100);
        if (magick_reads::readerBytes(magick_reads::Coder::Psd, file.read(528), fit(size))
            > vst::picture_reader::decodingBudget())
            QSKIP("ImageMagick's own memory limit here is no less than the program's count");
        const vst::picture_reader::Result read = picture_files::readResult(path, fit);
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        QCOMPARE(read.stored, size);
        if (!past) {
            QCOMPARE(read.outcome, vst::picture_reader::Outcome::Read);
            QCOMPARE(read.picture.size(), fit(size));
            return;
        }
        QVERIFY(read.picture.isNull());
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::TooLarge);
        // Told before ImageMagick read its pixels.
        QCOMPARE(run.exit, int(magick_protocol::PastImageMagicksLimit));
        QVERIFY2(run.peak > 0 && run.peak < (qint64(64) << 20), qPrintable(QString::number(run.peak >> 20)));
    }

    // A reader that ImageMagick keeps busy (a PICT of many tiles, each allocated
    // and cleared again) is ended by the system at its processor time, and the
    // read told as unreadable, its share given back.
    void aReaderThatSpinsIsEndedAtItsProcessorTime()
    {
        // At least 80 ms of processor time a tile here: 100 tiles, 8 s. The frame's
        // own bound ends such a file within half a minute (300 tiles, 25 s on a
        // quiet machine, are ended at it); here the least of a second is given.
        const QByteArray tiles = crafted::tiledPict(QSize(1340, 1340), 100, 6000);
        const QString path = craftedFile(QStringLiteral("tiles.pict"), tiles);
        const int bound = magick_reads::readerSeconds(magick_reads::Coder::Pict, tiles);
        QVERIFY2(bound <= 30, qPrintable(QString::number(bound)));
        magick_reads::testing::setProcessorFactor(0.99 / bound);
        const auto putBack = qScopeGuard([] { magick_reads::testing::setProcessorFactor(1); });
        QCOMPARE(magick_reads::readerSeconds(magick_reads::Coder::Pict, tiles), 1);
        const vst::picture_reader::Result read = picture_files::readResult(path, vst::picture_reader::fitIntoSquare(100));
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
        QVERIFY(read.picture.isNull());
        QCOMPARE(read.outcome, vst::picture_reader::Outcome::Unreadable);
        QVERIFY(!run.killed);
        QCOMPARE(run.signal, SIGKILL);
        QVERIFY2(run.processorMs >= 900 && run.processorMs < 1500, qPrintable(QString::number(run.processorMs)));
        QCOMPARE(vst::picture_reader::testing::heldNow(), 0);
    }

    // A read that runs out of its memory wherever it does (ImageMagick's pixels,
    // the rows its reader keeps, turning grey into RGB, telling of the failure)
    // ends, its reader telling why: none waits on itself, none crashes. A PICT's
    // reader runs out at other places than a PSD's, and tells of it in other words.
    void aReadRunningOutOfMemoryAnywhereEnds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("PSD, grey") << magick_files::writeIn(QStringLiteral("short.psd"), QSize(900, 900), "PSD",
                                                            QColor(90, 90, 90), Magick::GRAYColorspace, 0);
        QTest::newRow("PICT") << magick_files::writeIn(QStringLiteral("short.pict"), QSize(120, 80), "PICT", paint,
                                                       Magick::sRGBColorspace, 0);
    }
    void aReadRunningOutOfMemoryAnywhereEnds()
    {
        QFETCH(QString, path);
        const auto putBack = qScopeGuard([] { magick_reads::testing::setLimitFactor(1); });
        for (int percent = 20; percent < 100; percent += 2) {
            magick_reads::testing::setLimitFactor(percent / 100.0);
            std::atomic<bool> stop{false}, done{false};
            vst::picture_reader::Result read;
            magick_reads::testing::Run run;
            std::thread reading([&] {
                const vst::picture_reader::StopScope scope(&stop);
                read = picture_files::readResult(path, {});
                run = magick_reads::testing::lastRun();
                done = true;
            });
            const bool ended = vst::test::waitFor([&done] { return done.load(); }, "the read's end");
            stop = true; // kills a reader still under way
            reading.join();
            QVERIFY2(ended, qPrintable(QStringLiteral("the read at %1% of its count never ended").arg(percent)));
            // Ended by itself with a code of its own: it neither crashed nor waited.
            QVERIFY2(read.outcome == vst::picture_reader::Outcome::Read || (run.signal == 0 && run.exit > 0),
                     qPrintable(QStringLiteral("at %1% of its count the reader ended with %2, signal %3")
                                    .arg(percent)
                                    .arg(run.exit)
                                    .arg(run.signal)));
        }
    }

    // A read stopped while its reader writes nothing (ImageMagick decodes) ends at
    // once and kills the reader: it does not wait for the reader's next words.
    void aReadStoppedWhileItsReaderIsSilentKillsIt()
    {
        const QString path = magickFile(QStringLiteral("silent.psd"), QSize(60, 40), "PSD");
        std::atomic<pid_t> reader{0};
        magick_reads::testing::setWhenStarted([&reader](pid_t pid) {
            ::kill(pid, SIGSTOP); // it says nothing more until it is killed
            reader = pid;
        });
        const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenStarted({}); });
        std::atomic<bool> stop{false}, done{false};
        QImage picture;
        magick_reads::testing::Run run;
        std::thread reading([&] {
            const vst::picture_reader::StopScope scope(&stop);
            picture = picture_files::read(path);
            run = magick_reads::testing::lastRun();
            done = true;
        });
        const auto end = qScopeGuard([&] {
            if (reader.load() > 0 && !done.load())
                ::kill(reader.load(), SIGKILL); // so that the thread ends, whatever failed
            reading.join();
        });
        VST_TRY_VERIFY(reader.load() > 0);
        stop = true;
        VST_TRY_VERIFY(done.load());
        QVERIFY(picture.isNull());
        QVERIFY(run.killed);
        VST_TRY_VERIFY(::kill(reader.load(), 0) != 0 && errno == ESRCH);
        VST_TRY_COMPARE(vst::picture_reader::testing::heldNow(), 0);
    }

    // The reader holds the picture (3), the pipe (1), /dev/null (0) and the
    // program's standard error (2), none of the program's other descriptors,
    // those it opened without closing them on exec among them.
    void theReaderHoldsNoOtherDescriptor()
    {
        const int inherited = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC
        QVERIFY(inherited > magick_protocol::pictureDescriptor);
        const auto closeIt = qScopeGuard([inherited] { ::close(inherited); });
        const QString path = magickFile(QStringLiteral("descriptors.psd"), QSize(300, 300), "PSD");
        QStringList held;
        magick_reads::testing::setWhenDecoded([&held](pid_t pid) {
            held = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        });
        const auto unhook = qScopeGuard([] { magick_reads::testing::setWhenDecoded({}); });
        QVERIFY(!picture_files::read(path).isNull());
        std::sort(held.begin(), held.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(held, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    // A reader ends with the program that started it, however the program ends
    // (here a process that starts one and is killed while the reader still
    // writes), never left reading on its own.
    void theReaderEndsWithItsProgram()
    {
        const QString path = magickFile(QStringLiteral("orphan.psd"), QSize(600, 600), "PSD");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        const auto closeRead = qScopeGuard([&] { ::close(ends[0]); });
        // This process takes the reader when the program goes, so that it sees
        // how the reader ends.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        const auto noReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
        const std::string program = QFile::encodeName(magick_reads::programFile()).toStdString();
        std::vector<std::string> words = readerWords(program, "PSD", 0, QSize(600, 600));
        words[4].assign(16, ' '); // the program's pid, written in by the program
        int told[2]; // the program tells the reader's pid
        QVERIFY(::pipe2(told, O_CLOEXEC) == 0);
        pid_t programPid = 0;
        {
            ReaderStart start(std::move(words), ends[1], file.handle());
            programPid = ::fork();
            if (programPid == 0) {
                // Only what a process forked from threads may do: it ends with
                // this test, and holds no end of the pipe the test reads.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                char *digits = start.argv[4];
                for (int pid = int(::getpid()), at = 15; at >= 0; --at, pid /= 10)
                    digits[at] = pid > 0 || at == 15 ? char('0' + pid % 10) : '\0';
                while (*digits == '\0')
                    ++digits;
                start.argv[4] = digits;
                pid_t pid = 0;
                if (::posix_spawn(&pid, start.argv[0], &start.actions, nullptr, start.argv.data(), environ) != 0)
                    ::_exit(1);
                ::close(ends[1]);
                (void)!::write(told[1], &pid, sizeof pid);
                for (;;)
                    ::pause();
            }
        }
        ::close(ends[1]);
        ::close(told[1]);
        QVERIFY(programPid > 0);
        pid_t reader = 0;
        const bool gotPid = ::read(told[0], &reader, sizeof reader) == ssize_t(sizeof reader);
        ::close(told[0]);
        const auto cleanUp = qScopeGuard([&] {
            ::kill(programPid, SIGKILL);
            if (reader > 0)
                ::kill(reader, SIGKILL);
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        });
        QVERIFY(gotPid && reader > 0);
        // Its answer begins: it has passed its start, and now waits for the pipe,
        // which holds less than its rows.
        magick_protocol::Header header{};
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        QByteArray answer;
        (void)vst::test::waitFor([&] {
            char bytes[sizeof header];
            const ssize_t got = ::read(ends[0], bytes, sizeof bytes - size_t(answer.size()));
            if (got > 0)
                answer.append(bytes, int(got));
            return answer.size() == int(sizeof header) || got == 0;
        }, "the reader's answer");
        QCOMPARE(answer.size(), int(sizeof header));
        std::memcpy(&header, answer.constData(), sizeof header);
        QCOMPARE(header.magic, magick_protocol::headerMagic);
        ::kill(programPid, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(programPid, &status, 0), programPid);
        pid_t ended = 0;
        (void)vst::test::waitFor([&] { return (ended = ::waitpid(reader, &status, WNOHANG)) != 0; }, "the reader's end");
        QCOMPARE(ended, reader);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
        reader = 0;
    }

    // A PSD keeps its layers beside the composite picture of them all: only the
    // composite is decoded, within what one picture of that size is counted at
    // (twelve layers would need several times that).
    void aLayeredPsdIsReadByItsComposite()
    {
        const QSize size(1000, 800);
        std::vector<Magick::Image> pictures;
        pictures.emplace_back(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                              Magick::ColorRGB(paint.redF(), paint.greenF(), paint.blueF())); // the composite
        for (int layer = 0; layer < 12; ++layer)
            pictures.emplace_back(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                                  Magick::ColorRGB(0.9, 0.1, layer / 12.0));
        for (Magick::Image &picture : pictures)
            picture.type(Magick::TrueColorType);
        const QString path = vst::test::newFolder(QStringLiteral("layers")) + QStringLiteral("/layers.psd");
        Magick::writeImages(pictures.begin(), pictures.end(), "PSD:" + QFile::encodeName(path).toStdString());
        pictures.clear();

        const QImage img = picture_files::read(path);
        QVERIFY(magick_reads::testing::lastRun().peak <= magick_reads::testing::lastRun().limit);
        const QImage fitted = picture_files::readForIntake(path);
        QCOMPARE(img.size(), size);
        QVERIFY(near(img.pixelColor(500, 400), paint));
        QCOMPARE(fitted.size(), QSize(640, 512));
        QVERIFY(near(fitted.pixelColor(320, 256), paint));
    }

    void intakeDecodesToTheFittedSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QSize>("whole");
        QTest::newRow("wide") << qtFile(QStringLiteral("w.jpg"), QSize(2000, 1000), "jpeg") << QSize(640, 320)
                              << QSize(2000, 1000);
        QTest::newRow("tall") << qtFile(QStringLiteral("t.jpg"), QSize(2000, 3000), "jpeg") << QSize(426, 640)
                              << QSize(2000, 3000);
        QTest::newRow("within 640 stays whole") << qtFile(QStringLiteral("s.jpg"), QSize(600, 400), "jpeg")
                                                << QSize(600, 400) << QSize(600, 400);
        QTest::newRow("PNG") << qtFile(QStringLiteral("p.png"), QSize(1300, 650), "png") << QSize(640, 320)
                             << QSize(1300, 650);
        // Stored 2000 by 1000, shown turned a quarter: 1000 by 2000 upright.
        QTest::newRow("turned by its orientation tag")
            << qtFile(QStringLiteral("r.jpg"), QSize(2000, 1000), "jpeg", QImageIOHandler::TransformationRotate90)
            << QSize(320, 640) << QSize(1000, 2000);
    }
    void intakeDecodesToTheFittedSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, expected);
        QFETCH(QSize, whole);
        const QImage img = picture_files::readForIntake(path);
        QCOMPARE(img.size(), expected);
        QVERIFY(near(img.pixelColor(img.width() / 2, img.height() / 2), paint));
        QCOMPARE(picture_files::read(path).size(), whole); // the plain read keeps every pixel
    }

    void writesJpegWhateverTheName()
    {
        const QString path = vst::test::newFolder(QStringLiteral("out")) + QStringLiteral("/ropa_m_00000057");
        QVERIFY(vst::test::writeFile(path, "old content"));
        QVERIFY(picture_files::writeJpeg(filled(QSize(100, 50)), path));
        QVERIFY(vst::test::readFile(path).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
        const QImage back = picture_files::read(path);
        QCOMPARE(back.size(), QSize(100, 50));
        QVERIFY(near(back.pixelColor(50, 25), paint));
    }

    void aFailedWriteLeavesTheEarlierPictureWhole()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("out"));
        const QString path = folder + QStringLiteral("/ropa_g_00000057");
        QVERIFY(picture_files::writeJpeg(filled(QSize(100, 50)), path));
        const QByteArray earlier = vst::test::readFile(path);
        // Wider than a JPEG can be: the encoder gives up once the file is open.
        QVERIFY(!picture_files::writeJpeg(filled(QSize(70000, 1)), path));
        QCOMPARE(vst::test::readFile(path), earlier);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ropa_g_00000057")});
    }
};

VESTORIA_TEST(TestPictureFiles)
#include "tst_picturefiles.moc"
