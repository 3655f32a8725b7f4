#pragma once

#include <QString>

// The arithmetic and the statement of the main window's placard strip: 50-pixel
// icons at a pitch of 60 pixels, the first 5 pixels below the top of the strip's
// inner rectangle, scrolled by pixels.
namespace strip {

inline constexpr int iconSize = 50;
inline constexpr int pitch = 60;
inline constexpr int inset = 5;

// The placards that a wardrobe shows, in display order. One bound value: the
// wardrobe key (as decimal text). Placards meant for the wardrobe's sex come
// first: men's for "H", women's for any other code.
QString placardQuery(const QString &sexo);

// The scroll bar's maximum for a strip of this many icons in an inner rectangle of
// this height.
int scrollMaximum(int icons, int rectHeight);

// The top of icon k, in the coordinates of the inner rectangle, at a scroll value.
int iconTop(int k, int scroll);

// The icon to choose when a rebuild finds `rows` placards and the pointer at
// `pointer`: the pointer itself when it is in range, else the nearest icon in
// range; -1 when there is no placard.
int chosenIndex(int pointer, int rows);

} // namespace strip
