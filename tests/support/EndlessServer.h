#pragma once

// A loopback HTTP server whose every answer never ends: after its status line (200
// unless told otherwise) it streams a chunked body of filler (or of gzip-compressed zeros, a "gzip bomb";
// or a first chunk's size line whose extension never ends, so that no body byte
// ever arrives) for as long as the client keeps the connection open. It runs on threads of its
// own, so it streams as fast as the client can take the data, whatever the test's
// event loop does.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vst::test {

// The resident size of this process in bytes, as /proc/self/status gives it.
inline qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

class EndlessServer {
public:
    enum class Body { Plain, Gzip, EndlessExtension };

    explicit EndlessServer(Body body = Body::Plain, int status = 200)
        : m_body(body)
        , m_status(status)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~EndlessServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(m_mutex);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
            connections.swap(m_connections);
        }
        for (std::thread &t : connections)
            t.join();
        for (int fd : m_open)
            ::close(fd);
    }

    EndlessServer(const EndlessServer &) = delete;
    EndlessServer &operator=(const EndlessServer &) = delete;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QUrl url(const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    // Requests answered so far, and body bytes (as sent on the wire, with the
    // chunks' size lines for an endless extension) in all.
    int requests() const { return m_requests; }
    qint64 bytesSent() const { return m_sent; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    bool sendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    bool sendChunk(int fd, const QByteArray &data)
    {
        if (data.isEmpty())
            return true;
        const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        m_sent += data.size();
        return sendAll(fd, chunk.constData(), size_t(chunk.size()));
    }

    void serve(int fd)
    {
                std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, size_t(n));
        }
        // A posted body is read whole first, as a server does before it answers.
        size_t bodyLength = 0;
        std::string lower = head;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
            bodyLength = size_t(std::stoul(lower.substr(at + 17)));
        size_t have = head.size() - (head.find("\r\n\r\n") + 4);
        while (have < bodyLength) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            have += size_t(n);
        }
        ++m_requests;
        std::string reply = "HTTP/1.1 " + std::to_string(m_status)
                            + " Whatever\r\nContent-Type: text/xml; charset=utf-8\r\n"
                              "Transfer-Encoding: chunked\r\n";
        if (m_body == Body::Gzip)
            reply += "Content-Encoding: gzip\r\n";
        reply += "\r\n";
        if (!sendAll(fd, reply.data(), reply.size()))
            return;
        if (m_body == Body::Plain)
            streamPlain(fd);
        else if (m_body == Body::Gzip)
            streamGzip(fd);
        else
            streamExtension(fd);
    }

    void streamPlain(int fd)
    {
        const QByteArray filler = "<Item><Title>" + QByteArray(8000, 'x') + "</Title></Item>\n";
        const QByteArray piece = filler.repeated(8);
        while (!m_stopping && sendChunk(fd, piece)) {
        }
    }

    // "10;a=" and then the extension's value without end.
    void streamExtension(int fd)
    {
        const QByteArray start = "10;a=";
        if (!sendAll(fd, start.constData(), size_t(start.size())))
            return;
        m_sent += start.size();
        const QByteArray value(64 * 1024, 'a');
        while (!m_stopping) {
            const ssize_t n = ::send(fd, value.constData(), size_t(value.size()), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            m_sent += n;
        }
    }

    // One gzip stream of zeros that never ends: about a thousand bytes of zeros for
    // every byte sent. It is deflated once for the whole run and then replayed, so
    // that the server streams as fast as the client reads whatever the machine's
    // load (deflating the half gigabyte of zeros behind the default page limit took
    // 1.7 s quiet and 15 s on a loaded machine).
    void streamGzip(int fd)
    {
        const GzipZeros &zeros = gzipZeros();
        if (zeros.more.isEmpty() || !sendChunk(fd, zeros.start))
            return;
        const QByteArray piece = zeros.more.repeated(std::max<qsizetype>(1, 64 * 1024 / zeros.more.size()));
        while (!m_stopping && sendChunk(fd, piece)) {
        }
    }

    // The start of the stream (the gzip header and a mebibyte of zeros), and one
    // mebibyte more. Each ends in a sync flush, on a byte's end, and the blocks of
    // `more` refer back to nothing but zeros: `more` sent again and again goes on
    // with the same stream, never finished.
    struct GzipZeros {
        QByteArray start;
        QByteArray more;
    };
    static const GzipZeros &gzipZeros()
    {
        static const GzipZeros made = [] {
            GzipZeros zeros;
            z_stream z{};
            if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
                return zeros;
            QByteArray mebibyte(1 << 20, '\0');
            const auto deflated = [&z, &mebibyte] {
                QByteArray out;
                char piece[64 * 1024];
                z.next_in = reinterpret_cast<Bytef *>(mebibyte.data());
                z.avail_in = uInt(mebibyte.size());
                do {
                    z.next_out = reinterpret_cast<Bytef *>(piece);
                    z.avail_out = sizeof piece;
                    deflate(&z, Z_SYNC_FLUSH);
                    out.append(piece, qsizetype(sizeof piece - z.avail_out));
                } while (z.avail_out == 0);
                return out;
            };
            zeros.start = deflated();
            zeros.more = deflated();
            deflateEnd(&z);
            return zeros;
        }();
        return made;
    }

    Body m_body;
    int m_status;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::atomic<qint64> m_sent{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
};

} // namespace vst::test
