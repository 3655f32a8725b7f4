#include "StandinsTestUtil.h"
#include "TestMain.h"

#include "BodyBudget.h"
#include "Http.h"
#include "Server.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using vst::test::StandinServer;
using standins_test::rawConnection;
using standins_test::readFrom;
using standins_test::sendAll;
using standins_test::serverHasRead;

namespace {

// The pace the server holds bodies to in these tests (--body-rate, --body-slack),
// and the time it gives a head (--read-timeout): an upload at a few times the rate
// lasts longer than that time.
constexpr int kRate = 16 * 1024;
constexpr int kSlackSeconds = 5;
constexpr int kHeadSeconds = 2;
// The rate a body must keep when none is given, as the server documents it.
constexpr int kDefaultRate = 4 * 1024;

// The servers of the pace rows, by name: their arguments and the time each gives a head.
struct PacedServer {
    QStringList arguments;
    int headSeconds;
};
PacedServer pacedServer(const QString &name)
{
    const QString head = QStringLiteral("--read-timeout"), rate = QStringLiteral("--body-rate"),
                  slack = QStringLiteral("--body-slack");
    if (name == QLatin1String("paced"))
        return {{head, QString::number(kHeadSeconds), rate, QString::number(kRate), slack, QString::number(kSlackSeconds)},
                kHeadSeconds};
    // The default rate, with a slack of 4 s.
    if (name == QLatin1String("default rate"))
        return {{head, QString::number(kHeadSeconds), slack, QStringLiteral("4")}, kHeadSeconds};
    // The default rate, with a slack (10 s) well past the HTTP library's own limit on
    // a silent connection before a body (the time for a head, 3 s, and 3 s more).
    return {{head, QStringLiteral("3"), slack, QStringLiteral("10")}, 3};
}

// The status of a raw answer, 0 for none.
int statusIn(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.") && answer.size() >= 12 ? answer.mid(9, 3).toInt() : 0;
}

QByteArray uploadHead(qint64 length, const QByteArray &type = standins_test::kUploadContentType)
{
    return "POST /orbel/subir.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// Sends the request on fd as a link of `rate` bytes a second would (its head at
// once, then what is due every 20 ms; a sender that fell behind catches up, as a
// link's buffer would), stopping after `stopAt` bytes of it (-1: all), while reading
// what the server answers: the answer (read until the server closes, or the
// entry's time is up), and how much of the request was sent.
struct Sent {
    standins_test::RawAnswer answer;
    qint64 sent = 0;
};
Sent sendAtRate(int fd, const QByteArray &request, qint64 headBytes, int rate, qint64 stopAt = -1)
{
    Sent out;
    const qint64 last = stopAt < 0 ? request.size() : std::min<qint64>(stopAt, request.size());
    QElapsedTimer clock;
    clock.start();
    // A server that takes nothing fails the test when the entry's time is up.
    for (const QDeadlineTimer limit = vst::test::entryDeadline(); out.sent < last && !limit.hasExpired();) {
        const qint64 due = std::min(last, headBytes + clock.elapsed() * rate / 1000);
        if (due > out.sent) {
            const ssize_t n = ::send(fd, request.constData() + out.sent, size_t(due - out.sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break; // the server closed: its answer is read below
            out.sent += std::max<ssize_t>(n, 0);
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1)
            break; // an answer (or the end) before the request's
    }
    out.answer = readFrom(fd, vst::test::entryDeadline());
    return out;
}

} // namespace

// Uploads from slow links: a body is held to a pace, not to a time from its
// connection's opening; one that falls behind, or gives way to another, is answered
// with a status the client reads before its connection is closed.
class TestSlowUploads : public QObject {
    Q_OBJECT

private slots:
    // A picture upload from a link of `rate` bytes a second, `seconds` long at that
    // rate, to a server holding bodies to a pace (pacedServer). Kept at four times
    // the pace, it is stored byte for byte though it takes twice the time for a head
    // and longer than the slack; at a quarter of it, or silent after half of it, it
    // is answered 408 as it falls behind, long before its end, and its connection
    // closed. The same holds for the default rate (4 KB a second) with the slack
    // that --body-slack gives, and for a body in chunks that stalls.
    void anUploadIsHeldToItsPace_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("silentAfter"); // the share of the body sent before silence (1: none)
        QTest::addColumn<bool>("inChunks");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("item"); // the picture's number: each row its own
        const QString paced = QStringLiteral("paced");
        const QString byDefault = QStringLiteral("default rate");
        const QString longSlack = QStringLiteral("long slack");
        QTest::newRow("at four times the rate, past the slack")
            << paced << kRate * 4 << double(kSlackSeconds + 2) << 1.0 << false << 200 << 1;
        QTest::newRow("at a quarter of the rate") << paced << kRate / 4 << 30.0 << 1.0 << false << 408 << 2;
        QTest::newRow("at four times the rate, then silent after half")
            << paced << kRate * 4 << double(kHeadSeconds * 2) << 0.5 << false << 408 << 3;
        QTest::newRow("at twice the default rate, past the slack")
            << byDefault << kDefaultRate * 2 << 8.0 << 1.0 << false << 200 << 4;
        QTest::newRow("at half the default rate") << byDefault << kDefaultRate / 2 << 20.0 << 1.0 << false << 408 << 5;
        QTest::newRow("in chunks, silent after a second")
            << longSlack << kDefaultRate * 4 << 2.0 << 0.5 << true << 408 << 6;
    }

    void anUploadIsHeldToItsPace()
    {
        QFETCH(QString, server);
        QFETCH(int, rate);
        QFETCH(double, seconds);
        QFETCH(double, silentAfter);
        QFETCH(bool, inChunks);
        QFETCH(int, status);
        QFETCH(int, item);
        // One server for the rows of each pace, with its store account.
        const PacedServer settings = pacedServer(server);
        auto &[paced, key] = m_paced[server];
        if (!paced) {
            paced = std::make_unique<StandinServer>();
            paced->setLightHashes(true);
            paced->setExtraArguments(settings.arguments);
            QVERIFY(paced->start());
            const standins_test::Form login = {{QStringLiteral("texto_un"), QStringLiteral("slow.link")},
                                               {QStringLiteral("texto_ps"), QStringLiteral("slow-link-pass")}};
            key = standins_test::openShop(*paced, login, QStringLiteral("Slow link"));
        }
        QVERIFY2(key.toLongLong() > 0, qPrintable(key));

        const QByteArray name = "tienda_" + key.rightJustified(8, QLatin1Char('0')).toUtf8() + "_item_0000000"
            + QByteArray::number(item) + ".jpg";
        const QByteArray jpeg = standins_test::pictureBytes(1, qint64(rate * seconds));
        QByteArray body = standins_test::uploadBody(name, jpeg);
        QByteArray head = uploadHead(body.size());
        if (inChunks) {
            head.replace("Content-Length: " + QByteArray::number(body.size()), "Transfer-Encoding: chunked");
            QByteArray chunks;
            for (qsizetype at = 0; at < body.size(); at += 4096)
                chunks += QByteArray::number(body.mid(at, 4096).size(), 16) + "\r\n" + body.mid(at, 4096) + "\r\n";
            body = chunks + "0\r\n\r\n";
        }
        const int fd = rawConnection(*paced);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QElapsedTimer clock;
        clock.start();
        const Sent sent = sendAtRate(fd, head + body, head.size(), rate,
                                     silentAfter < 1 ? head.size() + qint64(double(body.size()) * silentAfter) : -1);
        QVERIFY2(sent.answer.closed, sent.answer.bytes.left(300).constData());
        QCOMPARE(statusIn(sent.answer.bytes), status);
        const auto stored = standins_test::get(*paced, QStringLiteral("/orbel/archivos/") + QString::fromLatin1(name));
        if (status == 200) {
            QVERIFY2(clock.elapsed() > settings.headSeconds * 1000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(stored.body == jpeg);
        } else {
            QVERIFY2(sent.sent < head.size() + body.size(), qPrintable(QString::number(sent.sent)));
            QVERIFY(stored.status != 200 || stored.body != jpeg);
        }
    }

    // The bytes in all are held by stalled 8 MB uploads (from three addresses, four
    // each, at a pace the server lets through: its slack made long). The innocent
    // client's 1 MB upload takes the room of one of them, which gave way: that
    // client is answered "busy" (503) at once, though its body is not sent whole, and
    // the others are not answered.
    void anUploadThatGaveWayIsAnsweredBusy()
    {
        StandinServer server;
        server.setLightHashes(true);
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600"), QStringLiteral("--body-slack"),
                                  QStringLiteral("600")});
        QVERIFY(server.start());
        const standins_test::Form login = {{QStringLiteral("texto_un"), QStringLiteral("innocent.shop")},
                                           {QStringLiteral("texto_ps"), QStringLiteral("innocent-pass")}};
        const QString key = standins_test::openShop(server, login, QStringLiteral("Innocent"));
        QVERIFY2(key.toLongLong() > 0, qPrintable(key));

        constexpr qint64 kMaxBody = vst::standins::kMaxBodyBytes;
        const int each = int(vst::standins::kBodyBytesPerAddress / kMaxBody);
        const int addresses = int(vst::standins::kBodyBytesInAll / vst::standins::kBodyBytesPerAddress);
        std::vector<int> stalled;
        const auto closing = qScopeGuard([&stalled] {
            for (int fd : stalled)
                ::close(fd);
        });
        const QByteArray almost = uploadHead(kMaxBody, "multipart/form-data; boundary=b") + QByteArray(kMaxBody - 1, 'a');
        for (int a = 0; a < addresses; ++a) {
            const QByteArray from = "127.0.0." + QByteArray::number(a + 2);
            for (int i = 0; i < each; ++i) {
                stalled.push_back(rawConnection(server, from.constData()));
                QVERIFY(stalled.back() >= 0 && sendAll(stalled.back(), almost));
            }
        }
        // Read by the server, and slow by now (no byte for kSlowBodyTime).
        QVERIFY(serverHasRead(server));
        QTest::qWait(int(vst::standins::kSlowBodyTime.count()) + 500);

        const QByteArray name = "tienda_" + key.rightJustified(8, QLatin1Char('0')).toUtf8() + "_item_00000001.jpg";
        const QByteArray jpeg = standins_test::pictureBytes(1, 1024 * 1024);
        const auto stored = StandinServer::fetch(server.url(QStringLiteral("/orbel/subir.php")), "POST",
                                                 standins_test::uploadBody(name, jpeg), standins_test::kUploadContentType);
        QVERIFY2(stored.status == 200, stored.body.left(200).constData());

        // The one that gave way reads its answer; the others stay unanswered (each
        // looked at for 100 ms once the answer is there: that window is the check).
        std::vector<pollfd> polls;
        for (int fd : stalled)
            polls.push_back({fd, POLLIN, 0});
        for (const QDeadlineTimer answered = vst::test::entryDeadline(); !answered.hasExpired();)
            if (::poll(polls.data(), polls.size(), 100) > 0)
                break;
        int busy = 0;
        int unanswered = 0;
        for (int fd : stalled) {
            const auto got = readFrom(fd, QDeadlineTimer(100), 12);
            if (got.bytes.isEmpty() && !got.closed)
                ++unanswered;
            else if (statusIn(got.bytes) == 503)
                ++busy;
        }
        QCOMPARE(busy, 1);
        QCOMPARE(unanswered, int(stalled.size()) - 1);
    }

    // A head still to come whole when the time for it is up is answered 408 before
    // its connection closes; a connection that has begun no request (new, or idle
    // after an answer) is closed with nothing more sent.
    void aHeadTooSlowIsAnswered408_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<int>>("statuses"); // of the answers, in order
        QTest::newRow("head cut short") << QByteArray("GET /orbel/archivos/x.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
                                        << QList<int>{408};
        QTest::newRow("only the request line") << QByteArray("GET /orbel/archivos/x.jpg HTTP/1.1\r\n")
                                                << QList<int>{408};
        QTest::newRow("nothing sent") << QByteArray() << QList<int>{};
        QTest::newRow("idle after an answer")
            << QByteArray("GET /orbel/archivos/x.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << QList<int>{404};
    }

    void aHeadTooSlowIsAnswered408()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QList<int>, statuses);
        if (!m_heads) {
            m_heads = std::make_unique<StandinServer>();
            m_heads->setLightHashes(true);
            m_heads->setExtraArguments({QStringLiteral("--read-timeout"), QString::number(kHeadSeconds)});
            QString error;
            QVERIFY2(m_heads->start(&error), qPrintable(error));
        }
        const int fd = rawConnection(*m_heads);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sent.isEmpty() || sendAll(fd, sent));
        const standins_test::RawAnswer answer = standins_test::readUntilClosed(fd);
        QVERIFY2(answer.closed, answer.bytes.left(300).constData());
        QList<int> got;
        for (qsizetype at = 0; (at = answer.bytes.indexOf("HTTP/1.1 ", at)) >= 0; at += 9)
            got.append(statusIn(answer.bytes.mid(at)));
        QCOMPARE(got, statuses);
    }

private:
    std::unique_ptr<StandinServer> m_heads;
    // By name (pacedServer): the server and its shop's key.
    std::map<QString, std::pair<std::unique_ptr<StandinServer>, QString>> m_paced;
};

VESTORIA_TEST(TestSlowUploads)
#include "tst_slowuploads.moc"
