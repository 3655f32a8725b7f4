#include "GarmentJournal.h"

#include "core/Vestoria.h"
#include "platform/Db.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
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

// Finishes the change: a new file not yet in place is put there, the kept entries go.
bool finish(const std::vector<Entry> &entries)
{
    bool ok = true;
    for (const Entry &e : entries) {
        if (present(e.written))
            ok = ::rename(QFile::encodeName(e.written).constData(), QFile::encodeName(e.path).constData()) == 0 && ok;
        if (!e.kept.isEmpty())
            ok = removeEntry(e.kept) && ok;
    }
    return ok;
}

// Undoes the change, the last name first: each kept entry back in its place, a new
// file put where there was nothing removed, a new file not yet in place removed.
bool undo(const std::vector<Entry> &entries)
{
    bool ok = true;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (!e->kept.isEmpty())
            ok = vst::files::Replacement::putBack(e->kept, e->path) && ok;
        else if (!present(e->written))
            ok = removeEntry(e->path) && ok;
        ok = removeEntry(e->written) && ok;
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
    const QRegularExpression named(QStringLiteral("^ropa_([0-9]{8})\\.journal$"));
    const QStringList journals = QDir(clothFolder()).entryList({QStringLiteral("ropa_*.journal")},
                                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : journals) {
        const QRegularExpressionMatch m = named.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 key = m.captured(1).toLongLong();
        const QString path = journalPath(key);
        Read read;
        if (!readJournal(path, key, &read)) {
            qWarning("The journal %s names what is not the garment's pictures: left alone", qPrintable(path));
            continue;
        }
        bool readable = false;
        const QString row = rowDigest(db, key, &readable);
        if (!readable)
            continue; // the row cannot be read: the next start tries again
        // An Add was committed when its row is there; a Modify, when the row reads
        // as the change left it.
        const bool committed = read.change == Change::Add ? !row.isEmpty() : row == read.row;
        const bool done = committed ? finish(read.entries) : undo(read.entries);
        if (done && removeEntry(path))
            ++settled;
        else
            qWarning("The interrupted change of garment %lld could not be settled", key);
    }
    return settled;
}

} // namespace garment_journal
