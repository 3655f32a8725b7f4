#include "GarmentGrid.h"

#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"

#include <QCache>
#include <QFile>
#include <QMutex>

#include <sys/stat.h>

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

namespace {

// A file as a stat tells it: what changes when the file is written again or
// replaced.
struct FileKey {
    QString path;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0; // set by every write and every change of the times, which mtime alone is not
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileKey &) const = default;
};

size_t qHash(const FileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.size, key.mtimeNs, key.ctimeNs, key.inode);
}

std::optional<FileKey> keyOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileKey{path,
                   qint64(st.st_size),
                   qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                   quint64(st.st_dev),
                   quint64(st.st_ino)};
}

struct Cache {
    QMutex mutex;
    QCache<FileKey, QImage> pictures{thumbnail_cache::maxBytes};
};

Cache &cache()
{
    static Cache c;
    return c;
}

std::optional<QImage> cached(const FileKey &key)
{
    Cache &c = cache();
    const QMutexLocker lock(&c.mutex);
    if (const QImage *picture = c.pictures.object(key))
        return *picture;
    return std::nullopt;
}

} // namespace

std::optional<QImage> readOwnThumbnail(const QString &path)
{
    const std::optional<vst::picture_reader::Result> own =
        vst::picture_reader::readOwnForm(path, garment_picture::thumbnailBound);
    if (!own)
        return std::nullopt;
    return own->picture;
}

QImage readThumbnail(const QString &path)
{
    const std::optional<FileKey> key = keyOf(path);
    if (!key)
        return {}; // missing, or no regular file
    if (std::optional<QImage> picture = cached(*key))
        return *picture;
    // A picture larger than the thumbnails the program makes is decoded straight
    // to their size.
    QImage picture = picture_files::read(path, vst::picture_reader::fitIntoSquare(garment_picture::thumbnailBound));
    if (vst::picture_reader::stopped())
        return {};
    Cache &c = cache();
    const QMutexLocker lock(&c.mutex);
    // An entry costs its picture and its key: a file no reader decodes is kept too,
    // so that it is not read again, and counts for its key.
    const qint64 cost = picture.sizeInBytes() + qint64(sizeof(FileKey)) + key->path.size() * 2 + 64;
    c.pictures.insert(*key, new QImage(picture), cost);
    return picture;
}

namespace thumbnail_cache {

std::optional<QImage> find(const QString &path)
{
    const std::optional<FileKey> key = keyOf(path);
    return key ? cached(*key) : std::nullopt;
}

void clear()
{
    Cache &c = cache();
    const QMutexLocker lock(&c.mutex);
    c.pictures.clear();
}

} // namespace thumbnail_cache

int readingBlock(int block)
{
    return 1 << std::clamp((block - 1) / 2, 0, 5);
}

QRect centredIn(const QRect &frame, const QSize &box)
{
    return QRect(frame.left() + int((frame.width() - box.width()) / 2.0),
                 frame.top() + int((frame.height() - box.height()) / 2.0), box.width(), box.height());
}

} // namespace grid
