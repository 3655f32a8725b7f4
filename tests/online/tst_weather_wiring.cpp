#include "ReplyServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"
#include "WeatherReplies.h"

#include "app/MenuBar1.h"
#include "online/Clima.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "wardrobes/Sex.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(weather_replies::Encoding)


// How the weather reaches the main window: its one-second timer, a click on its
// weather line, the "Set Weather" menu item and the wardrobe switch.
class TestWeatherWiring : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    std::unique_ptr<ReplyServer> server;

private slots:
    void init()
    {
        server = std::make_unique<ReplyServer>();
        QVERIFY(server->listening());
        qputenv("VESTORIA_WEATHER_URL", server->base().toEncoded());
        server->answer("/GetCitiesByCountry", {200, weather_replies::cities(u"Chile"_s, {u"Santiago"_s})});
        w.start(1);
    }
    void cleanup()
    {
        w.finish();
        server.reset();
        vst::test::closeServiceAddresses();
    }

    void theMainWindowShowsTheSavedStationsWeatherAfterItsTimer_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("line");
        QTest::newRow("Fahrenheit") << u"F"_s << u"clear 50 \u00BA"_s;
        QTest::newRow("Celsius") << u"C"_s << u"clear 10 \u00BA"_s;
    }
    void theMainWindowShowsTheSavedStationsWeatherAfterItsTimer()
    {
        QFETCH(QString, unit);
        QFETCH(QString, line);
        server->answer("/GetWeather", {200, weather_replies::report(u"clear"_s, u"50 F (10 C)"_s)});
        // As start-up loads them from the settings row.
        App().Clima_pais = u"Chile"_s;
        App().Clima_ciudad = u"Santiago Pudahuel"_s;
        App().Clima_grados = unit;

        Principal *main = vst::win<Principal>();
        QVERIFY(main->Reloj_clima->isActive());
        QVERIFY(!vst::find<Clima>());
        main->Reloj_clima->start(1); // the same single shot, sooner
        VST_TRY_COMPARE(main->Clima_txt->text(), line);
        QCOMPARE(server->targetsOf("/GetWeather"),
                 QList<QByteArray>{"/weather/globalweather.asmx/GetWeather?CityName=Santiago_Pudahuel&CountryName=Chile"});
        // The weather window was made for it, hidden, with the saved country chosen.
        Clima *c = vst::find<Clima>();
        QVERIFY(c);
        QVERIFY(c->isHidden());
        QCOMPARE(c->Paises_cb->currentText(), u"Chile"_s);
        QCOMPARE(c->Clima_txt->text(), line);
    }

    // Station names with accents, from a service that answers in UTF-8 or in
    // ISO-8859-1: the list shows them as the service wrote them, the station chosen
    // goes back to the service as that name, and its weather reaches both windows.
    void accentedStationsInTheServicesEncoding_data()
    {
        QTest::addColumn<weather_replies::Encoding>("encoding");
        QTest::newRow("ISO-8859-1") << weather_replies::Encoding::Latin1;
        QTest::newRow("UTF-8") << weather_replies::Encoding::Utf8;
        QTest::newRow("ISO-8859-1 named by the HTTP charset alone") << weather_replies::Encoding::Latin1ByCharset;
    }
    void accentedStationsInTheServicesEncoding()
    {
        QFETCH(weather_replies::Encoding, encoding);
        const QByteArray type = weather_replies::contentType(encoding);
        server->answer("/GetCitiesByCountry",
                       {200,
                        weather_replies::cities(u"Spain"_s, {u"M\u00E1laga"_s, u"A Coru\u00F1a"_s, u"C\u00F3rdoba"_s},
                                                encoding),
                        false, type});
        server->answer("/GetWeather",
                       {200, weather_replies::report(u"llovizna d\u00E9bil"_s, u"50 F (10 C)"_s, encoding), false, type});
        App().Clima_pais = u"Spain"_s;
        App().Clima_ciudad = u"m\u00E1laga"_s;
        App().Clima_grados = u"F"_s;
        // Nothing goes out by itself: the window's own city list is the first request.
        Principal *main = vst::win<Principal>();
        main->Reloj_clima->stop();
        main->Reloj_actualizador->stop();

        Clima *c = vst::win<Clima>();
        c->show();
        VST_TRY_VERIFY(c->Confirmar_btn->isEnabled());
        QStringList rows;
        for (int i = 0; i < c->Ciudad_cb->count(); ++i)
            rows << c->Ciudad_cb->itemText(i);
        QCOMPARE(rows, QStringList({u"A Coru\u00F1a"_s, u"C\u00F3rdoba"_s, u"M\u00E1laga"_s}));
        QCOMPARE(c->Ciudad_cb->currentText(), u"M\u00E1laga"_s); // the saved one

        c->Ciudad_cb->setCurrentIndex(1);
        QTest::mouseClick(c->Confirmar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(main->Clima_txt->text(), u"llovizna d\u00E9bil 50 \u00BA"_s);
        QCOMPARE(c->Clima_txt->text(), main->Clima_txt->text());
        const QList<QByteArray> asked = server->targetsOf("/GetWeather");
        QVERIFY(!asked.isEmpty());
        const QUrlQuery query(QUrl::fromEncoded(asked.last()));
        QCOMPARE(query.queryItemValue(u"CityName"_s, QUrl::FullyDecoded), u"C\u00F3rdoba"_s);
        QCOMPARE(query.queryItemValue(u"CountryName"_s, QUrl::FullyDecoded), u"Spain"_s);
        QCOMPARE(App().Clima_ciudad, u"C\u00F3rdoba"_s);
    }

    void withoutAStationTheLineInvitesTheUser()
    {
        App().Clima_ciudad.clear();
        Principal *main = vst::win<Principal>();
        main->Reloj_clima->start(1);
        VST_TRY_COMPARE(main->Clima_txt->text(), u"Press here to set weather"_s);
        QVERIFY(server->targetsOf("/GetWeather").isEmpty());
    }

    void aClickOnTheLineOpensTheWindow()
    {
        Principal *main = w.open();
        QVERIFY(main);
        main->Reloj_clima->stop();
        main->Clima_txt->setText(u"Press here to set weather"_s);
        QTest::mouseClick(main->Clima_txt, Qt::LeftButton, {}, QPoint(20, 10));
        Clima *c = vst::find<Clima>();
        QVERIFY(c);
        QVERIFY(c->isVisible());
        // A second click brings the same window.
        QTest::mouseClick(main->Clima_txt, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(vst::find<Clima>(), c);
    }

    void theMenuItemOpensTheWindow()
    {
        App()._ApplicationAddMenuHandlers();
        QAction *item = MenuBar1::instance().item(u"Menu_clima"_s);
        QVERIFY(item);
        QCOMPARE(item->text(), u"Set Weather"_s);
        item->trigger();
        Clima *c = vst::find<Clima>();
        QVERIFY(c);
        QVERIFY(c->isVisible());
    }

    void theWardrobeSwitchSetsTheModelPicture()
    {
        Principal *main = w.open();
        QVERIFY(main);
        main->Reloj_clima->stop();

        // A closed weather window is not made; opened later, it shows the new
        // wardrobe's drawing.
        main->Contenedor_cv->setVisible(false);
        Sex *sheet = vst::win<Sex>();
        sheet->show();
        QTest::mouseClick(sheet->Mujer_primero, Qt::LeftButton);
        QVERIFY(!vst::find<Clima>());
        QTest::mouseClick(main->Clima_txt, Qt::LeftButton, {}, QPoint(20, 10));
        Clima *c = vst::find<Clima>();
        QVERIFY(c && c->isVisible());
        QCOMPARE(c->Modelo_cv->backdrop().composed(), voluptuosidad()->composed());

        // An open one keeps what it shows; only its drawing changes.
        VST_TRY_VERIFY(c->Ciudad_cb->count() == 1);
        c->Grados_cb->setCurrentIndex(1);
        main->Contenedor_cv->setVisible(false);
        sheet = vst::win<Sex>();
        sheet->show();
        QTest::mouseClick(sheet->Hombre_primero, Qt::LeftButton);
        QCOMPARE(vst::find<Clima>(), c);
        QCOMPARE(c->Modelo_cv->backdrop().composed(), responsabilidad()->composed());
        QCOMPARE(c->Grados_cb->currentText(), u"C \u00BA"_s);
        QCOMPARE(c->Ciudad_cb->currentText(), u"Santiago"_s);
    }
};

VESTORIA_TEST(TestWeatherWiring)
#include "tst_weather_wiring.moc"
