/*
 * Writes a 32-bit QImage as a flat buffer: a four-byte mark, three native-order 32-bit header
 * words, then the raw rows. Reading checks the mark, the dimensions, the format and the exact
 * length before copying the rows into a new image.
 */
#include "ArtworkFile.h"

#include <cstring>

namespace artwork {
namespace {

constexpr char kMark[4] = {'V', 'A', 'R', 'T'};
// The 4 mark bytes plus three 4-byte header words: 4 + 12 = 16.
constexpr qint64 kHeader = 16;

} // namespace

QByteArray pack(const QImage &picture)
{
    if (picture.isNull()
        || (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32))
        return {};
    const quint32 head[3] = {quint32(picture.width()), quint32(picture.height()), quint32(picture.format())};
    // Both accepted formats hold 4 bytes a pixel, so each row is width * 4 bytes, and exactly that
    // many bytes of each scanline are written.
    const qint64 row = qint64(picture.width()) * 4;
    QByteArray file;
    file.reserve(qsizetype(kHeader + row * picture.height()));
    file.append(kMark, sizeof kMark);
    file.append(reinterpret_cast<const char *>(head), sizeof head);
    for (int y = 0; y < picture.height(); ++y)
        file.append(reinterpret_cast<const char *>(picture.constScanLine(y)), qsizetype(row));
    return file;
}

QImage unpack(const uchar *data, qint64 size)
{
    if (!data || size < kHeader || std::memcmp(data, kMark, sizeof kMark) != 0)
        return {};
    quint32 head[3];
    std::memcpy(head, data + sizeof kMark, sizeof head);
    const auto format = static_cast<QImage::Format>(head[2]);
    // The 16384 cap rejects absurd headers and keeps the length product small. For example, 100 by
    // 50 must give a size of 16 + 400 * 50 = 20016.
    if (head[0] == 0 || head[1] == 0 || head[0] > 16384 || head[1] > 16384
        || (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32))
        return {};
    const qint64 row = qint64(head[0]) * 4;
    if (size != kHeader + row * qint64(head[1]))
        return {};
    // Copied out: resource data need not be aligned as a picture's rows must be.
    QImage picture(static_cast<int>(head[0]), static_cast<int>(head[1]), format);
    // A null image here means the allocation failed.
    if (picture.isNull())
        return {};
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), data + kHeader + row * y, size_t(row));
    return picture;
}

} // namespace artwork
