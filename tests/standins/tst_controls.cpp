/*
 * Tests the test-only controls of StandinServer. Per path, a fault can be set (late, never, an
 * error status, a body that is not XML, or none); the tests also count held requests, read back
 * the last request and its fields, and check that control paths are refused or absent. One server
 * serves the whole class, and cleanup resets its controls after each test so a fault cannot leak
 * into the next one. Requests the server holds are sent from a std::thread. A qScopeGuard then
 * lets them go and joins the thread even when a check fails early, because destroying a joinable
 * std::thread would terminate the program.
 */
#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

#include <QScopeGuard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <atomic>
#include <thread>

using namespace standins_test;

namespace {
const QString kFeedback = QStringLiteral("/comunicacion_soft/mandar_mail.php");
// A minimal feedback form that the server accepts with "correo=ok".
const Form kMessage = {{QStringLiteral("nombre_real"), QStringLiteral("Test")},
                       {QStringLiteral("mensaje"), QStringLiteral("hello")}};
} // namespace

// The switches that the client tests use: late, never, an error status, a body
// that is not XML, and the last request read back.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // QtTest runs this after every test function, however it ended.
    void cleanup() { QVERIFY(m_server.resetControls()); }

    void aPathAnswersLate()
    {
        // The 400 is the delay in milliseconds. The reply is delayed but unchanged.
        QVERIFY(m_server.setFault(kFeedback, QStringLiteral("late"), 400));
        QElapsedTimer clock;
        clock.start();
        const auto reply = post(m_server, kFeedback, kMessage);
        QVERIFY(clock.elapsed() >= 400);
        QCOMPARE(reply.body, QByteArray("correo=ok"));
    }

    void aPathNeverAnswersUntilReleased()
    {
        QVERIFY(m_server.setFault(kFeedback, QStringLiteral("never")));
        StandinServer::Reply reply;
        std::atomic<bool> answered{false};
        // post blocks until the server answers, so the request is made off the test's thread.
        std::thread client([&] {
            reply = post(m_server, kFeedback, kMessage);
            answered = true;
        });
        // A failed check returns early: the held request is let go and the client
        // joined all the same.
        const auto joined = qScopeGuard([&] {
            m_server.setFault(kFeedback, QStringLiteral("none"));
            if (client.joinable())
                client.join();
        });
        // The request reaches the server at some point after the thread starts, so the count is
        // retried rather than checked once.
        VST_TRY_COMPARE(m_server.heldRequests(kFeedback), 1);
        QVERIFY(!answered); // still held
        // Other paths go on meanwhile.
        QCOMPARE(get(m_server, QStringLiteral("/")).status, 200);
        // Setting the fault back to "none" lets the held request go and answers it normally.
        QVERIFY(m_server.setFault(kFeedback, QStringLiteral("none")));
        client.join();
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("correo=ok"));
        QCOMPARE(m_server.heldRequests(kFeedback), 0);
    }

    // Uses a server of its own, so that stopping it leaves m_server running for the other tests.
    void aHeldRequestEndsWhenTheServerStops()
    {
        StandinServer server;
        QVERIFY(server.start());
        QVERIFY(server.setFault(kFeedback, QStringLiteral("never")));
        StandinServer::Reply reply;
        std::thread client([&] { reply = post(server, kFeedback, kMessage); });
        const auto joined = qScopeGuard([&] {
            server.stop();
            if (client.joinable())
                client.join();
        });
        VST_TRY_COMPARE(server.heldRequests(kFeedback), 1);
        // stop() reports 0 even with a request still held.
        QCOMPARE(server.stop(), 0);
        client.join();
        // The held client gets something other than the normal answer.
        QVERIFY(reply.body != QByteArray("correo=ok"));
    }

    void aPathAnswersWithAnErrorOrNotXml_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::newRow("error status") << "status" << 503;
        QTest::newRow("not found") << "status" << 404;
        QTest::newRow("not xml") << "notxml" << 200;
    }

    void aPathAnswersWithAnErrorOrNotXml()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        const QString path = QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0.xml");
        // Checks first that the path answers with valid XML, so the change below comes from the
        // fault.
        QVERIFY(Xml(get(m_server, path).body).ok());
        // A delay of 0 with the row's status. In "notxml" mode the status is 200.
        QVERIFY(m_server.setFault(path, mode, 0, status));
        const auto reply = get(m_server, path);
        QCOMPARE(reply.status, status);
        if (mode == QLatin1String("notxml"))
            QVERIFY(!Xml(reply.body).ok());
        // Neither fault mode sends the update data.
        QVERIFY(!reply.body.contains("<version>"));
        // Only that path: its twin answers as ever.
        QVERIFY(Xml(get(m_server, QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0_leopard.xml")).body).ok());
    }

    void theLastRequestIsReadBack()
    {
        const QString path = QStringLiteral("/orbel/muestra_soft.php");
        // Nothing is recorded for a path before its first request.
        QVERIFY(m_server.lastRequest(path).isEmpty());
        post(m_server, path + QStringLiteral("?nada=4321"), {{QStringLiteral("texto_sx"), QStringLiteral("H")}});
        const QJsonObject last = m_server.lastRequest(path);
        QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        // The query string is recorded without its "?".
        QCOMPARE(last.value(QStringLiteral("query")).toString(), QStringLiteral("nada=4321"));
        QCOMPARE(last.value(QStringLiteral("contentType")).toString(), QStringLiteral("application/x-www-form-urlencoded"));
        // The name went out escaped ("texto%5Fsx") and comes back decoded.
        QCOMPARE(m_server.lastField(path, QStringLiteral("texto_sx")), QStringLiteral("H"));
        // lastField also returns fields taken from the query string.
        QCOMPARE(m_server.lastField(path, QStringLiteral("nada")), QStringLiteral("4321"));

        // A multipart body is described by its parts.
        const QByteArray body = "--b\r\nContent-Disposition: form-data; name=x.jpg\r\n\r\nx.jpg\r\n--b\r\n"
                                "Content-Disposition: form-data; name=\"archivo\"; filename=\"x.jpg\"\r\n\r\nJPEG\r\n--b\r\n\r\n";
        // The content type separates its parameters with a comma, and the server still splits the
        // body at boundary "b" into its two parts.
        StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST", body, "multipart/form-data, boundary=b");
        const QJsonArray parts = m_server.lastRequest(QStringLiteral("/orbel/subir.php")).value(QStringLiteral("parts")).toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("x.jpg"));
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("x.jpg"));
        // 4 is the length of the part's content, "JPEG".
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("size")).toInt(), 4);
    }

    void controlsAreAbsentWithoutTheSwitch()
    {
        // A server started without --test-controls: the control paths do not exist.
        QProcess p;
        QTemporaryDir dir;
        // Port 0 lets the system choose the port. The server prints its base URL as its first line
        // of output, which is read below.
        p.start(StandinServer::binaryPath(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
        QVERIFY(p.waitForStarted(vst::test::entryTimeLeftMs()));
        // Waits until a whole line has been printed.
        VST_TRY_VERIFY(p.canReadLine() || (p.waitForReadyRead(100) && p.canReadLine()));
        const QUrl base(QString::fromUtf8(p.readLine().trimmed()));
        QCOMPARE(StandinServer::fetch(base.resolved(QUrl(QStringLiteral("/_control/held?path=/")))).status, 404);
        QCOMPARE(StandinServer::fetch(base.resolved(QUrl(QStringLiteral("/_control/reset"))), "POST").status, 404);
        // QProcess::terminate sends SIGTERM, and the server is expected to exit with code 0.
        p.terminate();
        QVERIFY(p.waitForFinished(vst::test::entryTimeLeftMs()));
        QCOMPARE(p.exitCode(), 0);
    }

    void badControlRequestsAreRefused_data()
    {
        QTest::addColumn<Form>("form");
        QTest::newRow("no path") << Form{{QStringLiteral("mode"), QStringLiteral("late")}};
        QTest::newRow("relative path") << Form{{QStringLiteral("path"), QStringLiteral("foro")}, {QStringLiteral("mode"), QStringLiteral("late")}};
        QTest::newRow("unknown mode") << Form{{QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("mode"), QStringLiteral("slow")}};
        // Status mode takes only a status that is not a success, so 200 is refused.
        QTest::newRow("success status") << Form{{QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("mode"), QStringLiteral("status")},
                                                {QStringLiteral("status"), QStringLiteral("200")}};
        QTest::newRow("bad delay") << Form{{QStringLiteral("path"), QStringLiteral("/")}, {QStringLiteral("mode"), QStringLiteral("late")},
                                           {QStringLiteral("delay_ms"), QStringLiteral("-1")}};
    }

    void badControlRequestsAreRefused()
    {
        QFETCH(Form, form);
        // Each bad control request gets 400, and the server keeps answering afterwards.
        QCOMPARE(post(m_server, QStringLiteral("/_control/fault"), form).status, 400);
        QCOMPARE(get(m_server, QStringLiteral("/")).status, 200);
    }

private:
    // The server all tests share. Its controls are reset by cleanup.
    StandinServer m_server;
};

VESTORIA_TEST(TestControls)
#include "tst_controls.moc"
