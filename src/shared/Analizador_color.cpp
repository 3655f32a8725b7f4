#include "Analizador_color.h"

#include <QColor>
#include <QImage>
#include "platform/PictureReader.h"

#include <QFile>
#include <QImageReader>

namespace Analizador_color {

qint32 Analizar_imagen(const QImage &picture)
{
    if (picture.isNull()) // no pixels: zero width or height, or nothing decoded
        return 0;
    const int w = picture.width();
    const int y = picture.height() / 2;
    // Two fifths, one half and four fifths of the width: not symmetric about the
    // centre, on purpose.
    const int columns[3] = {2 * w / 5, w / 2, 4 * w / 5};
    int r = 0, g = 0, b = 0;
    for (const int x : columns) {
        // pixelColor() undoes premultiplied alpha, so every format reads alike.
        const QColor c = picture.pixelColor(x, y);
        r += c.red();
        g += c.green();
        b += c.blue();
    }
    return (r / 3) * 65536 + (g / 3) * 256 + b / 3;
}

qint32 Analizar_miniatura(const QString &thumbnailPath)
{
    // Thumbnails carry no extension: the content tells the format.
    QFile file;
    if (!vst::picture_reader::openFile(file, thumbnailPath))
        return 0;
    QImageReader reader(&file);
    if (!vst::picture_reader::readOwnFormatOnly(reader))
        return 0;
    const QImage thumbnail = reader.read();
    if (thumbnail.isNull())
        return 0;
    return Analizar_imagen(thumbnail);
}

} // namespace Analizador_color
