#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <thread>
#include <unistd.h>
#include <vector>

using vst::test::StandinServer;
using standins_test::rawConnection;
using standins_test::readUntilClosed;
using standins_test::sendAll;

namespace {

constexpr qint64 kMaxBody = 8 * 1024 * 1024; // the largest body the server takes

// Sends a whole request from `from` and reads until the server closes, within
// timeoutMs in all; the answer's status, 0 for none.
int statusOf(const StandinServer &server, const char *from, const QByteArray &request, int timeoutMs = 20000)
{
    const int fd = rawConnection(server, from, 20);
    if (fd < 0)
        return 0;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (!sendAll(fd, request))
        return 0;
    const QByteArray answer = readUntilClosed(fd, timeoutMs).bytes;
    return answer.startsWith("HTTP/1.") && answer.size() >= 12 ? answer.mid(9, 3).toInt() : 0;
}

QByteArray post(const QByteArray &path, const QByteArray &contentType, qint64 length)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// A small upload that is not multipart: refused 400 by the upload service, 503
// when the server has no room for its body.
QByteArray probe()
{
    const QByteArray body(100, 'x');
    return post("/orbel/subir.php", "text/plain", body.size()) + body;
}

// Asks with the probe from `from` until the answer is `status` or 60 s have passed
// (the server takes in the bodies before it meanwhile); the last status.
int probeUntil(const StandinServer &server, const char *from, int status)
{
    QElapsedTimer timer;
    timer.start();
    int last = 0;
    while ((last = statusOf(server, from, probe())) != status && timer.elapsed() < 60000)
        QTest::qWait(50);
    return last;
}

} // namespace

// Request bodies as a whole: the memory they may hold, per client address and in
// all, and requests that wait too long for a worker.
class TestBodies : public QObject {
    Q_OBJECT

private slots:
    // Connections that sent all but the last byte of the largest body, from
    // `addresses` addresses (127.0.0.2 up), `each` from each (one more than an
    // address's share of four, whichever of them the server drops): past an address's
    // share its next body gets "busy", past the whole the innocent client's does, and
    // the room comes back when the connections end.
    void stalledBodiesHoldABoundedShare_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("innocentStatus");
        QTest::newRow("one address past its share") << 1 << 5 << 400;
        QTest::newRow("four addresses past the whole") << 4 << 5 << 503;
    }

    void stalledBodiesHoldABoundedShare()
    {
        QFETCH(int, addresses);
        QFETCH(int, each);
        QFETCH(int, innocentStatus);
        // A server of the row's own: one whose room from a row before is still
        // coming back would refuse bodies this row counts on.
        StandinServer server;
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QVERIFY(server.start());
        std::vector<int> stalled;
        const auto closeAll = qScopeGuard([&stalled] {
            for (int fd : stalled)
                ::close(fd);
        });
        const QByteArray head = post("/orbel/subir.php", "multipart/form-data; boundary=b", kMaxBody);
        const QByteArray body(kMaxBody - 1, 'a');
        for (int a = 0; a < addresses; ++a) {
            const QByteArray from = "127.0.0." + QByteArray::number(a + 2);
            int cutShort = 0;
            for (int i = 0; i < each; ++i) {
                const int fd = rawConnection(server, from.constData());
                QVERIFY(fd >= 0);
                stalled.push_back(fd);
                // One past the share may be refused from its head and closed; every
                // other body is read whole but for its last byte, however slowly a
                // loaded machine takes it in.
                if (!sendAll(fd, head) || !sendAll(fd, body))
                    ++cutShort;
            }
            // The server holds the shares of three addresses in all; a fourth's
            // bodies are refused from their heads.
            if (a < 3)
                QVERIFY2(cutShort <= 1, qPrintable(QString::number(cutShort)));
            QCOMPARE(probeUntil(server, from.constData(), 503), 503);
        }
        QCOMPARE(statusOf(server, "127.0.0.1", probe()), innocentStatus);
        for (int fd : stalled)
            ::close(fd);
        stalled.clear();
        QCOMPARE(probeUntil(server, "127.0.0.1", 400), 400);
        QCOMPARE(probeUntil(server, "127.0.0.2", 400), 400);
    }

    // A request read whole that no worker begins within the request time gets
    // "busy" then, while the requests before it still run.
    void aRequestNotBegunInTimeIsBusy()
    {
        StandinServer server;
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("2")});
        QVERIFY(server.start());
        const QString held = QStringLiteral("/foro/foro.php");
        // The four requests that one address (127.0.0.2) may run at once, held at work.
        QVERIFY(server.setFault(held, QStringLiteral("working")));
        std::vector<std::thread> clients;
        std::vector<int> statuses(4, -1);
        for (size_t i = 0; i < statuses.size(); ++i)
            clients.emplace_back([&, i] {
                statuses[i] = statusOf(server, "127.0.0.2", "GET /foro/foro.php?nada=1 HTTP/1.0\r\n\r\n", 60000);
            });
        const auto joinAll = qScopeGuard([&] {
            server.resetControls();
            for (auto &t : clients)
                t.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(server.heldRequests(held), 4, 30000);
        // The fifth waits for its address's turn, and is refused when its time is up
        // (the test controls are asked from another address).
        QCOMPARE(statusOf(server, "127.0.0.2", probe(), 20000), 503);
        QCOMPARE(server.heldRequests(held), 4);
        QVERIFY(server.resetControls());
        for (auto &t : clients)
            t.join();
        clients.clear();
        for (int status : statuses)
            QCOMPARE(status, 200);
        QCOMPARE(statusOf(server, "127.0.0.2", probe()), 400);
    }
};

VESTORIA_TEST(TestBodies)
#include "tst_bodies.moc"
