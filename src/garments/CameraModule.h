#pragma once

// The seam between the program and the camera module (vestoria-camera.so, beside
// the program). The module holds everything that needs Qt Multimedia, so the
// program neither links nor loads it (nor the sound and codec libraries it brings)
// until the first system camera is made.
//
// Only plain interfaces cross the seam: the module needs none of the program's code.

#include <QImage>
#include <QString>
#include <QtPlugin>

namespace camera {

// The program's side of one camera. Called on the thread that made the camera.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void frame(const QImage &picture) = 0;
    // The camera could not be started or stopped working.
    virtual void failure() = 0;
};

// One video input. The device is opened on the first start, so that a camera that
// is never started never opens it. Deleting the camera stops it.
class Camera {
public:
    virtual ~Camera() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The module's root object.
class Module {
public:
    virtual ~Module() = default;
    // The video input whose description (in any case) or id is `device`, or the
    // default video input when `device` is empty; null when there is no such input.
    // The camera reports to listener, which must outlive it.
    virtual Camera *makeCamera(const QString &device, Listener *listener) = 0;
};

} // namespace camera

#define VestoriaCameraModule_iid "org.vestoria.CameraModule/1"
Q_DECLARE_INTERFACE(camera::Module, VestoriaCameraModule_iid)
