#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text helpers shared by the services: form fields, escaping, trimming.
namespace vst::standins {

using Fields = std::vector<std::pair<std::string, std::string>>;

// "%XX" becomes its byte; with plusIsSpace a '+' becomes a blank. A '%' that is not
// followed by two hex digits stays as it is. At most maxBytes + 1 bytes are made:
// the rest of a longer text is not looked at.
std::string percentDecode(std::string_view s, bool plusIsSpace, size_t maxBytes = std::string::npos - 1);
// name=value pairs joined by '&' (a form body or a query); names and values decoded.
// A name or value longer than maxValueBytes is cut to maxValueBytes + 1 bytes, its
// rest never decoded: a service that holds its fields to maxValueBytes or less
// still sees it as too long, and the work stays bounded by the limit.
Fields parseForm(std::string_view body, size_t maxValueBytes = std::string::npos - 1);
// The first value of a name, or the empty text.
std::string field(const Fields &fields, std::string_view name);
bool hasField(const Fields &fields, std::string_view name);

std::string trim(std::string_view s);
std::string toLower(std::string_view s);
std::string xmlEscape(std::string_view s);
std::string htmlEscape(std::string_view s);
bool allDigits(std::string_view s);
// "00000012" for 12: the key with zeros in front, cut to its last eight digits.
std::string key8(long long key);
std::string toHex(const unsigned char *data, size_t size);

} // namespace vst::standins
