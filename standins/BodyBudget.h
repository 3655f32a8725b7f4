#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The memory that request bodies hold, counted per client address and in all, and
// the room of one body, which grows as its bytes come.
namespace vst::standins {

// The room a body of `needed` bytes is given when its present room (`capacity`) is
// too small: twice that room, at least kFirstBodyRoom, never more than the length
// its head announced (or the largest body taken, for a body in chunks) nor less
// than needed.
constexpr size_t kFirstBodyRoom = 16 * 1024;
size_t bodyRoomFor(size_t capacity, size_t needed, size_t announced);

// Adds a piece of a request body, as it arrives, to the pieces before it, growing
// its room as bodyRoomFor says (each byte is copied about twice at most). announced:
// the length its head gave (0 for a body in chunks). Throws std::bad_alloc when the
// room cannot be had; the body is then as it was.
void appendBodyPiece(std::string &body, std::string_view piece, size_t announced);

// A body being read keeps pace when its bytes come at kMinBodyRate or faster: each
// piece adds its bytes to the body's credit, at most kMinBodyRate x kSlowBodyTime,
// and the credit drains at kMinBodyRate. A body whose credit has run out is slow
// (one that takes no byte for kSlowBodyTime after the first, or trickles a byte now
// and then after a burst, is slow within that time): it gives way to any body that
// needs room, whoever holds more. The pace asked is well under what a body needs
// to arrive whole within the time for a request (an 8 MB body, 800 KB a second);
// it counts how many bytes arrive, not only whether any do.
constexpr std::chrono::milliseconds kSlowBodyTime{1000};
constexpr size_t kMinBodyRate = 64 * 1024; // bytes a second
// An address whose body ended slow (let go unread whole: given way, or its
// connection ended) is marked for kSlowAddressTime: its bodies give way as slow
// ones meanwhile, however fast their first bytes come, but after the bodies that
// are slow themselves, and only to a body at least as large (anyone may get an
// address marked, the innocent's own among them). So a crowd that opens its
// trickling bodies again, all at once, gets no second's grace each time. At most
// kSlowAddressesKept addresses are marked at once (past them, the rate rule alone).
constexpr std::chrono::seconds kSlowAddressTime{30};
constexpr size_t kSlowAddressesKept = 4096;
// Beyond the bytes in all, room kept for the small bodies of addresses that hold
// little (a form or two): bodies of a few KB fit even when nothing gives way.
constexpr size_t kSmallHolding = 4 * kFirstBodyRoom;
constexpr size_t kSmallBodiesReserve = 4 * 1024 * 1024;

// The pace a body being read keeps for its connection to stay open (the server's
// bodyRate and bodySlack): a credit that begins at rate x slack, gains a byte for
// every byte that comes, holds at most rate x slack and drains at rate. A body
// whose credit has run out is behind: it came slower than rate on average, with
// slack seconds of that rate to spare (a silence of that long, or a link that
// falls behind by as much). Its length does not count, only its pace.
class BodyPace {
public:
    using Clock = std::chrono::steady_clock;
    BodyPace() = default;
    BodyPace(size_t rate, std::chrono::milliseconds slack, Clock::time_point now);
    void add(size_t bytes, Clock::time_point now);
    bool behind(Clock::time_point now) const;

private:
    double creditAt(Clock::time_point now) const;
    double m_rate = 0;
    double m_most = 0;
    double m_credit = 0;
    Clock::time_point m_at{};
};

class BodyRoom;

// Bytes held by bodies (BodyRoom), per client address and in all, within two
// limits (and kSmallBodiesReserve). An address never holds more than its share.
// When the bytes in all run short, a body that needs more takes them from bodies
// still being read that give way ("shed"): those of the addresses that would still
// hold more than the taker's, any slow one, and one of an address marked slow to a
// body at least as large (slow ones first, then those of marked addresses; of each,
// the largest holder's slowest body first). A shed body is emptied at once and its request refused as busy. So the
// budgets refuse no newcomer's body while others hold larger ones, nor while bodies
// that do not keep pace hold the room; they refuse a body only past its address's
// share, or when the bytes in all are held by bodies read whole and by bodies that
// keep pace from addresses holding no more than its own.
class BodyBudget {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();
    // now: the clock the pace of bodies is read on (a seam for the tests).
    BodyBudget(size_t perAddress, size_t inAll, Now now = &Clock::now)
        : m_perAddress(perAddress), m_inAll(inAll), m_now(now)
    {
    }
    BodyBudget(const BodyBudget &) = delete;
    BodyBudget &operator=(const BodyBudget &) = delete;

    // Whether bytes more would fit for address now, counting the bodies that would
    // give way to them (nothing is counted or shed).
    bool fits(const std::string &address, size_t bytes) const;
    size_t held() const;
    size_t heldBy(const std::string &address) const;
    Clock::time_point now() const { return m_now(); }

private:
    friend class BodyRoom;
    // Under m_mutex: counts bytes more for the room (shedding others as needed);
    // false, and nothing counted, when they cannot be had.
    bool take(BodyRoom &room, size_t bytes);
    void give(BodyRoom &room);
    void giveLocked(BodyRoom &room); // under m_mutex
    // Under m_mutex: the bytes that bodies other than `taker` (nullptr: none) would
    // give up for `bytes` more of address.
    size_t sheddable(const BodyRoom *taker, const std::string &address, size_t bytes, Clock::time_point now) const;
    // Whether the room gives way to a taker whose address would hold takerHolds and
    // its body takerBody.
    bool givesWay(const BodyRoom &room, const BodyRoom *taker, size_t takerHolds, size_t takerBody,
                  Clock::time_point now) const;
    // A body's pace, in the order bodies give way: slow (its credit ran out) first,
    // then slow only by its address's mark, then keeping pace.
    enum class Pace { Keeping, Marked, Slow };
    Pace paceOf(const BodyRoom &room, Clock::time_point now) const;
    // Under m_mutex: the room's credit now (BodyRoom::m_credit less what drained
    // since its last piece); slow at zero or less.
    double creditOf(const BodyRoom &room, Clock::time_point now) const;
    size_t holdingOf(const std::string &address) const;
    // Under m_mutex: whether the address is marked slow now; marks it.
    bool markedSlow(const std::string &address, Clock::time_point now) const;
    void markSlow(const std::string &address, Clock::time_point now);

    const size_t m_perAddress;
    const size_t m_inAll;
    const Now m_now;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, size_t> m_byAddress; // addresses holding any
    size_t m_held = 0;
    BodyRoom *m_rooms = nullptr; // every room holding bytes, linked through them
    std::unordered_map<std::string, Clock::time_point> m_slowAddresses; // when each last ended slow
};

// The bytes one body (a string of its request) has taken from a budget, given
// back when it is let go. The body is changed only through its room while it is
// being read, since another body may shed it from another thread meanwhile.
class BodyRoom {
public:
    BodyRoom() = default;
    ~BodyRoom() { release(); }
    BodyRoom(const BodyRoom &) = delete;
    BodyRoom &operator=(const BodyRoom &) = delete;

    // Adds a piece to the body (always the same string), its room grown within the
    // budget as appendBodyPiece does. False when no room could be had (in the budget
    // or in memory), or when the body was shed: it is then empty, its room given back.
    bool append(BodyBudget &budget, const std::string &address, std::string &body, std::string_view piece,
                size_t announced);
    // Empties the body (given to append) and gives its room back for good: it
    // takes no piece more.
    void drop();
    // The body was read whole: it no longer gives way to others. False when it was
    // shed before (the body is then empty).
    bool settle();
    // Counts the room up to `bytes` for address; false when the budget has no room.
    bool growTo(BodyBudget &budget, const std::string &address, size_t bytes);
    // Gives the room back (at most once: a room released holds nothing).
    void release();
    bool shed() const;

private:
    friend class BodyBudget;
    friend struct BodyRoomProbe; // the tests: holds a room's lock as a piece being added would
    // piece: the bytes of a piece that came now (counted towards the body's pace).
    bool growLocked(BodyBudget &budget, const std::string &address, size_t bytes, size_t piece);

    // Held while the body changes; whoever sheds the room holds it meanwhile.
    mutable std::mutex m_bodyMutex;
    std::string *m_body = nullptr;
    // Under the budget's mutex.
    BodyBudget *m_budget = nullptr;
    std::string m_address;
    size_t m_bytes = 0;
    bool m_settled = false;
    bool m_shed = false;
    bool m_dropped = false;
    // Its pace: the credit its pieces left when the last came, and when.
    double m_credit = 0;
    BodyBudget::Clock::time_point m_lastPiece{};
    BodyRoom *m_prev = nullptr;
    BodyRoom *m_next = nullptr;
};

} // namespace vst::standins
