#include "ProgressWheel.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int spokes = 12;
constexpr int stepMs = 80;
} // namespace

ProgressWheel::ProgressWheel(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(stepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

bool ProgressWheel::isTurning() const
{
    return m_timer->isActive();
}

void ProgressWheel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ProgressWheel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(qMax(1.5, side / 9.0));
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is darkest; those behind it fade.
        const int age = (m_step - i + spokes) % spokes;
        pen.setColor(QColor(40, 36, 30, 255 - age * 200 / spokes));
        p.setPen(pen);
        p.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        p.rotate(360.0 / spokes);
    }
}
