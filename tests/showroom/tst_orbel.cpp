#include "StandinServer.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "platform/HttpSocket.h"
#include "platform/Paths.h"
#include "garments/Visor.h"
#include "platform/PictureReader.h"
#include "showroom/Orbel.h"
#include "showroom/ShowroomQuery.h"
#include "shared/BevelButton.h"
#include "shared/FittedLabel.h"
#include "shared/ui/Controls.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kQuery = u"/orbel/muestra_soft.php"_s;

// What a help tag shows: its text as the user reads it.
QString shownTag(const QWidget *w)
{
    // Help tags may carry markup. Reading them through a document fragment compares only the plain
    // text the user sees, such as the page address without its scheme.
    return QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText();
}

// The demo stores of the stand-in, by side.
struct Store {
    // The wardrobe the fixture chooses for this side: 1 for the man's store and 4 for the woman's,
    // matching the rows of the query test.
    int wardrobe;
    // sex is the value the query sends as texto_sx; name, collection and page are what the reply
    // gives for the store and its web address.
    QString sex, name, collection, page;
    // The nine item names in reply order, so the name at i - 1 belongs to cell i.
    QStringList items;
};
const Store kMan{1, u"H"_s, u"Sastreria Norte"_s, u"Northern Tailoring"_s, u"http://www.sastreria-norte.example/"_s,
                 {u"Oxford Shirt"_s, u"Harbour Suit"_s, u"Knitted Tie"_s, u"Rain Coat"_s, u"Fisherman Sweater"_s,
                  u"Flannel Trousers"_s, u"Brogue Shoes"_s, u"Bridle Belt"_s, u"Tweed Cap"_s}};
const Store kWoman{4, u"M"_s, u"Atelier Marisol"_s, u"Spring Light"_s, u"http://www.atelier-marisol.example/"_s,
                   {u"Poppy Blouse"_s, u"Sea Breeze Dress"_s, u"Terrace Skirt"_s, u"Linen Jacket"_s,
                    u"Evening Heels"_s, u"Market Handbag"_s, u"Silk Scarf"_s, u"Sun Hat"_s, u"Harbour Sandals"_s}};

} // namespace

// The showroom window against the stand-in maker's server on loopback.
class TestOrbel : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    // Started and finished around each test; chooseWardrobe sets the side the next query sends,
    // and fake records each address the program asks to open.
    WardrobeFixture w;
    // Set by init and cleared in cleanup, so no test reaches a main window left from an earlier
    // test.
    Principal *main = nullptr;

    // The window as its openers open it: made, queried, shown.
    Orbel *openShowroom()
    {
        // A second win returns the same window (builtHiddenWithItsControls checks this); the query
        // starts before the window is shown, the order its openers use.
        Orbel *o = vst::win<Orbel>();
        o->Buscar_orbel();
        o->show();
        return o;
    }

    // The server's showroom reply for a side, fetched apart from the window.
    QByteArray replyFor(const QString &sex)
    {
        // Fetches the reply outside the window, with the same query string and form body the
        // window sends, so a test can rewrite it and hand it to Orbel_http_PageReceived. Tests
        // call it before putting the "never" fault on kQuery, which would hold this fetch as well.
        const auto r = vst::test::StandinServer::fetch(
            server.url(kQuery + u"?nada=1"_s), "POST", vst::test::StandinServer::formBody({{u"texto_sx"_s, sex}}),
            "application/x-www-form-urlencoded");
        return r.body;
    }

    // The server path of an address from a reply.
    static QString pathOf(const QString &address) { return QUrl(address).path(); }

    // No query is running only when all four hold: the button reads Refresh, the wheel and the
    // status line are hidden and the watchdog is stopped.
    bool idle(const Orbel *o)
    {
        return o->Buscar_btn->text() == u"Refresh"_s && o->Rueda->isHidden() && o->conectando_txt->isHidden()
               && !o->parar->isActive();
    }

    // Waits until every cell has ended its download.
    bool cellsSettled(const Orbel *o)
    {
        // Polls until true or until waitFor gives up. A cell counts once it is shown and its
        // downloader Zoquete[i] is no longer busy.
        return vst::test::waitFor([o] {
            // Cells are numbered 1 to 9 throughout; slot 0 of these arrays is never read here.
            for (int i = 1; i <= 9; ++i)
                if (o->Fotito[i]->isHidden() || o->Zoquete[i]->isBusy())
                    return false;
            // Also requires Refresh, so a query still waiting for its reply, whose cells are all
            // hidden, never passes as settled.
            return o->Buscar_btn->text() == u"Refresh"_s;
        });
    }

    // A cell shows the placeholder when its stored picture and the picture it draws are both the
    // one shared Imagen_soon object.
    static bool isPlaceholder(const Orbel *o, int i)
    {
        // The null check stops a cell with no stored picture from matching when the placeholder
        // itself is null.
        return o->Imagenes[size_t(i)] && o->Imagenes[size_t(i)] == o->Imagen_soon
               && o->Fotito[i]->Imagen == o->Imagen_soon;
    }

private slots:
    // Runs once for the class; if the server cannot start, its error text is reported and the run
    // stops.
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        // Clears every fault left by the last test, so a "never" or status fault set there cannot
        // hold this test's query.
        QVERIFY(server.resetControls());
        server.exportEnvironment();
        w.start(1);
        // Later tests need this window: the showroom is centred over its content, and its
        // BevelButton1 opens the showroom.
        main = w.open();
        QVERIFY(main);
    }
    void cleanup()
    {
        main = nullptr;
        // main is cleared before the fixture finishes, so nothing keeps the finished window's
        // pointer.
        w.finish();
    }

    void builtHiddenWithItsControls()
    {
        // The first access builds the window without showing it and without starting a query.
        Orbel *o = vst::win<Orbel>();
        QVERIFY(o->isHidden());
        QCOMPARE(vst::win<Orbel>(), o); // one instance
        QCOMPARE(o->windowTitle(), u"Orbel Fashion Designers Virtual Showroom"_s);
        QCOMPARE(o->size(), QSize(984, 610));
        // Equal minimum and maximum sizes keep the window at its fixed 984 by 610.
        QCOMPARE(o->minimumSize(), o->maximumSize());
        QVERIFY(!(o->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(o->windowFlags() & Qt::WindowMinimizeButtonHint);

        // Expected rectangles in window coordinates. windowRect maps through any nesting of
        // panels, so a control's parent does not change what is compared.
        const struct {
            QWidget *control;
            QRect r;
        } places[] = {
            {o->Rectangle1, {0, 68, 984, 482}},        {o->Panel_miniaturas, {13, 15, 478, 535}},
            {o->Panel_foto, {500, 15, 468, 535}},      {o->Sombra_cv, {27, 572, 75, 30}},
            {o->Buscar_btn, {20, 565, 75, 30}},        {o->Rueda, {124, 576, 16, 16}},
            {o->conectando_txt, {172, 575, 295, 20}},  {o->Titulos_txt[1], {884, 594, 99, 14}},
            {o->Tienda_txt, {70, 20, 345, 28}},        {o->Coleccion_txt, {70, 46, 345, 28}},
            {o->Fotitos_cont, {20, 80, 457, 457}},     {o->Rect_espera, {27, 80, 450, 450}},
            {o->Espera_foto, {114, 231, 270, 149}},    {o->Foto, {505, 80, 457, 457}},
            {o->Foto_titulo_txt, {600, 24, 255, 55}},  {o->Marca_cv, {505, 80, 457, 457}},
            {o->Titulos_txt[2], {619, 259, 231, 49}},  {o->Titulos_txt[3], {619, 320, 231, 49}},
            {o->Rect_fotito[1], {20, 80, 147, 147}},   {o->Rect_fotito[9], {330, 390, 147, 147}},
            {o->Barra_descara_foto[1], {40, 209, 100, 10}}, {o->Barra_descara_foto[6], {350, 364, 100, 10}},
            {o->Fotito[1], {29, 82, 127, 127}},        {o->Fotito[5], {184, 237, 127, 127}},
            {o->Fotito[6], {342, 239, 127, 127}},      {o->Fotito[7], {36, 392, 127, 127}},
            {o->Fotito[9], {339, 392, 127, 127}},
        };
        // The cells checked, 1, 5, 6, 7 and 9, cover the grid's corners and centre; the two frames
        // and bars do the same for the other controls.
        for (const auto &p : places)
            QCOMPARE(vst::layout::windowRect(p.control), p.r);
        // The cells lie in the grid container, each in its frame.
        for (int i = 1; i <= 9; ++i) {
            // Each cell carries its own index, which its mouse handlers use, as in
            // Fotito_MouseEnter(2) below.
            QCOMPARE(o->Fotito[i]->Index, i);
            QCOMPARE(o->Fotito[i]->parentWidget(), o->Rect_fotito[i]);
            QVERIFY(o->Fotitos_cont->isAncestorOf(o->Fotito[i]));
            QVERIFY(o->Fotito[i]->isHidden());
            QVERIFY(o->Barra_descara_foto[i]->isHidden());
            QCOMPARE(o->Fotito[i]->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(o->Marca_cv->cursor().shape(), Qt::PointingHandCursor);
        const QList<QObject *> order = o->children();
        // Siblings created earlier stack lower, so the shadow has to come before the button to be
        // drawn beneath it.
        QVERIFY(order.indexOf(o->Sombra_cv) < order.indexOf(o->Buscar_btn));

        // After its Open handler: the waiting page, the item page, nothing running.
        QCOMPARE(o->Panel_miniaturas->value(), 1);
        // The pages of Panel_foto as these tests use them: 0 is the item view, 1 the brand and 2
        // the titles.
        QCOMPARE(o->Panel_foto->value(), 0);
        QVERIFY(!o->Foto->isEnabled());
        QVERIFY(o->Marca_cv->isEnabled());
        QVERIFY(o->Rueda->isHidden());
        QVERIFY(o->conectando_txt->isHidden());
        QVERIFY(o->Foto_titulo_txt->isHidden());
        QVERIFY(o->Buscar_btn->isEnabled());
        QCOMPARE(o->Buscar_btn->text(), u"Refresh"_s);
        QVERIFY(!o->parar->isActive());
        // The watchdog fires once, 30 seconds after a query starts, and is idle until then.
        QVERIFY(o->parar->isSingleShot());
        QCOMPARE(o->parar->interval(), 30000);
        QVERIFY(!o->Orbel_http->isBusy());
        QCOMPARE(o->Titulos_txt[1]->text(), u"Vestoria"_s);
        QCOMPARE(o->Titulos_txt[2]->text(), u"ORBEL"_s);
        QCOMPARE(o->Titulos_txt[3]->text(), u"Fashion Designers\nVirtual Showroom"_s);
        // The placeholder is there before any query.
        QVERIFY(o->Imagen_soon);
        // It exists before any query, so a cell whose download fails can always share it.
        QCOMPARE(o->Imagen_soon->size(), QSize(640, 640));
        // Names from a reply are never read as rich text.
        for (const QLabel *l : {o->Tienda_txt, o->Coleccion_txt, o->Foto_titulo_txt, o->conectando_txt})
            QCOMPARE(l->textFormat(), Qt::PlainText);

        // Centred over the main window's content.
        const QRect over(main->content()->mapToGlobal(QPoint(0, 0)), main->content()->size());
        // centredOver takes the main window's content rectangle in global coordinates and the
        // showroom's fixed size.
        QCOMPARE(o->geometry().topLeft(), showroom::centredOver(over, QSize(984, 610)));

        // Closed, it goes; the next one is new, with empty fields.
        o->Tienda_webpage = u"x"_s;
        // Setting a field first shows that the next window does not inherit it.
        QVERIFY(o->close());
        // Closing only schedules deletion. Flushing deferred deletes removes the window now, so
        // find returns null and the next win builds a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Orbel>());
        Orbel *again = vst::win<Orbel>();
        QVERIFY(again->Tienda_webpage.isEmpty());
        QCOMPARE(again->Panel_miniaturas->value(), 1);
    }

    void theQueryCarriesTheWardrobesSide_data()
    {
        QTest::addColumn<int>("wardrobe");
        QTest::addColumn<QString>("sex");
        QTest::newRow("a man's wardrobe") << 1 << u"H"_s;
        QTest::newRow("a woman's wardrobe") << 4 << u"M"_s;
    }
    void theQueryCarriesTheWardrobesSide()
    {
        QFETCH(int, wardrobe);
        QFETCH(QString, sex);
        w.chooseWardrobe(wardrobe);
        // "never" makes the server hold the query unanswered, so the waiting state stays on screen
        // to be inspected.
        QVERIFY(server.setFault(kQuery, u"never"_s));
        Orbel *o = openShowroom();

        // Waiting: the waiting page and the titles, Stop, the wheel and the status line.
        QCOMPARE(o->Panel_miniaturas->value(), 1);
        QCOMPARE(o->Panel_foto->value(), 2);
        QCOMPARE(o->Buscar_btn->text(), u"Stop"_s);
        QVERIFY(o->Buscar_btn->isEnabled());
        QVERIFY(!o->Rueda->isHidden());
        QVERIFY(!o->conectando_txt->isHidden());
        QCOMPARE(o->conectando_txt->text(), u"Connecting with Vestoria Orbel server..."_s);
        // The watchdog starts with the query and runs while the reply is held.
        QVERIFY(o->parar->isActive());

        // Retried until the server holds the request, because the window sends it asynchronously.
        VST_TRY_COMPARE(server.heldRequests(kQuery), 1);
        const QJsonObject last = server.lastRequest(kQuery);
        QCOMPARE(last.value(u"method"_s).toString(), u"POST"_s);
        // The form fields arrive as name and value pairs; exactly one pair is expected, texto_sx
        // with the wardrobe's side.
        QCOMPARE(last.value(u"fields"_s).toArray(), QJsonArray{QJsonValue(QJsonArray{u"texto_sx"_s, sex})});
        const QJsonArray query = last.value(u"queryFields"_s).toArray();
        QCOMPARE(query.size(), 1);
        QCOMPARE(query.at(0).toArray().at(0).toString(), u"nada"_s);
        // The nada value varies from query to query, so only its form is checked.
        const QString nada = query.at(0).toArray().at(1).toString();
        bool number = false;
        const int n = nada.toInt(&number);
        QVERIFY(number && n >= 0 && n <= 9999);
        // A number must read back unchanged: "42" passes, while "0042" parses to 42 but fails this
        // compare.
        QCOMPARE(QString::number(n), nada); // no leading zeros
    }

    void theReplyFillsTheShowroom_data()
    {
        QTest::addColumn<bool>("man");
        QTest::newRow("man") << true;
        QTest::newRow("woman") << false;
    }
    void theReplyFillsTheShowroom()
    {
        QFETCH(bool, man);
        const Store &s = man ? kMan : kWoman;
        w.chooseWardrobe(s.wardrobe);
        Orbel *o = openShowroom();
        // Cells settle before the brand may have arrived, so the brand page is awaited on its own.
        QVERIFY(cellsSettled(o));
        VST_TRY_COMPARE(o->Panel_foto->value(), 1); // the brand came

        // The reply does not stop the watchdog (theWatchdogCutsSlowPictures), so it may still be
        // counting here.
        QVERIFY(idle(o) || o->parar->isActive()); // the watchdog may still count
        QCOMPARE(o->Panel_miniaturas->value(), 0);
        QCOMPARE(o->Tienda_txt->text(), s.name);
        QCOMPARE(o->Coleccion_txt->text(), s.collection);
        QCOMPARE(o->Tienda_webpage, s.page);
        const QString tag = s.page.mid(7);
        for (int i = 1; i <= 9; ++i) {
            QCOMPARE(o->fotito_titulo[size_t(i)], s.items.at(i - 1));
            QCOMPARE(o->Pagina_web[size_t(i)], s.page);
            QVERIFY(!isPlaceholder(o, i));
            // Kept at the size of the large view, the largest it is shown at.
            QCOMPARE(o->Imagenes[size_t(i)]->size(), QSize(450, 450));
            QVERIFY(o->Fotito[i]->isEnabled());
            QVERIFY(o->Barra_descara_foto[i]->isHidden());
            QCOMPARE(shownTag(o->Fotito[i]), tag);
            // Drawn fitted into the cell with its shadow: the picture's corner is opaque.
            QCOMPARE(o->Fotito[i]->backdrop().size(), QSize(127, 127));
        }
        QVERIFY(o->Marca_cv->Imagen && o->Marca_cv->Imagen != o->Imagen_soon);
        // 600 wide fitted to 450 scales by 0.75, so 450 high becomes 337.5, stored as 337.
        QCOMPARE(o->Marca_cv->Imagen->size(), QSize(450, 337)); // 600 by 450, fitted
        QCOMPARE(shownTag(o->Marca_cv), tag);
        // The downloads went into the showroom's own files.
        QVERIFY(QFile::exists(Orbel::itemFile(1)));
        QVERIFY(QFile::exists(Orbel::brandFile()));
        // Item files lie under the run's temporary folder; compared through QDir so the path has
        // no trailing slash before the added one.
        QVERIFY(Orbel::itemFile(1).startsWith(QDir(vst::paths::runTemp()).path() + u"/"_s));
    }

    void hoverLeaveAndClick()
    {
        w.chooseWardrobe(4);
        Orbel *o = openShowroom();
        // Enter, leave and click events are sent only after the window is on screen.
        QVERIFY(vst::test::waitForExposed(o));
        QVERIFY(cellsSettled(o));
        VST_TRY_COMPARE(o->Panel_foto->value(), 1);

        user_events::sendEnter(o->Fotito[5]);
        QCOMPARE(o->Panel_foto->value(), 0);
        QVERIFY(o->Foto->isEnabled());
        QVERIFY(!o->Foto_titulo_txt->isHidden());
        // Cell 5 shows the fifth name, at index 4.
        QCOMPARE(o->Foto_titulo_txt->text(), kWoman.items.at(4));
        QCOMPARE(o->Foto->Imagen, o->Imagenes[5]);
        QCOMPARE(o->Foto->backdrop().size(), QSize(457, 457));

        // Within the grid the item stays; leaving the grid shows the brand.
        user_events::sendEnter(o->Fotito[2]);
        QCOMPARE(o->Foto_titulo_txt->text(), kWoman.items.at(1));
        // Leaving the grid container, not a single cell, brings back the brand; moving between
        // cells keeps the item view.
        user_events::sendLeave(o->Fotitos_cont);
        QCOMPARE(o->Panel_foto->value(), 1);
        user_events::sendEnter(o->Fotito[9]);
        QCOMPARE(o->Panel_foto->value(), 0);

        // A click on a cell or on the brand opens the designer's page; the large view is no link.
        w.fake->openedUrls.clear();
        QTest::mouseClick(o->Fotito[3], Qt::LeftButton);
        QCOMPARE(w.fake->openedUrls.size(), size_t(1));
        QCOMPARE(w.fake->openedUrls.back(), QUrl(kWoman.page));
        // The count stays at 1: clicking the large view opened nothing.
        QTest::mouseClick(o->Foto, Qt::LeftButton);
        QCOMPARE(w.fake->openedUrls.size(), size_t(1));
        // Brings up the brand page directly, so the click lands on a visible Marca_cv.
        o->Panel_foto->setValue(1);
        QTest::mouseClick(o->Marca_cv, Qt::LeftButton);
        QCOMPARE(w.fake->openedUrls.size(), size_t(2));
        QCOMPARE(w.fake->openedUrls.back(), QUrl(kWoman.page));
    }

    void aPageThatIsNoWebAddressIsNotOpened()
    {
        QByteArray body = replyFor(u"M"_s);
        QVERIFY(server.setFault(kQuery, u"never"_s));
        Orbel *o = openShowroom();
        // The reply is rewritten after the window's own query is held, so every cell and the brand
        // carry a file address instead of the page.
        body.replace(kWoman.page.toUtf8(), "file:///etc/passwd");
        o->Orbel_http_PageReceived(body);
        QVERIFY(cellsSettled(o));
        QCOMPARE(shownTag(o->Fotito[1]), u"/etc/passwd"_s);
        QTest::mouseClick(o->Fotito[1], Qt::LeftButton);
        // Called directly, as the brand page is not the one showing.
        o->Marca_cv_MouseDown();
        // Neither the cell click nor the brand handler asked to open the address.
        QVERIFY(w.fake->openedUrls.empty());
    }

    void aFailedItemShowsThePlaceholder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("error status") << u"status"_s;
        QTest::newRow("not a picture") << u"notxml"_s;
    }
    void aFailedItemShowsThePlaceholder()
    {
        QFETCH(QString, mode);
        const showroom::Reply reply = showroom::readReply(replyFor(u"H"_s));
        // fotos is zero-based, so fotos[2] is cell 3's picture; each mode makes that one download
        // fail, with 404 as its status.
        QVERIFY(server.setFault(pathOf(reply.fotos[2]), mode, 0, 404));
        Orbel *o = openShowroom();
        QVERIFY(cellsSettled(o));

        QVERIFY(isPlaceholder(o, 3));
        QVERIFY(!o->Fotito[3]->isHidden());
        QVERIFY(!o->Fotito[3]->isEnabled());
        QVERIFY(o->Fotito[3]->toolTip().isEmpty());
        // The 640-pixel placeholder, fitted: 120 by 120 at the cell's top left.
        const QImage shown = o->Fotito[3]->backdrop().composed();
        // (60, 20) lies inside the fitted placeholder; (0, 0) is its opaque corner, and (126, 126)
        // is in the transparent margin beyond it.
        QCOMPARE(shown.pixelColor(60, 20), QColor(240, 216, 166));
        QCOMPARE(qAlpha(shown.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(shown.pixel(126, 126)), 0);
        // The other cells are unaffected by cell 3's failure.
        for (int i : {1, 2, 4, 9})
            QVERIFY(!isPlaceholder(o, i));
        // Hovering shows the placeholder with the item's name; a click opens nothing.
        user_events::sendEnter(o->Fotito[3]);
        // Hovering a failed cell puts the placeholder in the large view but keeps the item's own
        // name as the title.
        QCOMPARE(o->Foto->Imagen, o->Imagen_soon);
        QCOMPARE(o->Foto_titulo_txt->text(), kMan.items.at(2));
        w.fake->openedUrls.clear();
        QTest::mouseClick(o->Fotito[3], Qt::LeftButton);
        QVERIFY(w.fake->openedUrls.empty());
    }

    void repliesWithCellsMissing_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QList<QByteArray>>("removed"); // elements taken out of the reply
        QTest::addColumn<QList<QByteArray>>("emptied"); // elements left empty
        QTest::addColumn<QList<int>>("placeholders");
        QTest::addColumn<bool>("names");
        QTest::newRow("no collection for this side")
            << u"X"_s << QList<QByteArray>() << QList<QByteArray>() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << false;
        QTest::newRow("fewer than nine items")
            << u"M"_s << QList<QByteArray>{"item7_foto_url", "item8_foto_url", "item9_foto_url", "item9_nombre"}
            << QList<QByteArray>() << QList<int>{7, 8, 9} << true;
        QTest::newRow("an empty picture address")
            << u"M"_s << QList<QByteArray>() << QList<QByteArray>{"item3_foto_url"} << QList<int>{3} << true;
    }
    void repliesWithCellsMissing()
    {
        QFETCH(QString, sex);
        QFETCH(QList<QByteArray>, removed);
        QFETCH(QList<QByteArray>, emptied);
        QFETCH(QList<int>, placeholders);
        QFETCH(bool, names);
        QByteArray body = replyFor(sex);
        QVERIFY(server.setFault(kQuery, u"never"_s)); // the window's own query stays out
        Orbel *o = openShowroom();
        // Removed elements are taken out whole; emptied ones are taken out and then put back as
        // empty elements.
        for (const QByteArray &e : removed + emptied) {
            const qsizetype from = body.indexOf("<" + e + ">");
            const qsizetype to = body.indexOf("</" + e + ">");
            QVERIFY(from >= 0 && to > from);
            // The closing tag is e.size() + 3 characters long; for "item3_foto_url" (14) that is
            // 17, so the removal runs from the opening '<' through the closing '>'.
            body.remove(from, to + e.size() + 3 - from);
            if (emptied.contains(e))
                body.insert(from, "<" + e + "/>");
        }
        o->Orbel_http_PageReceived(body);

        QVERIFY(cellsSettled(o));
        QCOMPARE(o->Panel_miniaturas->value(), 0);
        // With no names the store line stays empty.
        QCOMPARE(o->Tienda_txt->text(), names ? kWoman.name : QString());
        for (int i = 1; i <= 9; ++i) {
            QCOMPARE(isPlaceholder(o, i), placeholders.contains(i));
            QCOMPARE(o->Fotito[i]->isEnabled(), !placeholders.contains(i));
        }
        if (!names) {
            // No brand to fetch: the titles stay, the brand view has the placeholder.
            QVERIFY(!o->Descarga_marca_http->isBusy());
            QCOMPARE(o->Panel_foto->value(), 2);
            QCOMPARE(o->Marca_cv->Imagen, o->Imagen_soon);
        }
        // Usable: Refresh asks again.
        QVERIFY(server.resetControls());
        QTest::mouseClick(o->Buscar_btn, Qt::LeftButton);
        // Refresh on an idle window starts a query, which turns the button into Stop.
        QCOMPARE(o->Buscar_btn->text(), u"Stop"_s);
    }

    // Long names are drawn smaller until they fit their boxes, never cut.
    void longNamesFitTheirBoxes()
    {
        QByteArray body = replyFor(u"M"_s);
        QVERIFY(server.setFault(kQuery, u"never"_s)); // the window's own query stays out
        Orbel *o = openShowroom();
        const QString store = u"Atelier Marisol de la Costa Brava y las Islas Baleares, Moda de Autor"_s;
        const QString collection = u"Spring Light, Summer Breeze and the Long Evenings by the Harbour 2027"_s;
        const QString item = u"Sea Breeze Dress in washed linen with mother-of-pearl buttons, a sash and "
                             u"two deep pockets, lined"_s;
        body.replace(kWoman.name.toUtf8(), store.toUtf8());
        body.replace(kWoman.collection.toUtf8(), collection.toUtf8());
        body.replace(kWoman.items[1].toUtf8(), item.toUtf8());
        o->Orbel_http_PageReceived(body);
        QVERIFY(cellsSettled(o));
        QCOMPARE(o->Tienda_txt->text(), store);
        QCOMPARE(o->Coleccion_txt->text(), collection);

        // Measures the text at the size the label actually draws it, which may be smaller than its
        // font's size.
        auto fitsOneLine = [](QLabel *l) {
            QFont f = l->font();
            f.setPixelSize(static_cast<FittedLabel *>(l)->shownPixelSize());
            return QFontMetrics(f).horizontalAdvance(l->text()) <= l->contentsRect().width();
        };
        // Store names are drawn at 20 pixels when they fit, as the short name below shows, so this
        // long one must be drawn smaller.
        QVERIFY(static_cast<FittedLabel *>(o->Tienda_txt)->shownPixelSize() < 20);
        QVERIFY(fitsOneLine(o->Tienda_txt));
        QVERIFY(fitsOneLine(o->Coleccion_txt));
        // A short name keeps its size.
        o->Tienda_txt->setText(kWoman.name);
        QCOMPARE(static_cast<FittedLabel *>(o->Tienda_txt)->shownPixelSize(), 20);

        o->Fotito_MouseEnter(2);
        auto *title = static_cast<FittedLabel *>(o->Foto_titulo_txt);
        QCOMPARE(title->text(), item);
        QVERIFY(title->shownPixelSize() < 18);
        QFont f = title->font();
        f.setPixelSize(title->shownPixelSize());
        const QRect box = title->contentsRect();
        // A rectangle of the box's width and ample height, with word wrap, measures the space the
        // wrapped title needs; it must fit within the box both ways.
        const QRect used = QFontMetrics(f).boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, item);
        QVERIFY(used.height() <= box.height() && used.width() <= box.width());
    }

    void aReplyThatIsNoShowroomEndsTheQuery_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("not XML") << u"notxml"_s;
        QTest::newRow("HTTP error") << u"status"_s;
    }
    void aReplyThatIsNoShowroomEndsTheQuery()
    {
        QFETCH(QString, mode);
        // The same fault, at status 500, breaks the showroom query itself rather than one picture.
        QVERIFY(server.setFault(kQuery, mode, 0, 500));
        Orbel *o = openShowroom();
        VST_TRY_VERIFY(idle(o));
        // A failed query leaves the window on the waiting page with every cell hidden.
        QCOMPARE(o->Panel_miniaturas->value(), 1); // still the waiting page
        QCOMPARE(o->Panel_foto->value(), 2);
        for (int i = 1; i <= 9; ++i)
            QVERIFY(o->Fotito[i]->isHidden());

        // Refresh works once the server answers again.
        QVERIFY(server.resetControls());
        QTest::mouseClick(o->Buscar_btn, Qt::LeftButton);
        QVERIFY(cellsSettled(o));
        // The first data row's wardrobe, chosen in init, is the man's, so the store shown is the
        // man's.
        QCOMPARE(o->Tienda_txt->text(), kMan.name);
    }

    void aSilentServerIsStoppedByTheWatchdog()
    {
        QVERIFY(server.setFault(kQuery, u"never"_s));
        Orbel *o = vst::win<Orbel>();
        // Shortened before the query starts, so the watchdog fires almost at once.
        o->parar->setInterval(1); // the watchdog, shortened
        o->Buscar_orbel();
        o->show();
        VST_TRY_VERIFY(idle(o));
        // The query is abandoned, so a late answer finds nothing waiting for it.
        QVERIFY(!o->Orbel_http->isBusy()); // its answer, if it ever comes, is dropped
        QCOMPARE(o->Panel_miniaturas->value(), 1);
        QVERIFY(o->Buscar_btn->isEnabled());

        QVERIFY(server.resetControls());
        // Restores the normal period before Refresh, so the next query is not cut as well.
        o->parar->setInterval(Orbel::pararPeriod);
        QTest::mouseClick(o->Buscar_btn, Qt::LeftButton);
        QVERIFY(cellsSettled(o));
        QCOMPARE(o->Tienda_txt->text(), kMan.name);
    }

    void stopEndsTheQuery()
    {
        QVERIFY(server.setFault(kQuery, u"never"_s));
        Orbel *o = openShowroom();
        QCOMPARE(o->Buscar_btn->text(), u"Stop"_s);
        QTest::mouseClick(o->Buscar_btn, Qt::LeftButton);
        // Stop takes effect at once, with no waiting.
        QVERIFY(idle(o));
        QVERIFY(!o->Orbel_http->isBusy());
        QCOMPARE(o->Panel_miniaturas->value(), 1);
        QCOMPARE(o->Panel_foto->value(), 2);
    }

    void theWatchdogCutsSlowPictures()
    {
        const showroom::Reply reply = showroom::readReply(replyFor(u"H"_s));
        // fotos[3] is cell 4's picture, held forever while the other cells load.
        QVERIFY(server.setFault(pathOf(reply.fotos[3]), u"never"_s));
        Orbel *o = openShowroom();
        // The reply has been handled and the first and last cells are shown, while cell 4 is still
        // waiting.
        VST_TRY_VERIFY(o->Buscar_btn->text() == u"Refresh"_s && !o->Fotito[9]->isHidden() && !o->Fotito[1]->isHidden());
        VST_TRY_COMPARE(server.heldRequests(pathOf(reply.fotos[3])), 1);
        QVERIFY(o->Zoquete[4]->isBusy());
        QVERIFY(o->parar->isActive()); // the reply does not stop the watchdog
        // Changing the interval of a running QTimer restarts it, so the watchdog now fires almost
        // at once.
        o->parar->setInterval(1);      // restarts it, shortened
        VST_TRY_VERIFY(!o->parar->isActive());
        QVERIFY(!o->Zoquete[4]->isBusy());
        // The watchdog stops the held download and gives cell 4 the placeholder, hiding its
        // progress bar; cells that landed keep their pictures.
        QVERIFY(isPlaceholder(o, 4));
        QVERIFY(o->Barra_descara_foto[4]->isHidden());
        QVERIFY(!isPlaceholder(o, 1));
    }

    void aNewQueryDropsTheOldBrand()
    {
        const showroom::Reply man = showroom::readReply(replyFor(u"H"_s));
        // The brand's picture is held, so its download stays busy after the cells settle.
        QVERIFY(server.setFault(pathOf(man.marca), u"never"_s));
        Orbel *o = openShowroom();
        QVERIFY(cellsSettled(o));
        VST_TRY_COMPARE(server.heldRequests(pathOf(man.marca)), 1);
        QVERIFY(o->Descarga_marca_http->isBusy());

        // The watchdog leaves the brand coming.
        o->parar_Action();
        QVERIFY(idle(o));
        QVERIFY(o->Descarga_marca_http->isBusy());
        // A new query does not: the old store's brand never lands on the new one.
        w.chooseWardrobe(4);
        o->Buscar_orbel();
        // A new query stops the old brand's download and puts the placeholder in the brand view
        // before any reply.
        QVERIFY(!o->Descarga_marca_http->isBusy());
        QCOMPARE(o->Marca_cv->Imagen, o->Imagen_soon);
        QVERIFY(cellsSettled(o));
        VST_TRY_COMPARE(o->Panel_foto->value(), 1);
        QCOMPARE(o->Tienda_txt->text(), kWoman.name);
        // The new brand, 600 by 450, arrives fitted as 450 by 337.
        QCOMPARE(o->Marca_cv->Imagen->size(), QSize(450, 337)); // 600 by 450, fitted
    }

    void aSecondQueryAbandonsTheFirst()
    {
        QVERIFY(server.setFault(kQuery, u"never"_s));
        Orbel *o = openShowroom();
        VST_TRY_COMPARE(server.heldRequests(kQuery), 1);
        w.chooseWardrobe(4);
        // A second query while the first is held: the window keeps a query busy and the server
        // holds two requests.
        o->Buscar_orbel();
        QVERIFY(o->Orbel_http->isBusy());
        VST_TRY_COMPARE(server.heldRequests(kQuery), 2);
        // Releasing both answers the man's query too, but only the woman's reply, the second, is
        // shown.
        QVERIFY(server.resetControls()); // both are answered now
        QVERIFY(cellsSettled(o));
        QCOMPARE(o->Tienda_txt->text(), kWoman.name);
        QCOMPARE(o->fotito_titulo[1], kWoman.items.at(0));
    }

    void theMainWindowsButtonOpensTheShowroom()
    {
        QVERIFY(!vst::find<Orbel>());
        QCOMPARE(main->BevelButton1->text(), u"Orbel"_s);
        QTest::mouseClick(main->BevelButton1, Qt::LeftButton);
        Orbel *o = vst::find<Orbel>();
        QVERIFY(o);
        QVERIFY(o->isVisible());
        QVERIFY(cellsSettled(o));
        // The button's query sends the side of the wardrobe chosen at that moment.
        QCOMPARE(server.lastField(kQuery, u"texto_sx"_s), u"H"_s);
        QCOMPARE(o->Tienda_txt->text(), kMan.name);

        // Pressed again, with the other side's wardrobe: the same window asks again.
        w.chooseWardrobe(4);
        // Pressing the button again reuses the open window and sends a new query with the new
        // side.
        QTest::mouseClick(main->BevelButton1, Qt::LeftButton);
        QCOMPARE(vst::find<Orbel>(), o);
        QCOMPARE(o->Buscar_btn->text(), u"Stop"_s);
        QVERIFY(cellsSettled(o));
        QCOMPARE(server.lastField(kQuery, u"texto_sx"_s), u"M"_s);
        QCOMPARE(o->Tienda_txt->text(), kWoman.name);

        // A minimised showroom comes back when the button is pressed.
        o->showMinimized();
        QVERIFY(o->isMinimized());
        // The same press restores a minimised window as well as querying again.
        QTest::mouseClick(main->BevelButton1, Qt::LeftButton);
        QCOMPARE(vst::find<Orbel>(), o);
        QVERIFY(!o->isMinimized());
        QVERIFY(o->isVisible());
        QVERIFY(cellsSettled(o));
    }

    // The showroom's downloads decode on threads of the showroom's own: with two
    // of its decodes held and seven more queued behind them, a photo opened in the
    // Viewer meanwhile still comes at once.
    void theViewerDoesNotWaitBehindTheShowroom()
    {
        Orbel *o = vst::win<Orbel>();
        o->show();
        const QDir folder(vst::test::homeDir());
        QImage item(800, 600, QImage::Format_RGB32);
        item.fill(Qt::darkCyan);
        // Nine item files and one larger photo for the viewer, written to the test's home folder.
        for (int i = 1; i <= 9; ++i)
            QVERIFY(item.save(folder.filePath(u"item%1.jpg"_s.arg(i)), "JPEG"));
        QImage photo(1200, 900, QImage::Format_RGB32);
        photo.fill(Qt::darkMagenta);
        const QString viewed = folder.filePath(u"viewed.jpg"_s);
        QVERIFY(photo.save(viewed, "JPEG"));

        // Counts every decode that starts; the first two block on gate.
        std::atomic<int> decodes{0};
        QSemaphore gate;
        vst::picture_reader::testing::setBeforeDecode([&] {
            if (decodes++ < 2)
                gate.acquire();
        });
        // Runs on every exit from the test, so threads held at the gate are let go and their
        // pictures are landed even when a check fails.
        const auto letGo = qScopeGuard([&] {
            vst::picture_reader::testing::setBeforeDecode({});
            // Releases exactly the two decodes that took the gate.
            gate.release(2);
            user_events::landPictures();
        });
        for (int i = 1; i <= 9; ++i)
            o->Zoquete_DownloadComplete(i, 200, folder.filePath(u"item%1.jpg"_s.arg(i)));
        // Two decodes are blocked and the other seven are queued behind them.
        VST_TRY_COMPARE(decodes.load(), 2);

        Visor *v = vst::win<Visor>();
        v->loadPictureFile(viewed);
        VST_TRY_VERIFY(!v->isLoadingPicture());
        // 1200 by 900 fitted to 640 wide scales by 0.533, giving 640 by 480.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 480));
        // The third decode is the viewer's; the showroom's seven have still not started.
        QCOMPARE(decodes.load(), 3); // the showroom's seven still wait for its two
        for (int i = 1; i <= 9; ++i)
            QVERIFY(!o->Imagenes[size_t(i)]);
    }
};

VESTORIA_TEST(TestOrbel)
#include "tst_orbel.moc"
