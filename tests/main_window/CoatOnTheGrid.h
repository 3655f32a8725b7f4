#pragma once

#include "WardrobeFixture.h"

#include <QImage>

// A woman's wardrobe with a coat shown on the main window's grid, for the tests of
// what each place that shows a garment's picture does with it.
namespace coat_fixture {

constexpr int kWoman = 4;
constexpr int kShown = 59;

// Where the garment `key` stands on the grid; -1 when it is not shown.
inline int gridIndexOf(const Principal *p, qint64 key)
{
    for (int i = 0; i < p->closet()->Largo_ropa; ++i)
        if (p->closet()->ropa(i) && p->closet()->ropa(i)->Ropa_id == key)
            return i;
    return -1;
}

// The garment `key` on the grid; null when it is not shown.
inline Ropa_cv *onTheGrid(const Principal *p, qint64 key)
{
    const int i = gridIndexOf(p, key);
    return i < 0 ? nullptr : p->closet()->ropa(i);
}

// The garment `key` placed on the selection area; null when it is not there.
inline Prenda_cv *onTheSelection(const Principal *p, qint64 key)
{
    for (Prenda_cv *g : p->outfit()->prendas())
        if (g->Ropa_id == key)
            return g;
    return nullptr;
}

// The wardrobe started with a coat that has both its pictures, the large one a real
// JPEG of 640 by 480; the coat's key, 0 when its picture could not be written.
inline qint64 startWithACoat(WardrobeFixture &f)
{
    f.start(kWoman);
    const qint64 coat = f.addGarment(kWoman, kShown, QStringLiteral("Coat"), true, true, true, 3);
    QImage large(640, 480, QImage::Format_RGB32);
    large.fill(Qt::darkRed);
    return large.save(App().garmentPicturePath(QStringLiteral("grandes"), coat), "JPEG") ? coat : 0;
}

} // namespace coat_fixture
