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

std::optional<Storage::File> Storage::file(const std::string &name)
{
    auto lk = lock();
    Statement s = prepare("SELECT content_type, bytes FROM files WHERE name = ?");
    s.bind(1, name);
    if (s.step())
        return File{s.text(0), s.blob(1)};
    return std::nullopt;
}

bool Storage::hasFile(const std::string &name)
{
    auto lk = lock();
    Statement s = prepare("SELECT 1 FROM files WHERE name = ?");
    s.bind(1, name);
    return s.step();
}

std::optional<Reply> Storage::fileReply(const std::string &name, bool withBytes)
{
    std::optional<Version> version;
    unsigned long stale = 0;
    {
        auto lk = lock();
        version = storedVersion(connection(), name);
        if (!version)
            return std::nullopt;
        noteChanges();
        stale = m_staleCopies;
    }
    removeStaleCopies(stale);
    if (m_lookUpHold && withBytes)
        m_lookUpHold();
    auto source = std::make_shared<BodySource>();
    if (!withBytes) {
        source->size = version->size;
        source->read = [](uint64_t, char *, size_t) -> long { return -1; };
        return Reply::streamed(version->contentType, std::move(source));
    }
    // The copy stays open as long as the reply, whatever happens to the file.
    struct Copy {
        int fd = -1;
        ~Copy()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    auto copy = std::make_shared<Copy>();
    copy->fd = openMadeCopy(*version);
    if (copy->fd < 0) {
        bool found = true;
        bool unwritten = false;
        copy->fd = makeCopy(name, *version, found, unwritten);
        if (!found)
            return std::nullopt; // the name was removed meanwhile
        if (copy->fd < 0 && !unwritten)
            return Reply::error(503, "The file cannot be read out now; try again later");
    }
    source->size = version->size;
    if (copy->fd < 0) {
        // No room for a copy: the bytes are read out of the storage as they go.
        bool found = true;
        std::shared_ptr<StoredStream> stream = openStream(name, *version, found);
        if (!found)
            return std::nullopt;
        if (!stream)
            return Reply::error(503, "The file cannot be read out now; try again later");
        source->size = version->size;
        source->read = [size = source->size, stream](uint64_t offset, char *out, size_t max) -> long {
            if (offset >= size)
                return -1;
            const int n = static_cast<int>(std::min<uint64_t>({max, size - offset, 1u << 20}));
            return sqlite3_blob_read(stream->blob, out, n, static_cast<int>(offset)) == SQLITE_OK ? n : -1;
        };
        return Reply::streamed(version->contentType, std::move(source));
    }
    source->read = [size = source->size, copy](uint64_t offset, char *out, size_t max) -> long {
        if (offset >= size)
            return -1;
        const ssize_t n = ::pread(copy->fd, out, std::min<uint64_t>(max, size - offset), static_cast<off_t>(offset));
        return n > 0 ? static_cast<long>(n) : -1;
    };
    return Reply::streamed(version->contentType, std::move(source));
}

std::optional<Storage::Version> Storage::storedVersion(sqlite3 *db, const std::string &name)
{
    // length() of a blob is read from the row's header, not from its bytes.
    Statement s(db, "SELECT rowid, content_type, length(bytes) FROM files WHERE name = ?");
    s.bind(1, name);
    if (!s.step())
        return std::nullopt;
    return Version{s.integer(0), s.text(1), static_cast<uint64_t>(s.integer(2))};
}

Storage::StoredStream::~StoredStream()
{
    sqlite3_blob_close(blob);
    sqlite3_close(db);
    if (count)
        count->fetch_sub(1);
}

std::shared_ptr<Storage::StoredStream> Storage::openStream(const std::string &name, Version &version, bool &found)
{
    // One handle on the bytes for the whole reply: a new handle walks the bytes' page
    // chain from its start up to the piece it reads, so a handle a piece would cost
    // the square of the file's size. The handle keeps its connection's read
    // transaction, so each reply has a connection of its own (a snapshot of its own,
    // the bytes of one version from the first piece to the last, whoever writes
    // meanwhile), and at most kMaxStreams are open at once.
    if (m_openStreams.fetch_add(1) >= kMaxStreams) {
        m_openStreams.fetch_sub(1);
        return nullptr;
    }
    auto stream = std::make_shared<StoredStream>();
    stream->count = &m_openStreams;
    if (sqlite3_open_v2(m_path.c_str(), &stream->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(stream->db, 5000);
    if (sqlite3_exec(stream->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    // The version stored now (the one looked up, or a newer one), read in the same
    // snapshot as its bytes.
    const std::optional<Version> stored = storedVersion(stream->db, name);
    if (!stored) {
        found = false;
        return nullptr;
    }
    if (sqlite3_blob_open(stream->db, "main", "files", "bytes", stored->row, 0, &stream->blob) != SQLITE_OK
        || static_cast<uint64_t>(sqlite3_blob_bytes(stream->blob)) != stored->size)
        return nullptr;
    version = *stored;
    return stream;
}

void Storage::noteChanges()
{
    Statement current = prepare("PRAGMA data_version");
    if (!current.step() || current.integer(0) == m_seenVersion)
        return;
    // Another program that changed the file (a test, a repair by hand) may have
    // changed a stored file in place: the copies made before are stale. A file stored
    // through the staging connection changes the version too: putFile looks here
    // just before its transaction (when nothing else can commit) and just after it,
    // and the change between is its own, whose stale copy it removes itself. Only a
    // change by another program in the instant between that commit and the look
    // after it passes for the upload's.
    if (!m_staged)
        ++m_staleCopies;
    m_seenVersion = current.integer(0);
}

void Storage::removeStaleCopies(unsigned long generation)
{
    if (m_removedCopies.load() >= generation)
        return;
    std::lock_guard making(m_copying);
    if (m_removedCopies.load() >= generation)
        return;
    if (DIR *dir = ::opendir(m_copies.c_str())) {
        while (const dirent *e = ::readdir(dir))
            if (e->d_name[0] != '.')
                ::unlink((m_copies + e->d_name).c_str());
        ::closedir(dir);
    }
    m_removedCopies = generation;
}

void Storage::removeCopies()
{
    std::lock_guard making(m_copying);
    if (DIR *dir = ::opendir(m_copies.c_str())) {
        while (const dirent *e = ::readdir(dir))
            if (e->d_name[0] != '.')
                ::unlink((m_copies + e->d_name).c_str());
        ::closedir(dir);
    }
}

int Storage::openMadeCopy(const Version &version) const
{
    const int fd = ::open(copyPath(version.row).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != version.size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Storage::makeCopy(const std::string &name, Version &version, bool &found, bool &unwritten)
{
    // One copy is made at a time: readers of the same file that start together wait
    // for the first one's copy rather than each making its own.
    std::lock_guard making(m_copying);
    if (const int fd = openMadeCopy(version); fd >= 0)
        return fd;
    // The version looked up may have been stored again since (its row is gone then):
    // the one stored now is read. Its row and its bytes are read in one read
    // transaction of the copies' own connection (under m_copying), without the
    // storage lock: no reader of the storage waits for them.
    if (!m_reader || sqlite3_exec(m_reader, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return -1;
    std::string bytes;
    int made = -1;
    bool read = false;
    if (const auto now = storedVersion(m_reader, name)) {
        version = *now;
        made = openMadeCopy(version);
        if (made < 0 && m_readHold)
            m_readHold();
        sqlite3_blob *blob = nullptr;
        read = made < 0 && sqlite3_blob_open(m_reader, "main", "files", "bytes", version.row, 0, &blob) == SQLITE_OK
            && static_cast<uint64_t>(sqlite3_blob_bytes(blob)) == version.size
            && (bytes.resize(version.size), sqlite3_blob_read(blob, bytes.data(), static_cast<int>(version.size), 0) == SQLITE_OK);
        sqlite3_blob_close(blob);
    } else {
        found = false;
    }
    sqlite3_exec(m_reader, "COMMIT", nullptr, nullptr, nullptr);
    if (made >= 0 || !read)
        return made;
    std::string temp = m_copies + "making.XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        unwritten = true;
        return -1;
    }
    bool written = true;
    for (size_t at = 0; written && at < bytes.size();) {
        const bool full = m_copyWriteFails && m_copyWriteFails();
        const ssize_t n = full ? (errno = ENOSPC, -1) : ::write(out, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        at += written ? static_cast<size_t>(n) : 0;
    }
    if (!written) {
        ::close(out);
        ::unlink(temp.c_str());
        unwritten = true;
        return -1;
    }
    if (m_copyHold)
        m_copyHold();
    // The copy is put in place under the lock (and m_placing), and only while its row
    // is still stored: a putFile of the name meanwhile (which removes the copy of the
    // row it replaces as it commits, under one of them) found no copy to remove, and
    // nothing else would.
    // Either way this reply reads it: the version stored when it began, or newer.
    {
        auto lk = lock();
        lockTold(m_placing, Wait::Placing);
        std::lock_guard placing(m_placing, std::adopt_lock);
        Statement stored = prepare("SELECT 1 FROM files WHERE rowid = ?");
        stored.bind(1, version.row);
        const bool current = stored.step();
        if (m_placeHold)
            m_placeHold();
        if (current && ::rename(temp.c_str(), copyPath(version.row).c_str()) == 0)
            return out;
    }
    ::unlink(temp.c_str());
    return out;
}

bool Storage::putFile(const std::string &name, const std::string &contentType, const std::string &bytes)
{
    if (m_mutex.heldHere())
        return putFileLocked(name, contentType, bytes);
    bool stored = false;
    {
        lockTold(m_staging, Wait::Staging);
        std::lock_guard staging(m_staging, std::adopt_lock);
        if (!m_stager)
            return putFileLocked(name, contentType, bytes);
        // The bytes go into the file through the staging connection, in a write
        // transaction of its own: readers (on the storage's connection, under the
        // lock) keep reading the version before until the commit, and never wait for
        // the bytes. The transaction begins under the storage lock: a write on the
        // storage's connection that has found the file's write lock taken holds it
        // while it waits, and so goes before the next upload's bytes.
        {
            auto lk = lock();
            if (sqlite3_exec(m_stager, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
            // Nothing else commits until this transaction ends: a change seen now is
            // another program's, the next one this transaction's.
            noteChanges();
            m_staged = true;
        }
        long long replaced = 0;
        bool written = false;
        {
            Statement before(m_stager, "SELECT rowid FROM files WHERE name = ?");
            before.bind(1, name);
            if (before.step())
                replaced = before.integer(0);
            // The new row's number is above every row's now, the one it replaces
            // included, so that no row number ever names two different files.
            Statement s(m_stager, "INSERT OR REPLACE INTO files (rowid, name, content_type, bytes) "
                                  "VALUES ((SELECT coalesce(max(rowid), 0) + 1 FROM files), ?, ?, ?)");
            s.bind(1, name).bind(2, contentType).bindBlob(3, bytes);
            written = before.ok() && s.run();
        }
        if (written && m_stageHold)
            m_stageHold();
        stored = written && commitStaged(replaced);
        if (!stored)
            sqlite3_exec(m_stager, "ROLLBACK", nullptr, nullptr, nullptr);
        {
            auto lk = lock();
            noteChanges();
            m_staged = false;
        }
    }
    // The write-ahead log is copied into the file here, without the lock, rather than
    // by a commit on the storage's connection under it; once it has grown past
    // kCheckpointPages, not after every file (a checkpoint syncs the file: small
    // uploads back to back would each wait for the disk).
    if (stored && m_walPages.load() >= kCheckpointPages) {
        std::lock_guard staging(m_staging);
        if (m_stager)
            sqlite3_wal_checkpoint_v2(m_stager, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return stored;
}

bool Storage::commitStaged(long long replaced)
{
    // Not under the storage lock: a write on the storage's connection may hold it
    // while it waits for this transaction to end.
    lockTold(m_placing, Wait::Placing);
    std::lock_guard placing(m_placing, std::adopt_lock);
    if (sqlite3_exec(m_stager, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (replaced && !m_copies.empty())
        ::unlink(copyPath(replaced).c_str());
    return true;
}

int Storage::writerBusy(void *storage, int tries)
{
    auto *self = static_cast<Storage *>(storage);
    if (tries == 0 && self->m_waitHook && !self->m_writeWaitTold) {
        self->m_writeWaitTold = true;
        self->m_waitHook(Wait::WriteLock, true);
    }
    if (tries >= 5000) // about 5 s
        return 0;
    sqlite3_sleep(1);
    return 1;
}

bool Storage::putFileLocked(const std::string &name, const std::string &contentType, const std::string &bytes)
{
    auto lk = lock();
    {
        Statement before = prepare("SELECT rowid FROM files WHERE name = ?");
        before.bind(1, name);
        if (before.step() && !m_copies.empty())
            ::unlink(copyPath(before.integer(0)).c_str());
    }
    // The new row's number is above every row's now, the one it replaces included, so
    // that no row number ever names two different files.
    Statement s = prepare("INSERT OR REPLACE INTO files (rowid, name, content_type, bytes) "
                          "VALUES ((SELECT coalesce(max(rowid), 0) + 1 FROM files), ?, ?, ?)");
    s.bind(1, name).bind(2, contentType).bindBlob(3, bytes);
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
