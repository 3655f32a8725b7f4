#pragma once

// The real program, as a test starts it: this build's bin/vestoria with the
// environment given, killed when the test leaves its scope while it still runs.

#include "EntryLimit.h"
#include "TestMain.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace vst::test {

class ProgramRun {
public:
    explicit ProgramRun(const QProcessEnvironment &environment, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.start(buildDir() + QStringLiteral("/bin/vestoria"), arguments);
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(entryTimeLeftMs());
        }
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Whether it started, within the entry's time.
    bool started() { return process.waitForStarted(entryTimeLeftMs()); }

    QProcess process;
};

} // namespace vst::test
