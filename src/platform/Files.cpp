#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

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

namespace {

// A second name beside the file at `path`, a hard link (a copy on a file system
// without hard links, such as FAT), so that the file can be put back after
// something else took its name: `kept` is left empty when no file is there. False
// when the file is there and cannot be kept (a folder in its place).
bool keepOld(const QString &path, QString *kept)
{
    kept->clear();
    const QFileInfo old(path);
    if (!old.exists() && !old.isSymLink())
        return true;
    if (old.isDir() && !old.isSymLink())
        return false;
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QStringLiteral("%1.kept-%2").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (::link(from.constData(), QFile::encodeName(name).constData()) == 0) {
            *kept = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (old.isSymLink() || !copyFile(path, name))
            return false;
        *kept = name;
        return true;
    }
    return false;
}

} // namespace

Replacement::~Replacement()
{
    undo();
}

bool Replacement::commit(std::initializer_list<QSaveFile *> files)
{
    // The files not reached are left to their owners, whose end drops them.
    for (QSaveFile *file : files) {
        Replaced replaced{file->fileName(), {}};
        if (!keepOld(replaced.path, &replaced.kept)) {
            file->cancelWriting();
            undo();
            return false;
        }
        if (!files::commit(*file)) {
            // The old file kept its name: its second one goes.
            if (!replaced.kept.isEmpty())
                QFile::remove(replaced.kept);
            undo();
            return false;
        }
        m_replaced.push_back(replaced);
    }
    return true;
}

bool Replacement::undo()
{
    bool ok = true;
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->kept.isEmpty())
            ok = QFile::remove(it->path) && ok;
        else
            ok = std::rename(QFile::encodeName(it->kept).constData(), QFile::encodeName(it->path).constData()) == 0
                && ok;
    }
    m_replaced.clear();
    return ok;
}

void Replacement::keep()
{
    for (const Replaced &replaced : m_replaced)
        if (!replaced.kept.isEmpty())
            QFile::remove(replaced.kept);
    m_replaced.clear();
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
