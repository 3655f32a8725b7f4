#pragma once

// Replies as the weather service words them: the answer as text inside one
// element, its markup escaped, after the outer document's declaration (UTF-8 or
// ISO-8859-1) or, where the HTTP charset alone names the encoding, after none.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace weather_replies {

// The encodings a service may answer in: UTF-8 or ISO-8859-1 as the reply's
// declaration names it, or ISO-8859-1 named only by the HTTP charset.
enum class Encoding { Utf8, Latin1, Latin1ByCharset };

// The Content-Type the service sends with a reply in that encoding.
inline QByteArray contentType(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? "text/xml; charset=utf-8" : "text/xml; charset=ISO-8859-1";
}

// The inner text escaped as the service's serializer escapes an element's text.
inline QString escaped(const QString &inner)
{
    QString text = inner;
    return text.replace(QStringLiteral("&"), QStringLiteral("&amp;"))
        .replace(QStringLiteral("<"), QStringLiteral("&lt;"))
        .replace(QStringLiteral(">"), QStringLiteral("&gt;"));
}

inline QByteArray wrap(const QString &inner, Encoding encoding = Encoding::Utf8)
{
    const QString element = QStringLiteral("<string xmlns=\"http://www.webserviceX.NET\">") + escaped(inner)
        + QStringLiteral("</string>");
    switch (encoding) {
    case Encoding::Utf8:
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + element.toUtf8();
    case Encoding::Latin1:
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n" + element.toLatin1();
    case Encoding::Latin1ByCharset:
        return element.toLatin1();
    }
    return {};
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
                         encoding == Encoding::Utf8 ? QStringLiteral("utf-16") : QStringLiteral("ISO-8859-1")),
                encoding);
}

inline QByteArray notFound() { return wrap(QStringLiteral("Data Not Found")); }

} // namespace weather_replies
