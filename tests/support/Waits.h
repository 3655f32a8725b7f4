#pragma once

// Waits for a state, never for a time: each runs the thread's events until its
// state holds, and ends without it only with the entry's own time (EntryLimit.h),
// so that a loaded machine makes a test slow, never wrong, and a regression still
// fails with its message before CTest ends the run.
//
// Qt's QTRY_* macros count their steps rather than the time that passed, and
// after their timeout wait twice as long again to tell by how much it was
// missed: given the entry's time, a failure would outlast the entry. These count
// the time, once.

#include "EntryLimit.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vst::test {

// Runs the events until done() holds, or the current test has failed, or the
// entry's time is up; whether done() held when last asked (it is asked once a
// step: a done() that takes what it waits for, as a semaphore's tryAcquire, may).
template <class Done>
[[nodiscard]] bool waitFor(Done done)
{
    bool held = false;
    (void)QTest::qWaitFor([&] { return (held = done()) || (QTest::runningTest() && QTest::currentTestFailed()); },
                          entryTimeLeftMs());
    return held;
}

// A window shown by the window system, or made active, within the entry's time.
template <class Window>
[[nodiscard]] bool waitForExposed(Window *window)
{
    return QTest::qWaitForWindowExposed(window, entryTimeLeftMs());
}
template <class Window>
[[nodiscard]] bool waitForActive(Window *window)
{
    return QTest::qWaitForWindowActive(window, entryTimeLeftMs());
}

} // namespace vst::test

// QVERIFY and QCOMPARE of a state that comes while the events run (a reply, a
// decode landing, a timer of the program's own).
#define VST_TRY_VERIFY(expr)                                                                                      \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return bool(expr); });                                         \
        QVERIFY(expr);                                                                                            \
    } while (false)

#define VST_TRY_VERIFY2(expr, message)                                                                            \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return bool(expr); });                                         \
        QVERIFY2(expr, message);                                                                                  \
    } while (false)

#define VST_TRY_COMPARE(actual, expected)                                                                         \
    do {                                                                                                          \
        (void)::vst::test::waitFor([&]() -> bool { return (actual) == (expected); });                             \
        QCOMPARE(actual, expected);                                                                               \
    } while (false)
