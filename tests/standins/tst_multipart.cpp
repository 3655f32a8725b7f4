/*
 * Tests for the multipart and form parsing helpers and the escaping functions, driven by Qt data
 * tables. windowBody builds an upload body from the shared constants. The tests feed that body, or
 * hand-written bodies, to parseMultipart and check the names, filenames, headers and bodies of the
 * parts it returns. For malformed, oversized or too-many-part input they check that it returns
 * nothing. Boundary extraction from a Content-Type value, url-encoded field decoding and the XML,
 * HTML and key8 helpers are each checked on their own.
 */
#include "Multipart.h"
#include "TestMain.h"
#include "Text.h"

#include <QTest>

using namespace vst::standins;

namespace {

// The boundary as it appears in the Content-Type value; kDelim is the same text with two more
// leading dashes, the form it takes as a delimiter line inside the body.
const std::string kBoundary = "--------0xKhTmLbOuNdArY";
const std::string kDelim = "----------0xKhTmLbOuNdArY";

// The upload body exactly as the designer window builds it: two parts, each line
// ending in CR LF, and the body ending with the delimiter line and an empty line.
std::string windowBody(const std::string &name, const std::string &jpeg)
{
    // The first part's name is unquoted and its body repeats the name. The second part declares a
    // Content-Length equal to the picture's size. The body ends with a plain delimiter line and an
    // empty line, not with the closing delimiter and its trailing dashes.
    return kDelim + "\r\nContent-Disposition: form-data; name=" + name + "\r\n\r\n" + name + "\r\n" + kDelim
        + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size())
        + "\r\nContent-Transfer-Encoding: binary\r\n\r\n" + jpeg + "\r\n" + kDelim + "\r\n\r\n";
}

} // namespace

class TestMultipart : public QObject {
    Q_OBJECT

private slots:
    void boundaryOfTheContentType_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("boundary");
        QTest::newRow("comma, as the designer window sends it")
            << "multipart/form-data, boundary=--------0xKhTmLbOuNdArY" << "--------0xKhTmLbOuNdArY";
        QTest::newRow("semicolon") << "multipart/form-data; boundary=abc" << "abc";
        QTest::newRow("quoted") << "multipart/form-data; boundary=\"a b;c\"" << "a b;c";
        QTest::newRow("upper case") << "Multipart/Form-Data; BOUNDARY=xyz; charset=utf-8" << "xyz";
        QTest::newRow("no boundary") << "multipart/form-data" << "";
        QTest::newRow("another type") << "application/x-www-form-urlencoded; boundary=abc" << "";
        QTest::newRow("empty boundary") << "multipart/form-data; boundary=" << "";
    }

    void boundaryOfTheContentType()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, boundary);
        const auto found = multipartBoundary(contentType.toStdString());
        // A missing boundary is compared as an empty string, so the rows expecting "" accept
        // either no result or an empty one.
        QCOMPARE(QString::fromStdString(found.value_or(std::string())), boundary);
    }

    void theWindowsBodyGivesItsTwoParts_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        // The explicit length keeps the bytes after the embedded zero byte, where a plain C string
        // constructor would stop.
        QTest::newRow("plain bytes") << QByteArray("\xFF\xD8\xFF\xE0 some jpeg \x00\x01 bytes \xFF\xD9", 27);
        // The count of the part, not a search for the next delimiter, ends the picture.
        QTest::newRow("holding the delimiter")
            << (QByteArray("\xFF\xD8\xFF") + "\r\n----------0xKhTmLbOuNdArY\r\n" + QByteArray("\xFF\xD9"));
        // The picture's own trailing line breaks must survive; only the CR LF before the delimiter
        // is taken off.
        QTest::newRow("ending in a line break") << QByteArray("\xFF\xD8\xFF\r\n\r\n");
        // An empty picture gives Content-Length 0 and must still come back as a second part with
        // an empty body.
        QTest::newRow("empty") << QByteArray();
    }

    void theWindowsBodyGivesItsTwoParts()
    {
        QFETCH(QByteArray, jpeg);
        const std::string name = "tienda_00000012_item_00000003.jpg";
        const auto parts = parseMultipart(windowBody(name, jpeg.toStdString()), kBoundary);
        QVERIFY(parts);
        QCOMPARE(parts->size(), size_t(2));
        QCOMPARE(parts->at(0).name, name);
        // An unquoted name with no filename parameter leaves hasFilename false.
        QVERIFY(!parts->at(0).hasFilename);
        QCOMPARE(parts->at(0).body, name);
        QCOMPARE(parts->at(1).name, std::string("archivo"));
        QCOMPARE(parts->at(1).filename, name);
        // The header map is keyed by the lowered header name, so "Content-Type" is found as
        // "content-type".
        QCOMPARE(parts->at(1).headers.at("content-type"), std::string("image/jpeg"));
        QCOMPARE(QByteArray::fromStdString(parts->at(1).body), jpeg);
    }

    void aClosedBodyReadsTheSame()
    {
        // With no Content-Length, the part ends at the CR LF before the next delimiter, here the
        // closing one with its trailing dashes.
        const std::string body = "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nvalue\r\n--b--\r\n";
        const auto parts = parseMultipart(body, "b");
        QVERIFY(parts);
        QCOMPARE(parts->size(), size_t(1));
        QCOMPARE(parts->at(0).body, std::string("value"));
    }

    void malformedBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good = QByteArray::fromStdString(windowBody("marca_00000001.jpg", "\xFF\xD8\xFF"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no delimiter") << QByteArray("just text\r\n\r\n");
        // Sixty bytes end inside the first part's Content-Disposition line: the 25-byte delimiter
        // and its CR LF take 27, and the header up to "name=" takes 37 more.
        QTest::newRow("cut in the headers") << good.left(60);
        // "binary" and the two CR LF pairs after it take 10 bytes, so adding 11 keeps one of the
        // picture's three bytes while Content-Length still announces 3.
        QTest::newRow("cut in the picture") << good.left(good.indexOf("binary\r\n\r\n") + 11);
        // The last three rows each break one rule: a part without a Content-Disposition header, a
        // header line without a colon, and junk straight after a delimiter are all refused.
        QTest::newRow("part without disposition")
            << QByteArray("----------0xKhTmLbOuNdArY\r\nContent-Type: text/plain\r\n\r\nx\r\n----------0xKhTmLbOuNdArY--");
        QTest::newRow("header without colon")
            << QByteArray("----------0xKhTmLbOuNdArY\r\nnonsense\r\n\r\nx\r\n----------0xKhTmLbOuNdArY--");
        QTest::newRow("text after the delimiter") << QByteArray("----------0xKhTmLbOuNdArYjunk");
    }

    void malformedBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!parseMultipart(body.toStdString(), kBoundary));
    }

    void dispositionParameters_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filename");
        QTest::newRow("unquoted name, as the window sends it") << QByteArray("form-data; name=marca_1.jpg") << "marca_1.jpg" << "";
        QTest::newRow("quoted, with ';' inside")
            << QByteArray("form-data; name=\"a;b\"; filename=\"c;d.jpg\"") << "a;b" << "c;d.jpg";
        QTest::newRow("empty items between") << QByteArray("form-data;;; ;name=x;;filename=\"y\";") << "x" << "y";
        // An open quote stops the parameter scan. The name before it is kept, the filename comes
        // back empty, and the part is still accepted.
        QTest::newRow("a quote left open ends them") << QByteArray("form-data; name=x; filename=\"y; z") << "x" << "";
        // 3,000 ';' in a header within the bound.
        QTest::newRow("many ';'") << (QByteArray("form-data") + QByteArray(3000, ';') + "name=n") << "n" << "";
    }

    void dispositionParameters()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, name);
        QFETCH(QString, filename);
        const std::string body = "--b\r\nContent-Disposition: " + disposition.toStdString() + "\r\n\r\nv\r\n--b--\r\n";
        const auto parts = parseMultipart(body, "b");
        QVERIFY(parts);
        QCOMPARE(parts->size(), size_t(1));
        QCOMPARE(QString::fromStdString(parts->at(0).name), name);
        QCOMPARE(QString::fromStdString(parts->at(0).filename), filename);
    }

    // A part's header lines, with the empty line after them, are held to kMaxPartHeaderBytes.
    void aPartsHeaderIsBounded_data()
    {
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the bound") << int(kMaxPartHeaderBytes) << true;
        QTest::newRow("one byte past it") << int(kMaxPartHeaderBytes) + 1 << false;
        QTest::newRow("a million bytes") << 1000000 << false;
    }

    void aPartsHeaderIsBounded()
    {
        QFETCH(int, headerBytes);
        QFETCH(bool, taken);
        const std::string disposition = "Content-Disposition: form-data; name=\"archivo\"; filename=\"a.jpg\"\r\n";
        const std::string padding = "X-Padding: ";
        // The padding line fills the header up to headerBytes with its CR LF and the empty line.
        const std::string head = disposition + padding
            + std::string(size_t(headerBytes) - disposition.size() - padding.size() - 4, ';') + "\r\n\r\n";
        // The disposition line is 66 bytes and "X-Padding: " is 11, so headerBytes minus 81
        // semicolons plus the two CR LF pairs gives exactly headerBytes. For 1,000,000 that is
        // 999,919 semicolons.
        QCOMPARE(head.size(), size_t(headerBytes));
        // A row counts as taken only when the parse succeeds and the part's body comes back as
        // "jpeg".
        const auto parts = parseMultipart(kDelim + "\r\n" + head + "jpeg\r\n" + kDelim + "--\r\n", kBoundary);
        QCOMPARE(bool(parts), taken);
        if (taken)
            QCOMPARE(parts->at(0).body, std::string("jpeg"));
    }

    void tooManyPartsAreRefused()
    {
        std::string body;
        for (int i = 0; i < 20; ++i)
            body += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
        body += "--b--\r\n";
        // The third argument caps the count of parts: 20 parts fail a cap of 16 and pass a cap of
        // 20, so a body with exactly the cap is accepted.
        QVERIFY(!parseMultipart(body, "b", 16));
        QVERIFY(parseMultipart(body, "b", 20));
    }

    void formFieldsAreDecodedAsTheApplicationEncodesThem_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // "%5F" decodes in a name as well as in a value. "+" becomes a blank while "%2B" gives a
        // literal plus. A "%" at the end or before non-hex characters is kept as it stands.
        QTest::newRow("escaped underscore in the name") << QByteArray("texto%5Fsx=H") << "texto_sx" << "H";
        QTest::newRow("blank as plus") << QByteArray("a=Red+Dress") << "a" << "Red Dress";
        QTest::newRow("escaped plus") << QByteArray("a=1%2B1") << "a" << "1+1";
        QTest::newRow("line breaks") << QByteArray("a=x%0D%0Ay") << "a" << "x\r\ny";
        QTest::newRow("a lone percent stays") << QByteArray("a=100%") << "a" << "100%";
        QTest::newRow("bad escape stays") << QByteArray("a=%zz") << "a" << "%zz";
        QTest::newRow("utf-8 bytes") << QByteArray("a=caf\xC3\xA9") << "a" << QString::fromUtf8("caf\xC3\xA9");
        // An empty value still counts as present for hasField, and field returns the first of two
        // duplicate names.
        QTest::newRow("empty value") << QByteArray("x=1&a=&y=2") << "a" << "";
        QTest::newRow("first of two") << QByteArray("a=1&a=2") << "a" << "1";
    }

    void formFieldsAreDecodedAsTheApplicationEncodesThem()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const Fields fields = parseForm(body.toStdString());
        QVERIFY(hasField(fields, name.toStdString()));
        QCOMPARE(QString::fromStdString(field(fields, name.toStdString())), value);
    }

    void escapingNeverBreaksAReply()
    {
        QCOMPARE(xmlEscape("a<b>&c"), std::string("a&lt;b&gt;&amp;c"));
        QCOMPARE(htmlEscape("\"x\" 'y'"), std::string("&quot;x&quot; &#39;y&#39;"));
        // Control characters are dropped and bytes that are not UTF-8 replaced.
        QCOMPARE(xmlEscape(std::string("a\x01\tb")), std::string("a\tb"));
        // A lone 0xFF byte comes out as U+FFFD, compared here as its three UTF-8 bytes.
        QCOMPARE(QString::fromStdString(xmlEscape(std::string("x\xFFy"))), QString::fromUtf8("x\xEF\xBF\xBDy"));
        // key8 pads to eight digits with leading zeros and keeps only the last eight of a longer
        // number: 123456789 gives 23456789.
        QCOMPARE(key8(12), std::string("00000012"));
        QCOMPARE(key8(123456789), std::string("23456789"));
    }
};

VESTORIA_TEST(TestMultipart)
#include "tst_multipart.moc"
