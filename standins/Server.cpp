#include "Server.h"

#include "TestControls.h"
#include "Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <list>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vst::standins {
namespace {

// The HTTP library reads some bodies itself, by their content type: multipart ones
// into parts, and url-encoded forms only up to 8 KB (a longer one gets a bare 413,
// far below kMaxBodyBytes, before any service could give its own answer). Every
// body is read by the services here (Text.h, Multipart.h), so the library is shown
// none of the types: each request's content type is set aside under this name
// before the library reads the body, and put back for the services.
const char *const kSetAside = "X-Standins-Content-Type";

Request toRequest(const httplib::Request &r)
{
    Request req;
    req.method = r.method;
    const std::string &target = r.target.empty() ? r.path : r.target;
    const size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos)
        req.query = target.substr(q + 1);
    for (const auto &h : r.headers)
        req.headers.emplace(toLower(h.first), h.second);
    if (auto it = req.headers.find(toLower(kSetAside)); it != req.headers.end()) {
        const std::string original = it->second;
        req.headers.erase(it);
        req.headers.erase("content-type");
        req.headers.emplace("content-type", original);
    }
    req.body = r.body;
    req.peer = r.remote_addr;
    return req;
}

} // namespace

// The library's task queue with threads made as connections need them, up to
// kWorkers, each ending after kWorkerIdleMs with nothing to do: a busy time leaves
// no threads (nor their stacks) behind. A thread whose request waits for something
// other than its client (requestWaits) does not count among the kWorkers meanwhile.
class Server::WorkerPool : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lk(m_mutex);
        joinEnded();
        m_jobs.push_back(std::move(fn));
        addThreadIfNeeded();
        m_changed.notify_one();
    }

    void shutdown() override
    {
        std::unique_lock lk(m_mutex);
        m_shutdown = true;
        m_changed.notify_all();
        m_changed.wait(lk, [this] { return m_threads.size() == m_ended.size(); });
        joinEnded();
    }

    void setWaiting(bool waiting)
    {
        std::lock_guard lk(m_mutex);
        m_waiting += waiting ? 1 : -1;
        if (waiting)
            addThreadIfNeeded();
    }

    int threads()
    {
        std::lock_guard lk(m_mutex);
        return static_cast<int>(m_threads.size() - m_ended.size());
    }

private:
    using Threads = std::list<std::thread>;

    // Under m_mutex.
    void addThreadIfNeeded()
    {
        const int counted = static_cast<int>(m_threads.size() - m_ended.size()) - m_waiting;
        if (m_idle < static_cast<int>(m_jobs.size()) && counted < kWorkers) {
            m_threads.emplace_front();
            const auto self = m_threads.begin();
            *self = std::thread([this, self] { work(self); });
        }
    }

    void work(Threads::iterator self)
    {
        std::unique_lock lk(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken = m_changed.wait_for(lk, std::chrono::milliseconds(kWorkerIdleMs),
                                                  [this] { return !m_jobs.empty() || m_shutdown; });
            --m_idle;
            if (m_jobs.empty() && (m_shutdown || !woken))
                break;
            std::function<void()> fn = std::move(m_jobs.front());
            m_jobs.pop_front();
            lk.unlock();
            fn();
            fn = nullptr;
            lk.lock();
        }
        m_ended.push_back(self);
        m_changed.notify_all();
        // The last worker to go gives the memory that the busy time left free in the
        // C library's heaps back to the system.
        if (m_ended.size() == m_threads.size() && !m_shutdown)
            malloc_trim(0);
    }

    // Joins the threads that have ended (under m_mutex; they are past their last use of it but for the unlock).
    void joinEnded()
    {
        for (Threads::iterator t : m_ended) {
            t->join();
            m_threads.erase(t);
        }
        m_ended.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<std::function<void()>> m_jobs;
    Threads m_threads;
    std::vector<Threads::iterator> m_ended;
    int m_idle = 0;
    int m_waiting = 0;
    bool m_shutdown = false;
};

// The library's server with connections served here: the library parses each
// request and writes its answer, through a stream of our own (SocketStream).
class Server::Http : public httplib::Server {
public:
    explicit Http(standins::Server &owner) : m_owner(owner) {}
    bool stopped() const { return svr_sock_ == INVALID_SOCKET; }
    int listeningSocket() const { return svr_sock_; }
    bool processRequest(httplib::Stream &strm, bool closeConnection, bool &closed)
    {
        return process_request(strm, closeConnection, closed, nullptr);
    }

private:
    bool process_and_close_socket(socket_t sock) override { return m_owner.serveConnection(sock); }

    standins::Server &m_owner;
};

// One client connection while a worker serves it.
struct Server::Connection {
    enum class Phase { Waiting, Reading, Answering };
    int fd = -1;
    Phase phase = Phase::Waiting;
    bool cut = false;        // stop() has shut it down
    bool closeAfter = false; // a body was left unread: the connection cannot carry another request
};

thread_local Server::Connection *Server::t_connection = nullptr;

namespace {

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// A client connection as the library reads and writes it. The library's own stream
// will not write to a socket whose reading side has ended, so a client that shuts
// its sending side after its request (as HTTP/1.0 clients may) would get no answer;
// this one writes whatever the reading side shows. Reads are buffered, each waits
// at most the read timeout, and a request may take at most limit bytes of the wire.
class SocketStream final : public httplib::Stream {
public:
    SocketStream(int fd, int readTimeoutMs, int writeTimeoutMs)
        : m_fd(fd), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    void startRequest(size_t limit)
    {
        m_limit = limit;
        m_taken = 0;
    }
    bool hasBuffered() const { return m_at < m_size; }

    bool is_readable() const override { return hasBuffered() || waitFor(m_fd, POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (m_taken >= m_limit || !waitFor(m_fd, POLLIN, m_readTimeoutMs))
                return -1;
            ssize_t n;
            do
                n = ::recv(m_fd, m_buffer, std::min(sizeof m_buffer, m_limit - m_taken), 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_taken += static_cast<size_t>(n);
            m_at = 0;
            m_size = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, m_size - m_at);
        std::memcpy(ptr, m_buffer + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            if (!waitFor(m_fd, POLLOUT, m_writeTimeoutMs))
                return -1;
            const ssize_t n = ::send(m_fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    void address(int (*get)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const
    {
        sockaddr_storage a{};
        socklen_t size = sizeof a;
        char text[INET6_ADDRSTRLEN] = {};
        if (get(m_fd, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        if (a.ss_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto *in = reinterpret_cast<const sockaddr_in6 *>(&a);
            ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            port = ntohs(in->sin6_port);
        }
        ip = text;
    }

    const int m_fd;
    const int m_readTimeoutMs;
    const int m_writeTimeoutMs;
    char m_buffer[16 * 1024];
    size_t m_at = 0;
    size_t m_size = 0;
    size_t m_limit = 0;
    size_t m_taken = 0;
};

} // namespace

Server::Server(const Router &router, TestControls *controls)
    : m_router(router), m_controls(controls), m_http(std::make_unique<Http>(*this))
{
    httplib::Server &s = *m_http;
    // What the answers say of the connection; serveConnection() keeps to it.
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    s.set_keep_alive_max_count(kKeepAliveRequests);
    // A request that could not be parsed leaves the rest of the connection unreadable.
    s.set_logger([](const httplib::Request &, const httplib::Response &res) {
        if (res.status == 400 && t_connection)
            t_connection->closeAfter = true;
    });
    s.new_task_queue = [this] {
        auto *pool = new WorkerPool;
        std::lock_guard lk(m_poolMutex);
        m_pool = pool;
        return pool;
    };
    s.set_pre_routing_handler([](const httplib::Request &cr, httplib::Response &) {
        // The request object is the library's own, not a constant; only its headers change.
        auto &r = const_cast<httplib::Request &>(cr);
        for (auto it = r.headers.begin(); it != r.headers.end();)
            it = toLower(it->first) == toLower(kSetAside) ? r.headers.erase(it) : std::next(it);
        for (auto it = r.headers.begin(); it != r.headers.end(); ++it) {
            if (toLower(it->first) == "content-type") {
                const std::string original = it->second;
                r.headers.erase(it);
                r.headers.emplace("Content-Type", "application/octet-stream");
                r.headers.emplace(kSetAside, original);
                break;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto respond = [this](const Request &req, httplib::Response &res) {
        const Reply reply = answer(req);
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), reply.status);
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
    };
    const auto withoutBody = [this, respond](const httplib::Request &r, httplib::Response &res) {
        if (!beginAnswer())
            return;
        respond(toRequest(r), res);
    };
    // Bodies are read here, never by the library, which would read a chunked body
    // whole before any limit applies.
    const auto withBody = [this, respond](const httplib::Request &r, httplib::Response &res,
                                          const httplib::ContentReader &reader) {
        Request req = toRequest(r);
        req.bodyFault = readBody(r, reader, req.body);
        if (req.bodyFault != Request::BodyFault::None) {
            // What is left of the body is never read: the connection ends after the answer.
            t_connection->closeAfter = true;
            res.set_header("Connection", "close");
        }
        if (!beginAnswer())
            return;
        respond(req, res);
    };
    s.Get(".*", withoutBody);
    s.Post(".*", withBody);
    s.Put(".*", withBody);
    s.Delete(".*", withBody);
    s.Patch(".*", withBody);
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        const Reply e = Reply::error(500, "Internal error");
        res.status = e.status;
        res.set_content(e.body, e.contentType.c_str());
    });
}

Server::~Server() = default;

Request::BodyFault Server::readBody(const httplib::Request &r, const httplib::ContentReader &reader, std::string &body)
{
    const bool chunked = toLower(r.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
    const std::string length = r.get_header_value("Content-Length");
    if (!chunked && !length.empty()) {
        if (length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos)
            return Request::BodyFault::Broken;
        if (std::stoull(length) > kMaxBodyBytes)
            return Request::BodyFault::TooLarge;
    }
    bool tooLarge = false;
    const bool read = reader([&](const char *data, size_t size) {
        if (size > kMaxBodyBytes - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    if (tooLarge || !read) {
        body = std::string();
        return tooLarge ? Request::BodyFault::TooLarge : Request::BodyFault::Broken;
    }
    return Request::BodyFault::None;
}

Reply Server::answer(const Request &req)
{
    if (req.method != "GET" && req.method != "POST" && req.method != "HEAD")
        return Reply::error(405, "Method not allowed");
    if (req.path.rfind("/_control/", 0) == 0)
        return m_controls ? m_controls->handle(req) : Reply::error(404, "Not found");
    if (m_controls)
        if (auto instead = m_controls->before(req))
            return *instead;
    try {
        return m_router.dispatch(req);
    } catch (const std::exception &) {
        return Reply::error(500, "Internal error");
    }
}

bool Server::serveConnection(int fd)
{
    Connection connection;
    connection.fd = fd;
    {
        std::lock_guard lk(m_connectionsMutex);
        if (!m_stopping)
            m_connections.push_back(&connection);
        else
            connection.cut = true;
    }
    t_connection = &connection;
    SocketStream stream(fd, m_readTimeoutSeconds * 1000, kWriteTimeoutSeconds * 1000);
    bool ok = !connection.cut;
    for (int count = 0; ok && count < kKeepAliveRequests; ++count) {
        if (!stream.hasBuffered() && !waitFor(fd, POLLIN, kKeepAliveSeconds * 1000))
            break;
        {
            std::lock_guard lk(m_connectionsMutex);
            if (connection.cut)
                break;
            connection.phase = Connection::Phase::Reading;
        }
        stream.startRequest(kMaxHeadBytes + kMaxBodyBytes);
        bool closed = false;
        ok = m_http->processRequest(stream, count + 1 == kKeepAliveRequests || m_http->stopped(), closed);
        if (closed || connection.closeAfter || m_http->stopped())
            break;
        std::lock_guard lk(m_connectionsMutex);
        connection.phase = Connection::Phase::Waiting;
    }
    {
        std::lock_guard lk(m_connectionsMutex);
        const auto listed = std::find(m_connections.begin(), m_connections.end(), &connection);
        if (listed != m_connections.end()) // not listed when taken after the stop
            m_connections.erase(listed);
    }
    t_connection = nullptr;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return ok;
}

bool Server::beginAnswer()
{
    Connection *c = t_connection;
    std::lock_guard lk(m_connectionsMutex);
    if (c->cut)
        return false;
    c->phase = Connection::Phase::Answering;
    return true;
}

void Server::cutConnections(bool waitingOnly)
{
    std::lock_guard lk(m_connectionsMutex);
    m_stopping = true;
    for (Connection *c : m_connections) {
        if (c->cut || (waitingOnly && c->phase == Connection::Phase::Answering))
            continue;
        c->cut = true;
        ::shutdown(c->fd, SHUT_RDWR);
    }
}

void Server::requestWaits(bool waiting)
{
    std::lock_guard lk(m_poolMutex);
    if (m_pool)
        m_pool->setWaiting(waiting);
}

int Server::workerThreads() const
{
    std::lock_guard lk(m_poolMutex);
    return m_pool ? m_pool->threads() : 0;
}

bool Server::bind(int port)
{
    if (port == 0) {
        m_port = m_http->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
    } else {
        if (!m_http->bind_to_port("127.0.0.1", port))
            return false;
        m_port = port;
    }
    // The library listens with a queue of 5 connections not yet taken; a burst of
    // clients connecting at once would see the rest of their attempts dropped and
    // tried again by their system a second later.
    ::listen(m_http->listeningSocket(), kBacklog);
    return true;
}

void Server::setReadTimeout(int seconds)
{
    m_readTimeoutSeconds = seconds;
}

bool Server::run()
{
    {
        std::lock_guard lk(m_runMutex);
        m_running = true;
    }
    const bool served = m_http->listen_after_bind();
    {
        std::lock_guard lk(m_poolMutex);
        m_pool = nullptr;
    }
    std::lock_guard lk(m_runMutex);
    m_running = false;
    m_runEnded.notify_all();
    return served;
}

bool Server::stop()
{
    if (m_controls)
        m_controls->stop();
    m_http->stop();
    // The library lets each worker finish its connection before run() returns.
    // Connections that are idle, or whose request is not read whole yet, end now;
    // the requests that were read are answered.
    cutConnections(true);
    std::unique_lock lk(m_runMutex);
    const auto ended = [this] { return !m_running; };
    if (m_runEnded.wait_for(lk, std::chrono::milliseconds(kStopGraceMs), ended))
        return true;
    lk.unlock();
    cutConnections(false);
    lk.lock();
    return m_runEnded.wait_for(lk, std::chrono::milliseconds(kStopCutMs), ended);
}

} // namespace vst::standins
