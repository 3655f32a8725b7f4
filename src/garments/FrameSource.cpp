#include "FrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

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

// The camera session is made on the first start, so that a window that never
// starts its source never opens the device.
class SystemCamera : public FrameSource {
public:
    explicit SystemCamera(const QString &device)
        : m_device(findVideoInput(device))
    {
    }

    ~SystemCamera() override
    {
        if (m_camera) {
            m_camera->stop();
            m_session.setCamera(nullptr);
            m_session.setVideoSink(nullptr);
        }
    }

    bool hasDevice() const override { return !m_device.isNull(); }

    void start() override
    {
        if (m_device.isNull())
            return;
        if (!m_camera) {
            m_camera = std::make_unique<QCamera>(m_device);
            m_sink = std::make_unique<QVideoSink>();
            m_session.setCamera(m_camera.get());
            m_session.setVideoSink(m_sink.get());
            connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                const QImage picture = frame.toImage();
                if (!picture.isNull())
                    deliver(picture);
            });
            connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
                if (error != QCamera::NoError)
                    emit failed();
            });
        }
        m_camera->start();
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }

private:
    QCameraDevice m_device;
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
};

FrameSourceFactory &factoryInForce()
{
    static FrameSourceFactory factory = makeSystemCamera;
    return factory;
}

} // namespace

std::unique_ptr<FrameSource> makeSystemCamera(const QString &device)
{
    return std::make_unique<SystemCamera>(device);
}

std::unique_ptr<FrameSource> makeFrameSource(const QString &device)
{
    return factoryInForce()(device);
}

FrameSourceFactory setFrameSourceFactory(FrameSourceFactory factory)
{
    FrameSourceFactory previous = factoryInForce();
    factoryInForce() = factory ? std::move(factory) : FrameSourceFactory(makeSystemCamera);
    return previous;
}

QString cameraDeviceName(const QByteArray &contents)
{
    const QList<QByteArray> lines = contents.split('\n');
    for (const QByteArray &line : lines) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('#')))
            return text;
    }
    return {};
}
