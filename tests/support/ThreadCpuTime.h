#pragma once

// The CPU time the calling thread has taken so far, in the kernel's own account
// (/proc/thread-self/schedstat: nanoseconds on a CPU), so that a test can bound
// what work on the window's thread costs whatever else the machine runs.

#include <QFile>

namespace vst::test {

// Seconds on a CPU; -1 when the system does not say.
inline double threadCpuSeconds()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 ns = stat.readAll().split(' ').value(0).toLongLong(&ok);
    return ok ? double(ns) / 1e9 : -1;
}

} // namespace vst::test
