// Every reader of a wardrobe picture against what a copied or restored folder can
// hold in a picture's place: a named pipe (nothing writes to it, so a read that
// opened it would wait for ever), a link to one, a folder; and, read as before, a
// picture file and a link to one. Each case runs under a watchdog, so that a reader
// that blocks fails the test program instead of hanging it.

#include "CraftedPictures.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Watchdog.h"

#include "garments/PictureFiles.h"
#include "platform/Picture.h"
#include "platform/PictureReader.h"
#include "shared/Analizador_color.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Whether the reader got a picture from the path.
using Reader = std::function<bool(const QString &path)>;

const std::vector<std::pair<const char *, Reader>> &allReaders()
{
    static const std::vector<std::pair<const char *, Reader>> all = {
        {"Picture::fromFile", [](const QString &p) { return !vst::Picture::fromFile(p).isNull(); }},
        {"Picture::fromJpegFile", [](const QString &p) { return !vst::Picture::fromJpegFile(p).isNull(); }},
        {"picture_reader::read",
         [](const QString &p) { return !vst::picture_reader::read(p, vst::picture_reader::Fit()).picture.isNull(); }},
        {"picture_reader::formatOf",
         [](const QString &p) { return vst::picture_reader::formatOf(p) != vst::picture_reader::Format::None; }},
        {"picture_files::read", [](const QString &p) { return !picture_files::read(p).isNull(); }},
        {"picture_files::readsAtOnce",
         [](const QString &p) { return picture_files::readsAtOnce(p, vst::picture_reader::fitIntoSquare(640)); }},
        {"Analizar_miniatura", [](const QString &p) { return Analizador_color::Analizar_miniatura(p) != 0; }},
    };
    return all;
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
            {"pipe", false}, {"link to a pipe", false}, {"folder", false},
            {"picture", true}, {"link to a picture", true}, {"PSD picture", true}};
        for (const auto &[entry, read] : entries)
            for (size_t r = 0; r < allReaders().size(); ++r) {
                // A PSD is ImageMagick's: only the readers that take one.
                const QByteArray name = allReaders()[r].first;
                if (QByteArray(entry) == "PSD picture"
                    && name != "picture_files::read" && name != "picture_reader::formatOf")
                    continue;
                QTest::newRow((QByteArray(entry) + ", " + name).constData()) << QString::fromLatin1(entry) << int(r)
                                                                             << read;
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
        const QByteArray name = QFile::encodeName(entry == QLatin1String("link to a pipe")
                                                          || entry == QLatin1String("link to a picture")
                                                      ? elsewhere
                                                      : place);
        if (entry.endsWith(QLatin1String("pipe")))
            QVERIFY(mkfifo(name.constData(), 0600) == 0);
        else if (entry == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(place));
        else if (entry == QLatin1String("PSD picture"))
            QVERIFY(vst::test::writeFile(place, crafted::flatPsd({40, 30}, QColor(200, 40, 40))));
        else
            QVERIFY(vst::test::writeFile(QFile::decodeName(name), crafted::flatJpeg({64, 48}, 3)));
        if (entry.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(elsewhere, place));

        const vst::test::Watchdog watchdog((entry + QStringLiteral(", ") + QLatin1String(allReaders()[size_t(reader)].first))
                                               .toStdString(),
                                           30s);
        QCOMPARE(allReaders()[size_t(reader)].second(place), read);
    }
};

VESTORIA_TEST(TestPlainReads)
#include "tst_plain_reads.moc"
