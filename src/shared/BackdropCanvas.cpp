#include "BackdropCanvas.h"

#include <QPaintEvent>
#include <QPainter>

namespace vst {

BackdropCanvas::BackdropCanvas(QWidget *parent)
    : QWidget(parent)
{
}

void BackdropCanvas::setBackdrop(const Picture &picture)
{
    m_backdrop = picture;
    m_shown.clear();
    if (!picture.isNull())
        m_shown.push_back({QPoint(0, 0), picture.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    update();
}

void BackdropCanvas::setBackdrop(const Picture &picture, const QRegion &shows)
{
    m_backdrop = picture;
    m_shown.clear();
    for (const QRect &r : shows & QRect(QPoint(0, 0), picture.size())) {
        const Picture part(picture.colour().copy(r), picture.hasMask() ? picture.maskOrNull().copy(r) : QImage());
        m_shown.push_back({r.topLeft(), part.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    }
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

void BackdropCanvas::paintEvent(QPaintEvent *event)
{
    if (m_shown.empty())
        return;
    QPainter painter(this);
    for (const Part &part : m_shown)
        if (event->rect().intersects(QRect(part.at, part.image.size())))
            painter.drawImage(part.at, part.image);
}

} // namespace vst
