/*
 * Drives the colour palette through the garment editor. Each test makes an editor that holds a
 * dropped grey picture and clicks its colour swatch to open the Selector_color window. It then
 * checks the palette's thirteen dots, where the palette appears, and what picking a dot or closing
 * the palette does to the swatch and to the Modify and Add buttons. The palette is looked up with
 * vst::find each time rather than kept, so every check sees whether one still exists.
 */
#include "EditorFixture.h"
#include "TestMain.h"

#include "garments/Selector_color.h"
#include "shared/BevelButton.h"

class TestSelectorColor : public QObject {
    Q_OBJECT

    EditorFixture f;

    // An editor at a known place with a picture in it: its swatch takes clicks.
    Visor *editor()
    {
        Visor *v = vst::win<Visor>();
        // This fixed geometry is the origin from which opensCentredAboveTheSwatch measures the
        // palette's place, so changing it moves that test's expected corner.
        v->setGeometry(QRect(200, 100, 500, 650));
        EditorFixture::drop(v, EditorFixture::pictureDrag(EditorFixture::solid({200, 200}, QColor(90, 90, 90))));
        return v;
    }

private slots:
    // Qt Test calls init before every test function and cleanup after it, so each test starts from
    // a freshly started fixture.
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Each row gives a dot's index, its top-left in the palette and the colour it paints. The
    // positions lie on a 30-pixel grid, from 20 to 140 across and 20 to 80 down; dot 4, for
    // example, sits at (80, 20).
    void thirteenDots_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("1 black") << 1 << QPoint(50, 80) << QColor(0x00, 0x00, 0x00);
        QTest::newRow("2 brown") << 2 << QPoint(20, 20) << QColor(0x9A, 0x66, 0x31);
        QTest::newRow("3 orange") << 3 << QPoint(50, 20) << QColor(0xE2, 0x6C, 0x00);
        QTest::newRow("4 red") << 4 << QPoint(80, 20) << QColor(0xA7, 0x1A, 0x1B);
        QTest::newRow("5 purple") << 5 << QPoint(110, 20) << QColor(0x80, 0x00, 0x7F);
        QTest::newRow("6 pink") << 6 << QPoint(110, 50) << QColor(0xDF, 0x7E, 0xDD);
        QTest::newRow("7 blue") << 7 << QPoint(140, 20) << QColor(0x33, 0x63, 0xBB);
        QTest::newRow("8 sky") << 8 << QPoint(140, 50) << QColor(0x87, 0xDD, 0xFF);
        QTest::newRow("9 green") << 9 << QPoint(80, 50) << QColor(0x00, 0x8A, 0x00);
        QTest::newRow("10 yellow") << 10 << QPoint(50, 50) << QColor(0xFF, 0xD2, 0x3E);
        QTest::newRow("11 white") << 11 << QPoint(110, 80) << QColor(0xFF, 0xFF, 0xFF);
        QTest::newRow("12 grey") << 12 << QPoint(80, 80) << QColor(0x7F, 0x7F, 0x7F);
        QTest::newRow("13 sand") << 13 << QPoint(20, 50) << QColor(0xF1, 0xD8, 0xA5);
    }
    void thirteenDots()
    {
        QFETCH(int, index);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        Visor *v = editor();
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        Selector_color *palette = vst::find<Selector_color>();
        QVERIFY(palette && palette->isVisible());
        QCOMPARE(palette->Puntito.size(), size_t(13));
        selector_color::Puntito *dot = palette->Puntito.at(index);
        // Each dot is 20 by 20, so dot 4 covers (80, 20) to (99, 39).
        QCOMPARE(dot->geometry(), QRect(at, QSize(20, 20)));
        // The dot as drawn: its colour in the middle, inside a black ring.
        const QImage drawn = dot->grab().toImage();
        // (10, 10) is the dot's centre and must match the row's colour exactly; (10, 0) on its top
        // edge only needs to be within 32 of black.
        QCOMPARE(drawn.pixelColor(10, 10), colour);
        QVERIFY(EditorFixture::near(drawn.pixelColor(10, 0), Qt::black, 32));

        QTest::mouseClick(dot, Qt::LeftButton);
        // Picking a dot sets the swatch's fill, and the swatch repaints in that colour.
        QCOMPARE(v->Ropa_color_visor->FillColor, colour);
        QCOMPARE(v->Ropa_color_visor->grab().toImage().pixelColor(10, 10), colour);
        // Posted deletions are delivered before the check, so a palette whose deletion was only
        // posted no longer counts as found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Selector_color>()); // it closed
    }

    void opensCentredAboveTheSwatch()
    {
        Visor *v = editor();
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        Selector_color *palette = vst::find<Selector_color>();
        QVERIFY(palette);
        QCOMPARE(palette->windowTitle(), QStringLiteral("Pick a colour"));
        QCOMPARE(palette->size(), QSize(180, 120));
        // The expected corner is the editor's origin (200, 100) plus a fixed (240, 407). After the
        // palette is moved to (0, 0), a second click must reuse the same window and put it back at
        // (440, 507).
        QCOMPARE(palette->geometry().topLeft(), QPoint(200 + 240, 100 + 407));
        palette->move(0, 0);
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        QCOMPARE(vst::find<Selector_color>(), palette); // still one palette, placed again
        QCOMPARE(palette->geometry().topLeft(), QPoint(440, 507));
    }

    // Every row starts the garment at colour F1D8A5, which is also dot 13's colour, so the third
    // row picks the colour the garment already has.
    void aDotOnAStoredGarmentEnablesModify_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("dot");
        QTest::newRow("new garment: only the swatch") << false << 4;
        QTest::newRow("stored garment") << true << 4;
        QTest::newRow("stored garment, the colour it has") << true << 13;
    }
    void aDotOnAStoredGarmentEnablesModify()
    {
        QFETCH(bool, stored);
        QFETCH(int, dot);
        Visor *v = editor();
        v->Agregar->setEnabled(false);
        v->Nueva = !stored;
        v->setGarmentColour(QColor(0xF1, 0xD8, 0xA5));
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        QTest::mouseClick(vst::find<Selector_color>()->Puntito.at(dot), Qt::LeftButton);
        // Modify turns on for a stored garment even when the picked colour equals the current one;
        // for a new garment it stays off. Add stays off in every row because it was switched off
        // first.
        QCOMPARE(v->modificar->isEnabled(), stored);
        QVERIFY(!v->Agregar->isEnabled());
    }

    // Closing the palette without a pick keeps the fill and leaves Modify off, even though the
    // garment is stored.
    void closingThePaletteChangesNothing()
    {
        Visor *v = editor();
        const QColor before = v->Ropa_color_visor->FillColor;
        v->Nueva = false;
        v->modificar->setEnabled(false);
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        vst::find<Selector_color>()->close();
        QCOMPARE(v->Ropa_color_visor->FillColor, before);
        QVERIFY(!v->modificar->isEnabled());
    }

    // With no picture dropped the swatch is disabled, as freshEditorStartsEmptied shows, so the
    // click opens no palette.
    void anEmptiedEditorOpensNoPalette()
    {
        Visor *v = vst::win<Visor>();
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        QVERIFY(!vst::find<Selector_color>());
    }

    void closingTheEditorClosesThePalette()
    {
        Visor *v = editor();
        QTest::mouseClick(v->Ropa_color_visor, Qt::LeftButton);
        QVERIFY(vst::find<Selector_color>());
        v->close();
        // Both windows are gone straight after close, with no posted deletions delivered first.
        QVERIFY(!vst::find<Selector_color>());
        QVERIFY(!vst::find<Visor>());
    }
};

VESTORIA_TEST(TestSelectorColor)
#include "tst_selector_color.moc"
