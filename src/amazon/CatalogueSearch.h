#pragma once

#include "platform/FormEncode.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// The apparel catalogue's item search without a window: the request's form fields,
// the reading of its reply, the fit of the result pictures and the product page
// address. Nothing here touches a widget or the network.
namespace catalogue {

// The three sort buttons of the search window.
enum class Sort { Featured, Bestsellings, NewestArrivals };

// Cells of a search, numbered from 1.
inline constexpr int cells = 9;

// The browse node value of a placard as the service takes it: trimmed, and a
// value that holds several ids joined by "%2c" (any case) sent as the ids joined
// by "," (the form encoding escapes that comma once). Blank ids are dropped.
QString browseNode(const QString &amazonNodo);

// The form fields of one item search, in the order the request adds them.
// The keyword text is sent as typed; when it is blank the search is by node.
vst::FormFields requestFields(const QString &keywordText, const QString &node, Sort sort,
                              const QString &accessKey, const QString &associateTag);

// The address the search is posted to: "onca/xml" below the catalogue's base.
QUrl requestUrl(const QUrl &catalogueBase);

// One item of a reply that carries a large picture.
struct Item {
    QString pictureUrl;
    // A price that is missing, empty or only blanks is no price. Prices and the
    // title are cut to the length a control shows (looks::maxShownLength).
    std::optional<QString> listPrice;
    std::optional<QString> offerPrice;
    // Missing and empty elements read as empty texts.
    QString title;
    QString page;
    QString asin;
};

struct Reply {
    // False when the body is not a well-formed XML document (an empty body
    // included); then there are no items.
    bool wellFormed = false;
    // The first nine items that carry a large picture element, in reply order.
    std::vector<Item> items;
};

Reply readReply(const QByteArray &body);


// An ASIN as it may go into an address: ten upper-case letters and digits.
bool isAsin(const QString &asin);

// The product page of an item: "gp/product/<ASIN>" below the product site, with
// the product query. Empty when the ASIN is not one or the site is not a web address.
QUrl productPage(const QString &asin, const QUrl &site, const QString &query);

// The file of a cell's picture download in this run's temporary folder:
// "amazon_temporal_01.jpg" for cell 1 and so on; the search window's own.
QString cellFileName(int cell);

// A picture fitted into a square: never enlarged, proportions kept, centred.
// Quotients are truncated to whole pixels.
struct Fit {
    QSize size;
    QPoint offset; // of the fitted picture inside the square
};
Fit fit(const QSize &picture, int side);

} // namespace catalogue
