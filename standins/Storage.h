#pragma once

#include "Http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// The server's one SQLite file. Every value is bound, never spliced into SQL.
// Handlers run on several threads: each holds lock() for each of its exchanges with
// the file, and for nothing slow besides (never while a password is hashed). A stored
// file's bytes alone are written through a second connection, without the lock
// (putFile).
namespace vst::standins {

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const std::string &text);
    Statement &bind(int index, long long value);
    Statement &bindBlob(int index, const std::string &bytes);
    // True while there is a row; false at the end or on an error (see ok()).
    bool step();
    bool ok() const { return m_ok; }
    // Runs the statement to its end; false on an error.
    bool run();

    std::string text(int column) const;
    long long integer(int column) const;
    std::string blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_ok = true;
};

// The storage lock: a recursive mutex that knows which thread holds it, so that the
// storage can tell whether its connection is used under it.
class StorageMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    bool heldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Called with true before a thread waits for the lock, false once it has it.
    void setWaitHook(std::function<void(bool)> hook) { m_waitHook = std::move(hook); }
    // Called by the holder as it lets the lock go (not by an inner unlock of its own).
    void setReleaseHook(std::function<void()> hook) { m_releaseHook = std::move(hook); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
    std::function<void(bool)> m_waitHook;
    std::function<void()> m_releaseHook;
};

class Storage {
public:
    using Lock = std::unique_lock<StorageMutex>;

    Storage() = default;
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    // Opens (creating) the file and makes the tables that are missing.
    bool open(const std::string &path, std::string &error);
    // Closes the file; the caller holds lock() and keeps it, so that nothing uses the
    // storage after.
    void close();
    Lock lock() { return Lock(m_mutex); }
    // The lock if it is free now; for the tests.
    Lock tryLock() { return Lock(m_mutex, std::try_to_lock); }
    // With checks on, a use of the connection by a thread that does not hold the lock
    // ends the program with a message (the test server runs with them); off, it is
    // not looked at.
    void setLockChecked(bool checked) { m_lockChecked = checked; }
    // Called with true before a thread waits for the lock, false once it has it; for
    // the tests. Set before the first request.
    void setLockWaitHook(std::function<void(bool)> hook) { m_mutex.setWaitHook(std::move(hook)); }
    // The storage's other waits, told as the lock's are; for the tests, set before the
    // first request. WriteLock: the storage's connection waits for the file's write
    // lock (taken by an upload's bytes or another program), under the storage lock,
    // told over when that thread lets the storage lock go.
    enum class Wait { Staging, Placing, WriteLock };
    void setWaitHook(std::function<void(Wait, bool)> hook);

    Statement prepare(const char *sql) { return Statement(connection(), sql); }
    bool exec(const char *sql);
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    void rollback() { exec("ROLLBACK"); }
    long long lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;

    std::optional<std::string> meta(const std::string &key);
    bool setMeta(const std::string &key, const std::string &value);

    // Stored files (uploaded pictures, demo pictures, documents), by a name with
    // its space in front ("archivos/…", "catalogue/…", "doc/…").
    struct File {
        std::string contentType;
        std::string bytes;
    };
    std::optional<File> file(const std::string &name);
    // Whether a file is stored, without reading it.
    bool hasFile(const std::string &name);
    // A reply that sends the stored file as it goes out, nothing when there is no
    // such file. The bytes are never read to tell its size: without withBytes (a
    // HEAD), the reply tells the size and reads nothing. The first reply with the
    // bytes of a file's version copies it once out of the storage (through a
    // connection of its own, without the lock, one copy at a time) into a file of its
    // own beside the storage; every reply
    // reads that copy, in pieces, without the lock, and keeps sending the version it
    // was made with if the file is stored again meanwhile. A reply sends the version
    // stored when it began or a newer one: nothing only when no version is stored.
    // When no copy can be written (a full disk), the reply reads the version's bytes
    // out of the storage itself, piece by piece as they go out (through a connection
    // and one blob handle of its own, without the lock, at most kMaxStreams at once,
    // see openStream): such a reply sends the bytes of the version it began with,
    // whoever stores or changes the file meanwhile, or ends short of them (its
    // connection closed) when its reader fell behind pace and gave its stream up. A
    // 503 only when the stored bytes cannot be read or no stream could be had (peer,
    // the client's address, tells whose share a stream counts in). Copies
    // made before another program changed the storage file are not used again (a
    // file stored by this one drops only the copy of the version it replaces). Not to
    // be called with the lock held.
    std::optional<Reply> fileReply(const std::string &name, bool withBytes, const std::string &peer);
    // A file stored under a name takes the place of the one before, under a row of its
    // own (row numbers are never used again), and the copy of the one before goes,
    // and no other.
    // Called without the lock, the bytes are written through a connection of their
    // own while the lock stays free for everyone else, and the new version becomes the
    // one stored in a short step under the lock (its commit); called with the lock
    // held, everything is done under it.
    bool putFile(const std::string &name, const std::string &contentType, const std::string &bytes);
    // For the tests, set before the first request: called by a reply with the bytes
    // between the look-up of the version and its copy (without the lock); while a
    // copy is made, between the read of the stored bytes and the copy written out
    // (without the lock); and between the check that its version is still stored and
    // its rename into place (under the lock); and by putFile between the bytes
    // written through the second connection and their commit (without the lock).
    // The read hold: while a copy is made, between the look-up of the row to copy and
    // the read of its bytes (without the lock, in the copy's read transaction).
    void setStageHold(std::function<void()> hold) { m_stageHold = std::move(hold); }
    void setLookUpHold(std::function<void()> hold) { m_lookUpHold = std::move(hold); }
    void setReadHold(std::function<void()> hold) { m_readHold = std::move(hold); }
    void setCopyHold(std::function<void()> hold) { m_copyHold = std::move(hold); }
    void setPlaceHold(std::function<void()> hold) { m_placeHold = std::move(hold); }
    // For the tests, set before the first request: while it returns true, writing a
    // copy fails as on a full disk (ENOSPC).
    void setCopyWriteFails(std::function<bool()> fails) { m_copyWriteFails = std::move(fails); }
    // For the tests, set before the first request: called with true as a reply opens
    // a stream of the stored bytes (when no copy can be written), false as it gives
    // it back.
    void setStreamHook(std::function<void(bool)> hook) { m_streamHook = std::move(hook); }
    // Called on the reply's thread with true before it waits for a stream (all
    // kMaxStreams taken), false when the wait is over: the server lets the thread
    // stop counting as one of its workers meanwhile. Set before the first request.
    void setStreamWaitHook(std::function<void(bool)> hook) { m_streamWaitHook = std::move(hook); }
    // How long the replies stop trying to write copies after one found no room, unless
    // a file is stored meanwhile (kCopyRetryMs unless set; 0: every reply tries):
    // set before the first request.
    static constexpr int kCopyRetryMs = 5000;
    void setCopyRetry(std::chrono::milliseconds retry) { m_copyRetry = retry; }
    // How long a reply waits for a stream when all are taken (kStreamWaitMs unless
    // set): set before the first request.
    static constexpr int kStreamWaitMs = 2000;
    void setStreamWait(std::chrono::milliseconds wait) { m_streamWait = wait; }

private:
    // A stored file's version: its row, type and size.
    struct Version {
        long long row = 0;
        std::string contentType;
        uint64_t size = 0;
    };
    // The version stored under a name now, read through db.
    static std::optional<Version> storedVersion(sqlite3 *db, const std::string &name);
    // The copy of a version opened for reading when it has been made, else -1.
    int openMadeCopy(const Version &version) const;
    // A copy of the version stored under a name when the call began, or of a newer
    // one (version is set to the one copied); -1 with no version stored (found false)
    // or when the copy could not be made: unwritten is then true when the version's
    // bytes were read but could not be written out, or when no copy is tried, for
    // want of room (copyRoomLacking).
    int makeCopy(const std::string &name, Version &version, bool &found, bool &unwritten);
    // Whether a copy found no room (ENOSPC, EDQUOT) less than m_copyRetry ago with no
    // file stored since: the bytes are then streamed without trying a copy, which
    // would read the whole file out of the storage, one reply at a time, for nothing.
    bool copyRoomLacking() const;
    // After a write that succeeded: room may have come back.
    void noteRoom() { m_copyNoRoomAt = 0; }
    // A reply's own read of a version's bytes out of the storage: a connection and a
    // blob handle on the bytes, closed after the last piece, with the reply, or when
    // the stream gives its place up to another reply (its reader behind pace).
    struct StoredStream {
        using Ticks = std::chrono::steady_clock::rep;
        Storage *storage = nullptr; // whose m_streams counts it while it is open
        std::string peer; // the client's address, whose share it counts in
        std::mutex use; // held while a piece is read and while the stream is closed
        sqlite3 *db = nullptr;     // under use
        sqlite3_blob *blob = nullptr; // under use; null once closed
        uint64_t size = 0;
        // Under m_streamsMutex: the reply's connection (a descriptor of the stream's
        // own on its socket, -1 until the reply is sent), what its reader had taken
        // (bytes the peer acknowledged) at the last look, and the time up to which
        // that has kept the least pace (from when the stream opened), steady clock
        // ticks.
        int socket = -1;
        uint64_t takenAtPace = 0;
        Ticks keptPaceAt = 0;
        // Under m_streamsMutex: the largest window the reader's side has offered, and
        // what it had taken when its window was last seen closed (or when the reply
        // began).
        uint32_t window = 0;
        uint64_t takenAtClose = 0;
        // Under m_streamsMutex: what it had taken when its window was first seen
        // closed (its first window, taken whether the reader reads or not).
        std::optional<uint64_t> takenAtFirstClose;
        // Under m_streamsMutex: what the peer had acknowledged on the connection when
        // the reply began (earlier replies' bytes), at the last look, and when the
        // reply began: the pace it is taken at, and how soon it may end.
        uint64_t takenBefore = 0;
        uint64_t taken = 0;
        Ticks sendingAt = 0;
        StoredStream() = default;
        StoredStream(const StoredStream &) = delete;
        StoredStream &operator=(const StoredStream &) = delete;
        ~StoredStream();
        // Copies n bytes from offset; -1 once the stream is closed or on an error.
        long read(uint64_t offset, char *out, int n);
        // Closes the connection and the handle; under use.
        void closeHandles();
        // Under m_streamsMutex: how long its reader may go without keeping pace,
        // and when it falls behind unless it keeps pace meanwhile.
        std::chrono::steady_clock::duration stall() const;
        std::chrono::steady_clock::time_point behindAt() const;
    };
    // The stream of the version stored under a name now (version is set to it);
    // nothing when none is stored (found false), when it cannot be read, or when
    // no place for it could be had: with kMaxStreams open, the one whose reader
    // falls behind soonest gives its place up once it has not kept pace for its
    // stall (its reply ends short); else, when peer holds fewer than kStreamsPerAddress and
    // the caller has waited half its wait for a place, the address that holds the
    // most gives one up if it holds at least two more than peer (that one of its
    // streams whose reader falls behind soonest, its reply ending short); else
    // the caller waits for a place, for one to fall behind or for a share to pass, up
    // to kStreamWaitMs, set aside from the workers (m_streamWaitHook), unless
    // kMaxStreamWaits replies wait already, or kStreamsPerAddress of peer's, or peer
    // holds its share and no place can come free within the wait: then nothing at
    // once.
    std::shared_ptr<StoredStream> openStream(const std::string &name, const std::string &peer, Version &version,
                                             bool &found);
    // Gives the stream a place among m_streams (see openStream); false when none
    // could be had.
    bool placeStream(StoredStream &stream, const std::string &peer);
    // Under m_streamsMutex: the stream that gives its place up to a new one of peer's
    // (see openStream), null when none does yet; a share is taken only when shareDue
    // (the new one has waited half its wait). behindAt is set to when the one that
    // falls behind soonest does.
    StoredStream *givingWayLocked(const std::string &peer, bool shareDue,
                                  std::chrono::steady_clock::time_point &behindAt) const;
    // Under m_streamsMutex: whether a place may come free by `until` (a stream falls
    // behind or ends by then, at the pace it has been read at).
    bool placeDueLocked(std::chrono::steady_clock::time_point until) const;
    // Under m_streamsMutex: how many streams peer holds.
    int heldByLocked(const std::string &peer) const;
    // Keeps the reply's socket (a descriptor of its own) while the stream is open.
    void watchSocket(StoredStream &stream, int socket);
    // Under m_streamsMutex: looks at what each stream's reader has taken.
    void notePaceLocked();
    // The thread that looks every kStreamLookMs while streams are open.
    void watchStreams();
    // Takes a stream out of m_streams (if still there) and closes it; under m_streamsMutex.
    void endStreamLocked(StoredStream *stream);
    void endStream(StoredStream *stream);
    static constexpr int kMaxStreams = 16;
    // The streams an address is sure of: an honest program fetches a few pictures at
    // once (Qt's network layer opens up to six connections a host, most of them for
    // short replies that give their stream back at once), and four of sixteen
    // leave room for four such addresses in full. An address may hold more while
    // places are free; a reply from one that holds fewer takes a place from the
    // largest holder when all are taken and none has come free within half its
    // wait, so readers of one address, however well they keep pace, never refuse
    // another address, and to shut out everyone the streams need as many addresses
    // as there are streams. Readers that take their bytes as fast as they come (a
    // 4 MB picture in a few hundred milliseconds with every stream taken) end within
    // that half, and are not cut short for another address's reply. A reply of an
    // address that holds its share waits only for a place that may come free within
    // its wait, and is refused at once when every reader keeps pace and none ends
    // that soon.
    static constexpr int kStreamsPerAddress = 4;
    // A reader keeps pace as long as what it has taken (the bytes its side
    // acknowledged, as the system tells them every kStreamLookMs, counted by
    // kStreamPaceBytes at least) is short of kStreamLeastPace since the stream
    // opened by less than its stall: each byte moves the time it has kept pace to
    // on by 1/kStreamLeastPace s, never past the present. One that falls further
    // behind is behind, and another reply may take its place. Its side acknowledges more only as it opens its window
    // again, which a Linux client does once it has read about all that the window
    // holds (about 120 KB with the system's own buffer: 7.5 s at 16 KB/s): the
    // stall is 1.5 times as long as a reader keeping kStreamPace takes to read its
    // largest window, kStreamStallMs at least (windows up to 21 KB) and
    // kStreamStallMostMs at most (128 KB). So a reader that keeps 16 KB/s with a
    // window of up to 128 KB is never behind, one slower than 4 KB/s holds its
    // stream only while nobody else needs it, and one that takes nothing holds it
    // for at most its stall once somebody else does.
    static constexpr int kStreamStallMs = 2000;
    static constexpr int kStreamStallMostMs = 12000;
    static constexpr uint64_t kStreamPace = 16 * 1024; // bytes a second
    static constexpr uint64_t kStreamLeastPace = 4 * 1024; // bytes a second
    static constexpr uint64_t kStreamPaceBytes = 8 * 1024;
    static constexpr int kStreamLookMs = 250;
    // The pieces a stream is read in, as the send buffer of the reply's connection
    // takes them: the system's work for a 4 MB picture is a fraction of what it is
    // for 8 KB pieces, and each piece, read out of the storage on an event thread,
    // keeps the other connections of that thread waiting no longer than a fraction
    // of a millisecond.
    static constexpr size_t kStreamPiece = 64 * 1024;
    // The send buffer of a stream's connection (the system doubles it): the server
    // writes to the connection again once a third of it has gone, 43 KB, rather
    // than a third of the system's own buffer, which grows to hundreds of KB for a
    // slow reader. Less than two of loopback's 64 KB segments would stall the
    // connection on its timers.
    static constexpr int kStreamSendBuffer = 64 * 1024;
    // How long a stream's connection may go without the server writing to it: a
    // reader keeping 16 KB/s with a Linux client's buffer takes nothing the server
    // sees for up to about 12 s at a time, longer than the connections' usual limit
    // (13 s) allows between writes; one slower than about 1.4 KB/s (43 KB in that
    // time) has its connection ended, whoever needs its stream.
    static constexpr unsigned kStreamIdleSeconds = 30;
    // How many replies may wait for a stream at once: four an address (an honest
    // program's few pictures at once), four times the streams in all. A waiting
    // reply holds a thread of its own, not a worker; past these it is refused at once.
    static constexpr int kMaxStreamWaits = 4 * kMaxStreams;
    std::string copyPath(long long row) const { return m_copies + std::to_string(row); }
    void removeCopies();
    // Removes the copies if they have been found stale (up to the generation told) and
    // are not yet removed. Not under the storage lock.
    void removeStaleCopies(unsigned long generation);
    // Under the storage lock: looks whether the file changed through another
    // connection since the last look, and counts the copies stale if that was not a
    // file stored by this program (m_staged).
    void noteChanges();
    // The storage's connection, checked to be used under the lock.
    sqlite3 *connection() const;
    // The commit of the staging connection's transaction: the copy of the version
    // replaced goes with it.
    bool commitStaged(long long replaced);
    // The storage's connection waits for the file's write lock (held by the staging
    // connection) in steps of 1 ms, for about 5 s.
    static int writerBusy(void *storage, int tries);
    bool putFileLocked(const std::string &name, const std::string &contentType, const std::string &bytes);
    // Takes a lock of its own, telling the wait hook when it has to wait.
    void lockTold(std::mutex &mutex, Wait wait);

    // The locks, always taken in this order (a thread holding one never waits for one
    // above it): m_staging, m_copying, the storage lock (m_mutex), m_placing, then
    // m_streamsMutex and a stream's own (StoredStream::use).
    // The staging connection's write transaction (the file's write lock)
    // is held under m_staging alone: never while waiting for the storage lock, which
    // a writer on the storage's connection may hold while it waits for that
    // transaction to end.
    std::mutex m_staging; // one staging transaction at a time
    std::mutex m_copying; // one copy made at a time, and the copies' removal
    mutable StorageMutex m_mutex;
    // Held by a staged commit with the removal of the copy it makes stale, and by a
    // copy's check and rename into place.
    std::mutex m_placing;

    sqlite3 *m_db = nullptr;
    sqlite3 *m_stager = nullptr;   // writes stored files' bytes without the lock, under m_staging
    sqlite3 *m_reader = nullptr;   // reads them for their copies, under m_copying
    std::string m_path; // the storage file, for the replies that read their own stream
    // The streams open now (at most kMaxStreams), under m_streamsMutex, which is
    // taken with none of the locks above held, and before a stream's own (use);
    // m_streamEnded is told whenever one ends.
    std::mutex m_streamsMutex;
    std::condition_variable m_streamEnded;
    std::vector<StoredStream *> m_streams;
    // The replies waiting for a place, in all and by address, under m_streamsMutex.
    int m_streamWaits = 0;
    std::map<std::string, int> m_streamWaitsOf;
    std::function<void(bool)> m_streamHook;
    std::function<void(bool)> m_streamWaitHook;
    // Looks at the open streams' readers (watchStreams), from the first stream on;
    // told to end (m_closing, m_watchWake) by the destructor.
    std::thread m_streamWatch;
    std::condition_variable m_watchWake;
    bool m_closing = false; // under m_streamsMutex
    // When a copy last found no room (steady clock ticks), 0 when none has since a
    // file was stored (noteRoom).
    std::atomic<std::chrono::steady_clock::rep> m_copyNoRoomAt{0};
    std::chrono::milliseconds m_copyRetry{kCopyRetryMs};
    std::chrono::milliseconds m_streamWait{kStreamWaitMs};
    // The pages in the write-ahead log after the staging connection's last commit.
    std::atomic<int> m_walPages{0};
    static constexpr int kCheckpointPages = 1000; // SQLite's own default
    bool m_lockChecked = false;
    std::string m_copies; // the folder of the copies, with '/' at the end
    // Under the storage lock: the storage's data_version at the last look, whether a
    // staged transaction may have committed since (its change is not another
    // program's), and how many times the copies were found stale.
    long long m_seenVersion = 0;
    bool m_staged = false;
    unsigned long m_staleCopies = 0;
    std::atomic<unsigned long> m_removedCopies{0}; // the stale generation removed, under m_copying
    bool m_writeWaitTold = false; // under the storage lock
    std::function<void(Wait, bool)> m_waitHook;
    std::function<void()> m_stageHold;
    std::function<void()> m_lookUpHold;
    std::function<void()> m_readHold;
    std::function<void()> m_copyHold;
    std::function<void()> m_placeHold;
    std::function<bool()> m_copyWriteFails;
};

} // namespace vst::standins
