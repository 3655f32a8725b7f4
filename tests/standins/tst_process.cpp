#include "StandinServer.h"
#include "TestMain.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <QTcpSocket>
#include <QTest>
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

    void unknownPathsAreNotFound()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/orbel/nothing.php"))).status, 404);
        // The test controls are there only when asked for; here they are.
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/_control/held?path=/"))).status, 200);
    }

private:
    StandinServer m_server;
};

VESTORIA_TEST(TestProcess)
#include "tst_process.moc"
