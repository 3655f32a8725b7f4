#include "StandinServer.h"
#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <cerrno>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using vst::test::StandinServer;
using standins_test::rawConnection;
using standins_test::readFrom;
using standins_test::readUntilClosed;
using standins_test::sendAll;

// The program itself: its command line, its first line, a clean stop, its storage
// kept across a restart, and requests it must refuse without falling over. Its
// servers make cheap password hashes (a forum post or a restart hashes all the
// same); the helpers that make full ones are tested in tst_hashhelpers.cpp.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The shared server gives a client ten minutes for a request: no deadline
        // ends a wait in these tests.
        m_server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        m_server.setLightHashes(true);
    }

    void firstLineIsTheMakersBaseAndSigtermStopsCleanly()
    {
        StandinServer server;
        server.setLightHashes(true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const QUrl base = server.makerUrl();
        QCOMPARE(base.scheme(), QStringLiteral("http"));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(base.port() > 0);
        QCOMPARE(base.path(), QStringLiteral("/"));
        const auto root = StandinServer::fetch(base);
        QCOMPARE(root.status, 200);
        QVERIFY(root.body.contains("vestoria_manual.pdf"));
        QCOMPARE(server.stop(), 0);
        QCOMPARE(StandinServer::fetch(base).status, 0);
    }

    void publicKeyIsMadeOnceAndKept()
    {
        StandinServer server;
        const QString key = server.publicKey();
        QCOMPARE(key.size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());
        QCOMPARE(server.publicKey(), key);
        // The secret half stays in the data folder, readable by its owner only.
        const QFileInfo secret(server.dataDir() + QStringLiteral("/update-signing.key"));
        QVERIFY(secret.exists());
        QCOMPARE(secret.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void programsStartingTogetherShareOneKey()
    {
        QTemporaryDir dir;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 4; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(StandinServer::binaryPath(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--public-key")});
        }
        QSet<QByteArray> keys;
        for (auto &p : runs) {
            QVERIFY(p->waitForFinished(vst::test::entryTimeLeftMs()));
            QCOMPARE(p->exitCode(), 0);
            keys.insert(p->readAllStandardOutput().trimmed());
        }
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys.begin()->size(), 64);
    }

    void storageOutlivesARestart()
    {
        StandinServer server;
        server.setLightHashes(true);
        QVERIFY(server.start());
        const QByteArray post = StandinServer::formBody({{QStringLiteral("dato1"), QStringLiteral("Keeper")},
                                                          {QStringLiteral("dato2"), QStringLiteral("vt_1234_5678_frm")},
                                                          {QStringLiteral("mensaje"), QStringLiteral("still here")}});
        const QUrl postUrl = server.url(QStringLiteral("/foro/nuevo_mensaje.php"));
        QCOMPARE(StandinServer::fetch(postUrl, "POST", post, "application/x-www-form-urlencoded").body,
                 QByteArray("mensaje=nuevo"));
        QCOMPARE(server.stop(), 0);
        QVERIFY(server.start());
        QVERIFY(StandinServer::fetch(server.url(QStringLiteral("/foro/foro.php"))).body.contains("still here"));
        // The nickname is known now: the same identity posts without being new.
        QCOMPARE(StandinServer::fetch(server.url(QStringLiteral("/foro/nuevo_mensaje.php")), "POST", post, "application/x-www-form-urlencoded").body,
                 QByteArray("mensaje=ok"));
    }

    // Each request is sent whole, then the client shuts its sending side (as HTTP/1.0
    // clients may): it still gets its answer, an error status or the service's own
    // refusal, and the server goes on.
    void malformedRequestsGetAnErrorAndTheServerGoesOn_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // the start of the body, when it matters
        // The HTTP library answers an unreadable length itself, and writes the head of
        // that answer twice (libmicrohttpd 0.9.75): only its status counts.
        QTest::addColumn<bool>("oneAnswer");
        QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\r\n\r\n") << 400 << QByteArray() << true;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400 << QByteArray() << true;
        // A head larger than a connection's memory.
        QTest::newRow("huge header") << (QByteArray("GET / HTTP/1.0\r\nX-Long: ") + QByteArray(40000, 'a') + "\r\n\r\n")
                                     << 431 << QByteArray() << true;
        QTest::newRow("body too large")
            << QByteArray("POST /orbel/subir.php HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\nabc") << 413 << QByteArray() << true;
        QTest::newRow("forum body too large")
            << QByteArray("POST /foro/nuevo_mensaje.php HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\nabc") << 200
            << QByteArray("mensaje=mal") << true;
        QTest::newRow("negative length") << QByteArray("POST /foro/nuevo_mensaje.php HTTP/1.0\r\nContent-Length: -5\r\n\r\n")
                                         << 400 << QByteArray() << false;
        QTest::newRow("bad multipart")
            << QByteArray("POST /orbel/subir.php HTTP/1.0\r\nContent-Type: multipart/form-data, boundary=xyz\r\n"
                          "Content-Length: 12\r\n\r\n--xyz\r\nbroken")
            << 400 << QByteArray() << true;
        QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.0\r\n\r\n") << 400 << QByteArray() << true;
        QTest::newRow("a sound request") << QByteArray("GET /foro/foro.php?nada=1 HTTP/1.0\r\n\r\n") << 200
                                         << QByteArray("<!DOCTYPE html>") << true;
    }

    void malformedRequestsGetAnErrorAndTheServerGoesOn()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, oneAnswer);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, raw));
        // Nothing more comes: the server reads to the end of what was sent.
        ::shutdown(fd, SHUT_WR);
        const auto [answer, closed] = readUntilClosed(fd);
        QVERIFY2(closed, answer.left(80).constData());
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(80).constData());
        // One answer, and the connection ended after it.
        if (oneAnswer)
            QCOMPARE(answer.count("HTTP/1.1 "), 1);
        QVERIFY2(answer.mid(answer.indexOf("\r\n\r\n") + 4).startsWith(body), answer.left(300).constData());
        QVERIFY(m_server.isRunning());
        QCOMPARE(StandinServer::fetch(m_server.makerUrl()).status, 200);
    }

    // A body larger than the server takes, sized or sent in chunks, is refused once
    // that is known, in the form its service answers: the server reads no further.
    void bodiesOverTheCapGetTheServicesOwnRefusal_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // a part of the body
        const QByteArray forum = "/foro/nuevo_mensaje.php";
        QTest::newRow("forum, chunked") << forum << true << 200 << QByteArray("mensaje=mal");
        QTest::newRow("forum, sized") << forum << false << 200 << QByteArray("mensaje=mal");
        QTest::newRow("feedback, chunked") << QByteArray("/comunicacion_soft/mandar_mail.php") << true << 200
                                           << QByteArray("correo=mal");
        QTest::newRow("login, chunked") << QByteArray("/orbel/tienda_consulta.php?nada=") << true << 200
                                        << QByteArray("<tienda_pk>0</tienda_pk>");
        QTest::newRow("account save, chunked") << QByteArray("/orbel/tienda_abm_libre.php?nada=") << true << 200
                                               << QByteArray("<confirmacion>no modifico</confirmacion>");
        QTest::newRow("upload, chunked") << QByteArray("/orbel/subir.php") << true << 413 << QByteArray();
    }

    void bodiesOverTheCapGetTheServicesOwnRefusal()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, chunked);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        // A body of 9 MB, one more than the server takes, in pieces of 64 KB.
        constexpr int kPieces = 144;
        const QByteArray piece(64 * 1024, 'x');
        QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                        : "Content-Length: " + QByteArray::number(qint64(kPieces) * piece.size()) + "\r\n\r\n";
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        bool sending = sendAll(fd, head);
        for (int i = 0; sending && i < kPieces; ++i)
            sending = sendAll(fd, chunked ? "10000\r\n" + piece + "\r\n" : piece);
        if (sending && chunked)
            sendAll(fd, "0\r\n\r\n");
        // Whether or not the server took all of it, its answer is there to read.
        const auto [answer, closed] = readUntilClosed(fd);
        QVERIFY2(closed, answer.left(80).constData());
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(80).constData());
        QVERIFY2(answer.contains(body), answer.left(400).constData());
        QCOMPARE(StandinServer::fetch(m_server.makerUrl()).status, 200);
    }

    // A request whose end cannot be told for sure, or whose body is larger than the
    // server takes, is refused from its head alone: the client sends no body and
    // waits, and the answer comes (before any "100 Continue"). The time for a request
    // is long here, so that no deadline can be what ends the wait.
    void framingFaultsAreRefusedWithoutWaitingForTheBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // a part of the body, when it matters
        const QByteArray forum = "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n";
        QTest::newRow("two lengths") << forum + "Content-Length: 3\r\nContent-Length: 10\r\n\r\nabc" << 400 << QByteArray();
        QTest::newRow("gzip, chunked") << forum + "Transfer-Encoding: gzip, chunked\r\n\r\n" << 501 << QByteArray();
        QTest::newRow("gzip") << forum + "Transfer-Encoding: gzip\r\n\r\n" << 501 << QByteArray();
        QTest::newRow("expect, forum over the cap")
            << forum + "Expect: 100-continue\r\nContent-Length: 99000000000\r\n\r\n" << 200 << QByteArray("mensaje=mal");
        QTest::newRow("expect, upload over the cap")
            << QByteArray("POST /orbel/subir.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                          "boundary=xyz\r\nExpect: 100-continue\r\nContent-Length: 8388609\r\n\r\n")
            << 413 << QByteArray();
    }

    void framingFaultsAreRefusedWithoutWaitingForTheBody()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, head));
        const auto [answer, closed] = readUntilClosed(fd);
        QVERIFY2(closed, answer.left(80).constData());
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(80).constData());
        QVERIFY2(!answer.contains("100 Continue"), answer.left(200).constData());
        QVERIFY2(answer.contains(body), answer.left(400).constData());
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
    }

    // Eight heads of 8 MB of header lines at once, and eight forms of 4 million
    // fields (8 MB) at once: each is refused (a head too large; the form in the
    // forum's own form), and the server's memory grows by far less than what was sent.
    void floodsOfHeaderLinesOrFieldsCostBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QByteArray lines = "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        while (lines.size() < 8 * 1024 * 1024)
            lines += "a:b\r\n";
        QTest::newRow("header lines") << lines + "\r\n" << 431 << QByteArray();
        QByteArray fields;
        fields.reserve(8 * 1024 * 1024);
        while (fields.size() < 8 * 1024 * 1024 - 2)
            fields += "a&";
        QTest::newRow("form fields")
            << "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: "
                + QByteArray::number(fields.size()) + "\r\n\r\n" + fields
            << 200 << QByteArray("mensaje=mal");
    }

    void floodsOfHeaderLinesOrFieldsCostBoundedMemory()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        const qint64 pid = m_server.processId();
        QVERIFY(pid > 0);
        const long before = standins_test::statusKb(pid, "VmRSS");
        // The peak resident size is counted from here.
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        constexpr int kAtOnce = 8;
        std::vector<standins_test::RawAnswer> answers(kAtOnce);
        std::vector<std::thread> clients;
        for (int i = 0; i < kAtOnce; ++i)
            clients.emplace_back([&, i] {
                const int fd = rawConnection(m_server);
                if (fd < 0)
                    return;
                sendAll(fd, request); // the server may stop reading half-way
                answers[size_t(i)] = readUntilClosed(fd);
                ::close(fd);
            });
        for (auto &t : clients)
            t.join();
        for (const auto &[answer, closed] : answers) {
            QVERIFY2(closed, answer.left(80).constData());
            QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(80).constData());
            QVERIFY2(answer.contains(body), answer.left(300).constData());
        }
        const long grewKb = standins_test::statusKb(pid, "VmHWM") - before;
        QVERIFY2(grewKb < 48 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grewKb)));
        QCOMPARE(StandinServer::fetch(m_server.makerUrl()).status, 200);
    }

    // One client address holds at most so many connections at once; the next one is
    // closed unanswered, and another address still gets in.
    void oneAddressHoldsABoundedNumberOfConnections()
    {
        StandinServer server;
        server.setLightHashes(true);
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QVERIFY(server.start());
        constexpr int kPerAddress = 128; // the server's limit
        std::vector<int> fds;
        const auto closeAll = qScopeGuard([&fds] {
            for (int fd : fds)
                ::close(fd);
        });
        // Each sends a whole request and keeps its connection.
        for (int i = 0; i <= kPerAddress; ++i) {
            const int fd = rawConnection(server, "127.0.0.2");
            QVERIFY(fd >= 0);
            fds.push_back(fd);
            QVERIFY(sendAll(fd, "GET /foro/foro.php?nada=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        }
        int answered = 0, refused = 0;
        const QDeadlineTimer deadline = vst::test::entryDeadline();
        for (int fd : fds) {
            const auto [first, closed] = readFrom(fd, deadline, 1);
            if (first == "H")
                ++answered;
            else if (first.isEmpty() && closed)
                ++refused;
        }
        QCOMPARE(answered, kPerAddress);
        QCOMPARE(refused, 1);
        const int other = rawConnection(server, "127.0.0.3");
        QVERIFY(other >= 0);
        const auto closeOther = qScopeGuard([other] { ::close(other); });
        QVERIFY(sendAll(other, "GET /foro/foro.php?nada=1 HTTP/1.0\r\n\r\n"));
        QCOMPARE(readFrom(other, vst::test::entryDeadline(), 12).bytes, QByteArray("HTTP/1.1 200"));
    }

    // A client that keeps its connection busy without ever finishing its request (a
    // header byte now and then, never a pause as long as the time for a request) is
    // cut off all the same, once that time is up.
    void aRequestThatNeverEndsIsCutOff()
    {
        StandinServer server;
        server.setLightHashes(true);
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("1")});
        QVERIFY(server.start());
        const int fd = rawConnection(server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
        // A byte every 100 ms, well within the time for a request, until cut off
        // (or the entry's time is up: only a guard).
        bool cut = false;
        for (const QDeadlineTimer deadline = vst::test::entryDeadline(); !cut && !deadline.hasExpired();) {
            QTest::qWait(100);
            cut = !sendAll(fd, "a");
            pollfd p{fd, POLLIN, 0};
            if (!cut && ::poll(&p, 1, 0) == 1) {
                char c;
                cut = ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
            }
        }
        QVERIFY(cut);
    }

    // A client that opens a connection and stops half-way through a request holds no
    // thread: a crowd of such clients (on two other addresses, within what one
    // address may hold) keeps nobody else waiting. The time for a request is made
    // long here, so that the server cannot have given up any of the held connections
    // by the time the normal request is answered: the request was answered beside them.
    void halfSentRequestsKeepNobodyWaiting()
    {
        StandinServer server;
        server.setLightHashes(true);
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QVERIFY(server.start());
        auto held = holdConnections(server, 50, QStringLiteral("127.0.0.2"));
        for (auto &socket : holdConnections(server, 50, QStringLiteral("127.0.0.3")))
            held.push_back(std::move(socket));
        QCOMPARE(held.size(), size_t(100));
        const auto page = StandinServer::fetch(server.url(QStringLiteral("/foro/foro.php?nada=1")));
        QCOMPARE(page.status, 200);
        const auto weather = StandinServer::fetch(
            server.url(QStringLiteral("/weather/globalweather.asmx/GetWeather?CityName=Paris&CountryName=France")));
        QCOMPARE(weather.status, 200);
        for (const auto &socket : held)
            QVERIFY(stillOpenAndUnanswered(*socket));
    }

    // SIGTERM ends the program however its clients behave: idle and half-sent
    // connections (which would otherwise stay open for the time a request may take,
    // made long here) end at once, and a request held by a test control, read whole
    // before the signal, gets its answer. The storage is whole.
    void sigtermEndsTheServerBesideHeldConnections()
    {
        StandinServer server;
        server.setLightHashes(true);
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QVERIFY(server.start());
        const QByteArray post = StandinServer::formBody({{QStringLiteral("dato1"), QStringLiteral("Stopper")},
                                                          {QStringLiteral("dato2"), QStringLiteral("vt_1234_9999_frm")},
                                                          {QStringLiteral("mensaje"), QStringLiteral("before the stop")}});
        QCOMPARE(StandinServer::fetch(server.url(QStringLiteral("/foro/nuevo_mensaje.php")), "POST", post,
                                      "application/x-www-form-urlencoded")
                     .body,
                 QByteArray("mensaje=nuevo"));
        const auto held = holdConnections(server, 60);
        QCOMPARE(held.size(), size_t(60));
        // A request that its service would answer a minute later.
        const QString weather = QStringLiteral("/weather/globalweather.asmx/GetWeather");
        QVERIFY(server.setFault(weather, QStringLiteral("late"), 60000));
        QTcpSocket late;
        late.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.makerUrl().port()));
        QVERIFY(late.waitForConnected(vst::test::entryTimeLeftMs()));
        late.write("GET " + weather.toLatin1() + "?CityName=Paris&CountryName=France HTTP/1.0\r\n\r\n");
        QVERIFY(late.waitForBytesWritten(vst::test::entryTimeLeftMs()));
        // The request is read once the server has recorded it.
        VST_TRY_VERIFY(server.lastField(weather, QStringLiteral("CityName")) == QLatin1String("Paris"));
        // And one held by its control (set last: a change of the faults lets held requests go).
        QVERIFY(server.setFault(QStringLiteral("/foro/foro.php"), QStringLiteral("never")));
        QTcpSocket waiting;
        waiting.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.makerUrl().port()));
        QVERIFY(waiting.waitForConnected(vst::test::entryTimeLeftMs()));
        waiting.write("GET /foro/foro.php HTTP/1.0\r\n\r\n");
        QVERIFY(waiting.waitForBytesWritten(vst::test::entryTimeLeftMs()));
        VST_TRY_VERIFY(server.heldRequests(QStringLiteral("/foro/foro.php")) >= 1);

        // The exit code of a program that ended by itself (-1: it had to be killed).
        QCOMPARE(server.stop(), 0);
        // The requests that had been read were answered before the end: the held one
        // as its control answers when the server stops, the late one by its service.
        const auto answerOf = [](QTcpSocket &socket) {
            const QDeadlineTimer deadline = vst::test::entryDeadline();
            QByteArray answer = socket.readAll();
            while (!deadline.hasExpired() && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                answer += socket.readAll();
            return answer;
        };
        const QByteArray held503 = answerOf(waiting);
        QVERIFY2(held503.startsWith("HTTP/1.1 503 ") && held503.contains("stopping"), held503.left(400).constData());
        const QByteArray weatherAnswer = answerOf(late);
        QVERIFY2(weatherAnswer.startsWith("HTTP/1.1 200 ") && weatherAnswer.contains("<?xml"),
                 weatherAnswer.left(80).constData());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stop-check"));
            db.setDatabaseName(server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM forum_posts WHERE message = 'before the stop'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stop-check"));
    }

    void unknownPathsAreNotFound()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/orbel/nothing.php"))).status, 404);
        // The test controls are there only when asked for; here they are.
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/_control/held?path=/"))).status, 200);
    }

private:
    // Connections that sent half a request each: every second one the start of its
    // header, the others a header and part of the body it announced.
    static std::vector<std::unique_ptr<QTcpSocket>> holdConnections(const StandinServer &server, int count,
                                                                    const QString &from = QStringLiteral("127.0.0.1"))
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            if (!socket->bind(QHostAddress(from)))
                break;
            socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.makerUrl().port()));
            if (!socket->waitForConnected(vst::test::entryTimeLeftMs()))
                break;
            socket->write(i % 2 ? QByteArray("GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wait")
                                : QByteArray("POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                             "Content-Type: application/x-www-form-urlencoded\r\n"
                                             "Content-Length: 100\r\n\r\ndato1=x"));
            if (!socket->waitForBytesWritten(vst::test::entryTimeLeftMs()))
                break;
            held.push_back(std::move(socket));
        }
        return held;
    }


    // Neither closed nor answered by the server.
    static bool stillOpenAndUnanswered(QTcpSocket &socket)
    {
        char c = 0;
        const ssize_t n = ::recv(static_cast<int>(socket.socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    StandinServer m_server;
};

VESTORIA_TEST(TestProcess)
#include "tst_process.moc"
