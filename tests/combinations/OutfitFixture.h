#pragma once

// The main window with garments in the grid, and the user's ways into the outfit
// column: dragging a grid garment onto the selection area, dragging a placed
// garment elsewhere, picking a day in the calendar.

#include "EntryLimit.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "main_window/GarmentDrag.h"
#include "shared/BevelButton.h"
#include "shared/Calendar.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QWidget>

namespace outfit_test {

// Wardrobe 4 is a woman's; its first placard, 59, is the one the grid shows.
constexpr int kWoman = 4;
constexpr int kPlacard = 59;

using user_events::dropAt;

// Puts a runner in place of the drag loop while it lives: every drag started is
// counted and dropped on `target` at `at` (nowhere while target is null).
struct DragRunner {
    QWidget *target = nullptr;
    QPoint at;
    int started = 0;
    QString lastText;
    DragRunner()
    {
        GarmentDrag::setRunner([this](QWidget *, const QMimeData *mime) {
            ++started;
            lastText = mime->text();
            if (target)
                dropAt(target, mime, at);
        });
    }
    ~DragRunner() { GarmentDrag::setRunner({}); }
};

// After a press of Print or Send mail: lets the large pictures land, until the
// page is printed or the picture handed over. The window's thread sleeps until
// the events that deliver them come (vst::test::waitForEvents): the wait itself
// costs it nothing, however long the reads take.
inline void landPrintOrMail(const Principal *p)
{
    (void)vst::test::waitForEvents([p] { return !p->outfit()->readingLargePictures(); });
}

// The grid garment of a given name.
inline Ropa_cv *gridGarment(const Principal *p, const QString &name)
{
    for (int i = 0; i < p->closet()->Largo_ropa; ++i)
        if (Ropa_cv *g = p->closet()->ropa(i); g && g->Nombre_ropa == name)
            return g;
    return nullptr;
}

// Presses a grid garment at (5, 5) and drops its drag on the selection area so
// that the garment's corner lands at a point of the area (the pointer holds the
// picture where it was pressed).
inline void placeFromGrid(Principal *p, const QString &name, const QPoint &at)
{
    Ropa_cv *g = gridGarment(p, name);
    QVERIFY2(g, qPrintable(name));
    DragRunner runner;
    runner.target = p->outfit()->Seleccion_rect_int;
    runner.at = at + QPoint(5, 5);
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(runner.started, 1);
}

// Presses a placed garment at a point of it and drops its drag on a target.
inline int dragPlaced(Prenda_cv *g, const QPoint &press, QWidget *target, const QPoint &at)
{
    DragRunner runner;
    runner.target = target;
    runner.at = at;
    QTest::mouseClick(g, Qt::LeftButton, {}, press);
    return runner.started;
}

// A visible day of the calendar.
inline BevelButton *dayCell(Calendar *c, int day)
{
    for (int i = 0; i < c->BevelButton1.size(); ++i)
        if (!c->BevelButton1[i]->isHidden() && c->BevelButton1[i]->text() == QString::number(day))
            return c->BevelButton1[i];
    return nullptr;
}

// While the calendar is up, the user picks this day (0: closes it without a pick).
inline void pickDay(vst::test::FakeSeams &fake, int day)
{
    fake.onModal = [day](QDialog *d) {
        auto *c = qobject_cast<Calendar *>(d);
        if (!c)
            return;
        if (day == 0)
            c->close();
        else if (BevelButton *cell = dayCell(c, day))
            QTest::mouseClick(cell, Qt::LeftButton);
    };
}

// The rows of a list, each as its shown texts joined by "|".
inline QStringList rowsOf(const QTableWidget *list)
{
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

inline int selectedRow(const QTableWidget *list)
{
    const auto rows = list->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Offsets of the placed garments from the area's top-left corner, in order.
inline QList<QPoint> offsets(const Principal *p)
{
    QList<QPoint> list;
    for (const Prenda_cv *g : p->outfit()->prendas())
        list << g->pos();
    return list;
}

} // namespace outfit_test
