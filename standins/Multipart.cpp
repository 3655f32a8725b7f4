/*
 * Reads a multipart/form-data request by hand. multipartBoundary takes the boundary from the
 * Content-Type value. parseMultipart then walks the body from one delimiter to the next. For each
 * part it reads the header lines and takes name and filename from Content-Disposition through
 * dispositionParams. The part's body ends either where its Content-Length says or at the next
 * CRLF-plus-delimiter. Any deviation returns nothing rather than a partial list.
 */
#include "Multipart.h"

#include "Text.h"

namespace vst::standins {
namespace {

// Trims the value, then removes one pair of surrounding quotes; escapes inside are left as they
// are.
std::string unquote(std::string v)
{
    v = trim(v);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// "form-data; name=x; filename="y"" → its parameters, names in lower case. One pass:
// a ';' inside a quoted value does not end it.
std::map<std::string, std::string> dispositionParams(std::string_view value)
{
    std::map<std::string, std::string> params;
    const auto take = [&params](std::string_view item) {
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos)
            params[toLower(trim(item.substr(0, eq)))] = unquote(std::string(item.substr(eq + 1)));
    };
    // Everything before the first ';' is the disposition type and is skipped; with no ';' there
    // are no parameters.
    size_t start = value.find(';');
    if (start == std::string_view::npos)
        return params;
    bool quoted = false;
    for (size_t i = start + 1; i < value.size(); ++i) {
        if (value[i] == '"')
            quoted = !quoted;
        else if (value[i] == ';' && !quoted) {
            // Example: `form-data; name=x; filename="a;b"` gives name=x and filename=a;b, because
            // the quoted ';' does not split.
            take(value.substr(start + 1, i - start - 1));
            start = i;
        }
    }
    // A quote left open ends the parameters before it.
    if (!quoted)
        take(value.substr(start + 1));
    return params;
}

bool onlySpace(std::string_view s)
{
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType)
{
    const std::string lower = toLower(contentType);
    // rfind at position 0 tests for the prefix, so the media type must come first.
    if (trim(lower).rfind("multipart/form-data", 0) != 0)
        return std::nullopt;
    const size_t at = lower.find("boundary=");
    if (at == std::string::npos)
        return std::nullopt;
    // 9 is the length of "boundary=".
    std::string_view rest = contentType.substr(at + 9);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        const size_t end = rest.find('"', 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        value = std::string(rest.substr(1, end - 1));
    } else {
        // An unquoted value ends at ';', ',', space or tab, or at the end of the text. For
        // example, "multipart/form-data, boundary=abc" gives "abc".
        const size_t end = rest.find_first_of(";, \t");
        value = std::string(rest.substr(0, end));
    }
    // 70 characters is the longest boundary RFC 2046 allows.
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

    // The first delimiter must open the body or follow a CRLF; any preamble before it is skipped.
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
        if (onlySpace(body.substr(pos)))
            return parts;
        // The limit is checked before a new part is read, so exactly maxParts parts still parse.
        if (parts.size() >= maxParts)
            return std::nullopt;

        Part part;
        // Header lines up to the empty line, all within kMaxPartHeaderBytes.
        const std::string_view head = body.substr(pos, kMaxPartHeaderBytes);
        const size_t headStart = pos;
        for (;;) {
            const size_t eol = head.find("\r\n", pos - headStart);
            if (eol == std::string_view::npos)
                return std::nullopt;
            const std::string_view line = head.substr(pos - headStart, eol - (pos - headStart));
            pos = headStart + eol + 2;
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            // Duplicate header names overwrite each other, so this counts distinct names; an 18th
            // name is refused.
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
        // The digit-count cap keeps stoull from overflowing. The length is only trusted when CRLF
        // plus the delimiter follows exactly there; otherwise the part ends at the first delimiter
        // found by search.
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
        // pos now sits right after the delimiter, where the loop expects either "--" or CRLF.
        pos = end + nextDelim.size();
    }
}

} // namespace vst::standins
