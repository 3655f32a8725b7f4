#include "Server.h"

#include "HeadCheck.h"
#include "ServerExchange.h"
#include "TestControls.h"
#include "WorkerPool.h"
#include "Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <malloc.h>
#include <new>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#include <microhttpd.h>

namespace vst::standins {

namespace {

std::string addressText(const sockaddr *a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!a)
        return {};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, text, sizeof text);
    return text;
}

// The path and query are handed to the services as sent; they decode them.
size_t keepEscaped(void *, MHD_Connection *, char *s)
{
    return std::strlen(s);
}

ssize_t readSource(void *cls, uint64_t pos, char *buf, size_t max)
{
    const auto &source = *static_cast<std::shared_ptr<const BodySource> *>(cls);
    if (pos >= source->size)
        return MHD_CONTENT_READER_END_OF_STREAM;
    const long n = source->read(pos, buf, static_cast<size_t>(std::min<uint64_t>(max, source->size - pos)));
    return n > 0 ? static_cast<ssize_t>(n) : MHD_CONTENT_READER_END_WITH_ERROR;
}

void freeSource(void *cls)
{
    delete static_cast<std::shared_ptr<const BodySource> *>(cls);
}

void freeString(void *cls)
{
    delete static_cast<std::string *>(cls);
}

bool queueReply(MHD_Connection *c, Reply reply, bool close)
{
    MHD_Response *r = nullptr;
    if (reply.source) {
        const uint64_t size = reply.source->size;
        const size_t piece = reply.source->piece > 0 ? reply.source->piece : 32 * 1024;
        if (reply.source->sending)
            if (const MHD_ConnectionInfo *fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                reply.source->sending(fd->connect_fd);
        // Until the next request, which sets the connection's own limit again.
        if (reply.source->idleSeconds > 0)
            MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, reply.source->idleSeconds);
        auto *cls = new std::shared_ptr<const BodySource>(std::move(reply.source));
        r = MHD_create_response_from_callback(size, piece, readSource, cls, freeSource);
        if (!r)
            freeSource(cls);
    } else {
        auto *body = new std::string(std::move(reply.body));
        r = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), freeString, body);
        if (!r)
            freeString(body);
    }
    if (!r)
        return false;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    if (reply.retryAfterSeconds > 0)
        MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(reply.retryAfterSeconds).c_str());
    if (close)
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const bool queued = MHD_queue_response(c, static_cast<unsigned>(reply.status), r) == MHD_YES;
    MHD_destroy_response(r);
    return queued;
}

const char *const kKnownMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"};

} // namespace

struct Server::Callbacks {
    static MHD_Result request(void *cls, MHD_Connection *c, const char *url, const char *method, const char *version,
                              const char *uploadData, size_t *uploadSize, void **context)
    {
        auto *server = static_cast<Server *>(cls);
        auto *ex = static_cast<Exchange *>(*context);
        if (!ex) // no request line was seen (it is always, before the first call), or no room for it
            return MHD_NO;
        // No exception may pass through the library: a request that could not be
        // taken (no memory) ends its connection.
        try {
            return server->handle(c, *ex, {method, url, version}, uploadData, uploadSize) ? MHD_YES : MHD_NO;
        } catch (const std::exception &) {
            return MHD_NO;
        }
    }

    static void *uri(void *cls, const char *uri, MHD_Connection *c) noexcept
    {
        auto *server = static_cast<Server *>(cls);
        try {
            auto ex = std::make_unique<Exchange>();
            ex->target = uri ? uri : "";
            const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            ex->connection = info ? static_cast<Connection *>(info->socket_context) : nullptr;
            if (ex->connection) {
                std::lock_guard lk(server->m_mutex);
                ex->connection->begun = true;
            }
            // A head that has begun is answered 408 when its time is up
            // (watchDeadlines): the library's own limit on a silent connection stays
            // beyond that and the answer's linger until the request is handed over.
            MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT,
                                      static_cast<unsigned>(server->m_readTimeoutSeconds + kEndLingerMs / 1000 + 1));
            return ex.release();
        } catch (const std::exception &) {
            return nullptr;
        }
    }

    static void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        static_cast<Server *>(cls)->completed(static_cast<Exchange *>(*context));
        *context = nullptr;
    }

    // While the server stops, a new connection is closed as soon as it is taken.
    static MHD_Result accept(void *cls, const sockaddr *, socklen_t)
    {
        auto *server = static_cast<Server *>(cls);
        std::lock_guard lk(server->m_mutex);
        return server->m_stopping ? MHD_NO : MHD_YES;
    }

    static void connection(void *cls, MHD_Connection *c, void **socketContext, MHD_ConnectionNotificationCode what) noexcept
    {
        auto *server = static_cast<Server *>(cls);
        if (what == MHD_CONNECTION_NOTIFY_STARTED)
            server->connectionStarted(c, socketContext);
        else
            server->connectionClosed(socketContext);
    }
};

Server::Server(const Router &router, TestControls *controls)
    : m_router(router), m_controls(controls), m_pool(std::make_unique<WorkerPool>())
{
    // A request the tests hold (a server that says nothing) keeps no worker from others.
    if (m_controls)
        m_controls->setWaitHook([this](bool waiting) { requestWaits(waiting); });
}

Server::~Server()
{
    m_pool.reset();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void Server::connectionStarted(MHD_Connection *c, void **socketContext)
{
    auto *connection = new (std::nothrow) Connection;
    if (!connection) // the library's own time limit still ends it
        return;
    if (const MHD_ConnectionInfo *fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
        connection->fd = fd->connect_fd;
    connection->since = Clock::now();
    std::unique_lock lk(m_mutex, std::defer_lock);
    try {
        if (const MHD_ConnectionInfo *a = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            connection->peer = addressText(a->client_addr);
        lk.lock();
        m_connections.push_back(connection);
    } catch (const std::exception &) {
        delete connection;
        return;
    }
    *socketContext = connection;
    if (m_stopping) {
        connection->cut = true;
        ::shutdown(connection->fd, SHUT_RDWR);
    }
}

void Server::connectionClosed(void **socketContext)
{
    auto *connection = static_cast<Connection *>(*socketContext);
    if (!connection)
        return;
    *socketContext = nullptr;
    {
        std::lock_guard lk(m_mutex);
        m_connections.erase(std::find(m_connections.begin(), m_connections.end(), connection));
        m_changed.notify_all();
    }
    delete connection;
}

void Server::completed(Exchange *ex)
{
    if (!ex)
        return;
    std::lock_guard lk(m_mutex);
    if (Connection *connection = ex->connection) {
        connection->answering = false;
        connection->since = Clock::now();
        connection->begun = false;
        if (connection->reading == ex)
            connection->reading = nullptr;
    }
    m_changed.notify_all();
    if (ex->queued) {
        // A worker has it still, and lets it go when it is done.
        ex->abandoned = true;
        ex->connection = nullptr;
        return;
    }
    delete ex;
}

bool Server::handle(MHD_Connection *c, Exchange &ex, const RequestLine &line, const char *uploadData, size_t *uploadSize)
{
    switch (ex.stage) {
    case Exchange::Stage::Head:
        {
            std::lock_guard lk(m_mutex);
            if (ex.connection && ex.connection->endedEarly)
                return false; // answered 408 already: its connection is to be closed
        }
        if (auto refusal = takeHead(c, ex, line); refusal || (refusal = refuseUnfitBody(ex))) {
            {
                std::lock_guard lk(m_mutex);
                if (ex.connection)
                    ex.connection->answering = true;
            }
            ex.stage = Exchange::Stage::Answered;
            std::fprintf(stderr, "%s %s %d\n", ex.req.method.c_str(), ex.req.path.c_str(), refusal->status);
            // What the request still sends is never read: the connection ends after the answer.
            return queueReply(c, std::move(*refusal), true);
        }
        ex.stage = Exchange::Stage::Body;
        {
            std::lock_guard lk(m_mutex);
            if (ex.connection) {
                ex.connection->reading = &ex;
                ex.connection->pace = BodyPace(m_bodyRate, std::chrono::seconds(m_bodySlackSeconds), Clock::now());
            }
        }
        // A body is held to its pace (watchDeadlines), which ends it with an answer:
        // the library's own limit on a silent connection stays beyond that meanwhile.
        ex.paced = ex.announced > 0 || ex.req.headers.count("transfer-encoding") > 0;
        if (ex.paced)
            MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT,
                                      static_cast<unsigned>(m_bodySlackSeconds + m_readTimeoutSeconds));
        return true;
    case Exchange::Stage::Body:
        if (*uploadSize > 0) {
            const size_t size = *uploadSize;
            *uploadSize = 0;
            {
                std::lock_guard lk(m_mutex);
                if (ex.connection) {
                    if (ex.connection->endedEarly)
                        return true; // answered already: the rest is read and dropped
                    ex.connection->pace.add(size, Clock::now());
                }
            }
            takeBody(ex, uploadData, size);
            // A body refused as it comes (larger than its route takes, past a form's
            // fields, or with no room: it gave way or found none) is answered now, not
            // once the client has sent the rest for nothing, which a body in chunks
            // may never do; what still comes is read and dropped until its connection
            // closes, kEndLingerMs on.
            if (const auto fault = ex.req.bodyFault; fault != Request::BodyFault::None) {
                std::lock_guard lk(m_mutex);
                if (ex.connection && !ex.connection->endedEarly)
                    endEarly(*ex.connection, ex, bodyRefusal(ex, fault));
            }
            return true;
        }
        // A request answered already ends here: the library closes its connection.
        return dispatch(c, ex);
    case Exchange::Stage::Ready:
        ex.stage = Exchange::Stage::Answered;
        return queueReply(c, std::move(ex.reply), ex.req.bodyFault != Request::BodyFault::None);
    case Exchange::Stage::Working:
    case Exchange::Stage::Answered:
        break;
    }
    *uploadSize = 0;
    return true;
}

std::optional<Reply> Server::takeHead(MHD_Connection *c, Exchange &ex, const RequestLine &line)
{
    Request &req = ex.req;
    req.method = line.method ? line.method : "";
    const size_t q = ex.target.find('?');
    req.path = ex.target.substr(0, q);
    if (q != std::string::npos)
        req.query = ex.target.substr(q + 1);
    if (ex.connection)
        req.peer = ex.connection->peer;
    MHD_get_connection_values(
        c, MHD_HEADER_KIND,
        [](void *cls, MHD_ValueKind, const char *key, const char *value) {
            static_cast<Request *>(cls)->headers.emplace(toLower(key ? key : ""), value ? value : "");
            return MHD_YES;
        },
        &req);

    // Where a request's body ends must be beyond doubt: a server and a proxy in front
    // of it that read it differently would take what follows for different requests.
    if (auto fault = headFault(c, line.method, line.url, ex.target, line.version))
        return fault;
    const auto lengths = req.headers.equal_range("content-length");
    for (auto it = lengths.first; it != lengths.second; ++it)
        if (trim(it->second) != trim(lengths.first->second))
            return Reply::error(400, "The request has more than one length");
    const auto codings = req.headers.equal_range("transfer-encoding");
    if (codings.first != codings.second) {
        if (std::distance(codings.first, codings.second) > 1 || toLower(trim(codings.first->second)) != "chunked")
            return Reply::error(501, "Only the chunked transfer coding is taken");
    }
    if (std::find_if(std::begin(kKnownMethods), std::end(kKnownMethods),
                     [&](const char *m) { return req.method == m; })
        == std::end(kKnownMethods))
        return Reply::error(400, "Unknown method");

    // A body larger than its route takes, or whose length is no number, is refused
    // before any of it is read (and before "100 Continue").
    ex.largestBody = m_router.largestBody(req.path);
    if (lengths.first != lengths.second && codings.first == codings.second) {
        const std::string length = trim(lengths.first->second);
        if (length.empty() || length.size() > 18 || !allDigits(length))
            req.bodyFault = Request::BodyFault::Broken;
        else if (std::stoull(length) > ex.largestBody)
            req.bodyFault = Request::BodyFault::TooLarge;
        else
            ex.announced = static_cast<size_t>(std::stoull(length));
        if (req.bodyFault != Request::BodyFault::None)
            return m_router.dispatch(req);
    }
    ex.countFields = toLower(req.header("content-type")).rfind("multipart/", 0) != 0;
    return std::nullopt;
}

bool Server::dispatch(MHD_Connection *c, Exchange &ex)
{
    // Read whole: from now on the body is the worker's, and gives way to no other.
    if (!ex.room.settle() && ex.req.bodyFault == Request::BodyFault::None)
        ex.req.bodyFault = Request::BodyFault::Busy;
    {
        std::lock_guard lk(m_mutex);
        if (ex.connection) {
            if (ex.connection->endedEarly)
                return false;
            ex.connection->reading = nullptr;
        }
    }
    MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned>(m_readTimeoutSeconds));
    ex.stage = Exchange::Stage::Working;
    ex.handle = c;
    {
        std::lock_guard lk(m_mutex);
        // First what may find no memory: nothing is counted when it throws.
        ex.unstarted = m_unstarted.insert(m_unstarted.end(), &ex);
        ex.handed = Clock::now();
        ex.queued = true;
        if (ex.connection)
            ex.connection->answering = true;
        ++m_busy;
    }
    MHD_suspend_connection(c);
    if (!m_pool->enqueue(ex.req.peer, [this, &ex] { work(ex); })) {
        // No memory for the job: the request is refused as busy at once.
        std::lock_guard lk(m_mutex);
        m_unstarted.erase(ex.unstarted);
        ex.queued = false;
        --m_busy;
        m_changed.notify_all();
        refuseAsBusy(ex);
        MHD_resume_connection(c);
    }
    return true;
}

void Server::work(Exchange &ex)
{
    {
        std::unique_lock lk(m_mutex);
        if (ex.expired || ex.abandoned) {
            // Refused already (watchDeadlines), or its connection is gone.
            --m_busy;
            m_changed.notify_all();
            ex.queued = false;
            if (ex.abandoned) {
                if (!ex.expired)
                    m_unstarted.erase(ex.unstarted);
                lk.unlock();
                delete &ex;
            }
            return;
        }
        m_unstarted.erase(ex.unstarted);
    }
    Reply reply;
    try {
        reply = answer(ex.req);
    } catch (const std::exception &) { // no memory for the answer
        reply = Reply::error(503, "The server is too busy; try again later");
    }
    std::fprintf(stderr, "%s %s %d\n", ex.req.method.c_str(), ex.req.path.c_str(), reply.status);
    std::unique_lock lk(m_mutex);
    --m_busy;
    m_changed.notify_all();
    ex.queued = false;
    if (ex.abandoned) {
        lk.unlock();
        delete &ex;
        return;
    }
    ex.reply = std::move(reply);
    ex.stage = Exchange::Stage::Ready;
    std::string().swap(ex.req.body);
    ex.room.release();
    MHD_resume_connection(ex.handle);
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

void Server::requestWaits(bool waiting)
{
    m_pool->setWaiting(waiting);
}

int Server::workerThreads() const
{
    return m_pool->threads();
}

bool Server::run()
{
    if (m_listenFd < 0)
        return false;
    // Room for the storage, the hashing threads and the event threads' own files.
    const long files = raiseOpenFileLimit();
    const unsigned connections = static_cast<unsigned>(std::clamp<long>(files - 128, 16, kMaxConnections));
    {
        std::lock_guard lk(m_mutex);
        if (m_stopping)
            return true;
        // Strict for clients: the library itself refuses an HTTP/1.1 request without
        // Host, and a target with white space in it. HeadCheck.h checks the rest.
        m_daemon = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, &Callbacks::accept, this, &Callbacks::request, this,
            MHD_OPTION_LISTEN_SOCKET, m_listenFd, MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(kEventThreads),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes, MHD_OPTION_CONNECTION_LIMIT, connections,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(kConnectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
            static_cast<unsigned>(m_readTimeoutSeconds), MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::uri, this,
            MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this, MHD_OPTION_NOTIFY_CONNECTION,
            &Callbacks::connection, this, MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, nullptr, MHD_OPTION_STRICT_FOR_CLIENT, 1,
            MHD_OPTION_END);
        if (!m_daemon)
            return false;
        m_running = true;
    }
    std::unique_lock lk(m_mutex);
    while (!m_ended) {
        m_changed.wait_for(lk, std::chrono::milliseconds(250));
        if (!m_stopping)
            watchDeadlines();
    }
    lk.unlock();
    // Every request handed to a worker has been answered or abandoned: no connection
    // is set aside any more.
    MHD_stop_daemon(m_daemon);
    lk.lock();
    m_daemon = nullptr;
    m_running = false;
    m_changed.notify_all();
    // stop() waits for this moment on another thread: the server may be destroyed
    // once run() has returned, so run() returns only once stop() no longer waits.
    m_changed.wait(lk, [this] { return m_stopReturning; });
    return true;
}

} // namespace vst::standins
