/*
 * Draws Imagen as the control's backdrop in one of three ways: with its shadow at its own size,
 * plain at its own size, or fitted with its shadow into the control's present size.
 */
#include "Percha.h"

#include "ShadowPictures.h"

Percha::Percha(QWidget *parent)
    : vst::BackdropCanvas(parent)
{
}

void Percha::Dibujar_sombra()
{
    if (!Imagen || Imagen->isNull())
        return;
    resize(Imagen->width() + vst::shadow::margin, Imagen->height() + vst::shadow::margin);
    setBackdrop(vst::shadow::withShadow(*Imagen));
}

void Percha::Cargar_imagen()
{
    if (!Imagen)
        return;
    setBackdrop(*Imagen);
    resize(Imagen->size());
}

void Percha::Dibujar_sombra_escalada()
{
    // A blank face keeps the shadow drawn in an empty control.
    if (!Imagen || Imagen->isNull())
        Imagen = std::make_shared<const vst::Picture>(width(), height());
    setBackdrop(vst::shadow::fittedWithShadow(*Imagen, size()));
}
