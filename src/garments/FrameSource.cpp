#include "FrameSource.h"

#include "CameraModule.h"

#include "platform/Modules.h"

#include <QtGlobal>

namespace {

const QString moduleName = QStringLiteral("vestoria-camera.so");
bool g_moduleTried = false;

// The camera module, loaded on the first system camera and kept; null when it
// cannot be loaded (said once), and then no camera has a device.
camera::Module *cameraModule()
{
    static camera::Module *const module =
        vst::modules::loadAs<camera::Module>(moduleName, "camera", "there is no camera");
    g_moduleTried = true;
    return module;
}

// The module's camera, as a frame source. The module finds the input when the
// source is made and opens it on the first start.
class SystemCamera : public FrameSource, private camera::Listener {
public:
    explicit SystemCamera(const QString &device)
    {
        if (camera::Module *module = cameraModule())
            m_camera.reset(module->makeCamera(device, this));
    }

    bool hasDevice() const override { return m_camera != nullptr; }
    bool moduleLoaded() const override { return cameraModule() != nullptr; }

    void start() override
    {
        if (m_camera)
            m_camera->start();
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }

private:
    void frame(const QImage &picture) override { deliver(picture); }
    void failure() override { emit failed(); }

    std::unique_ptr<camera::Camera> m_camera;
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

bool cameraModuleLoaded()
{
    return g_moduleTried && cameraModule();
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
