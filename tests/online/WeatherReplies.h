#pragma once

// Replies as the weather service words them: the answer as escaped text inside one
// element, after an 83-character head and before a 9-character tail, in UTF-8 or
// in ISO-8859-1.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace weather_replies {

// The encodings a service may answer in.
enum class Encoding { Utf8, Latin1 };

inline QByteArray wrap(const QString &inner, Encoding encoding = Encoding::Utf8)
{
    QString escaped = inner;
    escaped.replace(QStringLiteral("<"), QStringLiteral("&lt;")).replace(QStringLiteral(">"), QStringLiteral("&gt;"));
    if (encoding == Encoding::Latin1) {
        // A head as long as the usual one that names ISO-8859-1.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<string xmlns=\"http://wx.example.net\">";
        Q_ASSERT(head.size() == 83);
        return head + escaped.toLatin1() + "</string>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://www.webserviceX.NET\">"
        + escaped.toUtf8() + "</string>";
}

inline QByteArray cities(const QString &country, const QStringList &names, Encoding encoding = Encoding::Utf8)
{
    QString inner = QStringLiteral("<NewDataSet>\r\n");
    for (const QString &n : names)
        inner += QStringLiteral("  <Table>\r\n    <Country>%1</Country>\r\n    <City>%2</City>\r\n  </Table>\r\n")
                     .arg(country, n);
    return wrap(inner + QStringLiteral("</NewDataSet>"), encoding);
}

// The report declares its own encoding: "utf-16" as the service words it when it
// writes UTF-8, "ISO-8859-1" when it writes that.
inline QByteArray report(const QString &sky, const QString &temperature, Encoding encoding = Encoding::Utf8)
{
    return wrap(QStringLiteral("<?xml version=\"1.0\" encoding=\"%3\"?>\r\n<CurrentWeather>\r\n"
                               "  <Location>Somewhere</Location>\r\n"
                               "  <SkyConditions> %1 </SkyConditions>\r\n"
                               "  <Temperature> %2</Temperature>\r\n"
                               "  <Status>Success</Status>\r\n</CurrentWeather>")
                    .arg(sky, temperature,
                         encoding == Encoding::Latin1 ? QStringLiteral("ISO-8859-1") : QStringLiteral("utf-16")),
                encoding);
}

inline QByteArray notFound() { return wrap(QStringLiteral("Data Not Found")); }

} // namespace weather_replies
