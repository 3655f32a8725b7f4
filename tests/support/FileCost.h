#pragma once

// What reading a picture costs in bytes read, however fast the machine: a file of
// gigabytes in a picture's place (sparse, so that it costs nothing on the disk)
// and the bytes the test program has read so far, every thread's.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace vst::test {

// The bytes read through read calls, as /proc says them in an io file's rchar
// (what came from the page cache counts too); -1 when the system does not say.
inline qint64 rcharOf(const QString &ioFile)
{
    QFile io(ioFile);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The bytes this process has read since it started, every thread's.
inline qint64 bytesRead()
{
    return rcharOf(QStringLiteral("/proc/self/io"));
}

// The same for the calling thread alone (/proc/thread-self/io): what a read on
// the window's thread costs, whatever other threads read meanwhile.
inline qint64 bytesReadByThisThread()
{
    return rcharOf(QStringLiteral("/proc/thread-self/io"));
}

// A file of `size` bytes that begins with `head` and holds nothing else (a hole
// the file system keeps no blocks for). False when it cannot be made.
inline bool writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::write(fd, head.constData(), size_t(head.size())) == head.size() && ::ftruncate(fd, size) == 0;
    ::close(fd);
    return made;
}

// A JPEG's first bytes: its start marker and the marker of a segment.
inline QByteArray jpegMagic()
{
    return QByteArray("\xFF\xD8\xFF", 3);
}

} // namespace vst::test
