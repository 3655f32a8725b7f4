/*
 * Builds and reads the catalogue's item search without any window: requestFields and requestUrl
 * give the form and the address to post, and readReply turns the XML reply into at most cells
 * items that have pictures. productPage, cellFileName and fit serve the display of those items.
 * The functions share no state; browseNode prepares the node value that requestFields sends when
 * the keyword text is blank.
 */
#include "CatalogueSearch.h"
#include "platform/HttpSocket.h"

#include "platform/Settings.h"
#include "platform/XmlReply.h"
#include "shared/Looks.h"

#include <QRegularExpression>
#include <QStringList>

namespace catalogue {

QString browseNode(const QString &amazonNodo)
{
    const QString trimmed = amazonNodo.trimmed();
    if (!trimmed.contains(QLatin1String("%2c"), Qt::CaseInsensitive))
        return trimmed;
    QStringList ids;
    // Example: " 123%2C 456%2c%2c " is trimmed, split into "123" and " 456" (empty parts are
    // skipped), and joined as "123,456".
    const QStringList parts = trimmed.split(QStringLiteral("%2c"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    for (const QString &part : parts)
        if (const QString id = part.trimmed(); !id.isEmpty())
            ids << id;
    return ids.join(QLatin1Char(','));
}

vst::FormFields requestFields(const QString &keywordText, const QString &node, Sort sort,
                              const QString &accessKey, const QString &associateTag)
{
    vst::FormFields f{
        {QStringLiteral("Service"), QStringLiteral("AWSECommerceService")},
        {QStringLiteral("AWSAccessKeyId"), accessKey},
        {QStringLiteral("AssociateTag"), associateTag},
        {QStringLiteral("Version"), QStringLiteral("2006-11-14")},
        {QStringLiteral("Operation"), QStringLiteral("ItemSearch")},
        {QStringLiteral("ResponseGroup"), QStringLiteral("Medium,Images,Offers,Variations")},
        {QStringLiteral("SearchIndex"), QStringLiteral("Apparel")},
        {QStringLiteral("ItemPage"), QStringLiteral("1")},
    };
    // Featured adds no Sort field, so the service's default order applies.
    if (sort == Sort::Bestsellings)
        f.emplace_back(QStringLiteral("Sort"), QStringLiteral("salesrank"));
    else if (sort == Sort::NewestArrivals)
        f.emplace_back(QStringLiteral("Sort"), QStringLiteral("-launch-date"));
    // Keywords and BrowseNode are exclusive: text made only of blanks counts as blank and sends
    // the node instead.
    if (keywordText.trimmed().isEmpty())
        f.emplace_back(QStringLiteral("BrowseNode"), node);
    else
        f.emplace_back(QStringLiteral("Keywords"), keywordText);
    return f;
}

QUrl requestUrl(const QUrl &catalogueBase)
{
    return vst::settings::below(catalogueBase, QStringLiteral("onca/xml"));
}

namespace {

QString textOf(const vst::XmlReply &reply, const pugi::xml_node &item, const char *path)
{
    return reply.firstText(item, QLatin1String(path)).text;
}

std::optional<QString> priceOf(const vst::XmlReply &reply, const pugi::xml_node &item, const char *path)
{
    const vst::XmlText t = reply.firstText(item, QLatin1String(path));
    // A missing element, or one made only of blanks, gives no price rather than an empty one.
    if (!t.found() || t.text.trimmed().isEmpty())
        return std::nullopt;
    return looks::shownText(t.text);
}

} // namespace

Reply readReply(const QByteArray &body)
{
    Reply out;
    const vst::XmlReply reply = vst::XmlReply::parse(body);
    if (!reply.ok())
        return out;
    out.wellFormed = true;
    for (const pugi::xml_node &node : reply.select(QStringLiteral("//Item"))) {
        // This runs before the picture test, so the loop stops as soon as cells items are kept;
        // skipped items do not count.
        if (int(out.items.size()) >= cells)
            break;
        const vst::XmlText picture = reply.firstText(node, QStringLiteral("LargeImage/URL"));
        if (!picture.found())
            continue; // an item without a large picture takes no cell
        Item item;
        item.pictureUrl = picture.text;
        item.offerPrice = priceOf(reply, node, "VariationSummary/LowestPrice/FormattedPrice");
        item.listPrice = priceOf(reply, node, "ItemAttributes/ListPrice/FormattedPrice");
        item.title = looks::shownText(textOf(reply, node, "ItemAttributes/Title"));
        item.page = textOf(reply, node, "DetailPageURL");
        item.asin = textOf(reply, node, "ASIN");
        out.items.push_back(std::move(item));
    }
    return out;
}

bool isAsin(const QString &asin)
{
    // The pattern is anchored, so lower-case letters, blanks or any length other than ten fail.
    static const QRegularExpression form(QStringLiteral("^[A-Z0-9]{10}$"));
    return form.match(asin).hasMatch();
}

QUrl productPage(const QString &asin, const QUrl &site, const QString &query)
{
    if (!isAsin(asin) || !vst::isWebAddress(site))
        return {};
    QUrl page = vst::settings::below(site, QStringLiteral("gp/product/") + asin);
    // An empty query sets a null query, so the address has no "?"; any fragment is cleared.
    page.setQuery(query.isEmpty() ? QString() : query);
    page.setFragment(QString());
    return page;
}

QString cellFileName(int cell)
{
    // Two digits, zero-padded: cell 3 gives "amazon_temporal_03.jpg".
    return QStringLiteral("amazon_temporal_%1.jpg").arg(cell, 2, 10, QLatin1Char('0'));
}

Fit fit(const QSize &picture, int side)
{
    const int W = picture.width();
    const int H = picture.height();
    if (W <= 0 || H <= 0 || side <= 0)
        return {QSize(0, 0), QPoint(side / 2, side / 2)};
    int w = std::min(side, W);
    int h = std::min(side, H);
    // The smaller scale bounds both sides, and qint64 keeps the product from overflowing int.
    // Example: 400x200 into 100 gives w=100, h=100; 100/200 is not below 100/400, so h =
    // 100*200/400 = 50 and the offset is (0, 25).
    if (double(h) / H < double(w) / W)
        w = int(double(qint64(h) * W) / H);
    else
        h = int(double(qint64(w) * H) / W);
    return {QSize(w, h), QPoint(int((side - w) / 2.0), int((side - h) / 2.0))};
}

} // namespace catalogue
