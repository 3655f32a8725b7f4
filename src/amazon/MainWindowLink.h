#pragma once

#include "platform/Picture.h"

#include <QRect>
#include <QString>
#include <optional>

// What the catalogue search window reads of the main window, in one place. Each
// call finds the main window without creating it; without one (or without a
// placard shown) the search goes out with an empty node and the preview is empty.
namespace amazon_link {

// The browse node text of the placard the main window shows (its amazon_nodo,
// as stored), or an empty text.
QString placardNode();

// The main window's placard picture canvas: its picture and its size.
struct PlacardPicture {
    vst::Picture picture;
    QSize size;
};
PlacardPicture placardPicture();

// The main window's content on the screen, when there is a main window.
std::optional<QRect> mainWindowContent();

} // namespace amazon_link
