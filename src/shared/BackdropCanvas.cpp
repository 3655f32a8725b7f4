/*
 * The widget paints a list of pre-composed image parts at their offsets. It holds the whole
 * Picture either directly or as a builder that runs on the first backdrop() call. open() runs the
 * Open handler once, whether the owner calls it or the first show does.
 */
#include "BackdropCanvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace vst {

BackdropCanvas::BackdropCanvas(QWidget *parent)
    : QWidget(parent)
{
}

const Picture &BackdropCanvas::backdrop() const
{
    if (m_whole)
        m_backdrop = std::exchange(m_whole, {})();
    return m_backdrop;
}

void BackdropCanvas::setBackdrop(const Picture &picture)
{
    // Drops any pending builder so that a later backdrop() call cannot replace this picture.
    m_whole = {};
    m_backdrop = picture;
    m_shown.clear();
    if (!picture.isNull())
        m_shown.push_back({QPoint(0, 0), picture.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    update();
}

void BackdropCanvas::setBackdrop(std::vector<Part> parts, std::function<Picture()> whole)
{
    m_backdrop = Picture();
    m_whole = std::move(whole);
    m_shown = std::move(parts);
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
    // The handler runs, and opened is emitted, before the base class handles the show.
    open();
    QWidget::showEvent(event);
}

void BackdropCanvas::paintEvent(QPaintEvent *event)
{
    if (m_shown.empty())
        return;
    QPainter painter(this);
    for (const auto &[at, image] : m_shown)
        if (event->rect().intersects(QRect(at, image.size())))
            painter.drawImage(at, image);
}

} // namespace vst
