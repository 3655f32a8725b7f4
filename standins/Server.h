#pragma once

#include "Http.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class ContentReader;
struct Request;
}

// The HTTP side: one listening socket on 127.0.0.1, requests handed to the router
// as plain values, the test controls in between when they are on.
namespace vst::standins {

class TestControls;

// A request body larger than this is refused (its route's refusal) as soon as that
// is known: from its Content-Length before anything of it is read, or, for a body
// sent in chunks, as the chunks arrive. A request is held to this and kMaxHeadBytes
// on the wire, whatever it says of itself.
constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
constexpr size_t kMaxHeadBytes = 64 * 1024;

// Connections. Every connection has a worker of its own while it is open, so the
// workers are many (made as needed, up to kWorkers) and cheap (they sleep in
// poll); a client that opens a connection and sends nothing, or stops half-way
// through a request, gives its worker back after kReadTimeoutSeconds of silence,
// and a kept-alive connection with no next request after kKeepAliveSeconds.
constexpr int kWorkers = 256;
constexpr int kWorkerIdleMs = 5000; // a worker with nothing to do ends after this
constexpr int kReadTimeoutSeconds = 5;
constexpr int kKeepAliveSeconds = 2;
constexpr int kKeepAliveRequests = 20;
constexpr int kWriteTimeoutSeconds = 10;
// Connections not yet taken by the server that the system queues.
constexpr int kBacklog = 1024;
// On stop, requests that were read whole get kStopGraceMs to be answered (a password
// hash that has begun takes well under that) before their connections are cut, and
// the workers kStopCutMs more to end after that.
constexpr int kStopGraceMs = 1300;
constexpr int kStopCutMs = 300;

class Server {
public:
    Server(const Router &router, TestControls *controls);
    ~Server();

    // Binds 127.0.0.1:port (0: a free port). False when the port cannot be had.
    bool bind(int port);
    int port() const { return m_port; }
    // How long a client may stay silent in the middle of a request (default
    // kReadTimeoutSeconds); before run().
    void setReadTimeout(int seconds);
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Safe from any thread. Stops taking connections, ends every idle or half-sent
    // one at once, gives the requests that were read whole kStopGraceMs to be
    // answered, then cuts what is left. True when run() has returned or is about to
    // (every worker has ended); false when a worker is still busy after kStopCutMs
    // more (a password hash cannot be cut short).
    bool stop();

    // Called on a request's own thread around a long wait for something other than
    // the client (a password hash): while it waits, the thread does not count
    // among the kWorkers, so that waiting requests never keep others from being
    // served. Whoever waits bounds how many may wait.
    void requestWaits(bool waiting);

    // The number of worker threads now, for the tests.
    int workerThreads() const;

private:
    class Http;
    class WorkerPool;
    struct Connection;
    static thread_local Connection *t_connection; // the connection the calling worker serves

    Reply answer(const Request &req);
    bool serveConnection(int fd);
    // The request of the calling thread's connection has been read whole: stop()
    // lets it be answered. False when stop() has cut the connection already.
    bool beginAnswer();
    // Reads the body of a request with one (the content reader of the library) into
    // body, held to kMaxBodyBytes.
    static Request::BodyFault readBody(const httplib::Request &r, const httplib::ContentReader &reader, std::string &body);
    // shutdown(SHUT_RDWR) on every connection; only on those not yet answering
    // when waitingOnly.
    void cutConnections(bool waitingOnly);

    const Router &m_router;
    TestControls *m_controls;
    std::unique_ptr<Http> m_http;
    int m_port = -1;
    int m_readTimeoutSeconds = kReadTimeoutSeconds;
    WorkerPool *m_pool = nullptr; // while run() runs
    mutable std::mutex m_poolMutex;
    std::mutex m_runMutex;
    std::condition_variable m_runEnded;
    bool m_running = false;
    std::mutex m_connectionsMutex;
    std::vector<Connection *> m_connections;
    bool m_stopping = false;
};

} // namespace vst::standins
