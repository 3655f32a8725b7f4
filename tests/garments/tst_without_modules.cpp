#include "Dialogs.h"
#include "Fixtures.h"
#include "MagickFiles.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "garments/Camara_quartz.h"
#include "garments/FrameSource.h"
#include "garments/PictureFiles.h"
#include "online/Blog.h"
#include "online/HtmlViewer.h"
#include "shared/BevelButton.h"
#include "shared/ui/ProgressWheel.h"

#include <QImageWriter>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

// Without the camera, ImageMagick and web view modules (the application's folder
// points at an empty one, and this test program's folder holds none) there is no
// camera, no PSD or PICT picture and no forum page, which is said once on standard
// error, naming the module's file, and in the window that needs the module;
// everything else works as before.
class TestWithoutModules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("VESTORIA_APP_DIR", QFile::encodeName(vst::test::newFolder(QStringLiteral("app")))); }
    void cleanupTestCase() { qunsetenv("VESTORIA_APP_DIR"); }

    void thereIsNoCamera()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("camera module cannot be loaded.*/app[^/]*/bin/vestoria-camera\\.so: .+")));
        for (const QString &device : {QString(), QStringLiteral("USB Camera")}) {
            const std::unique_ptr<FrameSource> source = makeSystemCamera(device);
            QVERIFY(!source->hasDevice());
            source->start();
            source->stop();
        }
        QVERIFY(!cameraModuleLoaded());
    }

    void noPsdOrPictIsRead()
    {
        const QColor paint(200, 40, 60);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("ImageMagick reader cannot be started.*/app[^/]*/bin/vestoria-magick is missing")));
        for (const char *coder : {"PSD", "PICT", "PSD"}) {
            const QString path = magick_files::write(QStringLiteral("a.") + QString::fromLatin1(coder).toLower(),
                                                     QSize(30, 20), coder, paint);
            QVERIFY(picture_files::read(path).isNull());
            QVERIFY(picture_files::readForIntake(path).isNull());
        }
        // Qt's own formats are read as ever.
        const QString png = vst::test::newFolder(QStringLiteral("png")) + QStringLiteral("/a.png");
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(paint);
        QVERIFY(img.save(png, "PNG"));
        QCOMPARE(picture_files::read(png), img);
        QCOMPARE(picture_files::unreadableText(png), QStringLiteral("This picture could not be read."));
    }

    // Import Photo of a PSD file says why it cannot be read.
    void importingAPsdSaysWhy()
    {
        WardrobeFixture w;
        w.start(1);
        w.fake->fileDialogAnswer = magick_files::write(QStringLiteral("b.psd"), QSize(30, 20), "PSD", Qt::blue);
        App()._Menu_importar_Action();
        user_events::landPictures();
        QCOMPARE(vst::test::dialogText(),
                 QStringLiteral("This picture could not be read: PSD and PICT pictures need the ImageMagick reader "
                                "(vestoria-magick), which could not be started."));
        w.finish();
    }

    // The camera window says that it cannot have a camera, and why.
    void theCameraWindowSaysWhy()
    {
        WardrobeFixture w;
        w.start(1);
        setFrameSourceFactory({}); // the system's camera, through the missing module
        App().Carpeta_recursos = vst::test::newFolder(QStringLiteral("Recursos"));
        QVERIFY(vst::test::writeFile(Camara_quartz::cameraFile(), QByteArray()));
        Camara_quartz *camera = Camara_quartz::present();
        VST_TRY_VERIFY(!camera->Aviso_txt->isHidden());
        QCOMPARE(camera->Aviso_txt->text(), Camara_quartz::moduleMissingText());
        QVERIFY(camera->Aviso_txt->text().contains(QStringLiteral("vestoria-camera.so")));
        QVERIFY(!camera->Captura_btn->isEnabled());
        w.finish();
    }

    // The forum window says on its loading page that no page can be shown; its
    // wheel and bar go, and Reload says nothing more.
    void theForumSaysWhyAndStopsItsWheel()
    {
        WardrobeFixture w;
        w.start(1);
        setHtmlViewerFactory({}); // the web engine's viewer, through the missing module
        Blog *forum = vst::win<Blog>();
        forum->show();
        QVERIFY(!webViewModuleLoaded());
        QVERIFY(!forum->Aviso_txt->isHidden());
        QCOMPARE(forum->Aviso_txt->text(), Blog::forumUnavailableText());
        QVERIFY(forum->Aviso_txt->text().contains(QStringLiteral("vestoria-webview.so")));
        QVERIFY(forum->Rueda_lee_foro->isHidden());
        QVERIFY(forum->Progreso->isHidden());
        QTest::mouseClick(forum->Reload_btn, Qt::LeftButton);
        QVERIFY(!forum->Aviso_txt->isHidden());
        QVERIFY(forum->Rueda_lee_foro->isHidden());
        QCOMPARE(vst::test::dialogText(), QString());
        w.finish();
    }
};

VESTORIA_TEST(TestWithoutModules)
#include "tst_without_modules.moc"
