/*
 * A one-pixel line filled with its colour, used as the strike through a price.
 */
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

} // namespace amazon
