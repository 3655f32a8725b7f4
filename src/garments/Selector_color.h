#pragma once

#include "shared/ui/Controls.h"
#include "platform/Registry.h"

#include <QWidget>
#include <map>

namespace selector_color {

// A colour dot of the palette: a disc of its colour with a black border.
class Puntito : public RoundRect {
    Q_OBJECT
public:
    Puntito(int index, QWidget *parent)
        : RoundRect(parent)
        , Index(index)
    {
    }
    const int Index;
};

} // namespace selector_color

// The colour palette: thirteen dots; pressing one gives the garment editor's
// swatch its colour and closes the palette. It keeps nothing of its own. The
// editor's swatch opens it: it places it just above itself and shows it.
class Selector_color : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Selector_color();

    std::map<int, selector_color::Puntito *> Puntito; // 1 to 13

    bool Puntito_MouseDown(int index);
};
