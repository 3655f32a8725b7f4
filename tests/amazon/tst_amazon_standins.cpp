#include "FakeSeams.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "amazon/Amazon.h"
#include "amazon/CatalogueSearch.h"
#include "platform/HttpSocket.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/ProgressWheel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using vst::test::StandinServer;

// Lets FormFields be a data column in searches_data.
Q_DECLARE_METATYPE(vst::FormFields)

namespace {

constexpr int kMan = 1;   // first placard: Hats, node 15786641
constexpr int kWoman = 4; // first placard: Designer Tops, nodes 14166101%2c14055341
const QString kSearch = u"/catalogue/onca/xml"_s;

// Rebuilds form fields from a logged request: its "fields" value is an array of [name, value]
// pairs in the order they were posted.
vst::FormFields fieldsOf(const QJsonObject &request)
{
    vst::FormFields out;
    for (const QJsonValue &pair : request.value(u"fields"_s).toArray())
        out.emplace_back(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    return out;
}

} // namespace

// The search window against the stand-in catalogue on loopback.
class TestAmazonStandins : public QObject {
    Q_OBJECT

    StandinServer m_server;
    WardrobeFixture f;

    // The main window on a wardrobe, with the search window its grid made.
    Amazon *start(int wardrobe)
    {
        f.start(wardrobe);
        Principal *p = f.open();
        // Null when the main window does not open, which each test checks with QVERIFY.
        return p ? vst::find<Amazon>() : nullptr;
    }

    // What the stand-in answers to a search the window posted.
    catalogue::Reply answerTo(const vst::FormFields &fields)
    {
        const StandinServer::Reply r =
            StandinServer::fetch(m_server.url(kSearch), "POST", vst::formEncode(fields), "application/x-www-form-urlencoded");
        return catalogue::readReply(r.body);
    }
    // Uses the fields of the search the window posted last.
    catalogue::Reply answerToLastSearch() { return answerTo(fieldsOf(m_server.lastRequest(kSearch))); }

    // The search has ended, one way or another.
    static bool settled(Amazon *w)
    {
        // Unlike isIdle in tst_amazon_window, this does not ask for a stopped watchdog: a reply
        // that was read leaves it armed.
        return !w->isSearching() && w->Buscar_btn->text() == u"Search"_s && w->Buscar_btn->isEnabled()
               && w->Rueda->isHidden() && w->conectando_txt->isHidden();
    }

private slots:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.exportEnvironment();
    }
    void cleanup()
    {
        m_server.resetControls();
        f.finish();
    }

    // A placard search and a keyword search in each order carry exactly their
    // fields; the answer fills the cells with their pictures.
    void searches_data()
    {
        // tail is what follows the fixed fields. It holds a Sort field except for the featured
        // choice, then BrowseNode when the keyword box is empty, or Keywords kept exactly as
        // typed, spaces included, as " women " shows.
        QTest::addColumn<int>("wardrobe");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("button");
        QTest::addColumn<vst::FormFields>("tail");
        QTest::newRow("placard, featured") << kMan << QString() << u"featured_btn"_s
                                           << vst::FormFields{{u"BrowseNode"_s, u"15786641"_s}};
        QTest::newRow("placard of two nodes, bestsellings")
            << kWoman << QString() << u"Bestsellings_btn"_s
            << vst::FormFields{{u"Sort"_s, u"salesrank"_s}, {u"BrowseNode"_s, u"14166101,14055341"_s}};
        QTest::newRow("placard, newest") << kMan << QString() << u"Arrivals_btn"_s
                                         << vst::FormFields{{u"Sort"_s, u"-launch-date"_s}, {u"BrowseNode"_s, u"15786641"_s}};
        QTest::newRow("keywords, featured") << kWoman << u" women "_s << u"featured_btn"_s
                                            << vst::FormFields{{u"Keywords"_s, u" women "_s}};
        QTest::newRow("keywords, bestsellings")
            << kWoman << u"women"_s << u"Bestsellings_btn"_s
            << vst::FormFields{{u"Sort"_s, u"salesrank"_s}, {u"Keywords"_s, u"women"_s}};
        QTest::newRow("keywords, newest") << kMan << u"men"_s << u"Arrivals_btn"_s
                                          << vst::FormFields{{u"Sort"_s, u"-launch-date"_s}, {u"Keywords"_s, u"men"_s}};
    }
    void searches()
    {
        QFETCH(int, wardrobe);
        QFETCH(QString, keywords);
        QFETCH(QString, button);
        QFETCH(vst::FormFields, tail);
        Amazon *w = start(wardrobe);
        QVERIFY(w);
        w->buscar_txt->setText(keywords);
        // A click on a sort button starts the search.
        w->findChild<QRadioButton *>(button)->click();
        VST_TRY_VERIFY(!w->Fotitos_cont->isHidden());

        // The fixed fields in their posted order, ahead of the tail; the comparison checks order
        // as well as content.
        vst::FormFields expected = {{u"Service"_s, u"AWSECommerceService"_s},
                                    {u"AWSAccessKeyId"_s, u"7HNU0NW9OPDH7OOJ9PQK"_s},
                                    {u"AssociateTag"_s, u"xuitwgqpgzj-44"_s},
                                    {u"Version"_s, u"2006-11-14"_s},
                                    {u"Operation"_s, u"ItemSearch"_s},
                                    {u"ResponseGroup"_s, u"Medium,Images,Offers,Variations"_s},
                                    {u"SearchIndex"_s, u"Apparel"_s},
                                    {u"ItemPage"_s, u"1"_s}};
        expected.insert(expected.end(), tail.begin(), tail.end());
        const QJsonObject request = m_server.lastRequest(kSearch);
        QCOMPARE(request.value(u"method"_s).toString(), u"POST"_s);
        QCOMPARE(fieldsOf(request), expected);

        const catalogue::Reply answer = answerToLastSearch();
        QVERIFY(!answer.items.empty());
        // Only nine cells: with 12 items, cells 1 to 9 are filled; with 4, cells 5 to 9 stay
        // hidden with no ASIN.
        const int filled = int(std::min<size_t>(answer.items.size(), 9));
        for (int i = 1; i <= 9; ++i) {
            if (i > filled) {
                QVERIFY(w->Fotito[i]->isHidden());
                QVERIFY(w->Amazon_asin[i].isEmpty());
                continue;
            }
            // Cell i holds item i - 1 of the answer, so the reply's order is kept.
            const catalogue::Item &item = answer.items[size_t(i - 1)];
            QCOMPARE(w->Amazon_asin[i], item.asin);
            QCOMPARE(w->fotito_titulo[i], item.title);
            // A price label shows exactly when the item has that price.
            QCOMPARE(!w->Lista_txt[i]->isHidden(), item.listPrice.has_value());
            QCOMPARE(!w->Oferta_txt[i]->isHidden(), item.offerPrice.has_value());
            VST_TRY_VERIFY(!w->Fotito[i]->isHidden());
            // The item's own picture, not the placeholder.
            QVERIFY(w->Imagenes[i].colour() != no_photo()->colour());
            // The download bar is hidden once the picture is in.
            QVERIFY(w->Barra_descara_foto[i]->isHidden());
        }
    }

    // Whatever the failure, the window ends the search and stays usable. The
    // stand-in's error page is well-formed XML without items: read as an empty reply.
    void failures_data()
    {
        // grid tells whether the reply was read: the grid shown and the waiting panel hidden.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("grid");
        QTest::newRow("HTTP error") << u"status"_s << true;
        QTest::newRow("not XML") << u"notxml"_s << false;
        QTest::newRow("silent server") << u"never"_s << false;
    }
    void failures()
    {
        QFETCH(QString, mode);
        QFETCH(bool, grid);
        Amazon *w = start(kWoman);
        QVERIFY(w);
        // The fault on the search path: an error status of 503, a body that is not XML, or an
        // answer that never comes.
        QVERIFY(m_server.setFault(kSearch, mode, 0, 503));
        w->buscar_txt->setText(u"women"_s);
        w->Buscar_btn->click();
        if (mode == u"never") {
            VST_TRY_COMPARE(m_server.heldRequests(kSearch), 1);
            QVERIFY(w->isSearching());
            w->parar->setInterval(1); // the watchdog, shortened
            w->parar->start();
        }
        VST_TRY_VERIFY(settled(w));
        // Restores the full period for the retry below, in the same window.
        w->parar->setInterval(Amazon::pararPeriod);
        QCOMPARE(!w->Fotitos_cont->isHidden(), grid);
        QCOMPARE(w->Espera_cont->isHidden(), grid);
        QCOMPARE(w->parar->isActive(), grid); // stopped, or armed by the read reply
        for (int i = 1; i <= 9; ++i)
            QVERIFY(w->Fotito[i]->isHidden());

        // The window stays usable: the next search goes through.
        m_server.resetControls();
        w->Buscar_btn->click();
        VST_TRY_VERIFY(!w->Fotitos_cont->isHidden());
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
    }

    void aPictureThatFails()
    {
        Amazon *w = start(kWoman);
        QVERIFY(w);
        w->buscar_txt->setText(u"women"_s);
        w->Buscar_btn->click();
        VST_TRY_VERIFY(!w->Fotito[2]->isHidden());
        // Keeps the first item's ASIN and the centre colour of cell 2, to check the repeated
        // search against them.
        const QString first = w->Amazon_asin[1];
        const QColor second = w->Imagenes[2].colour().pixelColor(w->Imagenes[2].width() / 2, w->Imagenes[2].height() / 2);
        // Only the first item's picture now fails with 404; the picture path is built from the
        // ASIN the cell holds.
        QVERIFY(m_server.setFault(u"/catalogue/images/"_s + first + u".jpg"_s, u"status"_s, 0, 404));
        // The same keywords again, so the same items are expected in the same cells.
        w->Buscar_btn->click();
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden() && !w->Fotito[2]->isHidden());
        QCOMPARE(w->Amazon_asin[1], first);
        QVERIFY(w->Imagenes[1].colour() == no_photo()->colour()); // the placeholder, not the earlier picture
        // Cell 2 shows the same picture as before, so the failure stayed in its own cell.
        QCOMPARE(w->Imagenes[2].colour().pixelColor(w->Imagenes[2].width() / 2, w->Imagenes[2].height() / 2), second);
    }

    void secondSearchAbandonsTheFirst()
    {
        Amazon *w = start(kWoman);
        QVERIFY(w);
        // Holds the search answer, so the first request is still out when the second one starts.
        QVERIFY(m_server.setFault(kSearch, u"never"_s));
        w->buscar_txt->setText(u"women"_s);
        w->Buscar_btn->click();
        VST_TRY_COMPARE(m_server.heldRequests(kSearch), 1);
        w->buscar_txt->setText(u"men hat"_s);
        QTest::keyClick(w->buscar_txt, Qt::Key_Return); // abandons the first
        // Waits for the second post, recognised by its Keywords.
        VST_TRY_VERIFY(m_server.lastField(kSearch, u"Keywords"_s) == u"men hat"_s);
        const vst::FormFields second = fieldsOf(m_server.lastRequest(kSearch));
        m_server.resetControls(); // both answers go out now
        VST_TRY_VERIFY(!w->Fotitos_cont->isHidden());
        // The expected cells come from the second search's fields, not the first's.
        const catalogue::Reply answer = answerTo(second);
        QVERIFY(!answer.items.empty());
        for (int i = 1; i <= 9; ++i)
            QCOMPARE(w->Amazon_asin[i], size_t(i) <= answer.items.size() ? answer.items[size_t(i - 1)].asin : QString());
    }

    void clickOpensTheProductPage()
    {
        Amazon *w = start(kMan);
        QVERIFY(w);
        // Shown and exposed, because the mouse click needs a visible widget.
        w->show();
        QVERIFY(vst::test::waitForExposed(w));
        w->Buscar_btn->click();
        VST_TRY_VERIFY(w->Fotito[1]->isVisible());
        QTest::mouseClick(w->Fotito[1], Qt::LeftButton);
        // Exactly one address is opened by the click, recorded instead of opened.
        QCOMPARE(f.fake->openedUrls.size(), size_t(1));
        const QUrl page = f.fake->openedUrls[0];
        QCOMPARE(page, m_server.url(u"/catalogue/gp/product/"_s + w->Amazon_asin[1] + u"?alw=alcfwncskfq-14"_s));
        const StandinServer::Reply r = StandinServer::fetch(page);
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.contains(w->Amazon_asin[1].toUtf8()));
    }
};

VESTORIA_TEST(TestAmazonStandins)
#include "tst_amazon_standins.moc"
