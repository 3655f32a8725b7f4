#pragma once

#include "BackdropCanvas.h"

#include <QColor>
#include <QString>
#include <memory>

// The control of one garment picture. It carries the picture, Imagen, with the data
// of the garment (or placard) it stands for, all set and read back by the owning
// window, and draws the picture with a soft shadow 7 pixels wide to its right and
// below, inside the control. The class reads only Imagen; the other properties are
// the owner's.
class Percha : public vst::BackdropCanvas {
    Q_OBJECT
public:
    explicit Percha(QWidget *parent = nullptr);

    // The picture shown, or none. Shared, never changed by the drawing: an owner may
    // hand one picture to several controls. A built-in picture is wrapped with
    // std::make_shared<const vst::Picture>(*picture), which shares its pixels.
    std::shared_ptr<const vst::Picture> Imagen;
    qint32 Ropa_id = 0;
    QString Nombre_ropa;
    QString Notas_ropa;
    qint32 Placard_id = 0;
    bool Verano = false;
    bool Media = false;
    bool Invierno = false;
    qint32 Arrastre_puntero = 0;
    QColor Ropa_color{Qt::black};
    qint32 Ropa_orden = 0;
    bool Marcado = false;
    qint32 Ropa_puntaje = 0;

    // Makes the control the picture's size plus 7 each way and shows the picture at
    // the top left with its shadow. Does nothing without a picture.
    virtual void Dibujar_sombra();
    // Shows Imagen itself, without shadow, and gives the control its size.
    virtual void Cargar_imagen();
    // Keeps the control's size and fits the picture into it less the shadow margin,
    // never enlarged, centred together with its shadow. Without a picture, Imagen
    // becomes a blank picture of the control's size first.
    virtual void Dibujar_sombra_escalada();
};
