/*
 * Runs the weather window Clima and the main window's weather line against a loopback HTTP server
 * that is started once for the whole test case. Before each test, init resets the server's faults,
 * exports its address to the environment and opens a main window through WardrobeFixture. It then
 * stops that window's weather timer and clears its line and the three saved weather settings, so
 * no timer or earlier test interferes. Tests choose a country through App().Clima_pais, show Clima
 * via vst::win and wait for its city list. They then compare what the windows show with what the
 * server recorded, or with the fault it was given through setFault.
 */
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "online/Clima.h"
#include "online/WeatherText.h"
#include "shared/BevelButton.h"
#include "shared/ui/ProgressWheel.h"

#include <QComboBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// These are the endpoint paths the server keys its records by; lastField, setFault and
// heldRequests take one of them to pick either the city-list endpoint or the current-weather
// endpoint.
const QString kCities = u"/weather/globalweather.asmx/GetCitiesByCountry"_s;
const QString kWeather = u"/weather/globalweather.asmx/GetWeather"_s;

} // namespace

// The weather window and the main window's weather line against the stand-in
// weather service on loopback.
class TestWeatherServer : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;
    // Set in init and cleared in cleanup, so it points at a window only while the fixture holds
    // one open.
    Principal *main = nullptr;

    // Copies each item's text in order, so comparing the result also checks the order of the box.
    QStringList rows(const QComboBox *box) const
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    bool citiesShown(Clima *c)
    {
        // The list counts as shown once the progress wheel is hidden and confirm is enabled.
        // waitFor polls until that holds or its time runs out, and callers pass the result to
        // QVERIFY.
        return vst::test::waitFor([c] { return c->Rueda->isHidden() && c->Confirmar_btn->isEnabled(); });
    }

    // The station's temperature as the service reports it, in whole Fahrenheit.
    int reportedFahrenheit(const QString &city, const QString &country)
    {
        // Asks the server directly, outside any window, so the expected number comes from the same
        // reply the windows will read.
        const QUrl url = weather::currentWeatherUrl(server.weatherUrl(), city, country);
        const auto reply = vst::test::StandinServer::fetch(url);
        const weather::Reading r = weather::readWeather(reply.body, QString(), u"F"_s);
        const QString line = r.line;
        // "<sky> <number> º"
        return line.section(u' ', -2, -2).toInt();
    }

    Clima *chooseCountry(const QString &country)
    {
        // Stored before the window is fetched and shown, so the city request it sends is for this
        // country.
        App().Clima_pais = country;
        Clima *c = vst::win<Clima>();
        c->show();
        return c;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        QVERIFY(server.resetControls());
        server.exportEnvironment();
        w.start(1);
        main = w.open();
        QVERIFY(main);
        // Stopped so the main window's own weather request cannot land during a test;
        // theMainWindowsLineAfterItsTimer restarts it on purpose.
        main->Reloj_clima->stop();
        main->Clima_txt->clear();
        App().Clima_pais.clear();
        App().Clima_ciudad.clear();
        App().Clima_grados.clear();
    }
    void cleanup()
    {
        main = nullptr;
        w.finish();
    }

    // Every country the window offers has stations at the service.
    void everyCountryHasStations()
    {
        // Asks for every country in the list, including those no other test uses, and requires a
        // 200 answer and a non-empty list for each.
        for (const QString &country : weather::countries()) {
            const auto reply = vst::test::StandinServer::fetch(weather::cityListUrl(server.weatherUrl(), country));
            QCOMPARE(reply.status, 200);
            const std::optional<QStringList> names = weather::cityNames(reply.body);
            QVERIFY2(names && !names->isEmpty(), qPrintable(country));
        }
    }

    void aCountrysCitiesFillTheBox()
    {
        // The saved city is in lower case, yet the box selects Sevilla San Pablo, so matching the
        // saved city ignores case.
        App().Clima_ciudad = u"sevilla san pablo"_s;
        Clima *c = chooseCountry(u"Spain"_s);
        QVERIFY(citiesShown(c));
        // The names come back in alphabetical order.
        QCOMPARE(rows(c->Ciudad_cb), QStringList({u"Barcelona El Prat"_s, u"Madrid Barajas"_s,
                                                  u"Palma de Mallorca Son San Juan"_s, u"Sevilla San Pablo"_s,
                                                  u"Valencia Manises"_s}));
        QCOMPARE(c->Ciudad_cb->currentText(), u"Sevilla San Pablo"_s);
        QCOMPARE(server.lastField(kCities, u"CountryName"_s), u"Spain"_s);

        c->Paises_cb->setCurrentIndex(c->Paises_cb->findText(u"United Kingdom"_s));
        QVERIFY(citiesShown(c));
        QVERIFY(rows(c->Ciudad_cb).contains(u"London Heathrow"_s));
        // Blanks in the country become underscores in the request field.
        QCOMPARE(server.lastField(kCities, u"CountryName"_s), u"United_Kingdom"_s);
    }

    void confirmStoresAndShowsTheWeather_data()
    {
        QTest::addColumn<int>("unitRow");
        QTest::addColumn<bool>("celsius");
        QTest::newRow("Fahrenheit") << 0 << false;
        QTest::newRow("Celsius") << 1 << true;
    }
    void confirmStoresAndShowsTheWeather()
    {
        QFETCH(int, unitRow);
        QFETCH(bool, celsius);
        const int f = reportedFahrenheit(u"Bern Belp"_s, u"Switzerland"_s);
        // Celsius rows expect the conversion of the same Fahrenheit reading the server gives.
        const int shown = celsius ? weather::celsius(f) : f;

        Clima *c = chooseCountry(u"Switzerland"_s);
        QVERIFY(citiesShown(c));
        c->Ciudad_cb->setCurrentIndex(c->Ciudad_cb->findText(u"Bern Belp"_s));
        c->Grados_cb->setCurrentIndex(unitRow);
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);

        VST_TRY_VERIFY(!main->Clima_txt->text().isEmpty());
        // The line ends with a blank, the number and U+00BA, which serves as the degree mark.
        QVERIFY2(main->Clima_txt->text().endsWith(u' ' + QString::number(shown) + u" \u00BA"_s),
                 qPrintable(main->Clima_txt->text()));
        QCOMPARE(c->Clima_txt->text(), main->Clima_txt->text());
        QVERIFY(c->Rueda->isHidden());
        QCOMPARE(server.lastField(kWeather, u"CityName"_s), u"Bern_Belp"_s);
        QCOMPARE(server.lastField(kWeather, u"CountryName"_s), u"Switzerland"_s);
        // The choice is also written to the configuracion table as the country, the city and the
        // unit letter.
        QCOMPARE(w.onFile(u"select clima_pais || '|' || clima_ciudad || '|' || clima_grados from configuracion"_s),
                 QStringList{u"Switzerland|Bern Belp|"_s + (celsius ? u"C"_s : u"F"_s)});
    }

    void theMainWindowsLineAfterItsTimer()
    {
        App().Clima_pais = u"Chile"_s;
        App().Clima_ciudad = u"Santiago Pudahuel"_s;
        App().Clima_grados = u"C"_s;
        const int f = reportedFahrenheit(App().Clima_ciudad, App().Clima_pais);
        // Restarted with one millisecond; the line must fill while the weather window stays
        // hidden.
        main->Reloj_clima->start(1); // the same single shot, sooner
        VST_TRY_VERIFY(
            main->Clima_txt->text().endsWith(u' ' + QString::number(weather::celsius(f)) + u" \u00BA"_s));
        QVERIFY(vst::find<Clima>()->isHidden());
    }

    void failuresAskForAnotherStation_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("fault");
        QTest::newRow("a station the service does not know") << u"Nowhere Field"_s << QString();
        QTest::newRow("a reply that is not XML") << u"Bern Belp"_s << u"notxml"_s;
        QTest::newRow("an HTTP error") << u"Bern Belp"_s << u"status"_s;
    }
    void failuresAskForAnotherStation()
    {
        QFETCH(QString, city);
        QFETCH(QString, fault);
        // Only rows with a fault name set one on the weather endpoint. The unknown-station row
        // relies on the server's ordinary reply for a city it lacks.
        if (!fault.isEmpty())
            QVERIFY(server.setFault(kWeather, fault, 0, 500));
        main->Clima_txt->setText(u"before"_s);
        App().Clima_pais = u"Switzerland"_s;
        App().Clima_ciudad = city;
        Clima *c = vst::win<Clima>();
        c->Buscar_clima();
        // Every failure ends the same way: the weather window asks for another station, the main
        // line is emptied rather than kept, and the wheel is hidden.
        VST_TRY_COMPARE(c->Clima_txt->text(), u"Please select other nearly airport"_s);
        QCOMPARE(main->Clima_txt->text(), QString());
        QVERIFY(c->Rueda->isHidden());
        // The weather window still works: its city list came.
        VST_TRY_VERIFY(c->Ciudad_cb->count() > 0);
    }

    void aCityListThatIsNotXml()
    {
        // The fault goes on the city-list endpoint, so the window made below gets a reply that is
        // not XML.
        QVERIFY(server.setFault(kCities, u"notxml"_s));
        // Opening the main window made the weather window hidden, and its city list
        // may have been answered before the fault was set: start from a fresh window.
        if (Clima *early = vst::find<Clima>())
            early->close();
        QVERIFY(!vst::find<Clima>());
        Clima *c = chooseCountry(u"Spain"_s);
        // Once the request ends, the box is still empty and confirm stays disabled.
        VST_TRY_VERIFY(!c->Ciudad_http->isBusy());
        QCOMPARE(c->Ciudad_cb->count(), 0);
        QVERIFY(!c->Confirmar_btn->isEnabled());
    }

    void aSilentServerLeavesBothWindowsUsable()
    {
        Clima *c = chooseCountry(u"Spain"_s);
        QVERIFY(citiesShown(c));
        // The never fault holds the weather request without answering; heldRequests counts it.
        QVERIFY(server.setFault(kWeather, u"never"_s));
        main->Clima_txt->setText(u"kept"_s);
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(server.heldRequests(kWeather), 1);
        // The main line is cleared when the request goes out, not when an answer arrives.
        QVERIFY(main->Clima_txt->text().isEmpty());
        QVERIFY(c->close());
        // Delivers pending deferred deletions, so the closed window is destroyed before a new one
        // is asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the fault and the held request, so the fresh window's city list is answered
        // normally.
        QVERIFY(server.resetControls());
        Clima *again = chooseCountry(u"Spain"_s);
        QVERIFY(citiesShown(again));
    }
};

VESTORIA_TEST(TestWeatherServer)
#include "tst_weather_server.moc"
