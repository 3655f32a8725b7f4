#include "ShadowPictures.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace vst::shadow {
namespace {

constexpr int steps = 8;       // i = 0 … 7
constexpr int whiteLevel = 255;
constexpr int blackLevel = 0;

// Visits the pixels of the mask whose centres lie in the box (clipped to the mask
// and to `within`) and sets those for which inside(cx, cy) holds. The mask's top
// left pixel stands at `origin`: it may hold a part of the picture alone.
template <class Inside>
void fillWhere(QImage &grey, const QPoint &origin, const QRect &box, int level, Inside inside, const QRect &within)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QRect area = box & QRect(origin, grey.size()) & within;
    if (area.isEmpty())
        return;
    const auto value = uchar(std::clamp(level, 0, 255));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *line = grey.scanLine(y - origin.y()) - origin.x();
        const double cy = y + 0.5;
        for (int x = area.left(); x <= area.right(); ++x)
            if (inside(x + 0.5, cy))
                line[x] = value;
    }
}

// The parts of a mask of this size outside a rectangle that will be covered: the
// only pixels whose steps can show. The whole mask when nothing covers it.
QRegion outside(const QSize &mask, const QRect &covered)
{
    const QRect whole(QPoint(0, 0), mask);
    if (covered.width() <= 0 || covered.height() <= 0)
        return QRegion(whole);
    return QRegion(whole).subtracted(QRegion(covered));
}

void roundRectWithin(QImage &grey, const QPoint &origin, const QRect &box, int level, const QRect &within)
{
    const double left = box.x(), top = box.y();
    const double right = left + box.width(), bottom = top + box.height();
    // Radii of the corner ovals, never more than half the box.
    const double a = std::min<double>(margin, box.width()) / 2.0;
    const double b = std::min<double>(margin, box.height()) / 2.0;
    fillWhere(
        grey, origin, box, level,
        [=](double cx, double cy) {
            // Distance into a corner's quarter oval; zero along the straight edges.
            const double dx = std::max({0.0, left + a - cx, cx - (right - a)});
            const double dy = std::max({0.0, top + b - cy, cy - (bottom - b)});
            return (dx / a) * (dx / a) + (dy / b) * (dy / b) <= 1.0;
        },
        within);
}

void ovalWithin(QImage &grey, const QPoint &origin, const QRect &box, int level, const QRect &within)
{
    const double rx = box.width() / 2.0, ry = box.height() / 2.0;
    const double ox = box.x() + rx, oy = box.y() + ry;
    fillWhere(
        grey, origin, box, level,
        [=](double cx, double cy) {
            const double dx = (cx - ox) / rx, dy = (cy - oy) / ry;
            return dx * dx + dy * dy <= 1.0;
        },
        within);
}

// The garment shadow's eight steps (grey 255 − 20·i) for a picture drawn at r,
// drawn only outside `drawn` (the picture's pixels, made opaque afterwards).
// Each step's values are formed as reals and converted one by one, so a fitted
// picture's shadow lies exactly 7 + i pixels from the converted picture.
void garmentSteps(QImage &mask, const QRectF &r, const QRect &drawn)
{
    for (const QRect &part : outside(mask.size(), drawn))
        for (int i = 0; i < steps; ++i)
            roundRectWithin(mask, QPoint(0, 0),
                            toPixels(QRectF(r.x() + margin + i, r.y() + margin + i, r.width() - 2.0 * i,
                                            r.height() - 2.0 * i)),
                            255 - 20 * i, part);
}

// The mask of a picture of this size with its shadow. Grids show many pictures of
// a few sizes: each size's mask is made once and shared.
QImage garmentMask(const QSize &picture)
{
    static QMutex guard;
    static QHash<quint64, QImage> made;
    const quint64 key = (quint64(quint32(picture.width())) << 32) | quint32(picture.height());
    const QMutexLocker lock(&guard);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QImage mask(picture.width() + margin, picture.height() + margin, QImage::Format_Grayscale8);
    mask.fill(uint(whiteLevel));
    const QRect drawn(QPoint(0, 0), picture);
    garmentSteps(mask, QRectF(QPointF(0, 0), QSizeF(picture)), drawn);
    fillRect(mask, drawn, blackLevel);
    if (made.size() >= 512) // far more sizes than any grid shows
        made.clear();
    made.insert(key, mask);
    return mask;
}

// Whether a picture shows anything of what lies behind it.
bool seeThrough(const Picture &picture)
{
    const QImage &mask = picture.maskOrNull();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (line[x] != 0)
                return true;
    }
    return false;
}

// The shadow's picture (black through the mask) with a picture that has
// transparent parts drawn over it at `drawn`: the shadow, or the window behind it,
// shows through those parts rather than black.
Picture overShadow(const Picture &shadow, const Picture &picture, const QRect &drawn)
{
    QImage canvas = shadow.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(drawn, picture.composed(), picture.colour().rect());
    }
    return Picture(canvas.convertToFormat(QImage::Format_ARGB32));
}

} // namespace

void fillRect(QImage &grey, const QRect &box, int level)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QRect area = box & grey.rect();
    const auto value = uchar(std::clamp(level, 0, 255));
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(grey.scanLine(y) + area.left(), area.width(), value);
}

void fillRoundRect(QImage &grey, const QRect &box, int level)
{
    roundRectWithin(grey, QPoint(0, 0), box, level, grey.rect());
}

void fillOval(QImage &grey, const QRect &box, int level)
{
    ovalWithin(grey, QPoint(0, 0), box, level, grey.rect());
}

QRegion dropShadowBand(const QSize &size, bool oval)
{
    if (oval)
        return QRegion(QRect(QPoint(0, 0), size));
    return outside(size, QRect(0, 0, size.width() - margin, size.height() - margin));
}

Picture dropShadow(const QSize &size, bool oval)
{
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    QImage colour(w, h, QImage::Format_RGB32);
    colour.fill(Qt::black);
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(uint(whiteLevel));
    // The steps are drawn in the band alone: the face under the shadowed control,
    // which sits 7 pixels up and left, is left transparent.
    const auto fill = oval ? ovalWithin : roundRectWithin;
    for (const QRect &part : dropShadowBand(size, oval))
        for (int i = 0; i < steps; ++i)
            fill(mask, QPoint(0, 0), QRect(i, i, w - 2 * i, h - 2 * i), 255 - 30 * i, part);
    if (oval)
        fillOval(mask, QRect(0, 0, w - margin, h - margin), whiteLevel);
    return Picture(colour, mask);
}

std::vector<std::pair<QPoint, QImage>> dropShadowParts(const QSize &size, bool oval)
{
    const int w = size.width(), h = size.height();
    std::vector<std::pair<QPoint, QImage>> parts;
    if (w <= 0 || h <= 0)
        return parts;
    const auto fill = oval ? ovalWithin : roundRectWithin;
    for (const QRect &part : dropShadowBand(size, oval)) {
        QImage grey(part.size(), QImage::Format_Grayscale8);
        grey.fill(uint(whiteLevel));
        for (int i = 0; i < steps; ++i)
            fill(grey, part.topLeft(), QRect(i, i, w - 2 * i, h - 2 * i), 255 - 30 * i, part);
        if (oval)
            ovalWithin(grey, part.topLeft(), QRect(0, 0, w - margin, h - margin), whiteLevel, part);
        // Black through the mask: premultiplied, only the alpha is left.
        QImage shown(part.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < part.height(); ++y) {
            const uchar *g = grey.constScanLine(y);
            auto *px = reinterpret_cast<QRgb *>(shown.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                px[x] = QRgb(255 - g[x]) << 24;
        }
        parts.emplace_back(part.topLeft(), std::move(shown));
    }
    return parts;
}

Picture withShadow(const Picture &picture)
{
    if (picture.isNull())
        return {};
    const int w = picture.width(), h = picture.height();
    Picture out(w + margin, h + margin);
    if (seeThrough(picture)) {
        out.colour().fill(Qt::black);
        out.setMask(garmentMask(QSize(w, h)));
        fillRect(out.mask(), QRect(0, 0, w, h), whiteLevel);
        return overShadow(out, picture, QRect(0, 0, w, h));
    }
    {
        QPainter painter(&out.colour());
        painter.fillRect(QRect(margin, margin, w, h), Qt::black);
        painter.drawImage(QPoint(0, 0), picture.composed());
    }
    out.setMask(garmentMask(QSize(w, h)));
    return out;
}

QRectF fittedRect(const QSize &picture, const QSize &control)
{
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return {};
    const double mw = std::min(control.width() - double(margin), w);
    const double mh = std::min(control.height() - double(margin), h);
    const double rh = mh / h, rw = mw / w;
    double fw, fh;
    if (rh < rw) {
        fh = mh;
        fw = mh * w / h;
    } else {
        fw = mw;
        fh = mw * h / w;
    }
    const double top = (control.height() - fh - margin) / 2.0;
    const double left = (control.width() - fw - margin) / 2.0;
    return QRectF(left, top, fw, fh);
}

QRect toPixels(const QRectF &rect)
{
    return QRect(int(std::trunc(rect.x())), int(std::trunc(rect.y())), int(std::trunc(rect.width())),
                 int(std::trunc(rect.height())));
}

Picture fittedWithShadow(const Picture &picture, const QSize &control)
{
    if (control.isEmpty())
        return {};
    Picture out(control.width(), control.height());
    out.colour().fill(Qt::black);
    const QRectF r = fittedRect(picture.size(), control);
    const QRect drawn = toPixels(r);
    if (!drawn.isEmpty() && seeThrough(picture)) {
        QImage &mask = out.mask();
        mask.fill(uint(whiteLevel));
        garmentSteps(mask, r, drawn);
        fillRect(mask, drawn, whiteLevel);
        return overShadow(out, picture, drawn);
    }
    if (!picture.isNull() && !drawn.isEmpty()) {
        QPainter painter(&out.colour());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(drawn, picture.composed(), picture.colour().rect());
    }
    QImage &mask = out.mask();
    mask.fill(uint(whiteLevel));
    garmentSteps(mask, r, drawn);
    fillRect(mask, drawn, blackLevel);
    return out;
}

} // namespace vst::shadow
