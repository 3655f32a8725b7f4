#include "UpdateArchive.h"

#include "platform/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <climits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace update_archive {

namespace {

struct ReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};

QString entryText(const char *utf8, const char *raw)
{
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QFile::decodeName(raw) : QString();
}

// An entry path as written in the archive, with "./" parts and trailing slashes
// dropped; empty when nothing is left.
QString normalised(const QString &path)
{
    QStringList kept;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            kept << part;
    return kept.join(QLatin1Char('/'));
}

// The target of the link at path, or nothing when it is no link.
std::optional<QString> linkTarget(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : PATH_MAX, Qt::Uninitialized);
    const ssize_t n = readlink(name.constData(), target.data(), size_t(target.size()));
    if (n < 0 || n >= target.size())
        return QString(); // unreadable, or grown meanwhile: an empty target is refused
    return QFile::decodeName(target.left(n));
}

// How many links a walk follows at most; more is a loop (the system's own bound).
constexpr int MaxHops = 40;

// Walks `target` from the folder `at` (parts below top) as the system would, through
// the links already on disk below top. The parts below top it ends at, or nothing
// when the walk ever leaves top, meets an absolute link or loops.
std::optional<QStringList> walk(const QString &top, QStringList at, const QString &target, int &hops)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.contains(QChar(0)))
        return std::nullopt;
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (at.isEmpty())
                return std::nullopt;
            at.removeLast();
            continue;
        }
        const std::optional<QString> link = linkTarget(top + QLatin1Char('/') + (at + QStringList{part}).join(QLatin1Char('/')));
        if (!link) {
            at << part;
            continue;
        }
        if (++hops > MaxHops)
            return std::nullopt;
        const std::optional<QStringList> through = walk(top, at, *link, hops);
        if (!through)
            return std::nullopt;
        at = *through;
    }
    return at;
}

// Whether a link at rel (below top) pointing at target stays inside top when it
// is followed through the links already unpacked.
bool linkStaysInside(const QString &top, const QString &rel, const QString &target)
{
    QStringList at = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (at.isEmpty())
        return false;
    at.removeLast();
    int hops = 0;
    return walk(top, at, target, hops).has_value();
}

// Whether no folder on the way to rel (below top) is a link.
bool noLinkOnTheWay(const QString &top, const QString &rel)
{
    QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = top;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (linkTarget(path))
            return false;
    }
    return true;
}

bool isInside(const QString &top, const QString &canonical)
{
    return canonical == top || canonical.startsWith(top + QLatin1Char('/'));
}

// The check of the whole folder once everything is unpacked: a link made early may
// lead elsewhere once a later entry made a link on its way. Every link must stay
// inside when followed, and whatever it reaches must really be inside.
bool everyLinkStaysInside(const QString &top)
{
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<QString> target = linkTarget(path);
        if (!target)
            continue;
        const QString rel = path.mid(top.size() + 1);
        if (!linkStaysInside(top, rel, *target))
            return false;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && !isInside(top, canonical))
            return false;
    }
    return true;
}

Result fail(Outcome outcome, const QString &folder, const QString &entry = {})
{
    vst::files::removeItem(folder);
    return {outcome, entry};
}

} // namespace

bool isSafeEntryPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return !normalised(path).isEmpty();
}

bool isSafeLinkTarget(const QString &entryPath, const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.contains(QChar(0)))
        return false;
    // Walk from the link's own folder; the walk may never climb above the top.
    QStringList at = normalised(entryPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (at.isEmpty())
        return false;
    at.removeLast();
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (at.isEmpty())
                return false;
            at.removeLast();
        } else {
            at << part;
        }
    }
    return true;
}

Result unpack(const QString &archivePath, const QString &folder)
{
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        return {Outcome::WriteFailed, {}};
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return fail(Outcome::WriteFailed, folder);
    // Entries are written at full paths below the folder's real path, so that the
    // check that no entry is written through a link may look at every step of it.
    const QString top = QFileInfo(folder).canonicalFilePath();
    if (top.isEmpty())
        return fail(Outcome::WriteFailed, folder);

    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    if (!in || !out)
        return fail(Outcome::Unreadable, folder);
    archive_read_support_format_all(in.get());
    archive_read_support_filter_all(in.get());
    // Never through a link, never above the folder, never over what exists. (Every
    // entry path is checked to be relative before it is made absolute below, which
    // is why libarchive's own refusal of absolute paths cannot be asked for.)
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const QByteArray source = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in.get(), source.constData(), 1 << 16) != ARCHIVE_OK)
        return fail(Outcome::Unreadable, folder);

    for (;;) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return fail(Outcome::Unreadable, folder);

        const QString path = entryText(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
        if (!isSafeEntryPath(path))
            return fail(Outcome::UnsafeEntry, folder, path);
        const QString rel = normalised(path);

        const char *hardRaw = archive_entry_hardlink(entry);
        if (hardRaw || archive_entry_hardlink_utf8(entry)) {
            const QString hard = entryText(archive_entry_hardlink_utf8(entry), hardRaw);
            // Never to a file reached through a link.
            if (!isSafeEntryPath(hard) || !noLinkOnTheWay(top, normalised(hard)))
                return fail(Outcome::UnsafeEntry, folder, path);
            archive_entry_copy_hardlink(entry, QFile::encodeName(top + QLatin1Char('/') + normalised(hard)).constData());
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const QString target =
                entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            // As text, and as the system would follow it through the links made so far.
            if (!isSafeLinkTarget(rel, target) || !linkStaysInside(top, rel, target))
                return fail(Outcome::UnsafeEntry, folder, path);
        } else if (type != AE_IFREG && type != AE_IFDIR && !hardRaw) {
            return fail(Outcome::UnsafeEntry, folder, path);
        }

        archive_entry_copy_pathname(entry, QFile::encodeName(top + QLatin1Char('/') + rel).constData());
        // No set-id or sticky bits, nothing writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return fail(Outcome::WriteFailed, folder, path);
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int rb = archive_read_data_block(in.get(), &block, &size, &offset);
            if (rb == ARCHIVE_EOF)
                break;
            if (rb < ARCHIVE_WARN)
                return fail(Outcome::Unreadable, folder, path);
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                return fail(Outcome::WriteFailed, folder, path);
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return fail(Outcome::WriteFailed, folder, path);
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return fail(Outcome::WriteFailed, folder);
    if (!everyLinkStaysInside(top))
        return fail(Outcome::UnsafeEntry, folder);
    return {Outcome::Unpacked, {}};
}

} // namespace update_archive
