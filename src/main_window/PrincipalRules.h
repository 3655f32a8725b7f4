#pragma once

#include "platform/Date.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// Small rules of the main window that need no window.
namespace principal {

// Where a window of this size opens on a screen: centred, its top never above 50
// (its left is not limited). Halves are truncated.
QPoint openingPosition(const QRect &screen, const QSize &window);

// The picture of an empty placard and its hint below it, centred as one block in
// the grid's rectangle with 20 pixels between them: their top-left corners.
struct EmptyPlacardBlock {
    QPoint picture;
    QPoint hint;
};
EmptyPlacardBlock emptyPlacardBlock(const QRect &grid, const QSize &picture, const QSize &hint);

// Whether the daily update check asks the maker's server: automatic updates on,
// and the last check not on today's calendar day (no recorded check counts as not
// today).
bool updateCheckDue(bool autoactualiza, const vst::Date &today, const std::optional<vst::Date> &lastCheck);

} // namespace principal
