#pragma once

#include <QByteArray>
#include <QList>
#include <map>
#include <optional>

namespace vst::test {

// One HTTP request as a small in-test server reads it off its socket.
struct HttpRequest {
    QByteArray method, path, body;
    std::map<QByteArray, QByteArray> headers; // names in lower case
};

// Takes one whole request (head and a body of its Content-Length) from the front
// of what a socket has brought so far; nothing while it is incomplete.
inline std::optional<HttpRequest> takeHttpRequest(QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    HttpRequest r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = r.headers.count("content-length") ? r.headers["content-length"].toLongLong() : 0;
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    r.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return r;
}

} // namespace vst::test
