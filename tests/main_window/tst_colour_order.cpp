// The colour bar below the grid: its switch with the season boxes, the dots that
// order the grid by colour, and the dots growing under the pointer.

#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "shared/ui/WindowLayout.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>

namespace {

// These values are passed unchanged to the fixture's start and to every garment added.
constexpr int kWoman = 4;
constexpr int kShown = 59;

// Builds a list from Latin-1 literals in the form gridNames returns, so whole grid orders can be
// compared.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

class TestColourOrder : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;

private slots:
    void init()
    {
        // The scores 5 down to 2 fix the query order Snow, Ink, Cherry, Ash. Each garment gets a
        // clearly different colour.
        f.start(kWoman);
        // Query order: best score first.
        f.addGarment(kWoman, kShown, QStringLiteral("Snow"), true, true, true, 5, {100, 75}, QColor(255, 255, 255));
        f.addGarment(kWoman, kShown, QStringLiteral("Ink"), true, true, true, 4, {100, 75}, QColor(0, 0, 0));
        f.addGarment(kWoman, kShown, QStringLiteral("Cherry"), true, true, true, 3, {100, 75}, QColor(200, 0, 0));
        f.addGarment(kWoman, kShown, QStringLiteral("Ash"), true, true, true, 2, {100, 75}, QColor(128, 128, 128));
        p = f.open();
        QVERIFY(p);
        QCOMPARE(gridNames(p), names({"Snow", "Ink", "Cherry", "Ash"}));
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    void switchBetweenSeasonsAndColours()
    {
        // The label names the page the button switches to. It reads "Colors" while the season
        // boxes show (page 0) and "Seasons" on the colour page (page 1).
        QCOMPARE(p->closet()->colores_txt->text(), QStringLiteral("Colors"));
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        QCOMPARE(p->closet()->Filtros_panel->value(), 1);
        QCOMPARE(p->closet()->colores_txt->text(), QStringLiteral("Seasons"));
        QVERIFY(p->closet()->Barra_colorate->isVisible() && !p->closet()->Verano_btn->isVisible());
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        QCOMPARE(p->closet()->Filtros_panel->value(), 0);
        QCOMPARE(p->closet()->colores_txt->text(), QStringLiteral("Colors"));
        QCOMPARE(p->closet()->Color_btn->cursor().shape(), Qt::PointingHandCursor);
    }

    void dotOrdersTheGrid_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<QStringList>("order");
        // The first column indexes Elije_color. The black row matches the black-dot weighting: Ink
        // 0, Ash 3·128/255 ≈ 1.5, Snow 3, Cherry 1 + 3·200/255 ≈ 3.35.
        QTest::newRow("black") << 7 << names({"Ink", "Ash", "Snow", "Cherry"});
        QTest::newRow("white") << 6 << names({"Snow", "Ash", "Cherry", "Ink"});
        QTest::newRow("red") << 4 << names({"Cherry", "Ash", "Snow", "Ink"});
    }
    void dotOrdersTheGrid()
    {
        QFETCH(int, member);
        QFETCH(QStringList, order);
        // Records where the cell of order 0 stands before the grid is reordered. If no cell has
        // order 0, firstCell stays the null point.
        QPoint firstCell;
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            if (p->closet()->ropa(i)->Ropa_orden == 0)
                firstCell = p->closet()->ropa(i)->pos();
        // The dots are on the colour page, so the bar is switched on before a dot is clicked.
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        QTest::mouseClick(p->closet()->Elije_color.at(member), Qt::LeftButton);
        QCOMPARE(gridNames(p), order);
        // Placed again: the closest garment stands in the first cell.
        for (int i = 0; i < p->closet()->Largo_ropa; ++i)
            if (p->closet()->ropa(i)->Nombre_ropa == order.first())
                QCOMPARE(p->closet()->ropa(i)->pos(), firstCell);
        // A season box rebuilds the grid in the order of its query.
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        // The grid is rebuilt by a timer, so the test waits for the timer to stop before it reads
        // the names.
        QTest::mouseClick(p->closet()->Media_btn, Qt::LeftButton);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        QCOMPARE(gridNames(p), names({"Snow", "Ink", "Cherry", "Ash"}));
    }

    void dotGrowsUnderThePointer()
    {
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        Elije_color *dot = p->closet()->Elije_color.at(1);
        const QRect before = dot->geometry();
        // The enter event is sent straight to the dot. The dot grows by 2 pixels on every side,
        // from 10×10 to 14×14, and keeps its centre.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), dot->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(dot, &enter);
        QCOMPARE(dot->geometry(), before.adjusted(-2, -2, 2, 2));
        QCOMPARE(dot->size(), QSize(14, 14));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(dot, &leave);
        // Leaving restores exactly the geometry the dot had before.
        QCOMPARE(dot->geometry(), before);
    }

    // A grown dot shows whole: no container between it and the window cuts it, at
    // the colour bar's edges either.
    void grownDotShowsWhole_data()
    {
        QTest::addColumn<int>("member");
        // One row for each member from 1 to 13.
        for (int member = 1; member <= 13; ++member)
            QTest::newRow(qPrintable(QStringLiteral("dot %1").arg(member))) << member;
    }
    void grownDotShowsWhole()
    {
        QFETCH(int, member);
        QTest::mouseClick(p->closet()->Color_btn, Qt::LeftButton);
        Elije_color *dot = p->closet()->Elije_color.at(member);
        user_events::sendEnter(dot, QPoint(5, 5));
        QCOMPARE(dot->size(), QSize(14, 14));
        const QRect grown = vst::layout::windowRect(dot);
        // Each ancestor below the window's content must hold the grown dot's rectangle in window
        // coordinates, or it would clip the dot. A failure names the ancestor that does.
        for (const QWidget *w = dot->parentWidget(); w && w != p->content(); w = w->parentWidget())
            QVERIFY2(vst::layout::windowRect(w).contains(grown), qPrintable(w->objectName()));
        QVERIFY(dot->isVisible());
        // The visible region equals the whole rectangle, so no sibling covers any part of the
        // grown dot.
        QCOMPARE(dot->visibleRegion(), QRegion(dot->rect()));
        user_events::sendLeave(dot);
        QCOMPARE(dot->size(), QSize(10, 10));
    }
};

VESTORIA_TEST(TestColourOrder)
#include "tst_colour_order.moc"
