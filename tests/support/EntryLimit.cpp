/*
 * Keeps the state behind the entry clock in one singleton, Entry. startEntryClock sets the report
 * deadline and the watchdog's end from the limit, less the time the process has already run, and
 * starts a watchdog thread that sleeps on a condition variable until that end. Each WaitUnderWay
 * registers itself with Entry on construction and unregisters on destruction, under its mutex;
 * Entry keeps the waits under way in begin order and remembers the last one that ended. If the
 * watchdog wakes on time rather than on Entry's destruction, it prints a Qt Test style failure
 * naming the class, test and waits, then ends the process with status 1.
 */
#include "EntryLimit.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vst::test {
namespace {

using Clock = std::chrono::steady_clock;

// One registered wait: the id returned to its WaitUnderWay, what it waits for and where, the test
// running when it began, and its start time; ended is set only on the copy kept as the last ended.
struct Wait {
    int id = 0;
    std::string what;
    std::string file;
    unsigned line = 0;
    std::string test; // the test function, with its row
    Clock::time_point since;
    Clock::time_point ended;
};

// How long this process has run, by the kernel's count since its start (the
// loading of its libraries included): CTest's limit counts from there.
std::chrono::milliseconds sinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    // The command name sits in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    // The fields after the command's name, from the third (its state) on; the
    // start time, in clock ticks since boot, is the 22nd.
    std::istringstream fields(text.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    unsigned long long startTicks = 0;
    timespec now{};
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!(fields >> startTicks) || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return {};
    // Every failure above returns zero, so nothing is subtracted. Example: boot clock at 5000 s,
    // start at 499000 ticks at 100 per second (4990 s) gives 10000 ms; the clamp keeps the result
    // between 0 and 60 s whatever the reading.
    const long long ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1'000'000
                         - (long long)(startTicks * 1000 / (unsigned long long)ticksPerSecond);
    return std::chrono::milliseconds(std::clamp<long long>(ms, 0, 60'000));
}

// Gives "function(tag)", or "function()" when there is no data row, and an empty string outside
// any test function.
std::string testName()
{
    const char *function = QTest::currentTestFunction();
    if (!function)
        return {};
    std::string name = function;
    name += '(';
    if (const char *tag = QTest::currentDataTag())
        name += tag;
    name += ')';
    return name;
}

class Entry {
public:
    static Entry &instance()
    {
        static Entry entry;
        return entry;
    }

    // Example: a limit of 300 s and 2 s already run put the deadline 288 s from now and the
    // watchdog's end 294 s from now; left never gives less than one second.
    void start()
    {
        bool given = false;
        const int limit = qEnvironmentVariableIntValue("VESTORIA_TEST_LIMIT", &given);
        // An unset, unparsable, zero or negative value falls back to 300 seconds.
        m_limitSeconds = given && limit > 0 ? limit : 300;
        const auto run = sinceProcessStart();
        const auto left = [&](int lessSeconds) {
            return std::max(std::chrono::milliseconds(std::chrono::seconds(m_limitSeconds - lessSeconds)) - run,
                            std::chrono::milliseconds(1000));
        };
        m_deadline = QDeadlineTimer(left(kReportSeconds).count());
        m_watchdogEnd = Clock::now() + left(kWatchdogSeconds);
        m_process = ::getpid();
        m_watchdog = std::thread([this] { watch(); });
    }

    ~Entry()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
        if (!m_watchdog.joinable())
            return;
        // A forked child that ends through exit() has no watchdog thread of its own.
        if (::getpid() == m_process)
            m_watchdog.join();
        else
            m_watchdog.detach();
    }

    QDeadlineTimer deadline() const { return m_deadline; }

    void setClass(const char *name)
    {
        const std::lock_guard lock(m_mutex);
        m_class = name ? name : "";
    }

    // The wait is built outside the lock. Ids rise from 1 and are never reused, and waits from
    // every thread share one vector in the order they began.
    int begin(const char *what, const std::source_location &where)
    {
        Wait wait;
        wait.what = what ? what : "";
        wait.file = where.file_name();
        wait.line = where.line();
        wait.test = testName();
        wait.since = Clock::now();
        const std::lock_guard lock(m_mutex);
        wait.id = ++m_lastId;
        m_waits.push_back(std::move(wait));
        return m_lastId;
    }

    // An unknown or already ended id is ignored; the ended wait replaces the previous last-ended
    // one.
    void end(int id)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_waits.begin(), m_waits.end(), [id](const Wait &w) { return w.id == id; });
        if (it == m_waits.end())
            return;
        m_lastEnded = std::move(*it);
        m_lastEnded.ended = Clock::now();
        m_anyEnded = true;
        m_waits.erase(it);
    }

private:
    Entry() = default;

    // Gives e.g. "'ready' (tst_x.cpp:42)", or "a state (tst_x.cpp:42)" when no text was given.
    static std::string describe(const Wait &wait)
    {
        std::string text = wait.what.empty() ? std::string("a state") : "'" + wait.what + "'";
        return text + " (" + wait.file + ":" + std::to_string(wait.line) + ")";
    }

    static long long secondsSince(Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count();
    }

    // The predicate returns at once if the destructor already set m_over before this wait began.
    // The lock stays held through the report, so no wait can begin or end while it is written.
    void watch()
    {
        std::unique_lock lock(m_mutex);
        if (m_ended.wait_until(lock, m_watchdogEnd, [this] { return m_over; }))
            return;
        // Said as Qt Test says a failure, in the run's output, then the run ends as
        // failed: CTest would kill it without a word in a few seconds.
        std::string test = !m_waits.empty() ? m_waits.back().test : testName();
        if (test.empty())
            test = "(outside any test function)";
        std::string text = "FAIL!  : " + m_class + "::" + test + " The entry's time (" + std::to_string(m_limitSeconds)
                           + " s) is nearly out and the run still goes: ";
        if (!m_waits.empty()) {
            text += "still waiting for " + describe(m_waits.back()) + ", for "
                    + std::to_string(secondsSince(m_waits.back().since)) + " s";
            // Skips the innermost wait, already described, and names the enclosing ones outward.
            for (auto outer = m_waits.rbegin() + 1; outer != m_waits.rend(); ++outer)
                text += ", within the wait for " + describe(*outer);
        } else if (m_anyEnded) {
            text += "in no wait; the last, for " + describe(m_lastEnded) + ", ended "
                    + std::to_string(secondsSince(m_lastEnded.ended)) + " s ago";
        } else {
            text += "in no wait, and none came before";
        }
        text += "\n";
        // Flushing first puts buffered test output ahead of the report.
        std::fflush(stdout);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        // _Exit runs no static destructors, so Entry's destructor, which would lock the mutex held
        // here and join this thread, never runs.
        std::_Exit(1);
    }

    int m_limitSeconds = 300;
    // Forever until start() runs, so entryDeadline() never expires before startEntryClock().
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    Clock::time_point m_watchdogEnd;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::string m_class;
    std::vector<Wait> m_waits; // under way, the outermost first
    Wait m_lastEnded;
    bool m_anyEnded = false;
    int m_lastId = 0;
    pid_t m_process = 0;
    std::thread m_watchdog; // last: it starts once the rest is made
};

} // namespace

QDeadlineTimer entryDeadline()
{
    return Entry::instance().deadline();
}

int entryTimeLeftMs()
{
    // remainingTime() gives -1 for a Forever deadline and 0 once expired; both clamp to 1000.
    return static_cast<int>(
        std::clamp<qint64>(entryDeadline().remainingTime(), 1000, std::numeric_limits<int>::max()));
}

void startEntryClock()
{
    Entry::instance().start();
}

void setEntryClass(const char *className)
{
    Entry::instance().setClass(className);
}

// Removal is by id, so several waits may end in any order.
WaitUnderWay::WaitUnderWay(const char *what, std::source_location where)
    : m_id(Entry::instance().begin(what, where))
{
}

WaitUnderWay::~WaitUnderWay()
{
    Entry::instance().end(m_id);
}

} // namespace vst::test
