#pragma once

#include <QDeadlineTimer>

#include <source_location>

// The end of this run's time: its CTest entry's limit (VESTORIA_TEST_LIMIT seconds,
// as the entry is given it; 300 when the run was started by hand), counted from the
// start of the process (CTest counts from there too, the loading of the libraries
// included), less kReportSeconds in which a test that waited until then says what
// it waited for and stops what it started. A test waits up to this, not for a
// fixed time, for work that a busy machine can starve (a server's start, a password
// hash at its full cost): on a loaded machine the work takes what it takes, and a
// regression still fails before CTest ends the run.
//
// A run still going kWatchdogSeconds before the limit (a wait that cannot end, a
// step that blocks outside any wait, a cleanup that outlasts the report time) is
// ended by the entry's watchdog as failed, with the test function and the wait
// under way (WaitUnderWay) named, rather than killed by CTest without a word.
namespace vst::test {

constexpr int kReportSeconds = 10;
constexpr int kWatchdogSeconds = 4;
QDeadlineTimer entryDeadline();
// What is left of entryDeadline() in milliseconds, at least one second (so that a
// step after the end still fails on its own, not at once).
int entryTimeLeftMs();

// Sets the entry's time from VESTORIA_TEST_LIMIT and starts its watchdog: once,
// first thing in the test main.
void startEntryClock();
// The test class run from now on, for the watchdog's report.
void setEntryClass(const char *className);

// Marks a wait under way for as long as it lives, on the thread that waits: what
// it waits for (an expression, a state in words; null for "a state") and where
// the test waits. The watchdog's report names the waits under way, the innermost
// last, or the last one that ended when none is.
class WaitUnderWay {
public:
    explicit WaitUnderWay(const char *what, std::source_location where = std::source_location::current());
    ~WaitUnderWay();
    WaitUnderWay(const WaitUnderWay &) = delete;
    WaitUnderWay &operator=(const WaitUnderWay &) = delete;

private:
    int m_id;
};

} // namespace vst::test
