// A garment's picture places are replaced as directory entries: a link there
// (to a file outside the wardrobe's folder) is never written through, whether the
// change is kept or taken back. And an Add or Modify that a crash stops between
// its pictures and its row is finished or undone at the next start, so that the
// row and the pictures agree and nothing is left beside them.

#include "EditorFixture.h"
#include "FolderEntries.h"
#include "TestMain.h"

#include "garments/GarmentJournal.h"
#include "platform/Files.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

using vst::test::entryText;
using vst::test::folderEntries;

namespace {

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

// Another program's read holds the database file while this lives: the program's
// change can be made, but not committed.
class OtherProgramReading {
public:
    explicit OtherProgramReading(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        m_holding = db.open();
        m_query = QSqlQuery(db);
        m_holding = m_holding && m_query.exec(QStringLiteral("BEGIN"))
            && m_query.exec(QStringLiteral("SELECT count(*) FROM ropa")) && m_query.next();
    }
    ~OtherProgramReading()
    {
        m_query.exec(QStringLiteral("ROLLBACK"));
        m_query = QSqlQuery();
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    bool holding() const { return m_holding; }

private:
    static QString name() { return QStringLiteral("other program"); }
    QSqlQuery m_query;
    bool m_holding = false;
};

const QColor oldColour(10, 120, 30);
const QColor newColour(200, 40, 40);

bool pictureOf(const QString &path, const QColor &colour)
{
    const QImage picture(path, "JPEG");
    return !picture.isNull() && EditorFixture::near(picture.pixelColor(picture.width() / 2, picture.height() / 2),
                                                    colour, 12);
}

enum class Change { Modify, Add };

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(vst::ChangeStep)

class TestPicturePlaces : public QObject {
    Q_OBJECT

    EditorFixture f;
    Principal *p = nullptr;
    QString outside;

    // A fresh editor with a photograph of the new colour dropped on it.
    Visor *editorWithPhotograph()
    {
        Visor *v = vst::win<Visor>();
        v->show();
        EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), newColour)));
        return v;
    }
    qint64 nextKey()
    {
        return f.count(QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name='ropa'), 0) + 1"));
    }
    // Links in both places of the garment under `key`: the large picture's to a
    // photograph outside the wardrobe's folder, the thumbnail's to a text file there.
    void linkOutside(qint64 key)
    {
        const QString photo = outside + QStringLiteral("/photo.jpg");
        const QString notes = outside + QStringLiteral("/notes.txt");
        QVERIFY(EditorFixture::solid(QSize(640, 320), QColor(40, 90, 160)).save(photo, "JPEG"));
        QVERIFY(vst::test::writeFile(notes, "the user's notes, not a picture"));
        for (const auto &[place, target] : {std::pair{large(key), photo}, std::pair{mini(key), notes}}) {
            QFile::remove(place);
            QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(place).constData()) == 0);
        }
    }

private slots:
    void init()
    {
        p = f.openOnACloset();
        QVERIFY(p);
        outside = vst::test::newFolder(QStringLiteral("outside"));
    }
    void cleanup()
    {
        vst::seams().changeStep = {};
        p = nullptr;
        f.finish();
    }

    void linksInThePlacesAreNeverWrittenThrough_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("commitRefused");
        QTest::newRow("Rotate, Modify") << Change::Modify << false;
        QTest::newRow("Rotate, Modify, its commit refused") << Change::Modify << true;
        QTest::newRow("Add at the next key's names") << Change::Add << false;
        QTest::newRow("Add at the next key's names, its commit refused") << Change::Add << true;
    }
    void linksInThePlacesAreNeverWrittenThrough()
    {
        QFETCH(Change, change);
        QFETCH(bool, commitRefused);
        const qint64 other =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        const qint64 key = change == Change::Modify ? other : nextKey();
        linkOutside(key);
        if (commitRefused)
            QVERIFY(f.reconnectWithoutWaiting());
        const auto outsideBefore = folderEntries(outside);
        const auto before = folderEntries(clothFolder());

        Visor *v = nullptr;
        if (change == Change::Modify) {
            // The photograph is read through the link, turned, and stored.
            v = f.showGarment(p, key);
            QVERIFY(v);
            QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
            QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
            v->nombre_txt->setText(QStringLiteral("New coat"));
        } else {
            v = editorWithPhotograph();
            v->nombre_txt->setText(QStringLiteral("Scarf"));
        }
        {
            std::unique_ptr<OtherProgramReading> reading;
            if (commitRefused) {
                reading = std::make_unique<OtherProgramReading>(f.dbPath);
                QVERIFY(reading->holding());
            }
            QTest::mouseClick(change == Change::Modify ? v->modificar : v->Agregar, Qt::LeftButton);
        }

        // Nothing outside the wardrobe's folder was written.
        QCOMPARE(folderEntries(outside), outsideBefore);
        if (commitRefused) {
            QCOMPARE(f.fake->messages.size(), 1);
            // Both links as they were, nothing beside them.
            QCOMPARE(folderEntries(clothFolder()), before);
            QVERIFY(entryText(large(key)).startsWith(QStringLiteral("link to ")));
            return;
        }
        QVERIFY(f.fake->messages.isEmpty());
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key}),
                 QStringList{change == Change::Modify ? QStringLiteral("New coat") : QStringLiteral("Scarf")});
        // Each place now a picture file of its own; the links went, nothing is left beside.
        QVERIFY(entryText(large(key)).startsWith(QStringLiteral("file ")));
        QVERIFY(entryText(mini(key)).startsWith(QStringLiteral("file ")));
        QCOMPARE(QImage(large(key), "JPEG").size(), change == Change::Modify ? QSize(320, 640) : QSize(300, 600));
        auto expected = before;
        expected[large(key).mid(clothFolder().size() + 1)] = entryText(large(key));
        expected[mini(key).mid(clothFolder().size() + 1)] = entryText(mini(key));
        QCOMPARE(folderEntries(clothFolder()), expected);
    }

    // The program stopped at a step (what the files and the database hold then is
    // taken as a crash would leave it), then started again on them.
    void anInterruptedChangeIsSettledAtTheNextStart_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<vst::ChangeStep>("step");
        QTest::addColumn<bool>("committed");
        for (const Change change : {Change::Modify, Change::Add}) {
            const QString name = change == Change::Modify ? QStringLiteral("Modify") : QStringLiteral("Add");
            QTest::newRow(qPrintable(name + QStringLiteral(": stopped before the renames")))
                << change << vst::ChangeStep::Journaled << false;
            QTest::newRow(qPrintable(name + QStringLiteral(": stopped between the two renames")))
                << change << vst::ChangeStep::FilePut << false;
            QTest::newRow(qPrintable(name + QStringLiteral(": stopped after the renames, before the commit")))
                << change << vst::ChangeStep::FilesPut << false;
            QTest::newRow(qPrintable(name + QStringLiteral(": stopped after the commit, before the kept files went")))
                << change << vst::ChangeStep::Committed << true;
        }
    }
    void anInterruptedChangeIsSettledAtTheNextStart()
    {
        QFETCH(Change, change);
        QFETCH(vst::ChangeStep, step);
        QFETCH(bool, committed);
        const qint64 other =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, true, true, 3, oldColour);
        const qint64 key = change == Change::Modify
            ? f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour)
            : nextKey();
        const QByteArray otherLarge = vst::test::readFile(large(other));

        Visor *v = change == Change::Modify ? f.showGarment(p, key) : vst::win<Visor>();
        QVERIFY(v);
        v->show();
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), newColour))));
        v->nombre_txt->setText(QStringLiteral("New coat"));

        // At the step, the database's file (with its rollback journal) and the
        // wardrobe's folder are taken as they are.
        const QString crash = vst::test::newFolder(QStringLiteral("crash"));
        const QString dbJournal = f.dbPath + QStringLiteral("-journal");
        int reached = 0;
        vst::seams().changeStep = [&](vst::ChangeStep now) {
            if (now != step)
                return;
            ++reached;
            QVERIFY(vst::files::copyFile(f.dbPath, crash + QStringLiteral("/db")));
            if (QFileInfo::exists(dbJournal))
                QVERIFY(vst::files::copyFile(dbJournal, crash + QStringLiteral("/db-journal")));
            QVERIFY(vst::files::copyFolder(clothFolder(), crash + QStringLiteral("/cloth")));
        };
        QTest::mouseClick(change == Change::Modify ? v->modificar : v->Agregar, Qt::LeftButton);
        QCOMPARE(reached, 1);
        QVERIFY(f.fake->messages.isEmpty());

        // The start on what the crash left.
        App().Db.reset();
        QVERIFY(QFile::remove(f.dbPath));
        QFile::remove(dbJournal);
        QVERIFY(vst::files::copyFile(crash + QStringLiteral("/db"), f.dbPath));
        if (QFileInfo::exists(crash + QStringLiteral("/db-journal")))
            QVERIFY(vst::files::copyFile(crash + QStringLiteral("/db-journal"), dbJournal));
        QVERIFY(QDir(clothFolder()).removeRecursively());
        QVERIFY(vst::files::copyFolder(crash + QStringLiteral("/cloth"), clothFolder()));
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(f.dbPath));
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 1);

        // The row and the pictures agree: both changed, or neither.
        const QStringList name = f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key});
        std::map<QString, QString> expected{{QStringLiteral("grandes"), QStringLiteral("(folder)")},
                                            {QStringLiteral("mini"), QStringLiteral("(folder)")}};
        for (const qint64 stored : {other, key})
            for (const QString &path : {large(stored), mini(stored)})
                if (stored == other || change == Change::Modify || committed)
                    expected[path.mid(clothFolder().size() + 1)] = entryText(path);
        // Nothing else: no kept entry, no new file, no journal.
        QCOMPARE(folderEntries(clothFolder()), expected);
        QCOMPARE(vst::test::readFile(large(other)), otherLarge);
        if (committed) {
            QCOMPARE(name, QStringList{QStringLiteral("New coat")});
            QVERIFY(pictureOf(large(key), newColour));
            QVERIFY(pictureOf(mini(key), newColour));
        } else if (change == Change::Modify) {
            QCOMPARE(name, QStringList{QStringLiteral("Old coat")});
            QVERIFY(pictureOf(large(key), oldColour));
            QVERIFY(pictureOf(mini(key), oldColour));
        } else {
            QCOMPARE(name, QStringList());
        }
        // A second start finds nothing more to do.
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
    }
};

VESTORIA_TEST(TestPicturePlaces)
#include "tst_picture_places.moc"
