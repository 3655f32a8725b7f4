#include "TestMain.h"

#include "garments/FrameSource.h"

#include <QSignalSpy>
#include <QTest>

// The system's camera comes from the camera module, loaded with the first one made.
// No test opens a real device: the name given matches no video input.
class TestSystemCamera : public QObject {
    Q_OBJECT

private slots:
    void theModuleIsLoadedWithTheFirstSystemCamera()
    {
        QVERIFY(!cameraModuleLoaded());
        const std::unique_ptr<FrameSource> source = makeSystemCamera(QStringLiteral("no camera has this name"));
        QVERIFY(cameraModuleLoaded());
        QVERIFY(source);
        QVERIFY(!source->hasDevice());
        // A source without a device delivers nothing and reports nothing.
        QSignalSpy frames(source.get(), &FrameSource::frameArrived);
        QSignalSpy failures(source.get(), &FrameSource::failed);
        source->start();
        source->stop();
        QCoreApplication::processEvents();
        QCOMPARE(frames.size(), 0);
        QCOMPARE(failures.size(), 0);
        QVERIFY(source->latestFrame().isNull());
    }
};

VESTORIA_TEST(TestSystemCamera)
#include "tst_system_camera.moc"
