#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

namespace vst {

// What firstText() found.
struct XmlText {
    enum Status {
        Found,      // text holds the value (possibly empty or only spaces)
        Missing,    // nothing matched, or the query itself is not valid
        ParseError, // the reply is not a well-formed XML document in the encoding it declares
    };
    Status status = Missing;
    QString text;

    bool found() const { return status == Found; }
};

// Read-only view of an XML reply from a web service, queried with XPath.
// Nodes returned by select() belong to the reply: keep the XmlReply (or a copy of
// it, which shares the document) alive while they are used.
// Nothing here throws: an invalid query is reported as a missing element.
class XmlReply {
public:
    // The body is read in the encoding its XML declaration names; when it names
    // none, in the encoding the transport names (an HTTP charset), else UTF-8. A
    // byte order mark says UTF-8. An empty or malformed body, one with bytes its
    // encoding does not allow, or one in an encoding that cannot be read gives a
    // reply whose ok() is false.
    static XmlReply parse(const QByteArray &body, const QByteArray &transportEncoding = {});

    bool ok() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // The nodes matching the query, in document order (element, text or attribute
    // results; an attribute result comes as its owning element). Empty on a parse
    // error or an invalid query.
    std::vector<pugi::xml_node> select(const QString &xpath) const;
    // The same, relative to a node of this reply (e.g. "ASIN" under an "//Item").
    std::vector<pugi::xml_node> select(const pugi::xml_node &context, const QString &xpath) const;

    // The value of the first child node of the first matching element: its text,
    // empty when the element is empty, spaces kept. An attribute result gives the
    // attribute's value, a text-node result its text.
    XmlText firstText(const QString &xpath) const;
    XmlText firstText(const pugi::xml_node &context, const QString &xpath) const;

    const pugi::xml_document &document() const { return *m_doc; }

private:
    XmlReply();

    std::shared_ptr<pugi::xml_document> m_doc;
    QString m_error;
};

} // namespace vst
