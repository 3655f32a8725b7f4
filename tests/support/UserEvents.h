#pragma once

// What a user's pointer does to a widget, delivered offscreen: entering and
// leaving it, and a drag entering it and dropping there.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QWidget>

namespace user_events {

inline QPoint centre(const QWidget *w) { return QPoint(w->width() / 2, w->height() / 2); }

inline void sendEnter(QWidget *target, const QPoint &local)
{
    QEnterEvent e(local, target->mapTo(target->window(), local), target->mapToGlobal(local));
    QApplication::sendEvent(target, &e);
}
inline void sendEnter(QWidget *target) { sendEnter(target, centre(target)); }

inline void sendLeave(QWidget *target)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(target, &e);
}

// A drag enters the target and drops at a point of it: whether the target took it.
inline bool dropAt(QWidget *target, const QMimeData *mime, const QPoint &at)
{
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
inline bool dropOn(QWidget *target, const QMimeData *mime) { return dropAt(target, mime, centre(target)); }

} // namespace user_events
