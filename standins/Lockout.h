#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Wrong passwords, counted per account (a store account or a forum nickname). After
// kMaxWrong wrong passwords in a row, each within kLockoutSeconds of the one
// before, the account is locked for kLockoutSeconds: every password for it is then
// answered at once as wrong, without a hash. Checks under way count as wrong ones
// until they are done, so that a crowd posting at once gets no more hashes of one
// account than kMaxWrong. A right password clears the count.
namespace vst::standins {

class Lockout {
public:
    static constexpr int kMaxWrong = 5;
    static constexpr int kLockoutSeconds = 60;
    using Clock = std::chrono::steady_clock;

    // True when a password for the account may be checked now; the check then
    // counts as under way until done() is called with its outcome (none: the check
    // did not happen, the server being too busy or stopping).
    // suspect: whether the account has wrong passwords or checks under way already
    // (its check may wait behind the others).
    bool admit(const std::string &account, bool *suspect = nullptr);
    void done(const std::string &account, std::optional<bool> right);

    // For the tests: the clock the counts and locks go by.
    void setClock(std::function<Clock::time_point()> clock);

private:
    struct Entry {
        int wrong = 0;
        int checking = 0;
        Clock::time_point lastWrong;
        Clock::time_point lockedUntil;
    };
    Clock::time_point now() const { return m_clock ? m_clock() : Clock::now(); }
    void forgetOld(Clock::time_point now);

    std::mutex m_mutex;
    std::map<std::string, Entry> m_accounts;
    std::function<Clock::time_point()> m_clock;
};

// admit() and done() around one check, whose outcome is told by outcome().
class LockoutCheck {
public:
    LockoutCheck(Lockout &lockout, std::string account)
        : m_lockout(lockout), m_account(std::move(account)), m_admitted(lockout.admit(m_account, &m_suspect))
    {
    }
    ~LockoutCheck()
    {
        if (m_admitted)
            m_lockout.done(m_account, m_right);
    }
    LockoutCheck(const LockoutCheck &) = delete;
    LockoutCheck &operator=(const LockoutCheck &) = delete;
    bool admitted() const { return m_admitted; }
    bool suspect() const { return m_suspect; }
    void outcome(bool right) { m_right = right; }

private:
    Lockout &m_lockout;
    const std::string m_account;
    bool m_suspect = false;
    const bool m_admitted;
    std::optional<bool> m_right;
};

// How fast one forum nickname may post: kBurst posts at once, then one every
// kSecondsPerPost (a bucket of kBurst tokens refilled at that pace). A post past
// that is refused.
class PostPace {
public:
    static constexpr int kBurst = 10;
    static constexpr int kSecondsPerPost = 6;
    using Clock = std::chrono::steady_clock;

    // True, and the post counted, when the nickname (its key) may post now.
    bool take(const std::string &nickname);

    void setClock(std::function<Clock::time_point()> clock);

private:
    struct Bucket {
        double tokens = kBurst;
        Clock::time_point at;
    };
    std::mutex m_mutex;
    std::map<std::string, Bucket> m_buckets;
    std::function<Clock::time_point()> m_clock;
};

} // namespace vst::standins
