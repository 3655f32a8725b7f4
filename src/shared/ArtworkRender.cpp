#include "ArtworkRender.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace artwork {

QImage render(const QString &svgFile)
{
    if (!QFile::exists(svgFile))
        return {};
    QSvgRenderer svg(svgFile);
    if (!svg.isValid() || svg.defaultSize().isEmpty())
        return {};

    QImage image(svg.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();

    // Artwork that covers its whole area needs no mask; artwork with a transparent
    // surround keeps that as its mask.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return argb;
    }
    return argb.convertToFormat(QImage::Format_RGB32);
}

} // namespace artwork
