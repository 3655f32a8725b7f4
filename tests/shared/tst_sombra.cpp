/*
 * Checks the black drop shadow pictures and the Sombra widget that shows them. dropShadow gives a
 * picture the size of the control: transparent over the face, and darker in 7 pixel bands at the
 * right and bottom, with rounded or oval variants. The tests compare it with values worked out by
 * hand and, pixel for pixel, with ShadowReference's drawing of the whole control, both as pictures
 * and painted on screen. Sombra draws its backdrop when opened, and again only on Redibujar.
 */
#include "ShadowReference.h"
#include "TestMain.h"
#include "shared/ShadowPictures.h"
#include "shared/Sombra.h"

#include <QSignalSpy>
#include <QTest>

using vst::shadow::dropShadow;

class TestSombra : public QObject {
    Q_OBJECT

private slots:
    void maskGrey_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("oval");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("grey");

        const QSize button(75, 30);
        // For a 75 by 30 control the face covers x 0 to 67 and y 0 to 22, the control less 7 in
        // each direction, and it is fully transparent.
        QTest::newRow("75x30 face, last pixel") << button << false << QPoint(67, 22) << 255;
        QTest::newRow("75x30 face, first pixel") << button << false << QPoint(0, 0) << 255;
        // In the bands the grey is 255 - 30 * d, with d counted in from the outer edge: x = 74 is
        // 255, x = 71 at d = 3 is 165, and x = 68 at d = 6, the darkest step, is 75.
        QTest::newRow("75x30 right edge") << button << false << QPoint(74, 15) << 255;
        QTest::newRow("75x30 right band, d=3") << button << false << QPoint(71, 15) << 165;
        QTest::newRow("75x30 next to the face, right") << button << false << QPoint(68, 15) << 75;
        QTest::newRow("75x30 bottom edge") << button << false << QPoint(37, 29) << 255;
        QTest::newRow("75x30 bottom band, d=2") << button << false << QPoint(37, 27) << 195;
        QTest::newRow("75x30 next to the face, below") << button << false << QPoint(37, 23) << 75;
        // The right band fades in from its top: row 0 is still transparent, and at x = 68 row 3 is
        // 165, not the 75 found further down.
        QTest::newRow("75x30 right band fades in at the top") << button << false << QPoint(68, 0) << 255;
        QTest::newRow("75x30 right band, fourth row") << button << false << QPoint(68, 3) << 165;
        // The outer corner is rounded: (73, 28) stays transparent and (72, 27) is 225.
        QTest::newRow("75x30 outer corner, first step rounded") << button << false << QPoint(73, 28) << 255;
        QTest::newRow("75x30 outer corner, second step rounded") << button << false << QPoint(72, 27) << 225;

        const QSize panel(200, 100);
        // Larger controls keep the same steps: on 200 by 100, x = 193 at d = 6 is 75 and x = 198
        // at d = 1 is 225.
        QTest::newRow("200x100 right band, d=6") << panel << false << QPoint(193, 50) << 75;
        QTest::newRow("200x100 right band, d=1") << panel << false << QPoint(198, 50) << 225;
        QTest::newRow("200x100 bottom band, d=4") << panel << false << QPoint(100, 95) << 135;
        // (192, 92) is the face's last pixel, 200 - 8 and 100 - 8.
        QTest::newRow("200x100 under the control") << panel << false << QPoint(192, 92) << 255;

        const QSize box(15, 15);
        // A 15 by 15 box has a face of only 8 by 8, so x = 8 is already the darkest step.
        QTest::newRow("15x15 under the box") << box << false << QPoint(7, 7) << 255;
        QTest::newRow("15x15 next to the box") << box << false << QPoint(8, 7) << 75;
        QTest::newRow("15x15 outer edge") << box << false << QPoint(14, 7) << 255;

        // An oval shadow follows an oval face: (60, 22), under the rectangular face, is shaded 135
        // when oval, while (70, 27), shaded 195 by the rectangle's corner, falls outside the
        // oval's outline.
        QTest::newRow("oval 75x30 middle of the face") << button << true << QPoint(34, 11) << 255;
        QTest::newRow("oval 75x30 outside the outline") << button << true << QPoint(70, 27) << 255;
        QTest::newRow("oval 75x30 beside the oval face") << button << true << QPoint(60, 22) << 135;
        QTest::newRow("rect 75x30 same pixel is under the face")
            << button << false << QPoint(60, 22) << 255;
        QTest::newRow("rect 75x30 same corner pixel is shaded")
            << button << false << QPoint(70, 27) << 195;
    }
    void maskGrey()
    {
        QFETCH(QSize, size);
        QFETCH(bool, oval);
        QFETCH(QPoint, pixel);
        QFETCH(int, grey);
        const vst::Picture shadow = dropShadow(size, oval);
        QCOMPARE(shadow.size(), size);
        QCOMPARE(shadow.maskGrey(pixel.x(), pixel.y()), grey);
        // Only the mask varies: masking off the alpha byte leaves the RGB bits, which must be
        // zero.
        QCOMPARE(shadow.colour().pixel(pixel) & 0xFFFFFF, 0u); // black everywhere
    }

    // The whole face under a 75 by 30 control, and nothing else, is transparent
    // along the middle row and column.
    void faceIsTransparent()
    {
        const vst::Picture shadow = dropShadow(QSize(75, 30), false);
        // Every pixel of the 68 by 23 face is checked, not only sample pixels.
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 68; ++x)
                QCOMPARE(shadow.maskGrey(x, y), 255);
        // Along row 15 and column 37 the bands step by 30, from 255 at the edge down to 75 at d =
        // 6.
        for (int d = 0; d < 7; ++d) {
            QCOMPARE(shadow.maskGrey(74 - d, 15), 255 - 30 * d);
            QCOMPARE(shadow.maskGrey(37, 29 - d), 255 - 30 * d);
        }
    }

    void opensOnceThenDraws()
    {
        QWidget window;
        auto *sombra = new Sombra(&window);
        sombra->setGeometry(17, 17, 75, 30);
        bool drawnAtApertura = true;
        // The lambda records whether a backdrop existed at the moment Apertura was emitted.
        connect(sombra, &Sombra::Apertura, this,
                [&] { drawnAtApertura = !sombra->backdrop().isNull(); });
        QSignalSpy apertura(sombra, &Sombra::Apertura);
        window.show();
        sombra->open();
        // Apertura fires once and before the backdrop is drawn; after open, the backdrop has the
        // widget's size.
        QCOMPARE(apertura.count(), 1);
        QVERIFY(!drawnAtApertura);
        QCOMPARE(sombra->backdrop().size(), QSize(75, 30));
        QCOMPARE(sombra->backdrop().maskGrey(68, 15), 75);
    }

    void redibujarFollowsTheSize()
    {
        Sombra sombra;
        sombra.resize(75, 30);
        sombra.open();
        // maskOrNull gives the mask image, which is compared whole; a Redibujar at the same size
        // gives the same one.
        const QImage first = sombra.backdrop().maskOrNull();
        sombra.Redibujar();
        QCOMPARE(sombra.backdrop().maskOrNull(), first);

        sombra.resize(120, 40);
        QCOMPARE(sombra.backdrop().size(), QSize(75, 30)); // a resize alone keeps it
        // Redibujar draws at the widget's current size: for 120 by 40 the face ends at (112, 32),
        // and x = 113 is the darkest step.
        sombra.Redibujar();
        QCOMPARE(sombra.backdrop().size(), QSize(120, 40));
        QCOMPARE(sombra.backdrop().maskGrey(113, 20), 75);
        QCOMPARE(sombra.backdrop().maskGrey(112, 32), 255);
    }

    // Drawn in the band alone, the shadow is the one drawn over the whole control,
    // at the sizes the windows use and at the edges (a box narrower than the band,
    // the smallest shadow, an oval).
    void sameAsDrawnWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("oval");
        // The sizes include a 1 by 1 box, boxes narrower than the 7 pixel band such as 3 by 40,
        // and a 40 by 2000 strip; each is tried both rectangular and oval.
        const QSize sizes[] = {{1, 1},   {3, 40},   {7, 7},    {8, 8},     {14, 30},   {15, 15},  {16, 9},
                               {25, 22}, {26, 22},  {75, 30},  {85, 22},   {200, 40},  {200, 100}, {415, 115},
                               {484, 460}, {1024, 650}, {40, 2000}};
        for (const QSize &size : sizes)
            for (const bool oval : {false, true})
                QTest::addRow("%s %dx%d", oval ? "oval" : "rect", size.width(), size.height()) << size << oval;
    }
    void sameAsDrawnWhole()
    {
        QFETCH(QSize, size);
        QFETCH(bool, oval);
        const vst::Picture drawn = dropShadow(size, oval);
        // shadow_reference draws over the whole control; the band-only drawing must match its mask
        // and its colour.
        const vst::Picture whole = shadow_reference::dropShadow(size, oval);
        QCOMPARE(drawn.maskOrNull(), whole.maskOrNull());
        QCOMPARE(drawn.colour(), whole.colour());
        // Outside the band the shadow is transparent.
        const QRegion band = vst::shadow::dropShadowBand(size, oval);
        // Every pixel outside the band region is checked, so nothing is drawn there.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!band.contains(QPoint(x, y)))
                    QCOMPARE(drawn.maskGrey(x, y), 255);
    }

    // On the screen: the band painted alone looks as the whole picture painted.
    void paintsAsTheWholePicture_data() { sameAsDrawnWhole_data(); }
    void paintsAsTheWholePicture()
    {
        QFETCH(QSize, size);
        QFETCH(bool, oval);
        QWidget window;
        window.resize(size + QSize(20, 20));
        auto *sombra = new Sombra(&window);
        sombra->Redonda = oval;
        sombra->setGeometry(QRect(QPoint(5, 5), size));
        sombra->open();
        const QColor background(240, 216, 166);
        // The image is filled with a background colour so that rendering blends the shadow over
        // it, as paintedOn does for the reference.
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(background);
        // render draws only this widget from the image's origin, so its (5, 5) place in the window
        // does not matter; an empty QRegion renders the whole widget.
        sombra->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(shown, shadow_reference::paintedOn(shadow_reference::dropShadow(size, oval), background));
    }

    // The garment canvas's shadow, drawn outside the picture alone: the same mask as
    // drawn over the whole canvas, for pictures at their own size and fitted.
    void garmentShadowSameAsDrawnWhole_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("control");
        const QSize pictures[] = {{100, 75}, {75, 100}, {100, 100}, {100, 67}, {1, 1}, {5, 40}, {640, 480}, {33, 17}};
        for (const QSize &picture : pictures) {
            // An empty control size marks the own-size case, where withShadow adds the margin to
            // the picture.
            QTest::addRow("%dx%d own size", picture.width(), picture.height()) << picture << QSize();
            for (const QSize control : {QSize(107, 107), QSize(160, 120), QSize(10, 10), QSize(484, 400)})
                QTest::addRow("%dx%d in %dx%d", picture.width(), picture.height(), control.width(), control.height())
                    << picture << control;
        }
    }
    void garmentShadowSameAsDrawnWhole()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, control);
        vst::Picture p(picture.width(), picture.height(), false);
        p.colour().fill(Qt::darkCyan);
        if (control.isEmpty()) {
            const vst::Picture made = vst::shadow::withShadow(p);
            // At its own size, the picture's rectangle in real numbers and in pixels are the same.
            const QSize size = picture + QSize(vst::shadow::margin, vst::shadow::margin);
            QCOMPARE(made.maskOrNull(),
                     shadow_reference::garmentMask(size, QRectF(QPointF(0, 0), QSizeF(picture)),
                                                   QRect(QPoint(0, 0), picture)));
        } else {
            const vst::Picture made = vst::shadow::fittedWithShadow(p, control);
            const QRectF r = vst::shadow::fittedRect(picture, control);
            // When fitted, the reference gets both fittedRect's real rectangle and its truncated
            // pixel form, because the two can differ by a fraction.
            QCOMPARE(made.maskOrNull(), shadow_reference::garmentMask(control, r, vst::shadow::toPixels(r)));
        }
    }

    void redondaDrawsAnOval()
    {
        Sombra sombra;
        // Redonda is set before Redibujar so the shadow is drawn oval; (60, 22) then gets the same
        // 135 as the oval row of maskGrey.
        sombra.Redonda = true;
        sombra.resize(75, 30);
        sombra.Redibujar();
        QCOMPARE(sombra.backdrop().maskGrey(60, 22), 135);
    }
};

VESTORIA_TEST(TestSombra)
#include "tst_sombra.moc"
