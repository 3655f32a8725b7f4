#pragma once

#include "Http.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

// The HTTP side: one listening socket on 127.0.0.1, requests handed to the router
// as plain values, the test controls in between when they are on.
namespace vst::standins {

class TestControls;

constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;

// Connections. Every connection has a worker of its own while it is open, so the
// workers are many (made as needed, up to kWorkers) and cheap (they sleep in
// poll); a client that opens a connection and sends nothing, or stops half-way
// through a request, gives its worker back after kReadTimeoutSeconds of silence,
// and a kept-alive connection with no next request after kKeepAliveSeconds.
constexpr int kWorkers = 256;
constexpr int kWorkerIdleMs = 5000; // a worker with nothing to do ends after this
constexpr int kReadTimeoutSeconds = 5;
constexpr int kKeepAliveSeconds = 2;
constexpr int kWriteTimeoutSeconds = 10;
// Connections not yet taken by the server that the system queues.
constexpr int kBacklog = 1024;
// On stop, requests being answered get kStopGraceMs to finish before their
// connections are cut, and the workers kStopCutMs more to end after that.
constexpr int kStopGraceMs = 400;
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
    // one at once, gives the requests being answered kStopGraceMs to finish, then
    // cuts what is left. True when run() has returned or is about to (every worker
    // has ended); false when a worker is still busy after kStopCutMs more (a
    // password hash cannot be cut short).
    bool stop();

private:
    Reply answer(const Request &req);
    // shutdown(how) on every open client connection of this server.
    void shutDownConnections(int how);
    void widenBacklog();


    const Router &m_router;
    TestControls *m_controls;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = -1;
    std::mutex m_runMutex;
    std::condition_variable m_runEnded;
    bool m_running = false;
};

} // namespace vst::standins
