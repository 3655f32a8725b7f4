#pragma once

#include <exception>
#include <functional>
#include <map>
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

    std::string header(const std::string &lowerName) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;

    static Reply text(std::string body);
    static Reply xml(std::string body);
    static Reply html(std::string body);
    static Reply bytes(std::string contentType, std::string body);
    static Reply error(int status, std::string_view message);
};

using Handler = std::function<Reply(const Request &)>;

// Thrown by a service that was waiting for something (a password hash) when the
// server began to stop, or that waited longer than any client would; the request
// is answered 503.
struct ServiceStopping : std::exception {
    const char *what() const noexcept override { return "the server is stopping or too busy"; }
};

// Exact paths first, then the longest matching prefix.
class Router {
public:
    void exact(const std::string &path, Handler h);
    void prefix(const std::string &path, Handler h);
    Reply dispatch(const Request &req) const;

private:
    std::map<std::string, Handler> m_exact;
    std::vector<std::pair<std::string, Handler>> m_prefix;
};

} // namespace vst::standins
