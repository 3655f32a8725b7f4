/*
 * Implements the shared widgets: an event object that turns a control's mouse events into signals,
 * plain and rounded rectangles, a tiled canvas and a page panel. ControlEvents is a named child of
 * its control that filters the control's events. The painters read their public fields at each
 * paint, so a change to a field shows at the next repaint.
 */
#include "Controls.h"

#include <QEnterEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ControlEvents::ControlEvents(QWidget *control)
    : QObject(control)
{
    setObjectName(QStringLiteral("vst_control_events"));
    control->installEventFilter(this);
}

ControlEvents *ControlEvents::of(QWidget *control)
{
    // The fixed object name lets find spot an existing object, so a control never gets a second
    // filter raising each signal twice.
    if (ControlEvents *e = find(control))
        return e;
    return new ControlEvents(control);
}

ControlEvents *ControlEvents::find(const QWidget *control)
{
    return control->findChild<ControlEvents *>(QStringLiteral("vst_control_events"), Qt::FindDirectChildrenOnly);
}

QPoint wheelPixels(const QPoint &pixelDelta, const QPoint &angleDelta)
{
    // Negated because Qt counts a turn away from the user as positive; a notch towards the user,
    // angle -120, gives 120/4 = 30 pixels down.
    if (!pixelDelta.isNull())
        return -pixelDelta;
    // 120 units of angle make one notch.
    return -angleDelta / 4;
}

bool ControlEvents::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // With no handler connected the press goes on to the control; with one it is consumed and
        // the control never sees it.
        if (!isSignalConnected(QMetaMethod::fromSignal(&ControlEvents::mouseDown)))
            return false;
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        emit mouseDown(p.x(), p.y());
        return true;
    }
    case QEvent::Enter: {
        const QPoint p = static_cast<QEnterEvent *>(event)->position().toPoint();
        // Enter and leave are only reported, never consumed, so the control still gets them.
        emit mouseEnter(p.x(), p.y());
        return false;
    }
    case QEvent::Leave:
        emit mouseExit();
        return false;
    case QEvent::Wheel: {
        if (!isSignalConnected(QMetaMethod::fromSignal(&ControlEvents::mouseWheel)))
            return false;
        auto *w = static_cast<QWheelEvent *>(event);
        const QPoint d = wheelPixels(w->pixelDelta(), w->angleDelta());
        const QPoint p = w->position().toPoint();
        emit mouseWheel(p.x(), p.y(), d.x(), d.y());
        // Accepted and consumed, so the turn does not also reach the parent.
        w->accept();
        return true;
    }
    default:
        return false;
    }
}

Rectangulo::Rectangulo(QWidget *parent)
    : QWidget(parent)
{
}

void Rectangulo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), FillColor);
    if (BorderWidth > 0) {
        p.setPen(QPen(BorderColor, BorderWidth));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width because the stroke is centred on the path; a width of 4
        // insets 2 on each side, keeping the border inside.
        const qreal h = BorderWidth / 2.0;
        p.drawRect(QRectF(rect()).adjusted(h, h, -h, -h));
    }
}

RoundRect::RoundRect(QWidget *parent)
    : Rectangulo(parent)
{
}

void RoundRect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = BorderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(h, h, -h, -h);
    p.setPen(BorderWidth > 0 ? QPen(BorderColor, BorderWidth) : QPen(Qt::NoPen));
    p.setBrush(FillColor);
    // Qt takes radii, so the oval's width and height are halved: a 10 by 10 oval gives 5-pixel
    // radii.
    p.drawRoundedRect(r, OvalWidth / 2.0, OvalHeight / 2.0);
}

Puntito_color::Puntito_color(QWidget *parent)
    : RoundRect(parent)
{
}

void PatternCanvas::paintEvent(QPaintEvent *)
{
    const vst::Picture &b = backdrop();
    if (b.isNull())
        return;
    // The tile is rebuilt only when the colour image's cache key changes; a change to the mask
    // alone keeps the old tile.
    if (m_tile.isNull() || m_tileKey != b.colour().cacheKey()) {
        m_tile = QPixmap::fromImage(b.composed());
        m_tileKey = b.colour().cacheKey();
    }
    QPainter p(this);
    p.fillRect(rect(), QBrush(m_tile));
}

PagePanel::PagePanel(QWidget *parent, int pages)
    : QWidget(parent)
{
    for (int i = 0; i < pages; ++i) {
        auto *page = new QWidget(this);
        page->setGeometry(rect());
        page->setVisible(i == 0);
        m_pages.push_back(page);
    }
}

void PagePanel::setValue(int page)
{
    // A page out of range is ignored, and the page shown stays as it is.
    if (page < 0 || page >= count())
        return;
    m_value = page;
    for (int i = 0; i < count(); ++i)
        m_pages[size_t(i)]->setVisible(i == page);
}

void PagePanel::fitPages()
{
    for (QWidget *p : m_pages)
        p->setGeometry(rect());
}

void PagePanel::resizeEvent(QResizeEvent *)
{
    fitPages();
}
