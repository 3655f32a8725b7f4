#include "StandinServer.h"
#include "TestMain.h"

#include <QDir>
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
#include <sys/socket.h>

using vst::test::StandinServer;

// The program itself: its command line, its first line, a clean stop, its storage
// kept across a restart, and requests it must refuse without falling over.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void firstLineIsTheMakersBaseAndSigtermStopsCleanly()
    {
        StandinServer server;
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
        QCOMPARE(StandinServer::fetch(base, "GET", {}, {}, 5000).status, 0);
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
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            keys.insert(p->readAllStandardOutput().trimmed());
        }
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys.begin()->size(), 64);
    }

    void storageOutlivesARestart()
    {
        StandinServer server;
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

    void malformedRequestsGetAnErrorAndTheServerGoesOn_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\r\n\r\n");
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n");
        QTest::newRow("huge header") << (QByteArray("GET / HTTP/1.0\r\nX-Long: ") + QByteArray(20000, 'a') + "\r\n\r\n");
        QTest::newRow("body too large")
            << QByteArray("POST /orbel/subir.php HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\nabc");
        QTest::newRow("negative length") << QByteArray("POST /foro/nuevo_mensaje.php HTTP/1.0\r\nContent-Length: -5\r\n\r\n");
        QTest::newRow("bad multipart")
            << QByteArray("POST /orbel/subir.php HTTP/1.0\r\nContent-Type: multipart/form-data, boundary=xyz\r\n"
                          "Content-Length: 12\r\n\r\n--xyz\r\nbroken");
        QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.0\r\n\r\n");
    }

    void malformedRequestsGetAnErrorAndTheServerGoesOn()
    {
        QFETCH(QByteArray, raw);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_server.makerUrl().port()));
        QVERIFY(socket.waitForConnected(30000));
        socket.write(raw);
        QVERIFY(socket.waitForBytesWritten(30000));
        // Nothing more comes: the server reads to the end of what was sent.
        ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
            answer += socket.readAll();
        answer += socket.readAll();
        // Either an error status or a closed connection, never a success.
        if (!answer.isEmpty()) {
            QVERIFY2(answer.startsWith("HTTP/1."), answer.left(80).constData());
            QVERIFY2(answer.mid(9, 1) == "4" || answer.mid(9, 1) == "5", answer.left(80).constData());
        }
        QVERIFY(m_server.isRunning());
        QCOMPARE(StandinServer::fetch(m_server.makerUrl()).status, 200);
    }

    // A client that opens a connection and stops half-way through a request keeps a
    // worker until the read timeout; the workers are many enough that a crowd of
    // such clients keeps nobody else waiting. The read timeout is made long here, so
    // that the server cannot have given up any of the held connections by the time
    // the normal request is answered: the request was answered beside them.
    void halfSentRequestsKeepNobodyWaiting()
    {
        StandinServer server;
        server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QVERIFY(server.start());
        const auto held = holdConnections(server, 100);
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
    // connections (which would otherwise keep their workers until the read timeout,
    // made long here) and a request held by a test control. The storage is whole.
    void sigtermEndsTheServerBesideHeldConnections()
    {
        StandinServer server;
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
        QVERIFY(server.setFault(QStringLiteral("/foro/foro.php"), QStringLiteral("never")));
        QTcpSocket waiting;
        waiting.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.makerUrl().port()));
        QVERIFY(waiting.waitForConnected(30000));
        waiting.write("GET /foro/foro.php HTTP/1.0\r\n\r\n");
        QVERIFY(waiting.waitForBytesWritten(30000));
        while (server.heldRequests(QStringLiteral("/foro/foro.php")) < 1)
            QTest::qWait(20);

        // The exit code of a program that ended by itself (-1: it had to be killed).
        QCOMPARE(server.stop(), 0);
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
    static std::vector<std::unique_ptr<QTcpSocket>> holdConnections(const StandinServer &server, int count)
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.makerUrl().port()));
            if (!socket->waitForConnected(30000))
                break;
            socket->write(i % 2 ? QByteArray("GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wait")
                                : QByteArray("POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                             "Content-Type: application/x-www-form-urlencoded\r\n"
                                             "Content-Length: 100\r\n\r\ndato1=x"));
            if (!socket->waitForBytesWritten(30000))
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
