// A garment's picture places are replaced as directory entries: a link there
// (to a file outside the wardrobe's folder) is never written through, whether the
// change is kept or taken back. And an Add or Modify that a crash stops between
// its pictures and its row is finished or undone at the next start, so that the
// row and the pictures agree and nothing is left beside them.

#include "EditorFixture.h"
#include "FolderEntries.h"
#include "TestMain.h"
#include "Watchdog.h"

#include "garments/GarmentJournal.h"
#include "garments/GarmentStore.h"
#include "platform/Files.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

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

// A journal's text as the program writes it, naming one picture of `garment`.
QByteArray journalText(qint64 garment, const QString &name, const QString &kept, const QString &written,
                       const QString &change = QStringLiteral("modify"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("garment"), garment},
                                     {QStringLiteral("change"), change},
                                     {QStringLiteral("row"), QStringLiteral("0")},
                                     {QStringLiteral("pictures"),
                                      QJsonArray{QJsonObject{{QStringLiteral("name"), name},
                                                             {QStringLiteral("kept"), kept},
                                                             {QStringLiteral("written"), written}}}}})
        .toJson();
}

// A name in the wardrobe's folder as a journal gives it.
QString inCloth(const QString &path)
{
    return path.mid(clothFolder().size() + 1);
}

// The entries of the wardrobe's folder whose names start so.
QStringList clothEntries(const QString &start)
{
    return QDir(clothFolder())
        .entryList({start + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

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

    // A journal that cannot be read, or that names anything but its garment's own
    // pictures, is moved aside at the start as it is, the user is told where, once,
    // nothing it names is touched, and the garment's pictures can be changed again.
    void anUnreadableJournalIsSetAside_data()
    {
        QTest::addColumn<QString>("journal");
        for (const char *kind : {"random bytes", "a pipe", "a folder", "a link to a journal elsewhere",
                                 "the picture named with ../", "the kept name with ../", "the new name with ../",
                                 "an absolute new name", "another garment's picture"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void anUnreadableJournalIsSetAside()
    {
        QFETCH(QString, journal);
        const qint64 other =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, true, true, 3, oldColour);
        const qint64 key =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        const QString victim = outside + QStringLiteral("/victim.jpg");
        QVERIFY(vst::test::writeFile(victim, "the user's own file"));
        const QString toVictim = QDir(clothFolder()).relativeFilePath(victim);
        const QString place = inCloth(mini(key));
        const QString written = place + QStringLiteral(".new-0000abcd");
        const QString path = garment_journal::journalPath(key);
        // Each, were it read, would have the change undone: what it names removed.
        if (journal == QLatin1String("random bytes")) {
            QByteArray bytes(3000, '\0');
            for (char &c : bytes)
                c = char(QRandomGenerator::global()->generate());
            QVERIFY(vst::test::writeFile(path, bytes));
        } else if (journal == QLatin1String("a pipe")) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (journal == QLatin1String("a folder")) {
            QVERIFY(vst::test::writeFile(path + QStringLiteral("/inside"), "kept as it is"));
        } else if (journal == QLatin1String("a link to a journal elsewhere")) {
            QVERIFY(vst::test::writeFile(outside + QStringLiteral("/journal"), journalText(key, place, {}, written)));
            QVERIFY(QFile::link(outside + QStringLiteral("/journal"), path));
        } else if (journal == QLatin1String("the picture named with ../")) {
            QVERIFY(vst::test::writeFile(path, journalText(key, toVictim, {}, toVictim + QStringLiteral(".new-0000abcd"))));
        } else if (journal == QLatin1String("the kept name with ../")) {
            QVERIFY(vst::test::writeFile(path, journalText(key, place, toVictim, written)));
        } else if (journal == QLatin1String("the new name with ../")) {
            QVERIFY(vst::test::writeFile(path, journalText(key, place, {}, toVictim)));
        } else if (journal == QLatin1String("an absolute new name")) {
            QVERIFY(vst::test::writeFile(path, journalText(key, place, {}, victim)));
        } else {
            const QString theirs = inCloth(mini(other));
            QVERIFY(vst::test::writeFile(path, journalText(key, theirs, {}, theirs + QStringLiteral(".new-0000abcd"))));
        }
        // The old large picture, kept by a Modify stopped before its commit: it may
        // be the only copy of the photo, and stays whatever became of the journal.
        const QString keptLarge = large(key) + QStringLiteral(".kept-0000f00d");
        const QByteArray keptBytes("the only copy of the user's photograph");
        QVERIFY(vst::test::writeFile(keptLarge, keptBytes));
        QVERIFY(vst::test::readFile(large(key)) != keptBytes);
        const auto before = folderEntries(clothFolder());
        const auto outsideBefore = folderEntries(outside);

        {
            const vst::test::Watchdog watchdog(journal.toStdString());
            QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        }
        const QString name = QFileInfo(path).fileName();
        const QStringList aside = clothEntries(name + QStringLiteral(".damaged-"));
        QCOMPARE(aside.size(), 1);
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        // The same entry under its new name, byte for byte; nothing else changed.
        std::map<QString, QString> expected;
        for (const auto &[entry, text] : before)
            expected[entry.startsWith(name) ? aside.front() + entry.mid(name.size()) : entry] = text;
        QCOMPARE(folderEntries(clothFolder()), expected);
        QCOMPARE(folderEntries(outside), outsideBefore);
        QCOMPARE(f.fake->messages.size(), 1);
        QVERIFY2(f.fake->messages.front().contains(clothFolder() + QLatin1Char('/') + aside.front()),
                 qPrintable(f.fake->messages.front()));
        // Told once: the next start finds nothing to tell, and leaves what the
        // journal set aside left beside the pictures.
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        QCOMPARE(f.fake->messages.size(), 1);
        QCOMPARE(folderEntries(clothFolder()), expected);
        QCOMPARE(vst::test::readFile(keptLarge), keptBytes);

        // The garment's pictures can be changed.
        Visor *v = f.showGarment(p, key);
        QVERIFY(v);
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), newColour))));
        v->nombre_txt->setText(QStringLiteral("New coat"));
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QCOMPARE(f.fake->messages.size(), 1);
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key}),
                 QStringList{QStringLiteral("New coat")});
        QVERIFY(pictureOf(large(key), newColour));
        QVERIFY(pictureOf(mini(key), newColour));
    }

    // A thousand damaged journals at one start: the message names the first ten,
    // counts them all, and its box, as the program shows it, fits on the screen
    // with its Ok button.
    void manyDamagedJournalsAreCountedInABoxThatFits()
    {
        constexpr int journals = 1000;
        for (qint64 key = 1; key <= journals; ++key)
            QVERIFY(vst::test::writeFile(garment_journal::journalPath(key), "not a journal"));
        // The box the program shows, read as the user reads it, then dismissed.
        vst::seams().messageBox = vst::realSeams().messageBox;
        QString shown;
        QRect box, ok, screen;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!m || !m->isVisible() || !m->button(QMessageBox::Ok))
                return;
            look.stop();
            shown = m->text();
            box = m->frameGeometry();
            QAbstractButton *button = m->button(QMessageBox::Ok);
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            screen = m->screen()->availableGeometry();
            QTest::mouseClick(button, Qt::LeftButton);
        });
        look.start(10);
        {
            const vst::test::Watchdog watchdog("the start's message box");
            QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        }
        QVERIFY(!look.isActive());
        QCOMPARE(clothEntries(QStringLiteral("ropa_")).filter(QStringLiteral(".journal.damaged-")).size(), journals);
        QVERIFY2(shown.contains(QStringLiteral("The records of 1000 unfinished changes")), qPrintable(shown));
        for (qint64 key = 1; key <= 10; ++key)
            QVERIFY2(shown.contains(garment_journal::journalPath(key) + QStringLiteral(".damaged-")), qPrintable(shown));
        QVERIFY2(!shown.contains(garment_journal::journalPath(11)), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("(and 990 more)")), qPrintable(shown));
        QVERIFY2(shown.count(QLatin1Char('\n')) < 20, qPrintable(shown));
        // Where the box goes is the window manager's; its size and its Ok are its own.
        QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height() && box.contains(ok),
                 qPrintable(QStringLiteral("box %1,%2 %3x%4, Ok at %5,%6, screen %7x%8")
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                .arg(ok.x()).arg(ok.y()).arg(screen.width()).arg(screen.height())));
    }

    // What a change stopped before its journal was written leaves beside the
    // pictures goes at the next start; what a journal still there names, and every
    // other name, stays.
    void leftoversThatNoJournalNamesGo()
    {
        const qint64 key =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        const qint64 stuck =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, true, true, 3, oldColour);
        const QStringList leftovers{mini(key) + QStringLiteral(".new-1234abcd"),
                                    large(key) + QStringLiteral(".new-0badf00d"),
                                    large(key) + QStringLiteral(".kept-00c0ffee"),
                                    garment_journal::journalPath(key) + QStringLiteral(".new-5678ef01")};
        for (const QString &leftover : leftovers)
            QVERIFY(vst::test::writeFile(leftover, "left by a kill"));
        // A link left under a kept name goes as a link.
        QVERIFY(QFile::link(outside + QStringLiteral("/photo.jpg"), mini(key) + QStringLiteral(".kept-0000cafe")));
        QVERIFY(vst::test::writeFile(outside + QStringLiteral("/photo.jpg"), "the user's photograph"));
        // Names the program never makes, and a folder at one it does.
        for (const QString &other :
             {mini(key) + QStringLiteral(".new-1234"), mini(key) + QStringLiteral(".new-1234abcd.jpg"),
              mini(key) + QStringLiteral(".NEW-1234ABCD"), clothFolder() + QStringLiteral("/mini/notes.new-12345678"),
              clothFolder() + QStringLiteral("/mini/ropa_m_1.kept-12345678"),
              clothFolder() + QStringLiteral("/grandes/ropa_m_00000001.kept-12345678"),
              clothFolder() + QStringLiteral("/ropa_m_00000001.kept-12345678")})
            QVERIFY(vst::test::writeFile(other, "the user's"));
        QVERIFY(QDir().mkpath(large(key) + QStringLiteral(".kept-12345678")));
        // A journal whose undo cannot be made (a folder where its picture goes back)
        // stays, with what it names, for a later start.
        const QString stuckKept = mini(stuck) + QStringLiteral(".kept-0000beef");
        QVERIFY(QFile::rename(mini(stuck), stuckKept));
        QVERIFY(vst::test::writeFile(mini(stuck) + QStringLiteral("/inside"), "in the way"));
        QVERIFY(vst::test::writeFile(garment_journal::journalPath(stuck),
                                     journalText(stuck, inCloth(mini(stuck)), inCloth(stuckKept),
                                                 inCloth(mini(stuck)) + QStringLiteral(".new-0000beef"))));
        auto expected = folderEntries(clothFolder());
        for (const QString &leftover : leftovers + QStringList{mini(key) + QStringLiteral(".kept-0000cafe")})
            QCOMPARE(expected.erase(inCloth(leftover)), size_t(1));
        const auto outsideBefore = folderEntries(outside);

        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        // The stuck journal now holds that the user was told of it.
        expected[inCloth(garment_journal::journalPath(stuck))] = entryText(garment_journal::journalPath(stuck));
        QCOMPARE(folderEntries(clothFolder()), expected);
        QCOMPARE(folderEntries(outside), outsideBefore);
        QCOMPARE(f.fake->messages.size(), 1);
        QVERIFY2(f.fake->messages.front().contains(QStringLiteral("\u201CJeans\u201D")),
                 qPrintable(f.fake->messages.front()));
    }

    // A journal whose change cannot be finished or undone at the start stays, with
    // what it names, for the next start; once the way is clear that start settles it.
    void aJournalWhoseChangeCannotBeSettledStays_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("finished: the new picture cannot be put in place") << true;
        QTest::newRow("undone: the old picture cannot be put back") << false;
    }
    void aJournalWhoseChangeCannotBeSettledStays()
    {
        QFETCH(bool, committed);
        const qint64 key =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        const QString kept = mini(key) + QStringLiteral(".kept-0000beef");
        const QString written = mini(key) + QStringLiteral(".new-0000beef");
        // An Add's row is there: it was committed. Nothing was put in place yet.
        QVERIFY(QFile::rename(mini(key), kept));
        QVERIFY(vst::test::writeFile(written, "the new thumbnail"));
        QVERIFY(vst::test::writeFile(
            garment_journal::journalPath(key),
            journalText(key, inCloth(mini(key)), inCloth(kept), inCloth(written),
                        committed ? QStringLiteral("add") : QStringLiteral("modify"))));
        QVERIFY(vst::test::writeFile(mini(key) + QStringLiteral("/inside"), "in the way"));
        const auto before = folderEntries(clothFolder());

        const QByteArray journal = vst::test::readFile(garment_journal::journalPath(key));

        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        // What could be done was: a finish drops the old picture, an undo the new one.
        auto expected = before;
        QCOMPARE(expected.erase(inCloth(committed ? kept : written)), size_t(1));
        // The journal says the same, and that the user was told.
        QJsonObject told = QJsonDocument::fromJson(journal).object();
        told[QStringLiteral("told")] = true;
        QCOMPARE(QJsonDocument::fromJson(vst::test::readFile(garment_journal::journalPath(key))).object(), told);
        expected[inCloth(garment_journal::journalPath(key))] = entryText(garment_journal::journalPath(key));
        QCOMPARE(folderEntries(clothFolder()), expected);
        // Told in the window: which garment, where its record is, what is in the way.
        QCOMPARE(f.fake->messages.size(), 1);
        const QString message = f.fake->messages.front();
        QVERIFY2(message.contains(QStringLiteral("\u201COld coat\u201D (garment %1)").arg(key)), qPrintable(message));
        QVERIFY2(message.contains(garment_journal::journalPath(key)), qPrintable(message));
        QVERIFY2(message.contains(mini(key) + QStringLiteral(" is a folder")), qPrintable(message));

        // Once: a later start that still cannot settle it says nothing and changes nothing.
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        QCOMPARE(f.fake->messages.size(), 1);
        QCOMPARE(folderEntries(clothFolder()), expected);

        QVERIFY(QDir(mini(key)).removeRecursively());
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 1);
        QVERIFY(!QFileInfo::exists(garment_journal::journalPath(key)));
        QVERIFY(!QFileInfo::exists(kept) && !QFileInfo::exists(written));
        if (committed)
            QCOMPARE(vst::test::readFile(mini(key)), QByteArray("the new thumbnail"));
        else
            QVERIFY(pictureOf(mini(key), oldColour));
        QCOMPARE(f.fake->messages.size(), 1);
    }

    // A Modify whose commit is refused and whose old thumbnail cannot be put back
    // (a folder was put in its place meanwhile) keeps its journal: the next start,
    // the way clear, puts the old pictures back.
    void aModifyWhoseUndoFailsKeepsItsJournal()
    {
        const qint64 key =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        Visor *v = f.showGarment(p, key);
        QVERIFY(v);
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), newColour))));
        v->nombre_txt->setText(QStringLiteral("New coat"));
        QVERIFY(f.reconnectWithoutWaiting());
        vst::seams().changeStep = [&](vst::ChangeStep now) {
            if (now != vst::ChangeStep::FilesPut)
                return;
            QVERIFY(QFile::remove(mini(key)));
            QVERIFY(vst::test::writeFile(mini(key) + QStringLiteral("/inside"), "in the way"));
        };
        {
            OtherProgramReading reading(f.dbPath);
            QVERIFY(reading.holding());
            QTest::mouseClick(v->modificar, Qt::LeftButton);
        }
        vst::seams().changeStep = {};
        QCOMPARE(f.fake->messages.size(), 1);
        QVERIFY2(f.fake->messages.front().contains(QStringLiteral("could not be put back")),
                 qPrintable(f.fake->messages.front()));
        QVERIFY(QFileInfo::exists(garment_journal::journalPath(key)));
        QCOMPARE(QDir(clothFolder() + QStringLiteral("/mini"))
                     .entryList({QFileInfo(mini(key)).fileName() + QStringLiteral(".kept-*")}, QDir::Files)
                     .size(),
                 1);

        QVERIFY(QDir(mini(key)).removeRecursively());
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 1);
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key}),
                 QStringList{QStringLiteral("Old coat")});
        QVERIFY(pictureOf(mini(key), oldColour));
        QVERIFY(pictureOf(large(key), oldColour));
        QVERIFY(!QFileInfo::exists(garment_journal::journalPath(key)));
    }

    // While the garment's row cannot be read the start cannot tell whether the
    // change was committed: the journal and what it names stay, and no later change
    // writes over that journal.
    void aJournalStaysWhileTheRowCannotBeRead()
    {
        const qint64 key =
            f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2, oldColour);
        const QString place = mini(key);
        const vst::files::Replacement::Entry entry{place, vst::files::Replacement::keptName(place, 0xbeef),
                                                   place + QStringLiteral(".new-0000beef")};
        garment_store::Garment changed;
        changed.nombre = QStringLiteral("Long coat");
        changed.guardarropa = App().Guardarropa_id;
        QCOMPARE(garment_store::modifyPending(*App().Db, key, changed), garment_store::Outcome::Stored);
        QVERIFY(garment_journal::Journal(*App().Db, key, garment_journal::Change::Modify).write({entry}));
        // The commit happened: the new thumbnail is in place, the old one kept.
        QVERIFY(QFile::rename(place, entry.kept));
        QVERIFY(vst::test::writeFile(place, "the new thumbnail"));
        QVERIFY(garment_store::keepPending(*App().Db));
        const QByteArray journal = vst::test::readFile(garment_journal::journalPath(key));
        QVERIFY(!journal.isEmpty());
        const auto before = folderEntries(clothFolder());

        QVERIFY(App().Db->execute(QStringLiteral("ALTER TABLE ropa RENAME TO ropa_away")));
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 0);
        App().Db->rollback();
        QCOMPARE(folderEntries(clothFolder()), before);

        // A change meanwhile does not write over it.
        QVERIFY(!garment_journal::Journal(*App().Db, key, garment_journal::Change::Add).write({entry}));
        QCOMPARE(vst::test::readFile(garment_journal::journalPath(key)), journal);

        // Read again, the row says the change was committed: it is finished.
        QCOMPARE(garment_journal::settleInterrupted(*App().Db), 1);
        QCOMPARE(vst::test::readFile(place), QByteArray("the new thumbnail"));
        QVERIFY(!QFileInfo::exists(entry.kept));
        QVERIFY(!QFileInfo::exists(garment_journal::journalPath(key)));
    }
};

VESTORIA_TEST(TestPicturePlaces)
#include "tst_picture_places.moc"
