#include "StandinsTestUtil.h"
#include "Stations.h"
#include "TestMain.h"
#include "Weather.h"

#include <QRegularExpression>
#include <QTest>

using namespace standins_test;

namespace {

// The weather window's reading of a city list: the escaped rows undone, every
// Table's first City, trimmed, sorted.
std::optional<QStringList> citiesAsTheWindowReadsThem(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    // A parse failure gives nullopt. A document with no Table gives an empty list instead, which
    // is what an unknown country is expected to produce.
    if (!doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size())))
        return std::nullopt;
    QStringList cities;
    for (const auto &table : doc.select_nodes("//Table")) {
        const pugi::xml_node city = table.node().child("City");
        // A Table without a City element adds nothing rather than failing the read.
        if (city)
            cities << QString::fromUtf8(city.first_child().value()).trimmed();
    }
    // Sorting makes first() the alphabetically first station, which
    // theCityListKeepsNoInnerDeclaration relies on.
    cities.sort();
    return cities;
}

struct Weather {
    QString sky;
    // Stays 0 when no Temperature element is found, so callers can only trust it when the read
    // succeeded.
    int fahrenheit = 0;
};

// The main window's reading of a weather reply, step by step: undo the escaping,
// cut 83 characters in front and 9 behind, drop line breaks, close up runs of one to
// five blanks between tags, call the text utf-8, parse, read the current weather.
std::optional<Weather> weatherAsTheWindowReadsIt(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The cut is applied after unescaping; the prefix and suffix contain no escapes, so the counts
    // are the same either way.
    text = text.mid(83);
    text.chop(9);
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // Each pattern needs exactly that many blanks between '>' and '<'. A run of six or more blanks
    // is therefore left as it is.
    for (int blanks = 5; blanks >= 1; --blanks)
        text.replace(QLatin1Char('>') + QString(blanks, QLatin1Char(' ')) + QLatin1Char('<'), QStringLiteral("><"));
    // Makes the declaration agree with the bytes handed to the parser below, which are always
    // UTF-8.
    text.replace(QStringLiteral("utf-16"), QStringLiteral("utf-8"));
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size())))
        return std::nullopt;
    Weather w;
    bool any = false;
    // With several CurrentWeather elements, the last one that has each child wins.
    for (const auto &cw : doc.select_nodes("//CurrentWeather")) {
        if (const pugi::xml_node sky = cw.node().child("SkyConditions")) {
            w.sky = QString::fromUtf8(sky.first_child().value()).trimmed();
            any = true;
        }
        if (const pugi::xml_node t = cw.node().child("Temperature")) {
            const QString value = QString::fromUtf8(t.first_child().value()).trimmed();
            // Only the leading number counts: "59 F" gives 59, and "-3.7" gives -3 after the
            // truncating cast. A Temperature with no leading number makes the whole read fail.
            const auto m = QRegularExpression(QStringLiteral("^-?\\d+(\\.\\d+)?")).match(value);
            if (!m.hasMatch())
                return std::nullopt;
            w.fahrenheit = static_cast<int>(m.captured(0).toDouble());
            any = true;
        }
    }
    // A reply with neither element, such as one for an unknown station, has nothing to show.
    if (!any)
        return std::nullopt;
    return w;
}

// Only spaces are replaced and nothing is percent-encoded. For example, " Lome Tokoin " becomes
// "Lome_Tokoin".
QString argument(const QString &name)
{
    return name.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

// The weather service: its replies in exactly the wrapped, escaped form that the
// application's text processing takes apart.
class TestWeather : public QObject {
    Q_OBJECT

private slots:
    // One server is started for all slots; a failed start stops the run with its error text.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void theWrappingIsEightyThreeCharactersInFrontAndNineBehind_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::newRow("city list") << QString::fromStdString(vst::standins::cityListReply("Togo", {"Lome Tokoin"}));
        QTest::newRow("report") << QString::fromStdString(
            vst::standins::weatherReport({"Spain", "Madrid Barajas", "clear", 59, " from the N at 5 MPH:0", 40}, "now"));
    }

    void theWrappingIsEightyThreeCharactersInFrontAndNineBehind()
    {
        QFETCH(QString, inner);
        const QString wrapped = QString::fromStdString(vst::standins::weatherWrap(inner.toStdString()));
        // The front is the declaration, a CRLF and the opening string element, which is exactly
        // what weatherAsTheWindowReadsIt cuts off.
        QCOMPARE(wrapped.left(83), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">"));
        QCOMPARE(wrapped.right(9), QStringLiteral("</string>"));
        QString middle = wrapped.mid(83, wrapped.size() - 83 - 9);
        // Only the angle brackets are escaped.
        QVERIFY(!middle.contains(QLatin1Char('<')) && !middle.contains(QLatin1Char('>')));
        QVERIFY(!middle.contains(QStringLiteral("&amp;")));
        middle.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        QCOMPARE(middle, inner);
        QVERIFY(!middle.contains(QLatin1Char('&')));
    }

    void everyCountryHasStationsWithWeather_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("atLeast");
        const QStringList several = {QStringLiteral("Argentina"), QStringLiteral("Australia"), QStringLiteral("Brazil"),
                                     QStringLiteral("Canada"),    QStringLiteral("France"),    QStringLiteral("Germany"),
                                     QStringLiteral("Italy"),     QStringLiteral("Japan"),     QStringLiteral("Mexico"),
                                     QStringLiteral("Spain"),     QStringLiteral("United Kingdom"),
                                     QStringLiteral("United States")};
        // Pins the country count so that a change to the list shows up here.
        QCOMPARE(vst::standins::weatherCountries().size(), size_t(92));
        for (const char *c : vst::standins::weatherCountries()) {
            const QString country = QString::fromLatin1(c);
            // The twelve larger countries must offer at least three stations and the others at
            // least one. Each row is named after its country.
            QTest::newRow(c) << country << (several.contains(country) ? 3 : 1);
        }
    }

    void everyCountryHasStationsWithWeather()
    {
        QFETCH(QString, country);
        QFETCH(int, atLeast);
        const auto list = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=") + argument(country));
        QCOMPARE(list.status, 200);
        const auto cities = citiesAsTheWindowReadsThem(list.body);
        QVERIFY(cities);
        QVERIFY2(cities->size() >= atLeast, qPrintable(QString::number(cities->size())));
        for (const QString &city : *cities) {
            // Names go into the query unencoded, so an underscore would not survive argument()
            // back and forth. A '&' would also end the CityName parameter.
            QVERIFY(!city.contains(QLatin1Char('_')) && !city.contains(QLatin1Char('&')));
            const auto reply = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetWeather?CityName=") + argument(city)
                                                 + QStringLiteral("&CountryName=") + argument(country));
            QCOMPARE(reply.status, 200);
            const auto w = weatherAsTheWindowReadsIt(reply.body);
            QVERIFY2(w, qPrintable(city));
            QVERIFY(!w->sky.isEmpty());
            // A loose range of plausible Fahrenheit readings that catches a misparsed number.
            QVERIFY(w->fahrenheit > -60 && w->fahrenheit < 130);
        }
    }

    void theCityListKeepsNoInnerDeclaration()
    {
        const auto list = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Spain"));
        // Only the outer declaration may appear. An escaped inner one would, once unescaped, put a
        // second declaration into the parsed text.
        QCOMPARE(QString::fromUtf8(list.body).count(QStringLiteral("<?xml")), 1);
        QVERIFY(!list.body.contains("&lt;?xml"));
        QCOMPARE(citiesAsTheWindowReadsThem(list.body)->first(), QStringLiteral("Barcelona El Prat"));
    }

    void namesArriveInAnyCaseWithUnderscores()
    {
        // A lower-case station with underscores and an upper-case country must still resolve; the
        // body carries the canonical spelling.
        const auto reply = get(m_server, QStringLiteral(
            "/weather/globalweather.asmx/GetWeather?CityName=palma_de_mallorca_son_san_juan&CountryName=SPAIN"));
        const auto w = weatherAsTheWindowReadsIt(reply.body);
        QVERIFY(w);
        QVERIFY(reply.body.contains("Palma de Mallorca Son San Juan, Spain"));
    }

    void anUnknownStationOrCountryGivesNothingToShow()
    {
        const auto station = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetWeather?CityName=Atlantis&CountryName=Spain"));
        QCOMPARE(station.status, 200);
        QVERIFY(!weatherAsTheWindowReadsIt(station.body));
        const auto country = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Atlantis"));
        QCOMPARE(country.status, 200);
        const auto cities = citiesAsTheWindowReadsThem(country.body);
        QVERIFY(cities);
        QVERIFY(cities->isEmpty());
        // A missing CountryName is a bad request (400). Unknown names instead get 200 with nothing
        // to show.
        QCOMPARE(get(m_server, QStringLiteral("/weather/globalweather.asmx/GetWeather?CityName=Madrid_Barajas")).status, 400);
    }

private:
    StandinServer m_server;
};

VESTORIA_TEST(TestWeather)
#include "tst_weather.moc"
