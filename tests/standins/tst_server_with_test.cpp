#include "StandinServer.h"
#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

using vst::test::StandinServer;

namespace {

// Whether a process runs (a process that ended but is not yet reaped does not).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

} // namespace

// The stand-in server that a test starts ends with that test: a test that crashes
// while the server runs is reported at once, and leaves nothing of the server
// running.
class TestServerWithTest : public QObject {
    Q_OBJECT

private slots:
    void aCrashedTestTakesItsServerAlong()
    {
        if (qEnvironmentVariableIsSet("VESTORIA_CRASH_WITH_SERVER")) {
            // The test program run again: it starts a server, says which processes
            // it runs as, and crashes.
            StandinServer server;
            QString error;
            if (!server.start(&error)) {
                std::fprintf(stderr, "no server: %s\n", qPrintable(error));
                std::_Exit(3);
            }
            QByteArray line = "server " + QByteArray::number(server.processId());
            for (const qint64 helper : standins_test::hashingHelpers(server.processId()))
                line += ' ' + QByteArray::number(helper);
            std::fprintf(stderr, "%s\n", line.constData());
            std::fflush(stderr);
            std::abort();
        }
        // The program's error output is a pipe read here, as the test runner reads it.
        int errorPipe[2];
        QVERIFY(::pipe2(errorPipe, O_CLOEXEC) == 0);
        auto closeRead = qScopeGuard([&] { ::close(errorPipe[0]); });
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESTORIA_CRASH_WITH_SERVER"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int writeEnd = errorPipe[1];
        program.setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDERR_FILENO);
            const rlimit noCore{0, 0}; // the crash leaves no core file
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("tst_server_with_test"), QStringLiteral("aCrashedTestTakesItsServerAlong")});
        ::close(errorPipe[1]);
        QVERIFY(program.waitForStarted(vst::test::entryTimeLeftMs()));

        // Its output up to the line naming the server (the server's first start may
        // take long), then its end: the pipe ends once no process holds it open (the
        // entry's time is its limit).
        QByteArray output;
        QList<qint64> processes;
        bool ended = false;
        for (const QDeadlineTimer deadline = vst::test::entryDeadline(); !deadline.hasExpired();) {
            pollfd fd{errorPipe[0], POLLIN, 0};
            if (::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(errorPipe[0], buffer, sizeof buffer);
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            output.append(buffer, got);
            const qsizetype at = output.indexOf("server ");
            if (processes.isEmpty() && at >= 0 && output.indexOf('\n', at) > at) {
                for (const QByteArray &pid : output.mid(at + 7, output.indexOf('\n', at) - at - 7).split(' '))
                    processes << pid.toLongLong();
            }
        }
        // A server left running is ended here, so that a failure leaves nothing behind.
        auto endLeftovers = qScopeGuard([&] {
            for (const qint64 pid : processes)
                if (pid > 0 && running(pid))
                    ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY2(!processes.isEmpty() && processes.first() > 0, output.constData());
        QVERIFY(program.waitForFinished(vst::test::entryTimeLeftMs()));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QVERIFY2(ended, "the error output stayed open after the test crashed");
        for (const qint64 pid : processes)
            VST_TRY_VERIFY(!running(pid));
    }
};

VESTORIA_TEST(TestServerWithTest)
#include "tst_server_with_test.moc"
