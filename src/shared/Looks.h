#pragma once

// The looks the windows share: their two typefaces, the colours of a control's
// text and back, and the name labels and picture buttons they are made of.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QRect;
class QWidget;

namespace vst {
class Picture;
}

namespace looks {

inline const QString handwritingFamily = QStringLiteral("Handwriting - Dakota");
inline const QString inaiMathiFamily = QStringLiteral("InaiMathi");

// The windows' default text size, in pixels.
inline constexpr int defaultTextSize = 12;

// The handwriting font; size 0 is the default size. Sizes are in pixels, like the
// windows' layout (see registerFonts() for the fonts themselves).
QFont handwriting(int size = 0, bool bold = false);
// The font of the small printed captions; size 0 is the default size.
QFont inaiMathi(int size = 0, bool bold = false);
// Any other family the windows name, at a size in pixels.
QFont typeface(const QString &family, int size = 0, bool bold = false);

// The longest text from outside (a server's reply) that a control is given: a
// price, a title or a name longer than this cannot be read in any of the windows'
// boxes, and measuring it for fitting would only cost time.
inline constexpr int maxShownLength = 400;
// The text cut to maxShownLength characters (never through a surrogate pair).
QString shownText(const QString &text);

// The colour of a control's text (WindowText, Text and ButtonText) in every
// colour group, so that it holds also while the control is disabled.
void setTextColour(QWidget *control, const QColor &colour);
// The colour a widget fills its back with.
void setBackColour(QWidget *widget, const QColor &colour);
// The colour of the back of a field's text.
void setBaseColour(QWidget *field, const QColor &colour);

// A label in the handwriting font, placed in its parent's coordinates.
QLabel *nameLabel(QWidget *parent, const QRect &geometry, const QString &text, Qt::Alignment align,
                  const QColor &colour);
// A push button that takes no focus, placed in its parent's coordinates, showing
// the picture, when there is one, at the picture's own size.
QPushButton *pictureButton(QWidget *parent, const QRect &geometry, const vst::Picture *picture = nullptr);

} // namespace looks
