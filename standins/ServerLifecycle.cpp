// The server's listening socket, its limits, the deadlines its watch keeps on
// every connection, and its stop.
#include "Server.h"

#include "ServerExchange.h"
#include "TestControls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst::standins {

long raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
}

bool Server::bind(int port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listenFd, kBacklog) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    return true;
}

void Server::setReadTimeout(int seconds)
{
    m_readTimeoutSeconds = seconds;
}

void Server::setBodyPace(size_t rate, int slackSeconds)
{
    m_bodyRate = rate;
    m_bodySlackSeconds = slackSeconds;
}

void Server::cutConnections(bool waitingOnly)
{
    for (Connection *c : m_connections) {
        if (c->cut || (waitingOnly && c->answering))
            continue;
        c->cut = true;
        ::shutdown(c->fd, SHUT_RDWR);
    }
}

void Server::watchDeadlines()
{
    const auto now = Clock::now();
    const auto deadline = now - std::chrono::seconds(m_readTimeoutSeconds);
    for (Connection *c : m_connections) {
        if (c->cut || c->answering)
            continue;
        if (c->endedEarly) {
            if (now - c->ended < std::chrono::milliseconds(kEndLingerMs))
                continue;
        } else if (Exchange *ex = c->reading) {
            // A body: held to its pace, whatever its length. Bytes that came and
            // that the server has not read yet are the server's delay, not the
            // client's.
            int unread = 0;
            if (ex->room.shed())
                endEarly(*c, *ex, bodyRefusal(*ex, Request::BodyFault::Busy));
            else if (c->pace.behind(now) && (::ioctl(c->fd, FIONREAD, &unread) != 0 || unread == 0))
                endEarly(*c, *ex, Reply::error(408, "The request came too slowly"));
            continue;
        } else if (c->since > deadline) {
            continue;
        } else if (c->begun) {
            // A head that has not come whole in time: answered, then closed.
            endHeadEarly(*c);
            continue;
        }
        c->cut = true;
        ::shutdown(c->fd, SHUT_RDWR);
    }
    expireUnstarted(deadline);
}

bool Server::stop()
{
    if (m_controls)
        m_controls->stop();
    std::unique_lock lk(m_mutex);
    m_stopping = true;
    if (!m_running) {
        m_ended = true;
        m_changed.notify_all();
        return true;
    }
    // Connections that are idle, or whose request is not read whole yet, end now;
    // the requests that were read are answered.
    cutConnections(true);
    const auto answered = [this] {
        return m_busy == 0
            && std::none_of(m_connections.begin(), m_connections.end(), [](const Connection *c) { return c->answering && !c->cut; });
    };
    if (!m_changed.wait_for(lk, std::chrono::milliseconds(kStopGraceMs), answered)) {
        cutConnections(false);
        if (!m_changed.wait_for(lk, std::chrono::milliseconds(kStopCutMs), [this] { return m_busy == 0; }))
            return false;
    }
    // The connections left end by themselves (the HTTP library's own stop would
    // close them from under requests it is still reading or refusing).
    cutConnections(false);
    m_changed.wait_for(lk, std::chrono::milliseconds(kStopCutMs), [this] { return m_connections.empty(); });
    m_ended = true;
    m_changed.notify_all();
    // No connection is set aside any more: the HTTP library closes the rest and ends
    // its threads at once.
    m_changed.wait(lk, [this] { return !m_running; });
    m_stopReturning = true;
    m_changed.notify_all();
    return true;
}

} // namespace vst::standins
