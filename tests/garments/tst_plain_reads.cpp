// Every reader of a wardrobe picture against what a copied or restored folder can
// hold in a picture's place: a named pipe (with no writer a read ends at once;
// with one that never writes, a read that opened it would wait for ever), a link
// to one, a device, a folder, a file of gigabytes that begins as a JPEG, a JPEG of
// thousands of empty scans; and, read
// as before, a picture file and a link to one. Each case runs under a watchdog, so
// that a reader that blocks fails the test program instead of hanging it, and the
// bytes it read are counted.

#include "CraftedPictures.h"
#include "FileCost.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "Watchdog.h"

#include "garments/PictureFiles.h"
#include "platform/Picture.h"
#include "platform/PlainFile.h"
#include "platform/PictureReader.h"
#include "shared/Analizador_color.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the reader got a picture from the path.
using Reader = std::function<bool(const QString &path)>;

const std::vector<std::pair<const char *, Reader>> &allReaders()
{
    static const std::vector<std::pair<const char *, Reader>> all = {
        {"Picture::fromFile", [](const QString &p) { return !vst::Picture::fromFile(p, 640).isNull(); }},
        {"picture_reader::read",
         [](const QString &p) { return !vst::picture_reader::read(p, vst::picture_reader::Fit()).picture.isNull(); }},
        {"picture_reader::formatOf",
         [](const QString &p) { return vst::picture_reader::formatOf(p) != vst::picture_reader::Format::None; }},
        {"picture_files::read", [](const QString &p) { return !picture_files::read(p).isNull(); }},
        {"picture_reader::readOwnForm",
         [](const QString &p) {
             const auto own = vst::picture_reader::readOwnForm(p, 640);
             return own && !own->picture.isNull();
         }},
        {"Analizar_miniatura", [](const QString &p) { return Analizador_color::Analizar_miniatura(p) != 0; }},
    };
    return all;
}

// Puts `entry` at `place` (a link to it, for the entries so named, from
// `elsewhere`). A pipe with a writer is held open for writing by the test (the
// descriptor in `writer`), which never writes.
bool makeEntry(const QString &entry, const QString &place, const QString &elsewhere, int *writer)
{
    const bool link = entry.startsWith(QLatin1String("link"));
    const QString at = link ? elsewhere : place;
    const QByteArray name = QFile::encodeName(at);
    bool made = false;
    if (entry.contains(QLatin1String("pipe"))) {
        made = mkfifo(name.constData(), 0600) == 0;
        // Opened for reading and writing, a pipe never waits for its other end.
        if (made && entry.endsWith(QLatin1String("with a writer")))
            made = (*writer = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0;
    } else if (entry == QLatin1String("folder")) {
        made = QDir().mkpath(at);
    } else if (entry == QLatin1String("link to a device")) {
        return QFile::link(QStringLiteral("/dev/zero"), place);
    } else if (entry == QLatin1String("4 GiB file beginning as a JPEG")) {
        made = vst::test::writeSparse(at, vst::test::jpegMagic(), qint64(4) << 30);
    } else if (entry == QLatin1String("JPEG of 10,000 empty scans")) {
        made = vst::test::writeFile(at, crafted::scanFlood({640, 640}, 10'000));
    } else if (entry == QLatin1String("PSD picture")) {
        made = vst::test::writeFile(at, crafted::flatPsd({40, 30}, QColor(200, 40, 40)));
    } else {
        made = vst::test::writeFile(at, crafted::flatJpeg({64, 48}, 3));
    }
    return made && (!link || QFile::link(elsewhere, place));
}

} // namespace

class TestPlainReads : public QObject {
    Q_OBJECT

private slots:
    void readers_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("reader");
        QTest::addColumn<bool>("read");
        const std::pair<const char *, bool> entries[] = {
            {"pipe", false},           {"pipe with a writer", false},
            {"link to a pipe", false}, {"link to a pipe with a writer", false},
            {"link to a device", false}, {"folder", false},
            {"4 GiB file beginning as a JPEG", false}, {"JPEG of 10,000 empty scans", false},
            {"picture", true},         {"link to a picture", true},
            {"PSD picture", true}};
        for (const auto &[entry, read] : entries)
            for (size_t r = 0; r < allReaders().size(); ++r) {
                // A PSD is ImageMagick's: only the readers that take one.
                const QByteArray name = allReaders()[r].first;
                if (QByteArray(entry) == "PSD picture"
                    && name != "picture_files::read" && name != "picture_reader::formatOf")
                    continue;
                // The format is told by the first bytes alone, whatever follows.
                const bool told = read
                                  || ((QByteArray(entry) == "4 GiB file beginning as a JPEG"
                                       || QByteArray(entry) == "JPEG of 10,000 empty scans")
                                      && name == "picture_reader::formatOf");
                QTest::newRow((QByteArray(entry) + ", " + name).constData()) << QString::fromLatin1(entry) << int(r)
                                                                             << told;
            }
    }

    void readers()
    {
        QFETCH(QString, entry);
        QFETCH(int, reader);
        QFETCH(bool, read);
        const QString folder = vst::test::newFolder(QStringLiteral("place"));
        const QString place = folder + QStringLiteral("/ropa_g_00000001");
        const QString elsewhere = folder + QStringLiteral("/elsewhere");
        int writer = -1;
        const auto closeWriter = qScopeGuard([&writer] {
            if (writer >= 0)
                ::close(writer);
        });
        QVERIFY(makeEntry(entry, place, elsewhere, &writer));

        const vst::test::Watchdog watchdog(
            (entry + QStringLiteral(", ") + QLatin1String(allReaders()[size_t(reader)].first)).toStdString());
        const qint64 before = vst::test::bytesRead();
        QVERIFY(before >= 0);
        const qint64 cpuBefore = vst::test::threadCpuNanoseconds();
        QVERIFY(cpuBefore >= 0);
        QCOMPARE(allReaders()[size_t(reader)].second(place), read);
        // A picture's header and pixels, never gigabytes of nothing.
        QCOMPARE_LT(vst::test::bytesRead() - before, qint64(16) << 20);
        // A JPEG of more scans than any photograph is stopped at the scan limit,
        // within a fraction of the 0.2 s of CPU that any read may take.
        if (entry == QLatin1String("JPEG of 10,000 empty scans"))
            QCOMPARE_LT(vst::test::threadCpuNanoseconds() - cpuBefore, qint64(100'000'000));
    }

    // A file within the bound that only begins as a JPEG (libjpeg reads it to its
    // end looking for a marker) is read once by the grid's reader off the window's
    // thread, not once more by the readers it falls back on; the window's thread
    // refuses it by its size, reading nothing.
    void aJpegTheJpegReaderTurnsDownIsReadOnce()
    {
        const QString path = vst::test::newFolder(QStringLiteral("place")) + QStringLiteral("/ropa_m_00000001");
        constexpr qint64 size = qint64(6) << 20;
        QVERIFY(vst::test::writeSparse(path, vst::test::jpegMagic(), size));
        const qint64 onWindow = vst::test::bytesRead();
        QVERIFY(vst::Picture::fromFile(path, 640).isNull());
        QCOMPARE_LT(vst::test::bytesRead() - onWindow, qint64(64) << 10);
        const qint64 before = vst::test::bytesRead();
        QVERIFY(picture_files::read(path, vst::picture_reader::fitIntoSquare(100)).isNull());
        // Read, and once.
        QCOMPARE_GE(vst::test::bytesRead() - before, size);
        QCOMPARE_LT(vst::test::bytesRead() - before, size + size / 2);
    }

    // Only a regular file is opened, and only one within the bound the caller
    // gives, told by its size before anything is read.
    void opensOnlyARegularFileWithinItsBound_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("bound"); // -1: none
        QTest::addColumn<bool>("opened");
        const qint64 jpeg = crafted::flatJpeg({64, 48}, 3).size();
        QTest::newRow("picture") << "picture" << qint64(-1) << true;
        QTest::newRow("picture at the bound") << "picture" << jpeg << true;
        QTest::newRow("picture past the bound") << "picture" << jpeg - 1 << false;
        QTest::newRow("link to a picture") << "link to a picture" << qint64(-1) << true;
        QTest::newRow("pipe") << "pipe" << qint64(-1) << false;
        QTest::newRow("pipe with a writer") << "pipe with a writer" << qint64(-1) << false;
        QTest::newRow("link to a pipe with a writer") << "link to a pipe with a writer" << qint64(-1) << false;
        QTest::newRow("link to a device") << "link to a device" << qint64(-1) << false;
        QTest::newRow("folder") << "folder" << qint64(-1) << false;
        QTest::newRow("4 GiB file, no bound") << "4 GiB file beginning as a JPEG" << qint64(-1) << true;
        QTest::newRow("4 GiB file, the decode bound") << "4 GiB file beginning as a JPEG"
                                                      << vst::picture_reader::maxDecodedBytes << false;
    }
    void opensOnlyARegularFileWithinItsBound()
    {
        QFETCH(QString, entry);
        QFETCH(qint64, bound);
        QFETCH(bool, opened);
        const QString folder = vst::test::newFolder(QStringLiteral("place"));
        const QString place = folder + QStringLiteral("/ropa_g_00000001");
        int writer = -1;
        const auto closeWriter = qScopeGuard([&writer] {
            if (writer >= 0)
                ::close(writer);
        });
        QVERIFY(makeEntry(entry, place, folder + QStringLiteral("/elsewhere"), &writer));
        const int fd = vst::plain_file::openForReading(place, bound);
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd >= 0, opened);
    }
};

VESTORIA_TEST(TestPlainReads)
#include "tst_plain_reads.moc"
