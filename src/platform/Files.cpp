#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "Seams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// What the entry at `path` is, not following a link; false (errno set) when there
// is none or it cannot be told.
bool entryAt(const QString &path, struct stat *st)
{
    return ::lstat(native(path).constData(), st) == 0;
}

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes what was renamed in or out of the folder holding `path` reach the disk.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The old entry at `path` given its second name `kept`: a hard link of the entry
// itself (linkat does not follow a symbolic link, which is linked as a link), or a
// copy of a plain file on a file system without hard links, such as FAT.
bool keepEntry(const QString &path, const QString &kept)
{
    if (::linkat(AT_FDCWD, native(path).constData(), AT_FDCWD, native(kept).constData(), 0) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    struct stat st;
    return entryAt(path, &st) && S_ISREG(st.st_mode) && copyFile(path, kept);
}

} // namespace

bool replaceable(const QString &path)
{
    struct stat st;
    if (!entryAt(path, &st))
        return errno == ENOENT;
    if (S_ISLNK(st.st_mode))
        return true;
    // A file made read-only is not replaced, even by a user whom nothing refuses.
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(native(path).constData(), W_OK) == 0;
}

NewFile::NewFile(const QString &path)
    : m_path(path)
{
}

NewFile::~NewFile()
{
    cancel();
}

bool NewFile::open()
{
    cancel();
    if (!replaceable(m_path))
        return false;
    struct stat old;
    const bool plainFile = entryAt(m_path, &old) && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The path is joined, not substituted: a folder's name may hold "%1".
        const QString name =
            m_path + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Created anew: an entry already at the name (a link put there) is never opened.
        const int fd = ::open(native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_written = name;
        if (plainFile)
            ::fchmod(fd, old.st_mode & 07777);
        m_file = std::make_unique<QFile>();
        if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            cancel();
            return false;
        }
        return true;
    }
    return false;
}

QIODevice &NewFile::device()
{
    if (!m_file)
        m_file = std::make_unique<QFile>(); // not open: every write fails
    return *m_file;
}

bool NewFile::finish()
{
    if (!m_file || !m_file->isOpen() || m_written.isEmpty())
        return false;
    bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError && ::fsync(m_file->handle()) == 0;
    m_file->close();
    ok = ok && m_file->error() == QFileDevice::NoError;
    if (!ok) {
        cancel();
        return false;
    }
    m_finished = true;
    return true;
}

void NewFile::cancel()
{
    if (m_file)
        m_file->close();
    m_file.reset();
    if (!m_written.isEmpty())
        ::unlink(native(m_written).constData());
    m_written.clear();
    m_finished = false;
}

bool NewFile::putInPlace()
{
    if (!m_finished || ::rename(native(m_written).constData(), native(m_path).constData()) != 0)
        return false;
    m_written.clear();
    m_file.reset();
    m_finished = false;
    return true;
}

Replacement::~Replacement()
{
    undo();
}

QString Replacement::keptName(const QString &path, quint32 tag)
{
    return path + QStringLiteral(".kept-%1").arg(tag, 8, 16, QLatin1Char('0'));
}

bool Replacement::putBack(const QString &kept, const QString &path)
{
    struct stat keptEntry;
    if (!entryAt(kept, &keptEntry))
        return errno == ENOENT; // nothing was kept, or it is back already
    struct stat now;
    // A rename onto the same entry does nothing: the second name goes.
    if (entryAt(path, &now) && sameEntry(keptEntry, now))
        return ::unlink(native(kept).constData()) == 0;
    return ::rename(native(kept).constData(), native(path).constData()) == 0;
}

bool Replacement::commit(std::initializer_list<NewFile *> files, const BeforeRenames &beforeRenames)
{
    const auto giveUp = [&files] {
        for (NewFile *file : files)
            file->cancel();
        return false;
    };
    // Every name is looked at, and a second name chosen for each old entry, before
    // anything is done.
    std::vector<Entry> entries;
    for (NewFile *file : files) {
        if (!file->isFinished() || !replaceable(file->path()))
            return giveUp();
        Entry entry{file->path(), {}, file->writtenPath()};
        struct stat old;
        if (entryAt(entry.path, &old)) {
            for (int attempt = 0; attempt < 16 && entry.kept.isEmpty(); ++attempt) {
                const QString name = keptName(entry.path, QRandomGenerator::global()->generate());
                struct stat taken;
                if (!entryAt(name, &taken) && errno == ENOENT)
                    entry.kept = name;
            }
            if (entry.kept.isEmpty())
                return giveUp();
        }
        entries.push_back(entry);
    }
    if (beforeRenames && !beforeRenames(entries))
        return giveUp();
    reachStep(ChangeStep::Journaled);

    std::size_t done = 0;
    for (NewFile *file : files) {
        const Entry &entry = entries[done];
        if (!entry.kept.isEmpty() && !keepEntry(entry.path, entry.kept)) {
            undo();
            return giveUp();
        }
        if (!file->putInPlace()) {
            // The old entry kept its name: its second one goes.
            if (!entry.kept.isEmpty())
                ::unlink(native(entry.kept).constData());
            undo();
            return giveUp();
        }
        m_replaced.push_back(entry);
        ++done;
        reachStep(done < entries.size() ? ChangeStep::FilePut : ChangeStep::FilesPut);
    }
    for (const Entry &entry : entries)
        syncFolderOf(entry.path);
    return true;
}

bool Replacement::undo()
{
    bool ok = true;
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->kept.isEmpty())
            ok = (::unlink(native(it->path).constData()) == 0 || errno == ENOENT) && ok;
        else
            ok = putBack(it->kept, it->path) && ok;
    }
    m_replaced.clear();
    return ok;
}

void Replacement::keep()
{
    for (const Entry &replaced : m_replaced)
        if (!replaced.kept.isEmpty())
            ::unlink(native(replaced.kept).constData());
    m_replaced.clear();
}

bool writeDurably(const QString &path, const QByteArray &bytes)
{
    NewFile file(path);
    if (!file.open() || file.device().write(bytes) != bytes.size() || !file.finish() || !file.putInPlace())
        return false;
    syncFolderOf(path);
    return true;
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
