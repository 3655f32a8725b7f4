#pragma once

#include "platform/Registry.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

// The start-up window: a splash that runs the whole start-up sequence while it is
// on screen, then opens the first windows and closes.
class Inicio : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Inicio();

    void Open() override;

    // The start-up sequence, run once by the first timer.
    void Comienzo();
    // Finds or makes the data folder, takes its lock and connects the wardrobe
    // database; when another program holds the lock or the file, or the file cannot
    // be opened, shows a message and quits. Returns whether start-up may go on.
    bool Buscar_database();
    // Brings the schema up to the current version, or shows a message and quits.
    bool Verifica_db();
    // Fills the placard icon table of the application object.
    void Crear_matriz_placares();

    QLabel *Titulo_txt = nullptr;
    QTimer *Reloj_comienzo = nullptr;
    QTimer *Reloj_cerrar = nullptr;
    QLabel *Canvas1 = nullptr;

private:
    void Reloj_cerrar_Action();
    // Shows the message and quits; start-up goes no further.
    bool stop(const QString &message);
};
