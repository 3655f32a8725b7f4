#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <vector>

using namespace standins_test;

// Requests of one client address run a few at a time; the rest wait their turn
// while the requests of other addresses still run.
class TestTurns : public QObject {
    Q_OBJECT

private slots:
    void oneAddressRunsAtMostFourRequestsAtOnce()
    {
        constexpr int kPerAddress = 4; // the server's kWorkersPerAddress
        constexpr int kSent = kPerAddress + 2;
        StandinServer server;
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // A request on the forum is held as its service would hold it, working: its
        // worker counts among its address's while it is held.
        const QString held = QStringLiteral("/foro/foro.php");
        QVERIFY(server.setFault(held, QStringLiteral("working")));
        std::vector<int> fds;
        const auto closeAll = qScopeGuard([&fds] {
            for (int fd : fds)
                ::close(fd);
        });
        const auto send = [&](const char *from, const QByteArray &request) {
            const int fd = rawConnection(server, from);
            if (fd >= 0) {
                fds.push_back(fd);
                if (!sendAll(fd, request))
                    return -1;
            }
            return fd;
        };
        const QByteArray request = "GET /foro/foro.php?nada=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        for (int i = 0; i < kSent; ++i)
            QVERIFY(send("127.0.0.2", request) >= 0);
        // True once exactly that many are held (a count that passes it on the way
        // up or down does not stop there).
        const auto heldBecomes = [&](int count) {
            int now = -1;
            for (const QDeadlineTimer deadline = vst::test::entryDeadline(); !deadline.hasExpired(); QTest::qWait(20))
                if ((now = server.heldRequests(held)) == count)
                    return true;
            qWarning("held: %d, not %d", now, count);
            return false;
        };
        QVERIFY(heldBecomes(kPerAddress));

        // Another address is served meanwhile, and its request on the same path is
        // held beside the first address's: it ran before the two that wait their turn.
        const int other = send("127.0.0.3", "GET /weather/globalweather.asmx/GetWeather?CityName=Paris&CountryName=France "
                                            "HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QVERIFY(other >= 0);
        const auto [weather, weatherClosed] = readUntilClosed(other);
        QVERIFY2(weatherClosed && weather.startsWith("HTTP/1.1 200 "), weather.left(80).constData());
        QVERIFY(send("127.0.0.3", request) >= 0);
        QVERIFY(heldBecomes(kPerAddress + 1));

        // Let the held ones go: the two that waited run then, and are held in their
        // turn; every request is answered once the fault is gone.
        QVERIFY(server.setFault(held, QStringLiteral("working")));
        QVERIFY(heldBecomes(kSent - kPerAddress));
        QVERIFY(server.setFault(held, QStringLiteral("none")));
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] == other)
                continue;
            const auto [answer, closed] = readUntilClosed(fds[i]);
            QVERIFY2(closed && answer.startsWith("HTTP/1.1 200 "), answer.left(80).constData());
        }
    }
};

VESTORIA_TEST(TestTurns)
#include "tst_turns.moc"
