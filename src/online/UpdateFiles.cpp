/*
 * Builds the paths of the update's staging folder under the user data root and guards that folder
 * with a lock file. stagingFolder makes the folder and hands it out only when
 * vst::paths::isPrivateFolder accepts it. archivePath, unpackedFolder and lockPath only join fixed
 * names onto a staging path. Callers take lockStaging before writing, unpacking or removing
 * anything there, as removeLeftovers does. programIn and retire deal with the unpacked updater
 * program itself.
 */
#include "UpdateFiles.h"

#include "UpdateRules.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <sys/stat.h>
#include <unistd.h>

namespace update_files {

namespace {

QString stagingPath()
{
    const QString root = vst::paths::userDataRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Vestoria/Update");
}

} // namespace

QString stagingFolder()
{
    const QString path = stagingPath();
    if (path.isEmpty())
        return {};
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mkdir rather than mkpath, so that the last folder gets mode 0700. Its result is ignored:
    // when the folder already exists the call fails, and the isPrivateFolder check below decides
    // instead.
    mkdir(QFile::encodeName(path).constData(), 0700);
    return vst::paths::isPrivateFolder(path) ? path : QString();
}

QString archivePath(const QString &staging)
{
    return staging + QStringLiteral("/Vestoria_updater.zip");
}

QString unpackedFolder(const QString &staging)
{
    return staging + QStringLiteral("/Vestoria_updater");
}

QString lockPath(const QString &staging)
{
    return staging + QStringLiteral("/Vestoria_update.lock");
}

std::unique_ptr<QLockFile> lockStaging(const QString &staging)
{
    auto lock = std::make_unique<QLockFile>(lockPath(staging));
    // Stale means only "its program is gone", never "old": a download may take long.
    lock->setStaleLockTime(0);
    // A wait of 0 makes tryLock return at once rather than block while another program holds the
    // lock.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

void removeLeftovers()
{
    const QString staging = stagingPath();
    // A staging path that is a link is left alone, so nothing is removed through it.
    if (staging.isEmpty() || !QFileInfo(staging).isDir() || QFileInfo(staging).isSymLink())
        return;
    const std::unique_ptr<QLockFile> lock = lockStaging(staging);
    if (!lock)
        return;
    vst::files::removeItem(archivePath(staging));
    vst::files::removeItem(unpackedFolder(staging));
}

QString programIn(const QString &folder, const QString &name)
{
    if (!update_rules::isPlainName(name))
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    struct stat st;
    // lstat does not follow links, so a link named `name` is refused even when it points at a
    // plain file.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

bool retire(const QString &path, const QString &retiredName)
{
    const QFileInfo info(path);
    // exists() is false for a dangling link, so isSymLink is also asked; only a path that is truly
    // absent counts as retired already.
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString renamed = info.absolutePath() + QLatin1Char('/') + retiredName;
    // When the rename fails, the file is removed where it stands, and the result is whether that
    // removal worked.
    if (!QDir().rename(path, renamed))
        return vst::files::removeItem(path);
    if (QFile::moveToTrash(renamed))
        return true;
    return vst::files::removeItem(renamed);
}

} // namespace update_files
