// The stored files: what a fetch sends (a copy on disk, or the bytes read out of
// the database when no copy can be written), the copies a change makes stale, and
// the uploads that store a file again.
#include "Storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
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

Storage::StoredStream::~StoredStream()
{
    if (storage)
        storage->endStream(this);
}

void Storage::StoredStream::closeHandles()
{
    sqlite3_blob_close(blob);
    sqlite3_close(db);
    blob = nullptr;
    db = nullptr;
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

long Storage::StoredStream::read(uint64_t offset, char *out, int n)
{
    bool last = false;
    {
        std::lock_guard lk(use);
        if (!blob)
            return -1;
        if (sqlite3_blob_read(blob, out, n, static_cast<int>(offset)) != SQLITE_OK)
            return -1;
        last = offset + static_cast<uint64_t>(n) >= size;
    }
    // The last piece read: the stream is given back now, not once the reader has
    // taken it.
    if (last)
        storage->endStream(this);
    return n;
}

void Storage::endStreamLocked(StoredStream *stream)
{
    const auto at = std::find(m_streams.begin(), m_streams.end(), stream);
    if (at != m_streams.end()) {
        m_streams.erase(at);
        if (m_streamHook)
            m_streamHook(false);
        m_streamEnded.notify_all();
    }
    std::lock_guard lk(stream->use);
    stream->closeHandles();
}

void Storage::endStream(StoredStream *stream)
{
    std::lock_guard lk(m_streamsMutex);
    endStreamLocked(stream);
}

int Storage::heldByLocked(const std::string &peer) const
{
    return static_cast<int>(std::count_if(m_streams.begin(), m_streams.end(), [&peer](StoredStream *s) { return s->peer == peer; }));
}

namespace {

// What the peer of a connection has acknowledged of what was sent on it, and the
// window it offers now (0 when the system does not tell); nothing when the system
// tells neither.
struct PeerState {
    uint64_t acked = 0;
    uint32_t window = 0;
};
std::optional<PeerState> peerState(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    PeerState state{info.tcpi_bytes_acked, 0};
    if (length >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        state.window = info.tcpi_snd_wnd;
    return state;
}

} // namespace

void Storage::watchSocket(StoredStream &stream, int socket)
{
    std::lock_guard lk(m_streamsMutex);
    // A stream that has given its place up already has nothing to watch.
    if (std::find(m_streams.begin(), m_streams.end(), &stream) == m_streams.end() || stream.socket >= 0)
        return;
    const std::optional<PeerState> peer = peerState(socket);
    if (!peer)
        return;
    const int buffer = kStreamSendBuffer;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // With no descriptor to spare, the reader is never seen keeping pace: its
    // stream gives its place up after kStreamStallMs once another reply needs one.
    stream.socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (stream.socket < 0)
        return;
    // The bytes of earlier replies on the same connection are not this reader's.
    stream.takenBefore = stream.taken = stream.takenAtPace = peer->acked;
    stream.takenAtClose = peer->acked;
    stream.window = peer->window;
    stream.sendingAt = std::chrono::steady_clock::now().time_since_epoch().count();
}

void Storage::notePaceLocked()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (StoredStream *s : m_streams) {
        if (s->socket < 0)
            continue;
        if (const std::optional<PeerState> peer = peerState(s->socket)) {
            s->taken = peer->acked;
            s->window = std::max(s->window, peer->window);
            // A window seen closed holds what the reader's side has taken since it
            // was last seen closed (or since the reply began): about the whole of
            // the window it opened meanwhile, however large that was (the system
            // tells the window as it is at the look), or more when it opened more
            // than once, which lengthens the stall of a reader that took its bytes
            // fast, never past kStreamStallMostMs, and asks it the same least pace.
            if (peer->window == 0) {
                s->window = static_cast<uint32_t>(std::clamp<uint64_t>(peer->acked - s->takenAtClose, s->window, UINT32_MAX));
                s->takenAtClose = peer->acked;
                if (!s->takenAtFirstClose)
                    s->takenAtFirstClose = peer->acked;
            }
            // Every byte taken is credit at the least pace, up to the present: a
            // reader is as far behind as its bytes fall short of that pace, however
            // its side parcels them out. Counted by kStreamPaceBytes at least: the
            // side of a reader that reads nothing still takes a few bytes now and
            // then, as the system packs what it holds.
            if (peer->acked >= s->takenAtPace + kStreamPaceBytes) {
                const auto credit = std::chrono::nanoseconds((peer->acked - s->takenAtPace) * 1'000'000'000 / kStreamLeastPace);
                s->keptPaceAt = std::min(now, s->keptPaceAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(credit).count());
                s->takenAtPace = peer->acked;
            }
        }
    }
}

void Storage::watchStreams()
{
    std::unique_lock lk(m_streamsMutex);
    while (!m_closing) {
        if (m_streams.empty())
            m_watchWake.wait(lk);
        else
            m_watchWake.wait_for(lk, std::chrono::milliseconds(kStreamLookMs));
        notePaceLocked();
    }
}

std::chrono::steady_clock::duration Storage::StoredStream::stall() const
{
    // A reader's side says it has taken more only as the window it offers opens
    // again, which it may do only once the reader has read about all that the
    // window holds: a reader keeping kStreamPace is given half as long again as it
    // takes to read the whole of it.
    const auto bound = std::chrono::milliseconds(uint64_t(window) * 1500 / kStreamPace);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::clamp<std::chrono::milliseconds>(bound, std::chrono::milliseconds(kStreamStallMs),
                                              std::chrono::milliseconds(kStreamStallMostMs)));
}

std::chrono::steady_clock::time_point Storage::StoredStream::behindAt() const
{
    using Clock = std::chrono::steady_clock;
    return Clock::time_point(Clock::duration(keptPaceAt)) + stall();
}

Storage::StoredStream *Storage::givingWayLocked(const std::string &peer, bool shareDue,
                                                std::chrono::steady_clock::time_point &behindAt) const
{
    using Clock = std::chrono::steady_clock;
    const auto slower = [](StoredStream *a, StoredStream *b) { return a->behindAt() < b->behindAt(); };
    StoredStream *slowest = *std::min_element(m_streams.begin(), m_streams.end(), slower);
    behindAt = slowest->behindAt();
    if (Clock::now() >= behindAt)
        return slowest;
    // Everyone keeps pace: a reply whose address holds less than its share, once it
    // has waited long enough (shareDue), takes the place of one of the largest
    // holder's, when that holds at least two more (so a place never just goes back
    // and forth between two addresses).
    if (!shareDue)
        return nullptr;
    const int mine = heldByLocked(peer);
    if (mine >= kStreamsPerAddress)
        return nullptr;
    StoredStream *taken = nullptr;
    int most = 0;
    for (StoredStream *s : m_streams) {
        const int held = heldByLocked(s->peer);
        if (held > most || (held == most && slower(s, taken))) {
            most = held;
            taken = s;
        }
    }
    return most >= mine + 2 ? taken : nullptr;
}

bool Storage::placeDueLocked(std::chrono::steady_clock::time_point until) const
{
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    for (const StoredStream *s : m_streams) {
        if (s->socket < 0)
            return true; // its reply has not begun: how soon it ends is not known
        // A reader not yet seen taking more than its first window (which its side
        // takes whether it reads or not), or not keeping pace lately, falls behind
        // by then unless it keeps pace meanwhile; one that keeps kStreamPace is
        // seen doing so within about two thirds of its stall.
        const auto keptPaceAt = Clock::time_point(Clock::duration(s->keptPaceAt));
        const bool seenReading = s->takenAtFirstClose && s->taken > *s->takenAtFirstClose;
        if (s->behindAt() <= until && (!seenReading || now - keptPaceAt >= s->stall() * 3 / 4))
            return true;
        // The rest at the pace its reader has taken the bytes so far.
        const uint64_t got = s->taken - s->takenBefore;
        if (got == 0)
            continue;
        const double sending = std::chrono::duration<double>(now - Clock::time_point(Clock::duration(s->sendingAt))).count();
        const double rest = s->size > got ? double(s->size - got) * sending / double(got) : 0.0;
        if (rest <= std::chrono::duration<double>(until - now).count())
            return true;
    }
    return false;
}

std::shared_ptr<Storage::StoredStream> Storage::openStream(const std::string &name, const std::string &peer, Version &version,
                                                           bool &found)
{
    // One handle on the bytes for the whole reply: a new handle walks the bytes' page
    // chain from its start up to the piece it reads, so a handle a piece would cost
    // the square of the file's size. The handle keeps its connection's read
    // transaction, so each reply has a connection of its own (a snapshot of its own,
    // the bytes of one version from the first piece to the last, whoever writes
    // meanwhile), and at most kMaxStreams are open at once. A reader that does not
    // keep pace cannot hold one from the others: the place of a stream whose reader
    // has not kept pace for its stall goes to the next reply that needs one,
    // and its own reply ends there (its connection closed short of its length). Nor
    // can the readers of one address, however well they keep pace: a reply of an
    // address that holds less than its share, and finds no place come free within
    // half its wait, takes a place from the largest holder (givingWayLocked).
    auto stream = std::make_shared<StoredStream>();
    if (!placeStream(*stream, peer))
        return nullptr;
    std::lock_guard lk(stream->use);
    if (sqlite3_open_v2(m_path.c_str(), &stream->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(stream->db, 5000);
    // The stream reads each page of the bytes once: a cache of a few pages, used
    // again page after page, rather than SQLite's 2 MB, allocated anew (and faulted
    // in) for every stream as it reads its first 2 MB.
    if (sqlite3_exec(stream->db, "PRAGMA cache_size=-64; BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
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
    stream->size = stored->size;
    return stream;
}

bool Storage::placeStream(StoredStream &stream, const std::string &peer)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lk(m_streamsMutex);
    const auto begun = Clock::now();
    const auto waitUntil = begun + m_streamWait;
    // A reply under its address's share waits half its wait for a place to come free
    // before it takes one of a larger holder's: streams of readers that keep pace end
    // within it, and only the ones that hold their places for longer (slow readers
    // of one address that hold more than their share) give one up.
    const auto shareAt = begun + m_streamWait / 2;
    bool placed = false;
    bool waits = false; // counted among the waits, and told (m_streamWaitHook)
    for (;;) {
        if (m_streams.size() < static_cast<size_t>(kMaxStreams)) {
            placed = true;
            break;
        }
        notePaceLocked();
        Clock::time_point behindAt;
        const bool shareDue = Clock::now() >= shareAt;
        if (StoredStream *givesWay = givingWayLocked(peer, shareDue, behindAt)) {
            endStreamLocked(givesWay);
            placed = true;
            break;
        }
        if (Clock::now() >= waitUntil)
            break;
        // An address that holds its share has none to claim: it waits only for a
        // place that may come free meanwhile.
        if (heldByLocked(peer) >= kStreamsPerAddress && !placeDueLocked(waitUntil))
            break;
        if (!waits) {
            int &waitsOfPeer = m_streamWaitsOf[peer];
            if (waitsOfPeer >= kStreamsPerAddress || m_streamWaits >= kMaxStreamWaits) {
                if (waitsOfPeer == 0)
                    m_streamWaitsOf.erase(peer);
                break;
            }
            ++waitsOfPeer;
            ++m_streamWaits;
            waits = true;
            // Told without the lock: the server's side takes its own.
            lk.unlock();
            if (m_streamWaitHook)
                m_streamWaitHook(true);
            lk.lock();
            continue;
        }
        // Woken as well when a stream ends, which changes the shares, and at each
        // look at the readers' pace.
        m_streamEnded.wait_until(lk, std::min({behindAt, waitUntil, shareDue ? waitUntil : shareAt,
                                               Clock::now() + std::chrono::milliseconds(kStreamLookMs)}));
    }
    if (placed) {
        stream.storage = this;
        stream.peer = peer;
        stream.keptPaceAt = Clock::now().time_since_epoch().count();
        m_streams.push_back(&stream);
        if (m_streamHook)
            m_streamHook(true);
        if (!m_streamWatch.joinable())
            m_streamWatch = std::thread(&Storage::watchStreams, this);
        m_watchWake.notify_all();
    }
    if (waits) {
        --m_streamWaits;
        if (--m_streamWaitsOf[peer] == 0)
            m_streamWaitsOf.erase(peer);
        lk.unlock();
        if (m_streamWaitHook)
            m_streamWaitHook(false);
    }
    return placed;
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
