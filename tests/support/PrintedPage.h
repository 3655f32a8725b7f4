#pragma once

// What a printed sheet (FakeSeams::printedPages) or a mail picture shows where a
// garment's large picture goes, read off the page as a user sees it, and how far
// that is from a picture.

#include "combinations/CombinationSheet.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <cstdlib>
#include <vector>

namespace vst::test {

// Where the sheet puts each garment's large picture, in points, in the garments'
// order: the pictures of the layout of a content whose large pictures are not in
// (OutfitPanel::sheetContent).
inline std::vector<QRect> largePictureRects(const sheet::Content &content, const QRectF &paper)
{
    std::vector<QRect> rects;
    for (const sheet::Op &op : sheet::layout(content, paper, sheet::measure))
        if (op.kind == sheet::Op::Picture && op.image.isNull())
            rects.push_back(op.rect);
    return rects;
}

// The inside of a rectangle of a picture (its one-pixel outline left out), shrunk to
// a few pixels of averages: what it shows, whatever grain and resampling left.
inline QImage gistOf(const QImage &picture, const QRect &rect)
{
    return picture.copy(rect.adjusted(2, 2, -2, -2))
        .convertToFormat(QImage::Format_RGB32)
        .scaled(16, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The mean difference of two gists, per channel, 0 to 255.
inline double differenceOf(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

// How far what a rectangle of the page shows is from a picture drawn into it.
inline double differenceFrom(const QImage &page, const QRect &rect, const QImage &picture)
{
    QImage expected(rect.size(), QImage::Format_RGB32);
    expected.fill(Qt::white); // what shows through a transparent part
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(expected.rect(), picture.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    return differenceOf(gistOf(page, rect), gistOf(expected, expected.rect()));
}

} // namespace vst::test
