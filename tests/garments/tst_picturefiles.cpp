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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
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
        const int picture = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 10);
        int ends[2];
        QVERIFY(picture >= 0 && ::pipe2(ends, O_CLOEXEC) == 0);
        const std::string program = QFile::encodeName(magick_reads::programFile()).toStdString();
        const std::string limit = std::to_string(qint64(100) << 20), parent = std::to_string(::getpid());
        std::vector<std::string> words{"unshare", "-m", "--propagation", "private", "sh", "-c",
                                       "mount -t tmpfs none /proc 2>/dev/null || exit 99; exec \"$@\"", "sh",
                                       program, "PSD", limit, parent};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, picture, magick_protocol::pictureDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, magick_protocol::pictureDescriptor + 1);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, "unshare", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        ::close(picture);
        const auto closeRead = qScopeGuard([&] { ::close(ends[0]); });
        if (spawned != 0)
            QSKIP("unshare cannot be started here");
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        QByteArray answer;
        bool ended = false;
        const bool done = vst::test::waitFor([&] {
            char bytes[65536];
            const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
            if (got > 0)
                answer.append(bytes, int(got));
            ended = got == 0;
            return ended;
        });
        if (!done)
            ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY(done);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 99)
            QSKIP("no mount namespace of its own may be made here");
        QCOMPARE(WIFEXITED(status) ? WEXITSTATUS(status) : -1, int(magick_protocol::Read));
        magick_protocol::Header header{};
        QVERIFY(answer.size() >= int(sizeof header));
        std::memcpy(&header, answer.constData(), sizeof header);
        QCOMPARE(header.magic, magick_protocol::headerMagic);
        QCOMPARE(QSize(int(header.width), int(header.height)), QSize(30, 20));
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
            Magick::InitializeMagick(nullptr);
            const QString path = vst::test::newFolder(QStringLiteral("costs")) + QLatin1Char('/') + name;
            // A gradient, so that the reader's runs of bytes are those of a picture.
            Magick::Image image;
            image.size(Magick::Geometry(size_t(size.width()), size_t(size.height())));
            image.read("gradient:#2080c0-#c04020");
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
        QVERIFY(run.share >= run.limit + qint64(size.width()) * size.height() * 4);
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
        QTest::newRow("PICT") << magickFile(QStringLiteral("over.pict"), QSize(400, 400), "PICT") << QSize(400, 400);
        QTest::newRow("PSD") << magickFile(QStringLiteral("over.psd"), QSize(1200, 900), "PSD") << QSize(1200, 900);
    }
    void aReadPastItsLimitGivesNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QString runFolder = vst::paths::runTemp();
        QVERIFY(!runFolder.isEmpty());
        magick_reads::testing::setLimitFactor(0.5);
        const auto putBack = qScopeGuard([] { magick_reads::testing::setLimitFactor(1); });
        QVERIFY(picture_files::read(path).isNull());
        const magick_reads::testing::Run run = magick_reads::testing::lastRun();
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
