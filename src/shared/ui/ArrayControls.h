#pragma once

#include "shared/BackdropCanvas.h"
#include "shared/Percha.h"
#include "shared/Sombra.h"

// The control classes of the main window's control arrays.

// A placard icon of the strip: a 50 by 50 picture whose mask holds one grey level,
// which says how strongly the icon shows.
class placard_cv : public vst::BackdropCanvas {
    Q_OBJECT
public:
    using vst::BackdropCanvas::BackdropCanvas;

    // Fills the whole mask of the icon's picture with one grey level and shows it.
    void setMaskGrey(int grey);
    // The grey level of the mask (that of its first pixel).
    int maskGrey() const;
};

// A garment of the grid. The picture with its shadow is built when the control is
// first shown, so that a grid of many garments builds only the ones in view; its
// size is set at once.
class Ropa_cv : public Percha {
    Q_OBJECT
public:
    using Percha::Percha;

    void Dibujar_sombra() override;
    // Builds the picture with its shadow now, if it is still to be built.
    void ensureShadow();
    bool shadowPending() const { return m_shadowPending; }

    // The one-pixel frame drawn round the thumbnail inside the picture: black, or
    // light for a garment combined with the selection area. A picture still to be
    // built takes it when it is built.
    void setFrameColour(const QColor &colour);
    QColor frameColour() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void drawFrame();
    void paintFrame(vst::Picture &picture) const;

    bool m_shadowPending = false;
    QColor m_frame; // none until the first marking
};

// A garment on the selection area.
class Prenda_cv : public Percha {
    Q_OBJECT
public:
    using Percha::Percha;
};

// The drop shadows that stretch with the window or with their panel.
class Sombra_escalable_cv : public Sombra {
    Q_OBJECT
public:
    using Sombra::Sombra;
};

// The fixed drop shadows behind buttons, fields and check boxes.
class Sombra_cv : public Sombra {
    Q_OBJECT
public:
    using Sombra::Sombra;
};
