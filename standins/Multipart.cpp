#include "Multipart.h"

#include "Text.h"

namespace vst::standins {
namespace {

std::string unquote(std::string v)
{
    v = trim(v);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// "form-data; name=x; filename="y"" → its parameters, names in lower case.
std::map<std::string, std::string> dispositionParams(std::string_view value)
{
    std::map<std::string, std::string> params;
    size_t start = value.find(';');
    while (start != std::string_view::npos) {
        size_t end = value.find(';', start + 1);
        // A quoted value may hold a ';'.
        const size_t q = value.find('"', start + 1);
        if (q != std::string_view::npos && (end == std::string_view::npos || q < end)) {
            const size_t q2 = value.find('"', q + 1);
            if (q2 == std::string_view::npos)
                break;
            end = value.find(';', q2 + 1);
        }
        const std::string_view item = value.substr(start + 1, end == std::string_view::npos ? value.npos : end - start - 1);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos)
            params[toLower(trim(item.substr(0, eq)))] = unquote(std::string(item.substr(eq + 1)));
        start = end;
    }
    return params;
}

} // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType)
{
    const std::string lower = toLower(contentType);
    if (trim(lower).rfind("multipart/form-data", 0) != 0)
        return std::nullopt;
    const size_t at = lower.find("boundary=");
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view rest = contentType.substr(at + 9);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        const size_t end = rest.find('"', 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        value = std::string(rest.substr(1, end - 1));
    } else {
        const size_t end = rest.find_first_of(";, \t");
        value = std::string(rest.substr(0, end));
    }
    if (value.empty() || value.size() > 70)
        return std::nullopt;
    return value;
}

std::optional<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary, size_t maxParts)
{
    if (boundary.empty())
        return std::nullopt;
    const std::string delim = "--" + std::string(boundary);
    const std::string nextDelim = "\r\n" + delim;
    std::vector<Part> parts;

    size_t pos = body.find(delim);
    if (pos == std::string_view::npos || (pos != 0 && (pos < 2 || body.substr(pos - 2, 2) != "\r\n")))
        return std::nullopt;
    pos += delim.size();
    for (;;) {
        // After a delimiter: "--" closes the body; otherwise a line break, then a part,
        // or nothing but line breaks (the unterminated ending).
        if (body.substr(pos, 2) == "--")
            return parts;
        if (body.substr(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        if (trim(body.substr(pos)).empty())
            return parts;
        if (parts.size() >= maxParts)
            return std::nullopt;

        Part part;
        // Header lines up to the empty line.
        for (;;) {
            const size_t eol = body.find("\r\n", pos);
            if (eol == std::string_view::npos)
                return std::nullopt;
            const std::string_view line = body.substr(pos, eol - pos);
            pos = eol + 2;
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || part.headers.size() > 16)
                return std::nullopt;
            part.headers[toLower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        }
        const auto disposition = part.headers.find("content-disposition");
        if (disposition == part.headers.end())
            return std::nullopt;
        const auto params = dispositionParams(disposition->second);
        if (auto n = params.find("name"); n != params.end())
            part.name = n->second;
        if (auto f = params.find("filename"); f != params.end()) {
            part.filename = f->second;
            part.hasFilename = true;
        }

        size_t end = std::string_view::npos;
        if (auto cl = part.headers.find("content-length"); cl != part.headers.end() && allDigits(cl->second)
            && cl->second.size() <= 12) {
            const size_t length = std::stoull(cl->second);
            if (length <= body.size() - pos && body.substr(pos + length, nextDelim.size()) == nextDelim)
                end = pos + length;
        }
        if (end == std::string_view::npos)
            end = body.find(nextDelim, pos);
        if (end == std::string_view::npos)
            return std::nullopt;
        part.body = std::string(body.substr(pos, end - pos));
        parts.push_back(std::move(part));
        pos = end + nextDelim.size();
    }
}

} // namespace vst::standins
