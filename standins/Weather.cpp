/*
 * Answers the weather service's two calls from the weather_stations table. Each handler reads its
 * query and finds rows by case-insensitive country and city under the storage lock. It then builds
 * the inner XML with cityListReply or weatherReport, and weatherWrap puts that text inside the
 * outer element as escaped text. Values from the table pass through plain first, so after
 * unescaping, the only angle brackets the client sees are the report's own markup.
 */
#include "Weather.h"

#include "Site.h"
#include "Text.h"

#include <QDateTime>
#include <cmath>

namespace vst::standins {
namespace {

std::string escapeAngles(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Names and texts inside the report: no '&', '<' or '>' can reach it, since the
// client undoes only the escaping of the angle brackets.
std::string plain(const std::string &s)
{
    std::string out;
    // Control characters below 0x20, CR, LF and tab among them, are dropped as well, so a value
    // cannot break the CR LF layout of the report.
    for (char c : s)
        if (c != '&' && c != '<' && c != '>' && static_cast<unsigned char>(c) >= 0x20)
            out += c;
    return out;
}

int celsius(int f)
{
    // Rounded to the nearest whole degree, halves away from zero: 70 F gives 21.11 and so 21 C,
    // and 0 F gives -17.78 and so -18 C.
    return static_cast<int>(std::lround((f - 32) / 1.8));
}

Reply cities(Site &site, const Request &req)
{
    const Fields q = parseForm(req.query);
    if (!hasField(q, "CountryName"))
        return Reply::error(400, "Missing parameter: CountryName");
    const std::string country = argumentName(field(q, "CountryName"));
    std::vector<std::string> names;
    // The stored spelling of the last matching row replaces the asked one. With no row, the list
    // is empty and the reply is an empty NewDataSet.
    std::string countryName = country;
    auto lk = site.db.lock();
    Statement s = site.db.prepare("SELECT country, city FROM weather_stations WHERE lower(country) = lower(?) ORDER BY rowid");
    s.bind(1, country);
    while (s.step()) {
        countryName = s.text(0);
        names.push_back(s.text(1));
    }
    return Reply::xml(weatherWrap(cityListReply(countryName, names)));
}

Reply weather(Site &site, const Request &req)
{
    const Fields q = parseForm(req.query);
    if (!hasField(q, "CityName") || !hasField(q, "CountryName"))
        return Reply::error(400, "Missing parameter: CityName and CountryName are needed");
    auto lk = site.db.lock();
    Statement s = site.db.prepare("SELECT country, city, sky, temperature_f, wind, humidity FROM weather_stations "
                                  "WHERE lower(country) = lower(?) AND lower(city) = lower(?)");
    s.bind(1, argumentName(field(q, "CountryName"))).bind(2, argumentName(field(q, "CityName")));
    // An unknown station is answered as XML with the service's not-found text, rather than with
    // Reply::error.
    if (!s.step())
        return Reply::xml(weatherNotFound());
    StationWeather w{s.text(0), s.text(1), s.text(2), static_cast<int>(s.integer(3)), s.text(4),
                     static_cast<int>(s.integer(5))};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // AP makes hh a 12-hour clock, with AM or PM after it.
    const std::string time = now.toString(QStringLiteral("MMM d, yyyy - hh:mm AP 'UTC'")).toStdString();
    return Reply::xml(weatherWrap(weatherReport(w, time)));
}

} // namespace

std::string weatherWrap(const std::string &inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">"
        + escapeAngles(inner) + "</string>";
}

std::string cityListReply(const std::string &country, const std::vector<std::string> &cities)
{
    if (cities.empty())
        return "<NewDataSet />";
    std::string out = "<NewDataSet>\r\n";
    for (const std::string &c : cities)
        out += "  <Table>\r\n    <Country>" + plain(country) + "</Country>\r\n    <City>" + plain(c)
            + "</City>\r\n  </Table>\r\n";
    return out + "</NewDataSet>";
}

std::string weatherReport(const StationWeather &w, const std::string &time)
{
    // A rough dew point in whole degrees from temperature and humidity: 70 F at 65% gives 70 - 8 -
    // 6 = 56 F, which celsius turns into 13 C.
    const int dewF = w.temperatureF - 8 - w.humidity / 10;
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<CurrentWeather>\r\n";
    out += "  <Location>" + plain(w.city) + ", " + plain(w.country) + "</Location>\r\n";
    out += "  <Time>" + plain(time) + "</Time>\r\n";
    out += "  <Wind>" + plain(w.wind) + "</Wind>\r\n";
    // Visibility and pressure are the same fixed text in every report.
    out += "  <Visibility> greater than 7 mile(s):0</Visibility>\r\n";
    out += "  <SkyConditions> " + plain(w.sky) + "</SkyConditions>\r\n";
    out += "  <Temperature> " + std::to_string(w.temperatureF) + " F (" + std::to_string(celsius(w.temperatureF))
        + " C)</Temperature>\r\n";
    out += "  <DewPoint> " + std::to_string(dewF) + " F (" + std::to_string(celsius(dewF)) + " C)</DewPoint>\r\n";
    out += "  <RelativeHumidity> " + std::to_string(w.humidity) + "%</RelativeHumidity>\r\n";
    out += "  <Pressure> 30.06 in. Hg (1018 hPa)</Pressure>\r\n";
    out += "  <Status>Success</Status>\r\n</CurrentWeather>";
    return out;
}

std::string weatherNotFound()
{
    return weatherWrap("Data Not Found");
}

std::string argumentName(const std::string &raw)
{
    // "_New_York_" becomes " New York " here, and trim then drops the outer blanks.
    std::string out = raw;
    for (char &c : out)
        if (c == '_')
            c = ' ';
    return trim(out);
}

void addWeatherRoutes(Router &router, Site &site)
{
    // The handlers hold site by reference, so the Site must outlive the router.
    router.exact("/weather/globalweather.asmx/GetCitiesByCountry", [&site](const Request &r) { return cities(site, r); });
    router.exact("/weather/globalweather.asmx/GetWeather", [&site](const Request &r) { return weather(site, r); });
}

} // namespace vst::standins
