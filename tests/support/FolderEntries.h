#pragma once

// What a folder holds, told entry by entry without following a link: each plain
// file with its bytes, each symbolic link with where it points, each folder as a
// folder. Two of these compare equal only when nothing under the folder changed.

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vst::test {

inline QString entryText(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("(nothing)");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        return QStringLiteral("link to ") + QFile::decodeName(QByteArray(target, n < 0 ? 0 : int(n)));
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("(folder)");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("(special)");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(unreadable file)");
    return QStringLiteral("file %1: %2").arg(st.st_mode & 0777, 3, 8).arg(QString::fromLatin1(file.readAll().toHex()));
}

inline std::map<QString, QString> folderEntries(const QString &folder)
{
    std::map<QString, QString> entries;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        entries[path.mid(folder.size() + 1)] = entryText(path);
    }
    return entries;
}

} // namespace vst::test
