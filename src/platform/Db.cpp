/*
 * Wraps one named SQLite connection per Db and hands selections back as RecordSets whose rows are
 * all fetched into memory. Failures do not throw: they set m_error, m_busy, m_changeFailed and a
 * message. These pile up through a round of calls, and startStep clears them only after canWrite,
 * commit or rollback has closed the round. Changes run inside a transaction that ensureTransaction
 * opens on the first change and that commit or rollback ends. A record set read as "select * from"
 * a table keeps each row's rowid, so edit, setValue and update can write a row back inside that
 * transaction. Signs of a damaged file make the connection read-only and call one process-wide
 * handler.
 */
#include "Db.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vst {
namespace {

// Gives every connection, including the check connections of findDamage, a distinct name, since
// QSqlDatabase keys connections by name; it is atomic so that two constructions cannot draw the
// same number.
QAtomicInt g_connectionCounter;
// Shared by all Db objects and read only when a connection opens, so a change applies only to
// later connect and findDamage calls.
int g_busyTimeout = 5000;
std::function<void(const QString &)> g_damageHandler;

const QString damagedFile = QStringLiteral("the database file is damaged");

// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes; the
// driver's failed commit keeps only SQLite's words for them.
bool showsDamage(const QSqlError &error)
{
    // Masking keeps the primary code: an extended code such as 11 + 256 = 267 reads as 11.
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    const QString words = error.databaseText();
    return code == 11 || code == 26 || words.startsWith(QLatin1String("database disk image is malformed"))
        || words.startsWith(QLatin1String("file is not a database"))
        || words.startsWith(QLatin1String("malformed database schema"));
}

// What a damaged file still takes: reads, and the end of a transaction.
bool isRead(const QString &keyword)
{
    return keyword == QLatin1String("SELECT") || keyword == QLatin1String("WITH")
        || keyword == QLatin1String("EXPLAIN") || keyword == QLatin1String("ROLLBACK");
}

QString firstKeyword(const QString &sql)
{
    // SQL that starts with anything other than letters, such as a comment, gives an empty keyword,
    // which execute treats as a change.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)"));
    return re.match(sql).captured(1).toUpper();
}

// Statements that neither need nor tolerate a surrounding transaction.
bool isTransactionFree(const QString &keyword)
{
    // Any other keyword, such as INSERT, UPDATE or CREATE, makes execute open a transaction first.
    return keyword == QLatin1String("SELECT") || keyword == QLatin1String("VACUUM")
        || keyword == QLatin1String("PRAGMA") || keyword == QLatin1String("BEGIN")
        || keyword == QLatin1String("COMMIT") || keyword == QLatin1String("ROLLBACK")
        || keyword == QLatin1String("WITH") || keyword == QLatin1String("EXPLAIN");
}

bool prepareAndBind(QSqlQuery &q, const QString &sql, const Binds &binds)
{
    if (!q.prepare(sql))
        return false;
    // Values bind by position, in the order the ? marks appear.
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    return true;
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------- RecordSet

int RecordSet::fieldIndex(const QString &name) const
{
    // The match ignores case and the first match wins; an unknown name gives −1, which cell turns
    // into no value.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant *RecordSet::cell(int field) const
{
    // No row (eof) or a field outside the row gives no cell, so every accessor returns its empty
    // value.
    if (eof() || field < 0 || size_t(field) >= m_rows[size_t(m_pos)].size())
        return nullptr;
    return &m_rows[size_t(m_pos)][size_t(field)];
}

QVariant RecordSet::value(const QString &name) const
{
    const QVariant *v = cell(fieldIndex(name));
    return v ? *v : QVariant();
}

QString RecordSet::text(const QString &name) const
{
    return text(fieldIndex(name));
}

qint64 RecordSet::integer(const QString &name) const
{
    return integer(fieldIndex(name));
}

bool RecordSet::boolean(const QString &name) const
{
    return boolean(fieldIndex(name));
}

QString RecordSet::text(int field) const
{
    const QVariant *v = cell(field);
    if (!v || v->isNull())
        return {};
    return v->toString();
}

qint64 RecordSet::integer(int field) const
{
    const QVariant *v = cell(field);
    if (!v || v->isNull())
        return 0;
    bool ok = false;
    const qint64 i = v->toLongLong(&ok);
    if (ok)
        return i;
    // "12abc" reads as 12, as text-to-number conversion does everywhere else.
    const QString s = v->toString().trimmed();
    static const QRegularExpression lead(QStringLiteral("^[+-]?\\d+(\\.\\d*)?"));
    const auto m = lead.match(s);
    // The matched lead is read as a number and truncated toward zero: "3.9 kg" gives 3, "-2.5"
    // gives −2, and text without a leading number gives 0.
    return m.hasMatch() ? qint64(m.captured(0).toDouble()) : 0;
}

bool RecordSet::boolean(int field) const
{
    const QVariant *v = cell(field);
    if (!v || v->isNull())
        return false;
    // Numbers, as the database keeps them, without a detour through text.
    if (v->typeId() == QMetaType::LongLong || v->typeId() == QMetaType::Int)
        return v->toLongLong() != 0;
    // Other text is true only as "true" in any case or as a number other than zero: "false", "yes"
    // and "" are all false.
    const QString s = v->toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0.0;
}

std::optional<Date> RecordSet::date(const QString &name) const
{
    const QVariant *v = cell(fieldIndex(name));
    if (!v || v->isNull())
        return std::nullopt;
    // Text that fromSqlText rejects gives no date, the same as a null field.
    return Date::fromSqlText(v->toString());
}

void RecordSet::edit()
{
    m_editing = true;
    // Starting an edit throws away changes that were set before and not yet written.
    m_pending.clear();
}

void RecordSet::setValue(const QString &name, const QVariant &v)
{
    if (!m_editing)
        edit();
    // Setting the same field again, in any letter case, replaces the earlier value.
    for (auto &p : m_pending)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = v;
            return;
        }
    m_pending.emplace_back(name, v);
}

bool RecordSet::update()
{
    // Pending changes are taken and editing ends before any check, so every return, failed or not,
    // leaves nothing pending.
    const auto pending = std::move(m_pending);
    m_pending.clear();
    m_editing = false;
    if (!m_db)
        return false;
    m_db->startStep();
    // A selection that failed already said why (another program's lock, a damaged
    // file): that stays the connection's failure.
    if (!m_valid && m_db->m_error)
        return false;
    if (m_table.isEmpty() || eof()) {
        m_db->fail(QStringLiteral("record set is not positioned on an editable row"));
        return false;
    }
    if (pending.empty())
        return true;
    // Every name is checked before any SQL runs, so one unknown field means none of the fields are
    // written.
    for (const auto &p : pending)
        if (fieldIndex(p.first) < 0) {
            m_db->fail(QStringLiteral("no field %1 in %2").arg(p.first, m_table));
            return false;
        }
    QStringList sets;
    Binds binds;
    for (const auto &p : pending) {
        // The column is named as the selection returned it, not as the caller spelled it.
        sets << quoteIdentifier(m_names.at(fieldIndex(p.first))) + QStringLiteral("=?");
        binds << p.second;
    }
    // The rowid goes last, to match the final ? of WHERE rowid=?.
    binds << m_rowids[size_t(m_pos)];
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                            .arg(quoteIdentifier(m_table), sets.join(QLatin1Char(',')));
    if (!m_db->ensureTransaction())
        return false;
    QSqlQuery q(m_db->m_db);
    if (!prepareAndBind(q, sql, binds) || !q.exec()) {
        m_db->fail(q.lastError());
        return false;
    }
    // The cached row changes only after the UPDATE has run; the change reaches the file at commit.
    for (const auto &p : pending)
        m_rows[size_t(m_pos)][size_t(fieldIndex(p.first))] = p.second;
    return true;
}

// ---------------------------------------------------------------- Db

Db::Db()
    : m_name(QStringLiteral("vestoria-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Db::~Db()
{
    if (m_db.isValid()) {
        // An open transaction is rolled back, so changes that were not committed are lost.
        if (m_inTransaction)
            m_db.rollback();
        m_db.close();
    }
    // The handle is let go before removeDatabase, which expects no QSqlDatabase to be using the
    // connection any more.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

bool Db::connect(const QString &path)
{
    // Kept even when connecting fails, because the damage handler reports this path.
    m_path = path;
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile()) {
        fail(QStringLiteral("no database file at %1").arg(path));
        return false;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(fi.absoluteFilePath());
    // How long SQLite waits on another connection's lock before a statement fails as busy.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout));
    if (!m_db.open()) {
        fail(m_db.lastError());
        return false;
    }
    // QSQLITE opens anything; reading the schema is what tells a database file.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !probe.next()) {
        fail(probe.lastError());
        // The query is let go before the connection closes.
        probe = QSqlQuery();
        m_db.close();
        return false;
    }
    return true;
}

bool Db::isConnected() const
{
    return m_db.isValid() && m_db.isOpen();
}

void Db::startStep()
{
    // Failures last until a round has been closed: a failed select followed by commit with no open
    // transaction makes commit return false.
    if (m_roundClosed) {
        m_error = false;
        m_busy = false;
        m_changeFailed = false;
        m_errorMessage.clear();
        m_roundClosed = false;
    }
}

void Db::setBusyTimeout(int milliseconds)
{
    g_busyTimeout = milliseconds;
}

int Db::busyTimeout()
{
    return g_busyTimeout;
}

bool Db::canWrite()
{
    startStep();
    // canWrite closes the round, so the next call starts with no failure.
    m_roundClosed = true;
    if (!isConnected()) {
        fail(QStringLiteral("database not connected"));
        return false;
    }
    if (refuseDamaged())
        return false;
    if (m_inTransaction)
        return true;
    // Taking the write lock and giving it back at once changes nothing.
    QSqlQuery q(m_db);
    // BEGIN IMMEDIATE takes the write lock at once, and fails as busy if another connection holds
    // it.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        fail(q.lastError());
        return false;
    }
    q.exec(QStringLiteral("ROLLBACK"));
    return true;
}

void Db::fail(const QSqlError &error, bool change)
{
    fail(error.text(), change);
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes; the
    // driver's failed commit keeps only SQLite's words for them.
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    const QString words = error.databaseText();
    // Set after the string overload of fail, which clears m_busy.
    m_busy = code == 5 || code == 6 || words.startsWith(QLatin1String("database is locked"))
        || words.startsWith(QLatin1String("database table is locked"));
    if (showsDamage(error))
        noteDamage();
}

void Db::noteDamage()
{
    // Runs once per Db, so the handler is called once for a damaged connection.
    if (m_damaged)
        return;
    m_damaged = true;
    if (isConnected()) {
        // Nothing of the transaction reaches the file, and SQLite itself refuses
        // any change from now on.
        if (m_inTransaction)
            m_db.rollback();
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA query_only=1"));
    }
    m_inTransaction = false;
    if (g_damageHandler)
        g_damageHandler(m_path);
}

void Db::markDamaged()
{
    noteDamage();
}

bool Db::refuseDamaged(bool change)
{
    if (!m_damaged)
        return false;
    // The refusal is recorded as a failure, and counted as a failed change when change is true.
    fail(damagedFile, change);
    return true;
}

void Db::setDamageHandler(std::function<void(const QString &path)> handler)
{
    g_damageHandler = std::move(handler);
}

bool Db::findDamage(const QString &path)
{
    const QString name = QStringLiteral("vestoria-check-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    bool damaged = false;
    {
        // The check uses a read-only connection of its own, so it takes no write lock and touches
        // no Db's state.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QFileInfo(path).absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout));
        if (db.open()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (q.exec(QStringLiteral("PRAGMA quick_check"))) {
                // One row "ok", or one row for each fault found.
                while (q.next())
                    damaged = damaged || q.value(0).toString() != QLatin1String("ok");
            }
            // A failing check whose error itself shows damage also counts as damage.
            damaged = damaged || showsDamage(q.lastError());
            q = QSqlQuery();
            db.close();
        }
    }
    // The query and the connection handle are both gone by here, so removal finds the connection
    // unused.
    QSqlDatabase::removeDatabase(name);
    return damaged;
}

void Db::fail(const QString &message, bool change)
{
    m_busy = false;
    m_error = true;
    // m_changeFailed stays set through later failures until startStep clears it.
    m_changeFailed = m_changeFailed || change;
    m_errorMessage = message;
}

bool Db::ensureTransaction()
{
    if (refuseDamaged())
        return false;
    if (m_inTransaction)
        return true;
    // Nothing is pending: reads that failed before this change are not its failure.
    if (!m_changeFailed) {
        m_error = false;
        m_errorMessage.clear();
    }
    if (!isConnected()) {
        fail(QStringLiteral("database not connected"));
        return false;
    }
    if (!m_db.transaction()) {
        fail(m_db.lastError());
        return false;
    }
    m_inTransaction = true;
    return true;
}

RecordSet Db::select(const QString &sql, const Binds &binds)
{
    startStep();
    RecordSet rs;
    rs.m_db = this;
    if (!isConnected()) {
        fail(QStringLiteral("database not connected"), false);
        return rs;
    }
    // "select * from <table>" with nothing but a filter or an order after it is a
    // record set that can be edited in place: fetch each row's rowid with it.
    static const QRegularExpression editable(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*((?:where|order|limit)\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = editable.match(sql);
    QString run = sql;
    if (m.hasMatch()) {
        rs.m_table = m.captured(1);
        // rowid comes first under its own alias and is left out of the names and rows below; the
        // filter or order text is appended unchanged.
        run = QStringLiteral("SELECT rowid AS vestoria_rowid_, * FROM %1 %2").arg(m.captured(1), m.captured(2));
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool ok = prepareAndBind(q, run, binds) && q.exec();
    if (!ok && !rs.m_table.isEmpty()) {
        // A view or a table without rowid: read it as a plain selection.
        rs.m_table.clear();
        q = QSqlQuery(m_db);
        q.setForwardOnly(true);
        ok = prepareAndBind(q, sql, binds) && q.exec();
    }
    if (!ok) {
        fail(q.lastError(), false);
        return rs;
    }
    const QSqlRecord rec = q.record();
    const int skip = rs.m_table.isEmpty() ? 0 : 1;
    for (int i = skip; i < rec.count(); ++i)
        rs.m_names << rec.fieldName(i);
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(rec.count() - skip));
        for (int i = skip; i < rec.count(); ++i)
            row.push_back(q.value(i));
        rs.m_rows.push_back(std::move(row));
        if (skip)
            rs.m_rowids.push_back(q.value(0).toLongLong());
    }
    if (q.lastError().isValid()) {
        // A step failed part of the way (a damaged page): no selection, not a short one.
        fail(q.lastError(), false);
        // A fresh record set, so the rows read before the failure are not handed back.
        RecordSet none;
        none.m_db = this;
        return none;
    }
    // Only a selection read to its end is marked valid; update uses m_valid to keep a failed
    // selection's reason.
    rs.m_valid = true;
    rs.first();
    return rs;
}

bool Db::execute(const QString &sql, const Binds &binds)
{
    startStep();
    if (!isConnected()) {
        fail(QStringLiteral("database not connected"));
        return false;
    }
    const QString kw = firstKeyword(sql);
    // A damaged file still takes reads; anything else is refused before a transaction is opened.
    if (!isRead(kw) && refuseDamaged())
        return false;
    if (!isTransactionFree(kw) && !ensureTransaction())
        return false;
    QSqlQuery q(m_db);
    if (!prepareAndBind(q, sql, binds) || !q.exec()) {
        fail(q.lastError());
        return false;
    }
    return true;
}

std::optional<qint64> Db::insert(const QString &table,
                                 const std::vector<std::pair<QString, QVariant>> &fields)
{
    startStep();
    if (!ensureTransaction())
        return std::nullopt;
    QStringList names, marks;
    Binds binds;
    for (const auto &f : fields) {
        names << quoteIdentifier(f.first);
        marks << QStringLiteral("?");
        binds << f.second;
    }
    // With no fields, the new row takes every column's default value.
    const QString sql = fields.empty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoteIdentifier(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QSqlQuery q(m_db);
    if (!prepareAndBind(q, sql, binds) || !q.exec()) {
        fail(q.lastError());
        return std::nullopt;
    }
    // The rowid of the new row.
    return q.lastInsertId().toLongLong();
}

bool Db::commit()
{
    startStep();
    // commit closes the round, so the call after it starts with no failure.
    m_roundClosed = true;
    if (!isConnected()) {
        fail(QStringLiteral("database not connected"));
        return false;
    }
    if (refuseDamaged())
        return false;
    // With nothing pending, the result says whether any call of the round failed.
    if (!m_inTransaction)
        return !m_error;
    // Cleared first, so a failed commit does not leave the connection thinking it is still in a
    // transaction.
    m_inTransaction = false;
    if (!m_db.commit()) {
        fail(m_db.lastError());
        m_db.rollback();
        return false;
    }
    return !m_error;
}

void Db::rollback()
{
    if (m_inTransaction) {
        m_db.rollback();
        m_inTransaction = false;
    }
    // Closes the round even when nothing was pending, so the next call clears earlier failures.
    m_roundClosed = true;
}

} // namespace vst
