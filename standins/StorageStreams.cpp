// The stored files' streams: a reply's own read of a version's bytes out of the
// storage when no copy of them can be written (a full disk), at most kMaxStreams
// at once, each reader judged by what its side has taken, and the places shared
// between the addresses that fetch.
#include "Storage.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst::standins {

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

} // namespace vst::standins
