// The bodies of requests as they arrive, within the server's budgets, and requests
// that no worker began in time.
#include "ServerExchange.h"

#include <algorithm>
#include <cstdio>
#include <sys/socket.h>

namespace vst::standins {

std::optional<Reply> Server::refuseUnfitBody(Exchange &ex)
{
    const bool chunked = ex.req.headers.count("transfer-encoding") > 0;
    const size_t first = ex.announced ? ex.announced : chunked ? kFirstBodyRoom : 0;
    if (first == 0 || m_bodies.fits(ex.req.peer, first))
        return std::nullopt;
    ex.req.bodyFault = Request::BodyFault::Busy;
    return m_router.dispatch(ex.req);
}

void Server::takeBody(Exchange &ex, const char *data, size_t size)
{
    Request &req = ex.req;
    if (req.bodyFault != Request::BodyFault::None)
        return; // refused already: the rest is read and dropped
    bool tooLarge = size > ex.largestBody - ex.received;
    ex.received += size;
    if (!tooLarge && ex.countFields) {
        ex.fields += static_cast<size_t>(std::count(data, data + size, '&'));
        tooLarge = ex.fields > kMaxFormFields;
    }
    if (tooLarge) {
        req.bodyFault = Request::BodyFault::TooLarge;
        ex.room.drop();
        return;
    }
    // The room grows as the bytes come, within the budgets; a body that finds no
    // room (in the budgets or in memory), or gave way to another, is dropped and
    // gets "busy".
    if (!ex.room.append(m_bodies, req.peer, req.body, std::string_view(data, size), ex.announced))
        req.bodyFault = Request::BodyFault::Busy;
}

Reply Server::bodyRefusal(const Exchange &ex, Request::BodyFault fault) const
{
    Request refused;
    refused.method = ex.req.method;
    refused.path = ex.req.path;
    refused.peer = ex.req.peer;
    refused.bodyFault = fault;
    try {
        return m_router.dispatch(refused);
    } catch (const std::exception &) {
        return Reply::error(503, "The server is too busy; try again later");
    }
}

// While a body is being read the library writes nothing on its connection (a
// "100 Continue" went out before its first byte), so the answer written here is
// the only one; the library then reads and drops what still comes, and closes the
// connection when the body ends or kEndLingerMs on (watchDeadlines). Closing at
// once, with bytes of the body unread, would reset the connection, and a client
// could lose the answer with it.
void Server::endEarly(Connection &connection, Exchange &ex, const Reply &reply)
{
    ex.room.drop();
    answerAndLinger(connection, reply, ex.req.method != "HEAD");
    std::fprintf(stderr, "%s %s %d\n", ex.req.method.c_str(), ex.req.path.c_str(), reply.status);
}

// The same for a request whose head has not come whole in time: the library has
// written nothing since the answer before, and answers nothing of it from now on
// (handle() ends it as its head comes).
void Server::endHeadEarly(Connection &connection)
{
    answerAndLinger(connection, Reply::error(408, "The request came too slowly"), true);
    std::fprintf(stderr, "- - 408\n");
}

void Server::answerAndLinger(Connection &connection, const Reply &reply, bool withBody)
{
    connection.endedEarly = true;
    connection.ended = Clock::now();
    connection.reading = nullptr;
    try {
        std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " "
            + MHD_get_reason_phrase_for(static_cast<unsigned>(reply.status)) + "\r\nConnection: close\r\nContent-Type: "
            + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
        if (withBody)
            answer += reply.body;
        // A few hundred bytes, the first this connection sends: they fit in its
        // sending buffer, whatever the client reads meanwhile.
        ::send(connection.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } catch (const std::exception &) { // no memory for it: closed unanswered
    }
    ::shutdown(connection.fd, SHUT_WR);
}

// Requests read whole that no worker has begun in time: "busy" now, and their
// bodies let go. Their jobs, when their turns come, find them answered.
void Server::expireUnstarted(Clock::time_point deadline)
{
    while (!m_unstarted.empty() && m_unstarted.front()->handed <= deadline) {
        Exchange &ex = *m_unstarted.front();
        m_unstarted.pop_front();
        ex.expired = true;
        if (ex.abandoned) {
            std::string().swap(ex.req.body);
            ex.room.release();
            continue;
        }
        refuseAsBusy(ex);
        std::fprintf(stderr, "%s %s %d\n", ex.req.method.c_str(), ex.req.path.c_str(), ex.reply.status);
        MHD_resume_connection(ex.handle);
    }
}

void Server::refuseAsBusy(Exchange &ex)
{
    std::string().swap(ex.req.body);
    ex.room.release();
    ex.req.bodyFault = Request::BodyFault::Busy;
    try {
        ex.reply = m_router.dispatch(ex.req);
    } catch (const std::exception &) {
        ex.reply = Reply::error(503, "The server is too busy; try again later");
    }
    ex.stage = Exchange::Stage::Ready;
}

} // namespace vst::standins
