#pragma once

#include "garments/FrameSource.h"

// A camera for tests: it delivers the frames a test hands it, and records whether
// it runs. It opens no device.
class FakeFrameSource : public FrameSource {
    Q_OBJECT
public:
    FakeFrameSource(const QString &device, bool present)
        : Device(device)
        , m_present(present)
    {
    }

    bool hasDevice() const override { return m_present; }
    void start() override { running = m_present; }
    void stop() override { running = false; }

    // A frame from the camera; a camera that is not running delivers nothing.
    void show(const QImage &frame)
    {
        if (running)
            deliver(frame);
    }
    void fail()
    {
        running = false;
        emit failed();
    }

    const QString Device;
    bool running = false;

private:
    bool m_present;
};
