#include "PlainFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst::plain_file {

int openForReading(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return -1;
    // O_NONBLOCK: opening a pipe with no writer, or a device, returns at once.
    // O_NOCTTY: a terminal in the place never becomes ours.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (maxBytes >= 0 && st.st_size > maxBytes)) {
        ::close(fd);
        return -1;
    }
    // A regular file never waits; its reads are made blocking again, as every
    // reader expects.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool open(QFile &file, const QString &path, qint64 maxBytes)
{
    const int fd = openForReading(path, maxBytes);
    if (fd < 0)
        return false;
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool copyBytes(int from, int to, qint64 bytes)
{
    bool byRange = true;
    while (bytes > 0) {
        ssize_t n = -1;
        if (byRange) {
            n = ::copy_file_range(from, nullptr, to, nullptr, size_t(bytes), 0);
            // Between file systems, or where the call is missing: sendfile copies
            // in the kernel as well.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                byRange = false;
                continue;
            }
        } else {
            n = ::sendfile(to, from, nullptr, size_t(bytes));
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes -= n;
    }
    return true;
}

} // namespace vst::plain_file
