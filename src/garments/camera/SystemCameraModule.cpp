// The camera module: the system's video inputs through Qt Multimedia. The program
// loads it when it makes its first system camera.

#include "garments/CameraModule.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

namespace {

// An empty name picks the system's default input. Otherwise the first input matches whose
// description equals the name ignoring case or whose id equals it exactly. If none matches, a null
// device is returned, which makeCamera turns into nullptr.
QCameraDevice findVideoInput(const QString &device)
{
    if (device.isEmpty())
        return QMediaDevices::defaultVideoInput();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &input : inputs) {
        if (input.description().compare(device, Qt::CaseInsensitive) == 0
            || QString::fromUtf8(input.id()) == device)
            return input;
    }
    return {};
}

// The capture session is made on the first start.
class Camera : public QObject, public camera::Camera {
public:
    // Only the device and listener are kept here; no camera is opened until start().
    Camera(const QCameraDevice &device, camera::Listener *listener)
        : m_device(device)
        , m_listener(listener)
    {
    }

    // The camera is stopped and detached from the session first, because m_camera is destroyed
    // before m_session, which is declared earlier.
    ~Camera() override
    {
        if (m_camera) {
            m_camera->stop();
            m_session.setCamera(nullptr);
            m_session.setVideoSink(nullptr);
        }
    }

    // The first call builds the camera, the sink and their connections; later calls restart the
    // same camera after a stop().
    void start() override
    {
        if (!m_camera) {
            m_camera = std::make_unique<QCamera>(m_device);
            m_sink = std::make_unique<QVideoSink>();
            m_session.setCamera(m_camera.get());
            m_session.setVideoSink(m_sink.get());
            // Reported on this object's thread, whichever thread the sink hands frames on.
            connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                // Frames that give no image are dropped without telling the listener.
                const QImage picture = frame.toImage();
                if (!picture.isNull())
                    m_listener->frame(picture);
            });
            // Any real error reaches the listener as failure(); the error's text is ignored.
            connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
                if (error != QCamera::NoError)
                    m_listener->failure();
            });
        }
        m_camera->start();
    }

    void stop() override
    {
        // A stop() before any start() does nothing.
        if (m_camera)
            m_camera->stop();
    }

private:
    QCameraDevice m_device;
    camera::Listener *m_listener;
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
};

} // namespace

class SystemCameraModule : public QObject, public camera::Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VestoriaCameraModule_iid)
    Q_INTERFACES(camera::Module)
public:
    camera::Camera *makeCamera(const QString &device, camera::Listener *listener) override
    {
        const QCameraDevice input = findVideoInput(device);
        // The listener is handed on unchanged to the camera.
        return input.isNull() ? nullptr : new Camera(input, listener);
    }
};

#include "SystemCameraModule.moc"
