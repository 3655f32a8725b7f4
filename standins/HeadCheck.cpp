#include "HeadCheck.h"

#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <microhttpd.h>

namespace vst::standins {
namespace {

struct Field {
    const char *name;
    size_t nameSize;
    const char *value;
    size_t valueSize;
};

std::uintptr_t at(const char *p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// A control character other than a tab: a lone CR is one, which the library keeps
// inside a value where a proxy could end the line.
bool hasControl(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

bool isToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

// libmicrohttpd (0.9.75) reads the head into one buffer and hands out its parts
// where they lie: "METHOD SP target SP version CRLF", then each header line as
// "name" ':' white space "value" CRLF, then CRLF, the colon and line ends overwritten
// with NULs. The parts it gives must fill the head end to end. A byte that none of
// them covers is something the library dropped without a word: what follows a NUL
// in the target or a value, a folded line (the library joins it to the name before
// it, in memory of its own), a line ended by a lone LF (taken only with CR LF, as
// every client of this server sends them).
// Only addresses are compared; nothing is read beyond the parts' own lengths. A
// library that kept its head otherwise would have every request refused here, which
// the tests would show at once.
bool accountedFor(MHD_Connection *c, const char *method, const char *url, size_t targetSize, const char *version,
                  const std::vector<Field> &fields)
{
    const MHD_ConnectionInfo *head = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!head || !method || !url || !version)
        return false;
    std::uintptr_t next = at(method) + std::strlen(method) + 1;
    if (at(url) != next)
        return false;
    next = at(url) + targetSize + 1;
    if (at(version) != next)
        return false;
    next = at(version) + std::strlen(version) + 2;
    for (const Field &f : fields) {
        if (at(f.name) != next || at(f.value) < at(f.name) + f.nameSize + 1)
            return false;
        next = at(f.value) + f.valueSize + 2;
    }
    return at(method) + head->header_size == next + 2;
}

} // namespace

std::optional<Reply> headFault(MHD_Connection *c, const char *method, const char *url, const std::string &target,
                               const char *version)
{
    std::vector<Field> fields;
    MHD_get_connection_values_n(
        c, MHD_HEADER_KIND,
        [](void *cls, MHD_ValueKind, const char *name, size_t nameSize, const char *value, size_t valueSize) {
            static_cast<std::vector<Field> *>(cls)->push_back({name, nameSize, value ? value : "", valueSize});
            return MHD_YES;
        },
        &fields);
    if (!accountedFor(c, method, url, target.size(), version, fields))
        return Reply::error(400, "The request's head holds more than its lines say");
    if (hasControl(target))
        return Reply::error(400, "The target holds a control character");

    int hosts = 0;
    const Field *length = nullptr;
    const Field *coding = nullptr;
    for (const Field &f : fields) {
        const std::string_view name(f.name, f.nameSize);
        if (!isToken(name))
            return Reply::error(400, "A header name is not a token");
        if (hasControl(std::string_view(f.value, f.valueSize)))
            return Reply::error(400, "A header value holds a control character");
        const std::string lower = toLower(name);
        if (lower == "host")
            ++hosts;
        else if (lower == "content-length")
            length = &f;
        else if (lower == "transfer-encoding")
            coding = &f;
    }
    if (hosts > 1)
        return Reply::error(400, "The request has more than one Host");
    if (length && coding)
        return Reply::error(400, "The request has both a length and a transfer coding");
    // The library reads a body in chunks only when the coding is "chunked" exactly
    // (in any case); padded, it reads the body to the end of the connection.
    if (coding) {
        const std::string_view value(coding->value, coding->valueSize);
        if (toLower(value) != "chunked" && toLower(trim(value)) == "chunked")
            return Reply::error(400, "The transfer coding has white space around it");
    }
    return std::nullopt;
}

} // namespace vst::standins
