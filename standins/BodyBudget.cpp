/*
 * Grows request bodies and keeps the shared count of the bytes they hold. A body grows only
 * through its BodyRoom: append holds the room's own lock, growLocked then takes the budget's lock,
 * updates the room's pace credit and asks take() for the extra room. When the total runs short,
 * take() may empty other rooms ("shed" them), locking each with try_lock so it never blocks on a
 * body lock while holding the budget's. Rooms holding bytes are linked in a list the budget walks.
 * giveLocked unlinks a room, lowers the per-address and total counts, and marks the address slow
 * when an unsettled body's credit ran out.
 */
#include "BodyBudget.h"

#include "Server.h"

#include <algorithm>
#include <array>
#include <new>

namespace vst::standins {

// Example: capacity 16384, needed 20000, announced 1000000 gives max(20000, min(32768, 1000000)) =
// 32768; capacity 0, needed 100, announced 5000 gives 5000.
size_t bodyRoomFor(size_t capacity, size_t needed, size_t announced)
{
    // Returning the present capacity tells appendBodyPiece that no new string is needed.
    if (needed <= capacity)
        return capacity;
    // A chunked body (announced 0) is capped at kMaxBodyBytes instead of a declared length.
    const size_t limit = announced ? announced : kMaxBodyBytes;
    return std::max(needed, std::min(std::max(capacity * 2, kFirstBodyRoom), limit));
}

void appendBodyPiece(std::string &body, std::string_view piece, size_t announced)
{
    const size_t room = bodyRoomFor(body.capacity(), body.size() + piece.size(), announced);
    if (room > body.capacity()) {
        // A new string is given exactly the room asked for (reserve() on the old
        // one would round it up to twice its room).
        std::string larger;
        // If reserve or append throws std::bad_alloc, only `larger` is lost; body keeps its bytes
        // because the swap comes after the copy.
        larger.reserve(room);
        larger.append(body);
        body.swap(larger);
    }
    body.append(piece);
}

// The credit starts full. Example: rate 1000, slack 2000 ms gives m_most 2000, so two silent
// seconds from now make the body behind.
BodyPace::BodyPace(size_t rate, std::chrono::milliseconds slack, Clock::time_point now)
    : m_rate(double(rate)), m_most(double(rate) * std::chrono::duration<double>(slack).count()), m_credit(m_most), m_at(now)
{
}

double BodyPace::creditAt(Clock::time_point now) const
{
    // The result may be negative; add() clamps it, and behind() only compares it with zero.
    return m_credit - std::chrono::duration<double>(now - m_at).count() * m_rate;
}

void BodyPace::add(size_t bytes, Clock::time_point now)
{
    // A drained credit counts as zero, not as debt. Example: most 2000, credit now -500, 300 bytes
    // arrive: the credit becomes 300.
    m_credit = std::min(m_most, std::max(0.0, creditAt(now)) + double(bytes));
    m_at = now;
}

bool BodyPace::behind(Clock::time_point now) const
{
    return creditAt(now) <= 0;
}

// An address absent from the map holds nothing.
size_t BodyBudget::holdingOf(const std::string &address) const
{
    const auto it = m_byAddress.find(address);
    return it == m_byAddress.end() ? 0 : it->second;
}

double BodyBudget::creditOf(const BodyRoom &room, Clock::time_point now) const
{
    // The same drain as BodyPace, at kMinBodyRate from the last piece. Example: a full credit of
    // 65536, read 0.5 s later, is 32768.
    const double drained = std::chrono::duration<double>(now - room.m_lastPiece).count() * double(kMinBodyRate);
    return room.m_credit - drained;
}

BodyBudget::Pace BodyBudget::paceOf(const BodyRoom &room, Clock::time_point now) const
{
    // A body's own lack of pace ranks above its address's mark.
    if (creditOf(room, now) <= 0)
        return Pace::Slow;
    return markedSlow(room.m_address, now) ? Pace::Marked : Pace::Keeping;
}

bool BodyBudget::givesWay(const BodyRoom &room, const BodyRoom *taker, size_t takerHolds, size_t takerBody,
                          Clock::time_point now) const
{
    // A room never gives way to itself, nor once read whole, nor while it holds nothing.
    if (&room == taker || room.m_settled || room.m_bytes == 0)
        return false;
    // An address that would still hold more than the taker's gives way whatever its pace.
    if (holdingOf(room.m_address) > takerHolds)
        return true;
    switch (paceOf(room, now)) {
    case Pace::Slow:
        return true;
    case Pace::Marked:
        // Anyone may get an address marked (another program of the same machine):
        // its body that keeps pace gives way only to a body at least as large.
        return takerBody >= room.m_bytes;
    case Pace::Keeping:
        break;
    }
    return false;
}

bool BodyBudget::markedSlow(const std::string &address, Clock::time_point now) const
{
    const auto it = m_slowAddresses.find(address);
    // A mark older than kSlowAddressTime stops counting, but stays in the map until the next
    // pruning.
    return it != m_slowAddresses.end() && now - it->second < kSlowAddressTime;
}

void BodyBudget::markSlow(const std::string &address, Clock::time_point now)
{
    // Only a new address, added to a full map, prompts pruning of the expired marks; a marked
    // address is refreshed without it.
    if (m_slowAddresses.size() >= kSlowAddressesKept && !m_slowAddresses.count(address)) {
        std::erase_if(m_slowAddresses, [now](const auto &a) { return now - a.second >= kSlowAddressTime; });
        if (m_slowAddresses.size() >= kSlowAddressesKept)
            return; // the rate rule alone, for the addresses past these
    }
    m_slowAddresses[address] = now;
}

size_t BodyBudget::sheddable(const BodyRoom *taker, const std::string &address, size_t bytes, Clock::time_point now) const
{
    // takerHolds and takerBody already include the bytes asked; with no taker, the body counts as
    // just those bytes.
    const size_t takerHolds = holdingOf(address) + bytes;
    const size_t takerBody = (taker ? taker->m_bytes : 0) + bytes;
    size_t out = 0;
    for (const BodyRoom *r = m_rooms; r; r = r->m_next)
        if (givesWay(*r, taker, takerHolds, takerBody, now))
            out += r->m_bytes;
    return out;
}

namespace {

// The bytes in all that a body of an address holding `holds` after it may count on.
size_t limitFor(size_t inAll, size_t holds)
{
    // Example: an address holding 10 KB afterwards may count on inAll plus 4 MB; one holding 100
    // KB only on inAll.
    return holds <= kSmallHolding ? inAll + kSmallBodiesReserve : inAll;
}

} // namespace

bool BodyBudget::fits(const std::string &address, size_t bytes) const
{
    std::lock_guard lk(m_mutex);
    const size_t holds = holdingOf(address);
    // Comparing with m_perAddress - holds avoids overflow; take() refuses by the same test, so
    // holds stays within m_perAddress.
    if (bytes > m_perAddress - holds)
        return false;
    const size_t limit = limitFor(m_inAll, holds + bytes);
    // m_held may already exceed a large holder's limit, since the reserve lets small holders past
    // m_inAll: free is then zero.
    const size_t free = m_held < limit ? limit - m_held : 0;
    // Nothing is shed here; this only tells whether the shortfall could be shed.
    return bytes <= free || bytes - free <= sheddable(nullptr, address, bytes, m_now());
}

// Called from growLocked under m_mutex; `bytes` is only the increase.
bool BodyBudget::take(BodyRoom &room, size_t bytes)
{
    const size_t holds = holdingOf(room.m_address);
    if (bytes > m_perAddress - holds)
        return false;
    const size_t limit = limitFor(m_inAll, holds + bytes);
    const auto free = [&] { return m_held < limit ? limit - m_held : 0; };
    if (bytes > free()) {
        const auto now = m_now();
        // The shortfall is checked against everything sheddable before any room is emptied, so a
        // take refused here sheds nothing.
        if (bytes - free() > sheddable(&room, room.m_address, bytes, now))
            return false;
        // Slow bodies first, then those slow only by their address's mark, then
        // those that keep pace; of each, the largest holder's slowest body first. A body whose piece is being added right now
        // (its lock is held) is passed over.
        std::array<const BodyRoom *, 8> busy{};
        size_t busyCount = 0;
        while (bytes > free()) {
            BodyRoom *victim = nullptr;
            size_t victimHolds = 0;
            double victimCredit = 0;
            Pace victimPace = Pace::Keeping;
            // Pace orders Keeping < Marked < Slow, so a higher pace wins, then the larger holding,
            // then the lower credit.
            for (BodyRoom *r = m_rooms; r; r = r->m_next) {
                if (!givesWay(*r, &room, holds + bytes, room.m_bytes + bytes, now)
                    || std::find(busy.begin(), busy.begin() + busyCount, r) != busy.begin() + busyCount)
                    continue;
                const size_t h = holdingOf(r->m_address);
                const double credit = creditOf(*r, now);
                const Pace pace = paceOf(*r, now);
                if (!victim || pace > victimPace
                    || (pace == victimPace && (h > victimHolds || (h == victimHolds && credit < victimCredit)))) {
                    victim = r;
                    victimHolds = h;
                    victimCredit = credit;
                    victimPace = pace;
                }
            }
            // With every candidate busy or gone, take fails; rooms already shed in this loop stay
            // shed.
            if (!victim)
                return false;
            // The victim's owner may hold its lock while waiting for m_mutex in growLocked, so
            // blocking here could deadlock; up to eight busy rooms are passed over, then take
            // gives up.
            if (!victim->m_bodyMutex.try_lock()) {
                if (busyCount == busy.size())
                    return false;
                busy[busyCount++] = victim;
                continue;
            }
            // m_body is null for a room grown only through growTo; swapping with an empty string
            // frees its memory.
            if (victim->m_body)
                std::string().swap(*victim->m_body);
            // The flag makes the victim's next append, growTo or settle fail.
            victim->m_shed = true;
            victim->m_bodyMutex.unlock();
            // This unlinks the victim and subtracts its bytes, raising free() for the loop test.
            giveLocked(*victim);
        }
    }
    // giveLocked resets m_bytes to zero when it unlinks, so a room is never listed twice.
    if (room.m_bytes == 0) { // listed from its first byte on
        room.m_next = m_rooms;
        room.m_prev = nullptr;
        if (m_rooms)
            m_rooms->m_prev = &room;
        m_rooms = &room;
    }
    m_byAddress[room.m_address] += bytes;
    m_held += bytes;
    room.m_bytes += bytes;
    return true;
}

void BodyBudget::giveLocked(BodyRoom &room)
{
    // A room holding nothing is not listed, so a second release changes nothing.
    if (room.m_bytes == 0)
        return;
    // Only a body let go unread whole, with its credit run out, marks its address.
    if (!room.m_settled) {
        const auto now = m_now();
        if (creditOf(room, now) <= 0) {
            try {
                // markSlow may allocate; on failure the address stays unmarked.
                markSlow(room.m_address, now);
            } catch (const std::bad_alloc &) { // unmarked: the rate rule alone
            }
        }
    }
    (room.m_prev ? room.m_prev->m_next : m_rooms) = room.m_next;
    if (room.m_next)
        room.m_next->m_prev = room.m_prev;
    room.m_prev = room.m_next = nullptr;
    const auto it = m_byAddress.find(room.m_address);
    if (it != m_byAddress.end()) {
        // The min keeps the counts from wrapping; an address at zero is erased, so the map lists
        // only addresses holding bytes.
        it->second -= std::min(room.m_bytes, it->second);
        if (it->second == 0)
            m_byAddress.erase(it);
    }
    m_held -= std::min(room.m_bytes, m_held);
    room.m_bytes = 0;
}

void BodyBudget::give(BodyRoom &room)
{
    std::lock_guard lk(m_mutex);
    giveLocked(room);
}

size_t BodyBudget::held() const
{
    std::lock_guard lk(m_mutex);
    return m_held;
}

size_t BodyBudget::heldBy(const std::string &address) const
{
    std::lock_guard lk(m_mutex);
    return holdingOf(address);
}

bool BodyRoom::growLocked(BodyBudget &budget, const std::string &address, size_t bytes, size_t piece)
{
    // The caller holds m_bodyMutex; the budget's lock comes second, the same order as in append
    // and settle.
    std::lock_guard lk(budget.m_mutex);
    const auto now = budget.m_now();
    // 64 KB a second for one second: 65536 bytes.
    constexpr double most = double(kMinBodyRate) * std::chrono::duration<double>(kSlowBodyTime).count();
    // The first call binds the room to its budget and address; later calls keep them.
    if (!m_budget) {
        m_address = address;
        m_budget = &budget;
        m_credit = most; // a body just begun keeps pace for kSlowBodyTime
        m_lastPiece = now;
    }
    if (piece > 0) {
        // The same clamp as BodyPace::add: a drained credit restarts from zero plus the piece.
        m_credit = std::min(most, std::max(0.0, budget.creditOf(*this, now)) + double(piece));
        m_lastPiece = now;
    }
    // `bytes` is a total. Example: the room counts 16384 and asks for 32768, so take is asked for
    // 16384.
    return bytes <= m_bytes || budget.take(*this, bytes - m_bytes);
}

bool BodyRoom::growTo(BodyBudget &budget, const std::string &address, size_t bytes)
{
    std::lock_guard lk(m_bodyMutex);
    // A shed or dropped room refuses growth; piece 0 leaves its pace alone.
    return !m_shed && !m_dropped && growLocked(budget, address, bytes, 0);
}

bool BodyRoom::append(BodyBudget &budget, const std::string &address, std::string &body, std::string_view piece,
                      size_t announced)
{
    std::lock_guard lk(m_bodyMutex);
    // Remembered so that a budget shedding this room, or drop(), can empty the string.
    m_body = &body;
    if (!m_shed && !m_dropped) {
        try {
            // The budget counts the capacity the string will reach before the string grows, so the
            // counted bytes cover its room.
            if (growLocked(budget, address, bodyRoomFor(body.capacity(), body.size() + piece.size(), announced),
                           piece.size())) {
                appendBodyPiece(body, piece, announced);
                return true;
            }
        } catch (const std::bad_alloc &) {
        }
    }
    // On any refusal, shedding or bad_alloc, the caller's string is left empty and the room given
    // back.
    std::string().swap(body);
    release();
    return false;
}

void BodyRoom::drop()
{
    std::lock_guard lk(m_bodyMutex);
    if (m_body)
        std::string().swap(*m_body);
    m_dropped = true;
    release();
}

bool BodyRoom::settle()
{
    std::lock_guard lk(m_bodyMutex);
    // The budget reads m_settled under its own lock; a room that never took bytes has no budget to
    // lock.
    if (m_budget) {
        std::lock_guard budgetLock(m_budget->m_mutex);
        m_settled = true;
    }
    return !m_shed;
}

void BodyRoom::release()
{
    // give() on a room holding nothing does nothing, so releasing twice, or from the destructor
    // after drop, is harmless.
    if (m_budget)
        m_budget->give(*this);
}

bool BodyRoom::shed() const
{
    std::lock_guard lk(m_bodyMutex);
    return m_shed;
}

} // namespace vst::standins
