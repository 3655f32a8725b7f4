#pragma once

// A tiny HTTP server on loopback for the window tests: it records the request
// targets (path and query, as sent) and answers each path with a canned status and
// body, or not at all, or drops the connection.

#include "HttpRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class ReplyServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false; // keeps the connection open and never answers
        QByteArray type = "text/xml; charset=utf-8";
        bool drop = false; // closes the connection without a word of answer
    };

    ReplyServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    QUrl base(const QString &path = QStringLiteral("/weather/")) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(QStringLiteral("127.0.0.1"));
        u.setPort(m_server.serverPort());
        u.setPath(path);
        return u;
    }

    // An answer that drops the connection.
    static Answer dropped()
    {
        Answer a;
        a.drop = true;
        return a;
    }

    // The answer for every request whose path ends with this text.
    void answer(const QByteArray &pathEnd, const Answer &a) { m_answers[pathEnd] = a; }
    // Request targets in arrival order, and those whose path ends with pathEnd.
    QList<QByteArray> targets;
    QList<QByteArray> targetsOf(const QByteArray &pathEnd) const
    {
        QList<QByteArray> out;
        for (const QByteArray &t : targets)
            if (t.split('?').first().endsWith(pathEnd))
                out << t;
        return out;
    }

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const std::optional<vst::test::HttpRequest> request = vst::test::takeHttpRequest(buffer);
        if (!request)
            return;
        const QByteArray target = request->path;
        m_buffers.remove(s);
        targets << target;
        const QByteArray path = target.split('?').first();
        Answer a{404, "no such path", false};
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
            if (path.endsWith(it.key()))
                a = it.value();
        if (a.silent)
            return;
        if (a.drop) {
            s->abort();
            return;
        }
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + " Canned\r\nContent-Type: " + a.type + "\r\n"
                 "Connection: close\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QByteArray, Answer> m_answers;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};
