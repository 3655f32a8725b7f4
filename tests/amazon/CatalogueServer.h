#pragma once

// A small catalogue service on 127.0.0.1 for the search window's tests, run by the
// test's own event loop: one request per connection, answered by path. A route may
// hold its answer until the test releases it, so that tests order events without
// racing a clock; a held connection that the client closes is seen as dropped.

#include "HttpRequest.h"
#include "platform/FormEncode.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

class CatalogueServer : public QTcpServer {
public:
    struct Request : vst::test::HttpRequest {

        // The form fields of a post, decoded, in the order they came.
        vst::FormFields fields() const
        {
            vst::FormFields out;
            for (const QByteArray &pair : body.split('&')) {
                if (pair.isEmpty())
                    continue;
                const qsizetype eq = pair.indexOf('=');
                auto decode = [](QByteArray v) {
                    v.replace('+', ' ');
                    return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
                };
                out.emplace_back(decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)));
            }
            return out;
        }
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml";
    };
    // An empty answer holds the connection until release().
    using Route = std::function<std::optional<Response>(const Request &)>;

    std::map<QByteArray, Route> routes;
    QList<Request> received;

    CatalogueServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    m_buffers.erase(s);
                    for (Held &h : m_held)
                        if (h.socket == s)
                            h.dropped = true;
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/catalogue/").arg(serverPort())); }
    QUrl url(const QByteArray &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromLatin1(path)));
    }

    int hits(const QByteArray &path) const
    {
        int n = 0;
        for (const Request &r : received)
            n += r.path == path;
        return n;
    }
    QList<Request> requestsTo(const QByteArray &path) const
    {
        QList<Request> out;
        for (const Request &r : received)
            if (r.path == path)
                out << r;
        return out;
    }

    // Connections held on a path, and how many of them the client has closed.
    int held(const QByteArray &path) const
    {
        int n = 0;
        for (const Held &h : m_held)
            n += h.path == path && !h.answered;
        return n;
    }
    int dropped(const QByteArray &path) const
    {
        int n = 0;
        for (const Held &h : m_held)
            n += h.path == path && h.dropped && !h.answered;
        return n;
    }

    // Forgets the requests and the held connections of earlier tests.
    void reset()
    {
        received.clear();
        m_held.clear();
    }

    // Answers every connection held on a path.
    void release(const QByteArray &path, const Response &response)
    {
        for (Held &h : m_held)
            if (h.path == path && !h.answered) {
                h.answered = true;
                if (h.socket && !h.dropped)
                    answer(h.socket, response);
            }
    }

    static QByteArray png(const QSize &size, const QColor &colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    struct Held {
        QByteArray path;
        QPointer<QTcpSocket> socket;
        bool dropped = false;
        bool answered = false;
    };
    std::map<QTcpSocket *, QByteArray> m_buffers;
    QList<Held> m_held;

    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        std::optional<vst::test::HttpRequest> taken = vst::test::takeHttpRequest(buf);
        if (!taken)
            return;
        Request r{*taken};
        m_buffers.erase(s);
        received << r;

        const QByteArray path = r.path.left(r.path.indexOf('?') < 0 ? r.path.size() : r.path.indexOf('?'));
        const auto route = routes.find(path);
        const std::optional<Response> res =
            route != routes.end() ? route->second(r) : std::optional<Response>(Response{404, "not here", "text/plain"});
        if (!res) {
            m_held << Held{path, s, false, false};
            return;
        }
        answer(s, *res);
    }

    static void answer(QTcpSocket *s, const Response &res)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + " Whatever\r\n"
                         "Content-Type: " + res.contentType + "\r\n"
                         "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n"
                         "Connection: close\r\n\r\n" + res.body;
        s->write(out);
        s->disconnectFromHost();
    }
};
