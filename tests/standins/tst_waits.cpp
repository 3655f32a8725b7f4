#include "EntryLimit.h"
#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <csignal>
#include <thread>

using namespace standins_test;

// What the tests' client waits for. A busy machine can starve a password hash for
// minutes; a test waits for the hash to be done up to the end of its own time, not
// for a fixed time shorter than that.
class TestWaits : public QObject {
    Q_OBJECT

private slots:
    // The server's password helpers held stopped for longer than a minute, as a
    // starved one is, while a store account is made: the client gets its answer
    // when they go on, and the account is there.
    void anAccountWhoseHashIsHeldUpIsAwaited()
    {
        StandinServer server;
        server.setLightHashes(true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const QList<qint64> helpers = hashingHelpers(server.processId());
        QVERIFY(!helpers.isEmpty());
        const auto goOn = [&] {
            for (qint64 helper : helpers)
                ::kill(pid_t(helper), SIGCONT);
        };
        const auto released = qScopeGuard(goOn);
        for (qint64 helper : helpers)
            QCOMPARE(::kill(pid_t(helper), SIGSTOP), 0);

        const Form login = {{QStringLiteral("texto_un"), QStringLiteral("patient.shop")},
                            {QStringLiteral("texto_ps"), QStringLiteral("patient-pass")}};
        QString key;
        std::atomic<bool> answered{false};
        std::thread client([&] {
            key = openShop(server, login, QStringLiteral("Patient"));
            answered = true;
        });
        const auto joined = qScopeGuard([&] {
            goOn();
            if (client.joinable())
                client.join();
        });
        // Longer than the fixed minute the client gave an answer before; the time
        // held is the subject here. The test's own time is far longer.
        constexpr int kHeldMs = 65000;
        QVERIFY(vst::test::entryDeadline().remainingTime() > 2 * kHeldMs);
        for (QDeadlineTimer held(kHeldMs); !held.hasExpired() && !answered;)
            QTest::qWait(200);
        QVERIFY2(!answered, "answered while no helper could hash");
        goOn();
        client.join();
        QVERIFY2(key.toLongLong() > 0, qPrintable(key));
        const Xml in(post(server, QStringLiteral("/orbel/tienda_consulta.php?nada=1"), login).body);
        QCOMPARE(in.value("tienda_pk"), key);
    }
};

VESTORIA_TEST(TestWaits)
#include "tst_waits.moc"
