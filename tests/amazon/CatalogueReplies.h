#pragma once

// Item search replies for the catalogue tests, in the shape the service answers.

#include <QByteArray>

namespace replies {

// One item; an empty argument leaves its element out, "<empty>" writes the
// element with no content.
inline QByteArray item(const QByteArray &picture, const QByteArray &list = {}, const QByteArray &offer = {},
                       const QByteArray &title = {}, const QByteArray &page = {}, const QByteArray &asin = {})
{
    auto el = [](const QByteArray &name, const QByteArray &value) -> QByteArray {
        if (value.isEmpty())
            return {};
        if (value == "<empty>")
            return "<" + name + "/>";
        return "<" + name + ">" + value + "</" + name + ">";
    };
    QByteArray x = "<Item>" + el("ASIN", asin) + el("DetailPageURL", page);
    if (!picture.isEmpty())
        x += "<LargeImage>" + el("URL", picture) + "<Height>500</Height></LargeImage>";
    x += "<ItemAttributes>" + el("Title", title);
    if (!list.isEmpty())
        x += "<ListPrice>" + el("FormattedPrice", list) + "</ListPrice>";
    x += "</ItemAttributes>";
    if (!offer.isEmpty())
        x += "<VariationSummary><LowestPrice>" + el("FormattedPrice", offer) + "</LowestPrice></VariationSummary>";
    return x + "</Item>";
}

// A whole reply around its items, with the service's namespace.
inline QByteArray reply(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<ItemSearchResponse "
           "xmlns=\"http://webservices.example/AWSECommerceService/2006-11-14\"><Items>"
           "<Request><IsValid>True</IsValid></Request>"
           + items + "</Items></ItemSearchResponse>";
}

} // namespace replies
