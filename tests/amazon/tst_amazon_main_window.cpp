/*
 * Tests how the main window drives the search window: its grid display creates the window hidden,
 * its button shows the window and posts a search for the shown placard's browse node, and the
 * preview goes back to the placard picture when the grid is shown again. Every search goes to a
 * CatalogueServer on loopback, whose routes answer at once, and each test reads the posted form
 * fields back from the server's received requests. init() clears those requests before each test,
 * but routes stay set across tests, so a test that replaces a route puts the default back before
 * it ends.
 */
#include "CatalogueReplies.h"
#include "CatalogueServer.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "main_window/ClosetBrowser.h"

#include "amazon/Amazon.h"
#include "platform/HttpSocket.h"
#include "shared/BevelButton.h"
#include "shared/Percha.h"
#include "shared/ui/WindowLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using vst::layout::windowRect;

namespace {

constexpr int kMan = 1;   // first placard: 26, Hats, node 15786641
constexpr int kWoman = 4; // first placard: 59, Designer Tops, nodes 14166101%2c14055341
// Route key for searches; hits() and requestsTo() compare whole paths, so they count only requests
// to this path with no query string.
const QByteArray kSearch = "/catalogue/onca/xml";

// Returns the value of the first field with this name; a field that is missing gives "(none)", so
// a field sent empty and a field never sent compare differently, which noPlacardShown and the
// Keywords check both rely on.
QString fieldOf(const vst::FormFields &fields, const QString &name)
{
    for (const auto &[n, v] : fields)
        if (n == name)
            return v;
    return u"(none)"_s;
}

} // namespace

class TestAmazonMainWindow : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    CatalogueServer m_server;

private slots:
    void initTestCase()
    {
        // Loopback requests must go direct, or a system proxy would keep them from ever reaching
        // the local server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        // Points the catalogue address at this server's /catalogue/ base before any window is
        // made, so searches arrive at kSearch below it.
        qputenv("VESTORIA_CATALOGUE_URL", m_server.base().toEncoded());
        // Default search answer: a valid reply with no items, sent at once.
        m_server.routes[kSearch] = [](const auto &) {
            return std::optional<CatalogueServer::Response>({200, replies::reply({}), "text/xml"});
        };
        // A 300 by 300 picture fits the 400-pixel preview without being enlarged, which gives the
        // 300 by 300 preview that gridDisplayPutsThePlacardBack checks.
        m_server.routes["/pic.png"] = [](const auto &) {
            return std::optional<CatalogueServer::Response>(
                {200, CatalogueServer::png({300, 300}, Qt::darkGreen), "image/png"});
        };
    }
    void init() { m_server.reset(); }
    void cleanup() { f.finish(); }

    void gridDisplayMakesTheWindowHidden()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        Amazon *w = vst::find<Amazon>();
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        QVERIFY(!w->isSearching());
        QCOMPARE(m_server.hits(kSearch), 0);
        // Centred over the main window at its least size.
        QCOMPARE(p->content()->size(), QSize(1024, 650));
        QCOMPARE(w->geometry().topLeft(), p->content()->mapToGlobal(QPoint(0, 0)) + QPoint(20, 20));
        // The waiting panel over the hidden grid; the placard's picture in the preview.
        QCOMPARE(windowRect(w->Espera_cont), QRect(20, 20, 457, 457));
        QVERIFY(w->Fotitos_cont->isHidden());
        QCOMPARE(windowRect(w->Foto), QRect(644, 175, 200, 200));
        QVERIFY(!w->Foto->isEnabled());
        // The preview shows the closet's composed placard backdrop; the next check makes sure that
        // picture is not null, so this is not a comparison of two empty images.
        QCOMPARE(w->Foto->backdrop().composed(), p->closet()->fondo_ropa_cv->backdrop().composed());
        QVERIFY(!w->Foto->backdrop().isNull());
    }

    void buttonSearchesTheShownPlacard_data()
    {
        QTest::addColumn<int>("wardrobe");
        QTest::addColumn<QString>("node");
        QTest::newRow("one node") << kMan << u"15786641"_s;
        // fields() percent-decodes the posted body, so the two ids compare with a plain comma
        // between them.
        QTest::newRow("two nodes sent as ids") << kWoman << u"14166101,14055341"_s;
    }
    void buttonSearchesTheShownPlacard()
    {
        QFETCH(int, wardrobe);
        QFETCH(QString, node);
        f.start(wardrobe);
        Principal *p = f.open();
        QVERIFY(p);
        Amazon *w = vst::find<Amazon>();
        // Text typed earlier must be cleared by the button press, so the request carries no
        // Keywords field.
        w->buscar_txt->setText(u"earlier words"_s);
        p->Amazon_btn->click();
        QCOMPARE(vst::find<Amazon>(), w);
        QVERIFY(w->isVisible());
        QVERIFY(w->buscar_txt->text().isEmpty());
        QCOMPARE(windowRect(w->Foto), QRect(644, 175, 200, 200));
        QVERIFY(!w->Foto->isEnabled());
        // The post arrives through the event loop after the click, so the count is waited for
        // rather than read at once.
        VST_TRY_COMPARE(m_server.hits(kSearch), 1);
        const vst::FormFields fields = m_server.requestsTo(kSearch).first().fields();
        QCOMPARE(fieldOf(fields, u"BrowseNode"_s), node);
        QCOMPARE(fieldOf(fields, u"Keywords"_s), u"(none)"_s);
        QCOMPARE(fieldOf(fields, u"Sort"_s), u"-launch-date"_s);
        QCOMPARE(w->Amazon_nodo, node);
        VST_TRY_VERIFY(!w->Fotitos_cont->isHidden());

        // Every press searches again, also while the window is open.
        p->Amazon_btn->click();
        VST_TRY_COMPARE(m_server.hits(kSearch), 2);
    }

    void gridDisplayPutsThePlacardBack()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        // One item whose picture is /pic.png, with list price $2 and offer $1; the lambda captures
        // this because it builds the picture's address from the server's port.
        m_server.routes[kSearch] = [this](const auto &) {
            return std::optional<CatalogueServer::Response>(
                {200, replies::reply(replies::item(m_server.url("/pic.png").toEncoded(), "$2", "$1", "Green")),
                 "text/xml"});
        };
        p->Amazon_btn->click();
        Amazon *w = vst::find<Amazon>();
        // Cell 1 shows once its picture has arrived. Entering it puts the 300 by 300 picture in
        // the 400-pixel box at (544, 40), centred by 50 pixels each way, which gives (594, 90).
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        user_events::sendEnter(w->Fotito[1]);
        QCOMPARE(windowRect(w->Foto), QRect(594, 90, 300, 300));
        QVERIFY(w->Foto->isEnabled());

        // A season box redisplays the grid: the preview shows the placard again.
        p->closet()->Verano_btn->click();
        // The season button redisplays the grid, which disables the preview again.
        VST_TRY_VERIFY(!w->Foto->isEnabled());
        QCOMPARE(windowRect(w->Foto), QRect(644, 175, 200, 200));
        QCOMPARE(w->Foto->backdrop().composed(), p->closet()->fondo_ropa_cv->backdrop().composed());
        QVERIFY(!w->Foto_titulo_txt->isHidden()); // the grid leaves the preview's texts
        // Restores the default route, because routes outlive init().
        m_server.routes[kSearch] = [](const auto &) {
            return std::optional<CatalogueServer::Response>({200, replies::reply({}), "text/xml"});
        };
    }

    void noPlacardShown()
    {
        f.start(kWoman);
        // Hides every placard of the wardrobe, so there is no shown placard to take a node from.
        f.exec(u"UPDATE guardarropas_det SET visible='0' WHERE guardarropa_fk=?"_s, {kWoman});
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Placard_recordset.count(), 0);
        p->Amazon_btn->click();
        VST_TRY_COMPARE(m_server.hits(kSearch), 1);
        // BrowseNode is still sent, with an empty value, rather than left out.
        QCOMPARE(fieldOf(m_server.requestsTo(kSearch).first().fields(), u"BrowseNode"_s), QString());
        VST_TRY_VERIFY(!vst::find<Amazon>()->isSearching());
    }

    void closedWindowComesBackFresh()
    {
        f.start(kWoman);
        Principal *p = f.open();
        QVERIFY(p);
        p->Amazon_btn->click();
        Amazon *w = vst::find<Amazon>();
        // A non-default sort choice, to show that the next window does not inherit it.
        w->featured_btn->setChecked(true);
        w->close();
        // Runs posted deferred deletions, so the closed window is destroyed before find is asked
        // again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Amazon>());
        p->closet()->Verano_btn->click(); // the next grid display makes a new one, hidden
        VST_TRY_VERIFY(vst::find<Amazon>());
        QVERIFY(!vst::find<Amazon>()->isVisible());
        // The new window starts with the newest-arrivals sort, not the featured choice of the
        // closed one.
        QVERIFY(vst::find<Amazon>()->Arrivals_btn->isChecked());
    }
};

VESTORIA_TEST(TestAmazonMainWindow)
#include "tst_amazon_main_window.moc"
