/*
 * Tests vst::XmlReply. parse takes the raw reply bytes and, optionally, an encoding named by the
 * transport. firstText and select run XPath over the parsed document, either from the root or
 * relative to a pugi::xml_node. firstText returns an XmlText whose status tells Found, Missing and
 * ParseError apart, with text filled only for a found node that has its own text. The rows also
 * fix how bytes are decoded: UTF-8 by default, with a byte order mark or an XML declaration
 * counting before the transport's name, and a body that is not well-formed in its chosen encoding
 * fails the whole parse.
 */
#include "TestMain.h"
#include "platform/XmlReply.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestXmlReply : public QObject {
    Q_OBJECT

private slots:
    void firstText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("xpath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");

        // One well-formed document serves every row that reaches the XPath step, covering
        // entities, an empty element, whitespace-only text, CDATA, repeated elements and an
        // attribute.
        const QByteArray reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Reply>\n"
                                 "  <tienda_pk>42</tienda_pk>\n"
                                 "  <Nombre>Caf\xC3\xA9 &amp; t\xC3\xA9</Nombre>\n"
                                 "  <Vacio/>\n"
                                 "  <Blancos>   </Blancos>\n"
                                 "  <Datos><![CDATA[<b>a</b>]]></Datos>\n"
                                 "  <Lista id=\"7\"><N>1</N><N>2</N></Lista>\n"
                                 "</Reply>\n";
        // The statuses are held as int so they fit the int column and compare with
        // int(got.status).
        const int found = vst::XmlText::Found;
        const int missing = vst::XmlText::Missing;
        const int parseError = vst::XmlText::ParseError;

        QTest::newRow("found text") << reply << u"//tienda_pk"_s << found << u"42"_s;
        QTest::newRow("entities and utf-8 decoded") << reply << u"//Nombre"_s << found << u"Café & té"_s;
        // An empty element is still Found, but its text is a null QString.
        QTest::newRow("empty element") << reply << u"//Vacio"_s << found << QString();
        // Whitespace-only text is returned as it is, not trimmed.
        QTest::newRow("whitespace-only text kept") << reply << u"//Blancos"_s << found << u"   "_s;
        QTest::newRow("cdata") << reply << u"/Reply/Datos"_s << found << u"<b>a</b>"_s;
        QTest::newRow("first of several") << reply << u"//N"_s << found << u"1"_s;
        // An attribute counts as a node, and its value is the text.
        QTest::newRow("attribute") << reply << u"//Lista/@id"_s << found << u"7"_s;
        // Lista's only text lies in its N children, yet the result is empty, so only a node's own
        // text is read, not its descendants'.
        QTest::newRow("element with element children") << reply << u"//Lista"_s << found << QString();
        QTest::newRow("missing element") << reply << u"//usuario_pk"_s << missing << QString();
        // An XPath that fails to compile gives Missing, not ParseError; ParseError is kept for a
        // bad body.
        QTest::newRow("invalid xpath") << reply << u"//["_s << missing << QString();
        // An XPath that yields a number instead of nodes is also Missing.
        QTest::newRow("xpath not giving nodes") << reply << u"count(//N)"_s << missing << QString();
        QTest::newRow("utf-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF<a><b>x</b></a>") << u"//b"_s << found << u"x"_s;
        QTest::newRow("not XML at all")
            << QByteArray("Internal Server Error") << u"//b"_s << parseError << QString();
        // The unclosed br makes this HTML not well-formed, so the whole body fails to parse.
        QTest::newRow("html error page")
            << QByteArray("<html><body><p>Bad<br></body></html>") << u"//p"_s << parseError << QString();
        QTest::newRow("truncated") << QByteArray("<a><b>x</b>") << u"//b"_s << parseError << QString();
        QTest::newRow("empty body") << QByteArray() << u"//b"_s << parseError << QString();
        // A body with no element fails just like an empty one.
        QTest::newRow("only whitespace") << QByteArray(" \n") << u"//b"_s << parseError << QString();
        // With no declaration the bytes are read as UTF-8, so a byte sequence UTF-8 does not allow
        // fails the parse instead of being guessed at.
        QTest::newRow("not utf-8")
            << QByteArray("<a><b>caf\xE9</b></a>") << u"//b"_s << parseError << QString();
        QTest::newRow("declared utf-8, latin-1 byte")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b>caf\xE9</b></a>") << u"//b"_s
            << parseError << QString();
        // A declared encoding is honoured, and the reply must still be well-formed in it.
        QTest::newRow("declared iso-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><b>Caf\xE9 \xA3</b></a>") << u"//b"_s
            << found << u"Café £"_s;
        QTest::newRow("declared latin1, single quotes, lower case")
            << QByteArray("<?xml version='1.0' encoding='iso-8859-1' standalone='yes'?><a><b>\xE9t\xE9</b></a>")
            << u"//b"_s << found << u"été"_s;
        QTest::newRow("declared iso-8859-1, truncated")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b>caf\xE9</b>") << u"//b"_s
            << parseError << QString();
        QTest::newRow("declared iso-8859-1, html page")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><html><p>caf\xE9<br></p></html>")
            << u"//p"_s << parseError << QString();
        // An unknown encoding name fails the parse; there is no fallback to UTF-8.
        QTest::newRow("declared encoding nobody knows")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-thing\"?><a><b>x</b></a>") << u"//b"_s
            << parseError << QString();
        // The declaration is taken at its word: single-byte content declared as UTF-16 fails.
        QTest::newRow("declared utf-16 in ascii bytes")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a><b>x</b></a>") << u"//b"_s << parseError
            << QString();
    }
    void firstText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, xpath);
        QFETCH(int, status);
        QFETCH(QString, text);

        const vst::XmlReply reply = vst::XmlReply::parse(body);
        const vst::XmlText got = reply.firstText(xpath);
        QCOMPARE(int(got.status), status);
        QCOMPARE(got.text, text);
        // Only ParseError rows make ok() false; Missing rows still parsed fine.
        QCOMPARE(reply.ok(), status != vst::XmlText::ParseError);
        // errorText is empty exactly when the parse succeeded.
        QCOMPARE(reply.errorText().isEmpty(), reply.ok());
        // select gives an empty set both after a failed parse and when nothing matches.
        if (!reply.ok() || status == vst::XmlText::Missing)
            QVERIFY(reply.select(xpath).empty());
    }

    // The encoding the transport names (an HTTP charset) is read where the body
    // declares none; a declaration or a byte order mark counts before it.
    void transportEncoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("transport");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("undeclared, ISO-8859-1 by the transport")
            << QByteArray("<a><b>caf\xE9</b></a>") << QByteArray("ISO-8859-1") << true << u"caf\u00E9"_s;
        QTest::newRow("the declaration counts first")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b>caf\xC3\xA9</b></a>")
            << QByteArray("ISO-8859-1") << true << u"caf\u00E9"_s;
        QTest::newRow("a byte order mark counts first")
            << QByteArray("\xEF\xBB\xBF<a><b>caf\xC3\xA9</b></a>") << QByteArray("ISO-8859-1") << true
            << u"caf\u00E9"_s;
        // The transport's name is held as strictly as a declaration: bytes it does not allow fail
        // the parse.
        QTest::newRow("undeclared, UTF-8 by the transport, bytes it does not allow")
            << QByteArray("<a><b>caf\xE9</b></a>") << QByteArray("utf-8") << false << QString();
        QTest::newRow("an encoding nobody knows") << QByteArray("<a><b>x</b></a>") << QByteArray("x-no-such-thing")
                                                  << false << QString();
    }
    void transportEncoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, transport);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // The second argument is the transport's encoding name, which is used only when the body
        // declares none.
        const vst::XmlReply reply = vst::XmlReply::parse(body, transport);
        QCOMPARE(reply.ok(), ok);
        if (ok)
            QCOMPARE(reply.firstText(u"//b"_s).text, text);
    }

    // Each //Item is read field by field; a field missing in one item does not
    // borrow the next item's value.
    void itemsReadRelative()
    {
        // Item 2 lacks DetailPageURL and item 3 has a whitespace-only ASIN; a document-wide search
        // would give item 2 the third item's URL.
        const QByteArray body = "<ItemSearchResponse><Items>"
                                "<Item><ASIN>A1</ASIN><DetailPageURL>http://x/1</DetailPageURL></Item>"
                                "<Item><ASIN>A2</ASIN></Item>"
                                "<Item><ASIN> </ASIN><DetailPageURL>http://x/3</DetailPageURL></Item>"
                                "</Items></ItemSearchResponse>";
        const vst::XmlReply reply = vst::XmlReply::parse(body);
        QVERIFY2(reply.ok(), qPrintable(reply.errorText()));

        QStringList seen;
        for (const pugi::xml_node &item : reply.select(u"//Item"_s)) {
            // Passing the item node makes the XPath relative to that item alone.
            const vst::XmlText asin = reply.firstText(item, u"ASIN"_s);
            const vst::XmlText url = reply.firstText(item, u"DetailPageURL"_s);
            // found() separates a missing field from an empty one, and the blank ASIN comes back
            // as a single space.
            seen << asin.text + u'|' + (url.found() ? url.text : u"<missing>"_s);
        }
        QCOMPARE(seen, (QStringList{u"A1|http://x/1"_s, u"A2|<missing>"_s, u" |http://x/3"_s}));

        const auto items = reply.select(u"//Item"_s);
        // A relative select on the second item finds nothing rather than reaching into the next
        // item.
        QCOMPARE(reply.select(items.at(1), u"DetailPageURL"_s).size(), size_t(0));
        // An invalid relative XPath also reports Missing.
        QCOMPARE(int(reply.firstText(items.at(0), u"["_s).status), int(vst::XmlText::Missing));
    }
};

VESTORIA_TEST(TestXmlReply)
#include "tst_xmlreply.moc"
