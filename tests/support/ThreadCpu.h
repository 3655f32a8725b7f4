#pragma once

// What work on one thread costs in CPU time, whatever else the machine runs: the
// time the calling thread has spent on a processor so far (the first field of
// /proc/thread-self/schedstat, in nanoseconds; without it, the user and system
// times of /proc/thread-self/stat, in clock ticks). Read on the window's thread, it
// tells how long that thread was held, where wall time would tell the load.
//
// Between two readings the thread must do only the work a bound judges. What it
// does by the clock grows with the time other threads take, which a loaded
// machine stretches: a test waits for that work asleep (vst::test::waitForEvents,
// PictureLoader::waitForDecodes), never looking again every few milliseconds, and
// stops the window's own work by the clock first (stopClockWork()).

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QStyleHints>

#include <unistd.h>

namespace vst::test {

// Nanoseconds; -1 when the system does not say.
inline qint64 threadCpuNanoseconds()
{
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 ns = schedstat.readAll().split(' ').value(0).toLongLong(&ok);
        if (ok)
            return ns;
    }
    QFile stat(QStringLiteral("/proc/thread-self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's name (in parentheses, which may hold spaces):
    // utime and stime are the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1'000'000'000 / sysconf(_SC_CLK_TCK);
}

// Stops, for the rest of the run, what windows do by the clock whatever a test
// does: the text caret's blinking, twice a second a repaint of its field and of
// the canvases beneath it (a millisecond or two of the window's thread each).
inline void stopClockWork()
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

// The same in seconds; -1 when the system does not say.
inline double threadCpuSeconds()
{
    const qint64 ns = threadCpuNanoseconds();
    return ns < 0 ? -1 : double(ns) / 1e9;
}

} // namespace vst::test
