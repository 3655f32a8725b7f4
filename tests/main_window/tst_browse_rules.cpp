// The arithmetic of closet browsing without a window: the colour distance and the
// ordering it gives, the fitting of the enlargement and the marking statement.

#include "TestMain.h"

#include "main_window/BrowseRules.h"

#include <QTest>

using ColourList = std::vector<QColor>;
using Ranks = std::vector<int>;

class TestBrowseRules : public QObject {
    Q_OBJECT

private slots:
    // By these rows, hsv gives the hue as a fraction of a full turn and saturation and value in 0
    // to 1. A colour with equal channels gets hue 0 and saturation 0 at any brightness.
    void hueOfAGreyIsZero_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("v");
        QTest::newRow("black") << QColor(0, 0, 0) << 0.0 << 0.0 << 0.0;
        QTest::newRow("grey") << QColor(128, 128, 128) << 0.0 << 0.0 << 128 / 255.0;
        QTest::newRow("white") << QColor(255, 255, 255) << 0.0 << 0.0 << 1.0;
        // For (165, 28, 30), max 165 and min 28 give a spread of 137, so saturation is 137/165.
        // Red leads and green sits 2 below blue, which makes the raw hue −2/137 of a sixth. The
        // expected hue is that value plus one turn: just under 1, never negative.
        QTest::newRow("red dot, just below a full turn") << QColor(165, 28, 30) << 1 - 2.0 / 137 / 6 << 137 / 165.0
                                                         << 165 / 255.0;
        QTest::newRow("blue") << QColor(0, 0, 255) << 4 / 6.0 << 1.0 << 1.0;
    }
    void hueOfAGreyIsZero()
    {
        QFETCH(QColor, colour);
        QFETCH(double, h);
        QFETCH(double, s);
        QFETCH(double, v);
        // The three rows of grey check that the hue is 0 even when the value alone changes.
        const browse::Hsv out = browse::hsv(colour);
        QCOMPARE(out.h, h);
        QCOMPARE(out.s, s);
        QCOMPARE(out.v, v);
    }

    void colourDistance_data()
    {
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QColor>("garment");
        QTest::addColumn<double>("distance");
        QTest::newRow("black dot, black garment") << QColor(0, 0, 0) << QColor(0, 0, 0) << 0.0;
        // With a black dot, the garment's saturation counts once and its value three times. Pure
        // red gives 1 + 3·1 = 4, and blue gives the same 4 because hue is ignored.
        QTest::newRow("black dot: saturation + 3 value") << QColor(0, 0, 0) << QColor(255, 0, 0) << 4.0;
        QTest::newRow("black dot ignores hue") << QColor(0, 0, 0) << QColor(0, 0, 255) << 4.0;
        QTest::newRow("white dot, black garment") << QColor(255, 255, 255) << QColor(0, 0, 0) << 3.0;
        // With a grey dot of exactly 127, saturation counts three times and the value gap once.
        // Against red that is 3·1 + (255−127)/255.
        QTest::newRow("grey dot: 3 saturation + value")
            << QColor(127, 127, 127) << QColor(255, 0, 0) << 3 + (255 - 127) / 255.0;
        // At 128 the grey rule no longer applies. The dot is measured as a coloured one and gives
        // 2 + (255−128)/255.
        QTest::newRow("a grey one step off is an ordinary dot")
            << QColor(128, 128, 128) << QColor(255, 0, 0) << 2 + (255 - 128) / 255.0;
        // The dot's hue sits just below 1 and this garment's hue just above 0. A small expected
        // distance shows that the hue difference is taken the short way round the circle.
        QTest::newRow("red dot: the hue wraps round the circle")
            << QColor(165, 28, 30) << QColor(250, 30, 0) << 0.8521919929219196;
        QTest::newRow("grey garment has hue 0") << QColor(56, 100, 187) << QColor(128, 128, 128)
                                                << 4.746945884530079;
        QTest::newRow("the dot's own colour") << QColor(222, 128, 221) << QColor(222, 128, 221) << 0.0;
    }
    void colourDistance()
    {
        QFETCH(QColor, dot);
        QFETCH(QColor, garment);
        QFETCH(double, distance);
        // A tolerance of 1e-12 is used instead of an exact compare. On failure the actual distance
        // is printed to 17 digits, so an expected literal can be checked against it.
        QVERIFY2(qAbs(browse::colourDistance(dot, garment) - distance) < 1e-12,
                 qPrintable(QString::number(browse::colourDistance(dot, garment), 'g', 17)));
    }

    void colourRanks_data()
    {
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<ColourList>("garments");
        QTest::addColumn<Ranks>("ranks");
        // Each entry is the place of the garment at that index in the order of rising distance.
        // Here black is 0, grey is 0 + 3·128/255 ≈ 1.5, white is 3 and red is 4, which gives {3,
        // 0, 1, 2}.
        QTest::newRow("black dot: dark first, saturated light last")
            << QColor(0, 0, 0)
            << ColourList{QColor(255, 0, 0), QColor(0, 0, 0), QColor(128, 128, 128), QColor(255, 255, 255)}
            << Ranks{3, 0, 1, 2};
        QTest::newRow("white dot: white first")
            << QColor(255, 255, 255) << ColourList{QColor(0, 0, 0), QColor(255, 255, 255), QColor(200, 200, 200)}
            << Ranks{2, 0, 1};
        // Black is 127/255 from the dot and each white is 128/255, so black ranks 0. The two equal
        // whites take 1 and 2 in their grid order.
        QTest::newRow("grey dot: equal distances keep the grid's order")
            << QColor(127, 127, 127)
            << ColourList{QColor(255, 255, 255), QColor(255, 255, 255), QColor(0, 0, 0)} << Ranks{1, 2, 0};
        QTest::newRow("red dot: a hue just past the turn comes first")
            << QColor(165, 28, 30) << ColourList{QColor(0, 250, 250), QColor(250, 30, 0)} << Ranks{1, 0};
        QTest::newRow("one garment keeps rank 0") << QColor(0, 138, 0) << ColourList{QColor(9, 9, 9)} << Ranks{0};
        QTest::newRow("no garment") << QColor(0, 138, 0) << ColourList{} << Ranks{};
    }
    void colourRanks()
    {
        QFETCH(QColor, dot);
        QFETCH(ColourList, garments);
        QFETCH(Ranks, ranks);
        QCOMPARE(browse::colourRanks(dot, garments), ranks);
    }

    void fitEnlargement_data()
    {
        QTest::addColumn<QRect>("middle");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("fitted");
        const QRect middle(0, 0, 484, 400);
        // By these rows the room inside the 484×400 rectangle is 464×340, the picture keeps its
        // ratio, and the result is centred with the half pixel dropped. Here 640×480 scales by
        // 340/480 to 453×340, and x is (484−453)/2 = 15.
        QTest::newRow("640x480: the height limits") << middle << QSize(640, 480) << QRect(15, 30, 453, 340);
        QTest::newRow("200x100: equal ratios, own size") << middle << QSize(200, 100) << QRect(142, 150, 200, 100);
        // The height limits the tall picture to 340, which gives a width of 170 and an x of
        // (484−170)/2 = 157.
        QTest::newRow("300x600: tall") << middle << QSize(300, 600) << QRect(157, 30, 170, 340);
        // The width limits this picture to 464, so the height is 100·464/2000 = 23 and y is
        // (400−23)/2 = 188.
        QTest::newRow("2000x100: the width limits") << middle << QSize(2000, 100) << QRect(10, 188, 464, 23);
        QTest::newRow("never enlarged") << middle << QSize(10, 10) << QRect(237, 195, 10, 10);
        // The result is offset by the rectangle's own top-left corner: 142+5 and 150+7.
        QTest::newRow("a moved rectangle") << QRect(5, 7, 484, 400) << QSize(200, 100) << QRect(147, 157, 200, 100);
    }
    void fitEnlargement()
    {
        QFETCH(QRect, middle);
        QFETCH(QSize, picture);
        QFETCH(QRect, fitted);
        QCOMPARE(browse::fitEnlargement(middle, picture), fitted);
    }

    void markingQuery_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("sql");
        // The statement is compared as an exact string, so its spacing counts. Each garment adds
        // one sub-select with its own ? placeholder, so count is also the number of values to
        // bind.
        QTest::newRow("one") << 1
                             << QStringLiteral("SELECT DISTINCT ropa_fk FROM combinaciones_det NATURAL JOIN (SELECT "
                                               "combinaciones_enc_fk FROM combinaciones_det WHERE  ropa_fk=?)");
        // From a count of two on, the sub-selects are joined by INTERSECT. Only garments sharing a
        // combination with every given garment are selected.
        QTest::newRow("two") << 2
                             << QStringLiteral("SELECT DISTINCT ropa_fk FROM combinaciones_det NATURAL JOIN (SELECT "
                                               "combinaciones_enc_fk FROM combinaciones_det WHERE  ropa_fk=? "
                                               "INTERSECT SELECT combinaciones_enc_fk FROM combinaciones_det WHERE "
                                               "ropa_fk=?)");
    }
    void markingQuery()
    {
        QFETCH(int, count);
        QFETCH(QString, sql);
        QCOMPARE(browse::markingQuery(count), sql);
    }
};

VESTORIA_TEST(TestBrowseRules)
#include "tst_browse_rules.moc"
