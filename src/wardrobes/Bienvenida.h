#pragma once

#include "platform/ControlArray.h"
#include "platform/Registry.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class Sombra;

// The first-run choice: a man's or a woman's wardrobe, before the main window opens.
class Bienvenida : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    Bienvenida();

    void Open() override;
    void Seleccionar_guardarropa();

    void Hombre_primero_Action();
    void Mujer_primero_Action();

    QWidget *Fondo_oscuro = nullptr;
    QPushButton *Hombre_primero = nullptr;
    QPushButton *Mujer_primero = nullptr;
    // Indexed 1 (the man's button) and 2 (the woman's).
    std::map<int, Sombra *> Sombra_cv;
    // Indexed by the key of the wardrobe each names: 1 and 4.
    std::map<int, QLabel *> Guardarropa_nombre_txt;
};
