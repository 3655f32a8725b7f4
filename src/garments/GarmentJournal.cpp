#include "GarmentJournal.h"

#include "core/Vestoria.h"
#include "platform/Db.h"
#include "platform/Seams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace garment_journal {
namespace {

using Entry = vst::files::Replacement::Entry;

const QString kinds[] = {QStringLiteral("mini"), QStringLiteral("grandes")};

// What a journal the program writes can hold, with room to spare.
constexpr qint64 maxJournalBytes = 16 * 1024;

QString clothFolder()
{
    return App().Directorio + QStringLiteral("/Cloth_database");
}

// A path under the wardrobe's folder as the journal names it, relative to it.
QString relative(const QString &path)
{
    return path.isEmpty() ? QString() : QDir(clothFolder()).relativeFilePath(path);
}

bool present(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

bool removeEntry(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// A digest of the garment's row, every column by name with its text: the same
// digest read at the next start says the row is as the change left it. Empty when
// there is no such row; `readable` false when the table could not be read.
QString rowDigest(vst::Db &db, qint64 key, bool *readable = nullptr)
{
    const vst::RecordSet rs = db.select(QStringLiteral("SELECT * FROM ropa WHERE ropa_pk=?"), {key});
    if (readable)
        *readable = rs.isValid();
    if (!rs.isValid() || rs.count() != 1)
        return {};
    QStringList names = rs.fieldNames();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : names) {
        hash.addData(name.toLower().toUtf8() + '\x1f');
        hash.addData(rs.text(name).toUtf8() + '\x1e');
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The journal's bytes: a plain file only, opened so that nothing else (a FIFO, a
// link put in its place) is read or can block.
QByteArray journalBytes(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxJournalBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.read(maxJournalBytes);
}

// A journal read back: what it names is only ever the garment's own two picture
// places, their kept names and their new files' names, or it is refused.
struct Read {
    qint64 key = 0;
    Change change = Change::Modify;
    QString row;
    std::vector<Entry> entries;
    // The journal as it was read; `told` when an earlier start told the user that
    // its change could not be settled.
    QJsonObject object;
    bool told = false;
};

bool readJournal(const QString &path, qint64 key, Read *read)
{
    const QJsonObject o = QJsonDocument::fromJson(journalBytes(path)).object();
    if (o.value(QStringLiteral("garment")).toInteger() != key)
        return false;
    const QString change = o.value(QStringLiteral("change")).toString();
    if (change != QLatin1String("add") && change != QLatin1String("modify"))
        return false;
    read->key = key;
    read->object = o;
    read->told = o.value(QStringLiteral("told")).toBool();
    read->change = change == QLatin1String("add") ? Change::Add : Change::Modify;
    read->row = o.value(QStringLiteral("row")).toString();
    if (read->change == Change::Modify && read->row.isEmpty())
        return false;
    const QJsonArray pictures = o.value(QStringLiteral("pictures")).toArray();
    if (pictures.isEmpty() || pictures.size() > 2)
        return false;
    for (const QJsonValue &v : pictures) {
        const QJsonObject p = v.toObject();
        const QString name = p.value(QStringLiteral("name")).toString();
        bool known = false;
        for (const QString &kind : kinds)
            known = known || name == relative(App().garmentPicturePath(kind, key));
        if (!known)
            return false;
        const QString kept = p.value(QStringLiteral("kept")).toString();
        const QString written = p.value(QStringLiteral("written")).toString();
        const QRegularExpression keptForm(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(name) + QStringLiteral("\\.kept-[0-9a-f]{8}")));
        const QRegularExpression writtenForm(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(name) + QStringLiteral("\\.new-[0-9a-f]{8}")));
        if ((!kept.isEmpty() && !keptForm.match(kept).hasMatch()) || !writtenForm.match(written).hasMatch())
            return false;
        const QString base = clothFolder() + QLatin1Char('/');
        read->entries.push_back({base + name, kept.isEmpty() ? QString() : base + kept, base + written});
    }
    return true;
}

// What kept an entry from being put at, or removed from, `path`: `error` is the
// errno of the call that failed.
QString inTheWay(const QString &path, int error)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return path + QStringLiteral(" is a folder");
    return path + QStringLiteral(": ") + qt_error_string(error);
}

// Finishes the change: a new file not yet in place is put there, the kept entries
// go. What could not be done is added to `blocked`.
bool finish(const std::vector<Entry> &entries, QStringList *blocked)
{
    bool ok = true;
    for (const Entry &e : entries) {
        if (present(e.written)
            && ::rename(QFile::encodeName(e.written).constData(), QFile::encodeName(e.path).constData()) != 0) {
            *blocked << inTheWay(e.path, errno);
            ok = false;
        }
        if (!e.kept.isEmpty() && !removeEntry(e.kept)) {
            *blocked << inTheWay(e.kept, errno);
            ok = false;
        }
    }
    return ok;
}

// Undoes the change, the last name first: each kept entry back in its place, a new
// file put where there was nothing removed, a new file not yet in place removed.
// What could not be done is added to `blocked`.
bool undo(const std::vector<Entry> &entries, QStringList *blocked)
{
    bool ok = true;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (!e->kept.isEmpty()) {
            if (!vst::files::Replacement::putBack(e->kept, e->path)) {
                *blocked << inTheWay(e->path, errno);
                ok = false;
            }
        } else if (!present(e->written) && !removeEntry(e->path)) {
            *blocked << inTheWay(e->path, errno);
            ok = false;
        }
        if (!removeEntry(e->written)) {
            *blocked << inTheWay(e->written, errno);
            ok = false;
        }
    }
    return ok;
}

bool anyLeft(const std::vector<Entry> &entries)
{
    for (const Entry &e : entries)
        if ((!e.kept.isEmpty() && present(e.kept)) || present(e.written))
            return true;
    return false;
}

// A journal that cannot be read (damaged bytes, anything but a plain file, names
// that are not its garment's pictures) is moved aside under a name of its own in
// the same folder, as it is (a link stays the link, a folder keeps what it holds),
// so that nothing it names is touched and the garment's pictures can be changed
// again. The new name; empty when it could not be moved.
QString setAsideJournal(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString aside =
            path + QStringLiteral(".damaged-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray to = QFile::encodeName(aside);
        // Never over an entry already at the new name.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        // A file system that cannot refuse the replacement itself: the name is
        // looked at first, in a folder that only this program changes now.
        if (present(aside))
            continue;
        return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
    }
    return {};
}

// At most this many journals are named in the message of a start, in each of its
// parts; the rest are counted.
constexpr int listedJournals = 10;

// The lines of `lines` that a message names, and how many more there are.
QString listed(const QStringList &lines)
{
    QString text = lines.mid(0, listedJournals).join(QLatin1Char('\n'));
    if (lines.size() > listedJournals)
        text += QStringLiteral("\n(and %1 more)").arg(lines.size() - listedJournals);
    return text;
}

QString unsettledLine(const Unsettled &u)
{
    // Joined, not substituted: the name and the paths are the user's and may hold "%1".
    const QString garment = u.garment
        ? QStringLiteral("\u201C") + *u.garment + QStringLiteral("\u201D (garment %1)").arg(u.key)
        : QStringLiteral("A new garment (number %1)").arg(u.key);
    return garment + QStringLiteral(", its record at ") + u.journal + QStringLiteral(":\n    ")
        + u.blocked.join(QStringLiteral("\n    "));
}

} // namespace

QString startText(const QStringList &setAside, const QStringList &stuck, const std::vector<Unsettled> &unsettled)
{
    QStringList parts;
    if (setAside.size() == 1)
        parts << QStringLiteral("The record of an unfinished change to a garment's pictures could not be read. It was "
                                "moved aside, as it was, to:\n")
                + setAside.front()
                + QStringLiteral("\nThe garment's pictures can be changed again. Files the change left beside them are "
                                 "kept.");
    else if (!setAside.isEmpty())
        parts << QStringLiteral("The records of %1 unfinished changes to garments' pictures could not be read. They "
                                "were moved aside, as they were, to:\n")
                    .arg(setAside.size())
                + listed(setAside)
                + QStringLiteral("\nThose garments' pictures can be changed again. Files the changes left beside them "
                                 "are kept.");
    if (!stuck.isEmpty())
        parts << QStringLiteral("These records of unfinished changes could not be read, nor moved aside; until they "
                                "are removed, their garments' pictures cannot be changed:\n")
                + listed(stuck);
    if (!unsettled.empty()) {
        QStringList lines;
        for (const Unsettled &u : unsettled)
            lines << unsettledLine(u);
        parts << (unsettled.size() == 1
                      ? QStringLiteral("An interrupted change to a garment's pictures could not be finished or undone, "
                                       "as something is in the way. Until it is moved away, the garment's pictures "
                                       "cannot be changed. Each start tries again; this is told only once.\n")
                      : QStringLiteral("%1 interrupted changes to garments' pictures could not be finished or undone, "
                                       "as something is in the way. Until it is moved away, those garments' pictures "
                                       "cannot be changed. Each start tries again; this is told only once.\n")
                            .arg(unsettled.size()))
                + listed(lines);
    }
    return parts.join(QStringLiteral("\n\n"));
}

namespace {

// What a change leaves when it is stopped before its journal exists, or once the
// journal is gone: a picture's new file or kept entry beside its place
// ("mini/ropa_m_N.new-XXXXXXXX", "grandes/ropa_g_N.kept-XXXXXXXX"), a journal's
// own new file ("ropa_N.journal.new-XXXXXXXX"). Each that no journal still there
// names, of a garment whose journal (if any) was read, is removed, as a plain file or a link (never followed); anything else at
// such a name, and every other name, stays.
void removeLeftovers(const std::set<QString> &named, const std::set<QString> &unreadKeys)
{
    const struct {
        QString folder;
        QRegularExpression form;
    } places[] = {
        {clothFolder() + QStringLiteral("/mini"),
         QRegularExpression(QStringLiteral("^ropa_m_([0-9]{8})\\.(?:new|kept)-[0-9a-f]{8}$"))},
        {clothFolder() + QStringLiteral("/grandes"),
         QRegularExpression(QStringLiteral("^ropa_g_([0-9]{8})\\.(?:new|kept)-[0-9a-f]{8}$"))},
        {clothFolder(), QRegularExpression(QStringLiteral("^ropa_([0-9]{8})\\.journal\\.new-[0-9a-f]{8}$"))},
    };
    for (const auto &place : places) {
        const QStringList names =
            QDir(place.folder).entryList({QStringLiteral("*.new-*"), QStringLiteral("*.kept-*")},
                                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const QRegularExpressionMatch m = place.form.match(name);
            const QString path = place.folder + QLatin1Char('/') + name;
            if (!m.hasMatch() || unreadKeys.count(m.captured(1)) || named.count(path))
                continue;
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
                && !removeEntry(path))
                qWarning("%s could not be removed", qPrintable(path));
        }
    }
}

} // namespace

QString journalPath(qint64 key)
{
    return clothFolder() + QLatin1Char('/') + garmentPictureName(QStringLiteral("ropa_"), key)
        + QStringLiteral(".journal");
}

Journal::Journal(vst::Db &db, qint64 key, Change change)
    : m_db(db)
    , m_key(key)
    , m_change(change)
{
}

bool Journal::write(const std::vector<Entry> &entries)
{
    const QString path = journalPath(m_key);
    if (present(path))
        return false;
    QJsonObject o;
    o[QStringLiteral("garment")] = m_key;
    o[QStringLiteral("change")] = m_change == Change::Add ? QStringLiteral("add") : QStringLiteral("modify");
    if (m_change == Change::Modify) {
        // The row as the pending change leaves it: the same row read at the next
        // start says the commit happened.
        const QString row = rowDigest(m_db, m_key);
        if (row.isEmpty())
            return false;
        o[QStringLiteral("row")] = row;
    }
    QJsonArray pictures;
    for (const Entry &e : entries)
        pictures.append(QJsonObject{{QStringLiteral("name"), relative(e.path)},
                                    {QStringLiteral("kept"), relative(e.kept)},
                                    {QStringLiteral("written"), relative(e.written)}});
    o[QStringLiteral("pictures")] = pictures;
    if (!vst::files::writeDurably(path, QJsonDocument(o).toJson()))
        return false;
    m_entries = entries;
    m_written = true;
    return true;
}

void Journal::close()
{
    if (!m_written || anyLeft(m_entries))
        return;
    removeEntry(journalPath(m_key));
    m_written = false;
}

int settleInterrupted(vst::Db &db)
{
    int settled = 0;
    QStringList setAside, stuck;
    std::vector<Unsettled> unsettled;
    // What the journals still there (to be settled by a later start) name, and the
    // garments whose journal was never read (still there, or set aside): their
    // leftovers stay.
    std::set<QString> named;
    std::set<QString> unreadKeys;
    const QRegularExpression journalName(QStringLiteral("^ropa_([0-9]{8})\\.journal$"));
    // Every kind of entry: a folder or a pipe at a journal's name is set aside too.
    const QStringList journals =
        QDir(clothFolder()).entryList({QStringLiteral("ropa_*.journal")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : journals) {
        const QRegularExpressionMatch m = journalName.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 key = m.captured(1).toLongLong();
        const QString path = journalPath(key);
        Read read;
        if (!readJournal(path, key, &read)) {
            const QString aside = setAsideJournal(path);
            if (!aside.isEmpty()) {
                qWarning("The journal %s could not be read: set aside as %s", qPrintable(path), qPrintable(aside));
                setAside << aside;
            } else {
                qWarning("The journal %s could not be read, nor set aside", qPrintable(path));
                stuck << path;
            }
            unreadKeys.insert(m.captured(1));
            continue;
        }
        const auto stays = [&named, &read] {
            for (const Entry &e : read.entries) {
                named.insert(e.kept);
                named.insert(e.written);
            }
        };
        bool readable = false;
        const QString row = rowDigest(db, key, &readable);
        if (!readable) {
            stays(); // the row cannot be read: the next start tries again
            continue;
        }
        // An Add was committed when its row is there; a Modify, when the row reads
        // as the change left it.
        const bool committed = read.change == Change::Add ? !row.isEmpty() : row == read.row;
        QStringList blocked;
        const bool done = committed ? finish(read.entries, &blocked) : undo(read.entries, &blocked);
        if (done && removeEntry(path)) {
            ++settled;
            continue;
        }
        if (done)
            blocked << inTheWay(path, errno);
        qWarning("The interrupted change of garment %lld could not be settled: %s", key,
                 qPrintable(blocked.join(QStringLiteral("; "))));
        stays();
        // The user is told once, at the first start that cannot settle it: the
        // journal itself keeps that it was told (a journal that cannot be written
        // is told of again at the next start).
        if (!read.told) {
            const vst::RecordSet garment =
                db.select(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key});
            std::optional<QString> name;
            if (garment.isValid() && garment.count() == 1)
                name = garment.text(QStringLiteral("nombre"));
            unsettled.push_back({name, key, path, blocked});
            QJsonObject told = read.object;
            told[QStringLiteral("told")] = true;
            const QByteArray bytes = QJsonDocument(told).toJson();
            if (bytes.size() > maxJournalBytes || !vst::files::writeDurably(path, bytes))
                qWarning("The journal %s could not be marked as told", qPrintable(path));
        }
    }
    // A journal set aside, at this start or an earlier one, was never read: what
    // its change left beside the garment's pictures (a kept entry may be the only
    // copy of the old picture) stays for good, as the set-aside journal does.
    const QRegularExpression asideName(QStringLiteral("^ropa_([0-9]{8})\\.journal\\.damaged-"));
    const QStringList asides =
        QDir(clothFolder()).entryList({QStringLiteral("ropa_*.journal.damaged-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : asides) {
        const QRegularExpressionMatch m = asideName.match(name);
        if (m.hasMatch())
            unreadKeys.insert(m.captured(1));
    }
    removeLeftovers(named, unreadKeys);
    if (!setAside.isEmpty() || !stuck.isEmpty() || !unsettled.empty())
        vst::showMessage(startText(setAside, stuck, unsettled));
    return settled;
}

} // namespace garment_journal
