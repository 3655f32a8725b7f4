#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
            ok = copyFile(e.filePath(), target) && ok;
    }
    return ok;
}

bool copyFile(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    if (!writeWhole(to, bytes))
        return false;
    // The copy keeps the permissions of the file copied, as a copy does.
    QFile::setPermissions(to, in.permissions());
    return true;
}

bool finishWriting(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool commit(QSaveFile &file)
{
    return finishWriting(file) && file.commit();
}

bool writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!write(file)) {
        file.cancelWriting();
        return false;
    }
    return commit(file);
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    return writeWhole(path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); });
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
