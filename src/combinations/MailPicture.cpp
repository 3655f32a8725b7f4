/*
 * Paints the mail picture on a white RGB32 image. The logo and a rule at y 80 come first, then
 * every garment at 1.5 times its size beneath a 100-pixel header, in the vector's order.
 */
#include "MailPicture.h"

#include "Pixels.h"

#include <QPainter>
#include <algorithm>

namespace mail {

using combination::whole;

namespace {

// A one-pixel outline around the rectangle's own pixels.
void frame(QPainter &p, const QRect &r)
{
    // An empty rectangle gets no outline.
    if (r.width() > 0 && r.height() > 0)
        p.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace

QImage compose(const QImage &logo, const QSize &area, const std::vector<Garment> &garments)
{
    constexpr double scale = 1.5;
    constexpr int header = 100;

    // The highest top and the lowest bottom, as offsets from the area's top.
    int highest = area.height();
    int lowest = 0;
    for (const Garment &g : garments) {
        highest = std::min(highest, g.control.top());
        lowest = std::max(lowest, g.control.top() + g.control.height());
    }

    // Example: an area 400 wide whose lowest bottom is at 200 gives a picture of 600 × 400.
    QImage picture(whole(area.width() * scale), whole(lowest * scale + header), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!logo.isNull())
        p.drawImage(QRect(0, 0, whole(logo.width() / 2.0), whole(logo.height() / 2.0)), logo);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(0, 80, picture.width() - 1, 80);

    for (const Garment &g : garments) {
        const int x = whole(g.control.left() * scale);
        // The highest garment lands at y 100, just under the header; one whose top is 40 pixels
        // lower lands at 160.
        const int y = whole((g.control.top() - highest) * scale + header);
        if (!g.backdrop.isNull())
            p.drawImage(QRect(x, y, whole(g.control.width() * scale), whole(g.control.height() * scale)), g.backdrop);
        const QRect large(x, y, whole(g.imagen.width() * scale), whole(g.imagen.height() * scale));
        if (!g.large.isNull())
            p.drawImage(large, g.large);
        frame(p, large);
    }
    return picture;
}

} // namespace mail
