// Modify changes a garment's row and both its pictures together: when one of them
// cannot be changed (a picture cannot be put in place, the row cannot be committed)
// the row and both old pictures stay byte for byte and the user is told; the form
// keeps the changes, and the next Modify changes all three.

#include "Dialogs.h"
#include "EditorFixture.h"
#include "TestMain.h"

#include "garments/Selector_color.h"
#include "shared/BevelButton.h"
#include "shared/Mensajecito.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <sqlite3.h>

using vst::test::dialogText;

namespace {

QString pictureFolder(const QString &kind)
{
    return App().Directorio + QStringLiteral("/Cloth_database/") + kind;
}

// Everything under the two picture folders: each file with its bytes, each folder
// with nothing.
std::map<QString, QByteArray> pictureEntries()
{
    std::map<QString, QByteArray> entries;
    for (const QString &kind : {QStringLiteral("grandes"), QStringLiteral("mini")})
        for (QDirIterator it(pictureFolder(kind), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            entries[path] = it.fileInfo().isDir() ? QByteArray("(folder)") : vst::test::readFile(path);
        }
    return entries;
}

QStringList garmentRows()
{
    QStringList rows;
    for (vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT * FROM ropa ORDER BY ropa_pk")); !rs.eof();
         rs.next()) {
        QStringList fields;
        for (const QString &name : rs.fieldNames())
            fields << rs.text(name);
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

QString note()
{
    const Mensajecito *m = vst::find<Mensajecito>();
    return m && m->isVisible() ? m->Mensaje_txt->text() : QString();
}

const QByteArray insideFolder = "the folder's own file";

// Puts a folder, with a file in it, in place of the file at the path it was given.
void putFolderInTheWay(sqlite3_context *context, int, sqlite3_value **)
{
    const QString path = *static_cast<const QString *>(sqlite3_user_data(context));
    QFile::remove(path);
    QDir().mkdir(path);
    vst::test::writeFile(path + QStringLiteral("/inside.txt"), insideFolder);
    sqlite3_result_null(context);
}

// While it lives, the program's own connection puts a folder in place of the file
// at `path` when a garment's row changes: after Modify has written its pictures,
// before it puts them in place.
class FolderInTheWay {
public:
    FolderInTheWay(EditorFixture &f, const QString &path)
        : m_fixture(f)
        , m_path(path)
    {
        const QVariant handle = App().Db->connection().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
        m_set = sqlite3_create_function(db, "folder_in_the_way", 0, SQLITE_UTF8, &m_path, putFolderInTheWay, nullptr,
                                        nullptr)
            == SQLITE_OK;
        f.exec(QStringLiteral("CREATE TEMP TRIGGER in_the_way AFTER UPDATE ON ropa "
                              "BEGIN SELECT folder_in_the_way(); END"));
    }
    ~FolderInTheWay() { m_fixture.exec(QStringLiteral("DROP TRIGGER temp.in_the_way")); }
    bool isSet() const { return m_set; }

private:
    EditorFixture &m_fixture;
    QString m_path;
    bool m_set = false;
};

enum class Obstacle { FolderAtLarge, FolderAtThumbnail, OtherProgramReading };

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestVisorModify : public QObject {
    Q_OBJECT

    EditorFixture f;
    Principal *p = nullptr;

private slots:
    void init()
    {
        p = f.openOnACloset();
        QVERIFY(p);
    }
    void cleanup()
    {
        p = nullptr;
        f.finish();
    }

    void aGarmentChangesWhollyOrNotAtAll_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("message"); // the dialog's
        QTest::addColumn<QStringList>("messages"); // the program's messages
        const QString pictures = QStringLiteral("The garment's pictures could not be written.");
        // The folder comes after the pictures were written: the second of the two
        // renames fails, or the first.
        QTest::newRow("a folder in the way of the large picture, put in place after the thumbnail")
            << Obstacle::FolderAtLarge << pictures << QStringList();
        QTest::newRow("a folder in the way of the thumbnail") << Obstacle::FolderAtThumbnail << pictures
                                                              << QStringList();
        QTest::newRow("the row's commit refused after both pictures are in place")
            << Obstacle::OtherProgramReading << QString()
            << QStringList{QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!")};
    }
    void aGarmentChangesWhollyOrNotAtAll()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, message);
        QFETCH(QStringList, messages);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2,
                                        QColor(10, 120, 30), QSize(640, 320));
        const qint64 other = f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, true, true, 3);
        const QString large = App().garmentPicturePath(QStringLiteral("grandes"), key);
        const QString mini = App().garmentPicturePath(QStringLiteral("mini"), key);
        // Where a folder comes in the way of a picture.
        const QString blocked = obstacle == Obstacle::FolderAtLarge       ? large
                              : obstacle == Obstacle::FolderAtThumbnail ? mini
                                                                          : QString();
        if (obstacle == Obstacle::OtherProgramReading)
            QVERIFY(f.reconnectWithoutWaiting());

        // The user shows the garment, drops another photograph on it, renames it,
        // gives it another colour and score, and presses Modify.
        p->Mostrar_ropa(true);
        f.press(EditorFixture::gridGarment(p, key));
        Visor *v = vst::win<Visor>();
        QCOMPARE(v->shownGarment(), qint32(key));
        v->show();
        QVERIFY(EditorFixture::drop(
            v, EditorFixture::fileDrag(EditorFixture::jpegFile(QSize(300, 600), QColor(200, 40, 40)))));
        v->nombre_txt->setText(QStringLiteral("New coat"));
        QTest::mouseClick(v->Estrella_cv.at(5), Qt::LeftButton);
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        QTest::mouseClick(vst::find<Selector_color>()->Puntito.at(2), Qt::LeftButton);
        QVERIFY(v->modificar->isEnabled());
        const QStringList rowsBefore = garmentRows();
        auto picturesAfter = pictureEntries(); // as they must be after the Modify
        std::unique_ptr<FolderInTheWay> folder;
        if (!blocked.isEmpty()) {
            folder = std::make_unique<FolderInTheWay>(f, blocked);
            QVERIFY(folder->isSet());
            picturesAfter[blocked] = "(folder)";
            picturesAfter[blocked + QStringLiteral("/inside.txt")] = insideFolder;
        }
        if (obstacle == Obstacle::OtherProgramReading) {
            {
                // Another program's read holds the file until its transaction ends:
                // the row can change, but not be committed.
                QSqlDatabase reader =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
                reader.setDatabaseName(f.dbPath);
                QVERIFY(reader.open());
                QSqlQuery q(reader);
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
                QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ropa")));
                QVERIFY(q.next());
                QTest::mouseClick(v->modificar, Qt::LeftButton);
                QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
                q = QSqlQuery();
                reader.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        } else {
            QTest::mouseClick(v->modificar, Qt::LeftButton);
        }

        QCOMPARE(dialogText(), message);
        QCOMPARE(f.fake->messages, messages);
        QCOMPARE(note(), QString()); // no "Modification done"
        QVERIFY(!App().Db->inTransaction());
        QCOMPARE(garmentRows(), rowsBefore);
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa ORDER BY ropa_pk")),
                 (QStringList{QStringLiteral("Old coat"), QStringLiteral("Jeans")}));
        // The other picture byte for byte, nothing new, nothing left beside them.
        QCOMPARE(pictureEntries(), picturesAfter);
        // The form keeps the user's changes.
        QCOMPARE(v->shownGarment(), qint32(key));
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("New coat"));
        QVERIFY(v->modificar->isEnabled());

        // The way cleared, the same Modify changes the row and both pictures.
        vst::test::dismissDialog();
        f.fake->messages.clear();
        folder.reset();
        if (!blocked.isEmpty())
            QVERIFY(QDir(blocked).removeRecursively());
        const QByteArray otherLarge = vst::test::readFile(App().garmentPicturePath(QStringLiteral("grandes"), other));
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QCOMPARE(dialogText(), QString());
        QVERIFY(f.fake->messages.isEmpty());
        QCOMPARE(note(), QStringLiteral("Modification done"));
        const vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT * FROM ropa WHERE ropa_pk=?"), {key});
        QCOMPARE(rs.text(QStringLiteral("nombre")), QStringLiteral("New coat"));
        QCOMPARE(rs.integer(QStringLiteral("puntaje")), 5);
        QCOMPARE(rs.integer(QStringLiteral("rojo")), 154);
        QCOMPARE(rs.integer(QStringLiteral("azul")), 49);
        const QImage newLarge(large, "JPEG");
        const QImage newMini(mini, "JPEG");
        QCOMPARE(newLarge.size(), QSize(300, 600));
        QCOMPARE(newMini.size(), QSize(50, 100));
        QVERIFY(EditorFixture::near(newLarge.pixelColor(150, 300), QColor(200, 40, 40)));
        QVERIFY(EditorFixture::near(newMini.pixelColor(25, 50), QColor(200, 40, 40)));
        QCOMPARE(vst::test::readFile(App().garmentPicturePath(QStringLiteral("grandes"), other)), otherLarge);
        // Only the two garments' pictures: no old picture kept beside them.
        QCOMPARE(pictureEntries().size(), size_t(4));
    }
};

VESTORIA_TEST(TestVisorModify)
#include "tst_visor_modify.moc"
