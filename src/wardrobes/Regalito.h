#pragma once

#include "platform/Registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class Sombra;
class QLabel;

// The dedication window: the line the main window shows under its title.
class Regalito : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Regalito();

    void Open() override;
    void Dedicar_Action();

    Sombra *Sombra_cv = nullptr;
    QLineEdit *Regalo_txt = nullptr;
    Sombra *Sombra1 = nullptr;
    QPushButton *Dedicar = nullptr;
    QLabel *Titulo_txt = nullptr;
};
