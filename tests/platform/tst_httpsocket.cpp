#include "EndlessServer.h"
#include "HttpRequest.h"
#include "TestMain.h"
#include "platform/HttpSocket.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSlowMs = 300;

// Where a test holds the window's thread while an endless answer streams in.
enum Hold { NoHold, BetweenEvents };

// Keeps the thread from its event loop for ms at a time, so many times, between
// events, as a busy window's thread is.
class ThreadHold {
public:
    ThreadHold(int times, int ms)
        : m_left(times)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, ms] {
            if (m_left-- > 0)
                QThread::msleep(ms);
            else
                m_timer.stop();
        });
    }
    void start(int everyMs) { m_timer.start(everyMs); }
    int left() const { return m_left; }

private:
    int m_left;
    QTimer m_timer;
};

QByteArray fileBody()
{
    QByteArray b;
    for (int i = 0; i < 20000; ++i)
        b += QByteArray::number(i) + '\n';
    return b;
}

// A minimal HTTP/1.1 server on 127.0.0.1, run by the test's own event loop: one
// request per connection, answered by path, then the connection is closed.
class LoopbackServer : public QTcpServer {
public:
    using Request = vst::test::HttpRequest;
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
    };
    std::map<QByteArray, std::function<Response(const Request &)>> routes;
    QList<Request> received;

    LoopbackServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    m_pending.erase(s);
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

private:
    std::map<QTcpSocket *, QByteArray> m_pending;

    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_pending[s];
        buf += s->readAll();
        std::optional<vst::test::HttpRequest> taken = vst::test::takeHttpRequest(buf);
        if (!taken)
            return;
        Request r = *taken;
        m_pending.erase(s);
        received << r;

        const auto route = routes.find(r.path);
        const Response res = route != routes.end() ? route->second(r) : Response{404, "not here", {}, 0};
        QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + " Whatever\r\n"
                         "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n"
                         "Connection: close\r\n";
        for (const auto &[name, value] : res.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + res.body;
        QTimer::singleShot(res.delayMs, s, [s, out] {
            s->write(out);
            s->disconnectFromHost();
        });
    }
};

// Answers every connection with the same bytes, once its request has come, then
// ends the connection; plain (QTcpServer) or over TLS (QSslServer).
template <class Server>
class Canned : public Server {
public:
    QByteArray reply;
    QList<QByteArray> requests;
    QList<QByteArray> hosts; // what each request named as its Host

    Canned()
    {
        // Over TLS, a connection is pending once its handshake is done.
        QObject::connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = this->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    QByteArray &buffer = m_pending[s];
                    buffer += s->readAll();
                    if (std::optional<vst::test::HttpRequest> r = vst::test::takeHttpRequest(buffer)) {
                        requests << r->method + ' ' + r->path;
                        hosts << r->headers["host"];
                        m_pending.erase(s);
                        s->write(reply);
                        s->disconnectFromHost();
                    }
                });
            }
        });
    }

private:
    std::map<QTcpSocket *, QByteArray> m_pending;
};
using CannedServer = Canned<QTcpServer>;

// Answers every connection, once its request has come, with a head and then a
// piece now and then (every everyMs; as fast as the client reads when 0), as many
// as told or without end, and keeps the connection open.
class ScriptedServer : public QTcpServer {
public:
    QByteArray head;
    QByteArray piece;
    int everyMs = 100;
    int pieces = -1; // -1: without end

    ScriptedServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                auto *request = new QByteArray;
                connect(s, &QObject::destroyed, this, [request] { delete request; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, request] {
                    *request += s->readAll();
                    if (request->contains("\r\n\r\n") && !s->property("answering").toBool()) {
                        s->setProperty("answering", true);
                        answer(s);
                    }
                });
            }
        });
    }

private:
    void answer(QTcpSocket *s)
    {
        s->write(head);
        if (piece.isEmpty())
            return;
        auto *timer = new QTimer(s);
        auto left = std::make_shared<int>(pieces);
        connect(timer, &QTimer::timeout, s, [s, timer, left, this] {
            // Never more than a little ahead of the reader.
            if (s->bytesToWrite() > 64 * 1024)
                return;
            s->write(piece);
            if (*left > 0 && --*left == 0)
                timer->stop();
        });
        timer->start(everyMs);
    }
};

// A forward proxy on loopback, as users have them: an absolute-form GET is
// answered by the proxy itself, a CONNECT is tunnelled to its target.
class ForwardProxy : public QTcpServer {
public:
    QList<QByteArray> requestLines;

    ForwardProxy()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

private:
    void onData(QTcpSocket *s)
    {
        if (auto *tunnel = s->findChild<QTcpSocket *>()) {
            tunnel->write(s->readAll());
            return;
        }
        QByteArray &buffer = m_pending[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
        m_pending.erase(s);
        requestLines << line;
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) != "CONNECT") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
            s->disconnectFromHost();
            return;
        }
        const QByteArray target = words.value(1);
        const qsizetype colon = target.lastIndexOf(':');
        auto *tunnel = new QTcpSocket(s);
        connect(tunnel, &QTcpSocket::connected, s, [s] { s->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        connect(tunnel, &QTcpSocket::readyRead, s, [s, tunnel] { s->write(tunnel->readAll()); });
        connect(tunnel, &QTcpSocket::disconnected, s, [s] { s->disconnectFromHost(); });
        connect(s, &QTcpSocket::disconnected, tunnel, [tunnel] { tunnel->disconnectFromHost(); });
        tunnel->connectToHost(QString::fromLatin1(target.left(colon)), quint16(target.mid(colon + 1).toUInt()));
    }

    std::map<QTcpSocket *, QByteArray> m_pending;
};

// A loopback port whose listening socket takes no more connections: its accept
// queue holds one already, never accepted, so a new connection is never answered.
class FullBacklog {
public:
    FullBacklog()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_filler >= 0 && ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~FullBacklog()
    {
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// A certificate for 127.0.0.1 that no system trusts, and its key: for the test's
// own TLS server only.
constexpr char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBTzCB9qADAgECAhQ7Gq3NM4zCGN9K1y+a8PUDGnDo8TAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjE5OTEyMzEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABHn/ExNGAAVMd7xEceEtqYuf22DUjWuoWBeikHHCkVB0GGdS77wFwBTT
ehldx06yi+92YHPeHVXiUZjHI7QQxxWjJDAiMA8GA1UdEQQIMAaHBH8AAAEwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiBC6j0/frfxgAFDjRxpCEaq
VTSpCMI0oL8Sr+Ur7uCGGAIhAMcLU2FqsN4uVlTGMo5q1u95QuPgWvnDZPWYGmNe
yT3/
-----END CERTIFICATE-----
)";
constexpr char kTestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgnIXBEmU0zbtrF2Ao
5HC2G/z3Fj4soqU3l4zB+sJjUcChRANCAAR5/xMTRgAFTHe8RHHhLamLn9tg1I1r
qFgXopBxwpFQdBhnUu+8BcAU03oZXcdOsovvdmBz3h1V4lGYxyO0EMcV
-----END PRIVATE KEY-----
)";

QSslConfiguration testServerTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(kTestCertificate));
    tls.setPrivateKey(QSslKey(kTestKey, QSsl::Ec));
    return tls;
}

} // namespace

class TestHttpSocket : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    int m_port = 0;

    QUrl url(const char *path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(QLatin1String(path)));
    }
    int hits(const QByteArray &path) const
    {
        return int(std::count_if(m_server.received.begin(), m_server.received.end(),
                                 [&](const auto &r) { return r.path == path; }));
    }
    // A loopback port that nothing listens on.
    static quint16 closedPort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return 0;
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private slots:
    void initTestCase()
    {
        // The test's own sockets (its servers, the proxy's tunnel) never go through a
        // proxy, even while a test sets one in the environment.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        using Res = LoopbackServer::Response;
        auto &routes = m_server.routes;
        routes["/page"] = [](const auto &) { return Res{200, "<p>hello</p>", {{"X-Fitting", "room 3"}}, 0}; };
        routes["/missing"] = [](const auto &) { return Res{404, "no such page", {}, 0}; };
        routes["/broken"] = [](const auto &) { return Res{500, "oops", {}, 0}; };
        routes["/file"] = [](const auto &) { return Res{200, fileBody(), {}, 0}; };
        routes["/slow"] = [](const auto &) { return Res{200, "slow", {}, kSlowMs}; };
        routes["/to-page"] = [this](const auto &) { return Res{302, {}, {{"Location", url("/page").toEncoded()}}, 0}; };
        routes["/to-ftp"] = [](const auto &) { return Res{302, {}, {{"Location", "ftp://127.0.0.1/x"}}, 0}; };
        routes["/to-comma"] = [](const auto &) { return Res{302, {}, {{"Location", "/comma?a,b"}}, 0}; };
        routes["/comma?a,b"] = [](const auto &) { return Res{200, "a and b", {}, 0}; };
        routes["/echo"] = [](const auto &) { return Res{200, "posted", {}, 0}; };
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        m_port = m_server.serverPort();
    }

    void pageWithStatus_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("ok") << QByteArray("/page") << 200 << QByteArray("<p>hello</p>");
        QTest::newRow("not found") << QByteArray("/missing") << 404 << QByteArray("no such page");
        QTest::newRow("server error") << QByteArray("/broken") << 500 << QByteArray("oops");
    }
    void pageWithStatus()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        const QUrl u = url(path.constData());
        socket.get(u);
        QVERIFY(socket.isBusy());
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!socket.isBusy());

        const QList<QVariant> args = pages.takeFirst();
        QCOMPARE(args.at(0).toUrl(), u);
        QCOMPARE(args.at(1).toInt(), status);
        QCOMPARE(args.at(3).toByteArray(), body);
        if (status == 200) {
            const auto headers = args.at(2).value<QList<QNetworkReply::RawHeaderPair>>();
            const auto it = std::find_if(headers.begin(), headers.end(),
                                         [](const auto &h) { return h.first.toLower() == "x-fitting"; });
            QVERIFY(it != headers.end());
            QCOMPARE(it->second, QByteArray("room 3"));
        }
    }

    void postFormSendsHeadersAndEncodedBody()
    {
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy sent(&socket, &vst::HttpSocket::sendProgress);
        socket.postForm(url("/echo"), {{u"user_name"_s, u"Ana María"_s}, {u"pass"_s, u"a&b=c/d"_s}});
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("posted"));

        const QByteArray expected = "user%5Fname=Ana+Mar\xC3\xAD" "a&pass=a%26b%3Dc%2Fd";
        auto r = m_server.received.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.headers["accept"], QByteArray("*/*"));
        QCOMPARE(r.headers["accept-language"], QByteArray("en"));
        QCOMPARE(r.headers["accept-encoding"], QByteArray("identity")); // nothing to inflate
        QCOMPARE(r.headers["content-type"], QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.body, expected);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().at(0).toLongLong(), qint64(expected.size()));
        QCOMPARE(sent.last().at(1).toLongLong(), qint64(expected.size()));
    }

    void postBodySendsItsContentType()
    {
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        const QByteArray type = "multipart/form-data; boundary=XyZ";
        const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n";
        socket.postBody(url("/echo"), type, body);
        VST_TRY_COMPARE(pages.count(), 1);
        auto r = m_server.received.last();
        QCOMPARE(r.path, QByteArray("/echo"));
        QCOMPARE(r.headers["content-type"], type);
        QCOMPARE(r.body, body);
    }

    void getToFileWritesTheFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"temporal_01.jpg"_s);
        vst::HttpSocket socket;
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QSignalSpy progress(&socket, &vst::HttpSocket::receiveProgress);
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        socket.getToFile(url("/file"), target);
        VST_TRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().at(1).toInt(), 200);
        QCOMPARE(done.first().at(2).toString(), target);
        QCOMPARE(pages.count(), 0);

        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = fileBody();
        QCOMPARE(f.readAll(), expected);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(expected.size()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"temporal_01.jpg"_s});
    }

    // A download that does not succeed leaves the target as it was and no stray file.
    void getToFileKeepsTarget_data()
    {
        QTest::addColumn<QString>("path"); // "" for a port nothing listens on
        QTest::addColumn<bool>("symlink");
        QTest::addColumn<int>("status");   // 0: error() expected instead of downloadComplete
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("limit"); // what the caller allows; -1 for no limit

        QTest::newRow("not found") << u"/missing"_s << false << 404 << 0 << qint64(-1);
        QTest::newRow("connection refused") << QString() << false << 0 << int(QNetworkReply::ConnectionRefusedError)
                                            << qint64(-1);
        QTest::newRow("target is a symlink") << u"/file"_s << true << 0 << vst::HttpSocket::FileError << qint64(-1);
        QTest::newRow("larger than allowed") << u"/file"_s << false << 0 << vst::HttpSocket::TooLarge
                                             << qint64(fileBody().size() - 1);
    }
    void getToFileKeepsTarget()
    {
        QFETCH(QString, path);
        QFETCH(bool, symlink);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(qint64, limit);

        QTemporaryDir dir;
        const QString old = dir.filePath(u"old.jpg"_s);
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QString target = old;
        if (symlink) {
            target = dir.filePath(u"link.jpg"_s);
            QVERIFY(QFile::link(old, target));
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);

        const QUrl u = path.isEmpty() ? QUrl(u"http://127.0.0.1:%1/file"_s.arg(closedPort()))
                                      : url(path.toLatin1().constData());
        vst::HttpSocket socket;
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.getToFile(u, target, limit);
        if (status) {
            VST_TRY_COMPARE(done.count(), 1);
            QCOMPARE(done.first().at(1).toInt(), status);
            QCOMPARE(errors.count(), 0);
        } else {
            VST_TRY_COMPARE(errors.count(), 1);
            QCOMPARE(errors.first().at(0).toInt(), code);
            QCOMPARE(done.count(), 0);
        }
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        QCOMPARE(QFileInfo(target).isSymLink(), symlink);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }

    void closedTransferEmitsNothing_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("page") << false;
        QTest::newRow("download") << true;
    }
    void closedTransferEmitsNothing()
    {
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        const int before = hits("/slow");
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        QSignalSpy progress(&socket, &vst::HttpSocket::receiveProgress);
        if (toFile)
            socket.getToFile(url("/slow"), dir.filePath(u"temporal_02.jpg"_s));
        else
            socket.get(url("/slow"));
        VST_TRY_COMPARE(hits("/slow"), before + 1);
        socket.close();
        QVERIFY(!socket.isBusy());
        QTest::qWait(kSlowMs + 200); // the server has answered by now
        QCOMPARE(pages.count(), 0);
        QCOMPARE(done.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(progress.count(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void secondTransferSupersedesFirst()
    {
        const int before = hits("/slow");
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(url("/slow"));
        VST_TRY_COMPARE(hits("/slow"), before + 1);
        socket.get(url("/page"));
        VST_TRY_COMPARE(pages.count(), 1);
        QTest::qWait(kSlowMs + 200);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.first().at(0).toUrl(), url("/page"));
        QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("<p>hello</p>"));
        QCOMPARE(errors.count(), 0);
    }

    void connectionRefusedIsAnError()
    {
        const quint16 port = closedPort();
        QVERIFY(port);
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"http://127.0.0.1:%1/page"_s.arg(port)));
        VST_TRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(QNetworkReply::ConnectionRefusedError));
        QVERIFY(!errors.first().at(1).toString().isEmpty());
        QCOMPARE(pages.count(), 0);
        QVERIFY(!socket.isBusy());
    }

    // Redirects within http(s) are followed; one to another scheme is not, and its
    // own reply is what arrives.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("requests");

        QTest::newRow("same scheme followed") << QByteArray("/to-page") << 200 << QByteArray("<p>hello</p>") << 2;
        QTest::newRow("other scheme not followed") << QByteArray("/to-ftp") << 302 << QByteArray() << 1;
        QTest::newRow("comma in the address") << QByteArray("/to-comma") << 200 << QByteArray("a and b") << 2;
    }
    void redirects()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, requests);

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        const qsizetype before = m_server.received.size();
        socket.get(url(path.constData()));
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(pages.first().at(0).toUrl(), url(path.constData()));
        QCOMPARE(pages.first().at(1).toInt(), status);
        QCOMPARE(pages.first().at(3).toByteArray(), body);
        QCOMPARE(m_server.received.size() - before, qsizetype(requests));
        QCOMPARE(errors.count(), 0);
    }

    void onlyHttpIsFetched_data()
    {
        QTest::addColumn<QUrl>("address");
        const QString local = QDir(vst::test::homeDir()).filePath(u"page.html"_s);
        QTest::newRow("file") << QUrl::fromLocalFile(local);
        QTest::newRow("ftp") << QUrl(u"ftp://127.0.0.1/page.html"_s);
        QTest::newRow("empty") << QUrl();
        QTest::newRow("relative") << QUrl(u"/page"_s);
        QTest::newRow("no host") << QUrl(u"http:page"_s);
    }
    void onlyHttpIsFetched()
    {
        QFETCH(QUrl, address);
        QFile page(QDir(vst::test::homeDir()).filePath(u"page.html"_s));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<p>local</p>");
        page.close();

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        const qsizetype requests = m_server.received.size();
        socket.get(address);
        QVERIFY(!socket.isBusy());
        QCOMPARE(errors.count(), 0); // reported once the caller has returned
        VST_TRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(QNetworkReply::ProtocolUnknownError));
        QTest::qWait(50);
        QCOMPARE(pages.count(), 0);
        QCOMPARE(m_server.received.size(), requests);
    }

    // A page is held to the socket's limit: a reply of exactly the limit arrives,
    // one byte more is given up with TooLarge and nothing of it arrives.
    void pageLimit_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("arrives");
        const qint64 size = fileBody().size();
        QTest::newRow("at the limit") << size << true;
        QTest::newRow("one byte over") << size - 1 << false;
        QTest::newRow("far over") << qint64(1000) << false;
    }
    void pageLimit()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, arrives);
        vst::HttpSocket socket;
        QCOMPARE(socket.pageLimit(), vst::HttpSocket::DefaultPageLimit);
        socket.setPageLimit(limit);
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(url("/file"));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        QTest::qWait(50);
        QCOMPARE(pages.count() + errors.count(), 1);
        QVERIFY(!socket.isBusy());
        if (arrives) {
            QCOMPARE(pages.count(), 1);
            QCOMPARE(pages.first().at(3).toByteArray(), fileBody());
        } else {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.first().at(0).toInt(), vst::HttpSocket::TooLarge);
            QVERIFY(errors.first().at(1).toString().contains(QString::number(limit)));
        }
    }

    // An answer that never ends, plain or a gzip stream of zeros (which is not
    // inflated), is cut off at the default limit: the transfer fails with
    // TooLarge, and what the process grew by stays far below what was streamed.
    // Also at the end of a redirect, and when the window's thread is held while
    // the answer streams in: nothing reads it meanwhile.
    void endlessReplyIsCutOff_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<int>("held");
        QTest::newRow("plain get") << false << false << false << int(NoHold);
        QTest::newRow("gzip get") << true << false << false << int(NoHold);
        QTest::newRow("plain post") << false << true << false << int(NoHold);
        QTest::newRow("gzip post") << true << true << false << int(NoHold);
        QTest::newRow("plain get, redirected") << false << false << true << int(NoHold);
        QTest::newRow("plain post, redirected") << false << true << true << int(NoHold);
        QTest::newRow("plain get, thread held") << false << false << false << int(BetweenEvents);
        QTest::newRow("gzip get, redirected, thread held") << true << false << true << int(BetweenEvents);
        QTest::newRow("plain post, thread held") << false << true << false << int(BetweenEvents);
    }
    void endlessReplyIsCutOff()
    {
        QFETCH(bool, gzip);
        QFETCH(bool, post);
        QFETCH(bool, redirected);
        QFETCH(int, held);
        using vst::test::EndlessServer;
        EndlessServer endless(gzip ? EndlessServer::Body::Gzip : EndlessServer::Body::Plain);
        QVERIFY(endless.listening());
        // A 303 turns the post into a get of the endless page.
        m_server.routes["/to-endless"] = [&endless](const auto &) {
            return LoopbackServer::Response{303, {}, {{"Location", endless.url(u"/page"_s).toEncoded()}}, 0};
        };
        const auto forget = qScopeGuard([this] { m_server.routes.erase("/to-endless"); });
        const QUrl target = redirected ? url("/to-endless") : endless.url(post ? u"/post"_s : u"/page"_s);

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        // One exchange first, so that only the endless reply is measured.
        socket.get(url("/page"));
        VST_TRY_COMPARE(pages.count(), 1);
        pages.clear();

        // The thread is held a while between events, as a busy window's would be:
        // nothing may read on meanwhile.
        ThreadHold hold(held == BetweenEvents ? 5 : 0, 200);
        const qint64 before = vst::test::residentBytes();
        QVERIFY(before > 0);
        if (post)
            socket.postForm(target, {{u"texto"_s, u"hello"_s}});
        else
            socket.get(target);
        if (held == BetweenEvents)
            hold.start(0);
        VST_TRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), vst::HttpSocket::TooLarge);
        QCOMPARE(pages.count(), 0);
        QVERIFY(!socket.isBusy());
        const qint64 growth = vst::test::residentBytes() - before;
        qInfo("resident growth %lld KB; %lld KB sent on the wire", growth / 1024, endless.bytesSent() / 1024);
        QVERIFY2(growth < 50 * 1024 * 1024, qPrintable(u"grew by %1 bytes"_s.arg(growth)));
        // What the server could send is what was read, plus the system's buffers.
        QVERIFY2(endless.bytesSent() < 50 * 1024 * 1024, qPrintable(u"%1 bytes sent"_s.arg(endless.bytesSent())));
        QCOMPARE(endless.requests(), 1);
        if (held == BetweenEvents)
            QVERIFY(hold.left() < 5); // the thread was held at least once
    }

    // Replies read off the wire as they come: sized, chunked or ended by the
    // connection; an interim answer first; bare line feeds. Replies that are not
    // HTTP, cut short, or with a head past its bounds fail with the reason.
    void rawReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        const int none = 0;
        const int cut = int(QNetworkReply::RemoteHostClosedError);
        const int bad = int(QNetworkReply::ProtocolFailure);
        const QByteArray longLine = "X-Long: " + QByteArray(20 * 1024, 'a') + "\r\n";
        QByteArray manyHeaders;
        for (int i = 0; i < 4000; ++i)
            manyHeaders += "X-Filler-" + QByteArray::number(i) + ": some value\r\n";

        QTest::newRow("sized") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more") << 200
                               << QByteArray("hello") << none;
        QTest::newRow("chunked, extensions and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;name=x\r\nhello\r\nA\r\n, wardrobe\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << 200 << QByteArray("hello, wardrobe") << none;
        QTest::newRow("ended by the connection") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil the end") << 200
                                                 << QByteArray("until the end") << none;
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
            << 201 << QByteArray("ok") << none;
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray() << none;
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 4\n\nnope") << 404
                                         << QByteArray("nope") << none;
        QTest::newRow("sized, cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort")
                                          << 0 << QByteArray() << cut;
        QTest::newRow("chunked, cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n") << 0
            << QByteArray() << cut;
        QTest::newRow("nothing at all") << QByteArray() << 0 << QByteArray() << cut;
        QTest::newRow("not http") << QByteArray("hello there\r\n\r\n") << 0 << QByteArray() << bad;
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n") << 0
            << QByteArray() << bad;
        QTest::newRow("lengths disagree")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!") << 0
            << QByteArray() << bad;
        QTest::newRow("header line too long") << "HTTP/1.1 200 OK\r\n" + longLine + "\r\nok" << 0 << QByteArray() << bad;
        QTest::newRow("head too long") << "HTTP/1.1 200 OK\r\n" + manyHeaders + "\r\nok" << 0 << QByteArray() << bad;
        // Far more than the socket reads ahead, in chunks so small that its bound
        // falls within a line.
        QByteArray tinyChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 50000; ++i)
            tinyChunks += "1\r\na\r\n";
        QTest::newRow("chunked, many tiny chunks") << tinyChunks + "0\r\n\r\n" << 200 << QByteArray(50000, 'a') << none;
        QTest::newRow("chunk extension past the framing bound")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;a=" + QByteArray(100 * 1024, 'a')
                   + "\r\nhello\r\n0\r\n\r\n"
            << 0 << QByteArray() << bad;
        QTest::newRow("cut within the status line") << QByteArray("HTTP/1.1 20") << 0 << QByteArray() << cut;
        QTest::newRow("cut within a header line") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << 0 << QByteArray()
                                                  << cut;
        QTest::newRow("chunked, cut within a chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1") << 0
            << QByteArray() << cut;
        QByteArray interims;
        for (int i = 0; i < 3000; ++i)
            interims += "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("interim answers without end")
            << interims + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" << 0 << QByteArray() << bad;
        QTest::newRow("trailers too long")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" + manyHeaders + "\r\n" << 0
            << QByteArray() << bad;
    }
    void rawReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        CannedServer server;
        server.reply = reply;
        QVERIFY(server.listen(QHostAddress::LocalHost));

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"http://127.0.0.1:%1/raw?a=b%20c"_s.arg(server.serverPort())));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        QCOMPARE(server.requests, QList<QByteArray>{"GET /raw?a=b%20c"});
        if (error == 0) {
            QCOMPARE(errors.count(), 0);
            QCOMPARE(pages.first().at(1).toInt(), status);
            QCOMPARE(pages.first().at(3).toByteArray(), body);
        } else {
            QCOMPARE(pages.count(), 0);
            QCOMPARE(errors.first().at(0).toInt(), error);
            QVERIFY(!errors.first().at(1).toString().isEmpty());
        }
        QVERIFY(!socket.isBusy());
    }

    // A header folded onto a second line is one header; the request names its host
    // and port and asks for the reply uncompressed, on a connection of its own.
    void headersBothWays()
    {
        CannedServer server;
        server.reply = "HTTP/1.1 200 OK\r\nX-Folded: first\r\n  second\r\nContent-Length: 0\r\n\r\n";
        QVERIFY(server.listen(QHostAddress::LocalHost));
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        socket.get(QUrl(u"http://127.0.0.1:%1"_s.arg(server.serverPort())));
        VST_TRY_COMPARE(pages.count(), 1);
        const auto headers = pages.first().at(2).value<QList<QNetworkReply::RawHeaderPair>>();
        QCOMPARE(headers.value(0), QNetworkReply::RawHeaderPair("X-Folded", "first second"));
        QCOMPARE(server.requests, QList<QByteArray>{"GET /"});

        socket.get(url("/page"));
        VST_TRY_COMPARE(pages.count(), 2);
        const vst::test::HttpRequest &asked = m_server.received.last();
        QCOMPARE(asked.headers.at("host"), "127.0.0.1:" + QByteArray::number(m_port));
        QCOMPARE(asked.headers.at("accept-encoding"), QByteArray("identity"));
        QCOMPARE(asked.headers.at("connection"), QByteArray("close"));
    }

    // Redirects that never end are followed so far and no further.
    // A page's time limit holds for the whole exchange, redirects included: three
    // redirects, each answered after 400 ms, pass a limit of 1 s together, though
    // each alone stays far within it.
    void pageTimeCountsEveryRedirect()
    {
        for (const QByteArray hop : {"/hop-1", "/hop-2", "/hop-3"}) {
            const QByteArray next = hop == "/hop-3" ? QByteArray("/page") : "/hop-" + QByteArray::number(hop.back() - '0' + 1);
            m_server.routes[hop] = [this, next](const auto &) {
                return LoopbackServer::Response{302, {}, {{"Location", url(next.constData()).toEncoded()}}, 400};
            };
        }
        const auto forget = qScopeGuard([this] {
            for (const QByteArray hop : {"/hop-1", "/hop-2", "/hop-3"})
                m_server.routes.erase(hop);
        });
        vst::HttpSocket socket;
        vst::HttpSocket::TimeLimits limits;
        limits.pageMs = 1000;
        socket.setTimeLimits(limits);
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(url("/hop-1"));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        QCOMPARE(pages.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(QNetworkReply::TimeoutError));
    }

    // A transfer started again from a handler of the first one's progress, in the
    // event in which the first one also ended: the new one arrives as its own page,
    // and nothing of the first one reaches it.
    void restartFromTheFirstProgress()
    {
        m_server.routes["/second"] = [](const auto &) { return LoopbackServer::Response{200, "second page", {}, 0}; };
        const auto forget = qScopeGuard([this] { m_server.routes.erase("/second"); });
        // Whether the first one's result could reach the new one depends on where
        // the new one is made: tried a number of times.
        for (int round = 0; round < 20; ++round) {
            vst::HttpSocket socket;
            QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
            QSignalSpy errors(&socket, &vst::HttpSocket::error);
            int restarts = 0;
            connect(&socket, &vst::HttpSocket::receiveProgress, this, [&] {
                if (restarts++ == 0)
                    socket.get(url("/second"));
            });
            socket.get(url("/page"));
            VST_TRY_COMPARE(pages.count() + errors.count(), 1);
            QTest::qWait(20);
            QCOMPARE(errors.count(), 0);
            QCOMPARE(pages.count(), 1);
            QCOMPARE(pages.first().at(0).toUrl(), url("/second"));
            QCOMPARE(pages.first().at(1).toInt(), 200);
            QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("second page"));
        }
    }

    void redirectLoopEnds()
    {
        CannedServer server;
        server.reply = "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n";
        QVERIFY(server.listen(QHostAddress::LocalHost));
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"http://127.0.0.1:%1/first"_s.arg(server.serverPort())));
        VST_TRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(QNetworkReply::TooManyRedirectsError));
        QCOMPARE(server.requests.size(), vst::HttpSocket::MaxRedirects + 1);
        QCOMPARE(pages.count(), 0);
    }

    // Line breaks in an address stay inside the request's target, encoded: they
    // cannot add a header or a request of their own.
    void lineBreaksInTheAddress()
    {
        CannedServer server;
        server.reply = "HTTP/1.1 204 No Content\r\n\r\n";
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QUrl address(u"http://127.0.0.1:%1/"_s.arg(server.serverPort()));
        address.setPath(u"/a\r\nX-Injected: 1\r\n\r\nGET /b"_s, QUrl::DecodedMode);
        address.setQuery(u"q=\r\nX-Too: 1"_s, QUrl::DecodedMode);
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        socket.get(address);
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(server.requests, QList<QByteArray>{"GET /a%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/b?q=%0D%0AX-Too:%201"});
    }

    // An IPv6 host is asked for in brackets.
    void ipv6Host()
    {
        CannedServer server;
        server.reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6";
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("No IPv6 loopback here.");
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        socket.get(QUrl(u"http://[::1]:%1/six?a=1"_s.arg(server.serverPort())));
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("v6"));
        QCOMPARE(server.requests, QList<QByteArray>{"GET /six?a=1"});
        QCOMPARE(server.hosts, QList<QByteArray>{"[::1]:" + QByteArray::number(server.serverPort())});
    }

    // A post sent on by 303 becomes a get without a body; by 307 it is repeated
    // whole.
    void postRedirects_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("303") << 303 << QByteArray("GET") << QByteArray();
        QTest::newRow("307") << 307 << QByteArray("POST") << QByteArray("texto=hello");
    }
    void postRedirects()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        m_server.routes["/to-echo"] = [this, code](const auto &) {
            return LoopbackServer::Response{code, {}, {{"Location", "/echo"}}, 0};
        };
        const auto forget = qScopeGuard([this] { m_server.routes.erase("/to-echo"); });
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        socket.postForm(url("/to-echo"), {{u"texto"_s, u"hello"_s}});
        VST_TRY_COMPARE(pages.count(), 1);
        QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("posted"));
        const vst::test::HttpRequest &asked = m_server.received.last();
        QCOMPARE(asked.path, QByteArray("/echo"));
        QCOMPARE(asked.method, method);
        QCOMPARE(asked.body, body);
        QCOMPARE(asked.headers.count("content-type"), size_t(body.isEmpty() ? 0 : 1));
    }

    // A transfer stopped, or its socket deleted, by a handler of its progress says
    // nothing more.
    void exchangeStoppedFromItsProgress_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("aborted") << false << false;
        QTest::newRow("deleted") << true << false;
        QTest::newRow("download, deleted") << true << true;
    }
    void exchangeStoppedFromItsProgress()
    {
        QFETCH(bool, destroy);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        auto *socket = new vst::HttpSocket;
        const auto cleanup = qScopeGuard([&socket] { delete socket; });
        int progress = 0, ends = 0;
        connect(socket, &vst::HttpSocket::receiveProgress, this, [&] {
            ++progress;
            if (destroy)
                delete std::exchange(socket, nullptr);
            else
                socket->close();
        });
        connect(socket, &vst::HttpSocket::pageReceived, this, [&ends] { ++ends; });
        connect(socket, &vst::HttpSocket::downloadComplete, this, [&ends] { ++ends; });
        connect(socket, &vst::HttpSocket::error, this, [&ends] { ++ends; });
        if (toFile)
            socket->getToFile(url("/file"), dir.filePath(u"temporal_03.jpg"_s));
        else
            socket->get(url("/file"));
        VST_TRY_COMPARE(progress, 1);
        QTest::qWait(100);
        QCOMPARE(progress, 1);
        QCOMPARE(ends, 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A reader whose thread is kept from its event loop now and then, as a busy
    // window's is, still gets the whole body, and the end.
    void exchangeReadLater_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << true;
        QTest::newRow("ended by the connection") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << false;
    }
    void exchangeReadLater()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, chunked);
        CannedServer server;
        server.reply = head;
        QByteArray body;
        for (int i = 0; i < 200; ++i) {
            const QByteArray data(1000, char('a' + i % 26));
            server.reply += chunked ? "3e8\r\n" + data + "\r\n" : data;
            body += data;
        }
        if (chunked)
            server.reply += "0\r\n\r\n";
        QVERIFY(server.listen(QHostAddress::LocalHost));

        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        ThreadHold hold(20, 20);
        hold.start(5);
        socket.get(QUrl(u"http://127.0.0.1:%1/"_s.arg(server.serverPort())));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        QCOMPARE(errors.count(), 0);
        const QByteArray taken = pages.first().at(3).toByteArray();
        QCOMPARE(taken.size(), body.size());
        QVERIFY(taken == body);
    }

    // https: a certificate the system does not trust ends in a failed handshake,
    // not in a reply nor in waiting; trusted, the reply arrives; a redirect from it
    // down to http is refused.
    void httpsPaths_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("error");
        const QByteArray secure = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure";
        const QString ip = u"127.0.0.1"_s;
        QTest::newRow("untrusted") << false << ip << secure << int(QNetworkReply::SslHandshakeFailedError);
        QTest::newRow("trusted") << true << ip << secure << 0;
        QTest::newRow("down to http") << true << ip
                                      << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/page\r\n\r\n")
                                      << int(QNetworkReply::InsecureRedirectError);
        // The certificate names 127.0.0.1 only.
        QTest::newRow("name mismatch") << true << u"localhost"_s << secure << int(QNetworkReply::SslHandshakeFailedError);
    }
    void httpsPaths()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(QByteArray, reply);
        QFETCH(int, error);
        if (!QSslSocket::supportsSsl())
            QSKIP("This system offers no TLS.");
        Canned<QSslServer> server;
        server.setSslConfiguration(testServerTls());
        server.reply = reply;
        QVERIFY(server.listen(QHostAddress::LocalHost));

        const auto restore = qScopeGuard([] { vst::HttpSocket::setExtraTrustedCertificates({}); });
        if (trusted)
            vst::HttpSocket::setExtraTrustedCertificates(kTestCertificate);
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"https://%1:%2/page"_s.arg(host).arg(server.serverPort())));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        if (error == 0) {
            QCOMPARE(pages.count(), 1);
            QCOMPARE(pages.first().at(1).toInt(), 200);
            QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("secure"));
            QCOMPARE(server.requests, QList<QByteArray>{"GET /page"});
        } else {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.first().at(0).toInt(), error);
            QCOMPARE(pages.count(), 0);
        }
    }

    // A download whose answer never ends stops at its bound, whatever its status:
    // one that failed (its body neither written nor read on past a small bound)
    // ends as a finished download with that status, one that succeeded past the
    // caller's limit with TooLarge. The target stays as it was, and the process
    // grows by far less than was streamed.
    void endlessDownloadStops_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("server error") << 500;
        QTest::newRow("ok, past its limit") << 200;
    }
    void endlessDownloadStops()
    {
        QFETCH(int, status);
        using vst::test::EndlessServer;
        EndlessServer endless(EndlessServer::Body::Plain, status);
        QVERIFY(endless.listening());
        QTemporaryDir dir;
        const QString target = dir.filePath(u"temporal_04.jpg"_s);
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        vst::HttpSocket socket;
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        QSignalSpy progress(&socket, &vst::HttpSocket::receiveProgress);
        const qint64 before = vst::test::residentBytes();
        socket.getToFile(endless.url(u"/picture.jpg"_s), target, vst::HttpSocket::PictureLimit);
        VST_TRY_COMPARE(done.count() + errors.count(), 1);
        const qint64 growth = vst::test::residentBytes() - before;
        if (status == 200) {
            QCOMPARE(errors.first().at(0).toInt(), vst::HttpSocket::TooLarge);
        } else {
            QCOMPARE(done.first().at(1).toInt(), status);
            // Read no further than the bound and the last piece read.
            QVERIFY(!progress.isEmpty());
            QVERIFY(progress.last().at(0).toLongLong() <= vst::HttpSocket::FailedDownloadLimit + 64 * 1024);
        }
        QVERIFY(!socket.isBusy());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"temporal_04.jpg"_s});
        qInfo("resident growth %lld KB; %lld KB sent on the wire", growth / 1024, endless.bytesSent() / 1024);
        QVERIFY2(growth < 50 * 1024 * 1024, qPrintable(u"grew by %1 bytes"_s.arg(growth)));
        QVERIFY2(endless.bytesSent() < 50 * 1024 * 1024, qPrintable(u"%1 bytes sent"_s.arg(endless.bytesSent())));
        QCOMPARE(endless.requests(), 1);
    }

    // Ten transfers at once, each answered with a chunk size whose extension never
    // ends: libcurl drops such bytes without a bound of its own, and no body byte
    // ever arrives. Each ends, failed, within its bound of bytes off the wire, the
    // system's buffers aside, long before any time limit.
    void endlessChunkExtensionStops_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("pages") << false;
        QTest::newRow("picture downloads") << true;
    }
    void endlessChunkExtensionStops()
    {
        QFETCH(bool, download);
        using vst::test::EndlessServer;
        EndlessServer endless(EndlessServer::Body::EndlessExtension);
        QVERIFY(endless.listening());
        QTemporaryDir dir;
        constexpr int kTransfers = 10;
        std::vector<std::unique_ptr<vst::HttpSocket>> sockets;
        int errors = 0;
        int others = 0;
        for (int i = 0; i < kTransfers; ++i) {
            auto socket = std::make_unique<vst::HttpSocket>();
            // Without a bound of bytes, only the stall rule would end them.
            vst::HttpSocket::TimeLimits limits;
            limits.stallSeconds = 10;
            socket->setTimeLimits(limits);
            connect(socket.get(), &vst::HttpSocket::error, this, [&errors](int code) {
                if (code == QNetworkReply::ProtocolFailure)
                    ++errors;
            });
            connect(socket.get(), &vst::HttpSocket::pageReceived, this, [&others] { ++others; });
            connect(socket.get(), &vst::HttpSocket::downloadComplete, this, [&others] { ++others; });
            if (download)
                socket->getToFile(endless.url(u"/picture.jpg"_s), dir.filePath(u"picture_%1.jpg"_s.arg(i)),
                                  vst::HttpSocket::PictureLimit);
            else
                socket->get(endless.url(u"/page"_s));
            sockets.push_back(std::move(socket));
        }
        VST_TRY_COMPARE(errors + others, kTransfers);
        QCOMPARE(errors, kTransfers);
        QCOMPARE(endless.requests(), kTransfers);
        // The bound (MaxFraming) and what the last event read (ReadSize a hundred
        // times), then what the system's buffers held: about 4 MB a connection on
        // loopback.
        qInfo("%lld KB sent on the wire for %d transfers", endless.bytesSent() / 1024, kTransfers);
        QVERIFY2(endless.bytesSent() <= kTransfers * 16LL * 1024 * 1024,
                 qPrintable(u"%1 bytes sent"_s.arg(endless.bytesSent())));
    }

    // What one event of the window's thread takes in of a transfer is bounded,
    // however much the server has sent while the thread was busy: a piece of a
    // hundred reads of ReadSize, here as the steps of the progress a download
    // reports while the thread is held between events.
    void oneEventReadsOnePiece()
    {
        using vst::test::EndlessServer;
        EndlessServer endless(EndlessServer::Body::Plain);
        QVERIFY(endless.listening());
        QTemporaryDir dir;
        vst::HttpSocket socket;
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        qint64 last = 0;
        qint64 largestStep = 0;
        int steps = 0;
        connect(&socket, &vst::HttpSocket::receiveProgress, this, [&](qint64 received) {
            largestStep = std::max(largestStep, received - last);
            last = received;
            ++steps;
        });
        ThreadHold hold(5, 200);
        socket.getToFile(endless.url(u"/picture.jpg"_s), dir.filePath(u"picture.jpg"_s),
                         vst::HttpSocket::PictureLimit);
        hold.start(0);
        VST_TRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), vst::HttpSocket::TooLarge);
        QVERIFY(hold.left() < 5); // the thread was held at least once
        qInfo("%d steps, the largest %lld bytes", steps, largestStep);
        QVERIFY(steps > 1);
        QVERIFY2(largestStep <= 128 * vst::HttpSocket::ReadSize, qPrintable(QString::number(largestStep)));
    }

    // Servers that hold an exchange without end are given up at the time limits,
    // shortened here: a page at its whole time, a download once it stalls, any
    // exchange that cannot connect. A download whose bytes flow goes on past a
    // page's time.
    void timeLimits_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<int>("connectMs");
        QTest::addColumn<int>("stallSeconds");
        QTest::addColumn<int>("pageMs");
        QTest::addColumn<bool>("givenUp");
        const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;";
        const int never = 600;          // seconds: a limit that cannot end the test
        const int neverMs = 600 * 1000;
        QTest::newRow("drip, page") << sized << QByteArray("x") << 100 << false << neverMs << never << 1000 << true;
        QTest::newRow("drip, download") << sized << QByteArray("x") << 100 << true << neverMs << 1 << neverMs << true;
        QTest::newRow("endless interim answers, page")
            << QByteArray() << interim << 100 << false << neverMs << never << 1000 << true;
        QTest::newRow("endless interim answers, download")
            << QByteArray() << interim << 100 << true << neverMs << 1 << neverMs << true;
        QTest::newRow("silent server, page") << QByteArray() << QByteArray() << 0 << false << neverMs << never << 1000
                                             << true;
        QTest::newRow("silent server, download")
            << QByteArray() << QByteArray() << 0 << true << neverMs << 1 << neverMs << true;
        // Bytes of a chunk extension are no progress of the body; a trickle of them,
        // within the bound of framing bytes, ends at the time limits.
        QTest::newRow("chunk extensions without end, page")
            << chunked << QByteArray(64, 'e') << 100 << false << neverMs << never << 1000 << true;
        QTest::newRow("chunk extensions without end, download")
            << chunked << QByteArray(64, 'e') << 100 << true << neverMs << 1 << neverMs << true;
        QTest::newRow("connect timeout") << QByteArray() << QByteArray() << 0 << false << 300 << never << neverMs
                                         << true;
        QTest::newRow("download flowing past a page's time")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20480\r\n\r\n") << QByteArray(1024, 'x') << 50
            << true << neverMs << never << 200 << false;
    }
    void timeLimits()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(int, everyMs);
        QFETCH(bool, toFile);
        QFETCH(int, connectMs);
        QFETCH(int, stallSeconds);
        QFETCH(int, pageMs);
        QFETCH(bool, givenUp);
        ScriptedServer server;
        server.head = head;
        server.piece = piece;
        server.everyMs = everyMs;
        server.pieces = givenUp ? -1 : 20;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        FullBacklog full;
        quint16 port = server.serverPort();
        if (connectMs < 1000) {
            QVERIFY(full.port());
            port = full.port();
        }

        QTemporaryDir dir;
        const QString target = dir.filePath(u"temporal_05.jpg"_s);
        vst::HttpSocket socket;
        vst::HttpSocket::TimeLimits limits;
        limits.connectMs = connectMs;
        limits.stallSeconds = stallSeconds;
        limits.pageMs = pageMs;
        socket.setTimeLimits(limits);
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy done(&socket, &vst::HttpSocket::downloadComplete);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        const QUrl address(u"http://127.0.0.1:%1/slowly"_s.arg(port));
        if (toFile)
            socket.getToFile(address, target);
        else
            socket.get(address);
        VST_TRY_COMPARE(pages.count() + done.count() + errors.count(), 1);
        QVERIFY(!socket.isBusy());
        if (givenUp) {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.first().at(0).toInt(), int(QNetworkReply::TimeoutError));
            QVERIFY(!QFile::exists(target));
        } else {
            QCOMPARE(done.count(), 1);
            QCOMPARE(done.first().at(1).toInt(), 200);
            QCOMPARE(QFileInfo(target).size(), qint64(20480));
        }
    }

    // The proxy of the environment: an absolute-form GET to it for http, a tunnel
    // (CONNECT) for https; a host that no_proxy names is reached directly, and an
    // http proxy is not used for https.
    void proxies_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QByteArray>("proxySees"); // %1: the server's port; empty: nothing
        QTest::newRow("http, http_proxy") << false << QByteArray("http_proxy") << QByteArray()
                                          << QByteArray("GET http://127.0.0.1:%1/page HTTP/1.1");
        QTest::newRow("http, all_proxy") << false << QByteArray("all_proxy") << QByteArray()
                                         << QByteArray("GET http://127.0.0.1:%1/page HTTP/1.1");
        QTest::newRow("https, https_proxy") << true << QByteArray("https_proxy") << QByteArray()
                                            << QByteArray("CONNECT 127.0.0.1:%1 HTTP/1.1");
        QTest::newRow("http, host in no_proxy") << false << QByteArray("http_proxy") << QByteArray("localhost,127.0.0.1")
                                                << QByteArray();
        QTest::newRow("https, only an http proxy") << true << QByteArray("http_proxy") << QByteArray() << QByteArray();
    }
    void proxies()
    {
        QFETCH(bool, https);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, noProxy);
        QFETCH(QByteArray, proxySees);
        if (https && !QSslSocket::supportsSsl())
            QSKIP("This system offers no TLS.");
        ForwardProxy proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        Canned<QSslServer> secure;
        secure.setSslConfiguration(testServerTls());
        secure.reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure";
        QVERIFY(secure.listen(QHostAddress::LocalHost));
        vst::HttpSocket::setExtraTrustedCertificates(kTestCertificate);
        qputenv(variable.constData(), "http://127.0.0.1:" + QByteArray::number(proxy.serverPort()));
        if (!noProxy.isEmpty())
            qputenv("no_proxy", noProxy);
        const auto restore = qScopeGuard([&variable] {
            qunsetenv(variable.constData());
            qunsetenv("no_proxy");
            vst::HttpSocket::setExtraTrustedCertificates({});
        });

        const quint16 port = https ? secure.serverPort() : quint16(m_port);
        vst::HttpSocket socket;
        QSignalSpy pages(&socket, &vst::HttpSocket::pageReceived);
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"%1://127.0.0.1:%2/page"_s.arg(https ? u"https"_s : u"http"_s).arg(port)));
        VST_TRY_COMPARE(pages.count() + errors.count(), 1);
        QCOMPARE(errors.count(), 0);
        const QByteArray body = pages.first().at(3).toByteArray();
        if (proxySees.isEmpty()) {
            QCOMPARE(proxy.requestLines, QList<QByteArray>());
            QCOMPARE(body, https ? QByteArray("secure") : QByteArray("<p>hello</p>"));
        } else {
            const QByteArray line = QString::fromLatin1(proxySees).arg(port).toLatin1();
            QCOMPARE(proxy.requestLines, QList<QByteArray>{line});
            QCOMPARE(body, https ? QByteArray("secure") : QByteArray("via proxy"));
        }
    }

    // A refused address does not report after close(), like any other transfer.
    void closeDropsAPendingRefusal()
    {
        vst::HttpSocket socket;
        QSignalSpy errors(&socket, &vst::HttpSocket::error);
        socket.get(QUrl(u"ftp://127.0.0.1/x"_s));
        socket.close();
        QTest::qWait(50);
        QCOMPARE(errors.count(), 0);
    }
};

VESTORIA_TEST(TestHttpSocket)
#include "tst_httpsocket.moc"
