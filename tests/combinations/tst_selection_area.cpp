/*
 * Tests the outfit view's selection area as the user works it: dropping garments from the closet
 * grid, refusing drops from other programs, moving placed garments, taking them off onto the trash
 * or the grid, and fitting them when the window height changes. Each test starts the wardrobe
 * fixture with two garments, Coat and Hat, opens the main window in init, and finishes the fixture
 * in cleanup. The fixture's helpers (placeFromGrid, dragPlaced, dropAt, gridGarment, offsets)
 * drive the drags and drops. placed(n) reads the placed controls back in the order prendas() gives
 * them.
 */
#include "OutfitFixture.h"
#include "TestMain.h"
#include "Waits.h"

#include "shared/ui/WindowLayout.h"

#include <QLabel>

using namespace outfit_test;

class TestSelectionArea : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    // The main window the fixture opened in init; it is used until cleanup finishes the fixture.
    Principal *p = nullptr;
    // Keys returned by addGarment, compared as qint32 with the Ropa_id of placed controls.
    qint64 coat = 0, hat = 0;

    // Gives nullptr for an index past the end, so a test reading a control that is not there never
    // indexes past the vector.
    Prenda_cv *placed(int n) const
    {
        const auto all = p->outfit()->prendas();
        return n < int(all.size()) ? all[size_t(n)] : nullptr;
    }

private slots:
    void init()
    {
        f.start(kWoman);
        // The thumbnail sizes, 100x75 for Coat and 60x90 for Hat, give the control sizes checked
        // below: 107x82 and 67x97, each 7 pixels larger both ways for the shadow.
        coat = f.addGarment(kWoman, kPlacard, QStringLiteral("Coat"), true, true, true, 5, QSize(100, 75));
        hat = f.addGarment(kWoman, kPlacard, QStringLiteral("Hat"), true, true, true, 4, QSize(60, 90));
        p = f.open();
        QVERIFY(p);
    }
    void cleanup() { f.finish(); }

    void dropFromTheGridPlacesTheGarment()
    {
        // With nothing placed, the hint shows and the mail button is hidden; the first drop swaps
        // them.
        QVERIFY(p->outfit()->Seleccion_mensaje_fondo->isVisible());
        QVERIFY(!p->outfit()->Manda_mail_btn->isVisible());
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(30, 40));
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
        Prenda_cv *g = placed(0);
        QCOMPARE(g->pos(), QPoint(30, 40)); // its top-left corner at the drop
        QCOMPARE(g->Ropa_id, qint32(coat));
        QCOMPARE(g->Nombre_ropa, QStringLiteral("Coat"));
        QCOMPARE(g->Notas_ropa, QStringLiteral("notes of Coat"));
        QCOMPARE(g->Placard_id, kPlacard);
        QVERIFY(!g->Verano && !g->Media && !g->Invierno);
        QCOMPARE(g->Ropa_color, QColor(Qt::black));
        QCOMPARE(g->size(), QSize(107, 82)); // the thumbnail with its shadow
        QVERIFY(g->isVisible());
        // The frame over the thumbnail's corners.
        const QImage backdrop = g->backdrop().composed();
        // (0,0) and (99,74) are the corners of the 100x75 thumbnail, which the frame paints black.
        QCOMPARE(backdrop.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(backdrop.pixelColor(99, 74), QColor(Qt::black));
        // The selection pointer names the last slot of Prenda_cv, the control the drop has just
        // added.
        QCOMPARE(p->outfit()->Puntero_seleccion, p->outfit()->Prenda_cv.size() - 1);
        QVERIFY(!p->outfit()->Seleccion_mensaje_fondo->isVisible());
        QVERIFY(p->outfit()->Manda_mail_btn->isVisible());
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Save"));
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled());
        QVERIFY(p->outfit()->Comb_imprimir_btn->isEnabled());

        // The same garment twice: two controls of their own.
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(200, 10));
        // seleccionKeys lists one key per placed control, so a garment placed twice appears twice.
        QCOMPARE(p->outfit()->seleccionKeys(), (std::vector<qint32>{qint32(coat), qint32(coat)}));
        QVERIFY(placed(0) != placed(1));
    }

    void dropsFromOtherProgramsChangeNothing()
    {
        // Three payloads from outside the program: plain text, an image with text, and a file URL.
        QMimeData text;
        text.setText(QStringLiteral("bandera ropa"));
        QMimeData picture;
        picture.setImageData(QImage(20, 20, QImage::Format_RGB32));
        picture.setText(QStringLiteral("bandera seleccion"));
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(f.dbPath)});
        dropAt(p->outfit()->Seleccion_rect_int, &text, QPoint(10, 10));
        dropAt(p->outfit()->Seleccion_rect_int, &picture, QPoint(10, 10));
        // Only the file drop is checked for refusal; the text and picture drops may be taken, but
        // they must place nothing.
        QVERIFY(!dropAt(p->outfit()->Seleccion_rect_int, &file, QPoint(10, 10))); // files are refused
        QVERIFY(p->outfit()->prendas().empty());
        QVERIFY(p->outfit()->Seleccion_mensaje_fondo->isVisible());
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
    }

    void movingKeepsTheGarmentAndTakesTheDropPoint()
    {
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(30, 40));
        Prenda_cv *before = placed(0);
        // The old control's slot, taken before the move, so the test can check that the slot is
        // cleared.
        const int oldIndex = p->outfit()->Prenda_cv.size() - 1;
        // The garment is grabbed at (10,10) inside the control and dropped at (250,120) in the
        // area; dragPlaced gives 1 when a drag ran and 0 when the press started none.
        QCOMPARE(dragPlaced(before, QPoint(10, 10), p->outfit()->Seleccion_rect_int, QPoint(250, 120)), 1);
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
        Prenda_cv *after = placed(0);
        QVERIFY(after != before);
        QVERIFY(!p->outfit()->Prenda_cv.at(oldIndex)); // closed at once
        // The new top-left is the drop point less the grab offset: (250,120) - (10,10) =
        // (240,110).
        QCOMPARE(after->pos(), QPoint(250, 120) - QPoint(10, 10)); // where its picture was seen
        QCOMPARE(after->Ropa_id, qint32(hat));
        QCOMPARE(after->Nombre_ropa, QStringLiteral("Hat"));
        QCOMPARE(after->size(), QSize(67, 97));
        QCOMPARE(p->outfit()->Puntero_seleccion, p->outfit()->Prenda_cv.size() - 1);
        // The control left behind goes once its drag has returned.
        VST_TRY_VERIFY(p->outfit()->Seleccion_rect_int->findChildren<Prenda_cv *>().size() == 1);
    }

    // The drag starts inside the press: a press let go where it was drops the
    // garment on its own place, which moves nothing.
    void pressLetGoInPlaceMovesNothing()
    {
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(30, 40));
        Prenda_cv *g = placed(0);
        // Save is turned off first: had the drop counted as a change, Save would be on again.
        p->outfit()->Comb_grabar_btn->setEnabled(false);
        // A control at (30,40) grabbed at (10,10) and let go at (40,50) is dropped on the same
        // point it left.
        QCOMPARE(dragPlaced(g, QPoint(10, 10), p->outfit()->Seleccion_rect_int, QPoint(40, 50)), 1);
        QCOMPARE(placed(0), g);
        QCOMPARE(g->pos(), QPoint(30, 40));
        QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
    }

    // A press exactly where the last drag of a placed garment started starts none;
    // a press one pixel away does.
    void samePointStartsNoDrag()
    {
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(30, 40));
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(300, 40));
        // With no target the drop lands nowhere, and both garments stay placed.
        QCOMPARE(dragPlaced(placed(0), QPoint(10, 10), nullptr, {}), 1); // dropped nowhere: it stays
        QCOMPARE(p->outfit()->prendas().size(), size_t(2));
        // Viejo_x keeps the window x of the last drag's start: the control's window position plus
        // the grab offset of 10.
        QCOMPARE(p->outfit()->Viejo_x, vst::layout::windowPos(placed(0)).x() + 10);
        // The same grab point again starts no drag; one pixel to the right does; another garment's
        // first drag starts as usual.
        QCOMPARE(dragPlaced(placed(0), QPoint(10, 10), nullptr, {}), 0);
        QCOMPARE(dragPlaced(placed(0), QPoint(11, 10), nullptr, {}), 1);
        QCOMPARE(dragPlaced(placed(1), QPoint(5, 5), nullptr, {}), 1);
    }

    // Dragged onto the trash or the grid, a placed garment leaves the area.
    void takingOff_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("placedCount");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("saveOn");
        QTest::addColumn<bool>("printOn");
        QTest::addColumn<bool>("hint");
        // Save and Print stay on except when a new, unsaved selection empties. For a saved
        // combination, taking a garment off is a change, so Save stays on as Modify even when the
        // area empties. The hint shows only once the last garment leaves.
        QTest::newRow("new, others remain") << false << 2 << "Tacho_cv" << true << true << false;
        QTest::newRow("new, the last") << false << 1 << "Ropa_rect_int" << false << false << true;
        QTest::newRow("saved, others remain") << true << 2 << "Ropa_rect_int" << true << true << false;
        QTest::newRow("saved, the last") << true << 1 << "Tacho_cv" << true << true << true;
    }
    void takingOff()
    {
        QFETCH(bool, saved);
        QFETCH(int, placedCount);
        QFETCH(QString, onto);
        QFETCH(bool, saveOn);
        QFETCH(bool, printOn);
        QFETCH(bool, hint);
        for (int i = 0; i < placedCount; ++i)
            placeFromGrid(p, QStringLiteral("Coat"), QPoint(20 + 120 * i, 20));
        if (saved) {
            p->outfit()->Comb_grabar_btn->click();
            // Saving gives the combination a positive header id and turns Save off until the next
            // change.
            QVERIFY(p->outfit()->Combinaciones_enc_id > 0);
            QVERIFY(!p->outfit()->Comb_grabar_btn->isEnabled());
        }
        // The target is found by object name: Tacho_cv is the trash, Ropa_rect_int the grid.
        auto *target = p->findChild<QWidget *>(onto);
        QVERIFY(target);
        QCOMPARE(dragPlaced(placed(0), QPoint(10, 10), target, QPoint(5, 5)), 1);
        QCOMPARE(int(p->outfit()->prendas().size()), placedCount - 1);
        QCOMPARE(p->outfit()->Comb_grabar_btn->isEnabled(), saveOn);
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), saved ? QStringLiteral("Modify") : QStringLiteral("Save"));
        QCOMPARE(p->outfit()->Comb_imprimir_btn->isEnabled(), printOn);
        QCOMPARE(p->outfit()->Seleccion_mensaje_fondo->isVisible(), hint);
        QCOMPARE(p->outfit()->Manda_mail_btn->isVisible(), !hint);
        // The garment is still in the closet.
        QVERIFY(gridGarment(p, QStringLiteral("Coat")));
    }

    void aDropWhileASavedCombinationIsOpenMeansModify()
    {
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(20, 20));
        p->outfit()->Comb_grabar_btn->click();
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(200, 20));
        QCOMPARE(p->outfit()->Comb_grabar_btn->text(), QStringLiteral("Modify"));
        QVERIFY(p->outfit()->Comb_grabar_btn->isEnabled());
    }

    // Deleting a garment from the closet takes every placed copy of it off.
    void deletingFromTheClosetTakesEveryCopyOff()
    {
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(20, 20));
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(150, 20));
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(300, 20));
        // Set up before the click, so that the drag the click starts on the grid's Coat ends on
        // the closet's trash at (5,5).
        DragRunner runner;
        runner.target = p->closet()->Tacho_cv;
        runner.at = QPoint(5, 5);
        QTest::mouseClick(gridGarment(p, QStringLiteral("Coat")), Qt::LeftButton, {}, QPoint(5, 5));
        // Both copies of Coat are gone and only Hat remains.
        QCOMPARE(p->outfit()->seleccionKeys(), std::vector<qint32>{qint32(hat)});
    }

    // Garments placed low on a tall window are lifted into the area when the
    // window shrinks, and stay there when it grows again.
    void shrinkingTheWindowFitsTheGarments()
    {
        // Adding 100 pixels to the window adds 100 to the area: from 398 to 498.
        p->resize(p->size() + QSize(0, 100));
        VST_TRY_COMPARE(p->outfit()->Seleccion_rect_int->height(), 498);
        // Coat at 400 is 82 high and ends at 482, past 398; Hat at 300 is 97 high and ends at 397.
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(10, 400));
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(300, 300));
        p->resize(p->size() - QSize(0, 100));
        // The layout settles asynchronously, so the height is waited for.
        VST_TRY_COMPARE(p->outfit()->Seleccion_rect_int->height(), 398);
        // The arrangement, 300 to 482, is lifted by 84 and keeps its left edges.
        QCOMPARE(offsets(p), (QList<QPoint>{{10, 316}, {300, 216}}));
        p->resize(p->size() + QSize(0, 100));
        VST_TRY_COMPARE(p->outfit()->Seleccion_rect_int->height(), 498);
        // Growing the window again leaves the positions as they are, because the fit lifts
        // garments and never lowers them.
        QCOMPARE(offsets(p), (QList<QPoint>{{10, 316}, {300, 216}}));
    }
};

VESTORIA_TEST(TestSelectionArea)
#include "tst_selection_area.moc"
