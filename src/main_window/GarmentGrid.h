#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <utility>

#include "platform/Picture.h"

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
// How many garments that statement selects; the same two bound values.
QString garmentCountQuery(bool verano, bool media, bool invierno);

// Columns that fit in a grid of this width (never fewer than one).
int columns(int width);
// The margin that centres the columns in the width.
int sideMargin(int width);

struct Placement {
    QPoint topLeft; // of the control, window coordinates
    bool visible = false;
    // The cell is within the rectangle's height above or below the rectangle.
    bool nearby = false;
};
// Where the control of a garment of display rank `order` stands: centred in its
// cell, moved up by the scroll value, shown while its cell overlaps the grid's
// rectangle vertically.
Placement place(int order, const QRect &rect, const QSize &control, int scroll);

// The display ranks [first, last) of the garments, out of `garments`, whose cells
// may be near the rectangle (see Placement::nearby) at this scroll value: every
// nearby one is among them.
std::pair<int, int> nearbyRanks(const QRect &rect, int scroll, int garments);

// The scroll bar's maximum for this many garments in a rectangle of this size.
int scrollMaximum(int garments, const QSize &rect);

// A garment's thumbnail file read, or a null picture when it is missing or
// unreadable. Safe on any thread.
vst::Picture readThumbnail(const QString &path);
// Whether the thumbnail is one to read on the window's thread: one within the
// size of the thumbnails the program makes, in one scan of Huffman's code, as
// every one it makes is (picture_files::readsAtOnce). Any other, a camera's
// photograph of 4 MB costing 45 ms decoded to that size, is read on the grid's
// thread pool, the placeholder shown until it lands.
bool readsThumbnailAtOnce(const QString &path);

// A box of a size centred in a frame (halves truncated).
QRect centredIn(const QRect &frame, const QSize &box);

} // namespace grid
