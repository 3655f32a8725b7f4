/*
 * Checks the garment canvas and the shadow pictures it draws. withShadow grows a picture by a 7
 * pixel margin and adds a stepped shadow to its right and below. fittedRect shrinks a picture into
 * a control less that margin, keeping its proportions, never enlarging it and centring it, and
 * fittedWithShadow draws that fitted picture with its shadow at the control's size. Percha's
 * Dibujar_sombra resizes the canvas to the shadowed picture, while Dibujar_sombra_escalada keeps
 * the canvas size and fits the picture, making a blank one when none is set. In the masks a grey
 * of 0 is opaque and 255 transparent.
 */
#include "TestMain.h"
#include "shared/BuiltinPictures.h"
#include "shared/Percha.h"
#include "shared/ShadowPictures.h"

#include <QPalette>
#include <QTest>
#include <memory>

namespace {

// Builds a picture of one colour at the given size and hands it out as a shared pointer to const,
// the form assigned to Percha::Imagen below.
std::shared_ptr<const vst::Picture> solid(const QSize &size, const QColor &colour)
{
    vst::Picture picture(size.width(), size.height());
    picture.colour().fill(colour);
    return std::make_shared<const vst::Picture>(picture);
}

} // namespace

class TestPercha : public QObject {
    Q_OBJECT

private slots:
    void shadowAtOwnSize_data()
    {
        // Each row gives the picture's size, a pixel of the result, and that pixel's expected mask
        // grey.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("grey");

        const QSize thumb(90, 60);
        // Just right of a 90 wide picture, x = 90 is the darkest step at 135; each pixel further
        // out adds 20, so x = 93 gives 135 + 3 * 20 = 195, and x = 96, the last column of the 97
        // wide result, reaches 255.
        QTest::newRow("90x60 right of the picture, first column") << thumb << QPoint(90, 30) << 135;
        QTest::newRow("90x60 right of the picture, d=3") << thumb << QPoint(93, 30) << 195;
        QTest::newRow("90x60 right edge") << thumb << QPoint(96, 30) << 255;
        // The band below follows the same steps: y = 60 gives 135, y = 65 gives 135 + 5 * 20 =
        // 235, and y = 66 gives 255.
        QTest::newRow("90x60 below the picture, first row") << thumb << QPoint(45, 60) << 135;
        QTest::newRow("90x60 below the picture, d=1") << thumb << QPoint(45, 65) << 235;
        QTest::newRow("90x60 bottom edge") << thumb << QPoint(45, 66) << 255;
        // The right band does not start level with the picture's top: the 7 by 7 square at x 90 to
        // 96, y 0 to 6 stays transparent, as does the matching square at the bottom left.
        QTest::newRow("90x60 top right square") << thumb << QPoint(93, 3) << 255;
        QTest::newRow("90x60 top right square, last pixel") << thumb << QPoint(96, 6) << 255;
        QTest::newRow("90x60 bottom left square") << thumb << QPoint(3, 63) << 255;
        // Inside the picture the mask is fully opaque, from (0, 0) to (89, 59).
        QTest::newRow("90x60 picture, first pixel") << thumb << QPoint(0, 0) << 0;
        QTest::newRow("90x60 picture, last pixel") << thumb << QPoint(89, 59) << 0;
        // (95, 65) lies five pixels beyond both edges, yet it is transparent because the outer
        // corner is rounded.
        QTest::newRow("90x60 rounded outer corner") << thumb << QPoint(95, 65) << 255;

        const QSize small(40, 30);
        // A smaller picture keeps the same steps, measured from its own edges: x = 40 is 135, and
        // x = 46, the last column of the 47 wide result, is 255.
        QTest::newRow("40x30 right of the picture") << small << QPoint(40, 20) << 135;
        QTest::newRow("40x30 right edge") << small << QPoint(46, 20) << 255;
        QTest::newRow("40x30 below the picture") << small << QPoint(20, 30) << 135;
        QTest::newRow("40x30 bottom edge") << small << QPoint(20, 36) << 255;
        QTest::newRow("40x30 picture, last pixel") << small << QPoint(39, 29) << 0;
    }
    void shadowAtOwnSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QPoint, pixel);
        QFETCH(int, grey);
        const auto source = solid(picture, QColor(200, 30, 40));
        const vst::Picture drawn = vst::shadow::withShadow(*source);
        // The result is the picture plus the 7 pixel margin in each direction.
        QCOMPARE(drawn.size(), picture + QSize(7, 7));
        QCOMPARE(drawn.maskGrey(pixel.x(), pixel.y()), grey);
        // The picture's colours come through unchanged, so its centre still has the source colour.
        QCOMPARE(drawn.colour().pixelColor(picture.width() / 2, picture.height() / 2),
                 QColor(200, 30, 40));
    }

    void dibujarSombraSizesTheControl()
    {
        Percha percha;
        percha.resize(100, 100);
        percha.Imagen = solid(QSize(90, 60), Qt::blue);
        // Dibujar_sombra resizes the canvas to the picture plus the margin, 90 + 7 by 60 + 7,
        // whatever size the canvas had before.
        percha.Dibujar_sombra();
        QCOMPARE(percha.size(), QSize(97, 67));
        QCOMPARE(percha.backdrop().size(), QSize(97, 67));

        percha.Imagen = solid(QSize(40, 50), Qt::blue);
        // Drawing again after replacing Imagen resizes to the new picture, 47 by 57, and redraws
        // the backdrop; x = 40 is the first column beside the new picture.
        percha.Dibujar_sombra();
        QCOMPARE(percha.size(), QSize(47, 57));
        QCOMPARE(percha.backdrop().maskGrey(40, 25), 135);
    }

    void fittedRect_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QRect>("drawn");

        // With the 7 pixel margin the picture has 120 by 120 to fit into; 480 by 240 scales by 120
        // / 480 = 0.25 to 120 by 60, and (120 - 60) / 2 = 30 centres it vertically.
        QTest::newRow("480x240 in 127, fits the width") << QSize(480, 240) << QSize(127, 127)
                                                        << QRect(0, 30, 120, 60);
        // A picture smaller than the 100 by 100 space is not enlarged: (100 - 50) / 2 = 25 and
        // (100 - 30) / 2 = 35.
        QTest::newRow("50x30 in 107, own size, centred") << QSize(50, 30) << QSize(107, 107)
                                                         << QRect(25, 35, 50, 30);
        QTest::newRow("640x640 in 107, equal ratios") << QSize(640, 640) << QSize(107, 107)
                                                      << QRect(0, 0, 100, 100);
        QTest::newRow("blank 127x127 in 127") << QSize(127, 127) << QSize(127, 127)
                                              << QRect(0, 0, 120, 120);
        // Tall pictures fit the height: 600 scales by 0.2, so 60 becomes 12 wide, placed at (120 -
        // 12) / 2 = 54.
        QTest::newRow("60x600 in 127, fits the height") << QSize(60, 600) << QSize(127, 127)
                                                        << QRect(54, 0, 12, 120);
        // 300 by 200 scales by 1 / 3 to 100 by 66.67 at y = 16.67, and toPixels truncates these to
        // 66 and 16.
        QTest::newRow("300x200 in 107, fractions truncated") << QSize(300, 200) << QSize(107, 107)
                                                             << QRect(0, 16, 100, 66);
        // In 457 there are 450 pixels to fill, so 200 by 100 keeps its size at (450 - 200) / 2 =
        // 125 and (450 - 100) / 2 = 175.
        QTest::newRow("200x100 in 457, own size") << QSize(200, 100) << QSize(457, 457)
                                                  << QRect(125, 175, 200, 100);
    }
    void fittedRect()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, control);
        QFETCH(QRect, drawn);
        // fittedRect works in real numbers; toPixels gives the whole-pixel rectangle that is
        // compared.
        QCOMPARE(vst::shadow::toPixels(vst::shadow::fittedRect(picture, control)), drawn);
    }

    void fittedMask_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("grey");

        const QSize wide(480, 240), cell(127, 127);
        // The 480 by 240 picture is drawn at (0, 30), 120 by 60, so row 29 above it is transparent
        // and rows 30 to 89 are opaque.
        QTest::newRow("480x240 above the picture") << wide << cell << QPoint(60, 29) << 255;
        QTest::newRow("480x240 picture, first row") << wide << cell << QPoint(60, 30) << 0;
        QTest::newRow("480x240 picture, last pixel") << wide << cell << QPoint(119, 89) << 0;
        // The steps follow the fitted picture, not the control: x = 120 is 135, x = 125 is 135 + 5
        // * 20 = 235, and x = 126 is where the shadow ends.
        QTest::newRow("480x240 right of the picture") << wide << cell << QPoint(120, 60) << 135;
        QTest::newRow("480x240 right band, d=1") << wide << cell << QPoint(125, 60) << 235;
        QTest::newRow("480x240 right edge of the shadow") << wide << cell << QPoint(126, 60) << 255;
        QTest::newRow("480x240 below the picture") << wide << cell << QPoint(60, 90) << 135;
        QTest::newRow("480x240 bottom edge of the shadow") << wide << cell << QPoint(60, 96) << 255;
        // Row 97 lies past the shadow's last row, 96, but still inside the 127 high control, and
        // it stays transparent.
        QTest::newRow("480x240 below the shadow") << wide << cell << QPoint(60, 97) << 255;
        // The transparent 7 by 7 squares sit at the fitted picture's corners: x 120 to 126 from
        // row 30, and y 90 to 96 from column 0.
        QTest::newRow("480x240 top right square") << wide << cell << QPoint(123, 33) << 255;
        QTest::newRow("480x240 bottom left square") << wide << cell << QPoint(3, 93) << 255;

        // Drawn at (0, 16), 100 x 66 from real values: the steps start at row 23.
        const QSize frac(300, 200), piece(107, 107);
        // The last opaque row is 16 + 66 - 1 = 81; the band below starts at 82 and reaches 255 six
        // rows later, at 88.
        QTest::newRow("300x200 picture, last row") << frac << piece << QPoint(99, 81) << 0;
        QTest::newRow("300x200 below the picture") << frac << piece << QPoint(50, 82) << 135;
        QTest::newRow("300x200 bottom edge of the shadow") << frac << piece << QPoint(50, 88) << 255;
        QTest::newRow("300x200 above the picture") << frac << piece << QPoint(50, 15) << 255;
    }
    void fittedMask()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, control);
        QFETCH(QPoint, pixel);
        QFETCH(int, grey);
        const auto source = solid(picture, Qt::red);
        const vst::Picture drawn = vst::shadow::fittedWithShadow(*source, control);
        // The fitted result has the control's size, not the picture's size plus a margin.
        QCOMPARE(drawn.size(), control);
        QCOMPARE(drawn.maskGrey(pixel.x(), pixel.y()), grey);
    }

    void escaladaKeepsSizeAndPicture()
    {
        Percha percha;
        percha.resize(127, 127);
        const auto picture = solid(QSize(480, 240), Qt::red);
        percha.Imagen = picture;
        // escalada leaves the canvas at 127 by 127 and Imagen pointing to the same unscaled 480 by
        // 240 picture; only the backdrop holds the fitted drawing.
        percha.Dibujar_sombra_escalada();
        QCOMPARE(percha.size(), QSize(127, 127));
        QCOMPARE(percha.Imagen, picture);
        QCOMPARE(picture->size(), QSize(480, 240));
        // (60, 60) lies in the fitted area (0, 30, 120, 60), so it shows the picture's red.
        QCOMPARE(percha.backdrop().colour().pixelColor(60, 60), QColor(Qt::red));
    }

    void escaladaWithoutPicture()
    {
        Percha percha;
        percha.resize(127, 127);
        // With no Imagen set, a blank picture the size of the canvas is made and stored in Imagen.
        percha.Dibujar_sombra_escalada();
        QVERIFY(percha.Imagen);
        QCOMPARE(percha.Imagen->size(), QSize(127, 127));
        QCOMPARE(percha.size(), QSize(127, 127));
        const vst::Picture &backdrop = percha.backdrop();
        // The 127 by 127 blank fits as 120 by 120 at (0, 0): (119, 119) is its last opaque pixel,
        // x = 120 is the first shadow column, and y = 126 is the shadow's transparent last row.
        QCOMPARE(backdrop.maskGrey(119, 119), 0);
        QCOMPARE(backdrop.maskGrey(120, 60), 135);
        QCOMPARE(backdrop.maskGrey(60, 126), 255);

        const auto blank = percha.Imagen;
        percha.Dibujar_sombra_escalada();
        QCOMPARE(percha.Imagen, blank); // the blank picture stays until the owner sets another
    }

    // On screen: the picture where it was fitted, the window through the
    // transparent parts, and the shadow darkening it in steps.
    void showsItsPicture()
    {
        QWidget window;
        window.resize(160, 160);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        // The window fills itself with white, so the transparent parts of the canvas show a known
        // colour.
        window.setAutoFillBackground(true);
        auto *percha = new Percha(&window);
        percha->setGeometry(10, 10, 127, 127);
        percha->Imagen = solid(QSize(480, 240), QColor(0, 160, 0));
        percha->Dibujar_sombra_escalada();
        window.show();

        // grab paints the window together with its child, so the pixels are what the screen would
        // show, offset by the canvas's (10, 10).
        const QImage shot = window.grab().toImage();
        const QPoint origin(10, 10);
        // Both points are inside the fitted picture: (60, 60) in its middle and (0, 30) on its
        // first row, so both show its own green.
        QCOMPARE(shot.pixelColor(origin + QPoint(60, 60)), QColor(0, 160, 0));
        QCOMPARE(shot.pixelColor(origin + QPoint(0, 30)), QColor(0, 160, 0));
        // Above the picture, at the shadow's end and in its top right square, the window's white
        // shows through.
        QCOMPARE(shot.pixelColor(origin + QPoint(60, 20)), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(origin + QPoint(126, 60)), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(origin + QPoint(123, 33)), QColor(Qt::white));
        // Grey g lets g / 255 of the white through.
        QVERIFY(qAbs(shot.pixelColor(origin + QPoint(120, 60)).red() - 135) <= 1);
        // (60, 93) is three rows below the picture: 135 + 3 * 20 = 195.
        QVERIFY(qAbs(shot.pixelColor(origin + QPoint(60, 93)).red() - 195) <= 1);
    }

    // A picture with transparent parts, the placeholder with its rounded corners,
    // shows the window behind those parts: neither black nor its shadow.
    void transparentPartsShowTheBackground_data()
    {
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QPoint>("corner"); // the placeholder's top left in the control
        // In a 107 cell the 100 by 100 placeholder fits exactly at (0, 0); in a 127 cell there are
        // 120 pixels, so it is centred at (120 - 100) / 2 = 10.
        QTest::newRow("fitted into an item cell") << true << QSize(107, 107) << QPoint(0, 0);
        QTest::newRow("fitted into a larger cell") << true << QSize(127, 127) << QPoint(10, 10);
        // Dibujar_sombra resizes the 50 by 50 canvas to 107 by 107, so the placeholder sits at (0,
        // 0) at its own size.
        QTest::newRow("at its own size") << false << QSize(50, 50) << QPoint(0, 0);
    }
    void transparentPartsShowTheBackground()
    {
        QFETCH(bool, fitted);
        QFETCH(QSize, control);
        QFETCH(QPoint, corner);
        const vst::Picture *placeholder = no_photo();
        // The placeholder must have a mask with transparent corners, or the corner checks below
        // would show nothing.
        QVERIFY(placeholder && placeholder->hasMask());
        QCOMPARE(placeholder->size(), QSize(100, 100));
        QCOMPARE(placeholder->maskGrey(0, 0), 255);
        QCOMPARE(placeholder->maskGrey(99, 99), 255);

        const QColor background(20, 160, 60);
        QWidget window;
        window.resize(200, 200);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        // canvas is declared after window, so it is destroyed first and removes itself from its
        // parent before the window goes.
        Percha canvas(&window);
        canvas.resize(control);
        canvas.Imagen = std::make_shared<const vst::Picture>(*placeholder);
        if (fitted)
            canvas.Dibujar_sombra_escalada();
        else
            canvas.Dibujar_sombra();
        // canvas.size() is read after drawing because Dibujar_sombra may have resized the canvas;
        // the canvas sits at the window's origin, so the grab starts at (0, 0).
        const QImage shown = window.grab(QRect(QPoint(0, 0), canvas.size())).toImage();
        // The corners of the placeholder: the window's colour.
        QCOMPARE(shown.pixelColor(corner), background);
        QCOMPARE(shown.pixelColor(corner + QPoint(99, 0)), background);
        QCOMPARE(shown.pixelColor(corner + QPoint(0, 99)), background);
        QCOMPARE(shown.pixelColor(corner + QPoint(99, 99)), background);
        // Its face as drawn, and its shadow below and to the right.
        QCOMPARE(shown.pixelColor(corner + QPoint(50, 50)), placeholder->colour().pixelColor(50, 50));
        // (101, 50) is one pixel right of the placeholder's face, inside the shadow band; a darker
        // green there than the background means the shadow is painted over the window.
        const QColor shadow = shown.pixelColor(corner + QPoint(101, 50));
        QVERIFY(shadow.green() < background.green());
    }
};

VESTORIA_TEST(TestPercha)
#include "tst_percha.moc"
