#pragma once

// Replies as the weather service words them: the answer as escaped text inside one
// element, after an 83-character head and before a 9-character tail.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace weather_replies {

inline QByteArray wrap(const QString &inner)
{
    QString escaped = inner;
    escaped.replace(QStringLiteral("<"), QStringLiteral("&lt;")).replace(QStringLiteral(">"), QStringLiteral("&gt;"));
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">"
        + escaped.toUtf8() + "</string>";
}

inline QByteArray cities(const QString &country, const QStringList &names)
{
    QString inner = QStringLiteral("<NewDataSet>\r\n");
    for (const QString &n : names)
        inner += QStringLiteral("  <Table>\r\n    <Country>%1</Country>\r\n    <City>%2</City>\r\n  </Table>\r\n")
                     .arg(country, n);
    return wrap(inner + QStringLiteral("</NewDataSet>"));
}

inline QByteArray report(const QString &sky, const QString &temperature)
{
    return wrap(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<CurrentWeather>\r\n"
                               "  <Location>Somewhere</Location>\r\n"
                               "  <SkyConditions> %1 </SkyConditions>\r\n"
                               "  <Temperature> %2</Temperature>\r\n"
                               "  <Status>Success</Status>\r\n</CurrentWeather>")
                    .arg(sky, temperature));
}

inline QByteArray notFound() { return wrap(QStringLiteral("Data Not Found")); }

} // namespace weather_replies
