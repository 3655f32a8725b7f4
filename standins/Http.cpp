#include "Http.h"

#include "Text.h"

namespace vst::standins {

std::string Request::header(const std::string &lowerName) const
{
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

Reply Reply::text(std::string body)
{
    return Reply{200, "text/plain; charset=utf-8", std::move(body)};
}

Reply Reply::xml(std::string body)
{
    return Reply{200, "text/xml; charset=utf-8", std::move(body)};
}

Reply Reply::html(std::string body)
{
    return Reply{200, "text/html; charset=utf-8", std::move(body)};
}

Reply Reply::bytes(std::string contentType, std::string body)
{
    return Reply{200, std::move(contentType), std::move(body)};
}

Reply Reply::error(int status, std::string_view message)
{
    return Reply{status, "text/html; charset=utf-8",
                 "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + "</title></head><body><p>"
                     + htmlEscape(message) + "</p></body></html>\n"};
}

void Router::exact(const std::string &path, Handler h)
{
    m_exact[path] = std::move(h);
}

void Router::prefix(const std::string &path, Handler h)
{
    m_prefix.emplace_back(path, std::move(h));
}

Reply Router::dispatch(const Request &req) const
{
    if (auto it = m_exact.find(req.path); it != m_exact.end())
        return it->second(req);
    const std::pair<std::string, Handler> *best = nullptr;
    for (const auto &p : m_prefix)
        if (req.path.compare(0, p.first.size(), p.first) == 0 && (!best || p.first.size() > best->first.size()))
            best = &p;
    if (best)
        return best->second(req);
    return Reply::error(404, "Not found");
}

} // namespace vst::standins
