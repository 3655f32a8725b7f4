// A test run that outlasts its entry's time says what it waited for and ends as
// failed before CTest would kill it: a wait whose state never comes fails with the
// state named; a wait that cannot end, or a step that blocks outside any wait, is
// named by the entry's watchdog. Each case is a run of this program of its own,
// with a short limit, watched as CTest watches an entry.

#include "EntryLimit.h"
#include "TestMain.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

// The limit the runs are given, in seconds: their waits end kReportSeconds before
// it, their watchdog kWatchdogSeconds before it.
constexpr int kChildLimit = vst::test::kReportSeconds + 5;
const char *const kChildSwitch = "VESTORIA_ENTRY_LIMIT_CHILD";

bool neverTrue()
{
    static const bool never = false;
    return never;
}

} // namespace

// The runs' tests: each waits for ever in its own way. Run only as a child of
// TestEntryLimit (kChildSwitch set): in a run of every class they skip.
class EntryLimitChild : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (qEnvironmentVariableIsEmpty(kChildSwitch))
            QSKIP("run by tst_entry_limit with a short limit");
    }

    void aStateThatNeverComes() { VST_TRY_VERIFY(neverTrue()); }

    void aWaitWhoseCheckBlocks()
    {
        QSemaphore never;
        QVERIFY(vst::test::waitFor([&] { return never.tryAcquire(1, 3'600'000); }, "the semaphore never released"));
    }

    void aStepThatBlocksOutsideAnyWait()
    {
        VST_TRY_VERIFY(!neverTrue()); // a wait that ends at once comes first
        QSemaphore never;
        never.acquire();
    }
};

static const bool childRegistered = [] {
    vst::test::registerTest("tst_entry_limit_child.cpp", [] { return new EntryLimitChild; });
    return true;
}();

class TestEntryLimit : public QObject {
    Q_OBJECT

private slots:
    void aRunOutOfTimeSaysWhatItWaitedFor_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("said"); // each in the run's output
        QTest::newRow("a state that never comes")
            << QStringLiteral("aStateThatNeverComes")
            << QStringList{QStringLiteral("FAIL!  : EntryLimitChild::aStateThatNeverComes()"),
                           QStringLiteral("neverTrue()")};
        QTest::newRow("a wait whose check blocks")
            << QStringLiteral("aWaitWhoseCheckBlocks")
            << QStringList{QStringLiteral("FAIL!  : EntryLimitChild::aWaitWhoseCheckBlocks()"),
                           QStringLiteral("still waiting for 'the semaphore never released' (")};
        QTest::newRow("a step that blocks outside any wait")
            << QStringLiteral("aStepThatBlocksOutsideAnyWait")
            << QStringList{QStringLiteral("FAIL!  : EntryLimitChild::aStepThatBlocksOutsideAnyWait()"),
                           QStringLiteral("in no wait; the last, for '!neverTrue()' (")};
    }
    void aRunOutOfTimeSaysWhatItWaitedFor()
    {
        QFETCH(QString, function);
        QFETCH(QStringList, said);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESTORIA_TEST_LIMIT"), QString::number(kChildLimit));
        environment.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tst_entry_limit_child"), function});
        QVERIFY2(run.waitForStarted(vst::test::entryTimeLeftMs()), qPrintable(run.errorString()));
        // Killed as CTest kills an entry at its limit, counted from its start.
        const bool ended = run.waitForFinished(int(std::max<qint64>(kChildLimit * 1000 - clock.elapsed(), 1)));
        if (!ended) {
            run.kill();
            QVERIFY(run.waitForFinished(vst::test::entryTimeLeftMs()));
        }
        const QString output = QString::fromLocal8Bit(run.readAll());
        QVERIFY2(ended, qPrintable(QStringLiteral("killed at its limit, having said:\n") + output));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
        for (const QString &words : said)
            QVERIFY2(output.contains(words), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(words, output)));
        // The file and line of the wait come with it.
        QVERIFY2(output.contains(QStringLiteral("tst_entry_limit.cpp")), qPrintable(output));
    }
};

VESTORIA_TEST(TestEntryLimit)
#include "tst_entry_limit.moc"
