/*
 * Keeps the pictures of two array controls: a placard's mask holds one grey level, and a garment's
 * picture with its shadow and frame is built lazily. Dibujar_sombra sizes the garment and marks
 * the picture pending. ensureShadow then builds it, at once if the garment is visible, else on its
 * first showEvent. setFrameColour paints the frame now, or leaves it to that build.
 */
#include "ArrayControls.h"

#include "shared/ShadowPictures.h"

#include <QPainter>

void placard_cv::setMaskGrey(int grey)
{
    vst::Picture p = backdrop();
    if (p.isNull())
        return;
    // The whole mask takes one grey, so maskGrey may read pixel (0, 0) alone.
    p.mask().fill(uint(grey));
    setBackdrop(p);
}

int placard_cv::maskGrey() const
{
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
    // Cleared before the picture checks, so a garment without a picture is not retried on every
    // show.
    m_shadowPending = false;
    if (!Imagen || Imagen->isNull())
        return;
    // The picture with its shadow and its frame, composed once.
    resize(Imagen->width() + vst::shadow::margin, Imagen->height() + vst::shadow::margin);
    vst::Picture p = vst::shadow::withShadow(*Imagen);
    paintFrame(p);
    setBackdrop(p);
}

void Ropa_cv::setFrameColour(const QColor &colour)
{
    m_frame = colour;
    if (!m_shadowPending)
        drawFrame();
}

void Ropa_cv::drawFrame()
{
    if (!m_frame.isValid() || !Imagen || Imagen->isNull())
        return;
    vst::Picture p = backdrop();
    if (p.isNull())
        return;
    paintFrame(p);
    setBackdrop(p);
}

void Ropa_cv::paintFrame(vst::Picture &p) const
{
    if (!m_frame.isValid() || !Imagen || Imagen->isNull() || p.isNull())
        return;
    QPainter painter(&p.colour());
    painter.setPen(QPen(m_frame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, Imagen->width() - 1, Imagen->height() - 1);
}

void Ropa_cv::showEvent(QShowEvent *event)
{
    ensureShadow();
    Percha::showEvent(event);
}
