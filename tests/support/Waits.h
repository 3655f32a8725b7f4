#pragma once

// Waits for a state, never for a time: each runs the thread's events until its
// state holds, and ends without it only with the entry's own time (EntryLimit.h),
// so that a loaded machine makes a test slow, never wrong, and a regression still
// fails with its message before CTest ends the run. Each is marked under way
// (WaitUnderWay) with what it waits for and where: a wait that cannot end (a
// state whose check blocks) is named by the entry's watchdog.
//
// Qt's QTRY_* macros count their steps rather than the time that passed, and
// after their timeout wait twice as long again to tell by how much it was
// missed: given the entry's time, a failure would outlast the entry. These count
// the time, once.

#include "EntryLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <source_location>

namespace vst::test {

// Runs the events until done() holds, or the current test has failed, or the
// entry's time is up; whether done() held when last asked (it is asked once a
// step: a done() that takes what it waits for, as a semaphore's tryAcquire, may).
template <class Done>
[[nodiscard]] bool waitFor(Done done, const char *what = nullptr,
                           std::source_location where = std::source_location::current())
{
    const WaitUnderWay underWay(what, where);
    bool held = false;
    (void)QTest::qWaitFor([&] { return (held = done()) || (QTest::runningTest() && QTest::currentTestFailed()); },
                          entryTimeLeftMs());
    return held;
}

// The same, for a state that only the thread's own events bring about (a reply
// or a decode delivered to the window): between events the thread sleeps in its
// event loop's own wait, rather than looking again every few milliseconds, so
// that what the thread spends over the wait is what its events cost. A test that
// bounds the window thread's CPU time waits so: on a loaded machine a wait that
// looks every few milliseconds costs the thread more the longer other threads
// take, which is not the window's work.
template <class Done>
[[nodiscard]] bool waitForEvents(Done done, const char *what = nullptr,
                                 std::source_location where = std::source_location::current())
{
    const WaitUnderWay underWay(what, where);
    const QDeadlineTimer deadline(entryTimeLeftMs(), Qt::PreciseTimer);
    QTimer end; // wakes the wait at the entry's end
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    bool held = false;
    while (!(held = done()) && !deadline.hasExpired() && !(QTest::runningTest() && QTest::currentTestFailed())) {
        if (!end.isActive())
            end.start(int(std::max<qint64>(deadline.remainingTime(), 1)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return held;
}

// A window shown by the window system, or made active, within the entry's time.
template <class Window>
[[nodiscard]] bool waitForExposed(Window *window, std::source_location where = std::source_location::current())
{
    const WaitUnderWay underWay("the window exposed", where);
    return QTest::qWaitForWindowExposed(window, entryTimeLeftMs());
}
template <class Window>
[[nodiscard]] bool waitForActive(Window *window, std::source_location where = std::source_location::current())
{
    const WaitUnderWay underWay("the window active", where);
    return QTest::qWaitForWindowActive(window, entryTimeLeftMs());
}

} // namespace vst::test

// QVERIFY and QCOMPARE of a state that comes while the events run (a reply, a
// decode landing, a timer of the program's own).
#define VST_TRY_VERIFY(expr)                                                                                      \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return bool(expr); }, #expr);                                  \
        QVERIFY(expr);                                                                                            \
    } while (false)

#define VST_TRY_VERIFY2(expr, message)                                                                            \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return bool(expr); }, #expr);                                  \
        QVERIFY2(expr, message);                                                                                  \
    } while (false)

#define VST_TRY_COMPARE(actual, expected)                                                                         \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return (actual) == (expected); }, #actual " == " #expected);  \
        QCOMPARE(actual, expected);                                                                               \
    } while (false)
