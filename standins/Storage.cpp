#include "Storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst::standins {
namespace {

const char *const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files (name TEXT PRIMARY KEY, content_type TEXT NOT NULL, bytes BLOB NOT NULL,
  updated TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS accounts (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nombre TEXT NOT NULL DEFAULT '', direccion1 TEXT NOT NULL DEFAULT '', direccion2 TEXT NOT NULL DEFAULT '',
  ciudad TEXT NOT NULL DEFAULT '', estado TEXT NOT NULL DEFAULT '', pais TEXT NOT NULL DEFAULT '',
  postal TEXT NOT NULL DEFAULT '', telefono TEXT NOT NULL DEFAULT '', fax TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '', webpage TEXT NOT NULL DEFAULT '', activa INTEGER NOT NULL DEFAULT 1,
  created TEXT NOT NULL DEFAULT (datetime('now')), user_key TEXT);
CREATE TABLE IF NOT EXISTS collections (
  tienda_pk INTEGER PRIMARY KEY REFERENCES accounts(pk),
  nombre TEXT NOT NULL DEFAULT '', sexo TEXT NOT NULL, activa INTEGER NOT NULL DEFAULT 1,
  item1 TEXT NOT NULL DEFAULT '', item2 TEXT NOT NULL DEFAULT '', item3 TEXT NOT NULL DEFAULT '',
  item4 TEXT NOT NULL DEFAULT '', item5 TEXT NOT NULL DEFAULT '', item6 TEXT NOT NULL DEFAULT '',
  item7 TEXT NOT NULL DEFAULT '', item8 TEXT NOT NULL DEFAULT '', item9 TEXT NOT NULL DEFAULT '',
  saved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS forum_identities (nick_key TEXT PRIMARY KEY, password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS forum_look_alikes (look_alike TEXT NOT NULL, nick_key TEXT NOT NULL,
  PRIMARY KEY (look_alike, nick_key));
CREATE TABLE IF NOT EXISTS account_look_alikes (look_alike TEXT NOT NULL, user_key TEXT NOT NULL,
  PRIMARY KEY (look_alike, user_key));
CREATE TABLE IF NOT EXISTS forum_posts (id INTEGER PRIMARY KEY AUTOINCREMENT, nickname TEXT NOT NULL,
  message TEXT NOT NULL, posted TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_real TEXT NOT NULL,
  email TEXT NOT NULL, tema TEXT NOT NULL, mensaje TEXT NOT NULL, received TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS catalogue_items (asin TEXT PRIMARY KEY, node TEXT NOT NULL, title TEXT NOT NULL,
  list_price TEXT, offer_price TEXT, featured INTEGER NOT NULL, salesrank INTEGER NOT NULL,
  launch_date TEXT NOT NULL, picture TEXT);
CREATE TABLE IF NOT EXISTS weather_stations (country TEXT NOT NULL, city TEXT NOT NULL, code TEXT NOT NULL,
  sky TEXT NOT NULL, temperature_f INTEGER NOT NULL, wind TEXT NOT NULL, humidity INTEGER NOT NULL,
  PRIMARY KEY (country, city));
)SQL";

} // namespace

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        m_ok = false;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const std::string &text)
{
    if (m_stmt && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_ok = false;
    return *this;
}

Statement &Statement::bind(int index, long long value)
{
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_ok = false;
    return *this;
}

Statement &Statement::bindBlob(int index, const std::string &bytes)
{
    if (m_stmt && sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        m_ok = false;
    return *this;
}

bool Statement::step()
{
    if (!m_ok || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_ok = false;
    return false;
}

bool Statement::run()
{
    while (step()) {
    }
    return m_ok;
}

std::string Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

long long Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::blob(int column) const
{
    const void *p = sqlite3_column_blob(m_stmt, column);
    return p ? std::string(static_cast<const char *>(p), static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
             : std::string();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Storage::~Storage()
{
    {
        std::lock_guard lk(m_streamsMutex);
        m_closing = true;
    }
    m_watchWake.notify_all();
    if (m_streamWatch.joinable())
        m_streamWatch.join();
    if (m_db)
        sqlite3_close(m_db);
    if (m_stager)
        sqlite3_close(m_stager);
    if (m_reader)
        sqlite3_close(m_reader);
}

void Storage::setWaitHook(std::function<void(Wait, bool)> hook)
{
    m_waitHook = std::move(hook);
    // A wait for the write lock is told over as its thread lets the storage lock go.
    m_mutex.setReleaseHook([this] {
        if (m_writeWaitTold) {
            m_writeWaitTold = false;
            m_waitHook(Wait::WriteLock, false);
        }
    });
}

void Storage::lockTold(std::mutex &mutex, Wait wait)
{
    if (mutex.try_lock())
        return;
    if (m_waitHook)
        m_waitHook(wait, true);
    mutex.lock();
    if (m_waitHook)
        m_waitHook(wait, false);
}

bool Storage::open(const std::string &path, std::string &error)
{
    // The copies of stored files being sent (fileReply) live beside the storage and
    // last as long as the program: the ones of an earlier run go. Before the storage
    // lock, which comes after the copies' own.
    m_copies = path + "-sent/";
    ::mkdir(m_copies.c_str(), 0700);
    removeCopies();
    auto lk = lock();
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        error = "cannot open " + path + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        return false;
    }
    sqlite3_busy_handler(m_db, &Storage::writerBusy, this);
    // Every request takes the storage lock for its exchange; a commit that waited
    // for the disk (on a machine busy writing) would keep them all waiting. With a
    // write-ahead log, commits are not synced one by one: the file stays whole
    // through a crash of the program or of the machine, which may lose only the
    // last commits.
    sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    char *msg = nullptr;
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = std::string("cannot make the tables: ") + (msg ? msg : "");
        sqlite3_free(msg);
        return false;
    }
    // The user name key (Nicknames.h) came later: a storage made before gets the
    // column, and its accounts their keys when the program starts.
    if (!Statement(m_db, "SELECT user_key FROM accounts LIMIT 0").ok()
        && !exec("ALTER TABLE accounts ADD COLUMN user_key TEXT")) {
        error = "cannot add the user name keys";
        return false;
    }
    if (!exec("CREATE INDEX IF NOT EXISTS accounts_user_key ON accounts (user_key)")) {
        error = "cannot index the user name keys";
        return false;
    }
    // The connection stored files' bytes are written through (putFile). It copies the
    // write-ahead log into the file itself after each file, outside the lock.
    if (sqlite3_open_v2(path.c_str(), &m_stager, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + " for writing stored files";
        return false;
    }
    sqlite3_busy_timeout(m_stager, 5000);
    sqlite3_exec(m_stager, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    sqlite3_wal_hook(
        m_stager,
        [](void *storage, sqlite3 *, const char *, int pages) {
            static_cast<Storage *>(storage)->m_walPages = pages;
            return SQLITE_OK;
        },
        this);
    // The connection the copies of stored files are read through (makeCopy).
    if (sqlite3_open_v2(path.c_str(), &m_reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + " for reading stored files";
        return false;
    }
    sqlite3_busy_timeout(m_reader, 5000);
    // Replies that read stored bytes when no copy can be written open it on their own.
    m_path = path;
    // What the copies are checked against from now on (noteChanges).
    Statement seen = prepare("PRAGMA data_version");
    if (seen.step())
        m_seenVersion = seen.integer(0);
    return true;
}

void Storage::close()
{
    if (m_db)
        sqlite3_close(connection());
    m_db = nullptr;
    // An upload still writing (cut short by the end of the program) keeps the staging
    // connection, and a copy being read the copies' one: the destructor closes them.
    std::unique_lock staging(m_staging, std::try_to_lock);
    if (staging.owns_lock() && m_stager) {
        sqlite3_close(m_stager);
        m_stager = nullptr;
    }
    std::unique_lock making(m_copying, std::try_to_lock);
    if (making.owns_lock() && m_reader) {
        sqlite3_close(m_reader);
        m_reader = nullptr;
    }
}

bool Storage::exec(const char *sql)
{
    return sqlite3_exec(connection(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

long long Storage::lastInsertId() const
{
    return sqlite3_last_insert_rowid(connection());
}

int Storage::changes() const
{
    return sqlite3_changes(connection());
}

std::optional<std::string> Storage::meta(const std::string &key)
{
    auto lk = lock();
    Statement s = prepare("SELECT value FROM meta WHERE key = ?");
    s.bind(1, key);
    if (s.step())
        return s.text(0);
    return std::nullopt;
}

bool Storage::setMeta(const std::string &key, const std::string &value)
{
    auto lk = lock();
    Statement s = prepare("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    s.bind(1, key).bind(2, value);
    return s.run();
}

sqlite3 *Storage::connection() const
{
    if (m_lockChecked && !m_mutex.heldHere()) {
        std::fprintf(stderr, "vestoria-standins: the storage was used without its lock\n");
        std::abort();
    }
    return m_db;
}

void StorageMutex::lock()
{
    if (!m_mutex.try_lock()) {
        if (m_waitHook)
            m_waitHook(true);
        m_mutex.lock();
        if (m_waitHook)
            m_waitHook(false);
    }
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool StorageMutex::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void StorageMutex::unlock()
{
    if (--m_depth == 0) {
        if (m_releaseHook)
            m_releaseHook();
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    }
    m_mutex.unlock();
}

} // namespace vst::standins
