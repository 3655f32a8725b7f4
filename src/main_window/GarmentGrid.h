#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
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

// A garment's thumbnail read on the window's thread when it is in the program's own
// form (picture_reader::readOwnForm at the thumbnail's size: a null picture when
// it does not decode); nothing for any other file, which readThumbnail reads off
// that thread.
std::optional<QImage> readOwnThumbnail(const QString &path);
// A garment's thumbnail file read off the window's thread, whatever wrote it,
// decoded straight to the size of the program's thumbnails, and kept in the
// thumbnail cache; a null picture when it is missing or no reader decodes it, and
// when the read was stopped (picture_reader::stopped()), which is not kept.
QImage readThumbnail(const QString &path);

// The thumbnails read off the window's thread, kept while their files stay as they
// were: found by the file's path, size, modification and change times (to the
// nanosecond), device
// and inode, told by a stat (which opens nothing, and so never waits on a pipe).
// Bounded by the bytes of its pictures (the least used go first). Safe on any
// thread.
namespace thumbnail_cache {
inline constexpr qint64 maxBytes = qint64(64) << 20; // 1,600 thumbnails of 100x100
// The picture kept for the file as it is now, if any (a null one for a file that
// did not decode).
std::optional<QImage> find(const QString &path);
// Forgets every picture (for tests).
void clear();
} // namespace thumbnail_cache

// How many thumbnails the grid's threads read in block `block` (from 0) of a
// display before they report: one, one, one, two, two, four… up to 32, so that the
// first screen lands as its own files are read (a camera's photograph takes a few
// tenths of a second each), while a placard of thousands is still heard of a block
// at a time.
int readingBlock(int block);

// A box of a size centred in a frame (halves truncated).
QRect centredIn(const QRect &frame, const QSize &box);

} // namespace grid
