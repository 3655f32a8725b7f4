#include "GarmentGrid.h"

#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace grid {

namespace {

QString garmentFilter(bool verano, bool media, bool invierno)
{
    QString sql = QStringLiteral(" FROM ropa WHERE guardarropa_fk=? and placard_fk=? and (");
    if (verano)
        sql += QStringLiteral("verano='1' or ");
    if (media)
        sql += QStringLiteral("media='1' or ");
    if (invierno)
        sql += QStringLiteral("invierno='1' or ");
    sql += QStringLiteral(" 'False' )");
    return sql;
}

} // namespace

QString garmentQuery(bool verano, bool media, bool invierno)
{
    return QStringLiteral("SELECT *") + garmentFilter(verano, media, invierno)
           + QStringLiteral(" ORDER BY puntaje DESC, ropa_pk DESC");
}

QString garmentCountQuery(bool verano, bool media, bool invierno)
{
    return QStringLiteral("SELECT count(*)") + garmentFilter(verano, media, invierno);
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
    p.nearby = rect.top() - rect.height() < p.topLeft.y() + cell && p.topLeft.y() < rect.top() + 2 * rect.height();
    return p;
}

std::pair<int, int> nearbyRanks(const QRect &rect, int scroll, int garments)
{
    // A cell of row r (from 1) has its top at rect.top() + pitch * r - cell - scroll,
    // give or take the centring of a control smaller than the cell; nearby cells lie
    // between one rectangle's height above and two below the rectangle's top. One
    // row more each way covers the centring.
    const int c = columns(rect.width());
    const int firstRow = std::max(1, int(std::floor((scroll - rect.height()) / double(pitch))) - 1);
    const int lastRow = int(std::ceil((scroll + 2 * rect.height() + cell) / double(pitch))) + 1;
    const int first = std::clamp((firstRow - 1) * c, 0, std::max(0, garments));
    const int last = std::clamp(lastRow * c, first, std::max(0, garments));
    return {first, last};
}

int scrollMaximum(int garments, const QSize &rect)
{
    const int c = columns(rect.width());
    const int rows = int(std::ceil(garments / double(c)));
    return std::max(0, pitch * rows + 20 - rect.height());
}

vst::Picture readThumbnail(const QString &path)
{
    // The existence test comes first: the reader would otherwise try the name
    // with every picture suffix appended. A picture larger than the thumbnails the
    // program makes is decoded straight to their size.
    return QFile::exists(path) ? vst::Picture::fromFile(path, garment_picture::thumbnailBound) : vst::Picture();
}

bool readsThumbnailAtOnce(const QString &path)
{
    return picture_files::readsAtOnce(path, vst::picture_reader::fitIntoSquare(garment_picture::thumbnailBound));
}

QRect centredIn(const QRect &frame, const QSize &box)
{
    return QRect(frame.left() + int((frame.width() - box.width()) / 2.0),
                 frame.top() + int((frame.height() - box.height()) / 2.0), box.width(), box.height());
}

} // namespace grid
