#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vst::standins {

class HashGate;

// Password checks per account (a store account or a forum nickname), slowed down
// when wrong passwords pile up, never refused for it: the right password always
// gets its turn.
//
// The first kFreeWrong checks of an account run at once. After kFreeWrong wrong
// passwords in a row (checks under way count as wrong until they are done) the
// checks of the account are spaced out: the next one starts kFirstDelayMs after the
// one before, and each wrong one more doubles the spacing, up to kMaxDelayMs (about
// five checks a minute). Meanwhile a check waits for its turn, held; each client
// address may have one check of the account held at a time (one more is answered
// "busy" at once), and when a turn comes it goes to the address whose last check
// of the account is the oldest, so that the owner's own login, from an address
// that has not been guessing, is next whatever the guessers send. Wrong passwords
// are forgotten kForgetSeconds after the last one. A right password clears the
// count only while the account is not being slowed down: a crowd guessing at an
// account is not given new free guesses each time the owner logs in. Instead the
// address that gave the right password is trusted with the account for
// kTrustSeconds: its checks run at once, outside the spacing, until it gives a
// wrong one.
class Lockout {
public:
    static constexpr int kFreeWrong = 5;
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kMaxDelayMs = 12000;
    static constexpr int kForgetSeconds = 60;
    static constexpr int kTrustSeconds = 600;
    // Checks held at once: for one account, for one client address (all accounts),
    // and in all. One more is answered "busy" at once.
    static constexpr int kHeldPerAccount = 32;
    static constexpr int kHeldPerAddress = 16;
    static constexpr int kHeldInAll = 256;
    // A held check gives up (its request gets its service's "busy" answer) after
    // this: the client's watchdog waits 30 s, and the hash after the turn may wait too.
    static constexpr int kHoldLimitMs = 20000;
    using Clock = std::chrono::steady_clock;

    // The spacing after the nth wrong password in a row (0 below kFreeWrong).
    static Clock::duration delayAfter(int wrong);

    // The gate whose wait hook a held check calls and whose stop ends the holding.
    explicit Lockout(HashGate *gate = nullptr) : m_gate(gate) {}

    enum class Admission {
        Now,  // the check may run now; it is under way until done()
        Held, // the check waits for its turn (turn())
        Busy, // no place to wait: answered "busy" at once, unchecked
    };
    struct Ticket {
        Admission admission = Admission::Busy;
        long long id = 0;     // of a held check
        bool suspect = false; // the account has wrong passwords or checks under way
    };
    Ticket admit(const std::string &account, const std::string &address);
    // For a held check: true when its turn has come (it is then under way until
    // done()); otherwise *next tells when to ask again at the latest.
    bool turn(long long id, Clock::time_point *next = nullptr);
    // A held check that gives up.
    void withdraw(long long id);
    // The outcome of a check under way (none: it did not happen).
    void done(const std::string &account, const std::string &address, std::optional<bool> right);

    // Holds the calling thread until the turn of a held check. Throws
    // ServiceStopping (Http.h) when the gate stops or after kHoldLimitMs.
    void waitTurn(long long id);

    int held() const;
    // For the tests: the clock the counts and delays go by. Waiters held by
    // waitTurn look again when wake() is called.
    void setClock(std::function<Clock::time_point()> clock);
    void wake();

private:
    struct Held {
        long long id;
        std::string address;
    };
    struct Entry {
        int wrong = 0;
        int checking = 0;
        Clock::time_point lastWrong;
        Clock::time_point nextAt; // the earliest start of the next check while slowed down
        std::vector<Held> held;   // in the order they came
        std::map<std::string, Clock::time_point> served;  // address → its last check's start
        std::map<std::string, Clock::time_point> trusted; // address → until when it is trusted
    };
    Clock::time_point now() const { return m_clock ? m_clock() : Clock::now(); }
    // Under m_mutex.
    void forgetOld(Clock::time_point now);
    void refresh(Entry &e, Clock::time_point now);
    bool turnLocked(long long id, Clock::time_point *next);
    void withdrawLocked(long long id);
    void eraseIfUnused(const std::string &account);

    HashGate *const m_gate;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Entry> m_accounts;
    std::map<long long, std::string> m_heldAccount; // held check → its account
    std::map<std::string, int> m_heldPerAddress;
    int m_heldCount = 0;
    long long m_nextId = 1;
    std::function<Clock::time_point()> m_clock;
};

// One check of an account: admitted at once or after its turn (the constructor
// holds the thread meanwhile), its outcome told by outcome(), done() when it goes.
// Throws ServiceStopping when it could not be admitted (the client address has a
// check of the account held already, too many are held, or the server stops).
class LockoutCheck {
public:
    LockoutCheck(Lockout &lockout, std::string account, const std::string &address);
    ~LockoutCheck() { m_lockout.done(m_account, m_address, m_right); }
    LockoutCheck(const LockoutCheck &) = delete;
    LockoutCheck &operator=(const LockoutCheck &) = delete;
    bool suspect() const { return m_suspect; }
    void outcome(bool right) { m_right = right; }

private:
    Lockout &m_lockout;
    const std::string m_account;
    const std::string m_address;
    bool m_suspect = false;
    std::optional<bool> m_right;
};

// How fast one sender may post: kBurst posts at once, then one every
// kSecondsPerPost (a bucket of kBurst tokens refilled at that pace). A post past
// that is refused. The sender is a forum nickname, or a client address.
class PostPace {
public:
    static constexpr int kBurst = 10;
    static constexpr int kSecondsPerPost = 6;
    using Clock = std::chrono::steady_clock;

    // True, and the post counted, when the sender (its key) may post now.
    bool take(const std::string &sender);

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
