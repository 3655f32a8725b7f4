// The camera window and its flash, with a fake camera: opening, the countdown, the
// flash, the mirrored photograph handed to the garment editor, and closing early.

#include "EditorFixture.h"
#include "TestMain.h"
#include "Waits.h"

#include "garments/Blanco.h"
#include "garments/Camara_quartz.h"
#include "garments/FrameSource.h"
#include "shared/BevelButton.h"

#include <QLabel>
#include <QPushButton>
#include <QPointer>

namespace {

// 64 by 48, grey, with a red square in the top-left corner and a green pixel in
// the bottom-left corner: every mirroring or flip shows.
QImage asymmetricFrame()
{
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(QColor(128, 128, 128));
    // The red square fills x and y from 0 to 15. A mirror moves it to the top-right corner, and a
    // vertical flip moves it to the bottom-left.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            frame.setPixelColor(x, y, Qt::red);
    // The green pixel sits alone at (0, 47). A mirror puts it at (63, 47) and a flip puts it at
    // (0, 0), so each kind of turn can be told apart from the others.
    frame.setPixelColor(0, 47, Qt::green);
    return frame;
}

// Calls the countdown's slot directly instead of waiting on the one-second timer, so a test does
// not wait five real seconds. After each tick it records the seconds label's text, or "hidden"
// once the label is hidden.
QStringList countdownTexts(Camara_quartz *camera, int ticks)
{
    QStringList seen;
    for (int i = 0; i < ticks; ++i) {
        camera->Timer_foto_Action();
        seen << (camera->Segundos_txt->isHidden() ? QStringLiteral("hidden") : camera->Segundos_txt->text());
    }
    return seen;
}

} // namespace

// Each test starts the wardrobe fixture in init, with a new resources folder and an empty camera
// file, and ends it in cleanup. The fake camera and fake screen are reached through f.fake.
class TestCamaraQuartz : public QObject {
    Q_OBJECT

    EditorFixture f;

    void writeCameraFile(const QByteArray &contents)
    {
        // The camera window reads this file for the name of the device to ask for. As the parsing
        // rows below show, it takes the first line that is neither blank nor a comment.
        QVERIFY(vst::test::writeFile(Camara_quartz::cameraFile(), contents));
    }

    // The camera window as the editor's Camera button opens it, once its opening
    // timer has run.
    Camara_quartz *openedByTheEditor()
    {
        Visor *v = vst::win<Visor>();
        QTest::mouseClick(v->Camara_btn, Qt::LeftButton);
        Camara_quartz *camera = vst::find<Camara_quartz>();
        // Null when the button opened no camera window, or when its preview never became visible
        // within the wait.
        if (!camera || !vst::test::waitFor([camera] { return !camera->Vista_previa->isHidden(); }))
            return nullptr;
        return camera;
    }

    // A camera window that shows a frame and whose countdown has been started.
    Camara_quartz *countingDown()
    {
        Camara_quartz *camera = openedByTheEditor();
        // The fake camera exists only once the window has asked for one. Without a camera there is
        // no frame to show and nothing to count down.
        if (!camera || !f.fake->camera)
            return nullptr;
        // A frame must arrive first: the capture button stays disabled until the preview holds a
        // frame.
        f.fake->camera->show(asymmetricFrame());
        QTest::mouseClick(camera->Captura_btn, Qt::LeftButton);
        return camera;
    }

private slots:
    void init()
    {
        // Resources go in a fresh folder so each test writes its own camera file there.
        f.start();
        App().Carpeta_recursos = vst::test::newFolder(QStringLiteral("Recursos"));
        // An empty file names no device, so the window asks for the default camera, which shows in
        // the requests as one null name.
        writeCameraFile({});
    }
    void cleanup() { f.finish(); }

    void centredOnTheMainScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("at");
        // With a 680 by 620 window, x is (1024 − 680) / 2 = 172 and y is (768 − 620) / 2 = 74.
        QTest::newRow("1024 by 768") << QRect(0, 0, 1024, 768) << QPoint(172, 74);
        // The halves are dropped: (1025 − 680) / 2 = 172.5 becomes 172, and (769 − 620) / 2 = 74.5
        // becomes 74.
        QTest::newRow("half pixels") << QRect(0, 0, 1025, 769) << QPoint(172, 74);
        // The screen's own origin is added: 1920 + (1280 − 680) / 2 = 2220, and (1024 − 620) / 2 =
        // 202.
        QTest::newRow("a screen to the right") << QRect(1920, 0, 1280, 1024) << QPoint(1920 + 300, 202);
    }
    void centredOnTheMainScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, at);
        f.fake->screen = screen;
        Camara_quartz *camera = openedByTheEditor();
        QVERIFY(camera);
        QVERIFY(camera->isVisible());
        QCOMPARE(camera->windowTitle(), QStringLiteral("Camera"));
        QCOMPARE(camera->size(), QSize(680, 620));
        QCOMPARE(camera->pos(), at);
    }

    void theCameraButtonShowsTheOneWindow()
    {
        Visor *v = vst::win<Visor>();
        const bool addBefore = v->Agregar->isEnabled();
        const bool modifyBefore = v->modificar->isEnabled();
        Camara_quartz *camera = openedByTheEditor();
        QVERIFY(camera);
        // A second press of the Camera button must bring back the same window. It must not open a
        // second window or make a second camera request.
        QTest::mouseClick(v->Camara_btn, Qt::LeftButton);
        QCOMPARE(vst::find<Camara_quartz>(), camera);
        QCOMPARE(f.fake->cameraRequests.size(), 1); // the camera is not opened again
        QVERIFY(f.fake->camera->running);
        // Opening the camera leaves the editor's Add and Modify buttons as they were before.
        QCOMPARE(v->Agregar->isEnabled(), addBefore);
        QCOMPARE(v->modificar->isEnabled(), modifyBefore);
    }

    void whatTheWindowOffers_data()
    {
        QTest::addColumn<QByteArray>("cameraFile"); // null: no camera file
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("event"); // "frame", "failure" or nothing
        // Each entry is one device name the window asked the fake camera for. A null string means
        // the default camera, and an empty list means no request was made.
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<QString>("notice"); // empty: no notice shown
        const QString none;
        QTest::newRow("camera, no frame yet") << QByteArray("") << true << none << QStringList{QString()} << false
                                              << none;
        QTest::newRow("camera, first frame") << QByteArray("") << true << QStringLiteral("frame")
                                             << QStringList{QString()} << true << none;
        QTest::newRow("a named camera") << QByteArray("# ours\n  Desk camera \n") << true << QStringLiteral("frame")
                                        << QStringList{QStringLiteral("Desk camera")} << true << none;
        QTest::newRow("no camera") << QByteArray("") << false << none << QStringList{QString()} << false
                                   << QStringLiteral("No camera was found on this computer.");
        QTest::newRow("the camera fails") << QByteArray("") << true << QStringLiteral("failure")
                                          << QStringList{QString()} << false
                                          << QStringLiteral("The camera could not be started.");
        // A failure after a frame must withdraw both the frame and the capture button.
        QTest::newRow("a frame, then the camera fails") << QByteArray("") << true << QStringLiteral("frame failure")
                                                        << QStringList{QString()} << false
                                                        << QStringLiteral("The camera could not be started.");
        // Without a camera file the window makes no request at all. It shows no notice and offers
        // no capture.
        QTest::newRow("no camera file") << QByteArray() << true << none << QStringList{} << false << none;
    }
    void whatTheWindowOffers()
    {
        QFETCH(QByteArray, cameraFile);
        QFETCH(bool, present);
        QFETCH(QString, event);
        QFETCH(QStringList, requests);
        QFETCH(bool, capture);
        QFETCH(QString, notice);
        if (cameraFile.isNull())
            QVERIFY(QFile::remove(Camara_quartz::cameraFile()));
        else
            writeCameraFile(cameraFile);
        f.fake->cameraPresent = present;

        // This window is created directly, not through the editor, so that it can be checked
        // before it is shown.
        Camara_quartz *camera = vst::win<Camara_quartz>();
        QVERIFY(!camera->Captura_btn->isEnabled()); // nothing to photograph yet
        QVERIFY(camera->Vista_previa->isHidden());
        camera->show();
        // The preview becomes visible once the window is shown, whether or not a camera is
        // present.
        VST_TRY_VERIFY(!camera->Vista_previa->isHidden());
        // The fake camera is touched only when the row has an event. In the "no camera" row it is
        // never used.
        if (event.contains(QLatin1String("frame")))
            f.fake->camera->show(asymmetricFrame());
        if (event.contains(QLatin1String("failure")))
            f.fake->camera->fail();

        QCOMPARE(f.fake->cameraRequests, requests);
        QCOMPARE(camera->Captura_btn->isEnabled(), capture);
        QCOMPARE(camera->Aviso_txt->isHidden(), notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(camera->Aviso_txt->text(), notice);
        // The preview holds a frame exactly when capture is offered. A later failure therefore
        // clears the frame that was shown before it.
        QCOMPARE(camera->Vista_previa->frame().isNull(), !capture);
    }

    void thePreviewShowsTheLatestFrame()
    {
        Camara_quartz *camera = openedByTheEditor();
        QVERIFY(camera);
        f.fake->camera->show(EditorFixture::solid({320, 240}, Qt::blue));
        f.fake->camera->show(EditorFixture::solid({320, 240}, QColor(250, 200, 0)));
        const QImage shown = camera->Vista_previa->grab().toImage();
        // The second frame replaces the first: a point inside the preview shows the second colour.
        QCOMPARE(shown.pixelColor(320, 247), QColor(250, 200, 0));
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::black)); // the border
    }

    void countdownFromFiveToTheFlash()
    {
        Camara_quartz *camera = countingDown();
        QVERIFY(camera);
        QVERIFY(!camera->Segundos_txt->isHidden());
        // The countdown starts at 5 when capture is pressed. It then steps once a second on a
        // repeating timer.
        QCOMPARE(camera->Segundos_txt->text(), QStringLiteral("5"));
        QVERIFY(camera->Timer_foto->isActive());
        QCOMPARE(camera->Timer_foto->interval(), 1000);
        QVERIFY(!camera->Timer_foto->isSingleShot());

        QCOMPARE(countdownTexts(camera, 4), (QStringList{QStringLiteral("4"), QStringLiteral("3"),
                                                         QStringLiteral("2"), QStringLiteral("1")}));
        QVERIFY(!vst::find<Blanco>());

        // The fifth tick hides the label, stops the timer and raises the flash.
        QCOMPARE(countdownTexts(camera, 1), QStringList{QStringLiteral("hidden")});
        QVERIFY(!camera->Timer_foto->isActive());
        Blanco *flash = vst::find<Blanco>();
        QVERIFY(flash);
        QVERIFY(flash->isVisible());
        QVERIFY(flash->isFullScreen());
        QCOMPARE(flash->windowTitle(), QStringLiteral("Flash"));
        QCOMPARE(flash->grab().toImage().pixelColor(flash->width() / 2, flash->height() / 2), QColor(Qt::white));
        QVERIFY(flash->Timer1->isActive());
        QVERIFY(flash->Timer1->isSingleShot());
        QCOMPARE(flash->Timer1->interval(), 500);
        // The camera window outlives the start of the flash. The photograph is taken only when the
        // flash's half-second timer ends.
        QCOMPARE(vst::find<Camara_quartz>(), camera); // the picture is not taken yet
    }

    void clicksDuringTheFlashReachNoOtherWindow()
    {
        QPushButton other(QStringLiteral("Another window"));
        int pressed = 0;
        connect(&other, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        other.setGeometry(20, 20, 150, 40);
        other.show();
        QVERIFY(vst::test::waitForExposed(&other));
        // Through the window system, as a real click comes: it heeds modal windows.
        const auto click = [&other] {
            // Clicking through the window handle goes through the window system, which blocks
            // input to windows behind a modal one. Sending the click straight to the widget would
            // not be blocked.
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(75, 20));
        };
        click();
        QCOMPARE(pressed, 1);

        Camara_quartz *camera = countingDown();
        QVERIFY(camera);
        countdownTexts(camera, 5);
        QPointer<Blanco> flash = vst::find<Blanco>();
        QVERIFY(flash && flash->isVisible());
        // The flash is the active modal widget, so the click that follows must not reach the other
        // window.
        QCOMPARE(QApplication::activeModalWidget(), flash.data());
        click();
        QCOMPARE(pressed, 1);

        flash->Timer1_Action();
        // The flash is deleted later, so posted deferred deletes must run before the guarded
        // pointer reads null. After that, clicks reach the other window again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!flash);
        click();
        QCOMPARE(pressed, 2);
    }

    void aSecondCaptureStartsTheCountAgain()
    {
        Camara_quartz *camera = countingDown();
        QVERIFY(camera);
        QCOMPARE(countdownTexts(camera, 2), (QStringList{QStringLiteral("4"), QStringLiteral("3")}));
        // Pressing capture in the middle of the count resets it to 5. The flash then needs four
        // more full ticks and a fifth before it appears.
        QTest::mouseClick(camera->Captura_btn, Qt::LeftButton);
        QCOMPARE(camera->Segundos_txt->text(), QStringLiteral("5"));
        QCOMPARE(countdownTexts(camera, 4), (QStringList{QStringLiteral("4"), QStringLiteral("3"),
                                                         QStringLiteral("2"), QStringLiteral("1")}));
        QVERIFY(!vst::find<Blanco>());
        QCOMPARE(countdownTexts(camera, 1), QStringList{QStringLiteral("hidden")});
        QVERIFY(vst::find<Blanco>());
    }

    void theFlashHandsTheMirroredFrameToTheEditor_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("the File menu, the editor hidden: a new garment") << false;
        QTest::newRow("the editor's button on a stored garment") << true;
    }
    void theFlashHandsTheMirroredFrameToTheEditor()
    {
        QFETCH(bool, stored);
        qint64 key = 0;
        Visor *v = nullptr;
        if (stored) {
            Principal *p = f.openMain();
            QVERIFY(p);
            key = f.addGarment(p->closet()->Placardid, QStringLiteral("Scarf"), true, true, true, 2);
            p->Mostrar_ropa(true);
            QVERIFY(EditorFixture::gridGarment(p, key));
            f.press(EditorFixture::gridGarment(p, key));
            v = vst::win<Visor>();
            v->show();
            QCOMPARE(v->shownGarment(), qint32(key));
            QTest::mouseClick(v->Camara_btn, Qt::LeftButton);
        } else {
            // The File menu's camera action opens both the camera window and the editor. The
            // editor stays hidden until a photograph arrives.
            App()._Menu_camara_Action();
            v = vst::find<Visor>();
        }
        Camara_quartz *camera = vst::find<Camara_quartz>();
        QVERIFY(camera && v);
        // Counted before the photograph, to show afterwards that taking it stored no garment.
        const qint64 garments = f.count(QStringLiteral("SELECT count(*) FROM ropa"));
        // The fake camera appears only after the window has asked for one, so this waits for it.
        VST_TRY_VERIFY(f.fake->camera);
        const QImage frame = asymmetricFrame();
        f.fake->camera->show(frame);
        QTest::mouseClick(camera->Captura_btn, Qt::LeftButton);
        countdownTexts(camera, 5);
        QPointer<Blanco> flash = vst::find<Blanco>();
        QVERIFY(flash);
        // Set to a value other than 0, to show that a new photograph resets the brightness.
        v->Varia_brillo = 0.5;

        flash->Timer1_Action();

        QVERIFY(!vst::find<Camara_quartz>());
        QVERIFY(!vst::find<Blanco>());
        QVERIFY(f.fake->camera && !f.fake->camera->running); // stopped as the window closed
        const QImage taken = v->Imagen_carga;
        QCOMPARE(taken.size(), QSize(64, 48));
        QCOMPARE(taken.depth(), 32);
        // Each row is mirrored left to right: the picture's pixel (x, y) is the frame's pixel (63
        // − x, y). For example, the red square moves from columns 0–15 to columns 48–63.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                QCOMPARE(taken.pixelColor(x, y), frame.pixelColor(63 - x, y));
        QCOMPARE(taken.pixelColor(63, 0), QColor(Qt::red));
        QCOMPARE(taken.pixelColor(63, 47), QColor(Qt::green));
        QVERIFY(v->isVisible());
        QVERIFY(!v->Imagen_completa.isNull());
        // The original picture and the full picture start out the same, because no edit has been
        // made yet.
        QCOMPARE(v->Imagen_original, v->Imagen_completa);
        QCOMPARE(v->Varia_brillo, 0.0);
        // A new garment is offered to Add, while a stored one is offered to Modify. In both cases
        // the shown key stays what it was, which is 0 for a new garment.
        QCOMPARE(v->Nueva, !stored);
        QCOMPARE(v->Agregar->isEnabled(), !stored);
        QCOMPARE(v->modificar->isEnabled(), stored);
        QCOMPARE(v->shownGarment(), qint32(key));
        if (stored) // nothing is stored until Modify
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=? AND nombre='Scarf'"), {key}),
                     qint64(1));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM ropa")), garments);

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!flash);
        // The editor must come to the front with the photograph once the flash is gone.
        QVERIFY(vst::test::waitForActive(v)); // the photograph in front
    }

    void closingEarlyTakesNoPicture_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::newRow("during the countdown") << 2;
        // After five ticks the flash is already up, so closing at that point must also remove it.
        QTest::newRow("while the flash is up") << 5;
    }
    void closingEarlyTakesNoPicture()
    {
        QFETCH(int, ticks);
        Visor *v = vst::win<Visor>();
        QPointer<Camara_quartz> camera = countingDown();
        QVERIFY(camera);
        countdownTexts(camera, ticks);
        QPointer<Blanco> flash = vst::find<Blanco>();
        QCOMPARE(bool(flash), ticks == 5);
        // Guarded pointer to the countdown timer, so that it can be checked to have stopped before
        // the window is deleted.
        QPointer<QTimer> countdown = camera->Timer_foto;

        camera->close();

        QVERIFY(countdown && !countdown->isActive());
        QVERIFY(f.fake->camera && !f.fake->camera->running); // stopped as the window closed
        QVERIFY(!vst::find<Blanco>()); // the white screen goes with the window
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!camera);
        QVERIFY(!flash);
        // The editor received no picture, so Add stays disabled.
        QVERIFY(v->Imagen_carga.isNull());
        QVERIFY(!v->Agregar->isEnabled());
        QVERIFY(!vst::find<Camara_quartz>()); // nothing opened a fresh one
    }

    void aFlashWhoseCameraWindowIsGoneTakesNoPicture()
    {
        Visor *v = vst::win<Visor>();
        Camara_quartz *camera = countingDown();
        QVERIFY(camera);
        countdownTexts(camera, 5);
        QPointer<Blanco> flash = vst::find<Blanco>();
        QVERIFY(flash);
        // A plain delete skips the window's close handling. The flash must still end without
        // handing over a picture.
        delete camera; // gone without its close handler

        flash->Timer1_Action();

        QVERIFY(!vst::find<Blanco>());
        QVERIFY(!vst::find<Camara_quartz>());
        QVERIFY(v->Imagen_carga.isNull());
    }

    void theCameraFileNamesTheCamera_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("device");
        // Empty input gives a null name, which means the default camera.
        QTest::newRow("empty") << QByteArray() << QString();
        // A line starting with "#" is a comment, so no name is found at all.
        QTest::newRow("blank lines and comments") << QByteArray("\n  \n# Desk camera\n") << QString();
        QTest::newRow("a name") << QByteArray("Desk camera") << QStringLiteral("Desk camera");
        // Leading spaces, trailing spaces and a carriage return are trimmed from the name.
        QTest::newRow("spaces and CRLF") << QByteArray("  USB Video \r\n") << QStringLiteral("USB Video");
        // Comment lines are skipped. The first remaining line is the name, and the lines after it
        // are ignored.
        QTest::newRow("after a comment, the first line") << QByteArray("# which\n/dev/video2\nOther\n")
                                                         << QStringLiteral("/dev/video2");
        // The file is read as UTF-8.
        QTest::newRow("UTF-8") << QByteArray("C\xc3\xa1mara") << QStringLiteral("C\u00e1mara");
    }
    void theCameraFileNamesTheCamera()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, device);
        QCOMPARE(cameraDeviceName(contents), device);
    }

    void theShippedCameraFileAsksForTheDefaultCamera()
    {
        // The camera file that the build installs into the shared resources folder.
        const QString shipped = vst::test::buildDir() + QStringLiteral("/share/vestoria/Recursos/Camara_de_video.qtz");
        QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
        // The installed camera file names no device, so the program asks for the default camera.
        QCOMPARE(cameraDeviceName(vst::test::readFile(shipped)), QString());
    }
};

VESTORIA_TEST(TestCamaraQuartz)
#include "tst_camara_quartz.moc"
