#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace standins_test;

namespace {

const QString kSearch = QStringLiteral("/catalogue/onca/xml");

// The search as the catalogue window posts it.
Form searchForm(const QString &sort, const QString &node, const QString &keywords = QString())
{
    // These fields go into every search. badSearchesAreRefused overwrites one of them at a time by
    // name, so each of its rows must name a key that appears here.
    Form f = {{QStringLiteral("Service"), QStringLiteral("AWSECommerceService")},
              {QStringLiteral("AWSAccessKeyId"), QStringLiteral("7HNU0NW9OPDH7OOJ9PQK")},
              {QStringLiteral("AssociateTag"), QStringLiteral("xuitwgqpgzj-44")},
              {QStringLiteral("Version"), QStringLiteral("2006-11-14")},
              {QStringLiteral("Operation"), QStringLiteral("ItemSearch")},
              {QStringLiteral("ResponseGroup"), QStringLiteral("Medium,Images,Offers,Variations")},
              {QStringLiteral("SearchIndex"), QStringLiteral("Apparel")},
              {QStringLiteral("ItemPage"), QStringLiteral("1")}};
    // An empty sort leaves the Sort field out, and the tests treat that as the featured order.
    if (!sort.isEmpty())
        f << std::pair{QStringLiteral("Sort"), sort};
    // Node and keywords exclude each other: keywords, when given, replace BrowseNode. Either one
    // is appended last, and aSearchWithoutNodeOrKeywordsIsRefused relies on that when it drops the
    // last field.
    if (keywords.isEmpty())
        f << std::pair{QStringLiteral("BrowseNode"), node};
    else
        f << std::pair{QStringLiteral("Keywords"), keywords};
    return f;
}

// One hit as items reads it. A missing element leaves its string empty and rank 0.
struct Item {
    QString asin, title, url, page;
    int rank = 0;
    QString released;
};

QList<Item> items(const Xml &xml)
{
    QList<Item> out;
    // The XPath picks Item elements anywhere in the reply, in document order, so the list keeps
    // the order the server chose.
    for (const auto &n : xml.doc().select_nodes("//Item")) {
        const pugi::xml_node item = n.node();
        // Reads the text of the element at a path relative to this item. pugixml returns an empty
        // string for a missing node, which makes toInt give 0 for a missing SalesRank.
        const auto text = [&item](const char *path) {
            return QString::fromUtf8(item.select_node(path).node().first_child().value());
        };
        out.append({text("ASIN"), text("ItemAttributes/Title"), text("LargeImage/URL"), text("DetailPageURL"),
                    text("SalesRank").toInt(), text("ItemAttributes/ReleaseDate")});
    }
    return out;
}

// The nodes that the template wardrobe's closet sections name.
QStringList templateNodes()
{
    QFile sql(vst::test::sourceDir() + QStringLiteral("/resources/template/Vestoria.sql"));
    // An unreadable file yields no nodes, which then fails the size check in
    // everyClosetSectionHasItemsWithWhatTheWindowReads.
    if (!sql.open(QIODevice::ReadOnly))
        return {};
    QStringList nodes;
    // The greedy .* makes the capture the last quoted run of digits, percent signs and lowercase
    // hex letters before the closing ");" of each placard row. For example, a row ending in
    // '1044558'); gives 1044558.
    static const QRegularExpression row(QStringLiteral("INSERT INTO placard VALUES \\(.*'([0-9%a-f]+)'\\);"));
    for (auto it = row.globalMatch(QString::fromUtf8(sql.readAll())); it.hasNext();)
        nodes << it.next().captured(1);
    return nodes;
}

} // namespace

// The apparel catalogue: searches by node and by keywords in each order, the item
// pictures and the product pages.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // If the server fails to start, every slot fails with its error message.
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void aNodeSearchComesInEachOrder_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("featured") << QString();
        QTest::newRow("best selling") << "salesrank";
        QTest::newRow("newest") << "-launch-date";
    }

    // Only the salesrank and -launch-date rows check order. Ranks must rise strictly, while
    // release dates, compared as strings, must fall or stay equal.
    void aNodeSearchComesInEachOrder()
    {
        QFETCH(QString, sort);
        const auto reply = post(m_server, kSearch, searchForm(sort, QStringLiteral("1044558")));
        QCOMPARE(reply.status, 200);
        const QList<Item> found = items(Xml(reply.body));
        QVERIFY(found.size() >= 4);
        for (int i = 1; i < found.size(); ++i) {
            if (sort == QLatin1String("salesrank"))
                QVERIFY(found[i - 1].rank < found[i].rank);
            else if (sort == QLatin1String("-launch-date"))
                QVERIFY(found[i - 1].released >= found[i].released);
        }
        for (const Item &it : found)
            QVERIFY2(it.title.endsWith(QLatin1String("Dress")), qPrintable(it.title));
        // The QMap is keyed by sort, so rerunning a row replaces its earlier list instead of
        // adding one.
        m_orders.insert(sort, found);
        // The check runs only once all three rows have stored their lists in this same test
        // object.
        if (m_orders.size() == 3) {
            // Three orders of the same items, not three copies of one.
            QSet<QString> a, b;
            for (const Item &it : m_orders.value(QString()))
                a.insert(it.asin);
            for (const Item &it : m_orders.value(QStringLiteral("salesrank")))
                b.insert(it.asin);
            // Featured and best-selling must hold the same set of ASINs, whatever their order.
            QCOMPARE(a, b);
            const auto asins = [](const QList<Item> &l) {
                QStringList s;
                for (const Item &it : l)
                    s << it.asin;
                return s;
            };
            // At least one of the other two orders must differ in sequence from featured, so the
            // sort field has a visible effect.
            QVERIFY(asins(m_orders.value(QString())) != asins(m_orders.value(QStringLiteral("salesrank")))
                    || asins(m_orders.value(QString())) != asins(m_orders.value(QStringLiteral("-launch-date"))));
        }
    }

    void aKeywordSearchComesInEachOrder_data()
    {
        aNodeSearchComesInEachOrder_data();
    }

    void aKeywordSearchComesInEachOrder()
    {
        QFETCH(QString, sort);
        // The padded lowercase keyword still has to find titles containing "Navy", so the server
        // is expected to trim spaces and ignore case.
        const QList<Item> found = items(Xml(post(m_server, kSearch, searchForm(sort, QString(), QStringLiteral(" navy  "))).body));
        QVERIFY(!found.isEmpty());
        for (int i = 0; i < found.size(); ++i) {
            QVERIFY2(found[i].title.contains(QLatin1String("Navy")), qPrintable(found[i].title));
            if (i > 0 && sort == QLatin1String("salesrank"))
                QVERIFY(found[i - 1].rank < found[i].rank);
            if (i > 0 && sort == QLatin1String("-launch-date"))
                QVERIFY(found[i - 1].released >= found[i].released);
        }
        // All the words must match; none matches nothing.
        const QList<Item> both = items(Xml(post(m_server, kSearch, searchForm(sort, QString(), QStringLiteral("NAVY women"))).body));
        // Adding a second word must narrow the hits, unless the first search found a single item.
        QVERIFY(both.size() < found.size() || found.size() == 1);
        QVERIFY(items(Xml(post(m_server, kSearch, searchForm(sort, QString(), QStringLiteral("zebra"))).body)).isEmpty());
    }

    void everyClosetSectionHasItemsWithWhatTheWindowReads()
    {
        const QStringList nodes = templateNodes();
        QVERIFY(nodes.size() >= 40);
        int total = 0;
        for (const QString &node : nodes) {
            const Xml xml(post(m_server, kSearch, searchForm(QStringLiteral("salesrank"), node)).body);
            const QList<Item> found = items(xml);
            QVERIFY2(!found.isEmpty(), qPrintable(node));
            // One page holds at most ten items.
            QVERIFY(found.size() <= 10);
            total += found.size();
            for (const Item &it : found) {
                QVERIFY(!it.asin.isEmpty() && !it.title.isEmpty());
                // Picture and product URLs must be absolute and point back at this server.
                QVERIFY(it.url.startsWith(m_server.url(QStringLiteral("/catalogue/images/")).toString()));
                QVERIFY(it.page.startsWith(m_server.url(QStringLiteral("/catalogue/gp/product/")).toString()));
            }
        }
        QVERIFY(total >= 60);
    }

    void picturesAndProductPagesAreServed()
    {
        const Xml xml(post(m_server, kSearch, searchForm(QString(), QStringLiteral("1044558"))).body);
        const auto node = xml.doc().select_node("//Item").node();
        const QString url = QString::fromUtf8(node.select_node("LargeImage/URL").node().first_child().value());
        const int width = QString::fromUtf8(node.select_node("LargeImage/Width").node().first_child().value()).toInt();
        const int height = QString::fromUtf8(node.select_node("LargeImage/Height").node().first_child().value()).toInt();
        // The picture URL is absolute, so it is fetched as given rather than through a path on
        // m_server.
        const auto picture = StandinServer::fetch(QUrl(url));
        QCOMPARE(picture.status, 200);
        const QImage image = QImage::fromData(picture.body, "JPEG");
        QCOMPARE(image.size(), QSize(width, height));
        QVERIFY(std::max(width, height) >= 400);
        // A garment is drawn on it: much of it is neither white nor the pale floor
        // shadow.
        qsizetype drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += QColor(image.pixel(x, y)).lightness() < 200;
        // More than one twentieth of the pixels must be darker than lightness 200. For a 400 by
        // 400 picture, that means more than 8000 pixels.
        QVERIFY2(drawn > image.width() * image.height() / 20, qPrintable(QString::number(drawn)));

        const QString asin = QString::fromUtf8(node.select_node("ASIN").node().first_child().value());
        // The product page must still be found when the request carries an extra query parameter.
        const auto page = get(m_server, QStringLiteral("/catalogue/gp/product/") + asin + QStringLiteral("?alw=alcfwncskfq-14"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains(node.select_node("ItemAttributes/Title").node().first_child().value()));
        QCOMPARE(get(m_server, QStringLiteral("/catalogue/gp/product/NOSUCHITEM")).status, 404);
        QCOMPARE(get(m_server, QStringLiteral("/catalogue/images/NOSUCHITEM.jpg")).status, 404);
    }

    void pricesAreShownAsTheyCome()
    {
        // Some items have both prices, some only one of them.
        int both = 0, listOnly = 0, offerOnly = 0;
        // This walks every template node in featured order, counting how each item shows its
        // prices.
        for (const QString &node : templateNodes()) {
            const Xml xml(post(m_server, kSearch, searchForm(QString(), node)).body);
            for (const auto &n : xml.doc().select_nodes("//Item")) {
                const bool list = !n.node().select_node("ItemAttributes/ListPrice/FormattedPrice").node().empty();
                const bool offer = !n.node().select_node("VariationSummary/LowestPrice/FormattedPrice").node().empty();
                both += list && offer;
                listOnly += list && !offer;
                offerOnly += offer && !list;
                // A list price must read as a dollar sign, digits, a point and two digits, such as
                // $39.99.
                if (list)
                    QVERIFY(QRegularExpression(QStringLiteral("^\\$\\d+\\.\\d\\d$"))
                                .match(QString::fromUtf8(n.node().select_node("ItemAttributes/ListPrice/FormattedPrice").node().first_child().value()))
                                .hasMatch());
            }
        }
        // Each of the three price mixes must occur at least once across the template nodes.
        QVERIFY(both > 0 && listOnly > 0 && offerOnly > 0);
    }

    void badSearchesAreRefused_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("value");
        QTest::newRow("another service") << "Service" << "SomethingElse";
        QTest::newRow("another operation") << "Operation" << "ItemLookup";
        QTest::newRow("another index") << "SearchIndex" << "Books";
        QTest::newRow("no access key") << "AWSAccessKeyId" << "";
        QTest::newRow("unknown order") << "Sort" << "price";
        QTest::newRow("bad page") << "ItemPage" << "0";
    }

    void badSearchesAreRefused()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, value);
        // The salesrank sort makes the form carry a Sort field, which the "unknown order" row
        // needs to overwrite.
        Form form = searchForm(QStringLiteral("salesrank"), QStringLiteral("1044558"));
        for (auto &f : form)
            if (f.first == fieldName)
                f.second = value;
        const auto reply = post(m_server, kSearch, form);
        // A refusal is status 400 with well-formed XML that holds an Error and no Item.
        QCOMPARE(reply.status, 400);
        const Xml xml(reply.body);
        QVERIFY(xml.ok());
        QVERIFY(xml.has("Error"));
        QVERIFY(!xml.has("Item"));
    }

    void aSearchWithoutNodeOrKeywordsIsRefused()
    {
        Form form = searchForm(QString(), QStringLiteral("x"));
        // The last field is BrowseNode, so dropping it leaves the form with neither a node nor
        // keywords.
        form.removeLast();
        QCOMPARE(post(m_server, kSearch, form).status, 400);
        // A node that is not there is no error: the grid stays empty.
        const auto none = post(m_server, kSearch, searchForm(QString(), QStringLiteral("1")));
        QCOMPARE(none.status, 200);
        // An unmatched node still gives status 200, with no items in the reply.
        QVERIFY(items(Xml(none.body)).isEmpty());
    }

private:
    StandinServer m_server;
    // Each sort's item list, kept across the data rows of aNodeSearchComesInEachOrder.
    QMap<QString, QList<Item>> m_orders;
};

VESTORIA_TEST(TestCatalogue)
#include "tst_catalogue.moc"
