/*
 * Turns ordered name/value pairs into a form-post body: each name and value is converted to UTF-8,
 * escaped byte by byte, and the pairs are joined with '=' and '&'.
 */
#include "FormEncode.h"

namespace vst {

namespace {

bool isEscaped(char c)
{
    switch (c) {
    case '%': case '&': case '=': case ',': case '/': case '\\':
    case '[': case ']': case '{': case '}': case '`': case '~':
    case '-': case '_': case '(': case ')': case '*': case '^':
    case '$': case '#': case '!': case '+': case '\r': case '\n':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray formEncodeValue(const QByteArray &raw)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(raw.size() + raw.size() / 2);
    for (const char c : raw) {
        if (c == ' ') {
            out += '+';
        } else if (isEscaped(c)) {
            // Cast first so that the shift and the mask give an index of 0 to 15 for any byte; for
            // example '&' (0x26) becomes "%26".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray formEncode(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // The separator goes only between pairs, so an empty list of fields gives an empty body.
        if (!body.isEmpty())
            body += '&';
        body += formEncodeValue(name.toUtf8());
        body += '=';
        body += formEncodeValue(value.toUtf8());
    }
    return body;
}

} // namespace vst
