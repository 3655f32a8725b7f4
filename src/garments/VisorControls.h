#pragma once

#include "shared/ui/Controls.h"
#include "shared/BackdropCanvas.h"
#include "shared/Sombra.h"

#include <QLabel>

// The control classes of the garment editor's control arrays. Each member knows
// its index in its array.
namespace visor {

// The drop shadows behind the editor's buttons, fields and season boxes (1 to 8).
using Sombra_cv = IndexedSombra;

// The captions "Bright" (1) and "Contrast" (2) of the picture adjustments.
using Titulos = Indexed<QLabel>;

// The five stars of the score (1 to 5), left to right.
class Estrella_cv : public vst::BackdropCanvas {
    Q_OBJECT
public:
    Estrella_cv(int index, QWidget *parent)
        : vst::BackdropCanvas(parent)
        , Index(index)
    {
    }
    const int Index;
};

} // namespace visor
