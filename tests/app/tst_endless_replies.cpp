// Every kind of page the program asks a server for, answered by a server whose
// reply never ends (plain, or a gzip stream of zeros): the size limit ends the
// exchange, on its window's failure path, and the process grows by far less than
// was streamed.

#include "EndlessServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "amazon/Amazon.h"
#include "designer/Tienda.h"
#include "online/Actualizador.h"
#include "online/Blog.h"
#include "online/Clima.h"
#include "online/Cuentenos.h"
#include "platform/HttpSocket.h"
#include "showroom/Orbel.h"
#include "shared/BevelButton.h"
#include "shared/ui/ProgressWheel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using vst::test::EndlessServer;

namespace {

// Ceiling on resident-memory growth during one exchange: 50 * 1024 * 1024 = 52,428,800 bytes. Any
// growth at or past it fails the row.
constexpr qint64 kGrowthBound = 50 * 1024 * 1024;

// One value for each kind of request tested. Rows store it as an int, and endlessReply casts it
// back to choose the window and the action.
enum Page {
    CityList,
    Weather,
    UpdateCheck,
    DesignerLogin,
    DesignerAccount,
    DesignerCollection,
    DesignerCollectionSave,
    Catalogue,
    Showroom,
    ForumPost,
    Feedback,
};

// Whether none of a window's sockets has an exchange running.
bool allIdle(const QObject *window)
{
    for (const vst::HttpSocket *s : window->findChildren<vst::HttpSocket *>())
        if (s->isBusy())
            return false;
    return true;
}

} // namespace

// Each row opens a fresh main window, points the services at an endless server and has one window
// start a request. It then checks that every error from that window's sockets is TooLarge, that
// memory stays under kGrowthBound and that the window shows its failure state.
class TestEndlessReplies : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    // Set by init for each row and cleared in cleanup; the weather row reads the main window's
    // weather text through it.
    Principal *main = nullptr;

private slots:
    // With no application proxy, requests go straight to the local endless server.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void init()
    {
        w.start(1);
        main = w.openHeld();
        QVERIFY(main);
    }
    // Runs after every row, even one whose checks failed, so the fixture is torn down and
    // closeServiceAddresses runs whatever the outcome.
    void cleanup()
    {
        main = nullptr;
        w.finish();
        vst::test::closeServiceAddresses();
    }

    void endlessReply_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("gzip");
        // Literal tags: each row is an entry of its own (tests/CMakeLists.txt).
        QTest::newRow("weather city list") << int(CityList) << false;
        QTest::newRow("weather city list, gzip") << int(CityList) << true;
        QTest::newRow("weather") << int(Weather) << false;
        QTest::newRow("weather, gzip") << int(Weather) << true;
        QTest::newRow("update check") << int(UpdateCheck) << false;
        QTest::newRow("update check, gzip") << int(UpdateCheck) << true;
        QTest::newRow("designer login") << int(DesignerLogin) << false;
        QTest::newRow("designer login, gzip") << int(DesignerLogin) << true;
        QTest::newRow("designer account") << int(DesignerAccount) << false;
        QTest::newRow("designer account, gzip") << int(DesignerAccount) << true;
        QTest::newRow("designer collection") << int(DesignerCollection) << false;
        QTest::newRow("designer collection, gzip") << int(DesignerCollection) << true;
        QTest::newRow("designer collection save") << int(DesignerCollectionSave) << false;
        QTest::newRow("designer collection save, gzip") << int(DesignerCollectionSave) << true;
        QTest::newRow("catalogue") << int(Catalogue) << false;
        QTest::newRow("catalogue, gzip") << int(Catalogue) << true;
        QTest::newRow("showroom") << int(Showroom) << false;
        QTest::newRow("showroom, gzip") << int(Showroom) << true;
        QTest::newRow("forum post") << int(ForumPost) << false;
        QTest::newRow("forum post, gzip") << int(ForumPost) << true;
        QTest::newRow("feedback") << int(Feedback) << false;
        QTest::newRow("feedback, gzip") << int(Feedback) << true;
    }
    void endlessReply()
    {
        QFETCH(int, page);
        QFETCH(bool, gzip);
        // The gzip rows check that a compressed stream of zeros also ends with TooLarge, as a
        // plain body does.
        EndlessServer endless(gzip ? EndlessServer::Body::Gzip : EndlessServer::Body::Plain);
        QVERIFY(endless.listening());
        // Points the three service addresses at the endless server, each under its own path.
        qputenv("VESTORIA_MAKER_URL", endless.url(u"/"_s).toEncoded());
        qputenv("VESTORIA_CATALOGUE_URL", endless.url(u"/catalogue/"_s).toEncoded());
        qputenv("VESTORIA_WEATHER_URL", endless.url(u"/weather/"_s).toEncoded());

        // The window first (made, not yet asking), then the measure, then the exchange.
        QWidget *window = nullptr;
        std::function<void()> ask;
        std::function<bool()> failurePath;
        // Each case fills the window's inputs, sets ask to start the exchange and sets failurePath
        // to recognise the window after a failed one. Cases that build their window here set
        // window. CityList and UpdateCheck build theirs inside ask, so those windows are looked up
        // afterwards.
        switch (Page(page)) {
        case CityList: {
            // Made here, the window asks this server; one the main window's weather
            // timer made has asked another already.
            QVERIFY(!vst::find<Clima>());
            App().Clima_pais = u"Switzerland"_s;
            ask = [] { vst::win<Clima>(); }; // asks for the saved country's cities
            failurePath = [] {
                Clima *c = vst::find<Clima>();
                return c->Ciudad_cb->count() == 0 && !c->Confirmar_btn->isEnabled();
            };
            break;
        }
        case Weather: {
            App().Clima_pais = u"Switzerland"_s;
            App().Clima_ciudad = u"Basel"_s;
            // Filled beforehand, so the later emptiness check shows that the failed lookup cleared
            // the main window's weather text.
            main->Clima_txt->setText(u"before"_s);
            ask = [] { vst::win<Clima>()->Buscar_clima(); };
            failurePath = [this] {
                return vst::find<Clima>()->Clima_txt->text() == u"Please select other nearly airport"_s
                       && main->Clima_txt->text().isEmpty();
            };
            break;
        }
        case UpdateCheck:
            // Opened from the menu: opening asks for the description, and the
            // window in front of the user has no watchdog.
            ask = [] {
                Actualizador *a = vst::win<Actualizador>();
                a->show();
                a->Espera->stop();
            };
            failurePath = [] {
                const Actualizador *a = vst::find<Actualizador>();
                return a && a->Rueda->isHidden() && a->Mensaje_txt->text() == Actualizador::unreadableText();
            };
            break;
        case DesignerLogin:
        case DesignerAccount:
        case DesignerCollection:
        case DesignerCollectionSave: {
            Tienda *t = vst::win<Tienda>();
            window = t;
            t->User_name_txt->setText(u"ana"_s);
            t->Password_txt->setText(u"s3cret"_s);
            if (page == DesignerLogin) {
                ask = [t] { t->Loguear_tienda(); };
                failurePath = [t] { return t->Rueda->isHidden() && t->Login_tienda_btn->isEnabled(); };
            } else if (page == DesignerAccount) {
                ask = [t] { t->Abm_tienda(); };
                failurePath = [t] { return t->Rueda->isHidden() && t->abm_tienda_btn->isEnabled(); };
            } else {
                // The two collection pages share one failure state and differ only in the call
                // that starts them.
                ask = [t, page] {
                    if (page == DesignerCollection)
                        t->Loguea_coleccion();
                    else
                        t->Abm_coleccion();
                };
                failurePath = [t] { return t->Rueda_colecciones->isHidden() && t->login_coleccion_btn->isEnabled(); };
            }
            break;
        }
        case Catalogue: {
            Amazon *a = vst::win<Amazon>();
            window = a;
            a->buscar_txt->setText(u"coat"_s);
            ask = [a] {
                a->Buscar_btn->click();
                a->parar->stop(); // only the limit may end the exchange
            };
            failurePath = [a] { return !a->isSearching() && a->Rueda->isHidden() && a->Buscar_btn->text() == u"Search"_s; };
            break;
        }
        case Showroom: {
            Orbel *o = vst::win<Orbel>();
            window = o;
            ask = [o] {
                o->Buscar_orbel();
                o->parar->stop();
            };
            failurePath = [o] { return o->Rueda->isHidden(); };
            break;
        }
        case ForumPost: {
            App().Nick_name = u"tester"_s;
            App().Nick_password = u"s3cret"_s;
            Blog *b = vst::win<Blog>();
            window = b;
            b->Mensaje_txt->setPlainText(u"hello"_s);
            ask = [b] {
                b->mandar_btn_Action();
                b->Reloj_parar->stop();
            };
            // An answer that is not the expected one is left to the watchdog.
            failurePath = [b] { return !b->Rueda->isHidden() && !b->mandar_btn->isEnabled(); };
            break;
        }
        case Feedback: {
            Cuentenos *c = vst::win<Cuentenos>();
            window = c;
            c->Mensaje_txt->setPlainText(u"hello"_s);
            ask = [c] {
                c->mandar_btn_Action();
                c->Reloj->stop();
            };
            // As with the forum post, a failed exchange leaves the wheel shown and the send button
            // disabled.
            failurePath = [c] { return !c->Rueda->isHidden() && !c->mandar_btn->isEnabled(); };
            break;
        }
        }

        // Measured after the window exists but before the request, so building the window does not
        // count as growth.
        const qint64 before = vst::test::residentBytes();
        QVERIFY(before > 0);
        ask();
        if (!window) {
            if (page == UpdateCheck)
                window = vst::find<Actualizador>();
            else
                window = vst::find<Clima>();
        }
        QVERIFY(window);
        // Fails the row if no exchange has started, since otherwise the idle wait below would pass
        // at once.
        QVERIFY(!allIdle(window));
        // How the window's exchanges end: a window's failure path looks the same
        // after the page deadline as after the size limit, which is what is tested.
        std::vector<std::unique_ptr<QSignalSpy>> errors;
        // The spies are attached after ask, when the window's sockets exist.
        for (vst::HttpSocket *s : window->findChildren<vst::HttpSocket *>())
            errors.push_back(std::make_unique<QSignalSpy>(s, &vst::HttpSocket::error));
        // First wait until the server has seen at least one request, then until every socket of
        // the window is idle.
        VST_TRY_VERIFY(endless.requests() >= 1);
        VST_TRY_VERIFY(allIdle(window));
        QList<int> endings;
        for (const auto &spy : errors)
            for (const QList<QVariant> &error : *spy)
                endings << error.at(0).toInt();
        QVERIFY(!endings.isEmpty());
        // Every recorded error must be TooLarge; any other code means something other than the
        // size limit ended an exchange.
        QCOMPARE(endings, QList<int>(endings.size(), vst::HttpSocket::TooLarge));
        const qint64 growth = vst::test::residentBytes() - before;
        qInfo("resident growth %lld KB; %lld KB sent on the wire", growth / 1024, endless.bytesSent() / 1024);
        // Growth is checked against the bound, and the line above logs the bytes streamed for
        // comparison.
        QVERIFY2(growth < kGrowthBound, qPrintable(u"grew by %1 bytes"_s.arg(growth)));
        // Checked last, once every exchange has ended, so the window has finished its failure
        // handling.
        QVERIFY(failurePath());
    }
};

VESTORIA_TEST(TestEndlessReplies)
#include "tst_endless_replies.moc"
