#include "AmazonControls.h"

#include <QPainter>

namespace amazon {

StrikeLine::StrikeLine(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StrikeLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colour);
}

QFont FittedLabel::fittedFont() const
{
    QFont f = font();
    int size = QFontInfo(f).pixelSize();
    const QRect box = contentsRect();
    const QString t = text();
    for (; size > 6; --size) {
        f.setPixelSize(size);
        const QFontMetrics m(f);
        const bool fits = wordWrap()
                              ? m.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, t).height() <= box.height()
                              : m.horizontalAdvance(t) <= box.width() && m.height() <= box.height() + 2;
        if (fits)
            break;
    }
    return f;
}

int FittedLabel::shownPixelSize() const
{
    return QFontInfo(fittedFont()).pixelSize();
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(fittedFont());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(contentsRect(), int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
}

} // namespace amazon
