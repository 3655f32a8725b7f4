/*
 * Turns requests into replies. Reply's factories fill in the status, type and body. Router keeps
 * exact routes in a map and prefix routes in a list, and find() tries the exact path before the
 * longest matching prefix. run() refuses a request whose body failed before its handler sees it,
 * and turns a ServiceStopping thrown by the handler into the route's Busy refusal. dispatch()
 * answers 404 when no route matches, and largestBody() gives the server a route's body limit
 * before the body is read.
 */
#include "Http.h"

#include "Text.h"

#include <algorithm>

namespace vst::standins {

std::string Request::header(const std::string &lowerName) const
{
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

Reply Reply::text(std::string body)
{
    return Reply{200, "text/plain; charset=utf-8", std::move(body), {}};
}

Reply Reply::xml(std::string body)
{
    return Reply{200, "text/xml; charset=utf-8", std::move(body), {}};
}

Reply Reply::html(std::string body)
{
    return Reply{200, "text/html; charset=utf-8", std::move(body), {}};
}

Reply Reply::bytes(std::string contentType, std::string body)
{
    return Reply{200, std::move(contentType), std::move(body), {}};
}

// The message is HTML-escaped, so text taken from a request cannot turn into markup on the error
// page.
Reply Reply::error(int status, std::string_view message)
{
    return Reply{status, "text/html; charset=utf-8",
                 "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + "</title></head><body><p>"
                     + htmlEscape(message) + "</p></body></html>\n",
                 {}};
}

Reply Reply::streamed(std::string contentType, std::shared_ptr<const BodySource> source)
{
    Reply r{200, std::move(contentType), {}, {}};
    r.source = std::move(source);
    return r;
}

// read() may return fewer bytes than asked, so it loops until size is reached. A failure or a
// zero-byte read gives an empty string rather than a partial body, and the zero case cannot spin
// forever.
std::string Reply::wholeBody() const
{
    if (!source)
        return body;
    std::string out(source->size, '\0');
    for (uint64_t at = 0; at < source->size;) {
        const long n = source->read(at, out.data() + at, static_cast<size_t>(source->size - at));
        if (n <= 0)
            return {};
        at += static_cast<uint64_t>(n);
    }
    return out;
}

void Router::exact(const std::string &path, Handler h, RefusalReply refusal, size_t largestBody)
{
    // The limit is clamped: asking for 16 MB stores kMaxBodyBytes (8 MB).
    m_exact[path] = Route{std::move(h), std::move(refusal), std::min(largestBody, kMaxBodyBytes)};
}

void Router::prefix(const std::string &path, Handler h)
{
    // Prefix routes get no refusal of their own and keep the form limit.
    m_prefix.emplace_back(path, Route{std::move(h), {}});
}

Reply Router::run(const Route &route, const Request &req)
{
    // The route's own refusal wins; without one, TooLarge gives 413, Broken gives 400, and Busy
    // falls through to 503.
    const auto refuse = [&route](Refusal why) {
        if (route.refusal)
            return route.refusal(why);
        switch (why) {
        case Refusal::TooLarge:
            return Reply::error(413, "The request is too large");
        case Refusal::Broken:
            return Reply::error(400, "The request body could not be read");
        case Refusal::Busy:
            break;
        }
        return Reply::error(503, "The server is stopping or too busy; try again later");
    };
    // Body faults are checked before the handler runs, so a service never sees an empty body that
    // stands for a failed one.
    if (req.bodyFault == Request::BodyFault::TooLarge)
        return refuse(Refusal::TooLarge);
    if (req.bodyFault == Request::BodyFault::Broken)
        return refuse(Refusal::Broken);
    if (req.bodyFault == Request::BodyFault::Busy)
        return refuse(Refusal::Busy);
    try {
        return route.handler(req);
    } catch (const ServiceStopping &) {
        return refuse(Refusal::Busy);
    }
}

const Router::Route *Router::find(const std::string &path) const
{
    if (auto it = m_exact.find(path); it != m_exact.end())
        return &it->second;
    const std::pair<std::string, Route> *best = nullptr;
    // This is a plain byte prefix, so "/ab" also matches "/a". For "/a/b/c" with prefixes "/a" and
    // "/a/b", "/a/b" wins. On equal lengths the strict > keeps the earlier route.
    for (const auto &p : m_prefix)
        if (path.compare(0, p.first.size(), p.first) == 0 && (!best || p.first.size() > best->first.size()))
            best = &p;
    return best ? &best->second : nullptr;
}

Reply Router::dispatch(const Request &req) const
{
    if (const Route *route = find(req.path))
        return run(*route, req);
    return Reply::error(404, "Not found");
}

size_t Router::largestBody(const std::string &path) const
{
    const Route *route = find(path);
    // A path with no route gets the form limit.
    return route ? route->largestBody : kFormBodyBytes;
}

} // namespace vst::standins
