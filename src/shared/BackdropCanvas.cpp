#include "BackdropCanvas.h"

#include <QPainter>

namespace vst {

BackdropCanvas::BackdropCanvas(QWidget *parent)
    : QWidget(parent)
{
}

void BackdropCanvas::setBackdrop(const Picture &picture)
{
    m_backdrop = picture;
    m_shown = picture.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

void BackdropCanvas::open()
{
    if (m_open)
        return;
    m_open = true;
    Event_Open();
}

void BackdropCanvas::Event_Open()
{
    emit opened();
}

void BackdropCanvas::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void BackdropCanvas::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_shown);
}

} // namespace vst
