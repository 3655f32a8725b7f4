/*
 * Checks how the main window of a woman's wardrobe moves and stretches its controls when the
 * window is resized. init opens wardrobe kWoman with five garments on placard 59. Each test grows
 * the window by a fixed amount and waits until the content area has grown by exactly that much. It
 * then compares control rectangles, taken in window coordinates by windowRect, with the design
 * rectangles plus the growth. Other checks cover the grid's column reflow, reset scroll bars,
 * delayed shadow redraws and the minimum content size.
 */
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "shared/ui/WindowLayout.h"

#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

using vst::layout::windowRect;

namespace {

// dw and dh are the growth most tests apply, and the amount added in the expected rectangles.
constexpr int kWoman = 4;
constexpr int dw = 110;
constexpr int dh = 100;

// Grows the window by (w, h) and waits for the content to follow.
bool grow(Principal *p, int w, int h)
{
    // The target is taken from the content size before the resize. grow is true only if the
    // content reaches exactly that size before waitFor gives up.
    const QSize target = p->content()->size() + QSize(w, h);
    p->resize(p->size() + QSize(w, h));
    return vst::test::waitFor([&] { return p->content()->size() == target; });
}

} // namespace

class TestRelayout : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;

private slots:
    void init()
    {
        f.start(kWoman);
        // Every garment is in all three seasons, with scores 5 down to 1, from g0 to g4.
        for (int i = 0; i < 5; ++i)
            f.addGarment(kWoman, 59, QStringLiteral("g%1").arg(i), true, true, true, 5 - i, QSize(100, 100));
        p = f.open();
        QVERIFY(p);
        // Five garments loaded, the number just added.
        QCOMPARE(p->closet()->Largo_ropa, 5);
    }
    void cleanup() { f.finish(); }

    // Each control after the window grew by 110 by 100: widened, lengthened, moved.
    void anchoredControlsFollow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        const auto row = [](const char *name, const QRect &r) { QTest::newRow(name) << QString::fromLatin1(name) << r; };
        // Widened and lengthened.
        row("Grand_placard_cont", {20, 20, 492 + dw, 507 + dh});
        row("Ropa_cont", {120, 20, 385 + dw, 500 + dh});
        row("Ropa_rect_int", {125, 25, 360 + dw, 490 + dh});
        row("Clima_txt", {120, 0, 384 + dw, 20});
        // Lengthened, not moved.
        row("Placard_cont", {20, 20, 85, 500 + dh});
        row("Placard_rect_int", {25, 25, 60, 490 + dh});
        row("Barra_placard_sb", {89, 21, 15, 498 + dh});
        // Moved right, lengthened.
        row("Barra_ropa_sb", {489 + dw, 21, 15, 498 + dh});
        row("Grand_seleccion_cont", {520 + dw, 20, 491, 617 + dh});
        row("Seleccion_rect_int", {521 + dw, 121, 482, 398 + dh});
        // Moved right and down.
        row("Tacho_cv", {434 + dw, 535 + dh, 60, 50});
        row("Regalo_txt", {523 + dw, 635 + dh, 481, 15});
        row("Eventos_list", {620 + dw, 535 + dh, 384, 95});
        row("Manda_mail_btn", {928 + dw, 504 + dh, 75, 12});
        row("Comb_grabar_btn", {715 + dw, 80, 50, 25});
        // Moved down only; the button panel keeps its size, so its content does not move in it.
        row("Botonera_rect", {20, 535 + dh, 415, 115});
        row("Sexo_btn1", {80, 608 + dh, 25, 22});
        row("Verano_btn", {332, 587 + dh, 90, 20});
        // Not moved.
        row("Marca_txt", {20, 2, 99, 14});
        // The hidden panels follow too.
        row("Combinaciones_cont", {20, 20, 492 + dw, 507 + dh});
        row("Combinaciones_list", {21, 21, 483 + dw, 498 + dh});
        row("Rectangulo_evento_detalle", {520 + dw, 535 + dh, 491, 102});
        row("Evento_modificar_btn", {765 + dw, 605 + dh, 50, 25});
    }
    void anchoredControlsFollow()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QVERIFY(grow(p, dw, dh));
        auto *w = p->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(windowRect(w), rect);
    }

    void panelsCoverWhatTheyReplace()
    {
        QVERIFY(grow(p, 37, 81));
        // Checked after two growths, the second only widening the window, so each panel matches
        // what it covers at more than one size.
        QCOMPARE(windowRect(p->outfit()->Combinaciones_cont), windowRect(p->closet()->Grand_placard_cont));
        QCOMPARE(windowRect(p->outfit()->Rectangulo_evento_detalle), windowRect(p->outfit()->Rectangulo_eventos_list));
        QVERIFY(grow(p, 200, 0));
        QCOMPARE(windowRect(p->outfit()->Combinaciones_cont), windowRect(p->closet()->Grand_placard_cont));
        QCOMPARE(windowRect(p->outfit()->Rectangulo_evento_detalle), windowRect(p->outfit()->Rectangulo_eventos_list));
    }

    void gridReflowsAndCentredItemsMove()
    {
        // Three columns: rank 3 opens the second row.
        const auto rank = [this](int r) -> Ropa_cv * {
            for (const auto &g : p->closet()->Ropa_cv)
                if (g->Ropa_orden == r)
                    return g;
            return nullptr;
        };
        // With three columns, rank 3 starts the second row at (142, 142). The sums keep the layout
        // arithmetic visible.
        QCOMPARE(windowRect(rank(3)).topLeft(), QPoint(145 - 3, 145 - 3));
        // The placard bar is scrolled before the resize, so the check further down shows that the
        // relayout returns it to 0.
        p->closet()->Barra_placard_sb->setValue(40);
        QVERIFY(grow(p, dw, dh));
        // Four columns: rank 3 ends the first row; the hint block moved right by 55.
        QCOMPARE(windowRect(rank(3)).topLeft(), QPoint(125 + 20 + 330 - 3, 35 - 3));
        QCOMPARE(windowRect(rank(4)).topLeft(), QPoint(145 - 3, 145 - 3));
        QCOMPARE(windowRect(p->closet()->fondo_ropa_cv).topLeft(), QPoint(205 + 55, 120 + 50));
        QCOMPARE(windowRect(p->closet()->Mensaje_fondo_ropa).topLeft(), QPoint(242 + 55, 340 + 50));
        // Centred vertically in the stretched panel: 20 + (717 - 78) / 2 = 20 + 319 = 339, using
        // integer division.
        QCOMPARE(windowRect(p->outfit()->Seleccion_mensaje_fondo).top(), 20 + (617 + dh - 78) / 2);
        // Both columns back at the top.
        QCOMPARE(p->closet()->Barra_placard_sb->value(), 0);
        QCOMPARE(windowRect(p->closet()->placard_cv[0]).top(), 30);
        QCOMPARE(p->closet()->Barra_ropa_sb->value(), 0);
        // 23 * 60 - (490 + 100) = 1380 - 590 = 790.
        QCOMPARE(p->closet()->Barra_placard_sb->maximum(), 23 * 60 - (490 + dh));
    }

    void stretchedShadowsRedrawnAfterwards()
    {
        // Index 2 is the shadow sized like Ropa_cont, 385 by 500, at the start.
        Sombra_escalable_cv *grid = p->Sombra_escalable_cv.at(2);
        QCOMPARE(grid->backdrop().size(), QSize(385, 500));
        QVERIFY(grow(p, dw, dh));
        QCOMPARE(grid->size(), QSize(385 + dw, 500 + dh));
        // Not inside the resize: 1 ms later.
        VST_TRY_COMPARE(grid->backdrop().size(), QSize(385 + dw, 500 + dh));
        QVERIFY(!p->Dibujar_sombras->isActive());
        QCOMPARE(p->Sombra_escalable_cv.at(1)->backdrop().size(), QSize(85, 500 + dh));
    }

    void neverSmallerThanTheDesignSize()
    {
        // The window is asked to shrink below 1024 by 650. Nothing is expected to change, so a
        // short wait stands in for a condition to wait on.
        p->resize(800, 500);
        QTest::qWait(20);
        QVERIFY(p->content()->width() >= 1024);
        QVERIFY(p->content()->height() >= 650);
        QCOMPARE(windowRect(p->outfit()->Grand_seleccion_cont), QRect(520, 20, 491, 617));
    }
};

VESTORIA_TEST(TestRelayout)
#include "tst_relayout.moc"
