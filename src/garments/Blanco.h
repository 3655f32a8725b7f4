#pragma once

#include "platform/Registry.h"

#include <QPointer>
#include <QWidget>

class Camara_quartz;
class QTimer;

// The camera's flash: a white modal window over the whole screen. 500 ms after it is
// made its timer has the camera window take the picture, then it closes.
//
// It holds the camera window weakly: a camera window closed meanwhile takes the
// flash down with it, and a flash whose camera window is gone takes no picture.
class Blanco : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Blanco();

    static constexpr int flashPeriod = 500;

    // The camera window that takes the picture; set by its countdown.
    QPointer<Camara_quartz> Camara;

    QTimer *Timer1 = nullptr; // 500 ms, once, from the window's creation

    void Timer1_Action();
    void Close() override;
};
