#pragma once

#include "Date.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vst {

class Db;

// A value handed to a statement. Every value is bound, never spliced into the text.
using Binds = QVariantList;

// Snapshot of a selection. Field names are matched without regard to case.
// A selection of the form "select * from <table> [where/order ...]" is editable:
// edit(), set…() and update() write the current row back as one bound UPDATE.
class RecordSet {
public:
    RecordSet() = default;

    bool isValid() const { return m_valid; }
    int count() const { return int(m_rows.size()); }
    bool eof() const { return m_pos < 0 || m_pos >= count(); }
    void first() { m_pos = count() > 0 ? 0 : -1; }
    void next() { if (m_pos >= 0) ++m_pos; }
    void last() { m_pos = count() - 1; }
    int position() const { return m_pos; }

    const QStringList &fieldNames() const { return m_names; }
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Field access of the current row. A missing field or an empty field reads as
    // "" / 0 / false / nothing.
    QVariant value(const QString &name) const;
    QString text(const QString &name) const;
    qint64 integer(const QString &name) const;
    bool boolean(const QString &name) const;
    std::optional<Date> date(const QString &name) const;
    // The same by a field's number, looked up once for reading many rows.
    int fieldIndex(const QString &name) const; // -1 for none
    QString text(int field) const;
    qint64 integer(int field) const;
    bool boolean(int field) const;

    // Editing the current row in place.
    void edit();
    void setText(const QString &name, const QString &v) { setValue(name, v); }
    void setInteger(const QString &name, qint64 v) { setValue(name, v); }
    void setBoolean(const QString &name, bool v) { setValue(name, v ? 1 : 0); }
    void setDate(const QString &name, const Date &v) { setValue(name, v.sqlText()); }
    void setValue(const QString &name, const QVariant &v);
    // Writes the edited fields back. Returns false (and raises the connection's
    // error flag) when the set is not editable or the statement fails.
    bool update();

private:
    friend class Db;
    const QVariant *cell(int field) const;

    bool m_valid = false;
    Db *m_db = nullptr;
    QString m_table;           // editable sets only
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
    std::vector<qint64> m_rowids; // editable sets only
    int m_pos = -1;
    bool m_editing = false;
    std::vector<std::pair<QString, QVariant>> m_pending;
};

// The one connection to a wardrobe database file.
// Changes open a transaction of their own; commit() ends it. error() tells whether
// any step failed since the last commit began (the commit itself included); a read
// that failed before the first change of a transaction does not count against it.
class Db {
public:
    Db();
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // Connects to an existing SQLite file. Never creates a file; a file that is not
    // an SQLite database fails.
    bool connect(const QString &path);
    bool isConnected() const;
    QString path() const { return m_path; }

    RecordSet select(const QString &sql, const Binds &binds = {});
    bool execute(const QString &sql, const Binds &binds = {});
    // Inserts one row by table name; returns the new row's key, or nothing on failure.
    std::optional<qint64> insert(const QString &table,
                                 const std::vector<std::pair<QString, QVariant>> &fields);
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    bool error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }
    // Whether the last failure was another program's lock on the file.
    bool busy() const { return m_busy; }
    // Whether a change could be written now: takes the file's write lock and gives
    // it back. False, with busy() set, while another program is writing to the file.
    bool canWrite();

    // Whether the file showed damage: SQLite found a page malformed (SQLITE_CORRUPT)
    // or the file no database at all (SQLITE_NOTADB) in any statement, or a check
    // said so (markDamaged()). From then on nothing more is written to it: an open
    // transaction is rolled back, every change and commit fails, and the connection
    // is made query-only.
    bool damaged() const { return m_damaged; }
    void markDamaged();
    // Called once for each connection whose file shows damage, with the file's
    // path, from inside the statement that found it: anything more than noting it
    // belongs to the event loop. One handler for the process; none by default.
    static void setDamageHandler(std::function<void(const QString &path)> handler);
    // SQLite's whole-file check (quick_check) on a read-only connection of its own,
    // for any thread: true when it finds damage. A file that cannot be checked
    // (another program's lock) is not taken for damaged.
    static bool findDamage(const QString &path);

    // How long a statement waits for another program's lock before it fails as busy,
    // for the connections made from now on: 5 seconds unless changed.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    QSqlDatabase &connection() { return m_db; }

private:
    friend class RecordSet;
    void startStep();
    // A failed read taints only the reads of its round; a failed change taints the
    // round's commit.
    void fail(const QString &message, bool change = true);
    void fail(const QSqlError &error, bool change = true);
    bool ensureTransaction();
    void noteDamage();
    bool refuseDamaged(bool change = true);

    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
    bool m_error = false;
    bool m_busy = false;
    bool m_changeFailed = false;
    bool m_roundClosed = true;
    bool m_damaged = false;
    QString m_errorMessage;
};

} // namespace vst
