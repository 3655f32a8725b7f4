#include "XmlReply.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <new>
#include <optional>

namespace vst {

namespace {

// Runs a query, never throwing: an invalid expression, or one that does not give a
// node set, matches nothing.
pugi::xpath_node_set query(const pugi::xml_node &context, const QString &xpath)
{
    try {
        const QByteArray expr = xpath.toUtf8();
        return context.select_nodes(expr.constData());
    } catch (const pugi::xpath_exception &) {
        return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
}

// The encoding the body's XML declaration names, if it has a declaration that
// names one. Only a declaration in ASCII bytes at the very start is read; a body
// that starts with a UTF-8 byte order mark is UTF-8.
std::optional<QByteArray> declaredEncoding(const QByteArray &body)
{
    QByteArrayView head(body);
    if (head.startsWith("\xEF\xBB\xBF"))
        return std::nullopt; // the mark says UTF-8, whatever follows
    if (!head.startsWith("<?xml") || head.size() < 6 || !QChar::isSpace(uchar(head[5])))
        return std::nullopt;
    head = head.first(std::min<qsizetype>(head.size(), 512));
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return std::nullopt;
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(head.first(end)));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(2).toLatin1();
}

bool isUtf8Name(const QByteArray &name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

QString toQString(const pugi::char_t *text)
{
    return QString::fromUtf8(text);
}

} // namespace

XmlReply::XmlReply()
    : m_doc(std::make_shared<pugi::xml_document>())
{
}

XmlReply XmlReply::parse(const QByteArray &body, const QByteArray &transportEncoding)
{
    XmlReply reply;
    if (body.isEmpty()) {
        reply.m_error = QStringLiteral("The reply is empty.");
        return reply;
    }
    // pugixml passes invalid byte sequences through, and does not read every
    // encoding a declaration may name; the body is decoded here, in the encoding
    // it declares (else the transport's, else UTF-8), and handed on as UTF-8, so
    // that every text read from the reply is what the server meant.
    std::optional<QByteArray> declared = declaredEncoding(body);
    const bool fromTransport = !declared && !transportEncoding.isEmpty() && !body.startsWith("\xEF\xBB\xBF");
    if (fromTransport)
        declared = transportEncoding;
    QStringDecoder decoder(QStringDecoder::Utf8);
    if (declared && !isUtf8Name(*declared))
        decoder = QStringDecoder(declared->constData());
    if (!decoder.isValid()) {
        reply.m_error = QStringLiteral("The reply is in an encoding that cannot be read (%1).")
                            .arg(QString::fromLatin1(*declared));
        return reply;
    }
    const QString decoded = decoder.decode(body);
    // A declared encoding whose bytes are not ASCII's (UTF-16, say) cannot have
    // spelled the declaration it was found in.
    if (decoder.hasError() || (declared && !fromTransport && !decoded.startsWith(QLatin1String("<?xml")))) {
        reply.m_error = declared ? QStringLiteral("The reply is not valid %1.").arg(QString::fromLatin1(*declared))
                                 : QStringLiteral("The reply is not valid UTF-8.");
        return reply;
    }
    const QByteArray utf8 = decoded.toUtf8();
    // Whitespace-only text is kept where it is an element's only child (a field
    // holding spaces), but not the indentation between elements.
    const pugi::xml_parse_result result = reply.m_doc->load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()),
        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result) {
        reply.m_error = QStringLiteral("%1 at offset %2")
                            .arg(QString::fromUtf8(result.description()))
                            .arg(result.offset);
        reply.m_doc->reset();
    }
    return reply;
}

std::vector<pugi::xml_node> XmlReply::select(const QString &xpath) const
{
    return select(m_doc->root(), xpath);
}

std::vector<pugi::xml_node> XmlReply::select(const pugi::xml_node &context, const QString &xpath) const
{
    std::vector<pugi::xml_node> nodes;
    if (!ok() || !context)
        return nodes;
    pugi::xpath_node_set set = query(context, xpath);
    set.sort();
    nodes.reserve(set.size());
    for (const pugi::xpath_node &n : set)
        nodes.push_back(n.node() ? n.node() : n.parent());
    return nodes;
}

XmlText XmlReply::firstText(const QString &xpath) const
{
    return firstText(m_doc->root(), xpath);
}

XmlText XmlReply::firstText(const pugi::xml_node &context, const QString &xpath) const
{
    if (!ok())
        return {XmlText::ParseError, {}};
    if (!context)
        return {XmlText::Missing, {}};
    const pugi::xpath_node first = query(context, xpath).first();
    if (const pugi::xml_attribute a = first.attribute())
        return {XmlText::Found, toQString(a.value())};
    const pugi::xml_node n = first.node();
    if (!n)
        return {XmlText::Missing, {}};
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
        return {XmlText::Found, toQString(n.value())};
    return {XmlText::Found, toQString(n.first_child().value())};
}

} // namespace vst
