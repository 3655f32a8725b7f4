#include "Server.h"

#include "Multipart.h"
#include "TestControls.h"
#include "Text.h"

#include <cstdio>
#include <httplib.h>

namespace vst::standins {
namespace {

// The multipart bodies of the designer window are read by hand (Multipart.h); the
// HTTP library must hand them over untouched, so their content type is set aside
// under this name before the library reads the body.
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

} // namespace

Server::Server(const Router &router, TestControls *controls)
    : m_router(router), m_controls(controls), m_http(std::make_unique<httplib::Server>())
{
    httplib::Server &s = *m_http;
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(15, 0);
    s.set_write_timeout(30, 0);
    s.set_keep_alive_max_count(20);
    s.set_pre_routing_handler([](const httplib::Request &cr, httplib::Response &) {
        // The request object is the library's own, not a constant; only its headers change.
        auto &r = const_cast<httplib::Request &>(cr);
        for (auto it = r.headers.begin(); it != r.headers.end();)
            it = toLower(it->first) == toLower(kSetAside) ? r.headers.erase(it) : std::next(it);
        for (auto it = r.headers.begin(); it != r.headers.end(); ++it) {
            if (toLower(it->first) == "content-type" && multipartBoundary(it->second)) {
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
    } catch (const std::exception &) {
        return Reply::error(500, "Internal error");
    }
}

bool Server::bind(int port)
{
    if (port == 0) {
        m_port = m_http->bind_to_any_port("127.0.0.1");
        return m_port > 0;
    }
    if (!m_http->bind_to_port("127.0.0.1", port))
        return false;
    m_port = port;
    return true;
}

bool Server::run()
{
    return m_http->listen_after_bind();
}

void Server::stop()
{
    if (m_controls)
        m_controls->stop();
    m_http->stop();
}

} // namespace vst::standins
