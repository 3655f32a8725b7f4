#pragma once

#include "Http.h"

#include <optional>
#include <string>

struct MHD_Connection;

// Checks of a request's head that decide where its body ends, made before the
// request is taken: a server and a proxy in front of it that read the head two ways
// would take what follows for different requests.
namespace vst::standins {

// The head as libmicrohttpd read it: method, url and version as its request
// callback gives them, target as its URI callback gave it (whole, with the query).
// A refusal (400) when the head holds anything the library set aside instead of
// refusing, or framing that is not beyond doubt:
// - bytes of the head that none of its parts account for: a NUL in the target or in
//   a value, a header line folded onto the one before (obs-fold), a line ended by a
//   lone LF;
// - a header name that is no token (white space before the colon);
// - a control character in the target or a value (a lone CR);
// - more than one Host;
// - Content-Length together with Transfer-Encoding;
// - "chunked" with white space around it, which the library does not read as chunked.
std::optional<Reply> headFault(MHD_Connection *c, const char *method, const char *url, const std::string &target,
                               const char *version);

} // namespace vst::standins
