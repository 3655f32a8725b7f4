#include "Lockout.h"

#include <algorithm>

namespace vst::standins {

namespace {
constexpr size_t kForgetAbove = 4096; // accounts remembered before the old ones are looked for
}

bool Lockout::admit(const std::string &account, bool *suspect)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = now();
    if (m_accounts.size() > kForgetAbove)
        forgetOld(t);
    Entry &e = m_accounts[account];
    if (e.lockedUntil > t)
        return false;
    if (e.wrong > 0 && t - e.lastWrong >= std::chrono::seconds(kLockoutSeconds)) {
        e.wrong = 0;
        e.lockedUntil = {};
    }
    if (e.wrong + e.checking >= kMaxWrong)
        return false;
    if (suspect)
        *suspect = e.wrong + e.checking > 0;
    ++e.checking;
    return true;
}

void Lockout::done(const std::string &account, std::optional<bool> right)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = now();
    Entry &e = m_accounts[account];
    --e.checking;
    if (right == std::optional<bool>(true)) {
        e.wrong = 0;
    } else if (right == std::optional<bool>(false)) {
        ++e.wrong;
        e.lastWrong = t;
        if (e.wrong >= kMaxWrong)
            e.lockedUntil = t + std::chrono::seconds(kLockoutSeconds);
    }
    if (e.wrong == 0 && e.checking == 0)
        m_accounts.erase(account);
}

void Lockout::setClock(std::function<Clock::time_point()> clock)
{
    std::lock_guard lk(m_mutex);
    m_clock = std::move(clock);
}

void Lockout::forgetOld(Clock::time_point t)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        const Entry &e = it->second;
        const bool old = e.checking == 0 && e.lockedUntil <= t && t - e.lastWrong > std::chrono::seconds(kLockoutSeconds);
        it = old ? m_accounts.erase(it) : std::next(it);
    }
}

bool PostPace::take(const std::string &nickname)
{
    std::lock_guard lk(m_mutex);
    const Clock::time_point t = m_clock ? m_clock() : Clock::now();
    const auto refill = [t](Bucket &b) {
        const double seconds = std::chrono::duration<double>(t - b.at).count();
        b.tokens = std::min<double>(kBurst, b.tokens + seconds / kSecondsPerPost);
        b.at = t;
    };
    if (m_buckets.size() > kForgetAbove) {
        // Nicknames whose bucket has filled up again are as good as new.
        for (auto it = m_buckets.begin(); it != m_buckets.end();) {
            refill(it->second);
            it = it->second.tokens >= kBurst ? m_buckets.erase(it) : std::next(it);
        }
    }
    auto [it, added] = m_buckets.try_emplace(nickname);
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
