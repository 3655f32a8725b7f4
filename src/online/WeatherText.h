#pragma once

// The weather service as the weather window talks to it: the requests it sends,
// and what it reads of the replies. No widget here.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace weather {

// The countries offered, in the order the window lists them.
const QStringList &countries();

// The unit rows: "F º" and "C º".
const QStringList &unitRows();

// The row of rows whose text, trimmed, equals saved, trimmed, ignoring letter case;
// the last such row when several match, row 0 when none does.
int savedRow(const QStringList &rows, const QString &saved);

// The country of a city-list request: every blank becomes "_", then the ends are
// trimmed (a blank typed at either end is sent as "_").
QString countryListArgument(const QString &countryText);
// A station or country of a weather request: trimmed first, then every blank
// becomes "_".
QString stationArgument(const QString &name);

// The requests, below the service's base address. The arguments are prepared as
// above and then percent-encoded as query values, so that "&", "#" or letters
// outside ASCII reach the service as part of the name.
QUrl cityListUrl(const QUrl &service, const QString &countryText);
QUrl currentWeatherUrl(const QUrl &service, const QString &city, const QString &country);

// The city names of a city-list reply: the first City of every Table, trimmed, in
// ascending order (a name sent twice is listed twice). The reply, its escaped rows
// undone, is read in the encoding its declaration names, else in charset (the
// reply's HTTP charset), else UTF-8. Nothing when it is not XML in that encoding.
std::optional<QStringList> cityNames(const QByteArray &body, const QByteArray &charset = {});

// The report inside a weather reply, ready to parse, in UTF-8: the text of the
// element that wraps it (the reply is read as XML, in the encoding its declaration
// names, else in charset, else UTF-8), line breaks and short blank runs between
// tags removed, "utf-16" made "utf-8", and the encoding that the report's own
// declaration names made "utf-8". Nothing when the reply is not XML.
std::optional<QByteArray> reportText(const QByteArray &body, const QByteArray &charset = {});

// The charset a reply's Content-Type names; empty when it names none.
QByteArray charsetOf(const QList<QNetworkReply::RawHeaderPair> &headers);

// The leading number of a text (an optional sign, digits, an optional fraction),
// made a whole number towards zero and kept within 32 bits; nothing when the text
// does not begin with a number.
std::optional<int> leadingNumber(const QString &text);

// A whole Fahrenheit value in Celsius, towards zero.
int celsius(int fahrenheit);

// What a weather reply does to the main window's weather line.
struct Reading {
    // False: the reply is not a weather report at all (not XML); the
    // line is to be emptied and the weather window told to choose another station.
    bool parsed = false;
    // The weather line after the reply: the sky, then a blank, the temperature, a
    // blank and "º", starting from the line as it was (a report without a sky
    // keeps the old text before the temperature). Empty when nothing was usable.
    QString line;
};

// Reads a weather reply. line is the weather line as it stands; unit is the
// chosen unit ("C" for Celsius, ignoring letter case; anything else Fahrenheit);
// charset is the reply's HTTP charset, read where the reply declares none.
Reading readWeather(const QByteArray &body, const QString &line, const QString &unit,
                    const QByteArray &charset = {});

} // namespace weather
