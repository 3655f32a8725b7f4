/*
 * Checks the helpers behind the catalogue search window. They turn a stored browse-node setting
 * into the ids sent, build the form fields and endpoint of an item search, read the XML reply into
 * items, fit a picture into a square cell, build a product page address, name cell files and read
 * catalogue settings from the environment. Most tests are data-driven: each *_data slot fills a
 * QTest table, and the matching slot fetches one row and compares. Replies are built with
 * replies::item and replies::reply, so each row states only the items it varies.
 */
#include "CatalogueReplies.h"
#include "TestMain.h"

#include "amazon/CatalogueSearch.h"
#include "platform/Settings.h"

#include <QTest>

using namespace Qt::StringLiterals;
using catalogue::Sort;

// Both types are used as QTest column types below, and QTest::addColumn and QFETCH need them
// registered with the meta-type system.
Q_DECLARE_METATYPE(vst::FormFields)
Q_DECLARE_METATYPE(catalogue::Sort)

using replies::item;
using replies::reply;

namespace {

// The fields every search request starts with, in the order requestFields is expected to emit
// them. Rows append only the sort and then the node or the keywords. The key and tag match the
// arguments the requestFields test passes.
vst::FormFields fixedFields()
{
    return {{u"Service"_s, u"AWSECommerceService"_s},
            {u"AWSAccessKeyId"_s, u"KEY0000000000000000K"_s},
            {u"AssociateTag"_s, u"tag-44"_s},
            {u"Version"_s, u"2006-11-14"_s},
            {u"Operation"_s, u"ItemSearch"_s},
            {u"ResponseGroup"_s, u"Medium,Images,Offers,Variations"_s},
            {u"SearchIndex"_s, u"Apparel"_s},
            {u"ItemPage"_s, u"1"_s}};
}

// Takes the base by value and appends to it, so the fixed fields come first and the extra pairs
// follow in the order given, which is how the expected lists end.
vst::FormFields plus(vst::FormFields f, const vst::FormFields &more)
{
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// Builds n consecutive items numbered from `from`, each with a picture, list price, offer price,
// title, page and id derived from its number. For example numbered(2, 3) gives Title 3 at
// $3.00/$3.50 and Title 4 at $4.00/$4.50. The id ends in the number's last digit only, so items 2
// and 12 share one.
QByteArray numbered(int n, int from = 1)
{
    QByteArray x;
    for (int i = from; i < from + n; ++i) {
        const QByteArray k = QByteArray::number(i);
        x += item("http://127.0.0.1/p" + k + ".jpg", "$" + k + ".00", "$" + k + ".50", "Title " + k,
                  "http://127.0.0.1/d" + k, "B00000000" + k.right(1));
    }
    return x;
}

} // namespace

class TestCatalogueSearch : public QObject {
    Q_OBJECT

private slots:
    // Stored node settings and the id list browseNode should produce. Surrounding blanks are
    // trimmed, the %2c escape in either case separates ids, blank ids are dropped, and an empty or
    // blank setting yields a null string. For example "1%2c%2c 2 %2c" splits into "1", "", " 2 ",
    // "" and "", then trims, drops the blanks and joins to "1,2".
    void browseNode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("one id") << u"1045844"_s << u"1045844"_s;
        QTest::newRow("trimmed") << u" \t1045844 "_s << u"1045844"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << u"   "_s << QString();
        QTest::newRow("two ids joined by %2c") << u"14166101%2c14055341"_s << u"14166101,14055341"_s;
        QTest::newRow("upper-case %2C") << u"14166101%2C14055341"_s << u"14166101,14055341"_s;
        QTest::newRow("blank ids dropped") << u"1%2c%2c 2 %2c"_s << u"1,2"_s;
    }
    void browseNode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sent);
        QCOMPARE(catalogue::browseNode(stored), sent);
    }

    // Each row gives the full expected field list. A sort other than Featured adds a Sort pair
    // before the search term, while Featured adds none. Keywords that are only blanks fall back to
    // a node search; any other keywords are sent untrimmed and replace the node.
    void requestFields_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<Sort>("sort");
        QTest::addColumn<vst::FormFields>("fields");

        const vst::FormFields node{{u"BrowseNode"_s, u"1045844"_s}};
        QTest::newRow("node, newest arrivals")
            << QString() << Sort::NewestArrivals << plus(fixedFields(), {{u"Sort"_s, u"-launch-date"_s}, node[0]});
        QTest::newRow("node, bestsellings")
            << QString() << Sort::Bestsellings << plus(fixedFields(), {{u"Sort"_s, u"salesrank"_s}, node[0]});
        QTest::newRow("node, featured: no sort") << QString() << Sort::Featured << plus(fixedFields(), node);
        QTest::newRow("blanks only: a node search")
            << u"   "_s << Sort::Featured << plus(fixedFields(), node);
        QTest::newRow("keywords sent as typed")
            << u" red scarf "_s << Sort::Bestsellings
            << plus(fixedFields(), {{u"Sort"_s, u"salesrank"_s}, {u"Keywords"_s, u" red scarf "_s}});
        QTest::newRow("keywords, featured")
            << u"boots"_s << Sort::Featured << plus(fixedFields(), {{u"Keywords"_s, u"boots"_s}});
    }
    void requestFields()
    {
        QFETCH(QString, keywords);
        QFETCH(Sort, sort);
        QFETCH(vst::FormFields, fields);
        // Every row passes the same node, so the keyword rows also check that the node is left out
        // when keywords are given.
        QCOMPARE(catalogue::requestFields(keywords, u"1045844"_s, sort, u"KEY0000000000000000K"_s, u"tag-44"_s),
                 fields);
    }

    // Joins the two steps: browseNode turns the stored escape into a comma, and form encoding
    // escapes that comma again, so the body carries %2C. BrowseNode is the last field, hence the
    // endsWith check.
    void severalNodesReachTheServiceAsIds()
    {
        const QByteArray body = vst::formEncode(catalogue::requestFields(
            QString(), catalogue::browseNode(u"14166101%2c14055341"_s), Sort::Featured, u"K"_s, u"T"_s));
        QVERIFY2(body.endsWith("&BrowseNode=14166101%2C14055341"), body.constData());
        // The server decodes the escape once and gets the ids back.
        QCOMPARE(QUrl::fromPercentEncoding("14166101%2C14055341"), u"14166101,14055341"_s);
    }

    // A search with neither keywords nor a node still ends with a BrowseNode pair whose value is
    // empty, rather than leaving the field out.
    void emptyNodeIsStillSent()
    {
        const vst::FormFields f = catalogue::requestFields(QString(), QString(), Sort::Featured, u"K"_s, u"T"_s);
        QCOMPARE(f.back(), std::make_pair(u"BrowseNode"_s, QString()));
    }

    // requestUrl appends onca/xml to the base address's path, so a base under /catalogue/ keeps
    // that prefix and a bare host gets it at the root.
    void requestUrl()
    {
        QCOMPARE(catalogue::requestUrl(QUrl(u"http://127.0.0.1:8730/catalogue/"_s)),
                 QUrl(u"http://127.0.0.1:8730/catalogue/onca/xml"_s));
        QCOMPARE(catalogue::requestUrl(QUrl(u"http://127.0.0.1:9/"_s)), QUrl(u"http://127.0.0.1:9/onca/xml"_s));
    }

    // Rows check which titles are read, in order, and whether the body parsed as XML. Items are
    // cut at nine. An item without a large picture is skipped and does not use up one of the nine,
    // so two skipped items plus ten good ones still yield Title 1 to Title 9. A well-formed error
    // reply reads as zero items, not as a failure, while HTML, plain text and an empty body are
    // not well formed.
    void readReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QStringList>("titles");

        QStringList nine;
        for (int i = 1; i <= 9; ++i)
            nine << u"Title %1"_s.arg(i);
        QTest::newRow("twelve items: the first nine") << reply(numbered(12)) << true << nine;
        QTest::newRow("seven items") << reply(numbered(7)) << true << nine.mid(0, 7);
        QTest::newRow("first without a large picture")
            << reply(item({}, "$1", "$2", "No picture") + numbered(2)) << true << QStringList{u"Title 1"_s, u"Title 2"_s};
        QTest::newRow("skipped items do not count against nine")
            << reply(item({}) + item({}) + numbered(10)) << true << nine;
        QTest::newRow("no items") << reply({}) << true << QStringList();
        QTest::newRow("an error reply without items")
            << QByteArray("<ItemSearchErrorResponse><Error><Code>AccountLimit</Code></Error></ItemSearchErrorResponse>")
            << true << QStringList();
        QTest::newRow("not XML") << QByteArray("<html><body>Service Unavailable") << false << QStringList();
        QTest::newRow("plain text") << QByteArray("Internal error") << false << QStringList();
        QTest::newRow("empty body") << QByteArray() << false << QStringList();
        // An empty title element gives that item an empty title and does not stop reading;
        // numbered(1, 3) supplies the third item.
        QTest::newRow("empty title element: later items still read")
            << reply(numbered(1) + item("http://127.0.0.1/x.jpg", {}, {}, "<empty>") + numbered(1, 3)) << true
            << QStringList{u"Title 1"_s, QString(), u"Title 3"_s};
        QTest::newRow("without a namespace") << QByteArray("<Items>" + numbered(2) + "</Items>") << true
                                             << QStringList{u"Title 1"_s, u"Title 2"_s};
    }
    void readReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, wellFormed);
        QFETCH(QStringList, titles);
        const catalogue::Reply r = catalogue::readReply(body);
        QCOMPARE(r.wellFormed, wellFormed);
        QStringList got;
        for (const auto &i : r.items)
            got << i.title;
        QCOMPARE(got, titles);
    }

    // Text is read with XML entities decoded, so &amp; in the title and in the page address
    // arrives as a single ampersand.
    void itemFields()
    {
        const catalogue::Reply r = catalogue::readReply(
            reply(item("http://127.0.0.1/big.jpg", "$30.00", "$19.99", "Linen &amp; wool coat",
                       "http://127.0.0.1/detail?a=1&amp;b=2", "B0ABCDEF12")));
        QCOMPARE(r.items.size(), size_t(1));
        const catalogue::Item &i = r.items[0];
        QCOMPARE(i.pictureUrl, u"http://127.0.0.1/big.jpg"_s);
        QCOMPARE(i.listPrice, std::optional<QString>(u"$30.00"_s));
        QCOMPARE(i.offerPrice, std::optional<QString>(u"$19.99"_s));
        QCOMPARE(i.title, u"Linen & wool coat"_s);
        QCOMPARE(i.page, u"http://127.0.0.1/detail?a=1&b=2"_s);
        QCOMPARE(i.asin, u"B0ABCDEF12"_s);
    }

    // A price element that is absent or empty gives no value, shown as "-" through value_or. A
    // present price is kept exactly as received, surrounding spaces included.
    void prices_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<QString>("listShown");  // "-" for none
        QTest::addColumn<QString>("offerShown");
        QTest::newRow("both") << QByteArray("$30.00") << QByteArray("$19.99") << u"$30.00"_s << u"$19.99"_s;
        QTest::newRow("list only") << QByteArray("$30.00") << QByteArray() << u"$30.00"_s << u"-"_s;
        QTest::newRow("offer only") << QByteArray() << QByteArray("$19.99") << u"-"_s << u"$19.99"_s;
        QTest::newRow("neither") << QByteArray() << QByteArray() << u"-"_s << u"-"_s;
        QTest::newRow("empty elements are no price") << QByteArray("<empty>") << QByteArray("<empty>") << u"-"_s
                                                     << u"-"_s;
        QTest::newRow("spaces kept as received") << QByteArray(" $5 ") << QByteArray("$4") << u" $5 "_s << u"$4"_s;
    }
    void prices()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, offer);
        QFETCH(QString, listShown);
        QFETCH(QString, offerShown);
        const catalogue::Reply r = catalogue::readReply(reply(item("http://127.0.0.1/p.jpg", list, offer, "T")));
        QCOMPARE(r.items.size(), size_t(1));
        QCOMPARE(r.items[0].listPrice.value_or(u"-"_s), listShown);
        QCOMPARE(r.items[0].offerPrice.value_or(u"-"_s), offerShown);
    }

    // The first item has empty picture, title, page and id elements, and the second gives only a
    // picture. Both are kept, so an empty picture address is not skipped the way a missing large
    // picture is. Every missing or empty text field reads as an empty string.
    void missingAndEmptyElementsReadEmpty()
    {
        const catalogue::Reply r = catalogue::readReply(
            reply(item("<empty>", {}, {}, {}, "<empty>", "<empty>") + item("http://127.0.0.1/p.jpg")));
        QCOMPARE(r.items.size(), size_t(2));
        for (const catalogue::Item &i : r.items) {
            QVERIFY(i.title.isEmpty());
            QVERIFY(i.page.isEmpty());
            QVERIFY(i.asin.isEmpty());
        }
        QVERIFY(r.items[0].pictureUrl.isEmpty()); // an empty address still takes a cell
    }

    // Expected size and centring offset of a picture scaled into a square of the given side, never
    // enlarged. For 800x400 in 100 the scale is 100/800, which gives 100x50 and a vertical margin
    // of (100-50)/2 = 25. Scaled lengths are truncated: 333x100 gives a height of 10000/333 =
    // 30.03, so 30, with offset (100-30)/2 = 35. A smaller picture keeps its size and is centred,
    // so 90x120 in 400 sits at (155, 140).
    void fit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("800x400 in 100") << QSize(800, 400) << 100 << QSize(100, 50) << QPoint(0, 25);
        QTest::newRow("400x800 in 100") << QSize(400, 800) << 100 << QSize(50, 100) << QPoint(25, 0);
        QTest::newRow("60x40 not enlarged") << QSize(60, 40) << 100 << QSize(60, 40) << QPoint(20, 30);
        QTest::newRow("500x500 equal ratios") << QSize(500, 500) << 100 << QSize(100, 100) << QPoint(0, 0);
        QTest::newRow("1000x500 in 400") << QSize(1000, 500) << 400 << QSize(400, 200) << QPoint(0, 100);
        QTest::newRow("90x120 in 400") << QSize(90, 120) << 400 << QSize(90, 120) << QPoint(155, 140);
        QTest::newRow("333x100 truncates") << QSize(333, 100) << 100 << QSize(100, 30) << QPoint(0, 35);
        QTest::newRow("101x3 odd margins") << QSize(101, 3) << 100 << QSize(100, 2) << QPoint(0, 49);
        QTest::newRow("empty picture") << QSize(0, 0) << 100 << QSize(0, 0) << QPoint(50, 50);
    }
    void fit()
    {
        QFETCH(QSize, picture);
        QFETCH(int, side);
        QFETCH(QSize, size);
        QFETCH(QPoint, offset);
        const catalogue::Fit f = catalogue::fit(picture, side);
        QCOMPARE(f.size, size);
        QCOMPARE(f.offset, offset);
    }

    // A page address is site + gp/product/ + id + ? + query, and a site without a path gains the
    // slash. The result is an empty address for lower case, nine or eleven characters, path or
    // query characters or an empty id, and for a site that is not an http or https address.
    void productPage_data()
    {
        QTest::addColumn<QString>("asin");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page"); // empty: none
        const QString site = u"http://127.0.0.1:8730/catalogue/"_s;
        QTest::newRow("an ASIN") << u"B00ABC1234"_s << site
                                 << u"http://127.0.0.1:8730/catalogue/gp/product/B00ABC1234?alw=q-14"_s;
        QTest::newRow("a site without a path") << u"0123456789"_s << u"https://shop.example"_s
                                               << u"https://shop.example/gp/product/0123456789?alw=q-14"_s;
        QTest::newRow("lower case") << u"b00abc1234"_s << site << QString();
        QTest::newRow("nine characters") << u"B00ABC123"_s << site << QString();
        QTest::newRow("eleven characters") << u"B00ABC12345"_s << site << QString();
        QTest::newRow("a path in it") << u"../../x/AB"_s << site << QString();
        QTest::newRow("a query in it") << u"B00ABC?a=1"_s << site << QString();
        QTest::newRow("empty") << QString() << site << QString();
        QTest::newRow("not a web site") << u"B00ABC1234"_s << u"file:///etc/"_s << QString();
    }
    void productPage()
    {
        QFETCH(QString, asin);
        QFETCH(QString, site);
        QFETCH(QString, page);
        const QUrl got = catalogue::productPage(asin, QUrl(site), u"alw=q-14"_s);
        QCOMPARE(got.toString(), page);
    }

    // Cell numbers are zero-padded to two digits, so cell 1 gives a name ending in _01.jpg.
    void cellFiles()
    {
        QCOMPARE(catalogue::cellFileName(1), u"amazon_temporal_01.jpg"_s);
        QCOMPARE(catalogue::cellFileName(9), u"amazon_temporal_09.jpg"_s);
    }

    // Each row sets at most one environment variable and gives the four settings expected as a
    // result; with no override the built-in defaults apply. The product site follows the catalogue
    // address, so moving the catalogue moves the site. A product site that is not a web address
    // falls back to the default.
    void settings_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("query");
        const QString key = u"7HKQ3XR8VLJT5MWC9DYF"_s, tag = u"xuitwgqpgzj-44"_s,
                      site = u"http://127.0.0.1:8730/catalogue/"_s, query = u"alw=alcfwncskfq-14"_s;
        QTest::newRow("defaults") << QByteArray() << QString() << key << tag << site << query;
        QTest::newRow("key") << QByteArray("VESTORIA_CATALOGUE_KEY") << u"OTHERKEY"_s << u"OTHERKEY"_s << tag << site
                             << query;
        QTest::newRow("tag") << QByteArray("VESTORIA_CATALOGUE_TAG") << u"mine-20"_s << key << u"mine-20"_s << site
                             << query;
        QTest::newRow("site follows the catalogue")
            << QByteArray("VESTORIA_CATALOGUE_URL") << u"http://127.0.0.1:9/c/"_s << key << tag
            << u"http://127.0.0.1:9/c/"_s << query;
        QTest::newRow("site") << QByteArray("VESTORIA_PRODUCT_SITE") << u"https://shop.example/"_s << key << tag
                              << u"https://shop.example/"_s << query;
        QTest::newRow("a site that is no web address")
            << QByteArray("VESTORIA_PRODUCT_SITE") << u"file:///tmp/"_s << key << tag << site << query;
        QTest::newRow("query") << QByteArray("VESTORIA_PRODUCT_QUERY") << u"tag=x"_s << key << tag << site
                               << u"tag=x"_s;
    }
    void settings()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, tag);
        QFETCH(QString, site);
        QFETCH(QString, query);
        qunsetenv("VESTORIA_CATALOGUE_URL"); // the defaults as a user has them
        if (!variable.isEmpty())
            qputenv(variable.constData(), value.toUtf8());
        // All four values are read while the variable is set. The variable is then removed and
        // closeServiceAddresses runs before any compare, because a failing QCOMPARE returns from
        // the slot and would otherwise leave the override in place for later tests.
        const QString gotKey = vst::settings::catalogueAccessKey();
        const QString gotTag = vst::settings::catalogueAssociateTag();
        const QString gotSite = vst::settings::productPageSite().toString();
        const QString gotQuery = vst::settings::productPageQuery();
        if (!variable.isEmpty())
            qunsetenv(variable.constData());
        vst::test::closeServiceAddresses();
        QCOMPARE(gotKey, key);
        QCOMPARE(gotTag, tag);
        QCOMPARE(gotSite, site);
        QCOMPARE(gotQuery, query);
    }
};

VESTORIA_TEST(TestCatalogueSearch)
#include "tst_catalogue_search.moc"
