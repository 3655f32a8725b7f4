#pragma once

// The soft shadows as they were first drawn: every step filled over its whole box
// with a per-pixel test, then the face painted over. The program now draws the
// band alone; the tests hold its pictures to these, pixel for pixel.

#include "platform/Picture.h"
#include "shared/ShadowPictures.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace shadow_reference {

template <class Inside>
void fillWhere(QImage &grey, const QRect &box, int level, Inside inside)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QRect area = box & grey.rect();
    const auto value = uchar(std::clamp(level, 0, 255));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *line = grey.scanLine(y);
        const double cy = y + 0.5;
        for (int x = area.left(); x <= area.right(); ++x)
            if (inside(x + 0.5, cy))
                line[x] = value;
    }
}

inline void fillRect(QImage &grey, const QRect &box, int level)
{
    fillWhere(grey, box, level, [](double, double) { return true; });
}

inline void fillRoundRect(QImage &grey, const QRect &box, int level)
{
    constexpr int margin = vst::shadow::margin;
    const double left = box.x(), top = box.y();
    const double right = left + box.width(), bottom = top + box.height();
    const double a = std::min<double>(margin, box.width()) / 2.0;
    const double b = std::min<double>(margin, box.height()) / 2.0;
    fillWhere(grey, box, level, [=](double cx, double cy) {
        const double dx = std::max({0.0, left + a - cx, cx - (right - a)});
        const double dy = std::max({0.0, top + b - cy, cy - (bottom - b)});
        return (dx / a) * (dx / a) + (dy / b) * (dy / b) <= 1.0;
    });
}

inline void fillOval(QImage &grey, const QRect &box, int level)
{
    const double rx = box.width() / 2.0, ry = box.height() / 2.0;
    const double ox = box.x() + rx, oy = box.y() + ry;
    fillWhere(grey, box, level, [=](double cx, double cy) {
        const double dx = (cx - ox) / rx, dy = (cy - oy) / ry;
        return dx * dx + dy * dy <= 1.0;
    });
}

inline vst::Picture dropShadow(const QSize &size, bool oval)
{
    constexpr int margin = vst::shadow::margin;
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    vst::Picture out(w, h);
    out.colour().fill(Qt::black);
    QImage &mask = out.mask();
    mask.fill(255u);
    const auto fill = oval ? fillOval : fillRoundRect;
    for (int i = 0; i < 8; ++i)
        fill(mask, QRect(i, i, w - 2 * i, h - 2 * i), 255 - 30 * i);
    const QRect face(0, 0, w - margin, h - margin);
    if (oval)
        fillOval(mask, face, 255);
    else
        fillRect(mask, face, 255);
    return out;
}

// The garment shadow's mask for a picture drawn at r (its pixels `drawn`).
inline QImage garmentMask(const QSize &size, const QRectF &r, const QRect &drawn)
{
    constexpr int margin = vst::shadow::margin;
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(255u);
    for (int i = 0; i < 8; ++i)
        fillRoundRect(mask,
                      vst::shadow::toPixels(QRectF(r.x() + margin + i, r.y() + margin + i, r.width() - 2.0 * i,
                                                   r.height() - 2.0 * i)),
                      255 - 20 * i);
    fillRect(mask, drawn, 0);
    return mask;
}

// A control's look on a background: the whole picture drawn through its mask.
inline QImage paintedOn(const vst::Picture &picture, const QColor &background)
{
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), picture.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return out;
}

} // namespace shadow_reference
