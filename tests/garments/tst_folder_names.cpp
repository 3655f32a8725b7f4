// The wardrobe's data folder may have any name a user gives it, "%1" and "%2"
// among them: such a name is a name, never a place for text to go. A garment is
// added and modified with its pictures saved, a damaged journal is set aside, and
// what the start tells names the folder and the garment as they are.

#include "EditorFixture.h"
#include "FolderEntries.h"
#include "TestMain.h"

#include "garments/GarmentJournal.h"
#include "shared/BevelButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

const QColor firstColour(10, 120, 30);
const QColor secondColour(200, 40, 40);

QString large(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("grandes"), key);
}
QString mini(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("mini"), key);
}
QString clothFolder()
{
    return App().Directorio + QStringLiteral("/Cloth_database");
}

bool pictureOf(const QString &path, const QColor &colour)
{
    const QImage picture(path, "JPEG");
    return !picture.isNull()
        && EditorFixture::near(picture.pixelColor(picture.width() / 2, picture.height() / 2), colour, 12);
}

} // namespace

class TestFolderNames : public QObject {
    Q_OBJECT

    EditorFixture f;
    Principal *p = nullptr;

    // The start on a wardrobe whose data folder has the row's name.
    void startInTheFolder()
    {
        QFETCH(QString, folder);
        f.dataFolderName = folder;
        p = f.openOnACloset();
        QVERIFY(p);
        QCOMPARE(QFileInfo(App().Directorio).fileName(), folder);
    }

    static void folders()
    {
        QTest::addColumn<QString>("folder");
        for (const char *name : {"data%1x", "%2", "%1%2 %L1 100%"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

private slots:
    void cleanup()
    {
        p = nullptr;
        f.finish();
        f.dataFolderName = QStringLiteral("data");
    }

    void aGarmentIsAddedAndModifiedWithItsPictures_data() { folders(); }
    void aGarmentIsAddedAndModifiedWithItsPictures()
    {
        startInTheFolder();
        if (QTest::currentTestFailed())
            return;
        const qint64 key =
            f.count(QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name='ropa'), 0) + 1"));
        Visor *v = vst::win<Visor>();
        v->show();
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), firstColour))));
        v->nombre_txt->setText(QStringLiteral("Scarf"));
        QTest::mouseClick(v->Agregar, Qt::LeftButton);
        QVERIFY2(f.fake->messages.isEmpty(), qPrintable(f.fake->messages.join(QLatin1Char('\n'))));
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key}),
                 QStringList{QStringLiteral("Scarf")});
        QVERIFY(pictureOf(large(key), firstColour));
        QVERIFY(pictureOf(mini(key), firstColour));

        // The old pictures are kept under second names while the new ones go in.
        v = f.showGarment(p, key);
        QVERIFY(v);
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(600, 300), secondColour))));
        v->nombre_txt->setText(QStringLiteral("Long scarf"));
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QVERIFY2(f.fake->messages.isEmpty(), qPrintable(f.fake->messages.join(QLatin1Char('\n'))));
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key}),
                 QStringList{QStringLiteral("Long scarf")});
        QCOMPARE(QImage(large(key), "JPEG").size(), QSize(600, 300));
        QVERIFY(pictureOf(large(key), secondColour));
        QVERIFY(pictureOf(mini(key), secondColour));
        // Nothing beside the pictures, nothing made elsewhere in the data folder.
        const QStringList everything = [] {
            QStringList names;
            for (const auto &[name, text] : vst::test::folderEntries(App().Directorio))
                names << name;
            return names;
        }();
        QVERIFY2(everything.filter(QRegularExpression(QStringLiteral("\\.(new|kept)-"))).isEmpty(),
                 qPrintable(everything.join(QLatin1Char('\n'))));
    }

    void aDamagedJournalIsSetAside_data() { folders(); }
    void aDamagedJournalIsSetAside()
    {
        startInTheFolder();
        if (QTest::currentTestFailed())
            return;
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        const QString journal = garment_journal::journalPath(key);
        QVERIFY(journal.startsWith(App().Directorio + QLatin1Char('/')));
        QVERIFY(vst::test::writeFile(journal, "{\"garment\": 1, \"change\": \"mod"));

        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        QVERIFY(!QFileInfo::exists(journal));
        const QStringList aside =
            QDir(clothFolder()).entryList({QFileInfo(journal).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(vst::test::readFile(clothFolder() + QLatin1Char('/') + aside.front()),
                 QByteArray("{\"garment\": 1, \"change\": \"mod"));
        QCOMPARE(f.fake->messages.size(), 1);
        QVERIFY2(f.fake->messages.front().contains(clothFolder() + QLatin1Char('/') + aside.front()),
                 qPrintable(f.fake->messages.front()));
    }

    // The start's word on a change that cannot be settled gives the garment's own
    // name and the paths as they are, whatever they hold.
    void theStartNamesTheGarmentAndWhatIsInTheWay_data() { folders(); }
    void theStartNamesTheGarmentAndWhatIsInTheWay()
    {
        startInTheFolder();
        if (QTest::currentTestFailed())
            return;
        const QString name = QStringLiteral("Coat %1 for %2 days");
        const qint64 key = f.addGarment(p->closet()->Placardid, name, true, true, true, 2);
        const QString kept = mini(key) + QStringLiteral(".kept-0000beef");
        const QString written = mini(key) + QStringLiteral(".new-0000beef");
        const QString inCloth = clothFolder() + QLatin1Char('/');
        QVERIFY(QFile::rename(mini(key), kept));
        QVERIFY(vst::test::writeFile(written, "the new thumbnail"));
        // A Modify whose row never changed: it is undone, but a folder is where the
        // old thumbnail goes back.
        const QJsonObject picture{{QStringLiteral("name"), mini(key).mid(inCloth.size())},
                                  {QStringLiteral("kept"), kept.mid(inCloth.size())},
                                  {QStringLiteral("written"), written.mid(inCloth.size())}};
        QVERIFY(vst::test::writeFile(garment_journal::journalPath(key),
                                     QJsonDocument(QJsonObject{{QStringLiteral("garment"), key},
                                                               {QStringLiteral("change"), QStringLiteral("modify")},
                                                               {QStringLiteral("row"), QStringLiteral("0")},
                                                               {QStringLiteral("pictures"), QJsonArray{picture}}})
                                         .toJson()));
        QVERIFY(QDir().mkpath(mini(key)));

        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        QCOMPARE(f.fake->messages.size(), 1);
        const QString told = f.fake->messages.front();
        QVERIFY2(told.contains(QStringLiteral("\u201C") + name + QStringLiteral("\u201D (garment %1)").arg(key)),
                 qPrintable(told));
        QVERIFY2(told.contains(garment_journal::journalPath(key)), qPrintable(told));
        QVERIFY2(told.contains(mini(key) + QStringLiteral(" is a folder")), qPrintable(told));
    }
};

VESTORIA_TEST(TestFolderNames)
#include "tst_folder_names.moc"
