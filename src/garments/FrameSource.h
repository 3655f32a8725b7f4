#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Where the camera window's live picture comes from: a camera that delivers
// frames once started. The window shows the latest frame and photographs it.
//
// The program uses the system's camera through the camera module (Qt Multimedia);
// tests put a fake in its place with setFrameSourceFactory, so that no test opens
// a real device.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is a camera to start. A source without one delivers nothing.
    virtual bool hasDevice() const = 0;
    // Whether cameras can be looked for at all: false when the camera module could
    // not be loaded (and then there is no device).
    virtual bool moduleLoaded() const { return true; }
    virtual void start() = 0;
    virtual void stop() = 0;

    // The frame delivered last; null before the first.
    QImage latestFrame() const { return m_latest; }

signals:
    void frameArrived(const QImage &frame);
    // The camera could not be started or stopped working; no frame follows.
    void failed();

protected:
    void deliver(const QImage &frame)
    {
        m_latest = frame;
        emit frameArrived(frame);
    }

private:
    QImage m_latest;
};

// Makes a frame source for the camera named `device` (empty: the default camera).
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>(const QString &device)>;

// A frame source from the factory in force.
std::unique_ptr<FrameSource> makeFrameSource(const QString &device);
// Puts another factory in force and returns the one it replaces; an empty factory
// brings back the system's camera.
FrameSourceFactory setFrameSourceFactory(FrameSourceFactory factory);
// The system's camera through the camera module (vestoria-camera.so, loaded on the
// first call): the video input whose description or id is `device`, or the default
// video input when `device` is empty. A name that matches no input gives a source
// without a device, and so does every name when the module cannot be loaded.
std::unique_ptr<FrameSource> makeSystemCamera(const QString &device);
// Whether the camera module is loaded in this process.
bool cameraModuleLoaded();

// The camera that the camera file of the resource folder names: its first line
// that is neither blank nor a comment ("#"), without the spaces around it; empty
// for the default camera.
QString cameraDeviceName(const QByteArray &contents);
