/*
 * Small text helpers the services share. parseForm splits a URL-encoded body on '&' and '=' and
 * decodes each side with percentDecode, capped one byte past a limit so callers can spot values
 * that reached it; field and hasField look fields up. Output goes through one escaper for XML and
 * HTML that repairs UTF-8 and drops control bytes, and key8 and toHex format numbers and bytes.
 */
#include "Text.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vst::standins {
namespace {
// -1 marks a byte that is not a hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string escape(std::string_view raw, bool quotes)
{
    // Bytes that are not UTF-8 become U+FFFD, and control characters that XML does
    // not allow are dropped, so that a stored value can never break a reply.
    const std::string s = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toUtf8().toStdString();
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Bytes below 0x20 other than tab, newline and carriage return are dropped; 0x7f is kept.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Quotes are escaped only in the HTML form.
        case '"': out += quotes ? "&quot;" : "\""; break;
        case '\'': out += quotes ? "&#39;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

std::string percentDecode(std::string_view s, bool plusIsSpace, size_t maxBytes)
{
    std::string out;
    // Output stops one byte past maxBytes, so the caller can tell an over-long value: with
    // maxBytes 3, "abcdef" gives "abcd".
    out.reserve(std::min(s.size(), maxBytes + 1));
    size_t i = 0;
    while (i < s.size() && out.size() <= maxBytes) {
        // Runs with nothing to decode are copied whole.
        size_t run = i;
        while (run < s.size() && s[run] != '%' && !(plusIsSpace && s[run] == '+'))
            ++run;
        out.append(s.data() + i, std::min(run - i, maxBytes + 1 - out.size()));
        i = run;
        if (i >= s.size() || out.size() > maxBytes)
            break;
        const char c = s[i];
        // A '%' needs two more bytes that are both hex digits: "%41" gives "A", while "%4" or
        // "%zz" is kept as written.
        if (c == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
        ++i;
    }
    return out;
}

Fields parseForm(std::string_view body, size_t maxValueBytes)
{
    Fields fields;
    size_t start = 0;
    // Empty pairs, such as the one in "a=1&&b=2", are skipped; a pair with no '=' gives a name
    // with an empty value, and repeated names are all kept in order.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string_view::npos)
                fields.emplace_back(percentDecode(pair, true, maxValueBytes), std::string());
            else
                fields.emplace_back(percentDecode(pair.substr(0, eq), true, maxValueBytes),
                                    percentDecode(pair.substr(eq + 1), true, maxValueBytes));
        }
        // After the last pair, start passes the size and ends the loop.
        start = end + 1;
    }
    return fields;
}

// The first match wins; a missing field and an empty one both give "", which hasField tells apart.
std::string field(const Fields &fields, std::string_view name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

bool hasField(const Fields &fields, std::string_view name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return true;
    return false;
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    // The cast to unsigned char keeps bytes above 0x7f valid for isspace.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string toLower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string xmlEscape(std::string_view s)
{
    return escape(s, false);
}

std::string htmlEscape(std::string_view s)
{
    return escape(s, true);
}

bool allDigits(std::string_view s)
{
    // An empty string does not count as digits.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string key8(long long key)
{
    // Keeps the last eight characters: 42 gives "00000042", and 123456789 gives "23456789".
    const std::string s = "00000000" + std::to_string(key);
    return s.substr(s.size() - 8);
}

std::string toHex(const unsigned char *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High nibble first and in lowercase, so the byte 0xab becomes "ab".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace vst::standins
