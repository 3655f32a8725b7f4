#include "XmlReply.h"

#include <QStringDecoder>
#include <new>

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

QString toQString(const pugi::char_t *text)
{
    return QString::fromUtf8(text);
}

} // namespace

XmlReply::XmlReply()
    : m_doc(std::make_shared<pugi::xml_document>())
{
}

XmlReply XmlReply::parse(const QByteArray &body)
{
    XmlReply reply;
    if (body.isEmpty()) {
        reply.m_error = QStringLiteral("The reply is empty.");
        return reply;
    }
    // pugixml passes invalid byte sequences through; refuse them here so that
    // every text read from the reply is what the server meant.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(body);
    if (utf8.hasError()) {
        reply.m_error = QStringLiteral("The reply is not valid UTF-8.");
        return reply;
    }
    // Whitespace-only text is kept where it is an element's only child (a field
    // holding spaces), but not the indentation between elements.
    const pugi::xml_parse_result result = reply.m_doc->load_buffer(
        body.constData(), static_cast<size_t>(body.size()),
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
