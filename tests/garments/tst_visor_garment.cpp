// Add, Modify and Delete against a wardrobe database and data folder, with the
// main window's grid.

#include "CraftedPictures.h"
#include "DecodeGate.h"
#include "Dialogs.h"
#include "EditorFixture.h"
#include "MagickFiles.h"
#include "TestMain.h"
#include "Waits.h"

#include "garments/MagickReads.h"
#include "platform/DecodeBudget.h"
#include "garments/Selector_color.h"
#include "main_window/ClosetBrowser.h"
#include "shared/ui/WindowLayout.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <cerrno>
#include <csignal>

using vst::test::dialogText;

namespace {

// Every test that places the editor puts its top-left here, so expected notice and dialog
// positions are written as offsets from it: for example, editorAt + (330, 500) is (450, 560).
const QPoint editorAt(120, 60);

// Path of a garment's large picture, built by App().garmentPicturePath under the "grandes" folder
// for that key; tests read it, decode it or check that it is gone.
QString large(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("grandes"), key);
}

// Path of the same garment's thumbnail under the "mini" folder; after a delete it must be gone
// along with the large one.
QString mini(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("mini"), key);
}

// Returns the Mensajecito's text only while one exists and is visible, otherwise an empty QString,
// so comparing with QString() means that no notice is shown.
QString note()
{
    const Mensajecito *m = vst::find<Mensajecito>();
    return m && m->isVisible() ? m->Mensaje_txt->text() : QString();
}

// Top-left of the Mensajecito, or (-1, -1) when there is none; no expected offset from editorAt
// can equal that point.
QPoint notePlace()
{
    const Mensajecito *m = vst::find<Mensajecito>();
    return m ? m->geometry().topLeft() : QPoint(-1, -1);
}


// QTest clicks at the widget's centre by default, which hits a button or star; the season boxes
// are clicked at a fixed point instead.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so every case
// starts from a newly opened closet with its own database and picture folder state.
class TestVisorGarment : public QObject {
    Q_OBJECT

    EditorFixture f;
    // Set in init from openOnACloset and checked there; cleared in cleanup before finish, so no
    // case reaches a window from an earlier one.
    Principal *p = nullptr;

    // The editor with a photograph dropped on it, at a known place.
    Visor *editorWithPhotograph(const QSize &size = {1000, 500}, const QColor &colour = QColor(40, 90, 160))
    {
        // The editor keeps its own size and is moved to editorAt, which lets later checks on note
        // and dialog positions be fixed offsets.
        Visor *v = vst::win<Visor>();
        v->setGeometry(QRect(editorAt, v->size()));
        // The default 1000 by 500 JPEG keeps a 2:1 ratio, so after an Add it is expected as 640 by
        // 320 large and 100 by 50 mini.
        EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile(size, colour)));
        return v;
    }

    // What a press on a grid garment does: select it and show it in the editor.
    Visor *showGarment(qint64 key)
    {
        // The grid is rebuilt first so gridGarment can find the key; when the garment is not in
        // the grid, for example because it is filtered out, nullptr is returned and nothing is
        // pressed.
        p->Mostrar_ropa(true);
        Ropa_cv *g = EditorFixture::gridGarment(p, key);
        if (!g)
            return nullptr;
        f.press(g);
        Visor *v = vst::win<Visor>();
        // Placed and shown after the press, so the editor is visible at the known place whatever
        // the press did to it.
        v->setGeometry(QRect(editorAt, v->size()));
        v->show();
        return v;
    }

    // All columns of one ropa row, with the key bound as a parameter rather than spliced into the
    // SQL.
    vst::RecordSet row(qint64 key)
    {
        return App().Db->select(QStringLiteral("SELECT * FROM ropa WHERE ropa_pk=?"), {key});
    }

    // The grid's Ropa_id values from cell 0 to Largo_ropa - 1, in display order, so list
    // comparisons check both membership and order.
    QList<qint32> grid()
    {
        QList<qint32> keys;
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            keys << p->closet()->ropa(i)->Ropa_id;
        return keys;
    }

private slots:
    void init()
    {
        // Fails the case at once when no closet could be opened, before any test uses p.
        p = f.openOnACloset();
        QVERIFY(p);
    }
    void cleanup()
    {
        p = nullptr;
        // p is dropped before finish, so nothing can reach the main window while the fixture is
        // being torn down.
        f.finish();
    }

    void addStoresTheGarmentItsPicturesAndShowsIt()
    {
        // The arguments after the name are summer, middle and winter, then the score; this is
        // borne out by the Beret test, where (false, true, false, 3) shows only the middle season
        // and a score of 3.
        const qint64 old = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        const auto before = EditorFixture::pictureFiles();
        Visor *v = editorWithPhotograph();
        // Leading and trailing spaces are typed on purpose: the query below looks the row up by
        // the spaced name, proving that Add stores the name untrimmed.
        QTest::keyClicks(v->nombre_txt, QStringLiteral(" Linen shirt "));
        QTest::keyClicks(v->notas_txt, QStringLiteral("for the beach"));
        // Winter starts checked, so this one click leaves only summer and middle set, as the row
        // checks below expect.
        QTest::mouseClick(v->Invierno_chk, Qt::LeftButton, {}, QPoint(5, 10));
        // Star index and score match: index 4 stores puntaje 4, and other tests show index 5 gives
        // 5 and index 3 gives 3.
        click(v->Estrella_cv.at(4));
        // The fill colour is read before Add because the stored rojo, verde and azul columns must
        // rebuild exactly this QColor.
        const QColor colour = v->Ropa_color_visor->FillColor;
        click(v->Agregar);

        vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT * FROM ropa WHERE nombre=?"),
                                             {QStringLiteral(" Linen shirt ")});
        QCOMPARE(rs.count(), 1);
        const qint64 key = rs.integer(QStringLiteral("ropa_pk"));
        // The new key must lie above the key of the garment that already existed.
        QVERIFY(key > old);
        QCOMPARE(rs.text(QStringLiteral("notas")), QStringLiteral("for the beach"));
        QCOMPARE(rs.integer(QStringLiteral("placard_fk")), p->closet()->Placardid);
        QCOMPARE(rs.integer(QStringLiteral("guardarropa_fk")), 1);
        QVERIFY(rs.boolean(QStringLiteral("verano")) && rs.boolean(QStringLiteral("media")));
        QVERIFY(!rs.boolean(QStringLiteral("invierno")));
        QCOMPARE(QColor(int(rs.integer(QStringLiteral("rojo"))), int(rs.integer(QStringLiteral("verde"))),
                        int(rs.integer(QStringLiteral("azul")))),
                 colour);
        QCOMPARE(rs.integer(QStringLiteral("puntaje")), 4);

        // The pictures under the new row's own key; the other garment's untouched.
        QCOMPARE(vst::test::readFile(large(key)).left(3), QByteArray("\xFF\xD8\xFF", 3));
        // The 1000 by 500 photograph is reduced to a width of 640 at the same 2:1 ratio (640 by
        // 320), and its thumbnail to 100 by 50.
        QCOMPARE(QImage(large(key), "JPEG").size(), QSize(640, 320));
        QCOMPARE(QImage(mini(key), "JPEG").size(), QSize(100, 50));
        // Every picture file that existed before the Add keeps its exact bytes, so writing the new
        // garment's files touched no other garment's files.
        for (const auto &[name, bytes] : before)
            QCOMPARE(EditorFixture::pictureFiles().at(name), bytes);
        // After an Add, Carpeta holds the new garment's large-picture path; for a garment shown
        // from the grid it holds the thumbnail path instead.
        QCOMPARE(v->Carpeta, large(key));

        // The new garment, with score 4, comes before the old coat, with score 2.
        QCOMPARE(grid(), (QList<qint32>{qint32(key), qint32(old)})); // best score first
        QCOMPARE(note(), QStringLiteral("Cloth added"));
        // Add's notice sits at editorAt + (330, 500); Delete's notice uses (255, 500) instead.
        QCOMPARE(notePlace(), editorAt + QPoint(330, 500));
        // No error message was recorded during the whole Add.
        QVERIFY(f.fake->messages.isEmpty());
    }

    void blankNames_data()
    {
        // Each row gives what is typed into the name box and the name that must be stored; both
        // blank rows must fall back to the same placeholder.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("three spaces") << QStringLiteral("   ") << QStringLiteral("Cloth without name");
        QTest::newRow("nothing") << QString() << QStringLiteral("Cloth without name");
        QTest::newRow("spaces around a name are kept") << QStringLiteral(" Cap ") << QStringLiteral(" Cap ");
    }
    void blankNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Visor *v = editorWithPhotograph();
        QTest::keyClicks(v->nombre_txt, typed);
        click(v->Agregar);
        // Exactly one row has the expected name, and the second count proves that no other row was
        // added beside it.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa WHERE nombre=?"), {stored}), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 1);
    }

    void addWithoutASeasonStoresNothing()
    {
        Visor *v = editorWithPhotograph();
        // All three seasons start checked in a new form, so one click on each leaves none of them
        // checked.
        for (QCheckBox *box : {v->Verano_chk, v->Media_chk, v->Invierno_chk})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
        click(v->Agregar);
        QCOMPARE(dialogText(), QStringLiteral("There must be at least one season selected"));
        // The warning dialog opens at editorAt + (50, 225), which is (170, 285), over the editor.
        QCOMPARE(vst::find<Problema>()->geometry().topLeft(), editorAt + QPoint(50, 225));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 0);
        // The season check runs before anything is written, so not even a picture file appears.
        QVERIFY(EditorFixture::pictureFiles().empty());
        // The form is kept, so the user can pick a season and press Add again.
        QVERIFY(v->Agregar->isEnabled()); // the editor keeps the garment
    }

    void failedInsertWritesNoPicture()
    {
        const qint64 old = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        p->Mostrar_ropa(true);
        const auto before = EditorFixture::pictureFiles();
        // RAISE(ABORT) makes every INSERT on ropa fail, which drives Add down its database error
        // path.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ropa BEGIN SELECT RAISE(ABORT, 'full'); END"));
        Visor *v = editorWithPhotograph();
        QTest::keyClicks(v->nombre_txt, QStringLiteral("Scarf"));
        click(v->Agregar);
        // The failure is reported once, through the recorded messages rather than a dialog.
        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo cargar la ropa!")});
        QCOMPARE(EditorFixture::pictureFiles(), before); // the last garment's pictures above all
        // Only the old coat's row remains, and the grid below still shows just that garment.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 1);
        QCOMPARE(note(), QString());
        QCOMPARE(grid(), QList<qint32>{qint32(old)});
    }

    // Another program reading the file keeps the Add from committing: the user is
    // told, and neither the row nor its picture files stay.
    void failedCommitKeepsNeitherRowNorPictures()
    {
        const qint64 old = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        p->Mostrar_ropa(true);
        const auto before = EditorFixture::pictureFiles();
        // Must succeed before the second connection below is opened on the same file.
        QVERIFY(f.reconnectWithoutWaiting());
        {
            // The second connection gets its own name so that it does not replace the
            // application's default connection; the braces end its QSqlDatabase handle before
            // removeDatabase below.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
            other.setDatabaseName(f.dbPath);
            QVERIFY(other.open());
            QSqlQuery q(other);
            // In SQLite a deferred BEGIN takes no lock by itself; the read that follows takes the
            // shared lock that then stops the Add's write from committing.
            QVERIFY(q.exec(QStringLiteral("BEGIN")));
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ropa")));
            QVERIFY(q.next()); // the read holds the file until the transaction ends

            Visor *v = editorWithPhotograph();
            QTest::keyClicks(v->nombre_txt, QStringLiteral("Scarf"));
            // The Add runs while the other connection still holds its read.
            click(v->Agregar);
            QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo cargar la ropa!")});
            QCOMPARE(note(), QString()); // no "Cloth added"
            QCOMPARE(EditorFixture::pictureFiles(), before);
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            // The query is released and the connection closed before the block ends, so
            // removeDatabase finds no query or handle still using the connection.
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        // Read back from the database file itself: only the old coat's row is there.
        QCOMPARE(f.onFile(QStringLiteral("SELECT nombre FROM ropa ORDER BY ropa_pk")), QStringList{QStringLiteral("Old coat")});
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 1); // nothing left pending either
        QCOMPARE(grid(), QList<qint32>{qint32(old)});
    }

    void keysThatWouldShareFileNamesAreRefused()
    {
        // A row inserted directly with key 99999999 makes the next key the editor would take the
        // first one refused.
        f.exec(QStringLiteral("INSERT INTO ropa (ropa_pk, placard_fk, guardarropa_fk, nombre) VALUES (?, ?, ?, ?)"),
               {99999999, p->closet()->Placardid, 1, QStringLiteral("the last key")});
        Visor *v = editorWithPhotograph();
        click(v->Agregar);
        // The refusal is a dialog, not a recorded error message; the check at the end of the test
        // confirms that none was recorded.
        QCOMPARE(dialogText(), QStringLiteral("No more garments can be stored: the garment numbers have run out."));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 1);
        // The key of the row inserted above is still the highest, so the refused Add took no key.
        QCOMPARE(f.count(QStringLiteral("SELECT max(ropa_pk) FROM ropa")), 99999999);
        QVERIFY(EditorFixture::pictureFiles().empty());
        QCOMPARE(note(), QString());
        QVERIFY(f.fake->messages.isEmpty());
    }

    void showingAStoredGarment_data()
    {
        // Each row pairs the stored picture's size with the preview's window rectangle; all three
        // previews fit a 300 by 300 box at (180, 20) and are centred in it.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("preview");
        // 600 by 400 scales to 300 by 200 and is centred down by 50 pixels: y = 20 + 50 = 70.
        QTest::newRow("600 by 400") << QSize(600, 400) << QRect(180, 70, 300, 200);
        // 320 by 640 scales to 150 by 300 and is centred across by 75 pixels: x = 180 + 75 = 255.
        QTest::newRow("320 by 640") << QSize(320, 640) << QRect(255, 20, 150, 300);
        // A small picture is enlarged to fill the whole box: 100 by 100 becomes 300 by 300 at
        // (180, 20).
        QTest::newRow("100 by 100, enlarged") << QSize(100, 100) << QRect(180, 20, 300, 300);
    }
    void showingAStoredGarment()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, preview);
        const QColor colour(200, 30, 90);
        // Only the middle season is set, with score 3, the given colour and a picture of the row's
        // size; the notes are expected as "notes of Beret".
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Beret"), false, true, false, 3, colour, size);
        Visor *v = showGarment(key);
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("Beret"));
        QCOMPARE(v->notas_txt->toPlainText(), QStringLiteral("notes of Beret"));
        QVERIFY(!v->Verano_chk->isChecked() && v->Media_chk->isChecked() && !v->Invierno_chk->isChecked());
        QCOMPARE(v->Puntuacion, 3);
        QCOMPARE(v->Ropa_color_visor->FillColor, colour);
        QCOMPARE(v->Imagen_completa.size(), size);
        // The rectangle that windowRect returns for Cargador must equal the centred preview worked
        // out in the data rows.
        QCOMPARE(vst::layout::windowRect(v->Cargador), preview);
        // The editor's title is the closet's name, taken from Placard_recordset.
        QCOMPARE(v->windowTitle(), p->closet()->Placard_recordset.text(QStringLiteral("nombre")));
        QVERIFY(!v->Nueva);
        QCOMPARE(v->shownGarment(), qint32(key));
        // A stored garment that has just been shown can only be deleted; Modify and Add stay off
        // until something changes.
        QVERIFY(v->Borrar->isEnabled() && !v->modificar->isEnabled() && !v->Agregar->isEnabled());
        QVERIFY(v->Ropa_color_visor->isEnabled() && v->Mensaje_fondo_txt->isHidden());
        // Equal cache keys show that the two QImage values share the same image data, so showing
        // the garment changed neither of them.
        QCOMPARE(v->Imagen_original.cacheKey(), v->Imagen_completa.cacheKey());
        QCOMPARE(v->Carpeta, mini(key));
    }

    void missingPicturesShowThePlaceholder()
    {
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Boots"), true, true, true, 1);
        // The large picture is removed while the thumbnail stays.
        QVERIFY(QFile::remove(large(key)));
        Visor *v = showGarment(key);
        // With the large file gone, the placeholder from no_photo() is shown instead.
        QCOMPARE(v->Imagen_completa.size(), no_photo()->size());
        QVERIFY(v->Imagen_mini.isNull()); // made again from a new picture only
        // The placeholder is scaled into the 300 by 300 preview box with its ratio kept.
        QCOMPARE(vst::layout::windowRect(v->Cargador).size(),
                 no_photo()->size().scaled(300, 300, Qt::KeepAspectRatio));
    }

    void modifyWritesTheGarmentBackAndShowsItAgain()
    {
        // Jacket has score 1 and Jeans score 3, so the grid order is Jeans then Jacket, which is
        // why Jacket's pointer starts at 1.
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, false, false, 1);
        const qint64 b = f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, false, false, 3);
        const QByteArray bBytes = vst::test::readFile(large(b));
        Visor *v = showGarment(a);
        QCOMPARE(p->closet()->Puntero_ropa, 1);
        QTest::keyClicks(v->nombre_txt, QStringLiteral(" (blue)"));
        // Typing into the name is enough to enable Modify on a stored garment.
        QVERIFY(v->modificar->isEnabled());
        // Turning the 1000 by 500 picture makes it 500 by 1000, so it is stored as 320 by 640 with
        // a 50 by 100 thumbnail.
        click(v->Rotar_btn);
        click(v->Estrella_cv.at(5));
        click(v->Ropa_color_visor);
        // Palette swatch 2 must store the colour with rojo 154, verde 102 and azul 49.
        click(vst::find<Selector_color>()->Puntito.at(2));
        click(v->modificar);

        vst::RecordSet rs = row(a);
        QCOMPARE(rs.text(QStringLiteral("nombre")), QStringLiteral("Jacket (blue)"));
        QCOMPARE(rs.integer(QStringLiteral("puntaje")), 5);
        QCOMPARE(rs.integer(QStringLiteral("rojo")), 154);
        QCOMPARE(rs.integer(QStringLiteral("verde")), 102);
        QCOMPARE(rs.integer(QStringLiteral("azul")), 49);
        QCOMPARE(rs.integer(QStringLiteral("placard_fk")), p->closet()->Placardid);
        QCOMPARE(QImage(large(a), "JPEG").size(), QSize(320, 640)); // turned
        QCOMPARE(QImage(mini(a), "JPEG").size(), QSize(50, 100));
        // Jeans' large picture keeps its exact bytes, so only the modified garment's files were
        // written.
        QCOMPARE(vst::test::readFile(large(b)), bBytes);

        // Now first in the grid, and shown again as a stored garment.
        QCOMPARE(grid(), (QList<qint32>{qint32(a), qint32(b)}));
        // With score 5 the Jacket moves to the front of the grid, and the pointer follows it from
        // 1 to 0.
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QCOMPARE(v->shownGarment(), qint32(a));
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("Jacket (blue)"));
        QVERIFY(!v->Nueva && !v->modificar->isEnabled() && v->Borrar->isEnabled());
        QCOMPARE(v->Imagen_completa.size(), QSize(320, 640));
        QCOMPARE(note(), QStringLiteral("Modification done"));
        QCOMPARE(notePlace(), editorAt + QPoint(330, 500));
        QVERIFY(f.fake->messages.isEmpty());
    }

    void modifyStoresAnEmptyNameAsTyped()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Gloves"), true, true, true, 1);
        Visor *v = showGarment(a);
        // Cleared directly instead of typing a blank, leaving the name box empty.
        v->nombre_txt->clear();
        click(v->modificar);
        // Unlike Add, which turns a blank name into a placeholder, Modify stores the empty name as
        // it is.
        QCOMPARE(row(a).text(QStringLiteral("nombre")), QString());
    }

    void failedModifyWritesNoPicture()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 1);
        const auto before = EditorFixture::pictureFiles();
        // The trigger aborts every UPDATE on ropa, which drives Modify down its error path.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ropa BEGIN SELECT RAISE(ABORT, 'no'); END"));
        Visor *v = showGarment(a);
        click(v->Rotar_btn);
        click(v->Estrella_cv.at(5));
        click(v->modificar);
        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!")});
        QCOMPARE(EditorFixture::pictureFiles(), before);
        // The score stays 1 although star 5 was pressed, and the pictures keep their bytes despite
        // the turn.
        QCOMPARE(row(a).integer(QStringLiteral("puntaje")), 1);
        QCOMPARE(note(), QString());
        QVERIFY(v->modificar->isEnabled()); // the changes are still in the form
    }

    void modifiedGarmentThatLeavesTheGridEmptiesTheEditor_data()
    {
        QTest::addColumn<bool>("another");
        // The data decides whether the grid still holds another garment, Shorts, after Sandals
        // leaves it.
        QTest::newRow("another garment stays in the grid") << true;
        QTest::newRow("the grid is left empty") << false;
    }
    void modifiedGarmentThatLeavesTheGridEmptiesTheEditor()
    {
        QFETCH(bool, another);
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Sandals"), true, false, false, 5);
        if (another)
            f.addGarment(p->closet()->Placardid, QStringLiteral("Shorts"), true, false, false, 1);
        // Only summer stays set in the grid's season filter.
        p->closet()->Media_btn->setChecked(false);
        p->closet()->Invierno_btn->setChecked(false); // the grid shows summer only
        Visor *v = showGarment(a);
        // Unchecking summer and checking winter makes Sandals winter-only, so once modified it no
        // longer passes the summer filter.
        QTest::mouseClick(v->Verano_chk, Qt::LeftButton, {}, QPoint(5, 10));
        QTest::mouseClick(v->Invierno_chk, Qt::LeftButton, {}, QPoint(5, 10));
        click(v->modificar);

        QVERIFY(row(a).boolean(QStringLiteral("invierno")));
        // The grid drops Sandals: one garment remains with Shorts, none without it.
        QCOMPARE(p->closet()->Largo_ropa, another ? 1 : 0);
        // The editor no longer shows a stored garment: it is empty, with no garment, no name, and
        // Delete and Modify off.
        QVERIFY(v->Nueva);
        QCOMPARE(v->shownGarment(), 0);
        QVERIFY(v->nombre_txt->text().isEmpty());
        QVERIFY(!v->Borrar->isEnabled() && !v->modificar->isEnabled());
        QCOMPARE(note(), QStringLiteral("Modification done"));
    }

    void deleteActsOnTheShownGarment()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Tie"), true, true, true, 1);
        const qint64 b = f.addGarment(p->closet()->Placardid, QStringLiteral("Belt"), true, true, true, 2);
        p->Mostrar_ropa(true);
        // Pressing the Belt with the outfit's Seleccion_rect_int as the second argument is the
        // step its comment calls putting it into the outfit, before the editor shows the Tie.
        f.press(EditorFixture::gridGarment(p, b), p->outfit()->Seleccion_rect_int); // the Belt into the outfit
        Visor *v = showGarment(a);
        QCOMPARE(v->shownGarment(), qint32(a));
        // This press makes the Belt the main window's Arrastre_cv while the editor still shows the
        // Tie.
        f.press(p->outfit()->prendas().front()); // a later press on the other garment, in the outfit
        QCOMPARE(p->closet()->Arrastre_cv->Ropa_id, qint32(b));
        click(v->Borrar);
        // Arrastre_cv must still exist after the delete, since its Ropa_id is read next.
        QVERIFY(p->closet()->Arrastre_cv);
        // The delete takes the garment shown in the editor, not the one pressed last: Arrastre_cv
        // is set back to the Tie.
        QCOMPARE(p->closet()->Arrastre_cv->Ropa_id, qint32(a)); // what the main window deletes
        QCOMPARE(note(), QStringLiteral("Cloth Deleted"));
        // Delete's notice sits at editorAt + (255, 500), left of where Add and Modify put theirs.
        QCOMPARE(notePlace(), editorAt + QPoint(255, 500));
        // The shown garment is gone, row and pictures; the other one is whole.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {a}), 0);
        QVERIFY(!QFile::exists(large(a)) && !QFile::exists(mini(a)));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {b}), 1);
        QVERIFY(QFile::exists(large(b)) && QFile::exists(mini(b)));
        // Only the Belt is left in the grid, at index 0.
        QCOMPARE(p->closet()->Largo_ropa, 1);
        QCOMPARE(p->closet()->ropa(0)->Ropa_id, qint32(b));
        QVERIFY(v->Nueva && !v->Borrar->isEnabled()); // emptied by the rebuild
    }

    void addWithoutAClosetStoresNothing()
    {
        // With no visible entry for guardarropa 1, the call that follows is marked with its own
        // comment as showing no closet.
        f.exec(QStringLiteral("UPDATE guardarropas_det SET visible='0' WHERE guardarropa_fk='1'"));
        p->Mostrar_placards(); // no closet shown
        // The grid's display, which empties the editor, is over before the drop.
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        Visor *v = editorWithPhotograph();
        click(v->Agregar);
        // This refusal is told as a dialog; no row and no notice follow.
        QCOMPARE(dialogText(), QStringLiteral("There is no closet to put the garment in."));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 0);
        QCOMPARE(note(), QString());
    }

    void unwritablePicturesLeaveTheTableAndTheEditorAsTheyWere_data()
    {
        QTest::addColumn<QString>("folder");
        // The thumbnails' row breaks the first folder written to; the large-pictures row lets the
        // thumbnail be written first, so that file must also be gone afterwards.
        QTest::newRow("the thumbnails' folder") << QStringLiteral("mini");
        QTest::newRow("the large pictures' folder, after the thumbnail") << QStringLiteral("grandes");
    }
    void unwritablePicturesLeaveTheTableAndTheEditorAsTheyWere()
    {
        QFETCH(QString, folder);
        const qint64 old = f.addGarment(p->closet()->Placardid, QStringLiteral("Old coat"), true, true, true, 2);
        p->Mostrar_ropa(true);
        const auto before = EditorFixture::pictureFiles();
        // The folder is moved aside and a plain file takes its name, so any write into that path
        // fails while the folder's contents stay safe in the kept folder.
        const QString broken = App().Directorio + QStringLiteral("/Cloth_database/") + folder;
        const QString kept = vst::test::newFolder(QStringLiteral("kept"));
        QVERIFY(QDir().rename(broken, kept + QStringLiteral("/folder")));
        QVERIFY(vst::test::writeFile(broken, "not a folder"));

        Visor *v = editorWithPhotograph();
        QTest::keyClicks(v->nombre_txt, QStringLiteral("Linen shirt"));
        QTest::keyClicks(v->notas_txt, QStringLiteral("for the beach"));
        click(v->Estrella_cv.at(3));
        const QColor colour = v->Ropa_color_visor->FillColor;
        click(v->Agregar);

        // The failure is reported in a dialog, and the table keeps only the old coat.
        QCOMPARE(dialogText(), QStringLiteral("The garment's pictures could not be written."));
        QCOMPARE(note(), QString()); // no "Cloth added"
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), 1);
        QCOMPARE(grid(), QList<qint32>{qint32(old)});
        // The plain file is removed and the folder moved back before the comparison, so that the
        // comparison covers the real picture folders.
        QVERIFY(QFile::remove(broken));
        QVERIFY(QDir().rename(kept + QStringLiteral("/folder"), broken));
        // Every picture file matches its state from before, including any thumbnail written before
        // the large picture failed.
        QCOMPARE(EditorFixture::pictureFiles(), before);
        // The form as the user left it, ready for another Add.
        QVERIFY(v->Nueva);
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("Linen shirt"));
        QCOMPARE(v->notas_txt->toPlainText(), QStringLiteral("for the beach"));
        QCOMPARE(v->Puntuacion, 3);
        QCOMPARE(v->Ropa_color_visor->FillColor, colour);
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        QVERIFY(v->Agregar->isEnabled());

        // The dialog is closed before the retry, so the next dialog check cannot see this one.
        vst::find<Problema>()->close();
        // With the folder back in place, the same unchanged form now adds the garment.
        click(v->Agregar);
        QCOMPARE(note(), QStringLiteral("Cloth added"));
        vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT * FROM ropa WHERE nombre=?"),
                                             {QStringLiteral("Linen shirt")});
        QCOMPARE(rs.count(), 1);
        const qint64 key = rs.integer(QStringLiteral("ropa_pk"));
        QCOMPARE(QImage(large(key), "JPEG").size(), QSize(640, 320));
        QCOMPARE(QImage(mini(key), "JPEG").size(), QSize(100, 50));
        // The new row, with score 3, is placed before the old coat, with score 2.
        QCOMPARE(grid(), (QList<qint32>{qint32(key), qint32(old)}));
    }

    void failedDeleteReportsNoSuccess()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Scarf"), true, true, true, 1);
        // The trigger aborts every DELETE on ropa.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON ropa BEGIN SELECT RAISE(ABORT, 'no'); END"));
        Visor *v = showGarment(a);
        click(v->Borrar);
        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo borrar la ropa!")});
        // The error is recorded once and no success notice follows it.
        QCOMPARE(note(), QString()); // no "Cloth Deleted" after the error
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {a}), 1);
        // Both picture files survive, since the row they belong to is still there.
        QVERIFY(QFile::exists(large(a)) && QFile::exists(mini(a)));
    }

    void aFreshEditorNeverWritesOverAStoredGarment()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Vest"), true, true, true, 1);
        p->Mostrar_ropa(true);
        // The main window's pointer names Vest, the garment a careless Modify could overwrite.
        QCOMPARE(p->closet()->Puntero_ropa, 0); // the grid's first garment is Vest
        const auto before = EditorFixture::pictureFiles();
        // Any existing editor is closed so that the next one is created from scratch.
        if (Visor *old = vst::find<Visor>())
            old->close();
        Visor *v = vst::win<Visor>();
        // What the camera hands in, then a colour from the palette.
        v->Imagen_carga = EditorFixture::solid({800, 600}, Qt::darkGreen);
        v->Foto_nueva();
        v->Resetea_editor();
        click(v->Ropa_color_visor);
        click(vst::find<Selector_color>()->Puntito.at(1));
        // A new garment's form offers Add but not Modify.
        QVERIFY(!v->modificar->isEnabled());
        QVERIFY(v->Agregar->isEnabled());
        // Called directly, bypassing the disabled button; the write that follows must still
        // refuse, returning false.
        v->modificar_Action();
        QVERIFY(!v->Modificar_ropa_db());
        QCOMPARE(row(a).text(QStringLiteral("nombre")), QStringLiteral("Vest"));
        // Neither Vest's row nor any picture changed, although the pointer named it.
        QCOMPARE(EditorFixture::pictureFiles(), before);
    }

    void emptiedEditorTakesTheMainWindowsSeasons_data()
    {
        QTest::addColumn<QList<bool>>("filter");
        QTest::addColumn<QList<bool>>("editor");
        // Each row maps the main window's season filter (summer, middle, winter) to the boxes the
        // emptied editor must check.
        QTest::newRow("winter only") << QList<bool>{false, false, true} << QList<bool>{false, false, true};
        QTest::newRow("summer and winter") << QList<bool>{true, false, true} << QList<bool>{true, false, true};
        // With no season filtered, the emptied editor checks all three.
        QTest::newRow("none: all three") << QList<bool>{false, false, false} << QList<bool>{true, true, true};
    }
    void emptiedEditorTakesTheMainWindowsSeasons()
    {
        QFETCH(QList<bool>, filter);
        QFETCH(QList<bool>, editor);
        p->closet()->Verano_btn->setChecked(filter[0]);
        p->closet()->Media_btn->setChecked(filter[1]);
        p->closet()->Invierno_btn->setChecked(filter[2]);
        // Set to 4 beforehand so the check below proves Limpia_visor resets it to 0.
        p->closet()->Puntero_ropa = 4;
        Visor *v = vst::win<Visor>();
        // Emptying the editor is what copies the filter's seasons into it.
        v->Limpia_visor();
        QCOMPARE((QList<bool>{v->Verano_chk->isChecked(), v->Media_chk->isChecked(), v->Invierno_chk->isChecked()}),
                 editor);
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QCOMPARE(v->windowTitle(), p->closet()->Placard_recordset.text(QStringLiteral("nombre")));
    }

    void editorReopensWhereItWasLeft()
    {
        // -1 means that no editor position has been recorded yet.
        QCOMPARE(p->Visor_arriba, -1);
        Visor *v = vst::win<Visor>();
        const QPoint first = v->geometry().topLeft();
        // Moving a hidden editor records nothing: Visor_arriba stays -1.
        v->move(333, 222); // hidden: nothing remembered
        QCOMPARE(p->Visor_arriba, -1);
        v->show();
        QVERIFY(vst::test::waitForExposed(v));
        // Once the editor is visible, moving it records its top in Visor_arriba and its left in
        // Visor_izquierda.
        v->setGeometry(QRect(QPoint(300, 200), v->size()));
        QCOMPARE(p->Visor_arriba, 200);
        QCOMPARE(p->Visor_izquierda, 300);
        v->close();
        // Delivers pending deferred deletions, so the closed editor is gone before vst::win<Visor>
        // is asked for one again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The editor returned here reopens at the recorded (300, 200).
        QCOMPARE(vst::win<Visor>()->geometry().topLeft(), QPoint(300, 200));
        // The first position differs from the remembered one, so the match above cannot be a
        // coincidence.
        QVERIFY(first != QPoint(300, 200));
    }

    void importPhotoMenu_data()
    {
        // The rows say whether the editor is visible and whether a file is chosen in the file
        // dialog.
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("hidden editor, a file chosen") << false << true;
        QTest::newRow("hidden editor, cancelled") << false << false;
        QTest::newRow("visible editor, a file chosen") << true << true;
    }
    void importPhotoMenu()
    {
        QFETCH(bool, visible);
        QFETCH(bool, chosen);
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Poncho"), true, true, true, 1);
        Visor *v = showGarment(a);
        v->setVisible(visible);
        // An empty answer stands for a cancelled file dialog.
        f.fake->fileDialogAnswer = chosen ? EditorFixture::jpegFile({500, 1000}, Qt::darkRed) : QString();
        // Calls the menu handler directly; landPictures then waits for the chosen file to land.
        App()._Menu_importar_Action();
        user_events::landPictures();
        QCOMPARE(f.fake->fileDialogs.size(), size_t(1));
        QCOMPARE(f.fake->fileDialogs[0].caption, QStringLiteral("Open your picture"));
        QCOMPARE(v->Nueva, !visible); // emptied first only while hidden
        QCOMPARE(v->isVisible(), visible || chosen);
        // A chosen 500 by 1000 file lands as 320 by 640; otherwise the emptied form's 300 by 300
        // picture, or the garment's own picture of that size when the editor stays visible.
        QCOMPARE(v->Imagen_completa.size(), chosen ? QSize(320, 640) : QSize(300, 300));
        // A photograph imported into the hidden, emptied editor is a new garment's and offers Add;
        // in the visible editor it changes the shown garment and offers Modify.
        QCOMPARE(v->Agregar->isEnabled(), chosen && !visible);
        QCOMPARE(v->modificar->isEnabled(), chosen && visible);
    }

    // A picture file handed in: 0 through File > Import Photo, 1 dropped on the
    // garment grid, 2 dropped on the editor, 3 through the editor's Open button.
    // Its decode is still under way when this returns.
    void startPicture(int way, const QString &file)
    {
        // Fetched before the switch because ways 2 and 3 act on the editor itself.
        Visor *v = vst::win<Visor>();
        switch (way) {
        case 0:
            f.fake->fileDialogAnswer = file;
            App()._Menu_importar_Action();
            break;
        case 1: {
            // The unique_ptr keeps the mime data alive for the whole drop and deletes it
            // afterwards.
            const std::unique_ptr<QMimeData> mime(EditorFixture::fileDrag(file));
            // Dropped at (20, 20) inside the grid's Ropa_rect_int.
            user_events::dropAt(p->closet()->Ropa_rect_int, mime.get(), QPoint(20, 20));
            break;
        }
        case 2: {
            const std::unique_ptr<QMimeData> mime(EditorFixture::fileDrag(file));
            // Dropped at the middle of the editor's width, 100 pixels from its top.
            user_events::dropAt(v, mime.get(), QPoint(v->width() / 2, 100));
            break;
        }
        // Way 3 and any larger value take the editor's Open button, with the file dialog answering
        // with the file.
        default:
            f.fake->fileDialogAnswer = file;
            QTest::mouseClick(v->Open_btn, Qt::LeftButton);
        }
    }
    // The same, on the main window (0 or 1), and the picture lands.
    void bringFromTheMainWindow(int way, const QString &file)
    {
        // Callers pass only ways 0 and 1 here.
        startPicture(way, file);
        // Waits until the started picture has landed.
        user_events::landPictures();
    }

    // A picture file is decoded away from the windows' thread: what the user types
    // meanwhile appears at once, and the picture lands after. Here a PNG of 16 bits
    // a channel past the byte bound (lowered), read row by row to the large size.
    void picturesAreDecodedOffTheWindowsThread_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("imported from the menu") << 0;
        QTest::newRow("dropped on the grid") << 1;
        QTest::newRow("dropped on the editor") << 2;
        QTest::newRow("opened in the editor") << 3;
    }
    void picturesAreDecodedOffTheWindowsThread()
    {
        QFETCH(int, way);
        const QColor colour(40, 90, 170);
        // At 8 bytes a pixel, 1000 by 500 takes 4,000,000 bytes when decoded whole.
        QImage deep(1000, 500, QImage::Format_RGBX64); // 4 MB when decoded whole
        deep.fill(colour);
        const QString file = vst::test::newFolder(QStringLiteral("deep")) + QStringLiteral("/deep.png");
        QVERIFY(deep.save(file, "PNG"));
        Visor *v = vst::win<Visor>();
        v->show();
        QVERIFY(!v->Agregar->isEnabled());
        // 2 << 20 is 2,097,152 bytes, about half of what a whole decode needs, so the file has to
        // be read row by row.
        vst::picture_reader::testing::setDecodedBytesBound(2 << 20);
        // The guard resets the bound when the scope ends, even when a check fails early.
        auto restore = qScopeGuard([] { vst::picture_reader::testing::setDecodedBytesBound(0); });
        // Locals are destroyed in reverse order, so the held decodes declared after the guard are
        // let go before the guard resets the bound.
        user_events::HeldDecodes held; // let go before the bound is put back

        startPicture(way, file);
        QVERIFY(v->isLoadingPicture());
        bool ran = false;
        // A zero-delay timer that fires while the decode is held proves that the windows' event
        // loop keeps turning.
        QTimer::singleShot(0, v, [&ran] { ran = true; });
        VST_TRY_VERIFY(ran);
        v->nombre_txt->setFocus();
        QTest::keyClicks(v->nombre_txt, QStringLiteral("Wool"));
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("Wool"));
        // Add stays off until the picture has landed, even with a name typed.
        QVERIFY(!v->Agregar->isEnabled());

        held.letGo();
        VST_TRY_VERIFY(!v->isLoadingPicture());
        QVERIFY(dialogText().isEmpty());
        QVERIFY(v->Agregar->isEnabled());
        // The 1000 by 500 PNG lands as 640 by 320, and its centre pixel (320, 160) keeps the fill
        // colour.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), colour));
    }

    // The later picture wins over a file still being decoded, and a window closed
    // meanwhile takes nothing.
    void theLaterPictureWins()
    {
        Visor *v = vst::win<Visor>();
        v->show();
        // A superseded decode leaves the hold and ends at its stop check: each later
        // picture is let go only once the one it superseded has ended, so that a
        // superseded picture that still landed would land last. The wait is well
        // within the hold's own minute, after which a decode not stopped goes on.
        user_events::HeldDecodes held(user_events::HeldDecodes::Superseded::Leave);
        const QColor red(200, 20, 20), blue(20, 20, 200), green(20, 180, 20);
        // Red is dropped on the grid first, then blue on the editor, which supersedes it.
        startPicture(1, EditorFixture::jpegFile({1000, 500}, red, QStringLiteral("red.jpg")));
        startPicture(2, EditorFixture::jpegFile({500, 1000}, blue, QStringLiteral("blue.jpg")));
        // One decode left under way means the superseded red one has ended.
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 1);
        held.letGo();
        user_events::landPictures();
        // Blue, 500 by 1000, lands as 320 by 640, and its centre is blue within a tolerance of 12.
        QCOMPARE(v->Imagen_completa.size(), QSize(320, 640));
        QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(160, 320), blue, 12));

        // A picture dropped while a file decodes.
        startPicture(1, EditorFixture::jpegFile({1000, 500}, red, QStringLiteral("red2.jpg")));
        // A 640 by 640 image dropped as a picture rather than a file; it wins over the red file
        // still decoding.
        const std::unique_ptr<QMimeData> picture(EditorFixture::pictureDrag(EditorFixture::solid({640, 640}, green)));
        QVERIFY(user_events::dropAt(v, picture.get(), QPoint(v->width() / 2, 100)));
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 1);
        held.letGo();
        user_events::landPictures();
        // The green picture is kept at its own 640 by 640 size.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 640));
        QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 320), green));

        // The editor closed while a dropped file decodes.
        startPicture(1, EditorFixture::jpegFile({1000, 500}, red, QStringLiteral("red3.jpg")));
        v->close();
        // Waits until no editor can be found before the held decode is let go.
        VST_TRY_VERIFY(!vst::find<Visor>());
        held.letGo();
        user_events::landPictures();
        QVERIFY(!vst::find<Visor>());
        // The decode that ended after the close neither reopened the editor nor raised a dialog.
        QVERIFY(dialogText().isEmpty());
    }

    // A picture opened for the garment the form shows lands only while the form
    // still shows it: a garment pressed meanwhile, or the form emptied by the main
    // window, takes nothing, and a Modify then keeps that garment's pictures.
    void aPictureOpenedForAGarmentLandsOnlyInIt_data()
    {
        // True presses Jeans during the decode; false empties the form with Limpia_visor.
        QTest::addColumn<bool>("anotherGarment"); // else the form emptied
        QTest::newRow("another garment pressed") << true;
        QTest::newRow("the form emptied") << false;
    }
    void aPictureOpenedForAGarmentLandsOnlyInIt()
    {
        QFETCH(bool, anotherGarment);
        const QColor jeans(30, 30, 160);
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 1);
        const qint64 b = f.addGarment(p->closet()->Placardid, QStringLiteral("Jeans"), true, true, true, 3, jeans);
        const auto before = EditorFixture::pictureFiles();
        Visor *v = showGarment(a);
        // The gate is reached once the file's decode starts and holds it until resume is released.
        vst::test::DecodeGate gate;
        startPicture(3, EditorFixture::jpegFile({1000, 500}, QColor(200, 40, 40)));
        // The timeout is whatever time is left for this test entry.
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // the file decoding, held
        if (anotherGarment)
            f.press(EditorFixture::gridGarment(p, b));
        else
            v->Limpia_visor(); // as the grid's display does
        gate.resume.release();
        // With no decodes under way, the processEvents that follows lets any result still queued
        // reach the editor before the checks.
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();

        QVERIFY(dialogText().isEmpty());
        // The opened picture was not taken, so neither Modify nor Add is offered.
        QVERIFY(!v->pictureChanged());
        QVERIFY(!v->modificar->isEnabled() && !v->Agregar->isEnabled());
        if (anotherGarment) {
            QCOMPARE(v->shownGarment(), qint32(b));
            // The editor still shows Jeans' own blue picture, not the red file.
            QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), jeans, 12));
            v->nombre_txt->setText(QStringLiteral("Jeans (worn)"));
            // Modify writes only the new name; the comparison at the end shows that the pictures
            // kept their bytes.
            click(v->modificar);
            QCOMPARE(row(b).text(QStringLiteral("nombre")), QStringLiteral("Jeans (worn)"));
        } else {
            QVERIFY(v->Nueva);
            // The emptied form's 300 by 300 picture, not the red file.
            QCOMPARE(v->Imagen_completa.size(), QSize(300, 300));
        }
        QCOMPARE(EditorFixture::pictureFiles(), before);
    }

    // A photo imported while the editor is hidden is a new garment's: a hover over
    // the grid meanwhile, which shows the hovered garment in the hidden editor,
    // neither takes it nor loses it.
    void aPhotoImportedIntoTheHiddenEditorStaysANewGarments()
    {
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 1);
        const auto before = EditorFixture::pictureFiles();
        p->Mostrar_ropa(true);
        Visor *v = vst::win<Visor>();
        // Hidden, so the import below counts as a new garment's photograph.
        v->hide();
        const QColor red(200, 40, 40);
        vst::test::DecodeGate gate;
        startPicture(0, EditorFixture::jpegFile({1000, 500}, red));
        // The photograph's decode is held at the gate while the hover happens.
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // the photo decoding, held
        user_events::sendEnter(EditorFixture::gridGarment(p, a));
        // The hover starts Reloj_ampliacion; the test stops it and calls its action directly
        // instead of waiting for it to fire.
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
        QCOMPARE(v->shownGarment(), qint32(a)); // the hover's garment, in the hidden editor
        gate.resume.release();
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();

        // Once released, the photograph lands as a new garment's: Nueva stays set, the picture has
        // changed and Add is on.
        QVERIFY(v->Nueva && v->pictureChanged());
        QVERIFY(v->Agregar->isEnabled() && !v->modificar->isEnabled());
        QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), red, 12));
        // Nothing is written until an Add, so the picture files are unchanged.
        QCOMPARE(EditorFixture::pictureFiles(), before);
    }

    void pictureFromTheMainWindowBringsTheEditorToTheFront_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("imported from the menu") << 0;
        QTest::newRow("dropped on the grid") << 1;
    }
    void pictureFromTheMainWindowBringsTheEditorToTheFront()
    {
        QFETCH(int, way);
        Visor *v = vst::win<Visor>();
        v->show();
        QVERIFY(vst::test::waitForExposed(v));
        // The main window is activated so that the editor starts behind it.
        p->activateWindow(); // the editor behind the main window
        QVERIFY(vst::test::waitForActive(p));
        bringFromTheMainWindow(way, EditorFixture::jpegFile({1000, 500}, Qt::darkBlue));
        QVERIFY(v->Agregar->isEnabled());
        // The landed picture brings the editor to the front and makes it the active window.
        QVERIFY(vst::test::waitForActive(v));
        QCOMPARE(QApplication::activeWindow(), v);
    }

    void unreadablePictureFromTheMainWindowIsReportedOverIt_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("editorOpen");
        QTest::newRow("imported, the editor hidden") << 0 << false;
        QTest::newRow("dropped on the grid, the editor hidden") << 1 << false;
        QTest::newRow("dropped on the grid, the editor open") << 1 << true;
    }
    void unreadablePictureFromTheMainWindowIsReportedOverIt()
    {
        QFETCH(int, way);
        QFETCH(bool, editorOpen);
        Visor *v = vst::win<Visor>();
        // At (3000, 2500) the editor is off the screen, so a dialog placed over the editor could
        // not be seen.
        v->setGeometry(QRect(QPoint(3000, 2500), v->size())); // off the screen
        v->setVisible(editorOpen);
        const QString broken = vst::test::newFolder() + QStringLiteral("/broken.jpg");
        // Text saved with a .jpg name that cannot decode as a picture.
        QVERIFY(vst::test::writeFile(broken, "this is no photograph"));
        bringFromTheMainWindow(way, broken);
        QCOMPARE(dialogText(), QStringLiteral("This picture could not be read."));
        const Problema *m = vst::find<Problema>();
        const QRect main = p->geometry();
        // The dialog is centred over the main window: for example, an 800 by 600 main window and a
        // 400 by 200 dialog give an offset of (200, 200).
        QCOMPARE(m->geometry().topLeft(),
                 main.topLeft() + QPoint((main.width() - m->width()) / 2, (main.height() - m->height()) / 2));
        // Reporting the error neither shows nor hides the editor.
        QCOMPARE(v->isVisible(), editorOpen);
    }

    // A PSD or PICT too large for the memory its reader may have is told as too
    // large, with its size and what is taken instead, not as a broken file.
    void aPictureTooLargeFromTheMainWindowIsToldAsSuch_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("told");
        const QString folder = vst::test::newFolder(QStringLiteral("large"));
        const QString pict = folder + QStringLiteral("/large.pict");
        const QString psd = folder + QStringLiteral("/large.psd");
        // These files carry only a header that declares their size.
        vst::test::writeFile(pict, crafted::headerOnlyPict(QSize(4300, 4300)));
        vst::test::writeFile(psd, crafted::headerOnlyPsd(QSize(8200, 5500), 4, 4));
        // The same advice is appended to both messages, after the size.
        const QString jpegTaken = QStringLiteral(" A baseline (not progressive) JPEG of the same size is taken: save "
                                                 "it as one in your picture program and use that file.");
        QTest::newRow("PICT, imported") << 0 << pict
                                        << QStringLiteral("This picture is too large to be read: 4300 by 4300 pixels.") + jpegTaken;
        QTest::newRow("PSD, dropped on the grid") << 1 << psd
                                                  << QStringLiteral("This picture is too large to be read: 8200 by 5500 pixels.") + jpegTaken;
    }
    void aPictureTooLargeFromTheMainWindowIsToldAsSuch()
    {
        QFETCH(int, way);
        QFETCH(QString, file);
        QFETCH(QString, told);
        bringFromTheMainWindow(way, file);
        QCOMPARE(dialogText(), told);
    }

    // The editor closed while a picture it was given is read: the read stops, its
    // reader killed at once, its share of the decoding budget given back.
    void closingTheEditorStopsItsPicturesRead()
    {
        const QString file = magick_files::write(QStringLiteral("slow.pict"), QSize(60, 40), "PICT", Qt::darkRed);
        // Atomic because the hook stores the process id while the test keeps polling it.
        std::atomic<pid_t> reader{0};
        magick_reads::testing::setWhenStarted([&reader](pid_t pid) {
            ::kill(pid, SIGSTOP); // reads nothing more until it is killed
            reader = pid;
        });
        // At scope end the hook is removed and any reader still alive is killed, even after a
        // failed check.
        const auto unhook = qScopeGuard([&reader] {
            magick_reads::testing::setWhenStarted({});
            if (reader.load() > 0)
                ::kill(reader.load(), SIGKILL); // whatever failed, the read ends
        });
        Visor *v = vst::win<Visor>();
        v->show();
        QVERIFY(vst::test::waitForExposed(v));
        startPicture(0, file);
        VST_TRY_VERIFY(reader.load() > 0);
        v->close();
        // kill with signal 0 fails with ESRCH only once no such process exists anymore, that is,
        // once the reader was killed and reaped.
        VST_TRY_VERIFY(::kill(reader.load(), 0) != 0 && errno == ESRCH);
        // The read's share of the decoding budget has been given back.
        VST_TRY_COMPARE(vst::picture_reader::testing::heldNow(), 0);
        // All decodes must end before the time left for this entry runs out.
        QVERIFY(vst::PictureLoader::waitForDecodes(QDeadlineTimer(vst::test::entryTimeLeftMs())));
    }

    void cameraMenuEmptiesAHiddenEditor_data()
    {
        // Whether the editor is visible when the camera menu is used.
        QTest::addColumn<bool>("visible");
        QTest::newRow("hidden") << false;
        QTest::newRow("visible") << true;
    }
    void cameraMenuEmptiesAHiddenEditor()
    {
        QFETCH(bool, visible);
        const qint64 a = f.addGarment(p->closet()->Placardid, QStringLiteral("Hat"), true, true, true, 1);
        Visor *v = showGarment(a);
        v->setVisible(visible);
        App()._Menu_camara_Action();
        QCOMPARE(v->Nueva, !visible);
        // Only a hidden editor is emptied; a visible one keeps showing the Hat.
        QCOMPARE(v->shownGarment(), visible ? qint32(a) : 0);
    }
};

// Comes from TestMain.h; the .moc include after it is needed because the class declares Q_OBJECT
// in this .cpp file.
VESTORIA_TEST(TestVisorGarment)
#include "tst_visor_garment.moc"
