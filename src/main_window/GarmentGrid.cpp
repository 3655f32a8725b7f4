#include "GarmentGrid.h"

#include <algorithm>
#include <cmath>

namespace grid {

QString garmentQuery(bool verano, bool media, bool invierno)
{
    QString sql = QStringLiteral("SELECT * FROM ropa WHERE guardarropa_fk=? and placard_fk=? and (");
    if (verano)
        sql += QStringLiteral("verano='1' or ");
    if (media)
        sql += QStringLiteral("media='1' or ");
    if (invierno)
        sql += QStringLiteral("invierno='1' or ");
    sql += QStringLiteral(" 'False' ) ORDER BY puntaje DESC, ropa_pk DESC");
    return sql;
}

int columns(int width)
{
    return std::max(1, int(std::floor((width - 10) / double(pitch))));
}

int sideMargin(int width)
{
    return int((width - pitch * columns(width) + 10) / 2.0);
}

Placement place(int order, const QRect &rect, const QSize &control, int scroll)
{
    const int c = columns(rect.width());
    const int m = sideMargin(rect.width());
    const int r = int(std::ceil((order + 1) / double(c)));
    const int k = order - (order / c) * c;
    const int y = rect.top() + pitch * r - cell + int((cell - control.height()) / 2.0);
    const int x = rect.left() + m + pitch * k + int((cell - control.width()) / 2.0);
    Placement p;
    p.topLeft = QPoint(x, y - scroll);
    p.visible = rect.top() < p.topLeft.y() + cell && p.topLeft.y() < rect.top() + rect.height();
    return p;
}

int scrollMaximum(int garments, const QSize &rect)
{
    const int c = columns(rect.width());
    const int rows = int(std::ceil(garments / double(c)));
    return std::max(0, pitch * rows + 20 - rect.height());
}

QRect centredIn(const QRect &frame, const QSize &box)
{
    return QRect(frame.left() + int((frame.width() - box.width()) / 2.0),
                 frame.top() + int((frame.height() - box.height()) / 2.0), box.width(), box.height());
}

} // namespace grid
