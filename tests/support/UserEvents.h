#pragma once

// What a user's pointer does to a widget, delivered offscreen: entering and
// leaving it, a drag entering it and dropping there, the wheel turned over it, and
// the pictures its drops bring landing.

#include "EntryLimit.h"

#include "platform/PictureReader.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QSemaphore>
#include <QSpontaneKeyEvent>
#include <QThreadPool>
#include <QWheelEvent>
#include <QWidget>

namespace user_events {

inline QPoint centre(const QWidget *w) { return QPoint(w->width() / 2, w->height() / 2); }

// A picture as another program's drag carries it, without a file: its encoded
// bytes under their type (PNG).
inline void setPictureData(QMimeData *mime, const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    mime->setData(QStringLiteral("image/png"), png);
}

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

// The pictures that windows are decoding away from their thread (dropped and
// opened files, downloads) land: the decodes end and their results are delivered.
// The thread sleeps while they decode (a decode that a result starts is waited
// for in the next round), so that the wait costs it nothing.
inline void landPictures(std::source_location where = std::source_location::current())
{
    const vst::test::WaitUnderWay underWay("the pictures' decodes to land", where);
    for (int round = 0; round < 3; ++round) {
        vst::PictureLoader::waitForDecodes(vst::test::entryDeadline());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Holds every picture decode at its start, on the thread that decodes, until the
// test lets it go (a decode still held when the entry's time is up goes on by
// itself); at the end lets them all go and lands them. With `Superseded::Leave`, a
// held decode that is told to stop (a later picture superseded it, its window
// went) leaves the hold by itself, without taking a letGo(), and ends at its stop
// check: the test waits for it to end rather than letting it go.
class HeldDecodes {
public:
    enum class Superseded { Held, Leave };
    explicit HeldDecodes(Superseded superseded = Superseded::Held)
    {
        vst::picture_reader::testing::setBeforeDecode([this, superseded] {
            if (superseded == Superseded::Held) {
                m_gate.tryAcquire(1, vst::test::entryTimeLeftMs());
                return;
            }
            // The stop flag has no signal of its own: it is looked at between short
            // waits for the gate.
            for (const QDeadlineTimer limit = vst::test::entryDeadline(); !limit.hasExpired();)
                if (vst::picture_reader::stopped() || m_gate.tryAcquire(1, 5))
                    return;
        });
    }
    ~HeldDecodes()
    {
        vst::picture_reader::testing::setBeforeDecode({});
        m_gate.release(100);
        landPictures();
    }
    HeldDecodes(const HeldDecodes &) = delete;
    HeldDecodes &operator=(const HeldDecodes &) = delete;
    void letGo(int decodes = 1) { m_gate.release(decodes); }

private:
    QSemaphore m_gate;
};

// A drag enters the target and drops at a point of it: whether the target took it.
// A picture file dropped is still being decoded when this returns (landPictures).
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

// A turn of the wheel over the middle of the target, as the window system sends
// it (120 a notch; negative is down).
inline void sendWheel(QWidget *target, int angleY)
{
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(target, &e); // sendEvent would clear the mark
}

} // namespace user_events
