#pragma once

#include <QImage>
#include <QSize>
#include <optional>

class QIODevice;

// PNG pictures of 16 bits a channel, which Qt's PNG reader decodes whole at
// 8 bytes a pixel before it scales them, read through libpng row by row instead:
// each row is cut to 8 bits a channel as it is decoded and added into the smaller
// picture, so a decode holds one row of the file and the picture it makes.
namespace png_rows {

// What a PNG file's header says.
struct Header {
    QSize size;
    int bitDepth = 0;
    bool interlaced = false;
};

// The header of the PNG file that starts at the device's position, which is left
// where it was; nothing when the device holds no PNG there.
std::optional<Header> header(QIODevice *device);

// The non-interlaced PNG picture that starts at the device's position, averaged
// down into a picture of `target` (no larger than the picture): Format_RGB32, or
// Format_ARGB32_Premultiplied when the file has transparency. Null when the file
// is not such a picture or is damaged, or when the decode stopped between rows
// (picture_reader::stopped()). libpng itself refuses a picture larger than its
// header said and passes over any chunk it would allocate more than `chunkBytes`
// for. Text, suggested palettes and the colour profile, which libpng would keep
// (inflated where compressed) until the read ends, are not read at all.
QImage readScaled(QIODevice *device, const QSize &target, qint64 chunkBytes);

} // namespace png_rows
