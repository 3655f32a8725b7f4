#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// The printed sheet of a combination, one page in points: the logo, the name and
// notes at the top right, the garments listed in the left half and laid out at half
// size in a grey frame in the right half, and the latest events below. The layout
// is a list of drawing operations, worked out without a printer; draw() puts them
// on a page.
namespace sheet {

inline constexpr int top = 130;          // Y0: top of the garment list and the frame
inline constexpr int column = 500;       // the sheet's width, centred on the paper
inline constexpr int frameHeight = 550;  // the frame's largest height
inline constexpr int rowPitch = 27;      // between garment rows
inline constexpr int eventPitch = 10;    // between event rows
inline constexpr int eventsShown = 6;    // a seventh event becomes "more events..."

struct Garment {
    QRect control;   // the placed garment's control: its offset on the selection area and its size
    QImage backdrop; // the control's picture with its shadow
    QImage large;    // the garment's large picture, or the placeholder
    QSize imagen;    // the size of the garment's picture on the selection area
    QImage icon;     // its placard's icon
    QString nombre;
    QString notas;
};

struct Event {
    QString fecha; // in the long date form
    QString nombre;
    QString notas;
};

struct Content {
    QString name;
    QString notes;
    int areaHeight = 0;          // the selection area's height, in pixels
    QImage logo;                 // the logo as drawn, with its mask applied
    int logoMaskWidth = 0;       // the logo mask's width
    std::vector<Garment> garments; // in the selection's order
    std::vector<Event> events;     // latest first; seven are enough
};

struct Op {
    enum Kind { Picture, Text, Outline };
    enum Fit { OneLine, Elided, Wrapped };
    Kind kind = Text;
    QRect rect;       // Picture: where it goes; Outline: the rectangle
    QRect source;     // Picture: the part of the image drawn
    QImage image;     // Picture
    QPoint at;        // Text: the left end of its first baseline
    QString text;     // Text
    Fit fit = OneLine;
    int width = 0;    // Elided: the width it is shortened to; Wrapped: the wrap width
    int size = 0;     // Text: in points
    QColor colour;    // Text and Outline
};

// The width of a text at a size in points.
using Measure = std::function<double(const QString &text, int size)>;

// X0: the left edge of the 500-point column centred on the paper.
int leftEdge(const QRectF &paper);
std::vector<Op> layout(const Content &content, const QRectF &paper, const Measure &measure);

// The handwriting font at a size in points (on a painter that works in points).
QFont font(int size);
// The width of a text in that font.
double measure(const QString &text, int size);
void draw(QPainter &painter, const std::vector<Op> &ops);

} // namespace sheet
