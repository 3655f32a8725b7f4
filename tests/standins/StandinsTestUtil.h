#pragma once

#include "EntryLimit.h"
#include "StandinServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Small helpers shared by the stand-in server's tests.
namespace standins_test {

using Form = QList<std::pair<QString, QString>>;
using vst::test::StandinServer;

inline StandinServer::Reply post(const StandinServer &server, const QString &pathAndQuery, const Form &fields)
{
    return StandinServer::fetch(server.url(pathAndQuery), "POST", StandinServer::formBody(fields),
                                "application/x-www-form-urlencoded");
}

// The living password helpers (vestoria-hasher) that the process started.
inline QList<qint64> hashingHelpers(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : f.readAll().split(' ')) {
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child.trimmed())));
            if (!child.trimmed().isEmpty() && QFileInfo(exe).fileName() == QLatin1String("vestoria-hasher"))
                out.append(child.trimmed().toLongLong());
        }
    }
    return out;
}

// Polls how many requests on path are held until there are `count` or the deadline
// (by default the end of the entry's time) passes; the last count read (-1: no
// answer). Each poll's own wait counts: a control request that no worker takes
// waits ~10 s.
inline int heldBy(const StandinServer &server, const QString &path, int count,
                  QDeadlineTimer deadline = vst::test::entryDeadline())
{
    int held = -1;
    while (!deadline.hasExpired()) {
        held = server.heldRequests(path, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        if (held == count)
            break;
        QTest::qWait(50);
    }
    return held;
}

// A connection of the test's own to the server, from a loopback address of its
// choice (a client address of its own); -1 when it could not be made. Sending
// gives up after sendSeconds (by default when the entry's time is up: a server
// that takes nothing fails the test rather than holding it). With receiveBuffer,
// its receive buffer is that small
// (set before it connects, so that its window stays small); with segmentSize, its
// segments are no larger than that.
inline int rawConnection(const StandinServer &server, const char *from = "127.0.0.1", int sendSeconds = 0,
                         int receiveBuffer = 0, int segmentSize = 0)
{
    if (sendSeconds <= 0)
        sendSeconds = vst::test::entryTimeLeftMs() / 1000;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (segmentSize > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segmentSize, sizeof segmentSize);
    timeval tv{sendSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.makerUrl().port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// False when the server stopped taking what is sent.
inline bool sendAll(int fd, const QByteArray &data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// What the server sends, until it has sent `count` bytes (-1: until it closes the
// connection) or the deadline passes: a server that neither answers nor closes
// fails the test instead of holding it.
struct RawAnswer {
    QByteArray bytes;
    bool closed = false; // the server closed (or reset) the connection
};
inline RawAnswer readFrom(int fd, QDeadlineTimer deadline, qsizetype count = -1)
{
    RawAnswer out;
    char buf[16384];
    while (count < 0 || out.bytes.size() < count) {
        pollfd p{fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0 || ::poll(&p, 1, static_cast<int>(std::min<qint64>(left < 0 ? 1000 : left, 1000))) < 0)
            break;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const size_t want = count < 0 ? sizeof buf : std::min<size_t>(sizeof buf, size_t(count - out.bytes.size()));
        const ssize_t n = ::recv(fd, buf, want, MSG_DONTWAIT);
        if (n <= 0) {
            out.closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            if (out.closed)
                break;
            continue;
        }
        out.bytes.append(buf, n);
    }
    return out;
}
// Until the server closes the connection, or the entry's time is up.
inline RawAnswer readUntilClosed(int fd)
{
    return readFrom(fd, vst::test::entryDeadline());
}

// The picture upload (/orbel/subir.php) as the designer window builds it, byte by
// byte, and its content type.
inline const QByteArray kUploadContentType = "multipart/form-data, boundary=--------0xKhTmLbOuNdArY";
inline QByteArray uploadBody(const QByteArray &name, const QByteArray &jpeg)
{
    const QByteArray delim = "----------0xKhTmLbOuNdArY";
    return delim + "\r\nContent-Disposition: form-data; name=" + name + "\r\n\r\n" + name + "\r\n" + delim
        + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size())
        + "\r\nContent-Transfer-Encoding: binary\r\n\r\n" + jpeg + "\r\n" + delim + "\r\n\r\n";
}

inline StandinServer::Reply get(const StandinServer &server, const QString &pathAndQuery)
{
    return StandinServer::fetch(server.url(pathAndQuery));
}

// A parsed XML reply, read the way the application reads its replies: the first
// element of a name anywhere in the document.
class Xml {
public:
    explicit Xml(const QByteArray &body) { m_ok = m_doc.load_buffer(body.constData(), static_cast<size_t>(body.size())); }
    bool ok() const { return bool(m_ok); }
    bool has(const char *name) const { return !m_doc.select_node(xpath(name).c_str()).node().empty(); }
    QString value(const char *name) const
    {
        const pugi::xml_node n = m_doc.select_node(xpath(name).c_str()).node();
        return QString::fromUtf8(n.first_child().value());
    }
    QStringList values(const char *path) const
    {
        QStringList out;
        for (const auto &n : m_doc.select_nodes(path))
            out << QString::fromUtf8(n.node().first_child().value());
        return out;
    }
    const pugi::xml_document &doc() const { return m_doc; }

private:
    static std::string xpath(const char *name) { return std::string("//") + name; }
    pugi::xml_document m_doc;
    pugi::xml_parse_result m_ok;
};

// Opens a store account with its own login, active; its key as the server gives
// it ("" when none was made).
inline QString openShop(const StandinServer &server, const Form &login, const QString &name)
{
    const Xml made(post(server, QStringLiteral("/orbel/tienda_abm_libre.php?nada=1"),
                        Form{{QStringLiteral("servicio"), QStringLiteral("alta")},
                             {QStringLiteral("nombre"), name},
                             {QStringLiteral("activa"), QStringLiteral("1")}}
                            + login)
                       .body);
    return made.value("db_tienda_pk");
}

// Starts the server with light password hashes (the test stores files; it tests no
// password) and opens a shop of its own, logged in as "<stem>.shop" / "<stem>-pass".
// The shop's key as stored file names spell it (eight digits); empty, with why in
// error, when the server did not start or opened no shop.
inline QByteArray startWithShop(StandinServer &server, const QString &stem, const QString &name, QString *error)
{
    server.setLightHashes(true);
    if (!server.start(error))
        return {};
    const QString key = openShop(server,
                                 {{QStringLiteral("texto_un"), stem + QStringLiteral(".shop")},
                                  {QStringLiteral("texto_ps"), stem + QStringLiteral("-pass")}},
                                 name);
    const QByteArray key8 = key.rightJustified(8, QLatin1Char('0')).toUtf8();
    if (key8 == "00000000") {
        *error = QStringLiteral("no shop opened");
        return {};
    }
    return key8;
}

// The name under which a shop's nth item picture is stored.
inline QByteArray shopItem(const QByteArray &key8, int n)
{
    return "tienda_" + key8 + "_item_0000000" + QByteArray::number(n) + ".jpg";
}

// Uploads a picture as the designer window does; the reply's status.
inline int uploadPicture(const StandinServer &server, const QByteArray &name, const QByteArray &jpeg)
{
    return StandinServer::fetch(server.url(QStringLiteral("/orbel/subir.php")), "POST", uploadBody(name, jpeg), kUploadContentType)
        .status;
}

// JPEG-looking bytes of a given size, different for every seed (unsigned
// arithmetic: any size and seed gives the same bytes on every run).
inline QByteArray pictureBytes(quint32 seed, qsizetype size)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    bytes.reserve(size);
    for (quint64 i = 0; bytes.size() < size; ++i)
        bytes += char((i * 7919u + quint64(seed) * 104729u + (i >> 9)) & 0xFFu);
    return bytes;
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long statusKb(qint64 pid, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The bytes sent to the server on port that it has not read yet (in the receiving
// queues of its connections, or still in the sending queues of the clients'), -1
// when that cannot be known. Once it is 0, the server has taken in all that was sent.
inline qint64 unreadByServer(int port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 unread = 0;
    tcp.readLine(); // the column names
    for (QByteArray line; !(line = tcp.readLine()).isEmpty();) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() <= 4 || f[3] != "01") // established only
            continue;
        if (f[1].endsWith(local)) // the server's end: what it has not read
            unread += f[4].mid(f[4].indexOf(':') + 1).toLongLong(nullptr, 16);
        else if (f[2].endsWith(local)) // a client's end: what is not yet sent over
            unread += f[4].left(f[4].indexOf(':')).toLongLong(nullptr, 16);
    }
    return unread;
}

// Waits until the server has taken in all that was sent to it (until the entry's
// time is up at most).
inline bool serverHasRead(const StandinServer &server)
{
    for (const QDeadlineTimer read = vst::test::entryDeadline(); unreadByServer(server.makerUrl().port()) != 0;) {
        if (read.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace standins_test
