/*
 * Draws a twelve-spoke wheel that a timer advances every 80 ms. The timer starts in showEvent and
 * stops in hideEvent, so a hidden wheel does not repaint.
 */
#include "ProgressWheel.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int kSpokes = 12;
constexpr int kPeriodMs = 80;
} // namespace

ProgressWheel::ProgressWheel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_turn.setInterval(kPeriodMs);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // Wraps 11 back to 0, so a full turn takes 12 × 80 = 960 ms.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent *event)
{
    m_turn.start();
    QWidget::showEvent(event);
}

void ProgressWheel::hideEvent(QHideEvent *event)
{
    m_turn.stop();
    QWidget::hideEvent(event);
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen(Qt::black);
    // The pen width scales with the smaller side, with a floor of 1.5: a 36-pixel wheel gets 36/9
    // = 4.
    pen.setWidthF(qMax<qreal>(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at m_step is the darkest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor c(40, 40, 40);
        // Alpha falls from 1 at age 0 to 0.2 at age 11; age 4 gives 1 - 0.8·4/11 ≈ 0.71.
        c.setAlphaF(1.0 - 0.8 * age / (kSpokes - 1));
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / kSpokes);
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        p.restore();
    }
}
