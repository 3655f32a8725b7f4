/*
 * Checks the weather text helpers one at a time, without a network: the country and unit lists,
 * picking a saved row, building the city-list and current-weather URLs, reading city names,
 * unwrapping replies, finding the header charset, reading a temperature's leading number,
 * converting to Celsius and building the displayed line. Each reply is an outer string element
 * whose escaped text is a second XML document. reportText unwraps that text using the encoding
 * named by the outer declaration or, when there is none, by the HTTP charset. readWeather then
 * reads the inner CurrentWeather report. The helpers below build such replies from plain reports
 * through weather_replies, and each data function pairs an input with its expected result.
 */
#include "TestMain.h"
#include "WeatherReplies.h"
#include "online/WeatherText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A weather reply as the service sends it: its declaration, a line break and the
// opening tag, the report as the element's escaped text, the closing tag.
QByteArray wrapped(const QString &report)
{
    // Wraps the report as a UTF-8 reply with its declaration.
    return weather_replies::wrap(report, weather_replies::Encoding::Utf8);
}

// The same from a service that writes ISO-8859-1 and declares it.
QByteArray wrappedLatin1(const QString &report)
{
    return weather_replies::wrap(report, weather_replies::Encoding::Latin1);
}

// The outer heads and tail, byte for byte, so rows can put any inner bytes between them, including
// bytes the declared encoding does not allow.
const QByteArray kUtf8Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">";
const QByteArray kLatin1Head =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">";
// A head with no declaration, for rows where only the HTTP charset, or the UTF-8 default, decides
// the encoding.
const QByteArray kBareHead = "<string xmlns=\"http://www.webserviceX.NET\">";
const QByteArray kTail = "</string>";

// Builds the inner report as its own XML document, with a declaration, CR LF breaks and a
// CurrentWeather root. The declaration names utf-16 unless another encoding is given, and
// reportText rewrites that name to utf-8 (see the utf-16 named row).
QString report(const QString &inside, const QString &encoding = u"utf-16"_s)
{
    return u"<?xml version=\"1.0\" encoding=\""_s + encoding + u"\"?>\r\n<CurrentWeather>\r\n"_s + inside
        + u"\r\n</CurrentWeather>"_s;
}

} // namespace

class TestWeatherText : public QObject {
    Q_OBJECT

private slots:
    void countriesInTheirOrder()
    {
        const QStringList &c = weather::countries();
        // A fixed count and fixed ends. The two index checks pin an order that is not strictly
        // alphabetical.
        QCOMPARE(c.size(), 92);
        QCOMPARE(c.first(), u"Argentina"_s);
        QCOMPARE(c.last(), u"Venezuela"_s);
        QCOMPARE(c.indexOf(u"Spain"_s) + 1, c.indexOf(u"Saint Helena"_s)); // Spain before Saint Helena
        QCOMPARE(c.indexOf(u"Saint Pierre and Miquelon"_s) + 1, c.indexOf(u"Sweden"_s));
        QStringList unique = c;
        // removeDuplicates returning 0 shows that no country appears twice.
        QCOMPARE(unique.removeDuplicates(), 0);
        QCOMPARE(weather::unitRows(), QStringList({u"F \u00BA"_s, u"C \u00BA"_s}));
        QCOMPARE(weather::unitRows().at(1).toUtf8(), QByteArray("C \xC2\xBA")); // not the degree sign
    }

    void savedRow_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("row");
        const QStringList &c = weather::countries();
        // savedRow returns 0 when nothing is saved or nothing matches, so the first row is the
        // default.
        QTest::newRow("nothing saved") << c << QString() << 0;
        // The comparison trims and ignores case, so a saved value of space spain finds Spain.
        QTest::newRow("lower case with a leading blank") << c << u" spain"_s << int(c.indexOf(u"Spain"_s));
        QTest::newRow("not in the list") << c << u"Atlantis"_s << 0;
        QTest::newRow("the last row") << c << u"Venezuela"_s << 91;
        // bern with a trailing blank, at index 2, beats Bern at index 0: the last matching row
        // wins, and both sides are trimmed before comparing.
        QTest::newRow("a later match wins") << QStringList{u"Bern"_s, u"Basel"_s, u"bern "_s} << u"BERN"_s << 2;
        // The unit row is C followed by a blank and º, so a bare c matches nothing and falls back
        // to row 0.
        QTest::newRow("unit c") << weather::unitRows() << u"c"_s << 0; // whole rows are compared
    }
    void savedRow()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, saved);
        QFETCH(int, row);
        QCOMPARE(weather::savedRow(rows, saved), row);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QByteArray>("cityList");
        QTest::addColumn<QByteArray>("current");

        // Blanks inside either name become underscores in the query.
        QTest::newRow("blanks inside")
            << u"United Arab Emirates"_s << u"Abu Dhabi Inter-National"_s
            << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=United_Arab_Emirates")
            << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=Abu_Dhabi_Inter-National"
                          "&CountryName=United_Arab_Emirates");
        // The city list replaces before it trims; the weather request trims first.
        QTest::newRow("blanks at the ends")
            << u"Spain "_s << u"  Madrid Barajas "_s
            << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Spain_")
            << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=Madrid_Barajas&CountryName=Spain");
        // A city of only blanks trims to nothing, and the request is still built with CityName
        // empty.
        QTest::newRow("only blanks") << u"Chile"_s << u"   "_s
                                     << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Chile")
                                     << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=&CountryName=Chile");
        // Reserved query characters are percent-escaped, so &, # and = in a name cannot split or
        // end the query.
        QTest::newRow("ampersand, hash, equals")
            << u"Trinidad & Tobago"_s << u"Port#1=a"_s
            << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Trinidad_%26_Tobago")
            << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=Port%231%3Da&CountryName=Trinidad_%26_Tobago");
        // Letters outside ASCII are sent as percent-escaped UTF-8.
        QTest::newRow("letters outside ASCII")
            << u"Curaçao"_s << u"Zürich"_s
            << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=Cura%C3%A7ao")
            << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=Z%C3%BCrich&CountryName=Cura%C3%A7ao");
        // + and % are escaped too, so the server can read neither as a blank nor as the start of
        // an escape.
        QTest::newRow("plus and percent")
            << u"A+B"_s << u"100%"_s
            << QByteArray("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=A%2BB")
            << QByteArray("/weather/globalweather.asmx/GetWeather?CityName=100%25&CountryName=A%2BB");
    }
    void requests()
    {
        QFETCH(QString, country);
        QFETCH(QString, city);
        QFETCH(QByteArray, cityList);
        QFETCH(QByteArray, current);
        // toEncoded gives the exact bytes of the request URL, so each expected value is compared
        // in full, scheme, host and port included.
        const QUrl service(u"http://127.0.0.1:8730/weather/"_s);
        QCOMPARE(weather::cityListUrl(service, country).toEncoded(), "http://127.0.0.1:8730" + cityList);
        QCOMPARE(weather::currentWeatherUrl(service, city, country).toEncoded(), "http://127.0.0.1:8730" + current);
    }

    void cityNames_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("names");

        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">";
        // Each name is trimmed and only the first City in a Table is taken, so Second is dropped;
        // a Table with no City adds nothing. The sort ignores case and keeps duplicates, so
        // Zurich, Bern with blanks, Basel, basel and Bern give Basel, basel, Bern, Bern, Zurich.
        QTest::newRow("sorted, trimmed")
            << head + "&lt;NewDataSet&gt;\r\n  &lt;Table&gt;&lt;Country&gt;Switzerland&lt;/Country&gt;"
                      "&lt;City&gt;Zurich&lt;/City&gt;&lt;/Table&gt;\r\n"
                      "  &lt;Table&gt;&lt;City&gt; Bern &lt;/City&gt;&lt;/Table&gt;"
                      "&lt;Table&gt;&lt;City&gt;Basel&lt;/City&gt;&lt;City&gt;Second&lt;/City&gt;&lt;/Table&gt;"
                      "&lt;Table&gt;&lt;Country&gt;No city&lt;/Country&gt;&lt;/Table&gt;"
                      "&lt;Table&gt;&lt;City&gt;basel&lt;/City&gt;&lt;/Table&gt;"
                      "&lt;Table&gt;&lt;City&gt;Bern&lt;/City&gt;&lt;/Table&gt;&lt;/NewDataSet&gt;</string>"
            << true << QStringList{u"Basel"_s, u"basel"_s, u"Bern"_s, u"Bern"_s, u"Zurich"_s};
        // An escaped ampersand in the reply comes out as a plain & in the name.
        QTest::newRow("entities other than angles")
            << head + "&lt;NewDataSet&gt;&lt;Table&gt;&lt;City&gt;Fort &amp; Bay&lt;/City&gt;&lt;/Table&gt;"
                      "&lt;/NewDataSet&gt;</string>"
            << true << QStringList{u"Fort & Bay"_s};
        // Each reply in the encoding its declaration names.
        const QByteArray rows = "&lt;NewDataSet&gt;&lt;Table&gt;&lt;City&gt;M\xE1laga&lt;/City&gt;&lt;/Table&gt;"
                                "&lt;Table&gt;&lt;City&gt;C\xF3rdoba&lt;/City&gt;&lt;/Table&gt;&lt;/NewDataSet&gt;</string>";
        const QStringList accented{u"C\u00F3rdoba"_s, u"M\u00E1laga"_s};
        // The rows are single-byte text. Under a matching declaration they read as the accented
        // names, and the sort puts Córdoba before Málaga.
        QTest::newRow("ISO-8859-1")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">"
                + rows
            << true << accented;
        QTest::newRow("UTF-8, accented") << head + QString::fromLatin1(rows).toUtf8() << true << accented;
        // The same single bytes under a UTF-8 declaration are invalid, and the whole reply is
        // rejected instead of being read with replacement characters.
        QTest::newRow("ISO-8859-1 bytes said to be UTF-8") << head + rows << false << QStringList();
        // An empty data set and the not-found text both give an empty list, which is a value,
        // unlike the bodies below.
        QTest::newRow("no rows") << head + "&lt;NewDataSet /&gt;</string>" << true << QStringList();
        QTest::newRow("not found text") << head + "Data Not Found</string>" << true << QStringList();
        // Anything that is not wrapped in the outer string element gives no value at all.
        QTest::newRow("plain text") << QByteArray("Service Unavailable") << false << QStringList();
        QTest::newRow("html error page")
            << QByteArray("<html><body><h1>500</h1><br></body></html>") << false << QStringList();
        QTest::newRow("empty") << QByteArray() << false << QStringList();
    }
    void cityNames()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(QStringList, names);
        const std::optional<QStringList> got = weather::cityNames(body);
        QCOMPARE(got.has_value(), parsed);
        // Names are compared only when a value came back; for rejected bodies, has_value is the
        // whole check.
        if (got)
            QCOMPARE(*got, names);
    }

    void reportText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("text");
        const QByteArray h = kUtf8Head;
        const QByteArray t = kTail;
        // The result is the unescaped inner text as UTF-8 bytes.
        QTest::newRow("UTF-8 head") << h + "&lt;a/&gt;" + t << QByteArray() << QByteArray("<a/>");
        QTest::newRow("ISO-8859-1 head") << kLatin1Head + "&lt;a&gt;x&lt;/a&gt;" + t << QByteArray()
                                         << QByteArray("<a>x</a>");
        // A line break after the closing tag does not stop the reply from being read.
        QTest::newRow("line break after the closing tag")
            << h + "&lt;a/&gt;" + t + "\r\n" << QByteArray() << QByteArray("<a/>");
        // Without a declaration, the charset argument decides the decoding, and the result is
        // still re-encoded as UTF-8.
        QTest::newRow("no declaration, the charset names ISO-8859-1")
            << kBareHead + "&lt;a&gt;M\xE1laga&lt;/a&gt;" + t << QByteArray("ISO-8859-1")
            << QByteArray("<a>M\xC3\xA1laga</a>");
        // When both are present the declaration wins, so a utf-8 charset does not change how the
        // Latin-1 reply is decoded.
        QTest::newRow("the declaration counts before the charset")
            << kLatin1Head + "&lt;a&gt;M\xE1laga&lt;/a&gt;" + t << QByteArray("utf-8")
            << QByteArray("<a>M\xC3\xA1laga</a>");
        // CR and LF are removed wherever they appear, even inside text, so x and y join.
        QTest::newRow("line breaks anywhere") << h + "&lt;a&gt;\r\nx\ny\r&lt;/a&gt;" + t << QByteArray()
                                              << QByteArray("<a>xy</a>");
        // Runs of one to five blanks lying directly between a closing angle bracket and an opening
        // one are removed.
        QTest::newRow("one to five blanks between tags")
            << h + "&lt;a&gt; &lt;b&gt;  &lt;c&gt;   &lt;d&gt;    &lt;e&gt;     &lt;f/&gt;&lt;/e&gt;&lt;/d&gt;"
                   "&lt;/c&gt;&lt;/b&gt;&lt;/a&gt;" + t
            << QByteArray() << QByteArray("<a><b><c><d><e><f/></e></d></c></b></a>");
        // A run of six blanks is left alone, so only runs of at most five are collapsed.
        QTest::newRow("six blanks stay") << h + "&lt;a&gt;      &lt;b/&gt;&lt;/a&gt;" + t << QByteArray()
                                         << QByteArray("<a>      <b/></a>");
        // Blanks that touch text do not lie between two tags, so they stay.
        QTest::newRow("blanks next to text stay") << h + "&lt;a&gt; x &lt;/a&gt;" + t << QByteArray()
                                                  << QByteArray("<a> x </a>");
        // An inner declaration naming utf-16 is rewritten to utf-8, which matches the bytes
        // returned.
        QTest::newRow("utf-16 named")
            << h + "&lt;?xml version=\"1.0\" encoding=\"utf-16\"?&gt;&lt;a/&gt;" + t << QByteArray()
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>");
        // An inner ISO-8859-1 declaration is rewritten as well. Its text was already decoded with
        // the outer encoding and is returned as UTF-8, so the inner claim no longer describes the
        // bytes.
        QTest::newRow("ISO-8859-1 named by the report, read as the reply's text")
            << kLatin1Head + "&lt;?xml version=\"1.0\" encoding=\"ISO-8859-1\"?&gt;&lt;a&gt;\xE9&lt;/a&gt;" + t
            << QByteArray() << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>");
        // Only one level of escaping is undone: doubly escaped entities come out singly escaped,
        // for the inner parser to decode.
        QTest::newRow("escaped text of the report stays escaped")
            << h + "&lt;a&gt;rain &amp;amp; &amp;lt;wind&amp;gt;&lt;/a&gt;" + t << QByteArray()
            << QByteArray("<a>rain &amp; &lt;wind&gt;</a>");
        // An empty element is still a wrapped reply and yields an empty array, not nullopt.
        QTest::newRow("nothing wrapped") << h + t << QByteArray() << QByteArray();
    }
    void reportText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, text);
        const std::optional<QByteArray> got = weather::reportText(body, charset);
        // Every row here must give a value.
        QVERIFY(got.has_value());
        QCOMPARE(*got, text);
    }

    void notAWrappedReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("charset");
        // Bodies without the outer head and tail give no value.
        QTest::newRow("plain text") << QByteArray(200, 'x') << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // A head with no closing tag counts as cut short and is rejected.
        QTest::newRow("cut short") << kUtf8Head + "&lt;a/&gt;" << QByteArray();
        // A byte that is invalid under the UTF-8 declaration rejects the reply rather than being
        // replaced.
        QTest::newRow("bytes its declaration does not allow") << kUtf8Head + "\xE9" + kTail << QByteArray();
        // With neither a declaration nor a charset the text is read as UTF-8, so the same byte
        // fails there too.
        QTest::newRow("no declaration, no charset: UTF-8") << kBareHead + "\xE9" + kTail << QByteArray();
        // A charset name that is not recognised gives no value rather than a guessed decoding.
        QTest::newRow("a charset that cannot be read") << kBareHead + "x" + kTail << QByteArray("x-no-such-set");
    }
    void notAWrappedReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, charset);
        QVERIFY(!weather::reportText(body, charset).has_value());
    }

    void charsetOf_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("charset");
        // charsetOf finds the Content-Type header among the pairs and returns the value of its
        // charset parameter.
        QTest::newRow("plain") << QByteArray("Content-Type") << QByteArray("text/xml; charset=utf-8")
                               << QByteArray("utf-8");
        // The header name and the parameter name both ignore case, and surrounding quotes are
        // dropped.
        QTest::newRow("quoted, other case") << QByteArray("content-type")
                                            << QByteArray("text/xml;Charset=\"ISO-8859-1\"")
                                            << QByteArray("ISO-8859-1");
        // Other parameters, and blanks around the equals sign, are skipped.
        QTest::newRow("after another parameter") << QByteArray("Content-Type")
                                                 << QByteArray("text/xml; q=1 ; charset = windows-1252")
                                                 << QByteArray("windows-1252");
        // No charset parameter, or a charset carried only by some other header, gives an empty
        // array.
        QTest::newRow("none") << QByteArray("Content-Type") << QByteArray("text/xml") << QByteArray();
        QTest::newRow("another header") << QByteArray("X-Charset") << QByteArray("a; charset=utf-8")
                                        << QByteArray();
    }
    void charsetOf()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, charset);
        // Another header comes first, so the search must look past the first pair.
        QCOMPARE(weather::charsetOf({{"Server", "stand-in"}, {name, value}}), charset);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("value");
        // Reads the number at the start of the text and ignores what follows it.
        QTest::newRow("whole") << u"50 F (10 C)"_s << true << 50;
        QTest::newRow("negative") << u"-4 F (-20 C)"_s << true << -4;
        // Fractions are cut toward zero, not rounded: 71.9 gives 71, and -0.5 gives 0.
        QTest::newRow("fraction towards zero") << u"71.9 F"_s << true << 71;
        QTest::newRow("negative fraction towards zero") << u"-0.5 F"_s << true << 0;
        // A fraction with no whole digits still counts as found.
        QTest::newRow("leading fraction") << u".5"_s << true << 0;
        // A leading + is accepted, and no blank is needed before the unit.
        QTest::newRow("plus sign") << u"+12F"_s << true << 12;
        // A value beyond int is clamped to its maximum instead of wrapping.
        QTest::newRow("beyond 32 bits") << u"99999999999999"_s << true << std::numeric_limits<int>::max();
        // No digit at the start, a sign or a dot alone, and empty text all give no value.
        QTest::newRow("no number") << u"N/A"_s << false << 0;
        QTest::newRow("sign alone") << u"- F"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("a dot alone") << u"."_s << false << 0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(int, value);
        const std::optional<int> got = weather::leadingNumber(text);
        QCOMPARE(got.has_value(), found);
        if (got)
            QCOMPARE(*got, value);
    }

    void celsius_data()
    {
        QTest::addColumn<int>("fahrenheit");
        QTest::addColumn<int>("celsius");
        // The expected values follow (F - 32) * 5 / 9 cut toward zero: 70 gives 38 * 5 / 9 = 21.1,
        // so 21, and 20 gives -12 * 5 / 9 = -6.7, so -6.
        QTest::newRow("50") << 50 << 10;
        QTest::newRow("14") << 14 << -10;
        QTest::newRow("32") << 32 << 0;
        QTest::newRow("towards zero above") << 70 << 21;   // 21.1
        QTest::newRow("towards zero below") << 20 << -6;   // -6.7
        QTest::newRow("-40") << -40 << -40;
        // int's minimum gives (min - 32) * 5 / 9 = -1193046488.9, cut to -1193046488. The
        // subtraction alone would leave the range of int.
        QTest::newRow("no overflow") << std::numeric_limits<int>::min() << -1193046488;
    }
    void celsius()
    {
        QFETCH(int, fahrenheit);
        QFETCH(int, celsius);
        QCOMPARE(weather::celsius(fahrenheit), celsius);
    }

    void readWeather_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("result");

        // Sky and temperature are trimmed, and the line is the sky followed by the temperature's
        // number and º.
        const QString full = report(u"  <Location>Zurich, Switzerland</Location>\r\n"
                                    "  <SkyConditions> partly cloudy </SkyConditions>\r\n"
                                    "  <Temperature> 50 F (10 C)</Temperature>\r\n"
                                    "  <Status>Success</Status>"_s);
        QTest::newRow("normal report, Fahrenheit") << wrapped(full) << QString() << u"F"_s << true
                                                   << u"partly cloudy 50 \u00BA"_s;
        // Celsius rows convert the Fahrenheit figure: 50 gives 10.
        QTest::newRow("normal report, Celsius") << wrapped(full) << QString() << u"C"_s << true
                                                << u"partly cloudy 10 \u00BA"_s;
        // Only c or C selects Celsius; any other unit, empty included, shows Fahrenheit.
        QTest::newRow("lower-case c is Celsius") << wrapped(full) << QString() << u"c"_s << true
                                                 << u"partly cloudy 10 \u00BA"_s;
        QTest::newRow("any other unit is Fahrenheit") << wrapped(full) << QString() << QString() << true
                                                      << u"partly cloudy 50 \u00BA"_s;
        // The line argument is the previous text, and a report that has a sky replaces it.
        QTest::newRow("sky replaces the old line") << wrapped(full) << u"old"_s << u"F"_s << true
                                                   << u"partly cloudy 50 \u00BA"_s;
        QTest::newRow("below zero in Celsius")
            << wrapped(report(u"<SkyConditions>clear</SkyConditions><Temperature>14 F</Temperature>"_s))
            << QString() << u"C"_s << true << u"clear -10 \u00BA"_s;
        // 51.9 is cut to 51 before converting: (51 - 32) * 5 / 9 = 10.5, shown as 10.
        QTest::newRow("fraction made whole before Celsius")
            << wrapped(report(u"<SkyConditions>clear</SkyConditions><Temperature>51.9 F</Temperature>"_s))
            << QString() << u"C"_s << true << u"clear 10 \u00BA"_s;
        const QString accented = u"  <SkyConditions> llovizna d\u00E9bil </SkyConditions>\r\n"
                                 "  <Temperature> 50 F (10 C)</Temperature>"_s;
        QTest::newRow("ISO-8859-1 report") << wrappedLatin1(report(accented, u"ISO-8859-1"_s)) << QString() << u"F"_s
                                           << true << u"llovizna d\u00E9bil 50 \u00BA"_s;
        QTest::newRow("UTF-8 report, accented")
            << wrapped(report(accented)) << QString() << u"F"_s << true << u"llovizna d\u00E9bil 50 \u00BA"_s;
        // The report is the reply's text: the reply's encoding counts, not the one
        // the report names for the bytes it had before it was wrapped.
        QTest::newRow("ISO-8859-1 bytes in a reply said to be UTF-8")
            << kUtf8Head + wrappedLatin1(report(accented, u"ISO-8859-1"_s)).mid(kLatin1Head.size()) << QString()
            << u"F"_s << false << QString();
        // The outer Latin-1 head decides, so the inner utf-8 claim is ignored and the accented sky
        // still reads correctly.
        QTest::newRow("an ISO-8859-1 reply whose report says UTF-8")
            << wrappedLatin1(report(accented, u"utf-8"_s)) << QString() << u"F"_s << true
            << u"llovizna d\u00E9bil 50 \u00BA"_s;
        // Without a temperature, the line is the sky alone, with no º.
        QTest::newRow("no temperature")
            << wrapped(report(u"<SkyConditions>overcast</SkyConditions>"_s)) << QString() << u"F"_s << true
            << u"overcast"_s;
        // Without a sky, the old line is kept and the temperature is appended to it.
        QTest::newRow("temperature without sky keeps the old line")
            << wrapped(report(u"<Temperature>68 F</Temperature>"_s)) << u"Sunny"_s << u"F"_s << true
            << u"Sunny 68 \u00BA"_s;
        // A temperature with no leading number adds nothing to the line.
        QTest::newRow("temperature without a number")
            << wrapped(report(u"<SkyConditions>fog</SkyConditions><Temperature>N/A</Temperature>"_s)) << QString()
            << u"C"_s << true << u"fog"_s;
        // An empty sky still replaces the old line, and an empty temperature adds nothing, so the
        // result is empty.
        QTest::newRow("empty elements")
            << wrapped(report(u"<SkyConditions/><Temperature/>"_s)) << u"old"_s << u"F"_s << true << QString();
        QTest::newRow("escaped entities in the sky")
            << wrapped(report(u"<SkyConditions>rain &amp; wind</SkyConditions><Temperature>41</Temperature>"_s))
            << QString() << u"F"_s << true << u"rain & wind 41 \u00BA"_s;
        // Character references for angle brackets become literal text, not markup.
        QTest::newRow("markup in the sky stays text")
            << wrapped(report(u"<SkyConditions>&#60;b&#62;hot&#60;/b&#62;</SkyConditions>"_s))
            << QString() << u"F"_s << true << u"<b>hot</b>"_s;
        // Runs of five and six blanks between the inner tags do not stop the report from being
        // read.
        QTest::newRow("blank runs between tags")
            << wrapped(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<CurrentWeather>     <SkyConditions>mist</SkyConditions>"
                       "      <Temperature>59 F</Temperature>\r\n</CurrentWeather>"_s)
            << QString() << u"F"_s << true << u"mist 59 \u00BA"_s;
        // A readable document without a CurrentWeather root counts as parsed but leaves the old
        // line untouched.
        QTest::newRow("no CurrentWeather keeps the line")
            << wrapped(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><Report><Temperature>59</Temperature></Report>"_s)
            << u"before"_s << u"F"_s << true << u"before"_s;
        // The not-found reply, short or non-XML bodies and error pages give parsed false and an
        // empty line, dropping the old text.
        QTest::newRow("station not known") << weather_replies::notFound() << QString() << u"F"_s << false
                                           << QString();
        QTest::newRow("short body") << QByteArray("<a/>") << u"before"_s << u"F"_s << false << QString();
        QTest::newRow("plain text") << QByteArray(200, 'x') << u"before"_s << u"F"_s << false << QString();
        QTest::newRow("html error page")
            << QByteArray("<html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server "
                          "Error</h1><p>The server could not answer.</p></body></html>")
            << QString() << u"F"_s << false << QString();
        QTest::newRow("empty body") << QByteArray() << QString() << u"F"_s << false << QString();
    }
    void readWeather()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(QString, unit);
        QFETCH(bool, parsed);
        QFETCH(QString, result);
        const weather::Reading r = weather::readWeather(body, line, unit);
        // Both fields are checked on every row, so a failure must also empty the line.
        QCOMPARE(r.parsed, parsed);
        QCOMPARE(r.line, result);
    }

    // The heads real replies come with, whatever their length, and what may follow
    // the closing tag.
    void headsAsServicesSendThem_data()
    {
        using weather_replies::Encoding;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("result");
        const QString sky = u"llovizna d\u00E9bil"_s;
        const QString shown = u"llovizna d\u00E9bil 50 \u00BA"_s;
        // The same report, built by weather_replies as a UTF-8 reply and as an ISO-8859-1 reply.
        const QByteArray utf8 = weather_replies::report(sky, u"50 F (10 C)"_s, Encoding::Utf8);
        const QByteArray latin1 = weather_replies::report(sky, u"50 F (10 C)"_s, Encoding::Latin1);
        QTest::newRow("UTF-8") << utf8 << QByteArray("utf-8") << shown;
        QTest::newRow("ISO-8859-1") << latin1 << QByteArray("ISO-8859-1") << shown;
        // A Latin-1 head with plain ASCII content and no HTTP charset still reads.
        QTest::newRow("ISO-8859-1, plain ASCII")
            << weather_replies::report(u"clear"_s, u"41 F (5 C)"_s, Encoding::Latin1) << QByteArray()
            << u"clear 41 \u00BA"_s;
        // Line breaks after the closing tag do not stop either encoding from being read.
        QTest::newRow("UTF-8, CR LF after the closing tag") << utf8 + "\r\n" << QByteArray() << shown;
        QTest::newRow("ISO-8859-1, LF after the closing tag") << latin1 + "\n" << QByteArray() << shown;
        // Without a declaration, the charset passed as readWeather's fourth argument picks the
        // decoding.
        QTest::newRow("no declaration, ISO-8859-1 by the HTTP charset")
            << weather_replies::report(sky, u"50 F (10 C)"_s, Encoding::Latin1ByCharset) << QByteArray("ISO-8859-1")
            << shown;
        // Cutting off the UTF-8 head and putting the bare head in its place gives the same body
        // with no declaration.
        QTest::newRow("no declaration, UTF-8 by the HTTP charset")
            << kBareHead + utf8.mid(kUtf8Head.size()) << QByteArray("UTF-8") << shown;
    }
    void headsAsServicesSendThem()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, charset);
        QFETCH(QString, result);
        // The charset column goes in as readWeather's fourth argument, the previous line is empty,
        // and the unit is Fahrenheit.
        const weather::Reading r = weather::readWeather(body, QString(), u"F"_s, charset);
        QVERIFY(r.parsed);
        QCOMPARE(r.line, result);
    }
};

VESTORIA_TEST(TestWeatherText)
#include "tst_weather_text.moc"
