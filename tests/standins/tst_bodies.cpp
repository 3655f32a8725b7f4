#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

#include "BodyBudget.h"
#include "Http.h"
#include "Server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vst::test::StandinServer;
using standins_test::heldBy;
using standins_test::rawConnection;
using standins_test::readFrom;
using standins_test::readUntilClosed;
using standins_test::sendAll;
using standins_test::serverHasRead;
using standins_test::unreadByServer;
using standins_test::Xml;

namespace {

constexpr qint64 kMaxBody = vst::standins::kMaxBodyBytes; // the largest body the server takes

// Sends a whole request from `from` and reads until the server closes (or the
// entry's time is up); what the server sent.
QByteArray answerOf(const StandinServer &server, const char *from, const QByteArray &request)
{
    const int fd = rawConnection(server, from);
    if (fd < 0)
        return {};
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (!sendAll(fd, request))
        return {};
    return readUntilClosed(fd).bytes;
}

// The status of a raw answer, 0 for none.
int statusIn(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.") && answer.size() >= 12 ? answer.mid(9, 3).toInt() : 0;
}

// The status of the answer to a whole request, 0 for none.
int statusOf(const StandinServer &server, const char *from, const QByteArray &request)
{
    return statusIn(answerOf(server, from, request));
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

// Asks with the probe from `from` until the answer is `status` or the entry's time
// is up (the server takes in the bodies before it meanwhile); the last status.
int probeUntil(const StandinServer &server, const char *from, int status)
{
    const QDeadlineTimer deadline = vst::test::entryDeadline();
    int last = 0;
    while ((last = statusOf(server, from, probe())) != status && !deadline.hasExpired())
        QTest::qWait(50);
    return last;
}

// A body sent in chunks of 64 KB, ended.
QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 64 * 1024) {
        const QByteArray piece = body.mid(at, 64 * 1024);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

QByteArray chunkedPost(const QByteArray &path, const QByteArray &contentType)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType
        + "\r\nTransfer-Encoding: chunked\r\n\r\n";
}

// Connections from `addresses` addresses (127.0.0.2 up), `each` from each, that
// announce the largest upload and send just over half of it (its room doubles to
// the whole), then nothing; every one of them is kept in fds.
void stallHalfUploads(const StandinServer &server, int addresses, int each, std::vector<int> &fds)
{
    const QByteArray head = post("/orbel/subir.php", "multipart/form-data; boundary=b", kMaxBody);
    const QByteArray half = "--b\r\n" + QByteArray(kMaxBody / 2 + 1 - 5, 'a');
    for (int a = 0; a < addresses; ++a) {
        const QByteArray from = "127.0.0." + QByteArray::number(a + 2);
        for (int i = 0; i < each; ++i) {
            const int fd = rawConnection(server, from.constData());
            if (fd < 0)
                continue;
            fds.push_back(fd);
            // A body refused from its head is closed on: the rest is not sent.
            if (sendAll(fd, head))
                sendAll(fd, half);
        }
    }
}

// The bytes the server has not read yet on the connection of fd (its socket of the
// connection, in whatever state), -1 when that cannot be known.
qint64 unreadOnServerSide(int serverPort, int fd)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 || !tcp.open(QIODevice::ReadOnly))
        return -1;
    const auto port = [](int p) { return ":" + QByteArray::number(p, 16).toUpper().rightJustified(4, '0'); };
    tcp.readLine(); // the column names
    for (QByteArray line; !(line = tcp.readLine()).isEmpty();) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 4 && f[1].endsWith(port(serverPort)) && f[2].endsWith(port(ntohs(local.sin_port))))
            return f[4].mid(f[4].indexOf(':') + 1).toLongLong(nullptr, 16);
    }
    return -1;
}

// Connections of the test's own, closed when it ends.
struct HeldConnections {
    std::vector<int> fds;
    ~HeldConnections()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

// The login of the client the attacks are not to refuse (127.0.0.1).
const standins_test::Form kInnocent = {{QStringLiteral("texto_un"), QStringLiteral("innocent.shop")},
                                       {QStringLiteral("texto_ps"), QStringLiteral("innocent-pass")}};

// Starts the server with a time for a request far longer than any test: the
// connections a test holds are ended by nobody but itself.
bool startPatient(StandinServer &server)
{
    // The logins here test the budgets, not the hashes: cheap ones keep a loaded
    // machine's time for the bodies.
    server.setLightHashes(true);
    server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
    return server.start();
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
    // share its next body gets "busy", past the whole the stalled bodies give way to
    // the innocent client's, and the room comes back when the connections end.
    void stalledBodiesHoldABoundedShare_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("innocentStatus");
        QTest::newRow("one address past its share") << 1 << 5 << 400;
        QTest::newRow("four addresses past the whole") << 4 << 5 << 400;
    }

    void stalledBodiesHoldABoundedShare()
    {
        QFETCH(int, addresses);
        QFETCH(int, each);
        QFETCH(int, innocentStatus);
        // A server of the row's own: one whose room from a row before is still
        // coming back would refuse bodies this row counts on.
        StandinServer server;
        QVERIFY(startPatient(server));
        HeldConnections held;
        std::vector<int> &stalled = held.fds;
        const QByteArray head = post("/orbel/subir.php", "multipart/form-data; boundary=b", kMaxBody);
        const QByteArray body(kMaxBody - 1, 'a');
        for (int a = 0; a < addresses; ++a) {
            const QByteArray from = "127.0.0." + QByteArray::number(a + 2);
            // Past the bytes in all, this address's bodies take the room of those
            // before once they count as stalled: read by the server, and no piece of
            // them for kSlowBodyTime. Until then they are still being sent, and
            // give way only to an address that would hold less than theirs.
            if (size_t(a + 1) * vst::standins::kBodyBytesPerAddress > vst::standins::kBodyBytesInAll) {
                QVERIFY(serverHasRead(server));
                QTest::qWait(int(vst::standins::kSlowBodyTime.count()) + 500);
            }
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
            // bodies take the room of the stalled ones.
            QVERIFY2(cutShort <= 1, qPrintable(QString::number(cutShort)));
            // The server has taken in every body, its room grown to the whole: the
            // probe is held against the address's full share, not against the room
            // a body still has to grow to.
            QVERIFY(serverHasRead(server));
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
                statuses[i] = statusOf(server, "127.0.0.2", "GET /foro/foro.php?nada=1 HTTP/1.0\r\n\r\n");
            });
        const auto joinAll = qScopeGuard([&] {
            server.resetControls();
            for (auto &t : clients)
                t.join();
        });
        VST_TRY_COMPARE(server.heldRequests(held), 4);
        // The fifth waits for its address's turn, and is refused when its time is up
        // (the test controls are asked from another address).
        QCOMPARE(statusOf(server, "127.0.0.2", probe()), 503);
        QCOMPARE(server.heldRequests(held), 4);
        QVERIFY(server.resetControls());
        for (auto &t : clients)
            t.join();
        clients.clear();
        for (int status : statuses)
            QCOMPARE(status, 200);
        QCOMPARE(statusOf(server, "127.0.0.2", probe()), 400);
    }

    // Attackers (127.0.0.2 up) hold stalled halves of the largest upload, more than
    // the bytes in all: every login of the innocent client (127.0.0.1) still gets
    // in, and its 1 MB upload is stored.
    void stalledHalfUploadsRefuseNoOtherClient_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::newRow("4 addresses x 4") << 4 << 4;
        QTest::newRow("200 addresses x 1") << 200 << 1;
    }

    void stalledHalfUploadsRefuseNoOtherClient()
    {
        QFETCH(int, addresses);
        QFETCH(int, each);
        StandinServer server;
        QVERIFY(startPatient(server));
        const standins_test::Form &account = kInnocent;
        const QString key = standins_test::openShop(server, account, QStringLiteral("Innocent"));
        QVERIFY2(key.toLongLong() > 0, qPrintable(key));

        HeldConnections held;
        std::vector<int> &stalled = held.fds;
        stallHalfUploads(server, addresses, each, stalled);
        // More than the bytes in all were sent, and the server has read them.
        QCOMPARE(int(stalled.size()), addresses * each);
        QVERIFY(serverHasRead(server));

        for (int i = 0; i < 8; ++i) {
            const auto reply = standins_test::post(server, QStringLiteral("/orbel/tienda_consulta.php?nada=1"), account);
            const Xml login(reply.body);
            QVERIFY2(login.value("tienda_pk") == key, reply.body.left(300).constData());
        }
        const QByteArray name = "tienda_" + key.rightJustified(8, QLatin1Char('0')).toUtf8() + "_item_00000001.jpg";
        const QByteArray jpeg = standins_test::pictureBytes(1, 1024 * 1024);
        const auto stored = StandinServer::fetch(server.url(QStringLiteral("/orbel/subir.php")), "POST",
                                                 standins_test::uploadBody(name, jpeg), standins_test::kUploadContentType);
        QVERIFY2(stored.status == 200, stored.body.left(200).constData());
        QVERIFY(standins_test::get(server, QStringLiteral("/orbel/archivos/") + QString::fromLatin1(name)).body == jpeg);
    }

    // Attackers (127.0.0.2 up) each hold one body that took a burst of just over
    // half its room and then trickles a byte every 0.9 s, as many as the bytes in
    // all: the bodies do not keep pace and give way, so every login and every 1 MB
    // upload of the innocent client (127.0.0.1), which holds more than any of them,
    // is taken.
    void tricklingBodiesRefuseNoOtherClient_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<qint64>("room"); // announced, or one chunk's size
        QTest::addColumn<bool>("inChunks");
        QTest::newRow("120 addresses x 1 MB") << 120 << qint64(1024 * 1024) << false;
        QTest::newRow("200 addresses x 512 KB in chunks") << 200 << qint64(512 * 1024) << true;
    }

    void tricklingBodiesRefuseNoOtherClient()
    {
        QFETCH(int, addresses);
        QFETCH(qint64, room);
        QFETCH(bool, inChunks);
        StandinServer server;
        QVERIFY(startPatient(server));
        const standins_test::Form &account = kInnocent;
        const QString key = standins_test::openShop(server, account, QStringLiteral("Innocent"));
        QVERIFY2(key.toLongLong() > 0, qPrintable(key));

        const QByteArray type = "multipart/form-data; boundary=b";
        const QByteArray burst = "--b\r\n" + QByteArray(room / 2 + 1 - 5, 'a');
        const QByteArray head = inChunks ? chunkedPost("/orbel/subir.php", type) + QByteArray::number(room, 16) + "\r\n"
                                         : post("/orbel/subir.php", type, room);
        HeldConnections held;
        for (int a = 0; a < addresses; ++a) {
            const QByteArray from = "127.0." + QByteArray::number((a + 2) / 250) + "." + QByteArray::number((a + 2) % 250);
            const int fd = rawConnection(server, from.constData());
            QVERIFY(fd >= 0);
            held.fds.push_back(fd);
            // A body refused (from its head, or as others took its room) is closed on.
            if (sendAll(fd, head))
                sendAll(fd, burst);
        }
        QVERIFY(serverHasRead(server));
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            for (const QDeadlineTimer limit = vst::test::entryDeadline(); !stop && !limit.hasExpired();) {
                for (int fd : held.fds)
                    ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int i = 0; i < 9 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const auto stopping = qScopeGuard([&] {
            stop = true;
            trickle.join();
        });
        // Their bursts came over a slow body's time ago: since then, a byte a while.
        QTest::qWait(int(vst::standins::kSlowBodyTime.count()) + 500);

        const QByteArray name = "tienda_" + key.rightJustified(8, QLatin1Char('0')).toUtf8() + "_item_00000001.jpg";
        for (int i = 0; i < 2; ++i) {
            const auto reply = standins_test::post(server, QStringLiteral("/orbel/tienda_consulta.php?nada=1"), account);
            QVERIFY2(Xml(reply.body).value("tienda_pk") == key, reply.body.left(300).constData());
            const QByteArray jpeg = standins_test::pictureBytes(1, 1024 * 1024 - i);
            const auto stored = StandinServer::fetch(server.url(QStringLiteral("/orbel/subir.php")), "POST",
                                                     standins_test::uploadBody(name, jpeg),
                                                     standins_test::kUploadContentType);
            QVERIFY2(stored.status == 200, stored.body.left(200).constData());
            QVERIFY(standins_test::get(server, QStringLiteral("/orbel/archivos/") + QString::fromLatin1(name)).body == jpeg);
        }
    }

    // Bodies in chunks pass the head's check with their first room and are counted
    // as they grow: one that finds the bytes in all held by bodies read whole gets
    // "busy" (the login's busy refusal), not "too large", and is taken once there is
    // room.
    void aBodyInChunksGrowsWithinTheBytesInAll()
    {
        StandinServer server;
        QVERIFY(startPatient(server));
        const QString path = QStringLiteral("/orbel/subir.php");
        // Three addresses' shares of whole bodies, held at work: the bytes in all.
        QVERIFY(server.setFault(path, QStringLiteral("working")));
        const int held = int(vst::standins::kBodyBytesInAll / vst::standins::kMaxBodyBytes);
        const int perAddress = int(vst::standins::kBodyBytesPerAddress / vst::standins::kMaxBodyBytes);
        std::vector<std::thread> clients;
        const auto joinAll = qScopeGuard([&] {
            server.resetControls();
            for (auto &t : clients)
                t.join();
        });
        const QByteArray whole = post(path.toLatin1(), "text/plain", kMaxBody) + QByteArray(kMaxBody, 'a');
        for (int i = 0; i < held; ++i) {
            const QByteArray from = "127.0.0." + QByteArray::number(2 + i / perAddress);
            clients.emplace_back([&server, from, &whole] { statusOf(server, from.constData(), whole); });
        }
        VST_TRY_COMPARE(server.heldRequests(path), held);

        // A login of a few bytes in chunks finds room in the small bodies' reserve;
        // one of 100 KB, a form's size, is past what it holds for one address.
        const QByteArray small = chunkedPost("/orbel/tienda_consulta.php", "application/x-www-form-urlencoded")
            + chunked("texto_un=someone&texto_ps=" + QByteArray(200, 'p'));
        const QByteArray reserved = answerOf(server, "127.0.0.9", small);
        QVERIFY2(reserved.contains("<tienda_pk>0<") && !reserved.contains("busy"), reserved.left(400).constData());
        const QByteArray login = chunkedPost("/orbel/tienda_consulta.php", "application/x-www-form-urlencoded")
            + chunked("texto_un=someone&texto_ps=" + QByteArray(100 * 1024, 'p'));
        const QByteArray refused = answerOf(server, "127.0.0.9", login);
        QVERIFY2(statusIn(refused) == 200 && refused.contains("busy"), refused.left(400).constData());
        // It is answered as soon as it finds no room, not once it ends: the same
        // login never ended gets the same answer, and its connection is closed.
        const QByteArray unended = answerOf(server, "127.0.0.9", login.chopped(int(sizeof "0\r\n\r\n") - 1));
        QVERIFY2(statusIn(unended) == 200 && unended.contains("busy"), unended.left(400).constData());
        QCOMPARE(server.heldRequests(path), held);
        QVERIFY(server.resetControls());
        for (auto &t : clients)
            t.join();
        clients.clear();
        const QByteArray taken = answerOf(server, "127.0.0.9", login);
        QVERIFY2(taken.contains("<tienda_pk>0<") && !taken.contains("busy"), taken.left(400).constData());
    }

    // A body refused from its head gets its refusal before any byte of it is sent,
    // and the connection is closed.
    void aBodyRefusedFromItsHeadIsAnsweredUnsent_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("stalledBefore"); // largest bodies held from the address first
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer"); // a part of it
        QTest::newRow("an upload past the largest body") << QByteArray("/orbel/subir.php") << kMaxBody + 1 << 0 << 413
                                                         << QByteArray("too large");
        QTest::newRow("a login past a form's largest") << QByteArray("/orbel/tienda_consulta.php")
                                                       << qint64(vst::standins::kFormBodyBytes) + 1 << 0 << 200
                                                       << QByteArray("<tienda_pk>0<");
        QTest::newRow("a post to no route past a form's largest")
            << QByteArray("/nowhere.php") << qint64(vst::standins::kFormBodyBytes) + 1 << 0 << 404
            << QByteArray("Not found");
        QTest::newRow("an upload past its address's share") << QByteArray("/orbel/subir.php") << kMaxBody << 4 << 503
                                                            << QByteArray("busy");
    }

    void aBodyRefusedFromItsHeadIsAnsweredUnsent()
    {
        QFETCH(QByteArray, path);
        QFETCH(qint64, length);
        QFETCH(int, stalledBefore);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        StandinServer server;
        QVERIFY(startPatient(server));
        HeldConnections held;
        std::vector<int> &stalled = held.fds;
        const QByteArray almost = post("/orbel/subir.php", "text/plain", kMaxBody) + QByteArray(kMaxBody - 1, 'a');
        for (int i = 0; i < stalledBefore; ++i) {
            stalled.push_back(rawConnection(server, "127.0.0.2"));
            QVERIFY(stalled.back() >= 0 && sendAll(stalled.back(), almost));
        }
        QVERIFY(serverHasRead(server));
        const int fd = rawConnection(server, "127.0.0.2");
        QVERIFY(fd >= 0);
        stalled.push_back(fd);
        QVERIFY(sendAll(fd, post(path, "application/x-www-form-urlencoded", length)));
        const auto got = readUntilClosed(fd);
        QVERIFY2(got.closed, got.bytes.left(300).constData());
        QCOMPARE(statusIn(got.bytes), status);
        QVERIFY2(got.bytes.contains(answer), got.bytes.left(400).constData());
    }

    // A body refused as it comes (past a form's fields, or past its route's largest
    // body), announced or in chunks, is answered at once though its client goes on
    // sending slowly and never ends it; the server then reads and drops what still
    // comes for kEndLingerMs, so that the client reads the answer rather than a
    // reset, and closes the connection.
    void aBodyRefusedAsItComesIsAnsweredAndClosed_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("inChunks");
        QTest::addColumn<QByteArray>("piece"); // what the client sends every 50 ms
        QTest::addColumn<QByteArray>("answer"); // a part of the refusal
        const QByteArray forum = "/foro/nuevo_mensaje.php";
        // More comes while the server lingers than a connection's memory holds.
        const QByteArray fields = QByteArray("&a=1").repeated(256);
        QTest::newRow("a forum post past its fields, in chunks") << forum << true << fields << QByteArray("mensaje=mal");
        QTest::newRow("a forum post past its fields, announced") << forum << false << fields << QByteArray("mensaje=mal");
        QTest::newRow("a login past a form's largest, in chunks")
            << QByteArray("/orbel/tienda_consulta.php?nada=1") << true << QByteArray(16 * 1024, 'p')
            << QByteArray("<tienda_pk>0<");
    }

    void aBodyRefusedAsItComesIsAnsweredAndClosed()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, inChunks);
        QFETCH(QByteArray, piece);
        QFETCH(QByteArray, answer);
        StandinServer server;
        QVERIFY(startPatient(server));
        const int port = server.makerUrl().port();
        const qint64 announced = qint64(vst::standins::kFormBodyBytes);
        const QByteArray type = "application/x-www-form-urlencoded";
        const int fd = rawConnection(server, "127.0.0.2");
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, inChunks ? chunkedPost(path, type) : post(path, type, announced)));
        const QByteArray start = "dato1=Someone&dato2=secret&mensaje=Hello";
        const QByteArray first = inChunks ? QByteArray::number(start.size(), 16) + "\r\n" + start + "\r\n" : start;
        const QByteArray next = inChunks ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
        // Nothing before this moment can end the connection: the body begins here.
        QElapsedTimer sinceBody;
        sinceBody.start();
        QVERIFY(sendAll(fd, first));
        qint64 sent = first.size();
        standins_test::RawAnswer got;
        qint64 answeredAt = -1;
        qint64 closedAt = -1;
        bool readWhileLingering = false;
        bool leftUnread = false;
        // The client keeps a pace the server takes (at least 5 KB a second), and
        // leaves an announced body a piece short of its end.
        for (const QDeadlineTimer limit = vst::test::entryDeadline();
             !limit.hasExpired() && (inChunks || sent + next.size() < announced);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!sendAll(fd, next)) {
                closedAt = sinceBody.elapsed();
                break;
            }
            sent += next.size();
            if (answeredAt >= 0) {
                // The server reads each piece that still comes, until it closes.
                qint64 unread = -1;
                for (const QDeadlineTimer read = vst::test::entryDeadline();
                     (unread = unreadOnServerSide(port, fd)) > 0 && !read.hasExpired();)
                    QTest::qWait(10);
                readWhileLingering = readWhileLingering || unread == 0;
                leftUnread = leftUnread || unread > 0;
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) {
                got = readFrom(fd, vst::test::entryDeadline()); // the answer, then its end of sending
                answeredAt = sinceBody.elapsed();
            }
        }
        QVERIFY2(answeredAt >= 0 && got.closed, got.bytes.left(300).constData());
        QCOMPARE(statusIn(got.bytes), 200);
        QVERIFY2(got.bytes.contains(answer), got.bytes.left(400).constData());
        QVERIFY2(closedAt >= 0, qPrintable(QStringLiteral("answered after %1 ms, not closed").arg(answeredAt)));
        QVERIFY2(closedAt >= vst::standins::kEndLingerMs, qPrintable(QString::number(closedAt)));
        QVERIFY(readWhileLingering && !leftUnread);
    }

    // A form holds kMaxFormFields fields at most, announced or in chunks: exactly
    // that many reach the service (the upload's "not multipart", 400); one more is
    // refused as too large (413).
    void aFormHoldsAtMostItsFields_data()
    {
        QTest::addColumn<bool>("inChunks");
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("status");
        const int most = int(vst::standins::kMaxFormFields);
        QTest::newRow("announced, the most") << false << most << 400;
        QTest::newRow("announced, one more") << false << most + 1 << 413;
        QTest::newRow("in chunks, the most") << true << most << 400;
        QTest::newRow("in chunks, one more") << true << most + 1 << 413;
    }

    void aFormHoldsAtMostItsFields()
    {
        QFETCH(bool, inChunks);
        QFETCH(int, fields);
        QFETCH(int, status);
        StandinServer server;
        QVERIFY(server.start());
        QByteArray body = "f=1";
        for (int i = 1; i < fields; ++i)
            body += "&f=1";
        const QByteArray type = "application/x-www-form-urlencoded";
        const QByteArray request = inChunks ? chunkedPost("/orbel/subir.php", type) + chunked(body)
                                            : post("/orbel/subir.php", type, body.size()) + body;
        QCOMPARE(statusOf(server, "127.0.0.1", request), status);
    }

    // Requests whose workers all wait (as for a password hash; here held by the test
    // controls, which tell the server the same) leave the workers to others: a
    // request queued while more than kWorkers wait starts before they end.
    void aRequestQueuedWhileEveryWorkerWaitsStarts()
    {
        StandinServer server;
        QVERIFY(server.start());
        const QString held = QStringLiteral("/foro/foro.php");
        QVERIFY(server.setFault(held, QStringLiteral("never")));
        const int waiting = vst::standins::kWorkers + vst::standins::kWorkersPerAddress;
        // With no worker left for queued requests, the test controls' own requests
        // are not answered either (busy after the server's 10 s): a regression fails
        // when the entry's time is up.
        std::vector<std::thread> clients;
        const auto joinAll = qScopeGuard([&] {
            server.resetControls();
            for (auto &t : clients)
                t.join();
        });
        for (int i = 0; i < waiting; ++i) {
            const QByteArray from = "127.0.0." + QByteArray::number(2 + i / vst::standins::kWorkersPerAddress);
            clients.emplace_back([&server, from] {
                statusOf(server, from.constData(), "GET /foro/foro.php HTTP/1.0\r\n\r\n");
            });
        }
        QCOMPARE(heldBy(server, held, waiting), waiting);
        const auto weather = StandinServer::fetch(
            server.url(QStringLiteral("/weather/globalweather.asmx/GetWeather?CityName=Paris&CountryName=France")));
        QCOMPARE(weather.status, 200);
        QCOMPARE(server.heldRequests(held), waiting);
    }
};

VESTORIA_TEST(TestBodies)
#include "tst_bodies.moc"
