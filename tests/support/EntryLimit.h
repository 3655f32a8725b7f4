#pragma once

#include <QDeadlineTimer>

// The end of this run's time: its CTest entry's limit (VESTORIA_TEST_LIMIT seconds,
// as the entry is given it; 300 when the run was started by hand), counted from the
// start of the run, less kReportSeconds in which a test that waited until then says
// what it waited for and stops what it started. A test waits up to this, not for a
// fixed time, for work that a busy machine can starve (a server's start, a password
// hash at its full cost): on a loaded machine the work takes what it takes, and a
// regression still fails before CTest ends the run.
namespace vst::test {

constexpr int kReportSeconds = 10;
QDeadlineTimer entryDeadline();
// What is left of entryDeadline() in milliseconds, at least one second (so that a
// step after the end still fails on its own, not at once).
int entryTimeLeftMs();

} // namespace vst::test
