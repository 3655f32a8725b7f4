/*
 * Turns a new picture into the garment's large picture, preview and thumbnail, and rebuilds an
 * adjusted picture from brightness, contrast and rotation settings. intake() runs the chain: the
 * large size comes from the picture's own size, and the preview's size and place come from the
 * large picture's whole-pixel size. Preview and thumbnail are then scaled from the large picture,
 * not from the original.
 */
#include "GarmentPicture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace garment_picture {
namespace {

// A side of at least one pixel: 0.4 and any negative value both become 1.
int side(double x)
{
    return std::max(1, whole(x));
}

} // namespace

int whole(double x)
{
    return int(std::trunc(x));
}

QSize largeSize(const QSize &picture)
{
    const double w0 = picture.width();
    const double h0 = picture.height();
    // Each bound shrinks to the picture's own side when that is under 640, so a small picture
    // keeps its size. 300 by 200 gives ratios 1 and 1, a tie, and stays 300 by 200. 1280 by 960
    // gives 0.5 across and 0.67 down, so the width bounds it: 640 by 480.
    const double mw = std::min(double(largeBound), w0);
    const double mh = std::min(double(largeBound), h0);
    // The tighter bound wins; the product is formed before the division.
    if (mh / h0 < mw / w0)
        return QSize(side((mh * w0) / h0), side(mh));
    return QSize(side(mw), side((mw * h0) / w0));
}

QSize Preview::size() const
{
    return QSize(side(width), side(height));
}

QRect Preview::rect() const
{
    return QRect(QPoint(whole(previewLeft + offsetX), whole(previewTop + offsetY)), size());
}

Preview preview(const QSize &large)
{
    const qint64 wc = large.width();
    const qint64 hc = large.height();
    Preview p;
    // For 640 by 480 the ratio is 0.75, so the width fills the box: height 225 and offsetY 37.5,
    // which rect() places at 180, 57. The sides are multiplied in 64 bits before the division.
    if (double(hc) / double(wc) > 1.0) { // taller than wide
        p.height = previewBox;
        p.width = double(wc * previewBox) / double(hc);
        p.offsetX = (previewBox - p.width) / 2;
    } else {
        p.width = previewBox;
        p.height = double(hc * previewBox) / double(wc);
        p.offsetY = (previewBox - p.height) / 2;
    }
    return p;
}

QSize thumbnailSize(const QSize &large)
{
    const Preview p = preview(large);
    // The thumbnail is divided before truncation: a 300 by 225 preview gives a 100 by 75
    // thumbnail.
    return QSize(side(p.width / thumbnailDivisor), side(p.height / thumbnailDivisor));
}

QImage scaledTo(const QImage &picture, const QSize &size)
{
    if (!picture.hasAlphaChannel()) {
        const QImage s = picture.size() == size
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return s.convertToFormat(QImage::Format_RGB32);
    }
    // A new picture is white; a picture with transparent parts is drawn over it.
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    return out;
}

Intake intake(const QImage &picture)
{
    Intake r;
    r.large = scaledTo(picture, largeSize(picture.size()));
    const Preview p = preview(r.large.size());
    r.previewRect = p.rect();
    r.preview = scaledTo(r.large, r.previewRect.size());
    r.thumbnail = scaledTo(r.large, thumbnailSize(r.large.size()));
    return r;
}

// ---- Adjustments

double stepBrightness(double brightness, int direction)
{
    const double v = brightness + direction * brightnessStep;
    return std::max(-1.0, std::min(1.0, v));
}

double stepContrast(double contrast, int direction)
{
    const double v = contrast + direction * contrastStep;
    return std::max(-1.0, std::min(5.0, v));
}

int nextRotation(int rotation)
{
    return rotation == 270 ? 0 : rotation + 90;
}

QPoint rotationSource(int rotation, const QSize &original, const QPoint &target)
{
    const int w = original.width();
    const int h = original.height();
    const int x = target.x();
    const int y = target.y();
    switch (rotation) {
    case 90:
        // Read backwards from the turned picture. For a 4 by 2 picture turned 90°, output (0, 0)
        // reads source (0, 1), its bottom-left pixel.
        return QPoint(y, h - 1 - x);
    case 180:
        return QPoint(w - 1 - x, h - 1 - y);
    case 270:
        return QPoint(w - 1 - y, x);
    default:
        return target;
    }
}

double adjustedValue(double v, double brightness, double contrast)
{
    const double v1 = v + brightness;
    // For v 0.6, brightness 0.1 and contrast 0.5: v1 is 0.7 and the result is 0.8.
    return v1 + (v1 - 0.5) * contrast;
}

QImage adjusted(const QImage &original, double brightness, double contrast, int rotation)
{
    // Converted first so that each scan line can be read as QRgb values. Every output pixel then
    // fetches its own source pixel, which fills the turned picture without gaps.
    const QImage src = original.convertToFormat(QImage::Format_RGB32);
    const QSize size = src.size();
    const bool turned = rotation == 90 || rotation == 270;
    QImage out(turned ? size.transposed() : size, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QPoint from = rotationSource(rotation, size, QPoint(x, y));
            const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(from.y()));
            Hsv hsv = toHsv(row[from.x()]);
            hsv.v = adjustedValue(hsv.v, brightness, contrast);
            line[x] = fromHsv(hsv);
        }
    }
    return out;
}

} // namespace garment_picture
