/*
 * Window-free rules of the main window: each function derives its result only from the rectangles,
 * sizes or dates passed in and keeps no state.
 */
#include "PrincipalRules.h"

#include <algorithm>

namespace principal {

QPoint openingPosition(const QRect &screen, const QSize &window)
{
    const int left = screen.left() + int((screen.width() - window.width()) / 2.0);
    int top = int((screen.height() - window.height()) / 2.0);
    // The clamp acts on the offset from the screen's top, which is added afterwards; a 651-high
    // window on a 600-high screen gives -25.5, truncated to -25, then raised to 50.
    top = std::max(top, 50);
    return QPoint(left, screen.top() + top);
}

EmptyPlacardBlock emptyPlacardBlock(const QRect &grid, const QSize &picture, const QSize &hint)
{
    EmptyPlacardBlock b;
    const int top = grid.top() + int((grid.height() - picture.height() - hint.height() - 20) / 2.0);
    b.picture = QPoint(grid.left() + int((grid.width() - picture.width()) / 2.0), top);
    b.hint = QPoint(grid.left() + int((grid.width() - hint.width()) / 2.0), top + picture.height() + 20);
    return b;
}

bool updateCheckDue(bool autoactualiza, const vst::Date &today, const std::optional<vst::Date> &lastCheck)
{
    if (!autoactualiza)
        return false;
    if (!lastCheck)
        return true;
    // Time of day plays no part: only year, month and day are compared.
    return today.year != lastCheck->year || today.month != lastCheck->month || today.day != lastCheck->day;
}

} // namespace principal
