#include "Fixtures.h"
#include "MagickFiles.h"
#include "TestMain.h"

#include "garments/FrameSource.h"
#include "garments/PictureFiles.h"

#include <QImageWriter>
#include <QRegularExpression>
#include <QTest>

// Without the camera and ImageMagick modules (the application's folder points at
// an empty one, and this test program's folder holds none) there is no camera and
// no PSD or PICT picture, which is said once, naming the module's file; everything
// else works as before.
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
            QRegularExpression(QStringLiteral("ImageMagick module cannot be loaded.*/app[^/]*/bin/vestoria-magick\\.so: .+")));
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
    }
};

VESTORIA_TEST(TestWithoutModules)
#include "tst_without_modules.moc"
