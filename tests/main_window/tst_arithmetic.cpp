/*
 * Checks the main window's layout and scheduling arithmetic without building a window: grid
 * columns and margins, where a garment's control goes and whether it shows or is near enough to be
 * made, the grid's scroll range and thumbnail reading blocks, the placard strip's scrolling, the
 * window's opening position, the empty-placard block, when an update check is due, and
 * wheel-to-pixel conversion. Each slot is driven by its _data twin, whose rows QtTest runs one by
 * one, so every QFETCH must match an addColumn in name and type.
 */
#include "TestMain.h"

#include "shared/ui/Controls.h"
#include "main_window/GarmentGrid.h"
#include "main_window/PlacardStrip.h"
#include "main_window/PrincipalRules.h"

#include <QTest>

// The grid's rectangle at the window's design size.
static const QRect kGrid(125, 25, 360, 490);

class TestArithmetic : public QObject {
    Q_OBJECT

private slots:
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("margin");
        // The rows agree with cells 100 wide and 10 apart: three columns take 320 of 360, leaving
        // 40 split as 20 a side. At 449 the spare 129 halves to 64, and the fourth column first
        // fits at 450, leaving 20, 10 a side.
        QTest::newRow("design width") << 360 << 3 << 20;
        QTest::newRow("400: still three, wider margin") << 400 << 3 << 40;
        QTest::newRow("449: three") << 449 << 3 << 64;
        QTest::newRow("450: four") << 450 << 4 << 10;
        QTest::newRow("470: four") << 470 << 4 << 20;
        QTest::newRow("narrower than one cell: still one column") << 100 << 1 << 0;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, margin);
        QCOMPARE(grid::columns(width), columns);
        QCOMPARE(grid::sideMargin(width), margin);
    }

    void gridPlacement_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<bool>("visible");
        const QSize full(100, 100);
        // Rank 0 sits at the grid's left 125 plus the 20 margin, and 10 below its top 25. Each
        // further column adds 110 across and each row 110 down.
        QTest::newRow("rank 0") << 0 << kGrid << full << 0 << QPoint(145, 35) << true;
        QTest::newRow("rank 1") << 1 << kGrid << full << 0 << QPoint(255, 35) << true;
        QTest::newRow("rank 2") << 2 << kGrid << full << 0 << QPoint(365, 35) << true;
        QTest::newRow("rank 3 starts the second row") << 3 << kGrid << full << 0 << QPoint(145, 145) << true;
        // A 107 by 74 control is centred in the 100 cell: 145 - 3 = 142 across, 35 + 13 = 48 down.
        QTest::newRow("100x67 thumbnail centred in its cell") << 0 << kGrid << QSize(107, 74) << 0 << QPoint(142, 48)
                                                              << true;
        // At 470 wide the margin is still 20, so rank 3 is 125 + 20 + 3 * 110 = 475.
        QTest::newRow("rank 3 of four columns") << 3 << QRect(125, 25, 470, 490) << full << 0 << QPoint(475, 35)
                                                << true;
        // The cell top is 35 minus the scroll. It shows while that top plus 100 is below the
        // grid's top 25 (-74 + 100 = 26) and the top itself is above the grid's bottom at 515.
        QTest::newRow("scrolled to -74: still shown") << 0 << kGrid << full << 109 << QPoint(145, -74) << true;
        QTest::newRow("scrolled to -75: hidden") << 0 << kGrid << full << 110 << QPoint(145, -75) << false;
        QTest::newRow("row 6 at 514: shown") << 15 << kGrid << full << 71 << QPoint(145, 514) << true;
        QTest::newRow("row 6 at 515: hidden") << 15 << kGrid << full << 70 << QPoint(145, 515) << false;
        // The control's own bottom, -60 + 47 = -13, is above the grid, yet it shows because -60
        // plus the nominal 100 is 40, inside the grid.
        QTest::newRow("shown by the nominal cell height, not the control's") << 0 << kGrid << QSize(107, 47) << 121
                                                                            << QPoint(142, -60) << true;
    }
    void gridPlacement()
    {
        QFETCH(int, order);
        QFETCH(QRect, rect);
        QFETCH(QSize, control);
        QFETCH(int, scroll);
        QFETCH(QPoint, topLeft);
        QFETCH(bool, visible);
        // Only topLeft and visible are compared here; nearby is checked in gridNearby.
        const grid::Placement p = grid::place(order, rect, control, scroll);
        QCOMPARE(p.topLeft, topLeft);
        QCOMPARE(p.visible, visible);
    }

    // A garment's control is made once its cell comes within a grid's height of the
    // grid: the border cases of that test, and the range of ranks that the grid
    // looks through for it.
    void gridNearby_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<bool>("nearby");
        // kGrid is 490 high from y 25: nearby cells have their tops in (-565, 1005).
        QTest::newRow("in view") << 0 << 0 << true;
        // Rank 24 starts the ninth row at 35 + 8 * 110 = 915. Rank 27 starts the tenth at 1025,
        // and a scroll of 21 brings it to 1004, just inside the open bound.
        QTest::newRow("row 9 at 915, a screen below") << 24 << 0 << true;
        QTest::newRow("row 10 at 1025, past two screens") << 27 << 0 << false;
        QTest::newRow("row 10 at 1004 after a scroll of 21") << 27 << 21 << true;
        // A scroll of 599 puts row 1 at 35 - 599 = -564; one pixel more reaches the excluded -565.
        QTest::newRow("row 1 at -564, a screen above") << 0 << 599 << true;
        QTest::newRow("row 1 at -565") << 0 << 600 << false;
    }
    void gridNearby()
    {
        QFETCH(int, order);
        QFETCH(int, scroll);
        QFETCH(bool, nearby);
        QCOMPARE(grid::place(order, kGrid, QSize(100, 100), scroll).nearby, nearby);
    }

    void gridNearbyRanks_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("garments");
        QTest::newRow("three columns") << kGrid << 2000;
        QTest::newRow("four columns, few garments") << QRect(125, 25, 470, 490) << 30;
        QTest::newRow("one column, low grid") << QRect(125, 25, 100, 120) << 300;
    }
    void gridNearbyRanks()
    {
        QFETCH(QRect, rect);
        QFETCH(int, garments);
        const int maximum = grid::scrollMaximum(garments, rect.size());
        // Scroll positions are sampled every 7 pixels from 0 up to the maximum, so all three grid
        // shapes are crossed top to bottom.
        for (int scroll = 0; scroll <= maximum; scroll += 7) {
            const auto [first, last] = grid::nearbyRanks(rect, scroll, garments);
            // The range is half-open, [first, last), and lies within the garment count, so first
            // == last is an empty range.
            QVERIFY(0 <= first && first <= last && last <= garments);
            QVERIFY2(last - first <= 6 * grid::columns(rect.width()) * (rect.height() / grid::pitch + 2),
                     "the range grows with the grid's height, not with the garments");
            // Every rank that place() calls nearby must fall inside the range, or a grid that
            // scans only those ranks would miss a control it should make.
            for (int order = 0; order < garments; ++order)
                if (grid::place(order, rect, QSize(100, 100), scroll).nearby)
                    QVERIFY2(first <= order && order < last,
                             qPrintable(QStringLiteral("rank %1 at scroll %2").arg(order).arg(scroll)));
        }
    }

    void gridScrollMaximum_data()
    {
        QTest::addColumn<int>("garments");
        QTest::addColumn<QSize>("rect");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty") << 0 << kGrid.size() << 0;
        QTest::newRow("ten garments, four rows fit") << 10 << kGrid.size() << 0;
        // Thirteen garments in three columns make five rows: 5 * 110 + 20 = 570 pixels, 80 more
        // than the grid's 490. Ten make four rows, 460, which fits, so they give 0.
        QTest::newRow("thirteen garments, five rows") << 13 << kGrid.size() << 80;
        QTest::newRow("thirteen in four columns") << 13 << QSize(470, 490) << 0;
        // 2000 garments in three columns need 667 rows, the last one partly filled.
        QTest::newRow("2000 garments") << 2000 << kGrid.size() << 110 * 667 + 20 - 490;
    }
    void gridScrollMaximum()
    {
        QFETCH(int, garments);
        QFETCH(QSize, rect);
        QFETCH(int, maximum);
        QCOMPARE(grid::scrollMaximum(garments, rect), maximum);
    }

    // The grid's threads report the first screen's thumbnails a few at a time, a
    // placard of thousands in blocks of 32.
    void gridReadingBlocks()
    {
        int read = 0, block = 0;
        const int firstScreen = 3 * 5; // three columns of five rows, the last in part, as the window shows them
        // Blocks are added up until the fifteen cells of the first screen are covered. Each of
        // those blocks must hold at most four garments, so the first thumbnails come in small
        // steps.
        for (; read < firstScreen; read += grid::readingBlock(block++))
            QVERIFY2(grid::readingBlock(block) <= 4, qPrintable(QStringLiteral("block %1").arg(block)));
        QCOMPARE(grid::readingBlock(0), 1);
        QCOMPARE(grid::readingBlock(1000), 32);
        // The loop body is empty: it only counts the blocks needed to pass 5000 garments. Fewer
        // than 5000 / 32 + 12 = 168 means the block size reaches 32 quickly.
        for (block = 0; read < 5000; read += grid::readingBlock(block++)) {
        }
        QCOMPARE_LT(block, 5000 / 32 + 12);
    }

    void stripArithmetic_data()
    {
        QTest::addColumn<int>("icons");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maximum");
        QTest::newRow("none") << 0 << 490 << 0;
        QTest::newRow("eight fit") << 8 << 490 << 0;
        // Nine icons overflow a 490 strip by 50 and twenty-five overflow it by 1010, so each of
        // the sixteen extra icons adds 60.
        QTest::newRow("nine") << 9 << 490 << 50;
        QTest::newRow("nine in a taller strip") << 9 << 590 << 0;
        QTest::newRow("twenty-five") << 25 << 490 << 1010;
    }
    void stripArithmetic()
    {
        QFETCH(int, icons);
        QFETCH(int, height);
        QFETCH(int, maximum);
        QCOMPARE(strip::scrollMaximum(icons, height), maximum);
        if (icons > 0) {
            // At the maximum the last icon ends 5 pixels above the strip's bottom,
            // or higher when there is no scrolling.
            const int lastBottom = strip::iconTop(icons - 1, maximum) + strip::iconSize;
            // At the maximum scroll the last icon's bottom must land exactly 5 above the strip's
            // bottom; without scrolling it only has to be no lower.
            QVERIFY(lastBottom <= height - 5);
            if (maximum > 0)
                QCOMPARE(lastBottom, height - 5);
        }
    }

    void chosenPlacard_data()
    {
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("chosen");
        QTest::newRow("first") << 0 << 5 << 0;
        QTest::newRow("last") << 4 << 5 << 4;
        // A pointer past the end selects the last row and a negative one the first; with no rows
        // the result is -1.
        QTest::newRow("past the end: the last") << 7 << 5 << 4;
        QTest::newRow("negative: the first") << -1 << 5 << 0;
        QTest::newRow("no placard") << 0 << 0 << -1;
    }
    void chosenPlacard()
    {
        QFETCH(int, pointer);
        QFETCH(int, rows);
        QFETCH(int, chosen);
        QCOMPARE(strip::chosenIndex(pointer, rows), chosen);
    }

    void openingPosition_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("position");
        // The 1024 by 650 window is centred: (1280 - 1024) / 2 = 128 and (800 - 650) / 2 = 75.
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << QPoint(128, 75);
        // Centring on a 700-high screen would put the top at 25; the row expects 50 instead. The
        // left is not held this way, as the 1000-wide row's -12 shows.
        QTest::newRow("1024x700: top kept at 50") << QRect(0, 0, 1024, 700) << QPoint(0, 50);
        QTest::newRow("1440x900") << QRect(0, 0, 1440, 900) << QPoint(208, 125);
        QTest::newRow("narrower than the window: left negative") << QRect(0, 0, 1000, 600) << QPoint(-12, 50);
        // (1025 - 1024) / 2 and (751 - 650) / 2 truncate to 0 and 50.
        QTest::newRow("odd free space truncated") << QRect(0, 0, 1025, 751) << QPoint(0, 50);
        // The screen's own left, 1440, is added to the centred 128.
        QTest::newRow("second screen to the right") << QRect(1440, 0, 1280, 800) << QPoint(1568, 75);
    }
    void openingPosition()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, position);
        QCOMPARE(principal::openingPosition(screen, QSize(1024, 650)), position);
    }

    void emptyPlacardBlock_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("picture");
        QTest::addColumn<QPoint>("hint");
        // The 200 picture is centred across: 125 + (360 - 200) / 2 = 205. Down, the rows agree
        // with a block 300 high (picture, a 20 gap, the 80 hint) centred in 490, giving 25 + 95 =
        // 120. The hint is 220 below the picture, and 125 + (360 - 126) / 2 = 242 across.
        QTest::newRow("design size") << kGrid << QPoint(205, 120) << QPoint(242, 340);
        QTest::newRow("110 wider: 55 to the right") << QRect(125, 25, 470, 490) << QPoint(260, 120) << QPoint(297, 340);
        QTest::newRow("100 taller: 50 lower") << QRect(125, 25, 360, 590) << QPoint(205, 170) << QPoint(242, 390);
        QTest::newRow("odd free space truncated") << QRect(125, 25, 361, 491) << QPoint(205, 120) << QPoint(242, 340);
    }
    void emptyPlacardBlock()
    {
        QFETCH(QRect, rect);
        QFETCH(QPoint, picture);
        QFETCH(QPoint, hint);
        const auto b = principal::emptyPlacardBlock(rect, QSize(200, 200), QSize(126, 80));
        QCOMPARE(b.picture, picture);
        QCOMPARE(b.hint, hint);
    }

    // The 200 square sits (440 - 200) / 2 = 120 and (510 - 200) / 2 = 155 in from the frame's
    // corner at (524, 20).
    void catalogueIdlePreview()
    {
        // The Amazon window's preview frame and the empty-placard picture's size.
        QCOMPARE(grid::centredIn(QRect(524, 20, 440, 510), QSize(200, 200)), QRect(644, 175, 200, 200));
    }

    void updateCheckDue_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QVariant>("last"); // a vst::Date in sql text, or nothing
        QTest::addColumn<bool>("due");
        // d gives a date in its stored text form. The slot parses it back with fromSqlText, so
        // each row also runs through that conversion.
        const auto d = [](int y, int m, int day, int h = 0) { return QVariant(vst::Date(y, m, day, h).sqlText()); };
        QTest::newRow("off: never, whatever the date") << false << d(2000, 1, 1) << false;
        QTest::newRow("off and never checked") << false << QVariant() << false;
        // Against the fixed now given in updateCheckDue, the check is not due on the same calendar
        // day. It is due on any other day, earlier or later, and when no date was stored. With
        // automatic checks off it is never due, in any row.
        QTest::newRow("checked earlier today") << true << d(2026, 12, 12, 8) << false;
        QTest::newRow("same day and month, another year") << true << d(2025, 12, 12) << true;
        QTest::newRow("same day of another month") << true << d(2026, 11, 12) << true;
        QTest::newRow("yesterday") << true << d(2026, 12, 11) << true;
        QTest::newRow("a later date: clock set back") << true << d(2026, 12, 13) << true;
        QTest::newRow("never checked") << true << QVariant() << true;
    }
    void updateCheckDue()
    {
        QFETCH(bool, automatic);
        QFETCH(QVariant, last);
        QFETCH(bool, due);
        // An invalid variant stands for a setting that was never stored, so no last check is
        // passed.
        const std::optional<vst::Date> lastCheck =
            last.isValid() ? vst::Date::fromSqlText(last.toString()) : std::nullopt;
        QCOMPARE(principal::updateCheckDue(automatic, vst::Date(2026, 12, 12, 10, 30), lastCheck), due);
    }

    void wheelPixels_data()
    {
        QTest::addColumn<QPoint>("pixelDelta");
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<int>("deltaY");
        // One notch is 120 angle units and gives 30 pixels, with the sign reversed, so turning the
        // wheel towards the user scrolls down. When a touchpad gives a pixel delta, that is used
        // instead, also reversed.
        QTest::newRow("one notch towards the user: down 30") << QPoint() << QPoint(0, -120) << 30;
        QTest::newRow("one notch away: up 30") << QPoint() << QPoint(0, 120) << -30;
        QTest::newRow("touchpad pixels win") << QPoint(0, -7) << QPoint(0, -120) << 7;
    }
    void wheelPixels()
    {
        QFETCH(QPoint, pixelDelta);
        QFETCH(QPoint, angleDelta);
        QFETCH(int, deltaY);
        QCOMPARE(::wheelPixels(pixelDelta, angleDelta).y(), deltaY);
    }
};

VESTORIA_TEST(TestArithmetic)
#include "tst_arithmetic.moc"
