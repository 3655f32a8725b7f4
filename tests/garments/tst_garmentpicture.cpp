/*
 * Checks garment_picture's image work: intake turns any picture into a large copy, a placed
 * preview and a thumbnail; adjusted turns a picture and changes its brightness and contrast; and
 * the step functions move those settings press by press. Each test builds small RGB32 pictures of
 * known size or pixels, calls one function, and compares sizes or pixels, reading positions
 * through pixels() and allPixels(). Steps are driven from zero and compared exactly, so their
 * rounding is part of what is checked.
 */
#include "TestMain.h"

#include "garments/GarmentPicture.h"

#include <QTest>

using namespace garment_picture;

namespace {

// A picture whose pixels are given row by row.
QImage pixels(int w, int h, const std::vector<QRgb> &rows)
{
    // Reads rows as one flat list, row by row, at index y·w + x, so rows needs at least w·h
    // entries.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rows[size_t(y * w + x)]);
    return img;
}

std::vector<QRgb> allPixels(const QImage &img)
{
    std::vector<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.pixel(x, y) | 0xFF000000u);
    return out;
}

// Each pixel of the 3 by 2 start gets its own colour, so every position after a turn can be
// identified.
const QRgb A = qRgb(255, 0, 0), B = qRgb(0, 255, 0), C = qRgb(0, 0, 255), D = qRgb(255, 255, 0),
           E = qRgb(12, 200, 77), F = qRgb(255, 0, 255);

} // namespace

Q_DECLARE_METATYPE(std::vector<QRgb>)

class TestGarmentPicture : public QObject {
    Q_OBJECT

private slots:
    void intakeSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("large");
        QTest::addColumn<QRect>("preview");
        QTest::addColumn<QSize>("thumbnail");
        // The rows fit one rule: large fits within 640 by 640 and is never enlarged; the preview
        // fills a 300 by 300 box at (180, 20), centred; the thumbnail fits within 100 by 100. Here
        // 800×400 gives 640×320, a 300×150 preview at top 20 + 75 = 95, and a 100×50 thumbnail.
        QTest::newRow("landscape") << QSize(800, 400) << QSize(640, 320) << QRect(180, 95, 300, 150) << QSize(100, 50);
        QTest::newRow("portrait") << QSize(400, 800) << QSize(320, 640) << QRect(255, 20, 150, 300) << QSize(50, 100);
        QTest::newRow("square") << QSize(1000, 1000) << QSize(640, 640) << QRect(180, 20, 300, 300) << QSize(100, 100);
        QTest::newRow("wide, lower than 640") << QSize(1000, 500) << QSize(640, 320) << QRect(180, 95, 300, 150)
                                              << QSize(100, 50);
        QTest::newRow("high, narrower than 640") << QSize(500, 1000) << QSize(320, 640) << QRect(255, 20, 150, 300)
                                                 << QSize(50, 100);
        // Below 640 the large copy keeps its size, but the preview is still enlarged: 150×120
        // becomes 300×240 at top 20 + 30 = 50.
        QTest::newRow("smaller than 640") << QSize(150, 120) << QSize(150, 120) << QRect(180, 50, 300, 240)
                                          << QSize(100, 80);
        QTest::newRow("exactly 640") << QSize(640, 640) << QSize(640, 640) << QRect(180, 20, 300, 300)
                                     << QSize(100, 100);
        QTest::newRow("641 square") << QSize(641, 641) << QSize(640, 640) << QRect(180, 20, 300, 300)
                                    << QSize(100, 100);
        QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1) << QRect(180, 20, 300, 300) << QSize(100, 100);
        // 4 by 3: the preview's top is 20 + 37.5, truncated.
        QTest::newRow("4 by 3, halves truncated") << QSize(4, 3) << QSize(4, 3) << QRect(180, 57, 300, 225)
                                                  << QSize(100, 75);
        QTest::newRow("12 megapixels") << QSize(4000, 3000) << QSize(640, 480) << QRect(180, 57, 300, 225)
                                       << QSize(100, 75);
        // 640 × 2000 / 3000 = 426.67 wide.
        QTest::newRow("tall photograph") << QSize(2000, 3000) << QSize(426, 640) << QRect(230, 20, 199, 300)
                                         << QSize(66, 100);
        // A side that would come below one pixel is one pixel.
        QTest::newRow("thin strip") << QSize(2000, 10) << QSize(640, 3) << QRect(180, 169, 300, 1) << QSize(100, 1);
    }
    void intakeSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, large);
        QFETCH(QRect, preview);
        QFETCH(QSize, thumbnail);
        QImage in(picture, QImage::Format_RGB32);
        // A single colour throughout makes the thumbnail's corner exact whatever the scaling.
        in.fill(Qt::darkCyan);
        const Intake out = intake(in);
        QCOMPARE(out.large.size(), large);
        QCOMPARE(out.previewRect, preview);
        QCOMPARE(out.preview.size(), preview.size());
        QCOMPARE(out.thumbnail.size(), thumbnail);
        QCOMPARE(out.large.depth(), 32);
        QCOMPARE(out.thumbnail.pixelColor(0, 0), QColor(Qt::darkCyan));
    }

    void transparentPartsTurnWhite()
    {
        QImage in(10, 10, QImage::Format_ARGB32);
        in.fill(Qt::transparent);
        in.setPixelColor(0, 0, Qt::blue);
        const Intake out = intake(in);
        // (5, 5) stays inside the transparent area because a 10×10 picture keeps its size as the
        // large copy.
        QCOMPARE(out.large.pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(out.large.pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(!out.large.hasAlphaChannel());
    }

    void rotation_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("quarterTurns");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::vector<QRgb>>("expected");
        // The starting picture, 3 wide and 2 high:  A B C
        //                                           D E F
        // Each row also turns the picture a quarter at a time, each turn starting from
        // the one before: that many quarter turns give the same picture.
        QTest::newRow("none, or four quarter turns") << 0 << 4 << QSize(3, 2) << std::vector<QRgb>{A, B, C, D, E, F};
        // Clockwise, the new first row is the old first column read from bottom to top: D, A.
        QTest::newRow("quarter turn clockwise") << 90 << 1 << QSize(2, 3) << std::vector<QRgb>{D, A, E, B, F, C};
        QTest::newRow("half turn") << 180 << 2 << QSize(3, 2) << std::vector<QRgb>{F, E, D, C, B, A};
        QTest::newRow("quarter turn counter-clockwise") << 270 << 3 << QSize(2, 3)
                                                        << std::vector<QRgb>{C, F, B, E, A, D};
    }
    void rotation()
    {
        QFETCH(int, rotation);
        QFETCH(int, quarterTurns);
        QFETCH(QSize, size);
        QFETCH(std::vector<QRgb>, expected);
        const QImage start = pixels(3, 2, {A, B, C, D, E, F});
        const QImage out = adjusted(start, 0, 0, rotation);
        QCOMPARE(out.size(), size);
        QCOMPARE(out.depth(), 32);
        QCOMPARE(allPixels(out), expected);

        // Repeated quarter turns must equal the single turn, so turns compose and four of them
        // give back the start.
        QImage turned = start;
        for (int i = 0; i < quarterTurns; ++i)
            turned = adjusted(turned, 0, 0, 90);
        QCOMPARE(turned.size(), size);
        QCOMPARE(allPixels(turned), expected);
    }

    void valueChange_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("no change keeps every colour") << QColor(12, 200, 77) << 0.0 << 0.0 << QColor(12, 200, 77);
        // The rows fit one rule on the HSV value v: add brightness, then (v − 0.5) × (1 +
        // contrast) + 0.5, clamped to 0..1, with hue and saturation kept; here 0.7, then 0.2 × 1.5
        // + 0.5 = 0.8, which is 204.
        QTest::newRow("0.6, +0.1, contrast 0.5 gives 0.8") << QColor(153, 153, 153) << 0.1 << 0.5
                                                           << QColor(204, 204, 204);
        QTest::newRow("contrast 2 spreads 0.6 to 0.8") << QColor(153, 153, 153) << 0.0 << 2.0 << QColor(204, 204, 204);
        // Contrast −1 makes the factor 0, so every value becomes 0.5; 127.5 is stored as 128.
        QTest::newRow("contrast -1 gives 0.5, hue kept") << QColor(255, 0, 0) << 0.0 << -1.0 << QColor(128, 0, 0);
        QTest::newRow("contrast -1 whatever the brightness") << QColor(51, 51, 51) << 0.3 << -1.0
                                                             << QColor(128, 128, 128);
        QTest::newRow("half as bright, saturation kept") << QColor(255, 0, 0) << -0.5 << 0.0 << QColor(128, 0, 0);
        // The value 100/255 passes 1 and is clamped; keeping saturation scales 25 by 255/100 to
        // 63.75, stored as 64.
        QTest::newRow("brightness 1: full value, hue kept") << QColor(100, 25, 0) << 1.0 << 0.0
                                                            << QColor(255, 64, 0);
        // 0.4 − 0.2 = 0.2, then (0.2 − 0.5) × 2 + 0.5 = −0.1, clamped to 0.
        QTest::newRow("a value below 0 is black") << QColor(102, 102, 102) << -0.2 << 1.0 << QColor(0, 0, 0);
        QTest::newRow("darker grey") << QColor(204, 204, 204) << -0.2 << 0.0 << QColor(153, 153, 153);
    }
    void valueChange()
    {
        QFETCH(QColor, colour);
        QFETCH(double, brightness);
        QFETCH(double, contrast);
        QFETCH(QColor, expected);
        // Both pixels are checked, so the change must reach past the first one.
        QImage in(2, 1, QImage::Format_RGB32);
        in.fill(colour);
        const QImage out = adjusted(in, brightness, contrast, 0);
        QCOMPARE(out.pixelColor(0, 0), expected);
        QCOMPARE(out.pixelColor(1, 0), expected);
    }

    void steps_data()
    {
        QTest::addColumn<int>("setting"); // 0 brightness, 1 contrast
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("expected");
        QTest::newRow("50 brightness + reach exactly 1") << 0 << +1 << 50 << 1.0;
        QTest::newRow("more brightness + stay at 1") << 0 << +1 << 60 << 1.0;
        QTest::newRow("50 brightness - reach exactly -1") << 0 << -1 << 50 << -1.0;
        // Values are summed press by press, so binary rounding leaves ten presses just short of
        // −1; the eleventh is clamped to exactly −1, as the 51st press up is clamped to 5.
        QTest::newRow("10 contrast - stay just above -1") << 1 << -1 << 10 << -0.9999999999999999;
        QTest::newRow("the 11th contrast - makes -1") << 1 << -1 << 11 << -1.0;
        QTest::newRow("50 contrast + stay below 5") << 1 << +1 << 50 << 4.999999999999998;
        QTest::newRow("the 51st contrast + makes 5") << 1 << +1 << 51 << 5.0;
        QTest::newRow("more contrast + stay at 5") << 1 << +1 << 70 << 5.0;
    }
    void steps()
    {
        QFETCH(int, setting);
        QFETCH(int, direction);
        QFETCH(int, presses);
        QFETCH(double, expected);
        double v = 0;
        for (int i = 0; i < presses; ++i)
            v = setting == 0 ? stepBrightness(v, direction) : stepContrast(v, direction);
        // An exact == is used because QCOMPARE treats doubles fuzzily and would accept the near
        // misses; 17 digits show any difference.
        QVERIFY2(v == expected, qPrintable(QString::number(v, 'g', 17)));
    }

    void rotationSteps()
    {
        QList<int> seen;
        int r = 0;
        // Five steps from 0 wrap once: 270 is followed by 0, then 90.
        for (int i = 0; i < 5; ++i)
            seen << (r = nextRotation(r));
        QCOMPARE(seen, (QList<int>{90, 180, 270, 0, 90}));
    }
};

VESTORIA_TEST(TestGarmentPicture)
#include "tst_garmentpicture.moc"
