#include "Analizador_color.h"

#include <QColor>
#include <QImage>
#include "platform/PictureReader.h"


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
    // Thumbnails carry no extension: the content tells the format. A JPEG is read
    // by the picture reader's own decoder, whose scans are limited.
    return Analizar_imagen(vst::picture_reader::read(thumbnailPath).picture);
}

} // namespace Analizador_color
