#include "Fixtures.h"
#include "ProgramRun.h"
#include "TestMain.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// In a child just forked from this threaded process, with only calls that are
// safe there: makes the run folder `<prefix><its process number>-killed` as a
// run makes its own (mode 0700, locked while it runs) with a download in it,
// says so on `ready`, and waits to be killed.
[[noreturn]] void holdARunFolder(const char *prefix, int ready)
{
    char path[4096];
    size_t n = 0;
    for (; prefix[n] != '\0' && n < sizeof path - 32; ++n)
        path[n] = prefix[n];
    char digits[16];
    int count = 0;
    for (pid_t pid = getpid(); pid > 0; pid /= 10)
        digits[count++] = char('0' + pid % 10);
    while (count > 0)
        path[n++] = digits[--count];
    for (const char c : "-killed") // with its terminating zero
        path[n++] = c;
    if (mkdir(path, 0700) != 0)
        _exit(1);
    const int folder = open(path, O_RDONLY | O_DIRECTORY);
    if (folder < 0 || flock(folder, LOCK_EX) != 0)
        _exit(1);
    const int file = openat(folder, "amazon_temporal_01.jpg", O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (file < 0 || write(file, "\xFF\xD8\xFF", 3) != 3 || write(ready, "r", 1) != 1)
        _exit(1);
    for (;;)
        pause();
}

} // namespace

// The program's start removes the run folders of runs that are gone (a run
// killed outright leaves its own behind, downloads and all), even a start that
// never needs a run folder of its own, and keeps those whose run still holds
// its lock.
class TestRunFolders : public QObject {
    Q_OBJECT

private slots:
    void theStartRemovesTheFoldersOfRunsThatAreGone()
    {
        const QString temp = vst::test::newFolder(u"temp"_s);
        const QString runs = temp + u"/vestoria-"_s + QString::number(getuid());
        QVERIFY(QDir().mkdir(runs));
        QVERIFY(QFile::setPermissions(runs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        // A run killed while it held its folder.
        int ready[2];
        QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
        const QByteArray prefix = QFile::encodeName(runs + u"/run-"_s);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0)
            holdARunFolder(prefix.constData(), ready[1]);
        close(ready[1]);
        bool reaped = false;
        const auto reap = qScopeGuard([&] {
            close(ready[0]);
            if (!reaped) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        });
        char said = 0;
        // A byte once the folder is made; the read ends without one when the
        // child failed and ended.
        QCOMPARE(read(ready[0], &said, 1), ssize_t(1));
        QCOMPARE(kill(child, SIGKILL), 0);
        QCOMPARE(waitpid(child, nullptr, 0), child);
        reaped = true;
        const QString killed = runs + u"/run-%1-killed"_s.arg(child);
        QVERIFY(QFileInfo::exists(killed + u"/amazon_temporal_01.jpg"_s));

        // A run whose process number means nothing here (a sandbox's), but which
        // still holds its folder's lock.
        const QString locked = runs + u"/run-2147483001-locked"_s;
        QVERIFY(QDir().mkdir(locked));
        QFile download(locked + u"/amazon_temporal_01.jpg"_s);
        QVERIFY(download.open(QIODevice::WriteOnly));
        download.close();
        const int held = open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(held >= 0);
        const auto release = qScopeGuard([held] { close(held); });
        QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);

        // A start that opens the main window and quits: no step of it makes a
        // run folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"VESTORIA_APP_DIR"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TMPDIR"_s, temp);
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));
        env.insert(u"VESTORIA_TEST_STEPS"_s, u"welcome,quit"_s);
        vst::test::ProgramRun run(env);
        QProcess &program = run.process;
        QVERIFY2(run.started(), qPrintable(program.errorString()));
        // Looked at while it runs: a folder of its own would go with its end.
        const QString ours = u"run-%1-*"_s.arg(program.processId());
        QStringList made;
        QVERIFY(vst::test::waitFor(
            [&] {
                made += QDir(runs).entryList({ours}, QDir::AllEntries | QDir::Hidden);
                return program.state() == QProcess::NotRunning;
            },
            "the program's end"));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(u"status %1:\n"_s.arg(program.exitCode()) + err));
        QVERIFY2(program.readAllStandardOutput().contains("step done quit\n"), qPrintable(err));
        made.removeDuplicates();
        QVERIFY2(made.isEmpty(), qPrintable(u"it made a run folder: "_s + made.join(u", "_s)));

        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(QFileInfo::exists(locked + u"/amazon_temporal_01.jpg"_s));
        QCOMPARE(QDir(runs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({QFileInfo(locked).fileName()}));
    }
};

VESTORIA_TEST(TestRunFolders)
#include "tst_run_folders.moc"
