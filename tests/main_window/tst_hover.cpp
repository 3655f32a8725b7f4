// The hover enlargement: entering and leaving garments and the panels, the timer's
// action, and where the enlarged picture stands.

#include "../garments/CraftedPictures.h"
#include "DragHelper.h"
#include "Fixtures.h"
#include "DecodeGate.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "garments/Visor.h"
#include "main_window/GarmentDrag.h"
#include "platform/PictureReader.h"
#include "shared/ui/WindowLayout.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QEnterEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <sys/resource.h>
#include <atomic>

using vst::layout::windowRect;

namespace {

// The wardrobe the fixture starts with; both garments are added to it.
constexpr int kWoman = 4;
// The placard both garments are put on, so the grid opened by init lists exactly these two.
constexpr int kShown = 59;

using user_events::sendEnter;
using user_events::sendLeave;

// The most memory the process has held at once so far, in bytes.
qint64 peakResidentBytes()
{
    // Zero-initialised so the field still reads zero if the call leaves it untouched.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, hence the factor of 1024; being a high-water mark it
    // never falls, so a test can only measure how far it rose.
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

// Each test starts from init's state: the coat (score 3, with a large picture) and the gloves
// (score 1, without) on the grid, and the coat dragged onto the selection area. The hover timer is
// never left to run: step drives enter and leave events by name, and fire runs the timer's action
// at once.
class TestHover : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0;   // grid index 0, with a large picture of 640 by 480
    qint64 gloves = 0; // grid index 1, without one
    // Set by init to the single garment on the selection area, the coat; the window owns it, and
    // the test only reads and sends events to it.
    Prenda_cv *onSelection = nullptr;

    // Runs the enlargement timer's action synchronously instead of waiting for its interval. It
    // first checks the timer is armed, so a "fire" step where nothing was scheduled fails the
    // test, and it stops the timer so it cannot fire a second time on its own later.
    void fire()
    {
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
    }

    // Turns one named step into an event, a timer firing or a change to the wardrobe; any name it
    // does not know fails the test, so a misspelt step in a data row cannot pass silently.
    void step(const QString &s)
    {
        if (s == QLatin1String("enter coat"))
            sendEnter(p->closet()->ropa(0));
        else if (s == QLatin1String("enter gloves"))
            sendEnter(p->closet()->ropa(1));
        else if (s == QLatin1String("exit coat"))
            sendLeave(p->closet()->ropa(0));
        else if (s == QLatin1String("exit grid"))
            sendLeave(p->closet()->Ropa_cont);
        else if (s == QLatin1String("enter selection"))
            sendEnter(onSelection);
        else if (s == QLatin1String("exit selection"))
            sendLeave(onSelection);
        else if (s == QLatin1String("exit right"))
            sendLeave(p->outfit()->Grand_seleccion_cont);
        else if (s == QLatin1String("fire"))
            fire();
        else if (s == QLatin1String("editor shown"))
            vst::win<Visor>()->show();
        else if (s == QLatin1String("list shown"))
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        else if (s == QLatin1String("coat last")) {
            // Zeroing the coat's score puts it below the gloves' score of 1, so after the rebuild
            // it stands at index 1 instead of 0; this happens while the timer is still armed for
            // index 0.
            f.exec(QStringLiteral("UPDATE ropa SET puntaje=0 WHERE ropa_pk=?"), {coat});
            p->Mostrar_ropa(true);
            QCOMPARE(p->closet()->ropa(1)->Ropa_id, qint32(coat));
        } else if (s == QLatin1String("gloves gone")) {
            // The gloves' row goes and the grid is rebuilt with the timer still armed for the
            // gloves' old index, leaving one garment.
            f.exec(QStringLiteral("DELETE FROM ropa WHERE ropa_pk=?"), {gloves});
            p->Mostrar_ropa(true);
            QCOMPARE(p->closet()->Largo_ropa, 1);
        } else
            QFAIL(qPrintable(QStringLiteral("no step ") + s));
    }

private slots:
    // The large picture is written before the window opens, and the coat is then dragged onto the
    // selection area, so every test has one garment on each side.
    void init()
    {
        f.start(kWoman);
        coat = f.addGarment(kWoman, kShown, QStringLiteral("Coat"), true, true, true, 3);
        gloves = f.addGarment(kWoman, kShown, QStringLiteral("Gloves"), true, true, true, 1);
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        // Only the coat gets a large picture; the gloves keep none, which is what shows the
        // placeholder.
        QVERIFY(picture.save(App().garmentPicturePath(QStringLiteral("grandes"), coat), "JPEG"));
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->ropa(0)->Ropa_id, qint32(coat));
        // The coat dragged from the grid onto the selection area.
        QCOMPARE(drag_test::pressAndDrop(p->closet()->ropa(0), p->outfit()->Seleccion_rect_int), 1);
        // Exactly one garment must land, so onSelection can take the front of the list.
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
        onSelection = p->outfit()->prendas().front();
        QCOMPARE(onSelection->Ropa_id, qint32(coat));
        QCOMPARE(onSelection->Notas_ropa, QStringLiteral("notes of Coat"));
    }

    // Runs after every test, data rows included, so each starts from a fresh window.
    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    // Each row lists comma-separated steps and the state expected afterwards: panel shown, timer
    // armed, its interval in ms, the timer's action word, the panel title, and whether the
    // selection area and the placard column are visible. For example "enter coat,fire,exit
    // coat,enter gloves" expects the timer re-armed at 1 ms, because a panel already showing
    // switches to the next garment almost at once.
    void states_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("selectionArea");
        QTest::addColumn<bool>("placardColumn");
        // The panel's title while no garment has been shown yet.
        const QString initial = QStringLiteral("Ropa Titulo");
        const QString coatName = QStringLiteral("Coat");
        QTest::newRow("resting on a garment") << "enter coat" << false << true << 750 << "ropa" << initial << true
                                              << true;
        QTest::newRow("750 ms later: shown over the selection area")
            << "enter coat,fire" << true << false << 750 << "ropa" << coatName << false << true;
        QTest::newRow("the next garment while showing: 1 ms")
            << "enter coat,fire,exit coat,enter gloves" << true << true << 1 << "ropa" << coatName << false << true;
        QTest::newRow("which then shows")
            << "enter coat,fire,exit coat,enter gloves,fire" << true << false << 750 << "ropa" << "Gloves" << false
            << true;
        QTest::newRow("leaving a garment: off 750 ms later")
            << "enter coat,fire,exit coat" << true << true << 750 << "apagar" << coatName << false << true;
        QTest::newRow("which then switches off")
            << "enter coat,fire,exit coat,fire" << false << false << 750 << "apagar" << coatName << true << true;
        QTest::newRow("leaving before it shows")
            << "enter coat,exit coat,fire" << false << false << 750 << "apagar" << initial << true << true;
        QTest::newRow("leaving the grid's frame: off at once")
            << "enter coat,fire,exit grid" << false << false << 750 << "apagar" << coatName << true << true;
        QTest::newRow("editor shown: entering changes nothing")
            << "editor shown,enter gloves" << false << false << 750 << "" << initial << true << true;
        QTest::newRow("editor shown: leaving still arms the switch-off")
            << "editor shown,exit coat" << false << true << 750 << "apagar" << initial << true << true;
        QTest::newRow("grid rebuilt before the timer: the same garment, moved")
            << "enter coat,coat last,fire" << true << false << 750 << "ropa" << "Coat" << false << true;
        QTest::newRow("grid rebuilt before the timer: the garment gone")
            << "enter gloves,gloves gone,fire" << false << false << 750 << "ropa" << initial << true << true;
        QTest::newRow("a selection-area garment covers the left column")
            << "enter selection,fire" << true << false << 750 << "Prenda" << coatName << true << false;
        QTest::newRow("leaving the right-hand panel brings the column back")
            << "enter selection,fire,exit right" << false << false << 750 << "apagar" << coatName << true << true;
        QTest::newRow("or the combination list, when it was shown")
            << "list shown,enter selection,fire,exit right" << false << false << 750 << "apagar" << coatName
            << true << false;
    }
    void states()
    {
        QFETCH(QString, steps);
        QFETCH(bool, panel);
        QFETCH(bool, armed);
        QFETCH(int, period);
        QFETCH(QString, word);
        QFETCH(QString, title);
        QFETCH(bool, selectionArea);
        QFETCH(bool, placardColumn);
        // Kept to check that a step the window ignores (an empty action word, as with the editor
        // shown) leaves the grid pointer where it was.
        const int pointer = p->closet()->Puntero_ropa;
        for (const QString &s : steps.split(QLatin1Char(',')))
            step(s);
        QCOMPARE(!p->closet()->Ampliacion_cont->isHidden(), panel);
        QCOMPARE(p->closet()->Reloj_ampliacion->isActive(), armed);
        QCOMPARE(p->closet()->Reloj_ampliacion->interval(), period);
        QCOMPARE(p->closet()->Reloj_accion, word);
        QCOMPARE(p->closet()->Ampliacion_ropa_titulo->text(), title);
        QCOMPARE(!p->outfit()->Seleccion_cont->isHidden(), selectionArea);
        QCOMPARE(!p->closet()->Grand_placard_cont->isHidden(), placardColumn);
        // The combination list is hidden whenever the enlargement covers it, and otherwise exactly
        // when its button still reads "Combinations".
        QCOMPARE(p->outfit()->Combinaciones_cont->isHidden(),
                 p->outfit()->Combinaciones_btn->text() == QLatin1String("Combinations") || panel);
        if (word.isEmpty())
            QCOMPARE(p->closet()->Puntero_ropa, pointer);
    }

    // Offsets from the grid's top: -1 and 491 fall outside, 0 and 490 inside, so both edges of the
    // accepted band count as inside.
    void enterOnlyWithinTheGridsRectangle_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("taken");
        QTest::newRow("above the top") << -1 << false;
        QTest::newRow("on the top") << 0 << true;
        QTest::newRow("on the bottom") << 490 << true;
        QTest::newRow("below the bottom") << 491 << false;
    }
    void enterOnlyWithinTheGridsRectangle()
    {
        QFETCH(int, offset);
        QFETCH(bool, taken);
        // Calls the enter handler directly for index 1 with a window y coordinate, skipping real
        // mouse events so the exact y can be chosen.
        p->closet()->Ropa_cv_MouseEnter(1, windowRect(p->closet()->Ropa_rect_int).top() + offset);
        QCOMPARE(p->closet()->Reloj_ampliacion->isActive(), taken);
        // A rejected enter leaves the pointer at its initial 0 and the timer idle.
        QCOMPARE(p->closet()->Puntero_ropa, taken ? 1 : 0);
    }

    // The coat's 640 by 480 picture keeps its proportions in the 453-wide frame: 480 × 453 / 640 ≈
    // 340.
    void gridGarmentFitsOverTheSelectionArea()
    {
        step(QStringLiteral("enter coat"));
        fire();
        QCOMPARE(windowRect(p->closet()->Ampliacion_cont), windowRect(p->outfit()->Seleccion_cont));
        QCOMPARE(p->closet()->Ampliacion_rect_medio->size(), QSize(484, 400));
        QCOMPARE(p->closet()->Ampliacion_foto->geometry(), QRect(15, 30, 453, 340));
        QCOMPARE(p->closet()->Ampliacion_foto->backdrop().size(), QSize(453, 340));
        QCOMPARE(p->closet()->Ampliacion_ropa_notas->text(), QStringLiteral("notes of Coat"));
        // Its picture is the large one (dark red), not the thumbnail (red).
        const QColor centre = p->closet()->Ampliacion_foto->backdrop().colour().pixelColor(226, 170);
        // Qt::darkRed has a red of 128 and no green; the tolerance leaves room for JPEG
        // compression.
        QVERIFY2(qAbs(centre.red() - 128) < 12 && centre.green() < 12, qPrintable(centre.name()));
    }

    void missingLargePictureShowsThePlaceholder()
    {
        step(QStringLiteral("enter gloves"));
        fire();
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);
        // The placeholder is smaller than the area, so it is not scaled up.
        QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size()); // smaller than the area: its own size
    }

    void selectionGarmentTakesTheListsPlaceAndTheFocus()
    {
        step(QStringLiteral("enter selection"));
        QCOMPARE(p->focusWidget(), static_cast<QWidget *>(onSelection));
        fire();
        QCOMPARE(windowRect(p->closet()->Ampliacion_cont), windowRect(p->outfit()->Combinaciones_cont));
        // 480 × 465 / 640 = 348.75, kept as 348.
        QCOMPARE(p->closet()->Ampliacion_foto->size(), QSize(465, 348)); // 485 by 500: the width limits
    }

    // A garment whose large picture claims 14000 by 14000 (a grey JPEG of 766 KB,
    // as a wardrobe copied from elsewhere can hold): the hover shows the placeholder
    // at once and the picture once decoded, off the window's thread and straight to
    // the size the editor keeps (640 by 640). The window answers while the decode is
    // held, and the program grows by megabytes, not by the 784 MB of the whole
    // picture.
    void aHugeStoredPictureNeitherBlocksNorFills_data()
    {
        QTest::addColumn<QString>("steps");
        // The picture is square, so the area's shorter side sets both dimensions: 340 within the
        // grid's frame.
        QTest::addColumn<QSize>("shown"); // the enlargement's picture once decoded
        QTest::newRow("a grid garment") << "enter coat,fire" << QSize(340, 340);
        QTest::newRow("a selection-area garment") << "enter selection,fire" << QSize(440, 440);
    }
    void aHugeStoredPictureNeitherBlocksNorFills()
    {
        QFETCH(QString, steps);
        QFETCH(QSize, shown);
        QVERIFY(vst::test::writeFile(App().garmentPicturePath(QStringLiteral("grandes"), coat),
                                     crafted::flatJpeg({14000, 14000}, 1)));
        // The gate holds each decode at a point the test controls and counts any decode that runs
        // on the window's thread; both checks of that count must stay at zero.
        vst::test::DecodeGate gate;
        // Measured before the steps, so only the growth caused by this decode is judged.
        const qint64 peak = peakResidentBytes();
        for (const QString &s : steps.split(QLatin1Char(',')))
            step(s);
        QCOMPARE(gate.onWindowThread.load(), 0);
        // Waits, no longer than the entry's remaining time, until the decode has started and is
        // held at the gate.
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // decoding, held
        // Meanwhile the panel shows the placeholder, and the window's events run.
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);
        QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
        QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size());
        bool answered = false;
        // A zero-delay single shot runs only if the window's event loop keeps turning while the
        // decode is held.
        QTimer::singleShot(0, p, [&answered] { answered = true; });
        VST_TRY_VERIFY(answered);

        // Lets the held decode finish; the panel's picture then changes from the placeholder to
        // the decoded size.
        gate.resume.release();
        VST_TRY_COMPARE(p->closet()->Ampliacion_foto->backdrop().size(), shown);
        const QColor centre = p->closet()->Ampliacion_foto->backdrop().colour().pixelColor(shown.width() / 2,
                                                                                          shown.height() / 2);
        // A grey has equal red and blue; the small tolerance covers JPEG rounding.
        QVERIFY2(std::abs(centre.red() - 128) < 4 && centre.red() == centre.blue(), qPrintable(centre.name()));
        if (steps.startsWith(QLatin1String("enter coat")))
            QCOMPARE(vst::win<Visor>()->Imagen_completa.size(), QSize(640, 640));
        QCOMPARE(gate.onWindowThread.load(), 0);
        // The growth of the peak must stay under 300 MiB (300 << 20 bytes), far below what the
        // full 14000 by 14000 picture would need.
        QVERIFY2(peakResidentBytes() - peak < (300 << 20), qPrintable(QString::number(peakResidentBytes() - peak)));
    }

    // A grid garment's picture still decoding when the user has moved on to a
    // garment of the selection area: when it lands, the panel stays the selection
    // garment's, over the list's place.
    void aLateGridPictureLeavesTheSelectionGarmentsPanel()
    {
        const QString path = App().garmentPicturePath(QStringLiteral("grandes"), coat);
        // The stored picture is kept so it can be put back while the huge one's decode is held.
        const QByteArray stored = vst::test::readFile(path);
        QVERIFY(vst::test::writeFile(path, crafted::flatJpeg({14000, 14000}, 1)));
        vst::test::DecodeGate gate;
        step(QStringLiteral("enter coat"));
        fire();
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // the grid garment's decode, held
        // The selection garment's picture is one the program stored: read at once.
        QVERIFY(vst::test::writeFile(path, stored));
        for (const char *s : {"exit coat", "enter selection", "fire"})
            step(QString::fromLatin1(s));
        QCOMPARE(windowRect(p->closet()->Ampliacion_cont), windowRect(p->outfit()->Combinaciones_cont));
        const QSize shown = p->closet()->Ampliacion_foto->size();

        gate.resume.release();
        // Waits until no decode is left, then processEvents delivers its result to the window
        // before the checks.
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(vst::win<Visor>()->Imagen_completa.size(), QSize(640, 480)); // it did land
        QCOMPARE(windowRect(p->closet()->Ampliacion_cont), windowRect(p->outfit()->Combinaciones_cont));
        // The late result must change neither the panel's place nor its picture's size.
        QCOMPARE(p->closet()->Ampliacion_foto->size(), shown);
    }

    void pressSwitchesTheEnlargementOff()
    {
        step(QStringLiteral("enter coat"));
        fire();
        // A runner that does nothing stands in for the drag loop, so the press returns at once; it
        // is reset straight after so later tests get the default runner.
        GarmentDrag::setRunner([](QWidget *, const QMimeData *) {});
        QTest::mousePress(p->closet()->ropa(1), Qt::LeftButton);
        GarmentDrag::setRunner({});
        // The press hides the enlargement, brings the selection area back and stops the timer, so
        // nothing reopens the panel afterwards.
        QVERIFY(p->closet()->Ampliacion_cont->isHidden());
        QVERIFY(!p->outfit()->Seleccion_cont->isHidden());
        QVERIFY(!p->closet()->Reloj_ampliacion->isActive());
    }
};

VESTORIA_TEST(TestHover)
#include "tst_hover.moc"
