#include "Selector_color.h"

#include "shared/ui/WindowLayout.h"
#include "Visor.h"

#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

namespace {

struct Dot {
    QPoint at;
    QColor colour;
};

// By index, 1 to 13; on screen three rows and five columns at a pitch of 30.
const Dot dots[13] = {
    {{50, 80}, QColor(0, 0, 0)},         {{20, 20}, QColor(154, 102, 49)},  {{50, 20}, QColor(226, 108, 0)},
    {{80, 20}, QColor(167, 26, 27)},     {{110, 20}, QColor(128, 0, 127)},  {{110, 50}, QColor(223, 126, 221)},
    {{140, 20}, QColor(51, 99, 187)},    {{140, 50}, QColor(135, 221, 255)}, {{80, 50}, QColor(0, 138, 0)},
    {{50, 50}, QColor(255, 210, 62)},    {{110, 80}, QColor(255, 255, 255)}, {{80, 80}, QColor(127, 127, 127)},
    {{20, 50}, QColor(241, 216, 165)},
};

} // namespace

Selector_color::Selector_color()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Pick a colour"), QSize(180, 120));
    setWindowBackdrop(this, QColor(240, 216, 166), tramachica());
    for (int i = 1; i <= 13; ++i) {
        auto *dot = new selector_color::Puntito(i, this);
        dot->setGeometry(QRect(dots[i - 1].at, QSize(20, 20)));
        dot->OvalWidth = 20;
        dot->OvalHeight = 20;
        dot->BorderWidth = 1;
        dot->BorderColor = Qt::black;
        dot->FillColor = dots[i - 1].colour;
        connect(ControlEvents::of(dot), &ControlEvents::mouseDown, this, [this, i] { Puntito_MouseDown(i); });
        Puntito[i] = dot;
    }
    // The swatch that opens the palette places it above itself and shows it, so
    // that it never shows first somewhere else.
}

bool Selector_color::Puntito_MouseDown(int index)
{
    Visor *editor = vst::win<Visor>();
    editor->setGarmentColour(Puntito.at(index)->FillColor);
    editor->Ropa_color_visor->repaint();
    if (!editor->Nueva)
        editor->modificar->setEnabled(true);
    close();
    return false;
}
