#pragma once

#include "platform/Registry.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <map>

class Sombra;

// The wardrobe switcher: a sheet over the main window with the six wardrobes.
class Sex : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    Sex();

    void Open() override;
    void Close() override;
    void Seleccionar_guardarropa();
    // Fills the six name labels from the database, each under its wardrobe's key.
    void Event_Activate();
    // The way to the wardrobe editor (kept below the part of the sheet in view).
    void Editor_btn_Action();

    void Hombre_primero_Action() { choose(1); }
    void Hombre_segundo_Action() { choose(2); }
    void Hombre_tercero_Action() { choose(3); }
    void Mujer_primero_Action() { choose(4); }
    void Mujer_segundo_Action() { choose(5); }
    void Mujer_segundo1_Action() { choose(6); }

    QWidget *Fondo_oscuro = nullptr;
    QPushButton *Hombre_primero = nullptr;
    QPushButton *Hombre_segundo = nullptr;
    QPushButton *Hombre_tercero = nullptr;
    QPushButton *Mujer_primero = nullptr;
    QPushButton *Mujer_segundo = nullptr;
    QPushButton *Mujer_segundo1 = nullptr;
    std::map<int, Sombra *> Sombra_cv;             // by button: 1 to 6
    std::map<int, QLabel *> Guardarropa_nombre_txt; // by wardrobe key: 1 to 6
    QWidget *Rectangle1 = nullptr;
    QPushButton *Editor_btn = nullptr;
    Sombra *Sombra1 = nullptr;

    // A small button's icon: the model drawn to the button's height, proportions
    // kept, against its left edge.
    static QImage smallIcon(const QImage &model, const QSize &button);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void choose(int key);
};
