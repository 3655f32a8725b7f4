#include "Blanco.h"

#include "Camara_quartz.h"

#include "shared/Looks.h"

#include <QTimer>

Blanco::Blanco()
{
    setWindowTitle(QStringLiteral("Flash"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // While it is up, no click reaches another window of the program.
    setWindowModality(Qt::ApplicationModal);
    resize(300, 300); // shown full screen
    looks::setBackColour(this, QColor(255, 255, 255));

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(flashPeriod);
    connect(Timer1, &QTimer::timeout, this, &Blanco::Timer1_Action);
    Timer1->start();
}

void Blanco::Timer1_Action()
{
    // Let go of the camera window first: it closes as it takes the picture, and
    // a flash that still waited on it would be taken down with it.
    const QPointer<Camara_quartz> camera = Camara;
    Camara = nullptr;
    if (camera)
        camera->Tomar_foto();
    close();
}

void Blanco::Close()
{
    Timer1->stop();
}
