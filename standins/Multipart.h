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

// The boundary of a multipart/form-data content type, with ';' or ',' before its
// parameters and the value quoted or not. Nothing for any other type.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// The parts of body; nothing when it is malformed. A part that declares its
// Content-Length is cut at exactly that many bytes. At most maxParts parts.
std::optional<std::vector<Part>> parseMultipart(std::string_view body, std::string_view boundary,
                                                size_t maxParts = 16);

} // namespace vst::standins
