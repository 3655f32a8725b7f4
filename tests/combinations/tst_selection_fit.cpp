/*
 * Tests combination::fittedTops, the calculation that gives new tops to placed garments when the
 * selection area cannot hold their arrangement, and combination::extent on an empty list. Each row
 * gives an area height, the garments as {top, height} boxes in window coordinates, and the
 * expected tops, with the area's top fixed at 121. The rows show three outcomes: an arrangement
 * whose bottom lies inside is left alone, one that only runs past the bottom is lifted as a whole,
 * and one taller than the area is squeezed toward the area's top.
 */
#include "TestMain.h"

#include "combinations/SelectionFit.h"

#include <QTest>

// Registered so that the vectors can serve as test data columns.
Q_DECLARE_METATYPE(std::vector<combination::Box>)
Q_DECLARE_METATYPE(std::vector<int>)

using combination::Box;

// The default selection area: top 121, 398 pixels high. Garments 107 pixels high
// are a 100-pixel thumbnail with its shadow.
class TestSelectionFit : public QObject {
    Q_OBJECT

private slots:
    void fittedTops_data()
    {
        QTest::addColumn<int>("areaHeight");
        QTest::addColumn<std::vector<Box>>("garments");
        QTest::addColumn<std::vector<int>>("tops");
        const int at = 121;
        QTest::newRow("nothing placed") << 398 << std::vector<Box>{} << std::vector<int>{};
        QTest::newRow("inside the area: nothing moves")
            << 398 << std::vector<Box>{{at + 10, 107}, {at + 291, 107}} << std::vector<int>{at + 10, at + 291};
        QTest::newRow("a taller area never moves anything")
            << 600 << std::vector<Box>{{at + 350, 107}} << std::vector<int>{at + 350};
        // The bottom, 350 + 107 = 457, is 59 past 398, so the top is lifted to 291 = 398 - 107.
        QTest::newRow("below the bottom: lifted by 59")
            << 398 << std::vector<Box>{{at + 350, 107}} << std::vector<int>{at + 291};
        QTest::newRow("lift moves the whole arrangement")
            << 398 << std::vector<Box>{{at + 200, 107}, {at + 350, 107}} << std::vector<int>{at + 141, at + 291};
        // The arrangement spans 0 to 450 + 107 = 557. The lower garment's offset is scaled by (398
        // - 107) / (557 - 107) = 291/450, giving 450 × 291/450 = 291.
        QTest::newRow("taller than the area: squeezed by 291/450")
            << 398 << std::vector<Box>{{at, 107}, {at + 450, 107}} << std::vector<int>{at, at + 291};
        // Offsets count from the highest top, at 40, so that garment lands on the top edge; the
        // other's offset, 450, scales to 291.
        QTest::newRow("squeeze brings the highest garment to the top edge")
            << 398 << std::vector<Box>{{at + 40, 107}, {at + 490, 107}} << std::vector<int>{at, at + 291};
        // f = (398 - h) / (600 - h) with each garment's own height: garments level
        // at 300 whose heights differ end at different tops.
        QTest::newRow("own factor per height")
            << 398 << std::vector<Box>{{at, 107}, {at + 300, 57}, {at + 300, 107}, {at + 493, 107}}
            << std::vector<int>{at, at + 300 * 341 / 543, at + 300 * 291 / 493, at + 291};
        // Only the bottom is checked: 100 + 107 = 207 lies inside 398, so the top that sticks out
        // above stays.
        QTest::newRow("sticking out above, bottom inside: nothing moves")
            << 398 << std::vector<Box>{{at - 50, 107}, {at + 100, 107}} << std::vector<int>{at - 50, at + 100};
        // The arrangement spans -50 to 507. The top garment goes to the area's top edge, and the
        // other, 450 below it, is scaled by 291/450 to 291.
        QTest::newRow("sticking out above and below: squeezed down into the area")
            << 398 << std::vector<Box>{{at - 50, 107}, {at + 400, 107}} << std::vector<int>{at, at + 291};
    }
    void fittedTops()
    {
        QFETCH(int, areaHeight);
        QFETCH(std::vector<Box>, garments);
        QFETCH(std::vector<int>, tops);
        QCOMPARE(combination::fittedTops(121, areaHeight, garments), tops);
    }

    // With no garments the extent has T = 398, the area height, and B = 0: a top below its bottom,
    // so no range at all.
    void extentOfNothing()
    {
        const combination::Extent e = combination::extent(121, 398, {});
        QCOMPARE(e.T, 398);
        QCOMPARE(e.B, 0);
    }
};

VESTORIA_TEST(TestSelectionFit)
#include "tst_selection_fit.moc"
