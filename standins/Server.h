#pragma once

#include "BodyBudget.h"
#include "Http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

// The HTTP side (libmicrohttpd): one listening socket on 127.0.0.1, a few event
// threads that read requests and write answers over epoll, and workers that run the
// services, with the test controls in between when they are on. A request is handed
// to a worker only once it has been read whole; its connection is set aside
// (suspended) meanwhile, so that no event thread ever waits for a service.
namespace vst::standins {

class TestControls;

// A request body larger than its route takes (Router::largestBody: kMaxBodyBytes
// for the picture upload, kFormBodyBytes for every form) is refused (its route's
// refusal) as soon as that is known: from its Content-Length before anything of it
// is read (and before any "100 Continue"), or, for a body sent in chunks, as the
// chunks arrive: answered then, with the rest unread (endEarly), however much of it
// is still to come.
// A body that is not multipart holds at most this many form fields ('&'-separated
// pairs); one with more is refused like a body that is too large, as it arrives.
constexpr size_t kMaxFormFields = 1000;
// The room that the bodies being read or waiting for a worker may hold, counted as
// it grows (BodyBudget.h): per client address, room for kWorkersPerAddress bodies
// of the largest size, and in all a few times that (with a reserve for small
// bodies). When the room in all runs short, the bodies still being read that do
// not keep pace, and those of the largest holders, give way to a body that needs
// room. A body
// whose announced length would pass its address's share, or find no room even so,
// is refused from its head, unread; one that finds none as it grows is dropped
// from there on, and so is one that gives way. Either way its request gets its
// route's "busy" refusal, at once (endEarly).
constexpr size_t kBodyBytesPerAddress = 4 * kMaxBodyBytes;
constexpr size_t kBodyBytesInAll = 12 * kMaxBodyBytes;
// The memory a connection may use for the head of a request (request line and
// header lines) and its reading and writing buffers. A head that does not fit is
// refused (431, or 414 for the request line). The HTTP library clears the whole of
// it after each request, so a connection kept open after one costs this much (one
// that has sent nothing, about 4.6 KB): 16 KB holds any head a real client sends
// several times over, and keeps kMaxConnections such connections to about 400 MB.
constexpr size_t kConnectionMemoryBytes = 16 * 1024;

// Connections. A client has kRequestSeconds (--read-timeout) from the opening of its
// connection, or from the end of the answer before, to send the head of its next
// request; a connection whose head has not come whole by then is closed (answered
// 408 first when its request's first line has come, as a body that falls behind
// is), and so is one silent for as long. A request read whole that no worker has
// begun within as long gets its route's "busy" refusal then, and its body is let
// go. One client address may hold kConnectionsPerAddress connections at once; the
// next is closed at once.
constexpr int kRequestSeconds = 10;
// A body is held to a pace, not to a time, whatever its length (BodyPace): its
// bytes must come at kBodyRate on average, with kBodySlackSeconds of that rate to
// spare (--body-rate, --body-slack). At 4 KB a second an 8 MB picture takes 34
// minutes, and 1 MB 4 minutes: well under the slowest uplinks still in use (a
// poor 2G link sends 5-10 KB a second); what a slow body costs the server is its
// connection, one of kConnectionsPerAddress and kMaxConnections, and its bytes,
// which give way when room runs short as soon as it is under kMinBodyRate. So the
// rate needs only make a held connection cost its client some bandwidth: 128
// connections of one address 512 KB a second, all of them 80 MB a second (Apache's
// MinRate of 500 bytes a second asks an eighth of that). The slack, 20 s, lets a
// mobile link stall for as long (a handover, a tunnel). A body that falls behind
// is answered 408, one that gave way to another (or found no room as it grew) its
// route's "busy" refusal, one that grew too large its "too large" refusal, at once,
// however much of it is still to come: the server writes that answer itself
// (libmicrohttpd 0.9.75 queues none while a body is being read), shuts its sending
// side, reads and drops what still comes for kEndLingerMs, then closes the
// connection, so that a client that reads gets the answer rather than a reset.
constexpr size_t kBodyRate = 4 * 1024; // bytes a second
constexpr int kBodySlackSeconds = 20;
constexpr int kEndLingerMs = 2000;
constexpr int kConnectionsPerAddress = 128;
// At most this many connections at once, fewer when the open-file limit is lower.
constexpr int kMaxConnections = 20000;
// Threads that read and write connections (epoll, each with its share).
constexpr int kEventThreads = 4;
// Workers that run the services: made as needed, up to kWorkers, each ending after
// kWorkerIdleMs with nothing to do. A worker whose request waits for a password hash
// (requestWaits) does not count among them meanwhile, nor among its address's; the
// hashing gate bounds how many may wait.
constexpr int kWorkers = 32;
constexpr int kWorkerIdleMs = 5000;
// Requests of one client address running at once; the next wait their turn, which
// comes before that of an address served more lately.
constexpr int kWorkersPerAddress = 4;
// Connections not yet taken by the server that the system queues.
constexpr int kBacklog = 1024;
// On stop, requests that were read whole get kStopGraceMs to be answered (a password
// hash that has begun takes well under that) before their connections are cut, and
// the workers kStopCutMs more to end after that.
constexpr int kStopGraceMs = 1300;
constexpr int kStopCutMs = 300;

// Raises the soft limit of open files to the hard limit; the new soft limit.
long raiseOpenFileLimit();

class Server {
public:
    Server(const Router &router, TestControls *controls);
    ~Server();

    // Binds 127.0.0.1:port (0: a free port). False when the port cannot be had.
    bool bind(int port);
    int port() const { return m_port; }
    // The time a client has to send the head of a request (default kRequestSeconds);
    // before run().
    void setReadTimeout(int seconds);
    // The pace a body must keep (default kBodyRate, kBodySlackSeconds); before run().
    void setBodyPace(size_t rate, int slackSeconds);
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Safe from any thread. Stops taking connections, ends every idle or half-sent
    // one at once, gives the requests that were read whole kStopGraceMs to be
    // answered, then cuts what is left. True when run() has returned or is about to;
    // false when a worker is still busy after kStopCutMs more (a password hash
    // cannot be cut short).
    bool stop();

    // Called on a worker around a long wait for something other than the client (a
    // password hash): while it waits, the worker does not count among the kWorkers.
    void requestWaits(bool waiting);

    // The number of worker threads now, for the tests.
    int workerThreads() const;

private:
    class WorkerPool;
    struct Connection;
    struct Exchange;
    using Clock = std::chrono::steady_clock;

    Reply answer(const Request &req);
    // libmicrohttpd's callbacks (Server.cpp) call the members below.
    struct Callbacks;
    friend struct Callbacks;
    // The request line's parts as libmicrohttpd hands them over (where it read them).
    struct RequestLine {
        const char *method;
        const char *url;
        const char *version;
    };
    bool handle(MHD_Connection *c, Exchange &ex, const RequestLine &line, const char *uploadData, size_t *uploadSize);
    // Reads the head into the exchange; a refusal when the request cannot be taken.
    std::optional<Reply> takeHead(MHD_Connection *c, Exchange &ex, const RequestLine &line);
    // "Busy" from the head for a body whose announced length (or first room, for one
    // in chunks) does not fit in what its address and the server may still hold:
    // none of it is read.
    std::optional<Reply> refuseUnfitBody(Exchange &ex);
    void takeBody(Exchange &ex, const char *data, size_t size);
    // Under m_mutex: answers a request whose body is still being read with reply
    // (written on its socket by the server itself), its body dropped; the rest of it
    // is read and dropped until the connection is closed, kEndLingerMs on.
    void endEarly(Connection &connection, Exchange &ex, const Reply &reply);
    // Under m_mutex: answers 408 on a connection whose request's head has not come
    // whole in time, the same way.
    void endHeadEarly(Connection &connection);
    // Under m_mutex: what both write and do.
    void answerAndLinger(Connection &connection, const Reply &reply, bool withBody);
    // Under m_mutex: the route's refusal of the request for fault (TooLarge or Busy),
    // nothing of its body kept.
    Reply bodyRefusal(const Exchange &ex, Request::BodyFault fault) const;
    // Sets the connection aside and hands the request to a worker, which lets the
    // connection go on with the answer. False when the request was answered before
    // its body was read whole (endEarly): its connection is to be closed.
    bool dispatch(MHD_Connection *c, Exchange &ex);
    // The job of a worker for a request that dispatch() handed over.
    void work(Exchange &ex);
    void completed(Exchange *ex);
    void connectionStarted(MHD_Connection *c, void **socketContext);
    void connectionClosed(void **socketContext);
    // shutdown(SHUT_RDWR) on every connection; only on those not answering when
    // waitingOnly. Under m_mutex.
    void cutConnections(bool waitingOnly);
    void watchDeadlines();
    // Under m_mutex: "busy" for the requests handed over before deadline that no
    // worker has begun, and their bodies let go.
    void expireUnstarted(Clock::time_point deadline);
    // The route's "busy" refusal of a request taken whole, its body let go; a plain
    // 503 when even that finds no memory.
    void refuseAsBusy(Exchange &ex);

    const Router &m_router;
    TestControls *m_controls;
    int m_listenFd = -1;
    int m_port = -1;
    int m_readTimeoutSeconds = kRequestSeconds;
    size_t m_bodyRate = kBodyRate;
    int m_bodySlackSeconds = kBodySlackSeconds;
    std::unique_ptr<WorkerPool> m_pool;
    BodyBudget m_bodies{kBodyBytesPerAddress, kBodyBytesInAll};
    MHD_Daemon *m_daemon = nullptr;

    // Under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Connection *> m_connections;
    // Requests handed to the workers and not begun, the oldest first.
    std::list<Exchange *> m_unstarted;
    int m_busy = 0; // requests handed to a worker and not yet answered
    bool m_running = false;
    bool m_stopping = false;
    bool m_ended = false;
    bool m_stopReturning = false;
};

} // namespace vst::standins
