/*
 * Drives the main window, Principal, through Qt Test with a WardrobeFixture whose fake object
 * supplies the screen rectangle and records messages and quit calls. Each test calls f.start with
 * a wardrobe, may add garments or change tables through SQL, and then calls f.open to get the
 * window. cleanup calls f.finish after every test. The tests check the designed geometry, the
 * placard strip on the left and the garment grid beside it. The grid is rebuilt either at once or
 * later through Reloj_mostrar_ropa, with a wait cursor in the meantime. Wheel and hover input goes
 * through user_events helpers, and the VST_TRY_ macros wait until a deferred step has finished.
 */
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "app/MenuBar1.h"
#include "shared/ui/WindowLayout.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QSpontaneKeyEvent>

using vst::layout::windowRect;

namespace {

// Wardrobe 4 is a woman's: its first placards are 59 (Designer Tops), 40, 63, 42.
constexpr int kWoman = 4;

// A wheel turn marked as coming from the window system travels up to the
// containers when the control ignores it.
using user_events::sendWheel;
using user_events::sendEnter;
using user_events::sendLeave;

} // namespace

// Qt Test runs each private slot as a test function. The single fixture member f is shared by all
// of them, so every test must start it and cleanup must finish it.
class TestPrincipal : public QObject {
    Q_OBJECT

    WardrobeFixture f;

private slots:
    // Qt Test calls cleanup after every test function and every data row, so each f.start in a
    // test is paired with f.finish even when a QCOMPARE returns early.
    void cleanup() { f.finish(); }

    // Both rows assume the 1024 by 650 content size checked in opening. On 1280 by 800 the window
    // is centred at ((1280 - 1024) / 2, (800 - 650) / 2) = (128, 75). On 1024 by 700, plain
    // centring would give a top of 25, but the expected 50 shows the top is kept at 50 or lower on
    // the screen.
    void opensCentredOnTheMainScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << QPoint(128, 75);
        QTest::newRow("1024x700: not above 50") << QRect(0, 0, 1024, 700) << QPoint(0, 50);
    }
    // The fake screen is set after f.start but before vst::win is asked for the window, so the
    // position read back follows that rectangle.
    void opensCentredOnTheMainScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, position);
        f.start(kWoman);
        f.fake->screen = screen;
        Principal *p = vst::win<Principal>();
        // pos() is read without showing the window; the next line checks that making it does not
        // show it.
        QCOMPARE(p->pos(), position);
        QVERIFY(!p->isVisible()); // its callers show it
    }

    // The timers are inspected through vst::win before f.open returns the window, so their
    // intervals are still the ones they were started with.
    void opening()
    {
        MenuBar1::instance(); // the program's menus exist before its first window
        f.start(kWoman);
        // Weather after 1 s, update check after 10 s, both started with the window:
        // read right after it is made, before any event could let them fire.
        Principal *made = vst::win<Principal>();
        // Both start timers must be single-shot, so the weather and update checks each run once
        // per window.
        QVERIFY(made->Reloj_clima->isActive() && made->Reloj_clima->isSingleShot());
        QCOMPARE(made->Reloj_clima->interval(), 1000);
        QVERIFY(made->Reloj_actualizador->isActive() && made->Reloj_actualizador->isSingleShot());
        QCOMPARE(made->Reloj_actualizador->interval(), 10000);
        // Reloj_quit starts idle; quitTimerQuits starts it by hand.
        QVERIFY(!made->Reloj_quit->isActive());
        Principal *p = f.open();
        // f.open hands back the window already made above instead of making a second one.
        QCOMPARE(p, made);
        QCOMPARE(p->windowTitle(), QStringLiteral("Vestoria - Women - First Wardrobe"));
        QCOMPARE(p->Regalo_txt->text(), QStringLiteral("A wardrobe of my own"));
        QCOMPARE(p->Hoy, vst::Date(2026, 12, 12, 10, 30));
        // The outfit's combination and event dates both start at the window's Hoy, and the
        // Modificado label shows only its date part.
        QCOMPARE(p->outfit()->Fecha_combinacion, p->Hoy);
        QCOMPARE(p->outfit()->Fecha_evento, p->Hoy);
        QCOMPARE(p->outfit()->Modificado_txt->text(), vst::Date(2026, 12, 12).shortDate());
        QCOMPARE(p->content()->size(), QSize(1024, 650));
        QVERIFY(!p->menuBar()->actions().isEmpty());
        // The window's menu bar starts with the menu actions of the shared MenuBar1, not menus of
        // its own.
        QCOMPARE(p->menuBar()->actions().first(), MenuBar1::instance().menus().front()->menuAction());
        // The templates are gone: the arrays hold only what the strip and grid made.
        QCOMPARE(p->outfit()->Prenda_cv.size(), 0);
        QCOMPARE(p->closet()->Ropa_cv.size(), 0);
        // One placard icon is made per row of Placard_recordset.
        QCOMPARE(p->closet()->placard_cv.size(), p->closet()->Placard_recordset.count());
        QVERIFY(!p->closet()->Grand_placard_cont->findChild<Ropa_cv *>());
        // The centred items.
        QCOMPARE(windowRect(p->closet()->fondo_ropa_cv).topLeft(), QPoint(205, 120));
        QCOMPARE(windowRect(p->closet()->Mensaje_fondo_ropa).topLeft(), QPoint(242, 340));
        QCOMPARE(windowRect(p->outfit()->Combinaciones_cont).topLeft(), QPoint(20, 20));
        QCOMPARE(windowRect(p->outfit()->Rectangulo_evento_detalle).top(), 535);
        // With integer division (617 - 78) / 2 is 269, so the expected top is 289. The 20 and 617
        // are the top and height of Grand_seleccion_cont in the design table.
        QCOMPARE(windowRect(p->outfit()->Seleccion_mensaje_fondo).top(), 20 + (617 - 78) / 2);
        // The background covers any window up to 2560 by 1600.
        QCOMPARE(p->Fondo_cv->geometry(), QRect(0, 0, 2560, 1600));
    }

    // Each row names a child widget by objectName, its rectangle in window coordinates and whether
    // it is visible once the window is open. The row's tag doubles as the name, and shown defaults
    // to true.
    void designLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("shown");
        const auto row = [](const char *name, QRect r, bool shown = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << r << shown;
        };
        row("Contenedor_cv", {0, 0, 1024, 650});
        row("Grand_placard_cont", {20, 20, 492, 507});
        row("Placard_cont", {20, 20, 85, 500});
        // Placard_rect_int sits 5 pixels inside Placard_cont at the left, top and bottom (85 - 25
        // = 60 wide, 500 - 10 = 490 high). This leaves the right side for Barra_placard_sb at x
        // 89.
        row("Placard_rect_int", {25, 25, 60, 490});
        row("Barra_placard_sb", {89, 21, 15, 498});
        row("Ropa_cont", {120, 20, 385, 500});
        row("Ropa_rect_int", {125, 25, 360, 490});
        row("Barra_ropa_sb", {489, 21, 15, 498});
        row("Grand_seleccion_cont", {520, 20, 491, 617});
        row("Seleccion_rect_int", {521, 121, 482, 398});
        row("Manda_mail_btn", {928, 504, 75, 12}, false);
        row("Eventos_list", {620, 535, 384, 95});
        row("Modificado_txt", {520, 80, 80, 25});
        row("Comb_imprimir_btn", {765, 80, 50, 25});
        row("Botonera_rect", {20, 535, 415, 115});
        row("Filtros_panel", {327, 535, 108, 75});
        row("Verano_btn", {332, 587, 90, 20});
        row("Invierno_btn", {332, 537, 90, 20});
        row("Barra_colorate", {331, 535, 98, 55}, false); // on the hidden page
        row("Color_btn", {336, 620, 10, 10});
        row("Amazon_btn", {20, 608, 25, 22});
        row("Sexo_btn1", {80, 608, 25, 22});
        row("Tacho_cv", {434, 535, 60, 50});
        row("Marca_txt", {20, 2, 99, 14});
        row("Clima_txt", {120, 0, 384, 20});
        row("Regalo_txt", {523, 635, 481, 15});
        row("Combinaciones_list", {21, 21, 483, 498}, false);
        row("Evento_modificar_btn", {765, 605, 50, 25}, false);
        row("Ampliacion_ropa_notas", {535, 1368, 457, 19}, false);
    }
    // One run per design row: the window is opened fresh each time, so no earlier test's scrolling
    // or clicks can move a control.
    void designLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(bool, shown);
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        // findChild searches the whole child tree, so nested controls such as the season buttons
        // are found from the window.
        auto *w = p->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(windowRect(w), rect);
        QCOMPARE(w->isVisible(), shown);
    }

    // Checks the starting texts and states. All three season boxes start ticked, so no season
    // filter applies until one is unticked.
    void controlTexts()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Verano_btn->text(), QStringLiteral("Summer"));
        QCOMPARE(p->closet()->Media_btn->text(), QStringLiteral("Mid season"));
        QCOMPARE(p->closet()->Invierno_btn->text(), QStringLiteral("Winter"));
        QVERIFY(p->closet()->Verano_btn->isChecked() && p->closet()->Media_btn->isChecked() && p->closet()->Invierno_btn->isChecked());
        QCOMPARE(p->Sexo_btn->toolTip(), QStringLiteral("Select your wardrobe"));
        QCOMPARE(p->BevelButton1->text(), QStringLiteral("Orbel"));
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled() && p->outfit()->Comb_limpiar_btn->isEnabled());
        QVERIFY(!p->outfit()->Evento_nuevo_btn->isEnabled());
        QCOMPARE(p->closet()->Filtros_panel->value(), 0);
        // Thirteen colour swatches. Swatch 7 is black and sits at 397,580, 10 pixels square like
        // Color_btn.
        QCOMPARE(p->closet()->Elije_color.size(), size_t(13));
        QCOMPARE(p->closet()->Elije_color.at(7)->FillColor, QColor(0, 0, 0));
        QCOMPARE(windowRect(p->closet()->Elije_color.at(7)), QRect(397, 580, 10, 10));
        QCOMPARE(p->Sombra_cv.size(), size_t(19));
        QVERIFY(!p->Sombra_cv.count(8) && !p->Sombra_cv.count(18));
        QCOMPARE(p->Sombra_escalable_cv.size(), size_t(5));
    }

    // With four placards known for wardrobe 4, opening picks index 0, placard 59. Only the chosen
    // icon gets a mask grey of 0, and every other icon gets 128.
    void stripChoosesTheFirstPlacard()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->placard_cv.size(), 23); // the women's placards
        QCOMPARE(p->closet()->Puntero_placard, 0);
        QCOMPARE(p->closet()->Placardid, 59);
        QCOMPARE(p->closet()->Placard_recordset.text(QStringLiteral("nombre")), QStringLiteral("Designer Tops"));
        QCOMPARE(p->closet()->placard_cv[0]->maskGrey(), 0);
        for (int k = 1; k < p->closet()->placard_cv.size(); ++k)
            QCOMPARE(p->closet()->placard_cv[k]->maskGrey(), 128);
        // Icons are 50 pixels square with a 60 pixel pitch: index 3 is at 30 + 3 * 60 = 210.
        QCOMPARE(windowRect(p->closet()->placard_cv[0]), QRect(30, 30, 50, 50));
        QCOMPARE(windowRect(p->closet()->placard_cv[3]), QRect(30, 210, 50, 50));
        QVERIFY(p->closet()->placard_cv[3]->acceptDrops());
        // 23 icons at 60 pixels make a strip of 1380. Taking away the 490 pixel height of
        // Placard_rect_int leaves a scroll range of 890.
        QCOMPARE(p->closet()->Barra_placard_sb->maximum(), 23 * 60 - 490);
    }

    // One wheel notch moves the strip 30 pixels, and every icon moves up by the bar's value. Hover
    // changes the mask grey only of icons that are not chosen.
    void stripWheelAndHover()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        placard_cv *icon = p->closet()->placard_cv[2];
        const int top = windowRect(icon).top();
        // The turn starts over an icon but reaches the strip, because sendWheel marks it as coming
        // from the window system.
        sendWheel(icon, -120); // one notch down, from over an icon
        QCOMPARE(p->closet()->Barra_placard_sb->value(), 30);
        QCOMPARE(windowRect(icon).top(), top - 30);
        // Called directly, a delta of -1000 scrolls back up and is clamped at 0. The handler's
        // last argument therefore runs opposite in sign to the Qt delta of -120 that scrolled
        // down.
        p->closet()->Placard_cont_MouseWheel(0, 0, 0, -1000);
        QCOMPARE(p->closet()->Barra_placard_sb->value(), 0);
        QCOMPARE(windowRect(icon).top(), top);

        sendEnter(icon, QPoint(10, 10));
        // Hover lightens an unchosen icon from 128 to 32; leaving restores 128.
        QCOMPARE(icon->maskGrey(), 32);
        sendLeave(icon);
        QCOMPARE(icon->maskGrey(), 128);
        sendEnter(p->closet()->placard_cv[0], QPoint(10, 10)); // the chosen one keeps its state
        QCOMPARE(p->closet()->placard_cv[0]->maskGrey(), 0);
        sendLeave(p->closet()->placard_cv[0]);
        QCOMPARE(p->closet()->placard_cv[0]->maskGrey(), 0);
        // An icon entered above the strip's area (scrolled past its top) stays as it is.
        p->closet()->placard_cv_MouseEnter(2, 24);
        QCOMPARE(icon->maskGrey(), 128);
        // The boundary lies between 24 and 25, and 25 is the top of Placard_rect_int in the design
        // table.
        p->closet()->placard_cv_MouseEnter(2, 25);
        QCOMPARE(icon->maskGrey(), 32);
    }

    // From the template: a wardrobe chosen, the window opened, a placard clicked, a
    // season box unticked; what the grid shows at each step.
    void clickPlacardThenSeasonBox()
    {
        // addGarment takes wardrobe, placard, name, the summer, mid-season and winter flags, the
        // score and the thumbnail size, as the checks on the silk blouse below show. It returns
        // the garment's id.
        f.start(kWoman);
        // Placard 40 (Blouses, the second icon) and placard 63 (Tops, the third).
        f.addGarment(kWoman, 40, QStringLiteral("silk blouse"), true, true, false, 4, QSize(100, 67));
        f.addGarment(kWoman, 40, QStringLiteral("wool blouse"), false, false, true, 5, QSize(80, 100));
        f.addGarment(kWoman, 40, QStringLiteral("linen blouse"), true, false, false, 2);
        // An empty QSize stores no thumbnail; its id is kept to find the garment that shows
        // no_photo.
        const qint64 noThumb = f.addGarment(kWoman, 40, QStringLiteral("no picture"), true, false, false, 1, QSize());
        f.addGarment(kWoman, 63, QStringLiteral("top"), true, true, true, 3);
        // Same placard in wardrobe 1: it must not appear in wardrobe 4's grid.
        f.addGarment(1, 40, QStringLiteral("another wardrobe"), true, true, true, 5);
        Principal *p = f.open();
        QVERIFY(p);
        // Designer Tops is empty: its icon and the hint stand in the grid.
        QCOMPARE(p->closet()->Largo_ropa, 0);
        QVERIFY(p->closet()->fondo_ropa_cv->isVisible());
        QVERIFY(p->closet()->Mensaje_fondo_ropa->isVisible());
        QCOMPARE(p->closet()->Mensaje_fondo_ropa->text(),
                 QStringLiteral("To add new clothes drag and drop a photo here or use the Viewer"));

        // The click chooses placard 40 at once, but the grid is filled only later, with a wait
        // cursor until then.
        QTest::mouseClick(p->closet()->placard_cv[1], Qt::LeftButton);
        QCOMPARE(p->closet()->Puntero_placard, 1);
        QCOMPARE(p->closet()->Placardid, 40);
        QCOMPARE(p->closet()->placard_cv[1]->maskGrey(), 0);
        QCOMPARE(p->closet()->placard_cv[0]->maskGrey(), 128);
        QCOMPARE(p->closet()->Largo_ropa, 0); // filled once the click has been handled
        QCOMPARE(p->cursor().shape(), Qt::WaitCursor);
        VST_TRY_COMPARE(p->closet()->Largo_ropa, 4);
        QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);
        // The grid is ordered by score from high to low: wool 5, silk 4, linen 2, no picture 1.
        QCOMPARE(gridNames(p), (QStringList{QStringLiteral("wool blouse"), QStringLiteral("silk blouse"),
                                            QStringLiteral("linen blouse"), QStringLiteral("no picture")}));
        QVERIFY(!p->closet()->fondo_ropa_cv->isVisible());
        QVERIFY(!p->closet()->Mensaje_fondo_ropa->isVisible());
        // Cells: 80x100 thumbnail (control 87x107) in the first, 100x67 (107x74) in the second.
        QCOMPARE(windowRect(p->closet()->ropa(0)), QRect(145 + 6, 35 - 3, 87, 107));
        // Second column cell at 255,35. A control of 107 by 74 gives offsets of -3 and (100 - 74)
        // / 2 = 13.
        QCOMPARE(windowRect(p->closet()->ropa(1)), QRect(255 - 3, 35 + 13, 107, 74));
        // Index 3 wraps to the second row: its cell top is 35 + 110 = 145, and a 107 square
        // control sits 3 pixels up and left of it.
        QCOMPARE(windowRect(p->closet()->ropa(3)).topLeft(), QPoint(142, 142)); // no_photo, 100 by 100
        QVERIFY(p->closet()->ropa(3)->isVisible());
        // The fields come from the row; a missing thumbnail shows no_photo.
        const Ropa_cv *silk = p->closet()->ropa(1);
        QCOMPARE(silk->Notas_ropa, QStringLiteral("notes of silk blouse"));
        QVERIFY(silk->Verano && silk->Media && !silk->Invierno);
        QCOMPARE(silk->Ropa_puntaje, 4);
        QCOMPARE(silk->Placard_id, 40);
        QCOMPARE(silk->Ropa_color, QColor(Qt::red));
        QCOMPARE(silk->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(p->closet()->ropa(3)->Ropa_id, noThumb);
        QCOMPARE(p->closet()->ropa(3)->Imagen->size(), no_photo()->size());
        // A garment's backdrop is 7 pixels larger than its picture each way, matching the 80 to 87
        // growth of the controls.
        QCOMPARE(p->closet()->ropa(3)->backdrop().size(), no_photo()->size() + QSize(7, 7));

        // Untick "Winter": the wool blouse (winter only) leaves.
        QTest::mouseClick(p->closet()->Invierno_btn, Qt::LeftButton);
        QVERIFY(!p->closet()->Invierno_btn->isChecked());
        VST_TRY_COMPARE(p->closet()->Largo_ropa, 3);
        QCOMPARE(gridNames(p), (QStringList{QStringLiteral("silk blouse"), QStringLiteral("linen blouse"),
                                            QStringLiteral("no picture")}));
        // Untick the other two: nothing matches, the placard's icon and the hint show.
        QTest::mouseClick(p->closet()->Verano_btn, Qt::LeftButton);
        QTest::mouseClick(p->closet()->Media_btn, Qt::LeftButton);
        // Waiting for Reloj_mostrar_ropa to stop is waiting for the deferred rebuild to have run.
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        QCOMPARE(p->closet()->Largo_ropa, 0);
        QVERIFY(p->closet()->fondo_ropa_cv->isVisible());
        QVERIFY(p->closet()->Mensaje_fondo_ropa->isVisible());
    }

    // Thirteen 100 by 100 garments fill five rows of three. The last one, index 12, has its top at
    // 32 + 4 * 110 = 472.
    void gridScrollsByWheelAndBar()
    {
        f.start(kWoman);
        for (int i = 0; i < 13; ++i)
            f.addGarment(kWoman, 59, QStringLiteral("g%1").arg(i), true, false, false, 0, QSize(100, 100));
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 13);
        QCOMPARE(p->closet()->Barra_ropa_sb->maximum(), 80);
        // 100 by 100 thumbnails: controls of 107, 3 pixels up and left of their cells.
        const Ropa_cv *last = nullptr;
        for (const auto &g : p->closet()->Ropa_cv)
            if (g->Ropa_orden == 12)
                last = g;
        QVERIFY(last);
        QCOMPARE(windowRect(last).top(), 472); // fifth row
        // Ten notches would pass the maximum, so the bar stops at 80 and every control rises 80
        // pixels: 472 - 80 = 392.
        sendWheel(p->closet()->ropa(0), -120 * 10); // ten notches: clamped at the maximum
        QCOMPARE(p->closet()->Barra_ropa_sb->value(), 80);
        QCOMPARE(windowRect(last).top(), 392);
        QCOMPARE(windowRect(p->closet()->ropa(0)).top(), 32 - 80);
        // A control scrolled above the grid's top stays visible.
        QVERIFY(p->closet()->ropa(0)->isVisible());
        p->closet()->Barra_ropa_sb->setValue(0);
        QCOMPARE(windowRect(p->closet()->ropa(0)).top(), 32);
        // Each display starts at the top again.
        p->closet()->Barra_ropa_sb->setValue(50);
        // Mostrar_ropa(true) rebuilds at once and puts the bar back at 0 from 50.
        p->Mostrar_ropa(true);
        QCOMPARE(p->closet()->Barra_ropa_sb->value(), 0);
        QCOMPARE(p->closet()->Largo_ropa, 13);
    }

    // Mostrar_ropa(true) rebuilds at once and resets Puntero_ropa. Mostrar_ropa(false) empties the
    // grid, sets the wait cursor and arms a single later rebuild.
    void immediateAndDeferredDisplay()
    {
        f.start(kWoman);
        f.addGarment(kWoman, 59, QStringLiteral("a"), true, true, true, 1);
        f.addGarment(kWoman, 59, QStringLiteral("c"), true, true, true, 0);
        Principal *p = f.open();
        QVERIFY(p);
        // Added after opening, so "b" appears only after the next display. By score it then comes
        // first: b 2, a 1, c 0.
        f.addGarment(kWoman, 59, QStringLiteral("b"), true, true, true, 2);
        sendEnter(p->closet()->ropa(1)); // the pointer rests on "c"
        QCOMPARE(p->closet()->Puntero_ropa, 1);
        sendLeave(p->closet()->ropa(1));
        p->Mostrar_ropa(true);
        QCOMPARE(p->closet()->Largo_ropa, 3);
        QCOMPARE(gridNames(p), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);

        p->Mostrar_ropa(false);
        QCOMPARE(p->closet()->Ropa_cv.size(), 0);
        QCOMPARE(p->cursor().shape(), Qt::WaitCursor);
        // A second call while the rebuild is armed does not add a second rebuild: the count ends
        // at 3, not doubled.
        p->Mostrar_ropa(false); // armed twice: one rebuild
        VST_TRY_COMPARE(p->closet()->Largo_ropa, 3);
        QCOMPARE(p->closet()->Ropa_cv.size(), 3);
    }

    // Everything that comes between emptying the grid and its deferred rebuild
    // finds no garment control, and the count says so.
    void pendingRebuildIndexesNothing()
    {
        f.start(kWoman);
        for (int i = 0; i < 13; ++i)
            f.addGarment(kWoman, 59, QStringLiteral("g%1").arg(i), true, true, true, i);
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 13);
        // Hovering garment 5 sets the pointer and arms Reloj_ampliacion with the action "ropa" to
        // enlarge it later.
        sendEnter(p->closet()->ropa(5)); // a hover about to enlarge garment 5
        QCOMPARE(p->closet()->Puntero_ropa, 5);
        QCOMPARE(p->closet()->Reloj_accion, QStringLiteral("ropa"));
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());

        // The deferred display clears the count, the pointer and the controls together, so ropa(0)
        // returns null.
        p->Mostrar_ropa(false);
        QCOMPARE(p->closet()->Largo_ropa, 0);
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QVERIFY(!p->closet()->ropa(0));
        // The hover's timer, firing now, finds no garment and enlarges nothing.
        p->closet()->Reloj_ampliacion_Action();
        QVERIFY(p->closet()->Ampliacion_cont->isHidden());
        QVERIFY(!p->closet()->Reloj_ampliacion->isActive());
        // Each of these calls would reach into the garment controls; with the grid empty they must
        // leave it untouched until the rebuild. The bar is back at 0 afterwards, as after any
        // display.
        sendWheel(p->closet()->Ropa_cont, -240);
        p->closet()->Barra_ropa_sb->setValue(3);
        p->closet()->Dibujar_ropa();
        p->Reescalar();
        for (int i = 0; i < 13; ++i)
            p->closet()->Ubicar_ropa(i);
        VST_TRY_COMPARE(p->closet()->Largo_ropa, 13);
        QCOMPARE(p->closet()->Barra_ropa_sb->value(), 0);
    }

    // A chosen index beyond the remaining placards is clamped to the last one: index 20 becomes 2
    // when only 59, 40 and 63 remain visible.
    void placardPointerOutOfRange()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        QTest::mouseClick(p->closet()->placard_cv[20], Qt::LeftButton);
        QCOMPARE(p->closet()->Puntero_placard, 20);
        // The wardrobe editor hid placards: fewer remain than the chosen index.
        f.exec(QStringLiteral("UPDATE guardarropas_det SET visible=0 WHERE guardarropa_fk=? AND placard_fk NOT IN (59, 40, 63)"),
               {kWoman});
        // Mostrar_placards rebuilds the strip from the table, moves the chosen icon and the
        // recordset's current row to placard 63, and starts a grid display.
        p->Mostrar_placards();
        QCOMPARE(p->closet()->placard_cv.size(), 3);
        QCOMPARE(p->closet()->Puntero_placard, 2);
        QCOMPARE(p->closet()->Placardid, 63);
        QCOMPARE(p->closet()->placard_cv[2]->maskGrey(), 0);
        QCOMPARE(p->closet()->Placard_recordset.integer(QStringLiteral("placard_pk")), 63);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
    }

    // With every placard hidden there is no placard to show: Placardid is 0, the grid stays empty
    // and neither the placard icon nor the hint is shown. A garment filed under placard 0 does not
    // appear.
    void wardrobeWithoutPlacards()
    {
        f.start(kWoman);
        f.addGarment(kWoman, 0, QStringLiteral("no placard"), true, true, true, 1);
        f.exec(QStringLiteral("UPDATE guardarropas_det SET visible=0 WHERE guardarropa_fk=?"), {kWoman});
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->placard_cv.size(), 0);
        QCOMPARE(p->closet()->Placardid, 0);
        QCOMPARE(p->closet()->Largo_ropa, 0);
        QCOMPARE(p->closet()->Barra_placard_sb->maximum(), 0);
        QVERIFY(!p->closet()->fondo_ropa_cv->isVisible());
        QVERIFY(!p->closet()->Mensaje_fondo_ropa->isVisible());
        // Clicking a season box or turning the wheel changes nothing.
        QTest::mouseClick(p->closet()->Media_btn, Qt::LeftButton);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        QCOMPARE(p->closet()->Largo_ropa, 0);
        // A positive delta asks to scroll down, but with a maximum of 0 the bar stays at 0.
        p->closet()->Placard_cont_MouseWheel(0, 0, 0, 30);
        QCOMPARE(p->closet()->Barra_placard_sb->value(), 0);
    }

    // A grid that cannot be read is reported, and not shown as an empty placard.
    void unreadableGridIsReported_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("table gone") << QStringLiteral("ALTER TABLE ropa RENAME TO ropa_old");
        QTest::newRow("score column gone") << QStringLiteral("ALTER TABLE ropa RENAME COLUMN puntaje TO puntos");
    }
    // A season click triggers the read. Exactly one message is reported, the grid is left empty
    // without the empty-placard icon or hint, and the wait cursor is cleared.
    void unreadableGridIsReported()
    {
        QFETCH(QString, damage);
        f.start(kWoman);
        f.addGarment(kWoman, 59, QStringLiteral("a"), true, true, true, 1);
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 1);
        QVERIFY(f.fake->messages.isEmpty());
        f.exec(damage);
        QTest::mouseClick(p->closet()->Media_btn, Qt::LeftButton);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        QCOMPARE(f.fake->messages.size(), 1);
        QVERIFY2(f.fake->messages.first().startsWith(QStringLiteral("The wardrobe could not be read.")),
                 qPrintable(f.fake->messages.first()));
        QCOMPARE(p->closet()->Largo_ropa, 0);
        QVERIFY(!p->closet()->fondo_ropa_cv->isVisible());
        QVERIFY(!p->closet()->Mensaje_fondo_ropa->isVisible());
        QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);
    }

    // The pointer is set to an I-beam first. Leaving the weather line restores the arrow, not the
    // earlier cursor.
    void weatherLineAndClosing()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        // The weather line: empty until the weather window writes it, centred, in
        // its light colour, and the window's pointer a hand while over it.
        QCOMPARE(p->Clima_txt->text(), QString());
        QVERIFY(p->Clima_txt->alignment() & Qt::AlignHCenter);
        QCOMPARE(p->Clima_txt->palette().color(QPalette::WindowText), QColor(255, 242, 231));
        p->setCursor(Qt::IBeamCursor); // whatever it was before
        sendEnter(p->Clima_txt, QPoint(5, 5));
        QCOMPARE(p->cursor().shape(), Qt::PointingHandCursor);
        sendLeave(p->Clima_txt);
        QCOMPARE(p->cursor().shape(), Qt::ArrowCursor);

        QVERIFY(f.fake->quits.empty());
        // Closing the window asks the fake to quit with code 0 and leaves no Principal to find.
        p->close();
        QCOMPARE(f.fake->quits, std::vector<int>{0});
        QVERIFY(!vst::find<Principal>());
    }

    // When Reloj_quit fires, it quits with code 0, the same as closing the window.
    void quitTimerQuits()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        p->Reloj_quit->start();
        VST_TRY_COMPARE(f.fake->quits, std::vector<int>{0});
    }
};

// The class is declared in this .cpp, so the moc output included after it is what registers its
// slots.
VESTORIA_TEST(TestPrincipal)
#include "tst_principal.moc"
