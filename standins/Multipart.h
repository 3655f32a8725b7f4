#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A multipart/form-data body, read by hand: the designer window separates the
// media type from "boundary=" with a comma and ends its body with a plain delimiter
// line and an empty line instead of the closing delimiter.
namespace vst::standins {

struct Part {
    std::map<std::string, std::string> headers; // names in lower case
    std::string name;                           // Content-Disposition name, unquoted
    std::string filename;                       // empty when there is none
    bool hasFilename = false;
    std::string body;
};

// The header lines of one part, up to and with the empty line after them, are at
// most this long; a part whose header is longer makes its body malformed.
constexpr size_t kMaxPartHeaderBytes = 4096;

// The boundary of a multipart/form-data content type, with ';' or ',' before its
// parameters and the value quoted or not. Nothing for any other type.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// The parts of body; nothing when it is malformed. A part that declares its
// Content-Length is cut at exactly that many bytes. At most maxParts parts. The work
// grows in step with the size of the body.
std::optional<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary,
                                                size_t maxParts = 16);

} // namespace vst::standins
