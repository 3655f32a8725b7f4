/*
 * Placard controls keep one mask grey over their whole backdrop; garment controls grow by the
 * shadow margin and draw their shadow only while shown, holding a pending flag until showEvent.
 */
#include "ArrayControls.h"

#include "shared/ShadowPictures.h"

void placard_cv::setMaskGrey(int grey)
{
    vst::Picture p = backdrop();
    if (p.isNull())
        return;
    p.mask().fill(uint(grey));
    setBackdrop(p);
}

int placard_cv::maskGrey() const
{
    // setMaskGrey fills the whole mask with one grey, so the first point stands for all of it.
    return backdrop().maskGrey(0, 0);
}

void Ropa_cv::Dibujar_sombra()
{
    if (!Imagen || Imagen->isNull())
        return;
    resize(Imagen->width() + vst::shadow::margin, Imagen->height() + vst::shadow::margin);
    m_shadowPending = true;
    if (isVisible())
        ensureShadow();
}

void Ropa_cv::ensureShadow()
{
    if (!m_shadowPending)
        return;
    // Cleared before drawing, so each request draws the shadow once.
    m_shadowPending = false;
    Percha::Dibujar_sombra();
}

void Ropa_cv::showEvent(QShowEvent *event)
{
    ensureShadow();
    Percha::showEvent(event);
}
