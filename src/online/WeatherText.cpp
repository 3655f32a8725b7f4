/*
 * Builds the weather service's requests and reads its replies. cityListUrl and currentWeatherUrl
 * turn the user's country or city text into query values. cityNames parses a city-list reply after
 * undoing its escaped angle brackets. readWeather calls reportText to pull the report out of its
 * XML wrapper, re-encoded as UTF-8, then parses it and takes the sky text and temperature through
 * leadingNumber and celsius. charsetOf supplies the HTTP charset both parsers fall back on, and
 * savedRow picks the stored unit row.
 */
#include "WeatherText.h"

#include "platform/Settings.h"
#include "platform/XmlReply.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace weather {

namespace {

// The replies are worked on as the bytes they came in, so that the XML reader
// reads them in the encoding they declare.
QByteArray unescapeAngles(QByteArray text)
{
    // Only &lt; and &gt; are undone; other entities such as &amp; stay escaped for the XML parser
    // to decode. Example: "&lt;City&gt;" becomes "<City>".
    text.replace("&lt;", "<");
    text.replace("&gt;", ">");
    return text;
}

// The value of an element's first child node, as the service's texts are read.
QString firstChildValue(const pugi::xml_node &element)
{
    // Only the first child counts, so text after a nested element is not included; an element with
    // no children gives pugixml's empty value.
    return QString::fromUtf8(element.first_child().value());
}

QByteArray queryValue(const QString &value)
{
    // The result is ASCII: anything outside the unreserved set, "&" and "#" included, becomes %XX
    // of its UTF-8 bytes.
    return QUrl::toPercentEncoding(value);
}

} // namespace

const QStringList &countries()
{
    // Built once on first call and returned by reference, so callers share one list for the
    // program's life.
    static const QStringList list = {
        QStringLiteral("Argentina"),
        QStringLiteral("Aruba"),
        QStringLiteral("Australia"),
        QStringLiteral("Austria"),
        QStringLiteral("Bahamas"),
        QStringLiteral("Bahrain"),
        QStringLiteral("Barbados"),
        QStringLiteral("Belgium"),
        QStringLiteral("Bermuda"),
        QStringLiteral("Botswana"),
        QStringLiteral("Brazil"),
        QStringLiteral("Brunei"),
        QStringLiteral("Canada"),
        QStringLiteral("Cape Verde"),
        QStringLiteral("Cayman Islands"),
        QStringLiteral("Chile"),
        QStringLiteral("China"),
        QStringLiteral("Costa Rica"),
        QStringLiteral("Croatia"),
        QStringLiteral("Cyprus"),
        QStringLiteral("Czech Republic"),
        QStringLiteral("Denmark"),
        QStringLiteral("Dominican Republic"),
        QStringLiteral("Ecuador"),
        QStringLiteral("Estonia"),
        QStringLiteral("Fiji"),
        QStringLiteral("Finland"),
        QStringLiteral("France"),
        QStringLiteral("French Guiana"),
        QStringLiteral("French Polynesia"),
        QStringLiteral("Germany"),
        QStringLiteral("Gibraltar"),
        QStringLiteral("Greece"),
        QStringLiteral("Guadeloupe"),
        QStringLiteral("Hong Kong"),
        QStringLiteral("Hungary"),
        QStringLiteral("Iceland"),
        QStringLiteral("India"),
        QStringLiteral("Indonesia"),
        QStringLiteral("Ireland"),
        QStringLiteral("Israel"),
        QStringLiteral("Italy"),
        QStringLiteral("Jamaica"),
        QStringLiteral("Japan"),
        QStringLiteral("Jordan"),
        QStringLiteral("Latvia"),
        QStringLiteral("Liechtenstein"),
        QStringLiteral("Lithuania"),
        QStringLiteral("Luxembourg"),
        QStringLiteral("Malaysia"),
        QStringLiteral("Maldives"),
        QStringLiteral("Malta"),
        QStringLiteral("Martinique"),
        QStringLiteral("Mexico"),
        QStringLiteral("Namibia"),
        QStringLiteral("Netherlands"),
        QStringLiteral("Netherlands Antilles"),
        QStringLiteral("New Caledonia"),
        QStringLiteral("New Zealand"),
        QStringLiteral("Norway"),
        QStringLiteral("Philippines"),
        QStringLiteral("Poland"),
        QStringLiteral("Portugal"),
        QStringLiteral("Qatar"),
        QStringLiteral("Reunion"),
        QStringLiteral("Russia"),
        QStringLiteral("Samoa"),
        QStringLiteral("Singapore"),
        QStringLiteral("Slovakia"),
        QStringLiteral("Slovenia"),
        QStringLiteral("Solomon Islands"),
        QStringLiteral("South Africa"),
        QStringLiteral("Spain"),
        QStringLiteral("Saint Helena"),
        QStringLiteral("Saint Kitts and Nevis"),
        QStringLiteral("Saint Lucia"),
        QStringLiteral("Saint Pierre and Miquelon"),
        QStringLiteral("Sweden"),
        QStringLiteral("Switzerland"),
        QStringLiteral("Taiwan"),
        QStringLiteral("Thailand"),
        QStringLiteral("Togo"),
        QStringLiteral("Tonga"),
        QStringLiteral("Trinidad and Tobago"),
        QStringLiteral("Tunisia"),
        QStringLiteral("Turkey"),
        QStringLiteral("Ukraine"),
        QStringLiteral("United Arab Emirates"),
        QStringLiteral("United Kingdom"),
        QStringLiteral("United States"),
        QStringLiteral("Uruguay"),
        QStringLiteral("Venezuela"),
    };
    return list;
}

const QStringList &unitRows()
{
    // Each row is a letter, a blank and "º", and savedRow compares whole rows: a saved "c º" finds
    // row 1, while a bare "C" finds none and falls back to row 0.
    static const QStringList rows = {QStringLiteral("F \u00BA"), QStringLiteral("C \u00BA")};
    return rows;
}

int savedRow(const QStringList &rows, const QString &saved)
{
    const QString wanted = saved.trimmed();
    int row = 0;
    // There is no break, so a later match overwrites an earlier one.
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            row = i;
    return row;
}

QString countryListArgument(const QString &countryText)
{
    QString arg = countryText;
    arg.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Only spaces become "_", so the trim can still remove other whitespace: "Spain\n" gives
    // "Spain".
    return arg.trimmed();
}

QString stationArgument(const QString &name)
{
    // Trimming first means " New York " gives "New_York" with no leading or trailing "_".
    QString arg = name.trimmed();
    arg.replace(QLatin1Char(' '), QLatin1Char('_'));
    return arg;
}

QUrl cityListUrl(const QUrl &service, const QString &countryText)
{
    QUrl url = vst::settings::below(service, QStringLiteral("globalweather.asmx/GetCitiesByCountry"));
    // The query value is already percent-encoded ASCII, so fromLatin1 loses nothing, and
    // setQuery's default tolerant mode keeps the %XX escapes instead of encoding them again.
    url.setQuery(QString::fromLatin1("CountryName=" + queryValue(countryListArgument(countryText))));
    return url;
}

QUrl currentWeatherUrl(const QUrl &service, const QString &city, const QString &country)
{
    QUrl url = vst::settings::below(service, QStringLiteral("globalweather.asmx/GetWeather"));
    // Because "&" inside a value arrives as %26, only this literal "&" separates the two
    // parameters.
    url.setQuery(QString::fromLatin1("CityName=" + queryValue(stationArgument(city)) + "&CountryName="
                                     + queryValue(stationArgument(country))));
    return url;
}

std::optional<QStringList> cityNames(const QByteArray &body, const QByteArray &charset)
{
    // The rows come as escaped text inside the service's result element; undone,
    // they are elements of the document.
    const vst::XmlReply reply = vst::XmlReply::parse(unescapeAngles(body), charset);
    // A reply that fails to parse gives nothing, while XML without any Table gives an empty list.
    if (!reply.ok())
        return std::nullopt;
    QStringList names;
    for (const pugi::xml_node &table : reply.select(QStringLiteral("//Table"))) {
        const std::vector<pugi::xml_node> city = reply.select(table, QStringLiteral("City"));
        if (!city.empty())
            names.append(firstChildValue(city.front()).trimmed());
    }
    // Names are ordered ignoring case, and ties are broken by plain comparison so the order is
    // fixed: "berlin", "Bern", "Berlin" sort as "Berlin", "berlin", "Bern".
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

std::optional<QByteArray> reportText(const QByteArray &body, const QByteArray &charset)
{
    // The report is the text of the element that wraps it, however long the
    // declaration and the opening tag before it, and whatever follows its end.
    const vst::XmlReply wrapping = vst::XmlReply::parse(body, charset);
    if (!wrapping.ok())
        return std::nullopt;
    QByteArray text;
    // Text and CDATA children of the root element are joined in document order; element children
    // are skipped.
    for (const pugi::xml_node &child : wrapping.document().document_element().children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    // Carriage returns and line feeds are removed everywhere, inside text content as well as
    // between tags.
    text.replace('\r', QByteArray());
    text.replace('\n', QByteArray());
    // Each pattern matches a run of exactly that many blanks between ">" and "<", so runs of one
    // to five vanish and a run of six or more is left as it was.
    for (int blanks = 5; blanks >= 1; --blanks)
        text.replace('>' + QByteArray(blanks, ' ') + '<', "><");
    // This replaces only the lower-case spelling, wherever it appears; the declaration below is
    // rewritten whatever its case.
    text.replace("utf-16", "utf-8");
    // The report is now UTF-8, whatever its own declaration said of the bytes it
    // was written in before it was wrapped.
    static const QRegularExpression declaredEncoding(
        QStringLiteral("^(<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    // The declaration is rewritten only when the text begins with "<?xml" and a "?>" follows; only
    // that head is decoded and re-encoded, and the rest is kept byte for byte.
    const qsizetype headEnd = text.startsWith("<?xml") ? text.indexOf("?>") : -1;
    if (headEnd > 0) {
        QString head = QString::fromUtf8(text.left(headEnd + 2));
        head.replace(declaredEncoding, QStringLiteral("\\1\\2utf-8\\2"));
        text = head.toUtf8() + text.mid(headEnd + 2);
    }
    return text;
}

QByteArray charsetOf(const QList<QNetworkReply::RawHeaderPair> &headers)
{
    QByteArray type;
    // Without a break, the last Content-Type header wins.
    for (const QNetworkReply::RawHeaderPair &h : headers)
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            type = h.second;
    // Element 0 is the media type and is skipped. Example: text/xml; charset="utf-8" gives the
    // parameter charset="utf-8", whose value with quotes stripped is utf-8. With no ";" the loop
    // never runs and the result is empty.
    const QList<QByteArray> parameters = type.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray p = parameters.at(i).trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().compare("charset", Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

std::optional<int> leadingNumber(const QString &text)
{
    int i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    int digits = 0;
    // isDigit also accepts non-ASCII digits, which the < 128 test excludes, so only ASCII digits
    // are counted.
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or a lone "." has no digits and gives nothing; ".5" counts and gives 0.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = text.left(i).toDouble(&ok);
    // A conversion that fails or comes out infinite, for example from an extremely long run of
    // digits, gives nothing rather than a clamped value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Truncation goes towards zero: "72.9F" gives 72 and "-3.7" gives -3; values beyond the int
    // range are clamped to its ends.
    const double whole = std::trunc(value);
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(whole);
}

int celsius(int fahrenheit)
{
    // Widening to 64 bits keeps fahrenheit - 32 from overflowing near the int minimum. Examples:
    // 100 gives 68 / 1.8 = 37.7, shown as 37; 0 gives -17; -40 gives -40.
    return int(double(qint64(fahrenheit) - 32) / 1.8);
}

Reading readWeather(const QByteArray &body, const QString &line, const QString &unit, const QByteArray &charset)
{
    const std::optional<QByteArray> text = reportText(body, charset);
    // A default Reading has parsed false and an empty line.
    if (!text)
        return {};
    // No charset is passed: reportText has already made the text UTF-8 and rewritten its
    // declaration to say so.
    const vst::XmlReply report = vst::XmlReply::parse(*text);
    if (!report.ok())
        return {};

    // The unit is not trimmed, so only "C" or "c" exactly selects Celsius.
    const bool inCelsius = unit.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0;
    Reading reading{true, line};
    // Each CurrentWeather element is taken in turn; a later one's sky replaces the line built so
    // far, while temperatures are appended.
    for (const pugi::xml_node &current : report.select(QStringLiteral("//CurrentWeather"))) {
        const std::vector<pugi::xml_node> sky = report.select(current, QStringLiteral("SkyConditions"));
        if (!sky.empty())
            reading.line = firstChildValue(sky.front()).trimmed();
        const std::vector<pugi::xml_node> temperature = report.select(current, QStringLiteral("Temperature"));
        if (temperature.empty())
            continue;
        // A temperature without a number shows none rather than a made-up zero.
        const std::optional<int> fahrenheit = leadingNumber(firstChildValue(temperature.front()).trimmed());
        if (!fahrenheit)
            continue;
        const int shown = inCelsius ? celsius(*fahrenheit) : *fahrenheit;
        // Example: sky "Clear", temperature "72 F (22 C)", unit "C": leadingNumber gives 72 and
        // celsius(72) is 40 / 1.8 = 22.2, so the line reads "Clear 22 º".
        reading.line += QLatin1Char(' ') + QString::number(shown) + QStringLiteral(" \u00BA");
    }
    return reading;
}

} // namespace weather
