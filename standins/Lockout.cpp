/*
 * Paces password checks per account after wrong guesses. admit() lets a check run now, holds it in
 * line, or refuses it. A held caller waits in waitTurn(), which retries turnLocked() under the
 * mutex and sleeps on m_changed between tries. Every check that was let through must end with
 * done(), which lowers checking and records a right or wrong answer. A held ticket either gets its
 * turn or is withdrawn. PostPace is a separate token bucket per sender.
 */
#include "Lockout.h"

#include "Crypto.h"
#include "Http.h"

#include <QScopeGuard>
#include <algorithm>

namespace vst::standins {

namespace {
constexpr size_t kForgetAbove = 4096; // accounts remembered before the old ones are looked for
}

// Each wrong guess past the free ones doubles the delay. For example, wrong = kFreeWrong + 2 gives
// 4 × kFirstDelayMs. The shift is capped at 16 so the value cannot overflow before the cap at
// kMaxDelayMs.
Lockout::Clock::duration Lockout::delayAfter(int wrong)
{
    if (wrong < kFreeWrong)
        return Clock::duration::zero();
    const long long ms = static_cast<long long>(kFirstDelayMs) << std::min(wrong - kFreeWrong, 16);
    return std::chrono::milliseconds(std::min<long long>(ms, kMaxDelayMs));
}

void Lockout::refresh(Entry &e, Clock::time_point t)
{
    // kForgetSeconds after the last wrong guess, the account starts over: its count and turn order
    // are cleared. Trust already granted stays.
    if (e.wrong > 0 && t - e.lastWrong >= std::chrono::seconds(kForgetSeconds)) {
        e.wrong = 0;
        e.served.clear();
    }
}

Lockout::Ticket Lockout::admit(const std::string &account, const std::string &address)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = now();
    if (m_accounts.size() > kForgetAbove)
        forgetOld(t);
    Entry &e = m_accounts[account];
    refresh(e, t);
    // Checks still running count as if wrong, so many guesses sent at once cannot all pass as
    // free.
    const int pending = e.wrong + e.checking;
    Ticket ticket;
    // An address trusted until later skips both the delay and the line, and leaves nextAt and
    // served alone.
    if (const auto trusted = e.trusted.find(address); trusted != e.trusted.end() && trusted->second > t) {
        ++e.checking;
        ticket.admission = Admission::Now;
        return ticket;
    }
    ticket.suspect = pending > 0 || !e.held.empty();
    // On the free path nextAt already counts this check, so the next check after it is paced from
    // now.
    if (pending < kFreeWrong && e.held.empty()) {
        ++e.checking;
        e.served[address] = t;
        e.nextAt = t + delayAfter(e.wrong + e.checking);
        ticket.admission = Admission::Now;
        return ticket;
    }
    const bool heldHere = std::any_of(e.held.begin(), e.held.end(), [&](const Held &h) { return h.address == address; });
    // A second held check from the same address for this account is refused, as is any check once
    // the per-account, per-address or overall limit is reached.
    if (heldHere || static_cast<int>(e.held.size()) >= kHeldPerAccount || m_heldPerAddress[address] >= kHeldPerAddress
        || m_heldCount >= kHeldInAll) {
        // operator[] above may have inserted a zero count; erasing it, and the account entry
        // admit() created, keeps refusals from growing the maps.
        if (m_heldPerAddress[address] == 0)
            m_heldPerAddress.erase(address);
        eraseIfUnused(account);
        return ticket; // Busy
    }
    ticket.admission = Admission::Held;
    ticket.id = m_nextId++;
    ticket.suspect = true;
    e.held.push_back({ticket.id, address});
    m_heldAccount.emplace(ticket.id, account);
    ++m_heldPerAddress[address];
    ++m_heldCount;
    return ticket;
}

bool Lockout::turn(long long id, Clock::time_point *next)
{
    std::lock_guard lk(m_mutex);
    return turnLocked(id, next);
}

// By default the waiter looks again after one first delay. A slowed account moves that to its
// nextAt.
bool Lockout::turnLocked(long long id, Clock::time_point *next)
{
    const Clock::time_point t = now();
    if (next)
        *next = t + std::chrono::milliseconds(kFirstDelayMs);
    const auto heldAt = m_heldAccount.find(id);
    if (heldAt == m_heldAccount.end())
        return false;
    Entry &e = m_accounts[heldAt->second];
    refresh(e, t);
    const bool slowed = e.wrong + e.checking >= kFreeWrong;
    if (slowed && t < e.nextAt) {
        if (next)
            *next = e.nextAt;
        return false;
    }
    // The turn goes to the address served longest ago (never: first), the one that
    // came first among equals.
    const auto lastServed = [&e](const std::string &address) {
        const auto it = e.served.find(address);
        return it == e.served.end() ? Clock::time_point::min() : it->second;
    };
    // The strict < picks the held check whose address was served longest ago, and keeps the
    // earliest among equals. Every other id gets false and waits.
    auto chosen = e.held.begin();
    for (auto it = e.held.begin(); it != e.held.end(); ++it)
        if (lastServed(it->address) < lastServed(chosen->address))
            chosen = it;
    if (chosen == e.held.end() || chosen->id != id)
        return false;
    const std::string address = chosen->address;
    e.held.erase(chosen);
    m_heldAccount.erase(heldAt);
    if (--m_heldPerAddress[address] <= 0)
        m_heldPerAddress.erase(address);
    --m_heldCount;
    ++e.checking;
    e.served[address] = t;
    e.nextAt = t + delayAfter(e.wrong + e.checking);
    // Waking every waiter lets the others re-run their choice now that this check has left the
    // line.
    m_changed.notify_all();
    return true;
}

void Lockout::withdraw(long long id)
{
    std::lock_guard lk(m_mutex);
    withdrawLocked(id);
}

// An unknown id does nothing, so withdrawing a ticket that already had its turn is harmless.
void Lockout::withdrawLocked(long long id)
{
    const auto heldAt = m_heldAccount.find(id);
    if (heldAt == m_heldAccount.end())
        return;
    const std::string account = heldAt->second;
    m_heldAccount.erase(heldAt);
    Entry &e = m_accounts[account];
    const auto it = std::find_if(e.held.begin(), e.held.end(), [id](const Held &h) { return h.id == id; });
    if (it != e.held.end()) {
        if (--m_heldPerAddress[it->address] <= 0)
            m_heldPerAddress.erase(it->address);
        --m_heldCount;
        e.held.erase(it);
    }
    eraseIfUnused(account);
    m_changed.notify_all();
}

// A nullopt result only lowers checking. A right answer clears the count while the account is not
// slowed; once it is slowed, the count stays and the address is trusted for kTrustSeconds. A wrong
// answer restarts the forgetting clock and revokes the address's trust.
void Lockout::done(const std::string &account, const std::string &address, std::optional<bool> right)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = now();
    Entry &e = m_accounts[account];
    --e.checking;
    if (right == std::optional<bool>(true)) {
        if (e.wrong < kFreeWrong) {
            e.wrong = 0;
            e.nextAt = t;
        } else {
            e.trusted[address] = t + std::chrono::seconds(kTrustSeconds);
        }
    } else if (right == std::optional<bool>(false)) {
        ++e.wrong;
        e.lastWrong = t;
        e.trusted.erase(address);
    }
    eraseIfUnused(account);
    m_changed.notify_all();
}

// trusted and served do not keep an entry alive on their own; erasing the entry drops them too.
void Lockout::eraseIfUnused(const std::string &account)
{
    const auto it = m_accounts.find(account);
    if (it != m_accounts.end() && it->second.wrong == 0 && it->second.checking == 0 && it->second.held.empty())
        m_accounts.erase(it);
}

// The gate is told of the wait for its whole length, and the guard undoes that on return or throw.
// Giving up withdraws the ticket so its place is freed.
void Lockout::waitTurn(long long id)
{
    if (m_gate)
        m_gate->notifyWaiting(true);
    const auto waited = qScopeGuard([this] {
        if (m_gate)
            m_gate->notifyWaiting(false);
    });
    std::unique_lock lk(m_mutex);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldLimitMs);
    for (;;) {
        if ((m_gate && m_gate->stopping()) || std::chrono::steady_clock::now() >= giveUp) {
            withdrawLocked(id);
            throw ServiceStopping();
        }
        Clock::time_point next;
        if (turnLocked(id, &next))
            return;
        // Looked at again at the turn's time, when another check changes the
        // account, and at least every 100 ms (to see the gate stop).
        const auto wait = std::clamp<Clock::duration>(next - now(), std::chrono::milliseconds(1), std::chrono::milliseconds(100));
        m_changed.wait_for(lk, wait);
    }
}

int Lockout::held() const
{
    std::lock_guard lk(m_mutex);
    return m_heldCount;
}

void Lockout::setClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard lk(m_mutex);
    m_clock = std::move(clock);
}

void Lockout::wake()
{
    std::lock_guard lk(m_mutex);
    m_changed.notify_all();
}

// refresh() runs first, so accounts whose wrong guesses have expired are counted as old.
void Lockout::forgetOld(Clock::time_point t)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        Entry &e = it->second;
        refresh(e, t);
        const bool old = e.checking == 0 && e.held.empty() && e.wrong == 0;
        it = old ? m_accounts.erase(it) : std::next(it);
    }
}

// Refused tickets throw ServiceStopping, and held ones block in waitTurn(), which may throw too.
// m_suspect is set only once the check may run.
LockoutCheck::LockoutCheck(Lockout &lockout, std::string account, const std::string &address)
    : m_lockout(lockout), m_account(std::move(account)), m_address(address)
{
    const Lockout::Ticket ticket = lockout.admit(m_account, address);
    if (ticket.admission == Lockout::Admission::Busy)
        throw ServiceStopping();
    if (ticket.admission == Lockout::Admission::Held)
        lockout.waitTurn(ticket.id);
    m_suspect = ticket.suspect;
}

// Each sender's bucket refills one token every kSecondsPerPost, up to kBurst, and each post spends
// one.
bool PostPace::take(const std::string &sender)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = m_clock ? m_clock() : Clock::now();
    const auto refill = [t](Bucket &b) {
        const double seconds = std::chrono::duration<double>(t - b.at).count();
        b.tokens = std::min<double>(kBurst, b.tokens + seconds / kSecondsPerPost);
        b.at = t;
    };
    // When the map grows large, senders whose buckets are full again are dropped.
    if (m_buckets.size() > kForgetAbove) {
        // Nicknames whose bucket has filled up again are as good as new.
        for (auto it = m_buckets.begin(); it != m_buckets.end();) {
            refill(it->second);
            it = it->second.tokens >= kBurst ? m_buckets.erase(it) : std::next(it);
        }
    }
    auto [it, added] = m_buckets.try_emplace(sender);
    if (added)
        it->second.at = t;
    refill(it->second);
    if (it->second.tokens < 1)
        return false;
    it->second.tokens -= 1;
    return true;
}

void PostPace::setClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard lk(m_mutex);
    m_clock = std::move(clock);
}

} // namespace vst::standins
