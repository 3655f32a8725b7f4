#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The arithmetic and the statement of the main window's garment grid: cells of 100
// by 100 pixels at a pitch of 110 inside the grid's inner rectangle, centred across
// it, scrolled vertically by pixels. Rectangles and points are window coordinates.
namespace grid {

inline constexpr int cell = 100;
inline constexpr int pitch = 110;

// The garments of a wardrobe in one placard worn in at least one of the ticked
// seasons, best score first, then the newest. Two bound values: the wardrobe key
// and the placard key (as decimal text).
QString garmentQuery(bool verano, bool media, bool invierno);

// Columns that fit in a grid of this width (never fewer than one).
int columns(int width);
// The margin that centres the columns in the width.
int sideMargin(int width);

struct Placement {
    QPoint topLeft; // of the control, window coordinates
    bool visible = false;
};
// Where the control of a garment of display rank `order` stands: centred in its
// cell, moved up by the scroll value, shown while its cell overlaps the grid's
// rectangle vertically.
Placement place(int order, const QRect &rect, const QSize &control, int scroll);

// The scroll bar's maximum for this many garments in a rectangle of this size.
int scrollMaximum(int garments, const QSize &rect);

// A box of a size centred in a frame (halves truncated).
QRect centredIn(const QRect &frame, const QSize &box);

} // namespace grid
