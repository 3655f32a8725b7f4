#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <memory>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cstdlib>

namespace vst::paths {

QString applicationFolder()
{
    const QString over = qEnvironmentVariable("VESTORIA_APP_DIR");
    if (!over.isEmpty())
        return QDir::cleanPath(over);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString bundleResources()
{
    return applicationFolder() + QStringLiteral("/share/vestoria/Recursos");
}

QString besideResources()
{
    return applicationFolder() + QStringLiteral("/Recursos");
}

QString userDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

namespace {

// The private folder's usual name; empty when there is no usable temporary folder.
QString usualPrivateTemp()
{
    if (!QFileInfo(QDir::tempPath()).isDir() || QDir::tempPath().isEmpty())
        return {};
    return QDir::tempPath() + QStringLiteral("/vestoria-") + QString::number(getuid());
}

} // namespace

QString privateTemp()
{
    // With no usable temporary folder there is no private one either.
    const QString dir = usualPrivateTemp();
    if (dir.isEmpty())
        return {};
    // The usual name, when it is (or can be made) ours alone.
    mkdir(QFile::encodeName(dir).constData(), 0700);
    if (isPrivateFolder(dir))
        return dir;
    // Someone else holds that name: a fresh folder with an unguessable name, once per run.
    static const QString fallback = [] {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vestoria-XXXXXX"));
        const char *made = mkdtemp(pattern.data());
        return made ? QFile::decodeName(made) : QString();
    }();
    return !fallback.isEmpty() && isPrivateFolder(fallback) ? fallback : QString();
}

namespace {

// A run holds a lock on its folder for as long as it runs: the lock goes with the
// process, whatever the process is called where another program looks at it (a
// program in a sandbox of its own sees other process numbers than ours).
int lockFolder(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes the run folders in `folder` whose process is gone. A process that is
// running, or that we may not ask about, keeps its folder; so does a folder whose
// run still holds its lock. Two of these may run at once (the start's and a first
// runTemp()): each removes a folder only while it holds that folder's lock, and
// the other then passes over it.
void removeLeftRunFoldersIn(const QString &folder)
{
    static const QRegularExpression runName(QStringLiteral("^run-([0-9]{1,10})-"));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = runName.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid <= 0 || pid > INT_MAX || pid == getpid())
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const int held = lockFolder(entry.filePath());
        if (held < 0)
            continue;
        QDir(entry.filePath()).removeRecursively();
        close(held);
    }
}

} // namespace

namespace {

struct RunFolder {
    QMutex lock;
    // Destroyed, and so removed with what it holds, when the program ends.
    std::unique_ptr<QTemporaryDir> run;
    QString madeIn;
    int held = -1; // the lock on our folder, released when the process ends
};

RunFolder &runFolder()
{
    static RunFolder folder;
    return folder;
}

} // namespace

void removeLeftRunFolders()
{
    // Nothing is made here. Earlier runs left their folders under the usual name
    // only: one that found it taken used a fallback of its own, which nobody
    // finds again.
    const QString folder = usualPrivateTemp();
    if (!folder.isEmpty() && isPrivateFolder(folder))
        removeLeftRunFoldersIn(folder);
}

void removeRunTemp()
{
    RunFolder &f = runFolder();
    const QMutexLocker locked(&f.lock);
    f.run.reset();
}

QString runTemp()
{
    RunFolder &f = runFolder();
    QMutex &lock = f.lock;
    std::unique_ptr<QTemporaryDir> &run = f.run;
    QString &madeIn = f.madeIn;
    int &held = f.held;
    const QMutexLocker locked(&lock);
    const QString folder = privateTemp();
    if (folder.isEmpty())
        return {};
    if (run && madeIn == folder && QFileInfo(run->path()).isDir())
        return run->path();
    removeLeftRunFoldersIn(folder);
    auto made = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/run-%1-XXXXXX").arg(getpid()));
    if (!made->isValid())
        return {};
    const int madeLock = lockFolder(made->path());
    if (madeLock < 0)
        return {};
    if (held >= 0)
        close(held);
    held = madeLock;
    run = std::move(made);
    madeIn = folder;
    return run->path();
}

bool isPrivateFolder(const QString &path)
{
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(p.constData(), 0700) != 0)
        return false;
    return lstat(p.constData(), &st) == 0 && (st.st_mode & 077) == 0;
}

} // namespace vst::paths
