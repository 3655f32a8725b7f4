#pragma once

// What the test program holds in memory, in the kernel's own account, so that a
// test can bound what a read costs however fast the machine is.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vst::test {

// A size in the kernel's account of this process (VmRSS: what it holds now,
// VmHWM: the most it has held since resetPeak()); -1 when it cannot tell.
inline qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Sets the kernel's peak back to what the process holds now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace vst::test
