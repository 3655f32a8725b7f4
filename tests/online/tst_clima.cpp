/*
 * Runs the weather window against a ReplyServer made fresh for each test. The server's address is
 * passed through VESTORIA_WEATHER_URL, and the server records every request target. Opening a
 * Clima window asks GetCitiesByCountry for the saved country. The reply fills Ciudad_cb, hides the
 * Rueda wheel and enables Confirm. Confirm stores country, city and unit in App() and the
 * configuracion table, empties the main window's line, and asks GetWeather. The result is then
 * written to both windows. init stops the main window's timer and clears the saved weather
 * settings, so every request a test sees comes from its own steps.
 */
#include "ReplyServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"
#include "WeatherReplies.h"

#include "online/Clima.h"
#include "online/WeatherText.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QComboBox>
#include <QTest>

using namespace Qt::StringLiterals;
namespace replies = weather_replies;


class TestClima : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    // Made in init and reset in cleanup after the fixture finishes, so answers and recorded
    // targets never carry over between tests.
    std::unique_ptr<ReplyServer> server;
    // Set from the fixture's main window in init and cleared in cleanup.
    Principal *main = nullptr;

    // The weather window, created as the main window's timer or the menu does.
    Clima *openWindow()
    {
        // vst::win alone leaves the window hidden, as the layout test checks, so it is shown here
        // by hand.
        Clima *c = vst::win<Clima>();
        c->show();
        return c;
    }

    // Waits for the city list of a country to be shown.
    bool citiesShown(Clima *c)
    {
        // A hidden wheel together with an enabled Confirm marks a filled city list; the result is
        // false if that does not happen before waitFor gives up.
        return vst::test::waitFor([c] { return c->Rueda->isHidden() && c->Confirmar_btn->isEnabled(); });
    }

    void serveCities(const QStringList &names)
    {
        // The reply always lists cities for Switzerland, whatever country was asked. The test that
        // switches to another country shows the window uses the list all the same.
        server->answer("/GetCitiesByCountry", {200, replies::cities(u"Switzerland"_s, names)});
    }

private slots:
    void init()
    {
        server = std::make_unique<ReplyServer>();
        QVERIFY(server->listening());
        // Every weather and city request is built on this base. The test for an unreachable
        // service changes it later on purpose.
        qputenv("VESTORIA_WEATHER_URL", server->base().toEncoded());
        w.start(1);
        main = w.open();
        QVERIFY(main);
        main->Reloj_clima->stop(); // each test fetches when it means to
        // With nothing saved, the window falls back to its defaults: Argentina as the country and
        // the F row as the unit.
        main->Clima_txt->clear();
        App().Clima_pais.clear();
        App().Clima_ciudad.clear();
        App().Clima_grados.clear();
    }
    void cleanup()
    {
        main = nullptr;
        w.finish();
        server.reset();
        vst::test::closeServiceAddresses();
    }

    void layout()
    {
        Clima *c = vst::win<Clima>();
        QVERIFY(c->isHidden()); // created hidden
        QCOMPARE(c->windowTitle(), u"Weather"_s);
        QCOMPARE(c->size(), QSize(500, 250));
        QCOMPARE(c->minimumSize(), c->maximumSize());
        QVERIFY(!(c->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Centred on the main screen.
        QCOMPARE(c->pos(), QPoint((1440 - 500) / 2, (900 - 250) / 2));

        // Window coordinates for each control. Negative values, such as Modelo_cv at x -104 or
        // Rectangle1 at y -1, put part of the control outside the window's edge.
        const struct {
            QWidget *control;
            QRect r;
        } places[] = {
            {c->Rectangle1, {141, -1, 110, 251}},  {c->Modelo_cv, {-104, 0, 340, 250}},
            {c->Sombra_cv[4], {183, 170, 50, 22}}, {c->Sombra_cv[3], {183, 116, 250, 22}},
            {c->Sombra_cv[2], {183, 66, 250, 22}}, {c->Sombra_cv[1], {360, 169, 75, 30}},
            {c->Ciudad_cb, {177, 110, 250, 20}},   {c->Paises_cb, {177, 60, 250, 20}},
            {c->Confirmar_btn, {353, 162, 75, 30}}, {c->Rueda, {296, 169, 16, 16}},
            {c->Titulo_txt[1], {177, 7, 250, 20}}, {c->Clima_txt, {176, 211, 250, 20}},
            {c->Grados_cb, {177, 163, 50, 20}},    {c->Titulo_txt[2], {333, 34, 95, 20}},
            {c->Titulo_txt[3], {330, 91, 96, 17}},
        };
        for (const auto &p : places)
            QCOMPARE(vst::layout::windowRect(p.control), p.r);
        // Unlike the other controls, this shadow's parent is the drawing, not the window.
        QCOMPARE(c->Sombra_cv[4]->parentWidget(), c->Modelo_cv);
        // Each shadow lies beneath its control.
        const QList<QObject *> order = c->children();
        QVERIFY(order.indexOf(c->Sombra_cv[3]) < order.indexOf(c->Ciudad_cb));
        QVERIFY(order.indexOf(c->Sombra_cv[1]) < order.indexOf(c->Confirmar_btn));

        QCOMPARE(c->Confirmar_btn->text(), u"Confirm"_s);
        QVERIFY(!c->Confirmar_btn->isEnabled());
        QVERIFY(!c->Rueda->isHidden()); // the city list of the opening is on its way
        QCOMPARE(c->Titulo_txt[1]->text(), u"Select your nearly airport"_s);
        QCOMPARE(c->Titulo_txt[2]->text(), u"Country"_s);
        QCOMPARE(c->Titulo_txt[3]->text(), u"City"_s);
        QVERIFY(c->Clima_txt->text().isEmpty());
        // Both weather lines are plain text, so markup in a report is shown as written (see
        // theSkyIsShownAsPlainText).
        QCOMPARE(c->Clima_txt->textFormat(), Qt::PlainText);
        QCOMPARE(main->Clima_txt->textFormat(), Qt::PlainText);

        QStringList countries;
        for (int i = 0; i < c->Paises_cb->count(); ++i)
            countries << c->Paises_cb->itemText(i);
        // The countries appear in the same order as weather::countries().
        QCOMPARE(countries, weather::countries());
        QCOMPARE(c->Grados_cb->count(), 2);
        // Row 0 is F and row 1 is C; confirmStoresAndFetches relies on this to pick its unit.
        QCOMPARE(c->Grados_cb->itemText(0), u"F \u00BA"_s);
        QCOMPARE(c->Grados_cb->itemText(1), u"C \u00BA"_s);
        // The wardrobe is a man's: his drawing.
        QCOMPARE(c->Modelo_cv->backdrop().composed(), responsabilidad()->composed());
    }

    // A saved country is trimmed and matched without regard to case. An empty or unknown one falls
    // back to Argentina. Blanks in the name become underscores in the query argument.
    void openingAsksForTheSavedCountrysCities_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("nothing saved") << QString() << u"Argentina"_s << QByteArray("Argentina");
        QTest::newRow("lower case, leading blank") << u" spain"_s << u"Spain"_s << QByteArray("Spain");
        QTest::newRow("blanks inside") << u"United Arab Emirates"_s << u"United Arab Emirates"_s
                                       << QByteArray("United_Arab_Emirates");
        QTest::newRow("not in the list") << u"Atlantis"_s << u"Argentina"_s << QByteArray("Argentina");
    }
    void openingAsksForTheSavedCountrysCities()
    {
        QFETCH(QString, saved);
        QFETCH(QString, shown);
        QFETCH(QByteArray, argument);
        App().Clima_pais = saved;
        Clima *c = vst::win<Clima>();
        QCOMPARE(c->Paises_cb->currentText(), shown);
        // Exactly one request, made while the window is still hidden: the city list is asked for
        // when the window is created.
        VST_TRY_COMPARE(server->targetsOf("/GetCitiesByCountry").size(), 1);
        QCOMPARE(server->targetsOf("/GetCitiesByCountry").first(),
                 "/weather/globalweather.asmx/GetCitiesByCountry?CountryName=" + argument);
    }

    void citiesFillTheBoxSortedWithTheSavedOneSelected()
    {
        // " Bern " is trimmed and the list sorted, and the saved "bern" still selects "Bern".
        serveCities({u"Zurich"_s, u" Bern "_s, u"Basel"_s});
        App().Clima_pais = u"Switzerland"_s;
        App().Clima_ciudad = u"bern"_s;
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QStringList rows;
        for (int i = 0; i < c->Ciudad_cb->count(); ++i)
            rows << c->Ciudad_cb->itemText(i);
        QCOMPARE(rows, QStringList({u"Basel"_s, u"Bern"_s, u"Zurich"_s}));
        QCOMPARE(c->Ciudad_cb->currentText(), u"Bern"_s);

        // Another country empties the box, disables Confirm and asks again.
        App().Clima_ciudad = u"Geneva"_s;
        c->Paises_cb->setCurrentIndex(c->Paises_cb->findText(u"Saint Kitts and Nevis"_s));
        // The box is emptied, Confirm disabled and the wheel shown at once, before the new reply
        // arrives.
        QCOMPARE(c->Ciudad_cb->count(), 0);
        QVERIFY(!c->Confirmar_btn->isEnabled());
        QVERIFY(!c->Rueda->isHidden());
        QVERIFY(citiesShown(c));
        QCOMPARE(c->Ciudad_cb->currentText(), u"Basel"_s); // the saved one is not there: the first
        QCOMPARE(server->targetsOf("/GetCitiesByCountry").last(),
                 QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Saint_Kitts_and_Nevis"));
    }

    void aCityListThatIsNotXmlLeavesTheBoxEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain text") << 200 << QByteArray("Server was unable to process request.");
        QTest::newRow("http error") << 500 << QByteArray("<html><body>Internal error<br></body></html>");
    }
    void aCityListThatIsNotXmlLeavesTheBoxEmpty()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->answer("/GetCitiesByCountry", {status, body});
        Clima *c = openWindow();
        // Waits until the single city request has finished, so the empty box is the result of the
        // reply and not of a wait.
        VST_TRY_VERIFY(!c->Ciudad_http->isBusy() && server->targets.size() == 1);
        QCOMPARE(c->Ciudad_cb->count(), 0);
        QVERIFY(!c->Confirmar_btn->isEnabled());
        QVERIFY(!c->Rueda->isHidden());
        // The unit cannot enable Confirm without cities.
        c->Grados_cb->setCurrentIndex(1);
        QVERIFY(!c->Confirmar_btn->isEnabled());
        // Choosing a country again asks again.
        serveCities({u"Basel"_s});
        // Row 3 is an arbitrary country; any change of country makes a new request.
        c->Paises_cb->setCurrentIndex(3);
        QVERIFY(citiesShown(c));
        QCOMPARE(c->Ciudad_cb->count(), 1);
    }

    // "C" and "c" choose the C row; every other value, including an empty one and "K", chooses the
    // F row.
    void savedUnitSelectsItsRow_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("row");
        QTest::newRow("C") << u"C"_s << u"C \u00BA"_s;
        QTest::newRow("lower-case c") << u"c"_s << u"C \u00BA"_s;
        QTest::newRow("F") << u"F"_s << u"F \u00BA"_s;
        QTest::newRow("empty") << QString() << u"F \u00BA"_s;
        QTest::newRow("other") << u"K"_s << u"F \u00BA"_s;
    }
    void savedUnitSelectsItsRow()
    {
        QFETCH(QString, saved);
        QFETCH(QString, row);
        App().Clima_grados = saved;
        QCOMPARE(vst::win<Clima>()->Grados_cb->currentText(), row);
    }

    // The report "14 F (-10 C)" gives 14 for the F row and -10 for the C row. The sky is placed
    // before the number, as in "partly cloudy 14 º".
    void confirmStoresAndFetches_data()
    {
        QTest::addColumn<int>("unitRow");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("line");
        QTest::newRow("Fahrenheit") << 0 << u"F"_s << u"partly cloudy 14 \u00BA"_s;
        QTest::newRow("Celsius") << 1 << u"C"_s << u"partly cloudy -10 \u00BA"_s;
    }
    void confirmStoresAndFetches()
    {
        QFETCH(int, unitRow);
        QFETCH(QString, stored);
        QFETCH(QString, line);
        serveCities({u"Zurich"_s, u"Bern Belp"_s});
        server->answer("/GetWeather", {200, replies::report(u"partly cloudy"_s, u"14 F (-10 C)"_s)});
        App().Clima_pais = u"United Kingdom"_s;
        // A line already in place, so the check right after the click shows that Confirm empties
        // it.
        main->Clima_txt->setText(u"earlier weather"_s);
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        // The blank in "Bern Belp" becomes an underscore in the GetWeather query checked at the
        // end.
        c->Ciudad_cb->setCurrentIndex(c->Ciudad_cb->findText(u"Bern Belp"_s));
        c->Grados_cb->setCurrentIndex(unitRow);
        QVERIFY(c->Confirmar_btn->isEnabled());

        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        QVERIFY(main->Clima_txt->text().isEmpty()); // emptied at once
        QVERIFY(!c->Rueda->isHidden());
        QCOMPARE(App().Clima_pais, u"United Kingdom"_s);
        QCOMPARE(App().Clima_ciudad, u"Bern Belp"_s);
        QCOMPARE(App().Clima_grados, stored);
        // The three stored fields are joined with "|", for example "United Kingdom|Bern Belp|F".
        QCOMPARE(w.onFile(u"select clima_pais || '|' || clima_ciudad || '|' || clima_grados from configuracion"_s),
                 QStringList{u"United Kingdom|Bern Belp|"_s + stored});
        QVERIFY(w.fake->messages.isEmpty());

        VST_TRY_COMPARE(main->Clima_txt->text(), line);
        QCOMPARE(c->Clima_txt->text(), line);
        QVERIFY(c->Rueda->isHidden());
        // Confirm is disabled again once the fetch is done; choosing another unit re-enables it,
        // as repliesWithoutWeather shows.
        QVERIFY(!c->Confirmar_btn->isEnabled());
        QVERIFY(c->isVisible()); // the window stays open
        QCOMPARE(server->targetsOf("/GetWeather"),
                 QList<QByteArray>{"/weather/globalweather.asmx/GetWeather?CityName=Bern_Belp&CountryName=United_Kingdom"});
    }

    void aFailedSaveIsReportedAndTheWeatherFetched()
    {
        // The trigger aborts every update of configuracion, so the save fails. App() still takes
        // the city, and the fetch still runs.
        w.exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON configuracion BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        serveCities({u"Basel"_s});
        server->answer("/GetWeather", {200, replies::report(u"clear"_s, u"50 F"_s)});
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        QCOMPARE(w.fake->messages, QStringList{u"¡ERROR! ¡No se pudo actualizar la configuracion!"_s});
        QCOMPARE(App().Clima_ciudad, u"Basel"_s);
        // No unit is saved, so the F row applies and "50 F" becomes "clear 50 º".
        VST_TRY_COMPARE(main->Clima_txt->text(), u"clear 50 \u00BA"_s);
    }

    // The first four replies leave the main line empty. A well-formed report with no usable fields
    // instead puts an invitation there.
    void repliesWithoutWeather_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("mainLine");
        QTest::newRow("station not known") << 200 << replies::notFound() << QString();
        // 300 bytes of "x": long, but not XML.
        QTest::newRow("not XML") << 200 << QByteArray(300, 'x') << QString();
        QTest::newRow("http error") << 500
                                    << QByteArray("<html><head><title>500</title></head><body><h1>Internal Server "
                                                  "Error</h1><p>Try later.</p><br></body></html>")
                                    << QString();
        QTest::newRow("short body") << 200 << QByteArray("<a/>") << QString();
        QTest::newRow("a report with nothing usable")
            << 200 << replies::wrap(u"<?xml version=\"1.0\"?><CurrentWeather><Status>x</Status></CurrentWeather>"_s)
            << u"Click here to set weather"_s;
    }
    void repliesWithoutWeather()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, mainLine);
        serveCities({u"Basel"_s});
        server->answer("/GetWeather", {status, body});
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        // The window says the same thing for every row; only the main line differs.
        VST_TRY_COMPARE(c->Clima_txt->text(), u"Please select other nearly airport"_s);
        QCOMPARE(main->Clima_txt->text(), mainLine);
        QVERIFY(c->Rueda->isHidden());
        QVERIFY(!c->Confirmar_btn->isEnabled());
        // Both windows stay usable: another unit enables Confirm again.
        c->Grados_cb->setCurrentIndex(1);
        QVERIFY(c->Confirmar_btn->isEnabled());
    }

    void theSkyIsShownAsPlainText()
    {
        serveCities({u"Basel"_s});
        // The XML entities decode to "<b>hot</b>", which must then show as written and not as bold
        // text.
        server->answer("/GetWeather", {200, replies::report(u"&#60;b&#62;hot&#60;/b&#62;"_s, u"99 F"_s)});
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(main->Clima_txt->text(), u"<b>hot</b> 99 \u00BA"_s);
        QCOMPARE(main->Clima_txt->textFormat(), Qt::PlainText);
        QCOMPARE(c->Clima_txt->textFormat(), Qt::PlainText);
    }

    void noStationSavedInvitesTheUser()
    {
        App().Clima_ciudad.clear();
        App().Clima_pais = u"Chile"_s;
        Clima *c = vst::win<Clima>();
        // Called directly with no city saved: the main line invites the user, and no request
        // starts.
        c->Buscar_clima();
        QCOMPARE(main->Clima_txt->text(), u"Press here to set weather"_s);
        QVERIFY(!c->Clima_http->isBusy());
    }

    void confirmWithoutACityAsksNothing()
    {
        // An empty list, so Confirm stores an empty city and never asks GetWeather.
        serveCities({}); // a country without stations
        App().Clima_ciudad = u"Basel"_s;
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QCOMPARE(c->Ciudad_cb->count(), 0);
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        QCOMPARE(App().Clima_ciudad, QString());
        QCOMPARE(main->Clima_txt->text(), u"Press here to set weather"_s);
        QVERIFY(c->Rueda->isHidden());
        QVERIFY(!c->Clima_http->isBusy());
        QVERIFY(server->targetsOf("/GetWeather").isEmpty());
    }

    // Unlike an empty city, a city of blanks is still asked for. Both values are trimmed, giving
    // "CityName=&CountryName=Chile".
    void aStationOfBlanksIsStillAsked()
    {
        App().Clima_ciudad = u"   "_s;
        App().Clima_pais = u" Chile "_s;
        vst::win<Clima>()->Buscar_clima();
        VST_TRY_COMPARE(server->targetsOf("/GetWeather").size(), 1);
        QCOMPARE(server->targetsOf("/GetWeather").first(),
                 QByteArray("/weather/globalweather.asmx/GetWeather?CityName=&CountryName=Chile"));
    }

    void aServiceThatCannotBeReachedSaysSo()
    {
        serveCities({u"Basel"_s});
        main->Clima_txt->setText(u"before"_s);
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        // Changed after the city list has arrived, so only the weather request goes to the new
        // address. This also shows the base is read at the moment Confirm fetches.
        qputenv("VESTORIA_WEATHER_URL", "http://127.0.0.1:9/weather/"); // nothing listens there
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(c->Clima_txt->text(), u"The weather service could not be reached."_s);
        // The line emptied by Confirm stays empty when the service cannot be reached.
        QCOMPARE(main->Clima_txt->text(), QString());
        QVERIFY(c->Rueda->isHidden());
        QVERIFY(!c->Clima_http->isBusy());
    }

    void aSilentServerLeavesBothWindowsUsable()
    {
        serveCities({u"Basel"_s});
        // This answer leaves the GetWeather request unanswered, as the busy check below shows.
        server->answer("/GetWeather", {200, {}, true});
        main->Clima_txt->setText(u"kept"_s);
        Clima *c = openWindow();
        QVERIFY(citiesShown(c));
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(server->targetsOf("/GetWeather").size(), 1);
        QVERIFY(c->Clima_http->isBusy());
        QVERIFY(main->Clima_txt->text().isEmpty());
        QVERIFY(!c->Rueda->isHidden());
        // Closing the window stops the wheel and the wait; a new window works.
        QVERIFY(c->close());
        // The closed window is deleted later, not at once; flushing deferred deletes lets
        // vst::find confirm that it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Clima>());
        Clima *again = openWindow();
        QVERIFY(citiesShown(again));
        // Confirm had already saved Basel, so the new window selects it from the list.
        QCOMPARE(again->Ciudad_cb->currentText(), u"Basel"_s);
    }
};

VESTORIA_TEST(TestClima)
#include "tst_clima.moc"
