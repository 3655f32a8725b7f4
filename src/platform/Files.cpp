#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vst::files {

bool copyFolder(const QString &from, const QString &to)
{
    const QFileInfo src(from);
    if (!src.isDir() || src.isSymLink() || QFileInfo::exists(to))
        return false;
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QDir dir(from);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isSymLink())
            continue;
        if (e.isDir())
            ok = copyFolder(e.filePath(), target) && ok;
        else
            ok = QFile::copy(e.filePath(), target) && ok;
    }
    return ok;
}

bool copyFile(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    return QFile::copy(from, to);
}

bool removeItem(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return false;
    if (!fi.exists())
        return true;
    if (fi.isDir())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace vst::files
