/*
 * Tests the search window on its own: its layout, the request it posts, how it reads the reply
 * into nine cells, the picture downloads, the hover preview and clicks. A CatalogueServer on
 * loopback answers the search path with m_answer and each /pics/<k>.png path with the picture that
 * items() stored in m_pictures. An empty m_answer, or a path in m_heldPictures, holds the
 * connection, so a test can stop, abandon or time out a search at a known point and later release
 * the answer to show it lands nowhere. init() gives each test a new FakeSeams, empty picture maps
 * and an empty reply answered at once. cleanup() closes the windows and runs their deferred
 * deletion before dropping the fake seams.
 */
#include "CatalogueReplies.h"
#include "CatalogueServer.h"
#include "FakeSeams.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"

#include "amazon/Amazon.h"
#include "amazon/CatalogueSearch.h"
#include "platform/HttpSocket.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/FittedLabel.h"
#include "shared/Looks.h"
#include "shared/Percha.h"
#include "shared/Sombra.h"
#include "shared/ui/Controls.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <set>

using namespace Qt::StringLiterals;
using vst::layout::windowRect;
using Response = CatalogueServer::Response;

// Lets FormFields be a data column in requestFields_data.
Q_DECLARE_METATYPE(vst::FormFields)

namespace {

const QByteArray kSearch = "/catalogue/onca/xml";

// The fixed fields every search carries, with the program's own key and tag.
vst::FormFields fixedFields()
{
    return {{u"Service"_s, u"AWSECommerceService"_s},
            {u"AWSAccessKeyId"_s, u"7HNU0NW9OPDH7OOJ9PQK"_s},
            {u"AssociateTag"_s, u"xuitwgqpgzj-44"_s},
            {u"Version"_s, u"2006-11-14"_s},
            {u"Operation"_s, u"ItemSearch"_s},
            {u"ResponseGroup"_s, u"Medium,Images,Offers,Variations"_s},
            {u"SearchIndex"_s, u"Apparel"_s},
            {u"ItemPage"_s, u"1"_s}};
}

QColor cellColour(int i)
{
    // Gives each key a hue 40 degrees apart, so key 11 gets (11 * 40) % 360 = 80. Going through
    // rgb() makes an RGB colour, which compares equal to a QColor made from a pixel; the HSV
    // colour itself would not, because QColor equality also compares the colour spec.
    return QColor(QColor::fromHsv((i * 40) % 360, 200, 200).rgb());
}

// The controls of a cell or of the window by name; cells as "Name(i)".
QWidget *control(Amazon *w, const QString &name)
{
    // Cell names carry the index in brackets. For "Sombra_cv(13)", the bracket is at 9 and mid(10,
    // 13 - 9 - 2) gives "13"; for "Fotito(9)" it gives "9". A name with no bracket, or one that
    // starts with a bracket, is looked up by object name. An unknown array name gives null.
    const qsizetype open = name.indexOf(u'(');
    if (open > 0) {
        const int i = name.mid(open + 1, name.size() - open - 2).toInt();
        const QString array = name.left(open);
        if (array == u"Rect_fotito") return w->Rect_fotito[i];
        if (array == u"Rect_fotito_medio") return w->Rect_fotito_medio[i];
        if (array == u"Fotito") return w->Fotito[i];
        if (array == u"Lista_txt") return w->Lista_txt[i];
        if (array == u"Oferta_txt") return w->Oferta_txt[i];
        if (array == u"Fotito_tachadura") return w->Fotito_tachadura[i];
        if (array == u"Barra_descara_foto") return w->Barra_descara_foto[i];
        if (array == u"Sombra_cv") return w->Sombra_cv.at(i);
        return nullptr;
    }
    return w->findChild<QWidget *>(name);
}

} // namespace

class TestAmazonWindow : public QObject {
    Q_OBJECT

    CatalogueServer m_server;
    // A new FakeSeams for each test, made in init() and dropped in cleanup(); clicks and failures
    // are checked against its openedUrls and messages.
    std::unique_ptr<vst::test::FakeSeams> m_fake;
    // The pictures the server has, by path; a held path answers when released.
    std::map<QByteArray, Response> m_pictures;
    std::set<QByteArray> m_heldPictures;
    // The search's answer; none holds it.
    std::optional<Response> m_answer;

    Amazon *open()
    {
        Amazon *w = vst::win<Amazon>();
        return w;
    }

    // A reply of n items whose pictures are /pics/<k>.png of the given sizes.
    QByteArray items(int n, int from = 1, const QSize &size = QSize(120, 80))
    {
        // Item k gets picture /pics/k.png in cellColour(k), list price "$k0.00", offer "$k.99",
        // title "Item k", detail page /detail/k and an ASIN ending in the last digit of k. For k =
        // 3 that is "$30.00", "$3.99" and "B000000003"; k = 12 gives "B000000002". The picture is
        // stored in m_pictures so the route can serve it.
        QByteArray x;
        for (int k = from; k < from + n; ++k) {
            const QByteArray key = QByteArray::number(k);
            const QByteArray path = "/pics/" + key + ".png";
            m_pictures[path] = {200, CatalogueServer::png(size, cellColour(k)), "image/png"};
            x += replies::item(m_server.url(path).toEncoded(), "$" + key + "0.00", "$" + key + ".99",
                               "Item " + key, "http://127.0.0.1/detail/" + key,
                               "B00000000" + key.right(1));
        }
        return x;
    }

    // Wraps items in a whole reply. The status can be an error while the body still carries items,
    // as errorStatusWithItemsReadAsUsual uses.
    Response xml(const QByteArray &items, int status = 200) { return {status, replies::reply(items), "text/xml"}; }

    bool isIdle(Amazon *w)
    {
        // Idle also needs a stopped watchdog. That holds after Stop, a timeout or a reply that
        // could not be read, but not after a reply that was read, as the replies test shows.
        return !w->isSearching() && w->Buscar_btn->text() == u"Search"_s && w->Buscar_btn->isEnabled()
               && w->Rueda->isHidden() && w->conectando_txt->isHidden() && !w->parar->isActive();
    }

    // The cell's shown picture: its size and the colour at its centre.
    static QColor shownColour(Amazon *w, int i)
    {
        // A null picture gives an invalid colour, which never equals a cell colour.
        const QImage img = w->Fotito[i]->backdrop().composed();
        return img.isNull() ? QColor() : QColor(img.pixel(img.width() / 2, img.height() / 2));
    }

    // A search from the window as it stands, answered.
    void searchAndWait(Amazon *w)
    {
        w->Buscar_btn->click();
        // The grid panel shows once the reply has been read, even when it has no items.
        VST_TRY_VERIFY(!w->Fotitos_cont->isHidden());
    }

private slots:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        qputenv("VESTORIA_CATALOGUE_URL", m_server.base().toEncoded());
        // Returns whatever m_answer holds when the request arrives, so a test changes the answer
        // by assigning it, and an empty one holds the connection.
        m_server.routes[kSearch] = [this](const auto &) { return m_answer; };
        // Twenty picture routes are set once; m_pictures decides, test by test, which of them
        // exist.
        for (int k = 1; k <= 20; ++k) {
            const QByteArray path = "/pics/" + QByteArray::number(k) + ".png";
            m_server.routes[path] = [this, path](const auto &) -> std::optional<Response> {
                // The held check comes first, so a held path is held even when its picture exists.
                if (m_heldPictures.count(path))
                    return std::nullopt;
                const auto it = m_pictures.find(path);
                // An unknown picture is answered 404 with HTML, which is the "missing" case of
                // failedDownloads.
                return it != m_pictures.end() ? it->second : Response{404, "no picture", "text/html"};
            };
        }
    }

    void init()
    {
        m_fake = std::make_unique<vst::test::FakeSeams>();
        m_pictures.clear();
        m_heldPictures.clear();
        // By default a search is answered at once with no items.
        m_answer = xml({});
        // Forgets earlier requests and held connections; routes stay set.
        m_server.reset();
    }

    void cleanup()
    {
        vst::registry::closeAll();
        // Deferred deletions run before m_fake is reset, so the closed windows are destroyed while
        // the fake seams still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fake.reset();
    }

    // ---------------------------------------------------------------- layout

    void window()
    {
        Amazon *w = open();
        QVERIFY(!w->isVisible()); // created hidden
        QCOMPARE(w->size(), QSize(984, 610));
        QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->windowTitle(), u"Search at Amazon"_s);
        QVERIFY(w->Arrivals_btn->isChecked());
        QVERIFY(!w->featured_btn->isChecked() && !w->Bestsellings_btn->isChecked());
        // The watchdog: 30 seconds, single shot, not running until a search starts.
        QCOMPARE(w->parar->interval(), 30000);
        QVERIFY(w->parar->isSingleShot());
        QVERIFY(!w->parar->isActive());
        QVERIFY(!w->Foto->isEnabled());
        QCOMPARE(w->Foto->toolTip(), u"Go to Amazon store"_s);
        QCOMPARE(w->Fotito[2]->toolTip(), u"See more at Amazon"_s);
        for (int i : {1, 3, 9})
            QVERIFY(w->Fotito[i]->toolTip().isEmpty());
        QCOMPARE(w->Fotito[5]->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(w->Buscar_btn->text(), u"Search"_s);
        QVERIFY(w->Aclaracion_txt->text().contains(u"PROVIDED TO YOU \"AS IS.\" THIS CONTENT"_s));
        QVERIFY(isIdle(w));

        // Exactly one sort button stays selected.
        w->Bestsellings_btn->setChecked(true);
        QVERIFY(!w->Arrivals_btn->isChecked() && !w->featured_btn->isChecked());
    }

    void places_data()
    {
        // Each control's rectangle in window coordinates, and whether its own hidden flag is
        // clear; isHidden is used because the window itself is never shown here. Cells step 155
        // pixels, so cell 6 (row 2, column 3) sits at (20 + 2 * 155, 20 + 155) = (330, 175). A
        // cell's picture box lies at its frame plus (20, 10), so Fotito(9) is at (350, 340).
        // Shadows sit 7 pixels right of and below what they shade, as Sombra_cv(11) at (27, 507)
        // under buscar_txt at (20, 500).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("shown"); // its own flag
        QTest::newRow("Marca_txt") << u"Marca_txt"_s << QRect(20, 2, 99, 14) << true;
        QTest::newRow("Espera_cont over the grid") << u"Espera_cont"_s << QRect(20, 20, 457, 457) << true;
        QTest::newRow("Rect_espera") << u"Rect_espera"_s << QRect(20, 20, 450, 450) << true;
        QTest::newRow("Sombra_cv(13)") << u"Sombra_cv(13)"_s << QRect(27, 27, 450, 450) << true;
        QTest::newRow("Espera_foto") << u"Espera_foto"_s << QRect(107, 171, 270, 149) << true;
        QTest::newRow("Fotitos_cont") << u"Fotitos_cont"_s << QRect(20, 20, 457, 457) << false;
        QTest::newRow("conectando_txt") << u"conectando_txt"_s << QRect(20, 480, 295, 20) << false;
        QTest::newRow("buscar_txt") << u"buscar_txt"_s << QRect(20, 500, 360, 30) << true;
        QTest::newRow("Sombra_cv(11)") << u"Sombra_cv(11)"_s << QRect(27, 507, 360, 30) << true;
        QTest::newRow("Buscar_btn") << u"Buscar_btn"_s << QRect(395, 500, 75, 30) << true;
        QTest::newRow("Sombra_cv(12)") << u"Sombra_cv(12)"_s << QRect(402, 507, 75, 30) << true;
        QTest::newRow("featured_btn") << u"featured_btn"_s << QRect(20, 542, 127, 20) << true;
        QTest::newRow("Bestsellings_btn") << u"Bestsellings_btn"_s << QRect(20, 561, 127, 20) << true;
        QTest::newRow("Arrivals_btn") << u"Arrivals_btn"_s << QRect(20, 580, 127, 20) << true;
        QTest::newRow("Rueda") << u"Rueda"_s << QRect(222, 563, 16, 16) << false;
        QTest::newRow("Aclaracion2_txt") << u"Aclaracion2_txt"_s << QRect(299, 563, 171, 16) << true;
        QTest::newRow("Sombra_cv(10)") << u"Sombra_cv(10)"_s << QRect(531, 27, 440, 510) << true;
        QTest::newRow("Rect_foto") << u"Rect_foto"_s << QRect(524, 20, 440, 510) << true;
        QTest::newRow("Foto") << u"Foto"_s << QRect(544, 40, 400, 400) << true;
        QTest::newRow("Foto_titulo_txt") << u"Foto_titulo_txt"_s << QRect(610, 457, 255, 55) << false;
        QTest::newRow("Lista_foto_tit_txt") << u"Lista_foto_tit_txt"_s << QRect(544, 457, 64, 20) << false;
        QTest::newRow("Lista_foto_txt") << u"Lista_foto_txt"_s << QRect(544, 492, 65, 20) << false;
        QTest::newRow("Foto_tachadura") << u"Foto_tachadura"_s << QRect(544, 502, 66, 1) << true;
        QTest::newRow("Oferta_foto_tit_txt") << u"Oferta_foto_tit_txt"_s << QRect(877, 457, 67, 20) << false;
        QTest::newRow("Oferta_foto_txt") << u"Oferta_foto_txt"_s << QRect(868, 491, 76, 21) << false;
        QTest::newRow("Aclaracion_txt") << u"Aclaracion_txt"_s << QRect(521, 552, 447, 38) << true;
        // The cells: the first, one in the middle row and the last.
        QTest::newRow("Rect_fotito(1)") << u"Rect_fotito(1)"_s << QRect(20, 20, 147, 147) << true;
        QTest::newRow("Rect_fotito(6)") << u"Rect_fotito(6)"_s << QRect(330, 175, 147, 147) << true;
        QTest::newRow("Rect_fotito(8)") << u"Rect_fotito(8)"_s << QRect(175, 330, 147, 147) << true;
        QTest::newRow("Sombra_cv(9)") << u"Sombra_cv(9)"_s << QRect(337, 337, 140, 140) << true;
        QTest::newRow("Rect_fotito_medio(9)") << u"Rect_fotito_medio(9)"_s << QRect(330, 330, 140, 140) << true;
        QTest::newRow("Fotito(9)") << u"Fotito(9)"_s << QRect(350, 340, 100, 100) << false;
        QTest::newRow("Lista_txt(9)") << u"Lista_txt(9)"_s << QRect(340, 444, 60, 20) << false;
        QTest::newRow("Fotito_tachadura(9)") << u"Fotito_tachadura(9)"_s << QRect(340, 454, 43, 1) << true;
        QTest::newRow("Oferta_txt(9)") << u"Oferta_txt(9)"_s << QRect(400, 444, 60, 20) << false;
        QTest::newRow("Barra_descara_foto(9)") << u"Barra_descara_foto(9)"_s << QRect(350, 459, 100, 10) << false;
        QTest::newRow("Fotito(2)") << u"Fotito(2)"_s << QRect(195, 30, 100, 100) << false;
    }
    void places()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(bool, shown);
        Amazon *w = open();
        // An unknown name gives null and fails with the name in the message.
        QWidget *c = control(w, name);
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(windowRect(c), rect);
        QCOMPARE(!c->isHidden(), shown);
    }

    void nestingHidesWholePanels()
    {
        Amazon *w = open();
        // The strike lines lie inside their labels, the cells inside the grid panel.
        QCOMPARE(w->Fotito_tachadura[4]->parentWidget(), w->Lista_txt[4]);
        QCOMPARE(w->Foto_tachadura->parentWidget(), w->Lista_foto_txt);
        // As descendants, the cell parts hide along with Fotitos_cont, and the waiting picture
        // along with Espera_cont, with no change to their own flags.
        QVERIFY(w->Fotitos_cont->isAncestorOf(w->Barra_descara_foto[7]));
        QVERIFY(w->Rect_foto->isAncestorOf(w->Foto));
        QVERIFY(w->Espera_cont->isAncestorOf(w->Espera_foto));
    }

    // ---------------------------------------------------------------- the request

    void requestFields_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("button");
        QTest::addColumn<vst::FormFields>("tail");
        // Keywords are posted exactly as typed, with inner and outer spaces kept.
        QTest::newRow("keywords, newest arrivals")
            << u" red  scarf "_s << u"Arrivals_btn"_s
            << vst::FormFields{{u"Sort"_s, u"-launch-date"_s}, {u"Keywords"_s, u" red  scarf "_s}};
        QTest::newRow("keywords, bestsellings") << u"boots"_s << u"Bestsellings_btn"_s
                                                << vst::FormFields{{u"Sort"_s, u"salesrank"_s}, {u"Keywords"_s, u"boots"_s}};
        QTest::newRow("keywords, featured") << u"boots"_s << u"featured_btn"_s
                                            << vst::FormFields{{u"Keywords"_s, u"boots"_s}};
        QTest::newRow("blanks: a node search, no main window")
            << u"   "_s << u"featured_btn"_s << vst::FormFields{{u"BrowseNode"_s, QString()}};
    }
    void requestFields()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, button);
        QFETCH(vst::FormFields, tail);
        Amazon *w = open();
        w->buscar_txt->setText(keywords);
        // A click on a sort button starts the search at once.
        w->findChild<QRadioButton *>(button)->click();
        // The post arrives asynchronously, so the count is waited for.
        VST_TRY_COMPARE(m_server.hits(kSearch), 1);
        CatalogueServer::Request r = m_server.requestsTo(kSearch).first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.headers["content-type"], QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.headers["accept"], QByteArray("*/*"));
        QCOMPARE(r.headers["accept-language"], QByteArray("en"));
        vst::FormFields expected = fixedFields();
        expected.insert(expected.end(), tail.begin(), tail.end());
        // The whole list must match in order: the fixed fields first, then the tail.
        QCOMPARE(r.fields(), expected);
    }

    void returnAndEnterSearch_data()
    {
        // searches: how many searches the key starts; only Return and Enter start one.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("searches");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    }
    void returnAndEnterSearch()
    {
        QFETCH(int, key);
        QFETCH(int, searches);
        Amazon *w = open();
        // With no answer set, the request is held, so the searching state can be read before any
        // reply.
        m_answer.reset(); // held: the window stays searching
        w->buscar_txt->setText(u"hat"_s);
        QTest::keyClick(w->buscar_txt, Qt::Key(key));
        // The state changes on the key press itself, before anything reaches the server.
        QCOMPARE(w->isSearching(), searches > 0);
        QCOMPARE(w->Buscar_btn->text(), searches ? u"Stop"_s : u"Search"_s);
        if (searches) {
            VST_TRY_COMPARE(m_server.held(kSearch), 1);
            // Return again while the request is out abandons it for a new one.
            QTest::keyClick(w->buscar_txt, Qt::Key_Return);
            // The window closes the first connection, which the server sees as dropped, and the
            // new request is held in its turn.
            VST_TRY_COMPARE(m_server.dropped(kSearch), 1);
            VST_TRY_COMPARE(m_server.held(kSearch), 2);
            QVERIFY(w->isSearching());
        }
        // Answers the request still held, so nothing waits into the next test; release() writes
        // nothing to a dropped connection.
        m_server.release(kSearch, xml({}));
    }

    void searchingState()
    {
        Amazon *w = open();
        m_answer.reset();
        w->Buscar_btn->click();
        // Searching starts synchronously on the click.
        QVERIFY(w->isSearching());
        QCOMPARE(w->Buscar_btn->text(), u"Stop"_s);
        QVERIFY(w->Buscar_btn->isEnabled());
        QVERIFY(!w->Rueda->isHidden());
        QVERIFY(!w->conectando_txt->isHidden());
        QCOMPARE(w->conectando_txt->text(), u"Connecting with Amazon..."_s);
        QVERIFY(!w->Espera_cont->isHidden());
        QVERIFY(w->Fotitos_cont->isHidden());
        // The preview frame's fill while no results show; after a reply that was read it turns
        // white, as replyFillsTheCells checks.
        QCOMPARE(w->Rect_foto->FillColor, QColor(70, 61, 47));
        QVERIFY(w->parar->isActive());
        QCOMPARE(w->parar->interval(), 30000);
        m_server.release(kSearch, xml({}));
    }

    // Stop, the watchdog and a request that fails below HTTP all end a search the
    // same way; a reply that comes after is never read.
    void stoppedWhileSearching_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop button") << u"stop"_s;
        QTest::newRow("watchdog, silent server") << u"watchdog"_s;
    }
    void stoppedWhileSearching()
    {
        QFETCH(QString, how);
        Amazon *w = open();
        m_answer.reset();
        w->Buscar_btn->click();
        VST_TRY_COMPARE(m_server.held(kSearch), 1);
        if (how == u"stop") {
            w->Buscar_btn->click();
        } else {
            w->parar->setInterval(1); // the watchdog, shortened
            w->parar->start();
        }
        // Either way the window goes idle, with the waiting panel still up and the grid hidden.
        VST_TRY_VERIFY(isIdle(w));
        QVERIFY(!w->Espera_cont->isHidden());
        QVERIFY(w->Fotitos_cont->isHidden());
        QCOMPARE(w->Rect_foto->FillColor, QColor(70, 61, 47));
        // No message is shown for either way of stopping.
        QVERIFY(m_fake->messages.isEmpty());
        // The request was closed: a late reply lands nowhere.
        VST_TRY_COMPARE(m_server.dropped(kSearch), 1);
        // release() marks the dropped connection answered without writing to it, so this reply
        // never reaches the window; processEvents gives any stray delivery a chance to show up.
        m_server.release(kSearch, xml(items(3)));
        QCoreApplication::processEvents();
        QVERIFY(w->Fotitos_cont->isHidden());
        QVERIFY(w->Lista_txt[1]->isHidden());
    }

    void refusedConnectionEndsTheSearch()
    {
        // Listening and then closing gives a loopback port with nothing on it, so the window's
        // connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        qputenv("VESTORIA_CATALOGUE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closed) + "/");
        Amazon *w = open();
        w->Buscar_btn->click();
        VST_TRY_VERIFY(isIdle(w));
        // Restores the catalogue address for the tests after this one.
        qputenv("VESTORIA_CATALOGUE_URL", m_server.base().toEncoded());
        QVERIFY(w->Fotitos_cont->isHidden());
    }

    // ---------------------------------------------------------------- the reply

    void replyFillsTheCells()
    {
        Amazon *w = open();
        // Twelve items, more than the nine cells.
        m_answer = xml(items(12));
        searchAndWait(w);
        QVERIFY(w->parar->isActive()); // the watchdog stays armed
        QVERIFY(w->Espera_cont->isHidden());
        QCOMPARE(w->Rect_foto->FillColor, QColor(Qt::white));
        QCOMPARE(w->Buscar_btn->text(), u"Search"_s);
        QVERIFY(w->Rueda->isHidden());
        for (int i = 1; i <= 9; ++i) {
            VST_TRY_VERIFY(!w->Fotito[i]->isHidden());
            QCOMPARE(w->fotito_titulo[i], u"Item %1"_s.arg(i));
            QCOMPARE(w->Amazon_asin[i], u"B00000000%1"_s.arg(i));
            QCOMPARE(w->Pagina_web[i], u"http://127.0.0.1/detail/%1"_s.arg(i));
            // The price is built in two parts because "$%10.00" would make arg() fill a %10
            // placeholder instead of %1.
            QCOMPARE(w->Lista_txt[i]->text(), u"$%1"_s.arg(i) + u"0.00"_s);
            QCOMPARE(w->Oferta_txt[i]->text(), u"$%1.99"_s.arg(i));
            QVERIFY(!w->Fotito_tachadura[i]->isHidden());
            QCOMPARE(shownColour(w, i), cellColour(i));
            // 120 by 80 fits as 100 by 66 in the box at the frame's left + 20, top + 10.
            const QRect frame = windowRect(w->Rect_fotito[i]);
            // 66 is 80 * 100 / 120 = 66.67 cut down to a whole pixel, and the 17 centres it: (100
            // - 66) / 2.
            QCOMPARE(windowRect(w->Fotito[i]), QRect(frame.topLeft() + QPoint(20, 10 + 17), QSize(100, 66)));
            VST_TRY_VERIFY(w->Barra_descara_foto[i]->isHidden());
            // Each cell's picture is also written to its own file.
            QVERIFY(QFile::exists(Amazon::cellFile(i)));
            QCOMPARE(w->Imagenes[i].size(), QSize(120, 80));
        }
        // Items 10 to 12 were never asked for.
        QCOMPARE(m_server.hits("/pics/10.png"), 0);
        QVERIFY(Amazon::cellFile(1).endsWith(u"/amazon_temporal_01.jpg"_s));
    }

    void fewerItems()
    {
        Amazon *w = open();
        // The leading item has no LargeImage and takes no cell, so the seven usable items fill
        // cells 1 to 7, and cells 8 and 9 stay empty with "---" in their price labels.
        m_answer = xml(replies::item({}, "$1", "$2", "No picture") + items(7));
        searchAndWait(w);
        for (int i = 1; i <= 7; ++i) {
            VST_TRY_VERIFY(!w->Fotito[i]->isHidden());
            QCOMPARE(w->fotito_titulo[i], u"Item %1"_s.arg(i)); // the item without a picture took no cell
        }
        for (int i : {8, 9}) {
            QVERIFY(w->Fotito[i]->isHidden());
            QVERIFY(w->Lista_txt[i]->isHidden());
            QCOMPARE(w->Lista_txt[i]->text(), u"---"_s);
            QVERIFY(w->fotito_titulo[i].isEmpty());
        }
        QCOMPARE(m_server.hits("/pics/8.png"), 0);
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("grid"); // the grid shown: the reply was read to its end
        // An error status whose body is a valid reply counts as read; a body that is not a reply
        // does not count, and leaves the window idle with the grid hidden.
        QTest::newRow("no items") << 200 << replies::reply({}) << true;
        QTest::newRow("error status, no items") << 503 << replies::reply({}) << true;
        QTest::newRow("not XML") << 200 << QByteArray("<html><body>Oops") << false;
        QTest::newRow("HTTP error page") << 500 << QByteArray("Internal Server Error") << false;
        QTest::newRow("empty body") << 200 << QByteArray() << false;
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, grid);
        Amazon *w = open();
        // Every row uses text/xml; only the status and the body vary.
        m_answer = Response{status, body, "text/xml"};
        w->Buscar_btn->click();
        VST_TRY_VERIFY(!w->isSearching());
        if (grid)
            QVERIFY(w->parar->isActive()); // a read reply leaves the watchdog armed
        else
            QVERIFY(isIdle(w));
        QCOMPARE(!w->Fotitos_cont->isHidden(), grid);
        QCOMPARE(w->Espera_cont->isHidden(), grid);
        QCOMPARE(w->Buscar_btn->text(), u"Search"_s);
        QVERIFY(w->Rueda->isHidden());
        for (int i = 1; i <= 9; ++i) {
            // No row fills a cell or starts a picture download.
            QVERIFY(w->Fotito[i]->isHidden());
            QVERIFY(w->Barra_descara_foto[i]->isHidden());
        }
    }

    void errorStatusWithItemsReadAsUsual()
    {
        Amazon *w = open();
        // Status 500 with two items: the body is read as if the status were 200.
        m_answer = xml(items(2), 500);
        searchAndWait(w);
        VST_TRY_VERIFY(!w->Fotito[2]->isHidden());
        QCOMPARE(w->fotito_titulo[2], u"Item 2"_s);
    }

    void emptyElementsNeverStopTheReply()
    {
        Amazon *w = open();
        // The middle item has its list price, title, page and ASIN present but empty (item()
        // writes "<empty>" as an empty element), with an offer of $5.
        m_answer = xml(items(1) + replies::item(m_server.url("/pics/2.png").toEncoded(), "<empty>", "$5", "<empty>",
                                                "<empty>", "<empty>")
                       + items(1, 3));
        // Picture 2 is set by hand, because items() made pictures only for keys 1 and 3.
        m_pictures["/pics/2.png"] = {200, CatalogueServer::png({50, 50}, Qt::blue), "image/png"};
        searchAndWait(w);
        QVERIFY(!w->isSearching());
        QCOMPARE(w->Buscar_btn->text(), u"Search"_s);
        QCOMPARE(w->fotito_titulo[3], u"Item 3"_s); // read past the empty elements
        QVERIFY(w->fotito_titulo[2].isEmpty());
        QVERIFY(w->Amazon_asin[2].isEmpty());
        QVERIFY(w->Lista_txt[2]->isHidden()); // an empty price is no price
        QCOMPARE(w->Oferta_txt[2]->text(), u"$5"_s);
        QVERIFY(w->Fotito_tachadura[2]->isHidden());
    }

    void pricesAndStrikeLine_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("offer");
        QTest::newRow("both") << QByteArray("$30.00") << QByteArray("$19.99");
        QTest::newRow("list only") << QByteArray("$30.00") << QByteArray();
        QTest::newRow("offer only") << QByteArray() << QByteArray("$19.99");
        QTest::newRow("neither") << QByteArray() << QByteArray();
        // A price of blanks is no price, like an empty one.
        QTest::newRow("blank list") << QByteArray("   ") << QByteArray("$19.99");
        QTest::newRow("blank offer") << QByteArray("$30.00") << QByteArray(" \t ");
    }
    void pricesAndStrikeLine()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, offer);
        Amazon *w = open();
        m_pictures["/pics/1.png"] = {200, CatalogueServer::png({50, 50}, Qt::red), "image/png"};
        m_answer = xml(replies::item(m_server.url("/pics/1.png").toEncoded(), list, offer, "T", "p", "B000000001"));
        searchAndWait(w);
        // A price of only blanks trims to empty and counts as absent, so its label stays hidden
        // and reads "---".
        const bool hasList = !list.trimmed().isEmpty();
        const bool hasOffer = !offer.trimmed().isEmpty();
        QCOMPARE(!w->Lista_txt[1]->isHidden(), hasList);
        QCOMPARE(w->Lista_txt[1]->text(), !hasList ? u"---"_s : QString::fromLatin1(list));
        QCOMPARE(!w->Oferta_txt[1]->isHidden(), hasOffer);
        QCOMPARE(w->Oferta_txt[1]->text(), !hasOffer ? u"---"_s : QString::fromLatin1(offer));
        // The strike line, a child of the list label, shows only when both prices are present.
        QCOMPARE(!w->Fotito_tachadura[1]->isHidden(), hasList && hasOffer);

        // The preview follows the cell.
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        // Entering the cell copies its prices and title into the preview, with the same rules for
        // showing them.
        user_events::sendEnter(w->Fotito[1]);
        QCOMPARE(!w->Lista_foto_txt->isHidden(), hasList);
        QCOMPARE(!w->Lista_foto_tit_txt->isHidden(), hasList);
        QCOMPARE(!w->Oferta_foto_txt->isHidden(), hasOffer);
        QCOMPARE(!w->Oferta_foto_tit_txt->isHidden(), hasOffer);
        QCOMPARE(!w->Foto_tachadura->isHidden(), hasList && hasOffer);
        if (hasList)
            QCOMPARE(w->Lista_foto_txt->text(), QString::fromLatin1(list));
        if (hasOffer)
            QCOMPARE(w->Oferta_foto_txt->text(), QString::fromLatin1(offer));
        QVERIFY(!w->Foto_titulo_txt->isHidden());
        QCOMPARE(w->Foto_titulo_txt->text(), u"T"_s);
    }

    // A price or title too long for its box is drawn smaller, never cut off.
    void longTextsFitTheirBoxes()
    {
        Amazon *w = open();
        m_pictures["/pics/1.png"] = {200, CatalogueServer::png({50, 50}, Qt::red), "image/png"};
        // A long list price has to shrink while the short offer keeps the full 16-pixel size; the
        // title is long enough to need several lines.
        m_answer = xml(replies::item(m_server.url("/pics/1.png").toEncoded(), "$1,249.00", "$7.00",
                                     "A very long title of a linen summer dress with pockets, a belt and a "
                                     "collar that goes on and on over several lines",
                                     "p", "B000000001"));
        searchAndWait(w);
        auto *list = static_cast<amazon::FittedLabel *>(w->Lista_txt[1]);
        auto *offer = static_cast<amazon::FittedLabel *>(w->Oferta_txt[1]);
        QVERIFY(list->shownPixelSize() < 16);
        QCOMPARE(offer->shownPixelSize(), 16);
        QFont f = list->font();
        f.setPixelSize(list->shownPixelSize());
        // Measured at the size it is drawn at, the list price fits the label's width.
        QVERIFY(QFontMetrics(f).horizontalAdvance(list->text()) <= list->contentsRect().width());

        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        user_events::sendEnter(w->Fotito[1]);
        auto *title = static_cast<amazon::FittedLabel *>(w->Foto_titulo_txt);
        f = title->font();
        f.setPixelSize(title->shownPixelSize());
        const QRect box = title->contentsRect();
        // The title, word-wrapped at its drawn size, fits the height of its box.
        QVERIFY(QFontMetrics(f).boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, title->text()).height()
                <= box.height());
        // The disclaimer fits its three lines.
        auto *disclaimer = static_cast<amazon::FittedLabel *>(w->Aclaracion_txt);
        f = disclaimer->font();
        f.setPixelSize(disclaimer->shownPixelSize());
        QVERIFY(QFontMetrics(f)
                    .boundingRect(QRect(0, 0, disclaimer->width(), 10000), Qt::TextWordWrap, disclaimer->text())
                    .height()
                <= disclaimer->height());
    }

    // A price and a title of 2 MiB are cut before they reach the labels, and each
    // label measures its text once, not at every paint or hover: the fitting's
    // work is counted, in characters measured.
    void hugeTextsAreMeasuredOnce()
    {
        Amazon *w = open();
        // Shown and exposed, so hovering and grabbing go through the real window.
        w->show();
        QVERIFY(vst::test::waitForExposed(w));
        m_pictures["/pics/1.png"] = {200, CatalogueServer::png({50, 50}, Qt::red), "image/png"};
        // 2 MiB of digits in both the list price and the title.
        const QByteArray huge(2 * 1024 * 1024, '9');
        const QByteArray body = replies::reply(replies::item(m_server.url("/pics/1.png").toEncoded(), "$" + huge,
                                                             "$7.00", "Dress " + huge, "p", "B000000001"));
        // Read on its own, the reply already cuts both texts to looks::maxShownLength characters
        // and keeps their start.
        const catalogue::Reply read = catalogue::readReply(body);
        QCOMPARE(read.items.size(), size_t(1));
        QCOMPARE(read.items[0].listPrice->size(), looks::maxShownLength);
        QCOMPARE(read.items[0].title.size(), looks::maxShownLength);
        QVERIFY(read.items[0].listPrice->startsWith(u"$999"_s));

        // The reply handed to the window as its socket hands it.
        const quint64 start = FittedLabel::measuredCharacters();
        // The reply goes to the window directly, without the network.
        w->Item_search_PageReceived(body);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        QCOMPARE(w->Lista_txt[1]->text().size(), looks::maxShownLength);
        const QList<QLabel *> shown = {w->Lista_txt[1], w->Lista_foto_txt, w->Foto_titulo_txt, w->Oferta_foto_txt};
        user_events::sendEnter(w->Fotito[1]);
        // grab() paints each label, and painting must not measure the text again.
        for (QLabel *l : shown)
            l->grab();
        QCOMPARE(w->Lista_foto_txt->text().size(), looks::maxShownLength);
        // Every label of the window fitted at most once, each at most at every size
        // from 20 pixels down: far below one measure of the whole 2 MiB text.
        const quint64 oneFitting = 20 * quint64(looks::maxShownLength);
        const quint64 labels = quint64(w->findChildren<FittedLabel *>().size());
        QVERIFY2(FittedLabel::measuredCharacters() - start <= labels * oneFitting,
                 qPrintable(QString::number(FittedLabel::measuredCharacters() - start)));

        // Paints and hovers again: nothing more is measured.
        const quint64 settled = FittedLabel::measuredCharacters();
        for (int k = 0; k < 5; ++k) {
            user_events::sendEnter(w->Fotito[1]);
            for (QLabel *l : shown)
                l->grab();
        }
        QCOMPARE(FittedLabel::measuredCharacters(), settled);
        // The cut list price is still long enough to be drawn at or near the smallest size.
        QVERIFY(static_cast<FittedLabel *>(w->Lista_txt[1])->shownPixelSize() <= FittedLabel::smallestPixelSize + 1);
    }

    // The preview's help tag shows while it is disabled (no item under the
    // pointer yet), wherever beneath it the request lands; beside it, not.
    void previewTagWhileDisabled()
    {
        Amazon *w = open();
        w->show();
        QVERIFY(vst::test::waitForExposed(w));
        QVERIFY(!w->Foto->isEnabled());
        // Beside it: no tag (checked first, as a shown tag takes a while to go).
        QVERIFY(!QToolTip::isVisible());
        // (5, 5) is near the window's corner, away from the preview.
        const QPoint aside = w->mapToGlobal(QPoint(5, 5));
        QHelpEvent away(QEvent::ToolTip, QPoint(5, 5), aside);
        QApplication::sendEvent(w, &away);
        QVERIFY(!QToolTip::isVisible());

        const QPoint global = w->Foto->mapToGlobal(w->Foto->rect().center());
        // The same global point, the centre of the disabled preview, is tried on its frame and on
        // the window, the two widgets beneath it.
        for (QWidget *beneath : {static_cast<QWidget *>(w->Rect_foto), static_cast<QWidget *>(w)}) {
            QToolTip::hideText();
            VST_TRY_VERIFY(!QToolTip::isVisible());
            QHelpEvent e(QEvent::ToolTip, beneath->mapFromGlobal(global), global);
            QApplication::sendEvent(beneath, &e);
            QVERIFY2(QToolTip::isVisible(), beneath->objectName().toLatin1().constData());
            QCOMPARE(QToolTip::text(), u"Go to Amazon store"_s);
        }
        QToolTip::hideText();
        VST_TRY_VERIFY(!QToolTip::isVisible());

        // And as the pointer brings it: resting over the preview.
        QTest::mouseMove(w->Foto, w->Foto->rect().center());
        VST_TRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), u"Go to Amazon store"_s);
        QToolTip::hideText();
        VST_TRY_VERIFY(!QToolTip::isVisible());
    }

    // ---------------------------------------------------------------- picture downloads

    void pictureSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("inFrame"); // the picture box, from the cell frame's corner
        QTest::addColumn<QSize>("kept");    // for the hover preview: no larger than it shows
        // 800 by 400 fits as 100 by 50 and is centred (100 - 50) / 2 = 25 down in the box at (20,
        // 10), which gives (20, 35). 60 by 40 is not enlarged and is centred at (20 + 20, 10 + 30)
        // = (40, 40). The kept copy fits the 400-pixel preview the same way, so 800 by 400 becomes
        // 400 by 200.
        QTest::newRow("800x400") << QSize(800, 400) << QRect(20, 35, 100, 50) << QSize(400, 200);
        QTest::newRow("400x800") << QSize(400, 800) << QRect(45, 10, 50, 100) << QSize(200, 400);
        QTest::newRow("60x40 not enlarged") << QSize(60, 40) << QRect(40, 40, 60, 40) << QSize(60, 40);
        QTest::newRow("500x500") << QSize(500, 500) << QRect(20, 10, 100, 100) << QSize(400, 400);
    }
    void pictureSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, inFrame);
        QFETCH(QSize, kept);
        Amazon *w = open();
        m_answer = xml(items(1, 5, picture)); // item 5 goes to cell 1
        searchAndWait(w);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        QCOMPARE(windowRect(w->Fotito[1]), inFrame.translated(windowRect(w->Rect_fotito[1]).topLeft()));
        // The shown picture is scaled to the box.
        QCOMPARE(w->Fotito[1]->backdrop().size(), inFrame.size());
        // The kept picture is no larger than the preview needs.
        QCOMPARE(w->Imagenes[1].size(), kept);
    }

    // Whatever keeps a picture from arriving, the cell shows the placeholder, its bar
    // hidden, at the place a picture of its size would have.
    void failedDownloads_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("404") << u"missing"_s;
        QTest::newRow("not a picture") << u"html"_s;
        QTest::newRow("not a web address") << u"file"_s;
        QTest::newRow("too large") << u"large"_s;
        QTest::newRow("refused connection") << u"refused"_s;
    }
    void failedDownloads()
    {
        QFETCH(QString, how);
        Amazon *w = open();
        // The first item's picture address starts out as a working /pics/1.png; each case spoils
        // it in one way.
        QByteArray address = m_server.url("/pics/1.png").toEncoded();
        if (how == u"missing")
            m_pictures.erase("/pics/1.png");
        else if (how == u"html")
            m_pictures["/pics/1.png"] = {200, "<html>Moved</html>", "text/html"};
        else if (how == u"file")
            address = QUrl::fromLocalFile(QDir::homePath() + u"/secret.png"_s).toEncoded();
        else if (how == u"large")
            m_pictures["/pics/1.png"] = {200, QByteArray(Amazon::maxPictureBytes + 1024, 'x'), "image/png"};
        else if (how == u"refused")
            address = "http://127.0.0.1:1/p.png";
        // A second, working item follows, to show that the failure stays in cell 1.
        m_answer = xml(replies::item(address, "$1", "$2", "T", "p", "B000000001") + items(1, 2));
        searchAndWait(w);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden());
        VST_TRY_VERIFY(!w->Fotito[2]->isHidden());
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);
        QCOMPARE(w->Imagenes[1].size(), placeholder->size());
        // The placeholder is placed by the same fit that a downloaded picture of its size would
        // get.
        const catalogue::Fit f = catalogue::fit(placeholder->size(), 100);
        QCOMPARE(windowRect(w->Fotito[1]),
                 QRect(windowRect(w->Rect_fotito[1]).topLeft() + QPoint(20, 10) + f.offset, f.size));
        QVERIFY(w->Barra_descara_foto[1]->isHidden());
        QCOMPARE(shownColour(w, 2), cellColour(2)); // the next cell is not affected
        // A local file address is never requested from the server.
        if (how == u"file")
            QCOMPARE(m_server.hits("/pics/1.png"), 0);
    }

    void progressShowsTheBar()
    {
        Amazon *w = open();
        m_answer = xml(items(1));
        searchAndWait(w);
        // Progress for cell 1: 300 of 1200 bytes shows the bar with those values.
        w->Zoquete_ReceiveProgress(1, 300, 1200);
        QVERIFY(!w->Barra_descara_foto[1]->isHidden());
        QCOMPARE(w->Barra_descara_foto[1]->maximum(), 1200);
        QCOMPARE(w->Barra_descara_foto[1]->value(), 300);
    }

    void watchdogStopsRemainingDownloads()
    {
        Amazon *w = open();
        m_answer = xml(items(3));
        // Picture 2 is held, so it is still downloading when the watchdog fires.
        m_heldPictures = {"/pics/2.png"};
        searchAndWait(w);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden() && !w->Fotito[3]->isHidden());
        VST_TRY_COMPARE(m_server.held("/pics/2.png"), 1);
        // A cell stays hidden until its picture is settled.
        QVERIFY(w->Fotito[2]->isHidden());
        w->parar->setInterval(1);
        w->parar->start();
        // The single-shot watchdog fired and is not running again.
        VST_TRY_VERIFY(!w->parar->isActive());
        // The window closed the held picture's connection.
        VST_TRY_COMPARE(m_server.dropped("/pics/2.png"), 1);
        // The pictures that came stay; the one cut off shows the placeholder.
        QCOMPARE(shownColour(w, 1), cellColour(1));
        QCOMPARE(shownColour(w, 3), cellColour(3));
        QVERIFY(!w->Fotito[2]->isHidden());
        QCOMPARE(w->Imagenes[2].size(), no_photo()->size());
        for (int i = 1; i <= 9; ++i)
            QVERIFY(w->Barra_descara_foto[i]->isHidden());
        QVERIFY(!w->Fotitos_cont->isHidden());
        // The search is over and the watchdog has fired, so the window is idle with its grid up.
        QVERIFY(isIdle(w));
    }

    // A second search abandons the first: neither its reply nor its pictures land
    // in the new cells.
    void secondSearchAbandonsTheFirst()
    {
        Amazon *w = open();
        // The first search's reply comes; its pictures are held.
        m_answer = xml(items(2, 1));
        m_heldPictures = {"/pics/1.png", "/pics/2.png"};
        searchAndWait(w);
        VST_TRY_COMPARE(m_server.held("/pics/1.png") + m_server.held("/pics/2.png"), 2);

        // The second search: its request is held too.
        m_answer.reset();
        w->buscar_txt->setText(u"coat"_s);
        w->Buscar_btn->click();
        // Starting the second search closes both picture connections of the first.
        VST_TRY_COMPARE(m_server.dropped("/pics/1.png") + m_server.dropped("/pics/2.png"), 2);
        // Cleared: nothing of the first search stays.
        for (int i = 1; i <= 2; ++i) {
            // Starting a search clears every cell: text, addresses, ASINs, and prices back to a
            // hidden "---".
            QVERIFY(w->Fotito[i]->isHidden());
            QVERIFY(w->Lista_txt[i]->isHidden());
            QCOMPARE(w->Lista_txt[i]->text(), u"---"_s);
            QVERIFY(w->Pagina_web[i].isEmpty());
            QVERIFY(w->fotito_titulo[i].isEmpty());
            QVERIFY(w->Amazon_asin[i].isEmpty());
        }
        // Stopped, then a third search, answered at once.
        VST_TRY_COMPARE(m_server.held(kSearch), 1);
        // The third search is answered at once, with items 11 and 12 and their pictures.
        m_answer = xml(items(2, 11));
        m_heldPictures.clear();
        w->Buscar_btn->click(); // reads "Stop": ends the second
        // The click on "Stop" ended the second search synchronously.
        QVERIFY(!w->isSearching());
        w->Buscar_btn->click();
        // Stop closed the second search's held request.
        VST_TRY_COMPARE(m_server.dropped(kSearch), 1);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden() && !w->Fotito[2]->isHidden());
        // The late answers of the first two land nowhere.
        m_server.release("/pics/1.png", {200, CatalogueServer::png({10, 10}, Qt::black), "image/png"});
        // Both held connections were dropped, so these releases write nothing, and the cells keep
        // items 11 and 12.
        m_server.release(kSearch, xml(items(2, 1)));
        QCoreApplication::processEvents();
        QCOMPARE(w->fotito_titulo[1], u"Item 11"_s);
        QCOMPARE(w->fotito_titulo[2], u"Item 12"_s);
        QCOMPARE(shownColour(w, 1), cellColour(11));
        QCOMPARE(shownColour(w, 2), cellColour(12));
    }

    // ---------------------------------------------------------------- result cells

    void hoverPreview_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("inFrame"); // Foto, from Rect_foto's corner
        // 1000 by 500 fits the 400-pixel preview as 400 by 200, centred 100 down, which gives (20,
        // 20 + 100). 90 by 120 is not enlarged and is centred at (20 + 155, 20 + 140).
        QTest::newRow("1000x500") << QSize(1000, 500) << QRect(20, 120, 400, 200);
        QTest::newRow("90x120 not enlarged") << QSize(90, 120) << QRect(175, 160, 90, 120);
    }
    void hoverPreview()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, inFrame);
        Amazon *w = open();
        m_answer = xml(items(1, 1, picture) + items(1, 2));
        searchAndWait(w);
        VST_TRY_VERIFY(!w->Fotito[1]->isHidden() && !w->Fotito[2]->isHidden());
        user_events::sendEnter(w->Fotito[1]);
        // Entering a cell enables the preview and fills it from that cell.
        QVERIFY(w->Foto->isEnabled());
        QCOMPARE(windowRect(w->Foto), inFrame.translated(windowRect(w->Rect_foto).topLeft()));
        QCOMPARE(w->Foto->backdrop().size(), inFrame.size());
        QCOMPARE(w->Foto_titulo_txt->text(), u"Item 1"_s);
        QCOMPARE(w->Foto_Pagina_web, u"http://127.0.0.1/detail/1"_s);
        // Leaving keeps the preview; another cell replaces it.
        user_events::sendLeave(w->Fotito[1]);
        QCOMPARE(w->Foto_titulo_txt->text(), u"Item 1"_s);
        user_events::sendEnter(w->Fotito[2]);
        QCOMPARE(w->Foto_titulo_txt->text(), u"Item 2"_s);
    }

    void clickOpensTheProductPage_data()
    {
        QTest::addColumn<QByteArray>("asin");
        QTest::addColumn<QString>("opened"); // empty: nothing
        // Only the upper-case ASIN opens a page: the product page under the catalogue base, with a
        // fixed query. Lower case, a path, no ASIN or an empty element open nothing.
        QTest::newRow("an ASIN") << QByteArray("B00ABC1234") << u"/catalogue/gp/product/B00ABC1234?alw=alcfwncskfq-14"_s;
        QTest::newRow("lower case") << QByteArray("b00abc1234") << QString();
        QTest::newRow("a path") << QByteArray("../../etc/") << QString();
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("empty element") << QByteArray("<empty>") << QString();
    }
    void clickOpensTheProductPage()
    {
        QFETCH(QByteArray, asin);
        QFETCH(QString, opened);
        Amazon *w = open();
        w->show();
        QVERIFY(vst::test::waitForExposed(w));
        m_pictures["/pics/1.png"] = {200, CatalogueServer::png({50, 50}, Qt::red), "image/png"};
        m_answer = xml(replies::item(m_server.url("/pics/1.png").toEncoded(), "$1", "$2", "T", "p", asin));
        searchAndWait(w);
        VST_TRY_VERIFY(w->Fotito[1]->isVisible());
        QTest::mouseClick(w->Fotito[1], Qt::LeftButton);
        if (opened.isEmpty()) {
            QVERIFY(m_fake->openedUrls.empty());
        } else {
            QCOMPARE(m_fake->openedUrls.size(), size_t(1));
            // The page lies under the catalogue base address, so it carries the server's port.
            QCOMPARE(m_fake->openedUrls[0].toString(), u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()) + opened);
        }
        // A click on the large preview does nothing.
        user_events::sendEnter(w->Fotito[1]);
        QTest::mouseClick(w->Foto, Qt::LeftButton);
        // The preview click adds no address to those the cell click opened.
        QCOMPARE(m_fake->openedUrls.size(), size_t(opened.isEmpty() ? 0 : 1));
    }

    void closingDestroysTheWindow()
    {
        Amazon *w = open();
        m_answer.reset();
        // Clicking Bestsellings starts a search, whose request is held.
        w->Bestsellings_btn->click();
        VST_TRY_COMPARE(m_server.held(kSearch), 1);
        QPointer<Amazon> guard(w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer clears when the window is destroyed, so closing deleted it rather than only
        // hiding it.
        QVERIFY(!guard);
        // Destroying the window closed its held request.
        VST_TRY_COMPARE(m_server.dropped(kSearch), 1);
        // A fresh one is idle with "Newest Arrivals" selected.
        Amazon *again = open();
        // A new window is made idle, with the default sort selected.
        QVERIFY(again->Arrivals_btn->isChecked());
        QVERIFY(isIdle(again));
    }
};

VESTORIA_TEST(TestAmazonWindow)
#include "tst_amazon_window.moc"
