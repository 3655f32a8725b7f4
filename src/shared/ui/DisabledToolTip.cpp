/*
 * Shows a disabled control's help tag by filtering help requests at each ancestor up to its
 * window. The filter object is a child of the control, so it is deleted with it. It holds the
 * control through a QPointer, so it does nothing once the control is gone.
 */
#include "DisabledToolTip.h"

#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace vst::ui {

namespace {

class ToolTipStandIn : public QObject {
public:
    explicit ToolTipStandIn(QWidget *control)
        : QObject(control)
        , m_control(control)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any other case falls through: an enabled or hidden control, or one with no tag, leaves
        // the request to the widget that got it.
        if (event->type() != QEvent::ToolTip || !m_control || m_control->isEnabled() || !m_control->isVisible()
            || m_control->toolTip().isEmpty())
            return QObject::eventFilter(watched, event);
        auto *help = static_cast<QHelpEvent *>(event);
        // A request at an ancestor may come from outside the control; only a point inside the
        // control's rectangle is answered.
        if (!m_control->rect().contains(m_control->mapFromGlobal(help->globalPos())))
            return QObject::eventFilter(watched, event);
        QToolTip::showText(help->globalPos(), m_control->toolTip(), m_control);
        return true;
    }

private:
    QPointer<QWidget> m_control;
};

} // namespace

void showToolTipWhileDisabled(QWidget *control)
{
    auto *standIn = new ToolTipStandIn(control);
    // Every control beneath it up to its window: the request goes to the first of
    // them that took the pointer's move.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(standIn);
        if (w->isWindow())
            break;
    }
}

} // namespace vst::ui
