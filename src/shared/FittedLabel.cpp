/*
 * Draws a label's text at the largest pixel size, from its font's size down, at which it fits its
 * box; fittedFont keeps the last fit and measures again only when the text, box, font or wrapping
 * changes.
 */
#include "FittedLabel.h"

#include <QPainter>

namespace {
quint64 measured = 0;
}

quint64 FittedLabel::measuredCharacters()
{
    return measured;
}

QFont FittedLabel::fittedFont() const
{
    const QRect box = contentsRect();
    const QString t = text();
    // Nothing changed since the last fit, so no text is measured again.
    if (m_fit.valid && m_fit.box == box.size() && m_fit.wrap == wordWrap() && m_fit.font == font() && m_fit.text == t)
        return m_fit.fitted;

    QFont f = font();
    int size = QFontInfo(f).pixelSize();
    // A 12-pixel font that first fits at 9 tries 12, 11, 10 and 9; the loop never measures
    // smallestPixelSize itself.
    for (; size > smallestPixelSize; --size) {
        f.setPixelSize(size);
        const QFontMetrics m(f);
        measured += quint64(t.size());
        bool fits;
        if (wordWrap()) {
            // A word longer than the line is not broken: it must fit the width too.
            const QRect used = m.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, t);
            fits = used.height() <= box.height() && used.width() <= box.width();
        } else {
            // A single line may be up to 2 pixels taller than the box.
            fits = m.horizontalAdvance(t) <= box.width() && m.height() <= box.height() + 2;
        }
        if (fits)
            break;
    }
    // Nothing down to 7 pixels fitted, so the text is drawn at 6.
    if (size <= smallestPixelSize)
        f.setPixelSize(smallestPixelSize);
    m_fit = {t, font(), box.size(), wordWrap(), f, true};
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
