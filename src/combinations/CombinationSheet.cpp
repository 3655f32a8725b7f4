/*
 * Lays out a printed combination sheet as a list of drawing operations, then paints them. layout
 * places the logo, name, notes, one row per garment, the garments' pictures in a frame at half
 * scale, and the latest events, all relative to a column centred on the paper. It measures text
 * through the Measure it is given. measure and font give widths in the same handwriting font that
 * draw uses, so the widths layout computes match what draw paints. draw replays the ops in order,
 * so later ops paint over earlier ones.
 */
#include "CombinationSheet.h"

#include "Pixels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace sheet {
namespace {

using combination::whole;

const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);

// source is the part of the image that gets drawn, scaled into rect.
Op picture(const QImage &image, const QRect &rect, const QRect &source)
{
    Op op;
    op.kind = Op::Picture;
    op.image = image;
    op.rect = rect;
    op.source = source;
    return op;
}

// fit tells draw how to use width: Elided cuts the text to it, Wrapped wraps within it, and
// OneLine ignores it.
Op text(const QString &s, const QPoint &at, Op::Fit fit, int width, int size, const QColor &colour)
{
    Op op;
    op.kind = Op::Text;
    op.text = s;
    op.at = at;
    op.fit = fit;
    op.width = width;
    op.size = size;
    op.colour = colour;
    return op;
}

Op outline(const QRect &rect, const QColor &colour)
{
    Op op;
    op.kind = Op::Outline;
    op.rect = rect;
    op.colour = colour;
    return op;
}

// These are the three ways the garments' pictures are fitted into the frame, chosen in layout from
// their vertical extent.
enum class Arrangement { AsPlaced, Lifted, Compressed };

} // namespace

// Centres the column on the paper. For example, paper 612 wide starting at 0 with a column of 500
// gives a left edge of 56.
int leftEdge(const QRectF &paper)
{
    return whole((paper.width() - column) / 2.0 + paper.left());
}

std::vector<Op> layout(const Content &c, const QRectF &paper, const Measure &measure)
{
    std::vector<Op> ops;
    const int X0 = leftEdge(paper);
    const int Y0 = top;

    // The logo, 120 points wide.
    if (!c.logo.isNull() && c.logoMaskWidth > 0)
        ops.push_back(picture(c.logo, QRect(X0, 0, 120, whole(c.logo.height() * 120.0 / c.logoMaskWidth)),
                              QRect(0, 0, c.logoMaskWidth, c.logo.height())));

    // The name, at most 300 points, ending at the column's right edge.
    const int nameWidth = whole(std::min(300.0, measure(c.name, 16)));
    // The name is right-aligned to the column's edge. Its width is capped at 300, so a longer name
    // is elided.
    ops.push_back(text(c.name, QPoint(X0 + column - nameWidth, 40), Op::Elided, nameWidth, 16, kBlack));
    // The notes, ending there too while they are narrower than 495 points.
    const int notesWidth = whole(std::min(495.0, measure(c.notes, 9)));
    // The wrapping box is 5 points wider than the measured width. Notes wider than 495 are wrapped
    // within that cap.
    ops.push_back(text(c.notes, QPoint(X0 + column - notesWidth, Y0 - 40), Op::Wrapped, notesWidth + 5, 9, kGrey));

    // The arrangement's extent on the selection area.
    int T = c.areaHeight;
    // T starts at areaHeight so that any garment lowers it. With no garments, T stays at
    // areaHeight and B stays at 0.
    int B = 0;
    for (const Garment &g : c.garments) {
        T = std::min(T, g.control.top());
        B = std::max(B, g.control.top() + g.control.height());
    }
    // If frameHeight were 300: B of 280 keeps the garments as placed; T 200 and B 700 give 250, so
    // the garments are lifted; T 0 and B 800 give 400, so they are compressed.
    const Arrangement arrangement = B <= frameHeight                 ? Arrangement::AsPlaced
                                    : (B - T) * 0.5 <= frameHeight ? Arrangement::Lifted
                                                                    : Arrangement::Compressed;

    // One row per garment, counted in the selection's order, and its pictures.
    int n = 0;
    for (const Garment &g : c.garments) {
        // Each row is rowPitch below the last: a 20-point icon, then the name and notes baselines
        // 10 and 20 below the row's top.
        ops.push_back(picture(g.icon, QRect(X0, Y0 + 1 + rowPitch * n, 20, 20), g.icon.rect()));
        ops.push_back(text(g.nombre, QPoint(X0 + 25, Y0 + 10 + rowPitch * n), Op::Elided, 200, 11, kBlack));
        ops.push_back(text(g.notas, QPoint(X0 + 25, Y0 + 20 + rowPitch * n), Op::Elided, 200, 9, kGrey));

        const int W = g.control.width();
        const int H = g.control.height();
        // The picture area starts 250 right of the column's left edge, and the control's left is
        // halved.
        const int x = whole(X0 + 250 + g.control.left() * 0.5);
        int y = 0;
        QRect backdrop;
        switch (arrangement) {
        // The backdrop is drawn whole, at half its own size, at the garment's halved position.
        case Arrangement::AsPlaced:
            y = whole(Y0 + g.control.top() * 0.5);
            backdrop = QRect(x, y, whole(g.backdrop.width() * 0.5), whole(g.backdrop.height() * 0.5));
            ops.push_back(picture(g.backdrop, backdrop, g.backdrop.rect()));
            break;
        case Arrangement::Lifted:
            // Every garment is shifted up by T, so the topmost one touches Y0. Only the top-left W
            // by H part of the backdrop is drawn.
            y = whole(Y0 + (g.control.top() - T) * 0.5);
            ops.push_back(picture(g.backdrop, QRect(x, y, whole(W * 0.5), whole(H * 0.5)), QRect(0, 0, W, H)));
            break;
        case Arrangement::Compressed: {
            // a is the frame height left above a halved garment. b is the halved span of the tops.
            // r scales the tops so the lowest garment ends at the frame's bottom. For example,
            // with frameHeight 300, H 200, T 0 and B 800: a is 200, b is 300, r is 0.667, and a
            // top of 600 lands at Y0 + 200. When all tops are equal, b is 0 and r is 1.
            const int a = whole(frameHeight - H * 0.5);
            const int b = whole((B - T - H) * 0.5);
            const double r = b > 0 ? std::min(1.0, double(a) / b) : 1.0;
            y = whole(Y0 + (g.control.top() - T) * r * 0.5);
            ops.push_back(picture(g.backdrop, QRect(x, y, whole(W * 0.5), whole(H * 0.5)), QRect(0, 0, W, H)));
            break;
        }
        }
        // The size comes from g.imagen halved, but the picture drawn is g.large. The outline
        // follows the same rectangle.
        const QRect large(x, y, whole(g.imagen.width() * 0.5), whole(g.imagen.height() * 0.5));
        ops.push_back(picture(g.large, large, g.large.rect()));
        ops.push_back(outline(large, kBlack));
        ++n;
    }

    // The frame follows the extent, not the lifting.
    ops.push_back(outline(QRect(X0 + 250, Y0, 250, whole(std::min(B * 0.5 + 10, double(frameHeight)))), kGrey));

    // The latest events, then a line that says there are more.
    for (int i = 1; i <= int(c.events.size()) && i <= eventsShown + 1; ++i) {
        // The loop runs to at most eventsShown + 1, so a single "more events..." line is added,
        // and only when there are more events than eventsShown.
        const Event &e = c.events[size_t(i - 1)];
        if (i <= eventsShown) {
            // The first event's baseline is eventPitch below the frame's bottom.
            const int baseline = Y0 + frameHeight + eventPitch * i;
            ops.push_back(text(e.fecha, QPoint(X0, baseline), Op::Elided, 150, 9, kGrey));
            ops.push_back(text(e.nombre, QPoint(X0 + 155, baseline), Op::Elided, 150, 9, kGrey));
            ops.push_back(text(e.notas, QPoint(X0 + 310, baseline), Op::Elided, 172, 9, kGrey));
        } else {
            // This line is placed at Y0 + 600 + eventPitch * i, not at the frame-based baseline
            // used for the events.
            ops.push_back(text(QStringLiteral("more events..."), QPoint(X0, Y0 + 600 + eventPitch * i), Op::OneLine,
                               0, 9, kGrey));
        }
    }
    return ops;
}

QFont font(int size)
{
    QFont f(QStringLiteral("Handwriting - Dakota"));
    // A painter that works in points takes pixel sizes as points.
    f.setPixelSize(std::max(1, size));
    return f;
}

double measure(const QString &s, int size)
{
    return QFontMetricsF(font(size)).horizontalAdvance(s);
}

// save and restore give the caller back its pen, brush, font and render hints.
void draw(QPainter &painter, const std::vector<Op> &ops)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::Picture:
            // Ops with a null image, such as a garment without an icon, draw nothing.
            if (!op.image.isNull())
                painter.drawImage(QRectF(op.rect), op.image, QRectF(op.source));
            break;
        case Op::Outline:
            painter.setPen(QPen(op.colour, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(op.rect));
            break;
        case Op::Text: {
            const QFont f = font(op.size);
            painter.setFont(f);
            painter.setPen(op.colour);
            const QFontMetricsF metrics(f);
            switch (op.fit) {
            case Op::OneLine:
                painter.drawText(QPointF(op.at), op.text);
                break;
            case Op::Elided:
                // A width made whole from the text's own width still holds it whole.
                painter.drawText(QPointF(op.at), metrics.elidedText(op.text, Qt::ElideRight, op.width + 1));
                break;
            case Op::Wrapped:
                // at is a baseline. The box's top is raised by the ascent so that the first line
                // sits on that baseline. A height of 10000 leaves room for any number of wrapped
                // lines.
                painter.drawText(QRectF(op.at.x(), op.at.y() - metrics.ascent(), op.width, 10000),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, op.text);
                break;
            }
            break;
        }
        }
    }
    painter.restore();
}

} // namespace sheet
