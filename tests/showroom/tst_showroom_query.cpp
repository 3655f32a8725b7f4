/*
 * Tests the showroom query helpers against fixed expectations: the query address and form field,
 * the random nada number, how an XML reply is read into a Reply, the help tag and web address
 * filters, the stored file names, the placeholder picture and window centring. Each data-driven
 * check pairs a _data slot that adds named rows with a slot that fetches the columns and compares.
 * Most reply rows start from fullReply's well-formed document and edit it with replace, so each
 * row changes one thing.
 */
#include "TestMain.h"
#include "platform/HttpSocket.h"

#include "platform/FormEncode.h"
#include "showroom/ShowroomQuery.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// A reply with the showroom's twenty-two elements; `extra` goes in before the end.
QByteArray fullReply(const QByteArray &extra = {})
{
    // The four shop elements come first, then nine item names, then nine photo addresses; the
    // tests read item 3 as nombres[2] and item 9 as fotos[8].
    QByteArray x = "<?xml version=\"1.0\"?><muestra><nombre_tienda>Atelier</nombre_tienda>"
                   "<nombre_coleccion>Spring</nombre_coleccion><tienda_webpage>http://a.example/</tienda_webpage>"
                   "<tienda_marca>http://s.example/m.jpg</tienda_marca>";
    for (int i = 1; i <= 9; ++i)
        x += "<item" + QByteArray::number(i) + "_nombre>Piece " + QByteArray::number(i) + "</item"
             + QByteArray::number(i) + "_nombre>";
    for (int i = 1; i <= 9; ++i)
        x += "<item" + QByteArray::number(i) + "_foto_url>http://s.example/" + QByteArray::number(i) + ".jpg</item"
             + QByteArray::number(i) + "_foto_url>";
    // Anything in extra lands after item9_foto_url and before the closing root tag.
    return x + extra + "</muestra>";
}

} // namespace

class TestShowroomQuery : public QObject {
    Q_OBJECT

private slots:
    void query()
    {
        // The path orbel/muestra_soft.php is added under the base's own path, so /maker/ is kept,
        // and the number becomes the nada query value.
        const QUrl u = showroom::queryUrl(QUrl(u"http://127.0.0.1:8730/maker/"_s), 42);
        QCOMPARE(u.toString(), u"http://127.0.0.1:8730/maker/orbel/muestra_soft.php?nada=42"_s);
        // A base with no path still gets exactly one slash before orbel.
        QCOMPARE(showroom::queryUrl(QUrl(u"https://h.example"_s), 0).toString(),
                 u"https://h.example/orbel/muestra_soft.php?nada=0"_s);
        // The one field, its name escaped like its value, the code untrimmed.
        QCOMPARE(vst::formEncode(showroom::queryFields(u"H"_s)), QByteArray("texto%5Fsx=H"));
        // The leading space is kept and encoded as '+', and the underscore in the field name is
        // escaped as %5F.
        QCOMPARE(vst::formEncode(showroom::queryFields(u" M"_s)), QByteArray("texto%5Fsx=+M"));
    }

    void nadaIsDrawnAfreshFrom0To9999()
    {
        QSet<int> seen;
        // With 10000 possible values, 200 draws give about 198 distinct numbers on average, so
        // more than 100 only fails for a generator that repeats itself.
        for (int k = 0; k < 200; ++k) {
            const int n = showroom::randomNada();
            QVERIFY(n >= 0 && n <= 9999);
            seen.insert(n);
        }
        QVERIFY(seen.size() > 100); // not one number over and over
    }

    // An expected QString() stands for an element that is absent or has no text.
    void reply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tienda");
        QTest::addColumn<QString>("name3");
        QTest::addColumn<QString>("foto9");

        QTest::newRow("all there") << fullReply() << int(showroom::Reply::Read) << u"Atelier"_s << u"Piece 3"_s
                                   << u"http://s.example/9.jpg"_s;
        QByteArray nested = fullReply();
        // The element is found at any depth, and the spaces around its text are not trimmed.
        nested.replace("<nombre_tienda>Atelier</nombre_tienda>", "<a><b><nombre_tienda> Deep </nombre_tienda></b></a>");
        QTest::newRow("nested, spaces kept") << nested << int(showroom::Reply::Read) << u" Deep "_s << u"Piece 3"_s
                                             << u"http://s.example/9.jpg"_s;
        QByteArray twice = fullReply();
        // A second item3_nombre is put before the real one; the one earlier in the document wins.
        twice.replace("<muestra>", "<muestra><item3_nombre>First</item3_nombre>");
        QTest::newRow("first occurrence counts") << twice << int(showroom::Reply::Read) << u"Atelier"_s
                                                 << u"First"_s << u"http://s.example/9.jpg"_s;
        QByteArray empty = fullReply();
        // A self-closing element reads as empty text while the status stays Read.
        empty.replace("<item3_nombre>Piece 3</item3_nombre>", "<item3_nombre/>");
        QTest::newRow("empty element") << empty << int(showroom::Reply::Read) << u"Atelier"_s << QString()
                                       << u"http://s.example/9.jpg"_s;
        QByteArray fewer = fullReply();
        // With item9_foto_url removed, fotos[8] is empty but the reply still counts as read.
        fewer.replace("<item9_foto_url>http://s.example/9.jpg</item9_foto_url>", "");
        QTest::newRow("fewer than nine items") << fewer << int(showroom::Reply::Read) << u"Atelier"_s
                                               << u"Piece 3"_s << QString();
        // Entities are decoded, and a different root element is still Read, because it holds
        // nombre_tienda; the HTML page below has no showroom element and is NotShowroom.
        QTest::newRow("escaped text") << QByteArray("<r><nombre_tienda>A &amp; B &lt;i&gt;</nombre_tienda></r>")
                                      << int(showroom::Reply::Read) << u"A & B <i>"_s << QString() << QString();
        QTest::newRow("error page") << QByteArray("<html><body><p>Internal error</p></body></html>")
                                    << int(showroom::Reply::NotShowroom) << QString() << QString() << QString();
        QTest::newRow("not xml") << QByteArray("Failure asked for by the test") << int(showroom::Reply::NotXml)
                                 << QString() << QString() << QString();
        QTest::newRow("empty body") << QByteArray() << int(showroom::Reply::NotXml) << QString() << QString()
                                    << QString();
        // The first 200 bytes end inside the document, so the XML is malformed and reads as
        // NotXml, like the empty body.
        QTest::newRow("cut off") << fullReply().left(200) << int(showroom::Reply::NotXml) << QString() << QString()
                                 << QString();
    }
    void reply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, tienda);
        QFETCH(QString, name3);
        QFETCH(QString, foto9);
        const showroom::Reply r = showroom::readReply(body);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.tienda, tienda);
        QCOMPARE(r.nombres[2], name3);
        QCOMPARE(r.fotos[8], foto9);
    }

    // Checks the fields and items that the reply table does not compare.
    void replyReadsEveryElement()
    {
        const showroom::Reply r = showroom::readReply(fullReply());
        QCOMPARE(r.coleccion, u"Spring"_s);
        QCOMPARE(r.webpage, u"http://a.example/"_s);
        QCOMPARE(r.marca, u"http://s.example/m.jpg"_s);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(r.nombres[size_t(i)], u"Piece %1"_s.arg(i + 1));
            QCOMPARE(r.fotos[size_t(i)], u"http://s.example/%1.jpg"_s.arg(i + 1));
        }
    }

    void helpTag_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tag");
        QTest::newRow("http") << u"http://www.a.example/"_s << u"www.a.example/"_s;
        QTest::newRow("https") << u"https://www.a.example/shop"_s << u"www.a.example/shop"_s;
        QTest::newRow("upper-case scheme") << u"HTTPS://a.example"_s << u"a.example"_s;
        QTest::newRow("no scheme") << u"www.a.example"_s << u"www.a.example"_s;
        QTest::newRow("seven characters") << u"abcdefg"_s << u"abcdefg"_s;
        QTest::newRow("scheme only") << u"http://"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // A scheme is removed only at the very start of the text.
        QTest::newRow("scheme later on") << u"see http://a.example"_s << u"see http://a.example"_s;
    }
    void helpTag()
    {
        QFETCH(QString, page);
        QFETCH(QString, tag);
        QCOMPARE(showroom::helpTag(page), tag);
    }

    void webAddress_data()
    {
        QTest::addColumn<QString>("text");
        // An empty url means webAddress must return no value at all.
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("http") << u"http://www.a.example/"_s << u"http://www.a.example/"_s;
        QTest::newRow("https with path") << u"https://a.example/x?y=1"_s << u"https://a.example/x?y=1"_s;
        // Surrounding spaces and the newline are trimmed before the address is checked.
        QTest::newRow("spaces around") << u"  http://a.example/ \n"_s << u"http://a.example/"_s;
        QTest::newRow("empty") << QString() << QString();
        // Only http and https addresses that have a host are accepted; the other schemes and the
        // missing host are all refused.
        QTest::newRow("no scheme") << u"www.a.example"_s << QString();
        QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("mail") << u"mailto:a@b.example"_s << QString();
        QTest::newRow("no host") << u"http:///path"_s << QString();
        QTest::newRow("ftp") << u"ftp://a.example/"_s << QString();
    }
    void webAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const std::optional<QUrl> got = vst::webAddress(text);
        // Checks that a value is present exactly when an address is expected, and compares the
        // text only then.
        QCOMPARE(got.has_value(), !url.isEmpty());
        if (got)
            QCOMPARE(got->toString(), url);
    }

    void filesAreTheShowroomsOwn()
    {
        // The item number is written with two digits, zero-padded.
        QCOMPARE(showroom::itemFileName(1), u"orbel_temporal_01.jpg"_s);
        QCOMPARE(showroom::itemFileName(9), u"orbel_temporal_09.jpg"_s);
        QCOMPARE(showroom::brandFileName(), u"orbel_temporal_tienda_marca.jpg"_s);
    }

    void soonPicture()
    {
        const QImage p = showroom::soonPicture();
        QCOMPARE(p.size(), QSize(640, 640));
        const QColor back(240, 216, 166);
        QCOMPARE(p.pixelColor(100, 100), back);
        QCOMPARE(p.pixelColor(600, 600), back);
        // A one-pixel black edge all round.
        for (const QPoint &at : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 639), QPoint(639, 639), QPoint(320, 0),
                                 QPoint(0, 320)})
            QCOMPARE(p.pixelColor(at), QColor(Qt::black));
        // The pixel just inside the left edge is background, so the black border is one pixel
        // wide.
        QCOMPARE(p.pixelColor(1, 320), back);
        // "SOON..." in black starting at x 200, standing on the baseline y 350.
        int inkLeft = 640, inkBottom = 0, inkTop = 640;
        // The scan skips the border, so its black pixels are not counted as ink; a gray level
        // under 60 counts as ink.
        for (int y = 1; y < 639; ++y)
            for (int x = 1; x < 639; ++x)
                if (qGray(p.pixel(x, y)) < 60) {
                    inkLeft = std::min(inkLeft, x);
                    inkBottom = std::max(inkBottom, y);
                    inkTop = std::min(inkTop, y);
                }
        // The ranges leave room for fonts whose glyph edges differ by a few pixels.
        QVERIFY2(inkLeft >= 200 && inkLeft < 215, qPrintable(QString::number(inkLeft)));
        QVERIFY2(inkBottom <= 351 && inkBottom > 340, qPrintable(QString::number(inkBottom)));
        QVERIFY2(inkTop > 270 && inkTop < 310, qPrintable(QString::number(inkTop)));
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QPoint>("at");
        // 1024 - 984 = 40 and 650 - 610 = 40, each halved to 20, give (50 + 20, 100 + 20) = (70,
        // 120).
        QTest::newRow("1024 by 650 at 50, 100") << QRect(50, 100, 1024, 650) << QPoint(70, 120);
        // 1025 - 984 = 41 and 651 - 610 = 41; both halves round down to 20.
        QTest::newRow("odd differences") << QRect(0, 0, 1025, 651) << QPoint(20, 20);
        // A larger showroom gives negative offsets: (800 - 984) / 2 = -92 and 100 - 92 = 8; (500 -
        // 610) / 2 = -55 and 100 - 55 = 45.
        QTest::newRow("smaller than the showroom") << QRect(100, 100, 800, 500) << QPoint(8, 45);
    }
    void centring()
    {
        QFETCH(QRect, over);
        QFETCH(QPoint, at);
        // The showroom's size is fixed here at 984 by 610.
        QCOMPARE(showroom::centredOver(over, QSize(984, 610)), at);
    }
};

VESTORIA_TEST(TestShowroomQuery)
#include "tst_showroom_query.moc"
