#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Requests and replies as the services see them: plain values, no sockets, so that
// every service can be driven directly.
namespace vst::standins {

struct Request {
    std::string method;
    std::string path;  // without the query, as sent (not decoded)
    std::string query; // after '?', raw
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
    // The client's address as text ("127.0.0.1", "::1"); empty when not known.
    std::string peer;
    // Why the body is empty although one was sent: it was larger than the server
    // takes, it broke off or could not be read, or the server had no room for it
    // (or no worker in time). Such a request gets its route's refusal and never
    // reaches the service.
    enum class BodyFault { None, TooLarge, Broken, Busy };
    BodyFault bodyFault = BodyFault::None;

    std::string header(const std::string &lowerName) const;
};

// A reply body read in pieces while it is sent (a stored file), so that it is never
// held whole. read() copies up to max bytes from offset into out and returns how
// many, or -1 when the body can no longer be read (it changed or went away); it
// may be called from any thread, and never for a HEAD request.
struct BodySource {
    uint64_t size = 0;
    std::function<long(uint64_t offset, char *out, size_t max)> read;
    // The pieces the body is read in (32 KB when 0).
    size_t piece = 0;
    // When set, told the connection's socket before the first piece is read. The
    // socket is the connection's, closed with it: whoever keeps it duplicates it.
    std::function<void(int socket)> sending;
    // When not 0, how long the connection may go without the server writing to it
    // while the body is sent, in seconds (the connection's own limit otherwise).
    unsigned idleSeconds = 0;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When set, the body instead of `body`.
    std::shared_ptr<const BodySource> source;
    // When not 0, told as Retry-After (seconds): when a refusal for want of room
    // may be worth trying again.
    int retryAfterSeconds = 0;

    static Reply text(std::string body);
    static Reply xml(std::string body);
    static Reply html(std::string body);
    static Reply bytes(std::string contentType, std::string body);
    static Reply error(int status, std::string_view message);
    static Reply streamed(std::string contentType, std::shared_ptr<const BodySource> source);
    // The whole body, read from the source when there is one (for the tests).
    std::string wholeBody() const;
};

using Handler = std::function<Reply(const Request &)>;

// Why a request is refused before or instead of its service's own answer.
enum class Refusal {
    TooLarge, // the body is larger than the server takes
    Broken,   // the body broke off or could not be read
    Busy,     // the service could not be had in time, or the server is stopping
};
// A service's own answer to a request it cannot serve, in the form its clients
// read. Without one, the refusal is an HTTP error page (413, 400 or 503).
using RefusalReply = std::function<Reply(Refusal)>;

// Thrown by a service that was waiting for something (a password hash) when the
// server began to stop, that waited longer than any client would, or that found
// too many waiting already; the request gets its route's Busy refusal.
struct ServiceStopping : std::exception {
    const char *what() const noexcept override { return "the server is stopping or too busy"; }
};

// The largest request body any route takes (the picture upload's).
constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;
// The largest request body of a route that says no other: a form. The largest
// form the program sends that its service could take (a store account: 13 fields
// of at most 2,000 bytes, each byte percent-encoded) is under 80 KB.
constexpr size_t kFormBodyBytes = 128 * 1024;

// Exact paths first, then the longest matching prefix.
class Router {
public:
    // largestBody: the route's largest request body (at most kMaxBodyBytes); the
    // server refuses a larger one as too large.
    void exact(const std::string &path, Handler h, RefusalReply refusal = {}, size_t largestBody = kFormBodyBytes);
    void prefix(const std::string &path, Handler h);
    Reply dispatch(const Request &req) const;
    // The largest request body the route of path takes.
    size_t largestBody(const std::string &path) const;

private:
    struct Route {
        Handler handler;
        RefusalReply refusal;
        size_t largestBody = kFormBodyBytes;
    };
    const Route *find(const std::string &path) const;
    static Reply run(const Route &route, const Request &req);

    std::map<std::string, Route> m_exact;
    std::vector<std::pair<std::string, Route>> m_prefix;
};

} // namespace vst::standins
