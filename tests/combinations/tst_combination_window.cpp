/*
 * Drives the outfit area's combination workflow through the main window the way a user would, then
 * checks the widgets against the rows the combination store reads back. The workflow covers
 * placing garments from the grid, naming and saving, cleaning, reopening from the list, modifying,
 * deleting and picking dates. Each test starts from a fresh fixture holding the kWoman wardrobe
 * with four garments and an opened main window, and finishes it afterwards. Failed writes are
 * forced with SQL triggers that abort one insert, update or delete. The error message and the
 * stored rows are then compared with what existed before the attempt.
 */
#include "OutfitFixture.h"
#include "TestMain.h"
#include "Waits.h"

#include "combinations/CombinationStore.h"
#include "combinations/EventStore.h"
#include "shared/ui/WindowLayout.h"
#include "shared/Mensajecito.h"
#include "wardrobes/Sex.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace outfit_test;

namespace {

// Frame colour expected on grid garments that belong to the combination open in the area; other
// garments keep a black frame.
const QColor kCombined(240, 216, 166);

QString note()
{
    // Returns text only while a note exists and is visible, so a hidden leftover note reads as no
    // note at all.
    const Mensajecito *m = vst::find<Mensajecito>();
    return m && m->isVisible() ? m->Mensaje_txt->text() : QString();
}

int rows(const QString &sql, const QVariantList &binds)
{
    // Counts the records a bound query returns, used to see what a saved, deleted or refused write
    // left in the tables.
    vst::RecordSet rs = App().Db->select(sql, binds);
    return rs.count();
}

void clickRow(QTableWidget *list, int row)
{
    // Clicks the centre of the row's first cell on the viewport, so the row is picked through a
    // real mouse event rather than by setting the selection directly.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestCombinationWindow : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    // Main window opened by the fixture in init; reassigned when a test closes all windows and
    // opens it again.
    Principal *p = nullptr;
    // Row keys of the four garments added in init, kept to compare stored placements and to delete
    // garments from the closet.
    qint64 coat = 0, hat = 0, scarf = 0, belt = 0;

    // Coat at (30, 40), the hat low on the area (its bottom at 477, below the
    // area's 398), the scarf beside the coat.
    void compose()
    {
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(30, 40));
        // The order of these calls is the order of prendas() and of the stored placements: 0 coat,
        // 1 hat, 2 scarf, which later index checks rely on.
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(200, 380));
        placeFromGrid(p, QStringLiteral("Scarf"), QPoint(300, 40));
    }

    // Names the combination as the user does (a key in the field switches the
    // button on) and presses the button.
    qint32 saveAs(const QString &name)
    {
        p->outfit()->combinacion_txt->setText(name);
        // End adds no text but still delivers a key event to the field, which setText alone does
        // not.
        QTest::keyClick(p->outfit()->combinacion_txt, Qt::Key_End);
        p->outfit()->Comb_grabar_btn->click();
        // After a save or modify this holds the stored header key; it stays as it was when the
        // write is refused.
        return p->outfit()->Combinaciones_enc_id;
    }

private slots:
    void init()
    {
        f.start(kWoman);
        coat = f.addGarment(kWoman, kPlacard, QStringLiteral("Coat"), true, true, true, 5, QSize(100, 75));
        hat = f.addGarment(kWoman, kPlacard, QStringLiteral("Hat"), true, true, true, 4, QSize(60, 90));
        scarf = f.addGarment(kWoman, kPlacard, QStringLiteral("Scarf"), true, true, true, 3, QSize(80, 40));
        belt = f.addGarment(kWoman, kPlacard, QStringLiteral("Belt"), true, true, true, 2, QSize(80, 40));
        p = f.open();
        QVERIFY(p);
    }
    void cleanup() { f.finish(); }

    void saveCleanReopen()
    {
        compose();
        QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Sunday"));
        QTest::keyClicks(p->outfit()->Combinacion_notas_txt, QStringLiteral("Lunch"));
        // Queues day 20 on the fake calendar; the click on the date label opens it, and only the
        // day changes while the 10:30 time of day is kept.
        pickDay(*f.fake, 20);
        QTest::mouseClick(p->outfit()->Modificado_txt, Qt::LeftButton);
        QCOMPARE(p->outfit()->Fecha_combinacion, vst::Date(2026, 12, 20, 10, 30));
        // The label shows the short date only, without the time.
        QCOMPARE(p->outfit()->Modificado_txt->text(), vst::Date(2026, 12, 20).shortDate());
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled());

        p->outfit()->Comb_grabar_btn->click();
        const qint32 key = p->outfit()->Combinaciones_enc_id;
        QVERIFY(key > 0);
        // No error message reached the fake's message list.
        QVERIFY(f.fake->messages.isEmpty());
        QCOMPARE(note(), QStringLiteral("Combination saved"));
        // 50 pixels below the button's top-left corner.
        QCOMPARE(vst::find<Mensajecito>()->pos(),
                 p->content()->mapToGlobal(vst::layout::windowPos(p->outfit()->Comb_grabar_btn)) + QPoint(0, 50));
        // After a save the button stays off until something changes, and from now on it means
        // modify.
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Modify"));
        QVERIFY(p->outfit()->Comb_borrar_btn->isEnabled() && p->outfit()->Evento_nuevo_btn->isEnabled());
        // List rows read as name|date|notes; the new combination is listed and already selected.
        QCOMPARE(rowsOf(p->outfit()->Combinaciones_list),
                 QStringList{QStringLiteral("Sunday|2026-12-20 10:30:00|Lunch")});
        QCOMPARE(selectedRow(p->outfit()->Combinaciones_list), 0);
        // The hat at index 1 is stored at its placed (200, 380) even though its bottom overhangs
        // the area.
        const auto stored = combination::placements(*App().Db, key);
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(QPoint(stored[1].izquierda, stored[1].arriba), QPoint(200, 380));

        // Cleaning resets to a new combination, with the date back to Hoy rather than the picked
        // 20th and the list emptied.
        p->outfit()->Comb_limpiar_btn->click();
        QVERIFY(p->outfit()->prendas().empty());
        QCOMPARE(p->outfit()->Combinaciones_enc_id, 0);
        QVERIFY(p->outfit()->combinacion_txt->text().isEmpty() && p->outfit()->Combinacion_notas_txt->toPlainText().isEmpty());
        QCOMPARE(p->outfit()->Fecha_combinacion, p->Hoy);
        QCOMPARE(p->outfit()->Modificado_txt->text(), p->Hoy.shortDate());
        QVERIFY(p->outfit()->Seleccion_mensaje_fondo->isVisible() && !p->outfit()->Manda_mail_btn->isVisible());
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled() && !p->outfit()->Comb_borrar_btn->isEnabled());
        QVERIFY(!p->outfit()->Comb_imprimir_btn->isEnabled() && !p->outfit()->Evento_nuevo_btn->isEnabled());
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Save"));
        QCOMPARE(p->outfit()->Combinaciones_list->rowCount(), 0);
        // Grid frames lose the combined colour once no combination is open.
        QCOMPARE(p->closet()->ropa(0)->frameColour(), QColor(Qt::black));

        // The scarf leaves the closet; the combination keeps its row.
        f.exec(QStringLiteral("DELETE FROM ropa WHERE ropa_pk=?"), {scarf});
        // The first click shows the list panel in place of the closet placard and loads the list.
        p->outfit()->Combinaciones_btn->click();
        QCOMPARE(p->outfit()->Combinaciones_btn->text(), QStringLiteral("Hide combinations"));
        QVERIFY(p->outfit()->Combinaciones_cont->isVisible() && !p->closet()->Grand_placard_cont->isVisible());
        clickRow(p->outfit()->Combinaciones_list, 0);

        QCOMPARE(p->outfit()->Combinaciones_enc_id, key);
        QCOMPARE(p->outfit()->combinacion_txt->text(), QStringLiteral("Sunday"));
        QCOMPARE(p->outfit()->Combinacion_notas_txt->toPlainText(), QStringLiteral("Lunch"));
        QCOMPARE(p->outfit()->Fecha_combinacion, vst::Date(2026, 12, 20, 10, 30));
        QCOMPARE(p->outfit()->Modificado_txt->text(), vst::Date(2026, 12, 20).shortDate());
        // The scarf is left out; the arrangement (40 to 477) is squeezed into 398.
        QCOMPARE(p->outfit()->seleccionKeys(), (std::vector<qint32>{qint32(coat), qint32(hat)}));
        // Worked: the hat's bottom at 477 overshoots 398 by 79, and 380 less 79 gives 301; the
        // coat's top at 40 ends at 0, while the left offsets 30 and 200 stay.
        QCOMPARE(offsets(p), (QList<QPoint>{{30, 0}, {200, 301}}));
        // The reopened coat is drawn at 107x82, against the 100x75 given to it in init.
        QCOMPARE(p->outfit()->prendas()[0]->size(), QSize(107, 82));
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Modify"));
        // A reopened combination also enables print, which the fresh save above did not check.
        QVERIFY(p->outfit()->Comb_borrar_btn->isEnabled() && p->outfit()->Evento_nuevo_btn->isEnabled() && p->outfit()->Comb_imprimir_btn->isEnabled());
        QVERIFY(!p->outfit()->Seleccion_mensaje_fondo->isVisible() && p->outfit()->Manda_mail_btn->isVisible());
        // The events strip shows; the event detail panel stays hidden until an event is opened or
        // created.
        QVERIFY(p->outfit()->Rectangulo_eventos_list->isVisible() && !p->outfit()->Rectangulo_evento_detalle->isVisible());
        // Coat and hat share the saved combination; the belt does not.
        QCOMPARE(gridGarment(p, QStringLiteral("Coat"))->frameColour(), kCombined);
        QCOMPARE(gridGarment(p, QStringLiteral("Hat"))->frameColour(), kCombined);
        QCOMPARE(gridGarment(p, QStringLiteral("Belt"))->frameColour(), QColor(Qt::black));
        QCOMPARE(selectedRow(p->outfit()->Combinaciones_list), 0);
    }

    // With every stored garment gone, the reopened combination shows the empty-area placeholder
    // yet still counts as open: delete, new event and print stay on.
    void reopeningACombinationWhoseGarmentsAreAllGone()
    {
        placeFromGrid(p, QStringLiteral("Belt"), QPoint(10, 10));
        saveAs(QStringLiteral("Belted"));
        p->outfit()->Comb_limpiar_btn->click();
        f.exec(QStringLiteral("DELETE FROM ropa WHERE ropa_pk=?"), {belt});
        p->outfit()->Combinaciones_btn->click();
        clickRow(p->outfit()->Combinaciones_list, 0);
        QVERIFY(p->outfit()->prendas().empty());
        QVERIFY(p->outfit()->Seleccion_mensaje_fondo->isVisible() && !p->outfit()->Manda_mail_btn->isVisible());
        QVERIFY(p->outfit()->Comb_borrar_btn->isEnabled() && p->outfit()->Evento_nuevo_btn->isEnabled() && p->outfit()->Comb_imprimir_btn->isEnabled());
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
    }

    void modifyWritesTheSameCombinationAgain()
    {
        // A second press of the button updates the open combination instead of inserting one: the
        // renamed header, the removed scarf and the moved coat all land on the same key.
        compose();
        const qint32 key = saveAs(QStringLiteral("First"));
        QTest::keyClick(p->outfit()->combinacion_txt, Qt::Key_End);
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled()); // any key switches it on
        QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("!"));
        // prendas()[2] is the scarf, in compose order; dropping it on the closet's trash takes it
        // out of the area.
        QCOMPARE(dragPlaced(p->outfit()->prendas()[2], QPoint(5, 5), p->closet()->Tacho_cv, QPoint(5, 5)), 1);
        // The coat is grabbed 5 pixels in and dropped at (60, 70) of the inner area rectangle, so
        // its top-left lands at (55, 65).
        QCOMPARE(dragPlaced(p->outfit()->prendas()[0], QPoint(5, 5), p->outfit()->Seleccion_rect_int, QPoint(60, 70)), 1);
        p->outfit()->Comb_grabar_btn->click();
        QCOMPARE(note(), QStringLiteral("Modification done"));
        QCOMPARE(p->outfit()->Combinaciones_enc_id, key);
        QCOMPARE(combination::header(*App().Db, key)->nombre, QStringLiteral("First!"));
        // Exactly the garments placed now: the hat where it was, the coat moved.
        const auto stored = combination::placements(*App().Db, key);
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0].ropaId, qint32(hat));
        QCOMPARE(stored[1].ropaId, qint32(coat));
        QCOMPARE(QPoint(stored[1].izquierda, stored[1].arriba), QPoint(60, 70) - QPoint(5, 5)); // grabbed at (5, 5)
        // The header was rewritten in place, so there is still a single header row.
        QCOMPARE(rows(QStringLiteral("SELECT * FROM combinaciones_enc"), {}), 1);
    }

    void emptyNameRule_data()
    {
        // A name that is empty or only spaces becomes the default name; any other text is stored
        // untrimmed. The modify row saves under a name first, so its second saveAs goes through
        // the modify path.
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("save, empty") << false << "" << "Combination without name";
        QTest::newRow("save, spaces") << false << "   " << "Combination without name";
        QTest::newRow("save, spaces kept around a name") << false << " Hi " << " Hi ";
        QTest::newRow("modify, spaces") << true << "  " << "Combination without name";
    }
    void emptyNameRule()
    {
        QFETCH(bool, modify);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(0, 0));
        if (modify)
            saveAs(QStringLiteral("Named"));
        saveAs(typed);
        // The default name is written back into the field as well as into the header.
        QCOMPARE(p->outfit()->combinacion_txt->text(), stored);
        QCOMPARE(combination::header(*App().Db, p->outfit()->Combinaciones_enc_id)->nombre, stored);
        // At the area's top-left corner: offsets 0.
        const auto placed = combination::placements(*App().Db, p->outfit()->Combinaciones_enc_id);
        QCOMPARE(QPoint(placed[0].izquierda, placed[0].arriba), QPoint(0, 0));
    }

    // A picked date switches the button on for a saved combination only; closing
    // the calendar keeps the date.
    void datePicking()
    {
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(0, 0));
        // The button is forced off so that the check below measures only the effect of the date
        // pick on an unsaved combination.
        p->outfit()->Comb_grabar_btn->setEnabled(false);
        pickDay(*f.fake, 3);
        QTest::mouseClick(p->outfit()->Modificado_txt, Qt::LeftButton);
        // Day 3 replaces the day; the 10:30 time of day stays.
        QCOMPARE(p->outfit()->Fecha_combinacion, vst::Date(2026, 12, 3, 10, 30));
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
        saveAs(QStringLiteral("Dated"));
        // The header's modificado takes the picked date, not the moment of saving.
        QCOMPARE(combination::header(*App().Db, p->outfit()->Combinaciones_enc_id)->modificado, vst::Date(2026, 12, 3, 10, 30));
        // 0 makes the fake close the calendar without a pick; the date and the button stay as they
        // were.
        pickDay(*f.fake, 0);
        QTest::mouseClick(p->outfit()->Modificado_txt, Qt::LeftButton);
        QCOMPARE(p->outfit()->Fecha_combinacion, vst::Date(2026, 12, 3, 10, 30));
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
        pickDay(*f.fake, 4);
        QTest::mouseClick(p->outfit()->Modificado_txt, Qt::LeftButton);
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled());
        // One modal calendar opened per click on the date label, three in all.
        QCOMPARE(f.fake->modalTitles.size(), 3);
    }

    void deleteTakesTheCombinationAway()
    {
        // Deleting removes the header, its garment rows and its events, then resets the area as
        // Clean does while leaving the list panel open.
        compose();
        const qint32 key = saveAs(QStringLiteral("Doomed"));
        QVERIFY(combination::addEvent(*App().Db, key, {QStringLiteral("Party"), QString(), vst::Date(2026, 1, 1)}));
        p->outfit()->Combinaciones_btn->click();
        // Loads the open combination's event into the events list, so the zero count after the
        // delete shows that the delete cleared the list.
        p->outfit()->Cargar_eventos();
        p->outfit()->Comb_borrar_btn->click();
        QCOMPARE(note(), QStringLiteral("Combination deleted"));
        QCOMPARE(rows(QStringLiteral("SELECT * FROM combinaciones_enc WHERE combinacion_pk=?"), {key}), 0);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM combinaciones_det WHERE combinaciones_enc_fk=?"), {key}), 0);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM eventos WHERE combinacion_fk=?"), {key}), 0);
        QCOMPARE(p->outfit()->Combinaciones_enc_id, 0);
        QVERIFY(p->outfit()->prendas().empty());
        // The list panel stays, reloaded.
        QVERIFY(p->outfit()->Combinaciones_cont->isVisible());
        QCOMPARE(p->outfit()->Combinaciones_list->rowCount(), 0);
        QCOMPARE(p->outfit()->Eventos_list->rowCount(), 0);
        QVERIFY(!p->outfit()->Comb_borrar_btn->isEnabled() && !p->outfit()->Comb_grabar_btn->isEnabled());
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Save"));
        QCOMPARE(gridGarment(p, QStringLiteral("Coat"))->frameColour(), QColor(Qt::black));
    }

    // A refused write shows its message, and no success.
    void failures_data()
    {
        // Each row names the trigger timing and table to refuse, the button to press, and the
        // exact message expected.
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("save") << "BEFORE INSERT ON combinaciones_enc" << "save"
                              << "¡ERROR! ¡No se pudo cargar el encabezado!";
        QTest::newRow("save, garment rows") << "BEFORE INSERT ON combinaciones_det" << "save"
                                            << "¡ERROR! ¡No se pudo cargar el nuevo detalle!";
        QTest::newRow("modify") << "BEFORE UPDATE ON combinaciones_enc" << "modify"
                                << "¡ERROR! ¡No se pudo modificar la combinacion!";
        QTest::newRow("delete") << "BEFORE DELETE ON eventos" << "delete" << "¡ERROR! ¡No se pudo borrar el evento!";
    }
    void failures()
    {
        QFETCH(QString, refused);
        QFETCH(QString, button);
        QFETCH(QString, message);
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(0, 0));
        qint32 key = 0;
        // For modify and delete, a combination with one event is stored first and reopened from
        // the list in a new window; the typed x makes the button clickable again.
        if (button != QLatin1String("save")) {
            key = saveAs(QStringLiteral("Stored"));
            QVERIFY(combination::addEvent(*App().Db, key, {QStringLiteral("Party"), QString(), vst::Date(2026, 1, 1)}));
            vst::registry::closeAll(); // the success note
            // p now points at the newly opened window.
            p = f.open();
            p->outfit()->Combinaciones_btn->click();
            clickRow(p->outfit()->Combinaciones_list, 0);
            QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("x"));
        }
        // The trigger aborts the chosen statement with RAISE(ABORT), so that one write fails.
        f.exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(refused));
        (button == QLatin1String("delete") ? p->outfit()->Comb_borrar_btn : p->outfit()->Comb_grabar_btn)->click();
        // Exactly one error message, in the program's own wording.
        QCOMPARE(f.fake->messages, QStringList{message});
        QVERIFY(note().isEmpty());
        // Nothing changed: the area and its combination as they were, ready for
        // another try.
        QCOMPARE(p->outfit()->Combinaciones_enc_id, key);
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled());
        // With key 0 (plain save) the tables must be empty, so a refused garment-row insert leaves
        // no header behind either; otherwise the one header row and the one garment row survive,
        // also when deleting the event was refused.
        QCOMPARE(rows(QStringLiteral("SELECT * FROM combinaciones_enc"), {}), key ? 1 : 0);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM combinaciones_det"), {}), key ? 1 : 0);
    }

    void listShowsTheCurrentWardrobeNewestFirst()
    {
        vst::Db &db = *App().Db;
        combination::saveNew(db, {QStringLiteral("Older"), QString(), vst::Date(2026, 1, 5)}, kWoman, {});
        // Stored under wardrobe 5, not kWoman, so it must stay out of the list until the wardrobe
        // is switched.
        combination::saveNew(db, {QStringLiteral("Elsewhere"), QString(), vst::Date(2026, 1, 9)}, 5, {});
        combination::saveNew(db, {QStringLiteral("Newer"), QStringLiteral("n"), vst::Date(2026, 2, 1)}, kWoman, {});
        p->outfit()->Combinaciones_btn->click();
        QCOMPARE(rowsOf(p->outfit()->Combinaciones_list),
                 (QStringList{QStringLiteral("Newer|2026-02-01 00:00:00|n"), QStringLiteral("Older|2026-01-05 00:00:00|")}));
        QCOMPARE(p->outfit()->Combinaciones_list->horizontalHeaderItem(0)->text(), QStringLiteral("Combination"));
        QCOMPARE(p->outfit()->Combinaciones_list->horizontalHeaderItem(2)->text(), QStringLiteral("Notes"));
        // The date column keeps a fixed 80-pixel width.
        QCOMPARE(p->outfit()->Combinaciones_list->columnWidth(1), 80);
        // Showing the list selects nothing.
        QCOMPARE(selectedRow(p->outfit()->Combinaciones_list), -1);
        // Hiding does not reload; showing again does.
        p->outfit()->Combinaciones_btn->click();
        QVERIFY(!p->outfit()->Combinaciones_cont->isVisible() && p->closet()->Grand_placard_cont->isVisible());
        combination::saveNew(db, {QStringLiteral("Newest"), QString(), vst::Date(2026, 3, 1)}, kWoman, {});
        // Still two rows: the new save did not refresh the hidden list.
        QCOMPARE(p->outfit()->Combinaciones_list->rowCount(), 2);
        p->outfit()->Combinaciones_btn->click();
        QCOMPARE(p->outfit()->Combinaciones_list->rowCount(), 3);

        // Rows painted alternately, the selected one in sand, the text black.
        clickRow(p->outfit()->Combinaciones_list, 0);
        // The viewport is grabbed after the click so the selected row's painting is included; each
        // colour is sampled just inside the bottom-right corner of the notes cell.
        const QImage shot = p->outfit()->Combinaciones_list->viewport()->grab().toImage();
        const auto fill = [&](int row) {
            const QRect r = p->outfit()->Combinaciones_list->visualRect(p->outfit()->Combinaciones_list->model()->index(row, 2));
            return shot.pixelColor(r.right() - 3, r.bottom() - 2);
        };
        // Row 0 is selected; rows 1 and 2 show the two alternating fills.
        QCOMPARE(fill(0), QColor(239, 216, 167));
        QCOMPARE(fill(1), QColor(255, 254, 249));
        QCOMPARE(fill(2), QColor(255, 248, 230));

        // The wardrobe switch lists the other wardrobe's combinations.
        p->Sexo_btn->click();
        QVERIFY(vst::find<Sex>());
        vst::find<Sex>()->Mujer_segundo->click();
        QCOMPARE(rowsOf(p->outfit()->Combinaciones_list), QStringList{QStringLiteral("Elsewhere|2026-01-09 00:00:00|")});
    }

    // The name column keeps half the list's width as the window's size changes;
    // the date keeps its 80 pixels and the notes take the rest.
    void listColumnsFollowTheWindowsSize_data()
    {
        QTest::addColumn<QSize>("grow");
        QTest::addColumn<bool>("listShownFirst");
        // Each row gives the width and height to add to the window and whether the list is shown
        // before or after resizing; the zero row checks the design size.
        QTest::newRow("wider, list shown") << QSize(300, 0) << true;
        QTest::newRow("wider and higher, list shown after") << QSize(176, 150) << false;
        QTest::newRow("back to the design size") << QSize(0, 0) << true;
    }
    void listColumnsFollowTheWindowsSize()
    {
        QFETCH(QSize, grow);
        QFETCH(bool, listShownFirst);
        QTableWidget *list = p->outfit()->Combinaciones_list;
        // The list's width before any resize, the base from which the expected width grows.
        const int designWidth = list->width();
        if (listShownFirst)
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        // Growing one extra pixel and shrinking back makes a real size change, and so a layout
        // pass, even when grow is zero.
        p->resize(p->size() + grow + QSize(1, 0));
        p->resize(p->size() - QSize(1, 0));
        if (!listShownFirst)
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        // Retried until the list shows, before any column is measured.
        VST_TRY_VERIFY(list->isVisible());
        QCOMPARE(list->width(), designWidth + grow.width());
        // Half of the list's width, not of the viewport's; the notes column takes up the
        // difference, so the three columns fill the viewport exactly.
        QCOMPARE(list->columnWidth(0), list->width() / 2);
        QCOMPARE(list->columnWidth(1), 80);
        QCOMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
    }
};

// The moc output included after this line supplies the meta-object code QTest needs to find the
// private slots of a class declared in a .cpp file.
VESTORIA_TEST(TestCombinationWindow)
#include "tst_combination_window.moc"
