// The stored files: what a fetch sends (a copy on disk, or the bytes read out of
// the database when no copy can be written, StorageStreams.cpp), the copies a
// change makes stale, and the uploads that store a file again.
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

std::optional<Reply> Storage::fileReply(const std::string &name, bool withBytes, const std::string &peer)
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
        bool unwritten = copyRoomLacking();
        if (!unwritten)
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
        std::shared_ptr<StoredStream> stream = openStream(name, peer, *version, found);
        if (!found)
            return std::nullopt;
        if (!stream) {
            // No stream to be had now (or the storage not read): worth another try
            // after a wait.
            Reply busy = Reply::error(503, "The file cannot be read out now; try again later");
            busy.retryAfterSeconds = static_cast<int>(std::max<long long>(
                1, std::chrono::ceil<std::chrono::seconds>(m_streamWait).count()));
            return busy;
        }
        source->size = version->size;
        source->piece = kStreamPiece;
        source->idleSeconds = kStreamIdleSeconds;
        source->sending = [stream](int socket) { stream->storage->watchSocket(*stream, socket); };
        source->read = [size = source->size, stream](uint64_t offset, char *out, size_t max) -> long {
            if (offset >= size)
                return -1;
            return stream->read(offset, out, static_cast<int>(std::min<uint64_t>({max, size - offset, 1u << 20})));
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
    // The reply before found no room while this one waited for its turn.
    if (copyRoomLacking()) {
        unwritten = true;
        return -1;
    }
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
    const auto noRoom = [this] {
        if (errno == ENOSPC || errno == EDQUOT)
            m_copyNoRoomAt = std::max<std::chrono::steady_clock::rep>(1, std::chrono::steady_clock::now().time_since_epoch().count());
    };
    std::string temp = m_copies + "making.XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        noRoom();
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
        noRoom();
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
        if (stored)
            noteRoom();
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
    if (!s.run())
        return false;
    noteRoom();
    return true;
}

bool Storage::copyRoomLacking() const
{
    using Clock = std::chrono::steady_clock;
    const Clock::rep at = m_copyNoRoomAt.load();
    return at != 0 && Clock::now() < Clock::time_point(Clock::duration(at)) + m_copyRetry;
}

} // namespace vst::standins
