/*
 * Reads the service addresses, the catalogue's keys and the update key from environment variables,
 * each with a built-in default used when the variable is unset or empty. Addresses go through
 * fromEnvironment, which also replaces any value that isWebAddress rejects with the default.
 * below() then builds paths under such a base.
 */
#include "Settings.h"

#include "HttpSocket.h"

namespace vst::settings {
namespace {
QUrl fromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    const QUrl url(value.isEmpty() ? fallback : value);
    // Only a web address is ever a service.
    return isWebAddress(url) ? url : QUrl(fallback);
}
QString textFromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
} // namespace

QUrl makerUrl()
{
    return fromEnvironment("VESTORIA_MAKER_URL", QStringLiteral("http://127.0.0.1:8730/"));
}

QUrl catalogueUrl()
{
    return fromEnvironment("VESTORIA_CATALOGUE_URL", QStringLiteral("http://127.0.0.1:8730/catalogue/"));
}

QUrl weatherUrl()
{
    return fromEnvironment("VESTORIA_WEATHER_URL", QStringLiteral("http://127.0.0.1:8730/weather/"));
}

QString catalogueAccessKey()
{
    return textFromEnvironment("VESTORIA_CATALOGUE_KEY", QStringLiteral("7HKQ3XR8VLJT5MWC9DYF"));
}

QString catalogueAssociateTag()
{
    return textFromEnvironment("VESTORIA_CATALOGUE_TAG", QStringLiteral("xuitwgqpgzj-44"));
}

QUrl productPageSite()
{
    // The default follows catalogueUrl(), so moving VESTORIA_CATALOGUE_URL moves the product pages
    // too unless VESTORIA_PRODUCT_SITE is set.
    return fromEnvironment("VESTORIA_PRODUCT_SITE", catalogueUrl().toString());
}

QString productPageQuery()
{
    return textFromEnvironment("VESTORIA_PRODUCT_QUERY", QStringLiteral("alw=alcfwncskfq-14"));
}

QString updateKey()
{
    // Trimmed, so a key with stray spaces or a newline still reads, and a value of only spaces
    // counts as unset.
    return qEnvironmentVariable("VESTORIA_UPDATE_KEY").trimmed();
}

// Exactly one slash joins the two paths: base path "/catalogue" with "/items/1" gives
// "/catalogue/items/1", and an empty base path gives "/items/1".
QUrl below(const QUrl &base, const QString &path)
{
    QUrl u = base;
    QString p = u.path();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    QString rel = path;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    u.setPath(p + rel);
    return u;
}

} // namespace vst::settings
