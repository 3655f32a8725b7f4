/*
 * Tests how values and whole form bodies are encoded. In a value, letters, digits, . @ ? : ; and
 * both quote marks pass unchanged, and a space becomes '+'. Every other ASCII sign listed, hyphen,
 * underscore, tilde and asterisk included, becomes '%' with two upper-case hex digits. UTF-8 bytes
 * above ASCII pass through raw. A body joins name=value pairs with '&', and the names are encoded
 * like values.
 */
#include "TestMain.h"
#include "platform/FormEncode.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers the field list as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(vst::FormFields)

class TestFormEncode : public QObject {
    Q_OBJECT

private slots:
    void value_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("encoded");

        // '%' itself must be escaped, or a decoder would read a literal percent as the start of an
        // escape.
        QTest::newRow("percent") << QByteArray("%") << QByteArray("%25");
        QTest::newRow("ampersand") << QByteArray("&") << QByteArray("%26");
        QTest::newRow("equals") << QByteArray("=") << QByteArray("%3D");
        QTest::newRow("comma") << QByteArray(",") << QByteArray("%2C");
        QTest::newRow("slash") << QByteArray("/") << QByteArray("%2F");
        QTest::newRow("backslash") << QByteArray("\\") << QByteArray("%5C");
        QTest::newRow("left bracket") << QByteArray("[") << QByteArray("%5B");
        QTest::newRow("right bracket") << QByteArray("]") << QByteArray("%5D");
        QTest::newRow("left brace") << QByteArray("{") << QByteArray("%7B");
        QTest::newRow("right brace") << QByteArray("}") << QByteArray("%7D");
        QTest::newRow("grave accent") << QByteArray("`") << QByteArray("%60");
        QTest::newRow("tilde") << QByteArray("~") << QByteArray("%7E");
        QTest::newRow("hyphen") << QByteArray("-") << QByteArray("%2D");
        QTest::newRow("underscore") << QByteArray("_") << QByteArray("%5F");
        QTest::newRow("left parenthesis") << QByteArray("(") << QByteArray("%28");
        QTest::newRow("right parenthesis") << QByteArray(")") << QByteArray("%29");
        QTest::newRow("asterisk") << QByteArray("*") << QByteArray("%2A");
        QTest::newRow("caret") << QByteArray("^") << QByteArray("%5E");
        QTest::newRow("dollar") << QByteArray("$") << QByteArray("%24");
        QTest::newRow("hash") << QByteArray("#") << QByteArray("%23");
        QTest::newRow("exclamation mark") << QByteArray("!") << QByteArray("%21");
        QTest::newRow("plus") << QByteArray("+") << QByteArray("%2B");
        QTest::newRow("carriage return") << QByteArray("\r") << QByteArray("%0D");
        QTest::newRow("line feed") << QByteArray("\n") << QByteArray("%0A");
        // A space becomes '+', which is why a literal '+' must be escaped as %2B.
        QTest::newRow("space") << QByteArray(" ") << QByteArray("+");

        QTest::newRow("letters and digits") << QByteArray("azAZ09") << QByteArray("azAZ09");
        QTest::newRow("dot at question colon semicolon")
            << QByteArray(".@?:;") << QByteArray(".@?:;");
        QTest::newRow("quotes") << QByteArray("\"'") << QByteArray("\"'");
        // The two UTF-8 bytes of é are sent as they are, not percent-escaped.
        QTest::newRow("utf-8 e acute") << u"é"_s.toUtf8() << QByteArray("\xC3\xA9");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("mixed") << QByteArray("a b&c=d_e@f.g")
                               << QByteArray("a+b%26c%3Dd%5Fe@f.g");
    }
    void value()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, encoded);
        QCOMPARE(vst::formEncodeValue(raw), encoded);
    }

    void body_data()
    {
        QTest::addColumn<vst::FormFields>("fields");
        QTest::addColumn<QByteArray>("body");

        // The literal is split after \xAD because a C++ hex escape would otherwise swallow the
        // following 'a'. The name is escaped too, so user_name becomes user%5Fname.
        QTest::newRow("two fields")
            << vst::FormFields{{u"user_name"_s, u"Ana María"_s}, {u"mail"_s, u"a-b@x.org"_s}}
            << QByteArray("user%5Fname=Ana+Mar\xC3\xAD" "a&mail=a%2Db@x.org");
        // An empty value still writes its name and '=', giving "a=".
        QTest::newRow("empty value") << vst::FormFields{{u"a"_s, QString()}, {u"b"_s, u"1"_s}}
                                     << QByteArray("a=&b=1");
        // With no fields the body is empty, with no stray '&'.
        QTest::newRow("no fields") << vst::FormFields{} << QByteArray();
    }
    void body()
    {
        QFETCH(vst::FormFields, fields);
        QFETCH(QByteArray, body);
        QCOMPARE(vst::formEncode(fields), body);
    }
};

VESTORIA_TEST(TestFormEncode)
#include "tst_formencode.moc"
