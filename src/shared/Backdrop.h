#pragma once

#include <QColor>

class QWidget;
namespace vst {
class Picture;
}

// Gives a window its back colour and, when the picture exists, the backdrop picture
// repeated over the whole window (the backdrops are seamless patterns).
void setWindowBackdrop(QWidget *window, const QColor &back, const vst::Picture *backdrop);
