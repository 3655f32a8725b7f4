#include "Server.h"

#include "TestControls.h"
#include "Text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <httplib.h>
#include <malloc.h>
#include <list>
#include <thread>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>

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
    return req;
}

// The library's task queue with threads made as connections need them, up to
// kWorkers, each ending after kWorkerIdleMs with nothing to do: a busy time leaves
// no threads (nor their stacks) behind.
class WorkerPool : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lk(m_mutex);
        joinEnded();
        m_jobs.push_back(std::move(fn));
        if (m_idle < static_cast<int>(m_jobs.size()) && static_cast<int>(m_threads.size()) < kWorkers) {
            m_threads.emplace_front();
            const auto self = m_threads.begin();
            *self = std::thread([this, self] { work(self); });
        }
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

private:
    using Threads = std::list<std::thread>;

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
    bool m_shutdown = false;
};

} // namespace

Server::Server(const Router &router, TestControls *controls)
    : m_router(router), m_controls(controls), m_http(std::make_unique<httplib::Server>())
{
    httplib::Server &s = *m_http;
    s.new_task_queue = [] { return new WorkerPool; };
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(kReadTimeoutSeconds, 0);
    s.set_write_timeout(kWriteTimeoutSeconds, 0);
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    s.set_keep_alive_max_count(20);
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
    const auto handler = [this](const httplib::Request &r, httplib::Response &res) {
        const Request req = toRequest(r);
        const Reply reply = answer(req);
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), reply.status);
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
    };
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
    s.Patch(".*", handler);
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        const Reply e = Reply::error(500, "Internal error");
        res.status = e.status;
        res.set_content(e.body, e.contentType.c_str());
    });
}

Server::~Server() = default;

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
    } catch (const ServiceStopping &) {
        return Reply::error(503, "The server is stopping or too busy; try again later");
    } catch (const std::exception &) {
        return Reply::error(500, "Internal error");
    }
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
    widenBacklog();
    return true;
}

void Server::setReadTimeout(int seconds)
{
    m_http->set_read_timeout(seconds, 0);
}

bool Server::run()
{
    {
        std::lock_guard lk(m_runMutex);
        m_running = true;
    }
    const bool served = m_http->listen_after_bind();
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
    // The library lets each worker finish its connection before run() returns. A
    // connection that is idle, or whose client stopped half-way through a request,
    // would keep its worker until the read timeout: its reading side is shut now, so
    // that it ends at once, while a reply being written still goes out.
    shutDownConnections(SHUT_RD);
    std::unique_lock lk(m_runMutex);
    const auto ended = [this] { return !m_running; };
    if (m_runEnded.wait_for(lk, std::chrono::milliseconds(kStopGraceMs), ended))
        return true;
    lk.unlock();
    shutDownConnections(SHUT_RDWR);
    lk.lock();
    return m_runEnded.wait_for(lk, std::chrono::milliseconds(kStopCutMs), ended);
}

namespace {

// Calls f(fd, listening) for each socket of the process whose own end is port.
// The HTTP library keeps no list of its connections and does not show its
// listening socket; the process's open sockets are read instead (the process makes
// no connections of its own).
template <class F>
void forEachSocketOnPort(int port, F f)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    const int own = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own)
            continue;
        sockaddr_storage local{};
        socklen_t localSize = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr *>(&local), &localSize) != 0)
            continue;
        int localPort = -1;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
        else if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port);
        if (localPort != port)
            continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0)
            continue;
        f(static_cast<int>(fd), listening != 0);
    }
    ::closedir(dir);
}

} // namespace

void Server::shutDownConnections(int how)
{
    if (m_port <= 0)
        return;
    forEachSocketOnPort(m_port, [how](int fd, bool listening) {
        if (!listening)
            ::shutdown(fd, how);
    });
}

void Server::widenBacklog()
{
    // The library listens with a queue of 5 connections not yet taken; a burst of
    // clients connecting at once would see the rest of their attempts dropped and
    // tried again by their system a second later.
    forEachSocketOnPort(m_port, [](int fd, bool listening) {
        if (listening)
            ::listen(fd, kBacklog);
    });
}

} // namespace vst::standins
