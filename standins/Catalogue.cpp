/*
 * Serves a catalogue search answering in XML, plus a product page and pictures, all drawn from the
 * catalogue_items table. itemSearch checks the form fields in a fixed order, returning an XML
 * error for the first that fails. It then loads every item under the database lock, filters them
 * by browse node and keywords, sorts them, and answers with a page of ten. productPage also loads
 * every item and renders the one whose asin matches the path as HTML; picture serves a file from
 * the catalogue folder. addCatalogueRoutes captures the Site by reference, so the Site must
 * outlive the router.
 */
#include "Catalogue.h"

#include "Site.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace vst::standins {
namespace {

// Used both to slice a page and to count pages: 23 results make three pages.
constexpr size_t kPageSize = 10;

Reply errorReply(int status, const std::string &code, const std::string &message)
{
    // Code and message are XML-escaped; the status is set after building, as Reply::xml takes only
    // the body.
    Reply r = Reply::xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ItemSearchErrorResponse><Error><Code>" + xmlEscape(code)
                         + "</Code><Message>" + xmlEscape(message) + "</Message></Error></ItemSearchErrorResponse>\n");
    r.status = status;
    return r;
}

// Returns the name of the first table entry whose node matches, and an empty string for an unknown
// node.
std::string nodeName(const std::string &node)
{
    for (const auto &n : catalogueNodes())
        if (node == n.node)
            return n.name;
    return {};
}

// Callers hold the database lock while this runs. NULL prices leave the optional fields empty,
// which later omits them from replies and pages.
std::vector<CatalogueItem> loadItems(Storage &db)
{
    std::vector<CatalogueItem> items;
    Statement s = db.prepare("SELECT asin, node, title, list_price, offer_price, featured, salesrank, launch_date, picture "
                             "FROM catalogue_items");
    while (s.step()) {
        CatalogueItem it;
        it.asin = s.text(0);
        it.node = s.text(1);
        it.title = s.text(2);
        if (!s.isNull(3))
            it.listCents = static_cast<int>(s.integer(3));
        if (!s.isNull(4))
            it.offerCents = static_cast<int>(s.integer(4));
        it.featured = static_cast<int>(s.integer(5));
        it.salesRank = static_cast<int>(s.integer(6));
        it.releaseDate = s.text(7);
        // The picture's size, "WxH".
        std::sscanf(s.text(8).c_str(), "%dx%d", &it.width, &it.height);
        items.push_back(std::move(it));
    }
    return items;
}

Reply itemSearch(Site &site, const Request &req)
{
    // POST requests carry their fields in the body, others in the query string.
    const Fields form = parseForm(req.method == "POST" ? req.body : req.query, kMaxSearchFieldBytes);
    // The checks run in this order, so a request failing several gets only the first error.
    if (field(form, "Service") != "AWSECommerceService")
        return errorReply(400, "AWS.InvalidServiceParameter", "The Service parameter is invalid.");
    if (trim(field(form, "AWSAccessKeyId")).empty())
        return errorReply(400, "AWS.MissingParameters", "Your request is missing the AWSAccessKeyId parameter.");
    if (field(form, "Operation") != "ItemSearch")
        return errorReply(400, "AWS.InvalidOperationParameter", "The Operation parameter is invalid.");
    if (field(form, "SearchIndex") != "Apparel")
        return errorReply(400, "AWS.InvalidEnumeratedParameter", "Only the Apparel index is searched here.");
    // An absent Sort means Featured; a Sort that is present but empty or unknown is an error.
    const bool hasSort = hasField(form, "Sort");
    const std::string sortValue = field(form, "Sort");
    const auto order = sortOrderNamed(hasSort ? &sortValue : nullptr);
    if (!order)
        return errorReply(400, "AWS.InvalidParameterValue", "The value you specified for Sort is invalid.");
    // Presence, not value, decides: an empty BrowseNode field filters by an empty node list, so it
    // matches nothing, yet it also waives the need for keywords.
    const bool byNode = hasField(form, "BrowseNode");
    const std::string keywords = field(form, "Keywords");
    const std::string nodeField = field(form, "BrowseNode");
    if (keywords.size() > kMaxSearchFieldBytes)
        return errorReply(400, "AWS.ParameterOutOfRange", "The value you specified for Keywords is too long.");
    if (nodeField.size() > kMaxSearchFieldBytes)
        return errorReply(400, "AWS.ParameterOutOfRange", "The value you specified for BrowseNode is too long.");
    const std::vector<std::string> words = keywordWords(keywords);
    // A search needs a node filter or at least one keyword.
    if (!byNode && words.empty())
        return errorReply(400, "AWS.MinimumParameterRequirement", "Give a BrowseNode or Keywords.");
    std::string pageText = field(form, "ItemPage");
    if (pageText.empty())
        pageText = "1";
    // At most three digits keeps stoi in range and the page between 1 and 999; "0" fails the lower
    // bound.
    if (!allDigits(pageText) || pageText.size() > 3 || std::stoi(pageText) < 1)
        return errorReply(400, "AWS.ParameterOutOfRange", "The value you specified for ItemPage is invalid.");
    const size_t page = static_cast<size_t>(std::stoi(pageText));

    std::vector<CatalogueItem> all;
    {
        // The lock is held only while loading; filtering and sorting work on the copy.
        auto lk = site.db.lock();
        all = loadItems(site.db);
    }
    std::vector<CatalogueItem> found;
    const std::vector<std::string> nodes = byNode ? browseNodes(nodeField) : std::vector<std::string>();
    for (const auto &it : all) {
        const bool inNode = !byNode || std::find(nodes.begin(), nodes.end(), it.node) != nodes.end();
        // With no keywords every item in the nodes matches.
        const bool matches = words.empty() || matchesKeywords(it, words);
        if (inNode && matches)
            found.push_back(it);
    }
    sortItems(found, *order);
    std::vector<CatalogueItem> slice;
    // A page past the results gives an empty slice. Example: page 3 starts at index 20 and takes
    // up to 10.
    for (size_t i = (page - 1) * kPageSize; i < found.size() && slice.size() < kPageSize; ++i)
        slice.push_back(found[i]);
    // TotalResults counts everything found, not only this page.
    return Reply::xml(itemSearchReply(slice, found.size(), site.base + "catalogue/"));
}

Reply picture(Site &site, const Request &req)
{
    // The route is registered by this prefix, so the path always starts with it.
    const std::string name = req.path.substr(std::string("/catalogue/images/").size());
    // A name containing a slash is refused, so only files directly in the catalogue folder are
    // served.
    if (name.size() < 5 || name.find('/') != std::string::npos)
        return Reply::error(404, "No such picture");
    // A HEAD request is answered without the file's body.
    if (auto reply = site.db.fileReply("catalogue/" + name, req.method != "HEAD", req.peer))
        return std::move(*reply);
    return Reply::error(404, "No such picture");
}

Reply productPage(Site &site, const Request &req)
{
    // The rest of the path is compared with each asin exactly, with no decoding.
    const std::string asin = req.path.substr(std::string("/catalogue/gp/product/").size());
    std::vector<CatalogueItem> all;
    {
        auto lk = site.db.lock();
        all = loadItems(site.db);
    }
    for (const auto &it : all) {
        if (it.asin != asin)
            continue;
        std::string prices;
        // Each price line appears only when the item has that price.
        if (it.listCents)
            prices += "<p>List price: <s>" + formattedPrice(*it.listCents) + "</s></p>";
        if (it.offerCents)
            prices += "<p>Our price: <b>" + formattedPrice(*it.offerCents) + "</b></p>";
        // Title, asin and section name are HTML-escaped before going into the page.
        return Reply::html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(it.title)
                           + "</title></head>\n<body style=\"font-family:sans-serif\">\n<h1>" + htmlEscape(it.title)
                           + "</h1>\n<img src=\"/catalogue/images/" + htmlEscape(it.asin) + ".jpg\" alt=\"\">\n" + prices
                           + "\n<p>Section: " + htmlEscape(nodeName(it.node)) + "</p>\n</body></html>\n");
    }
    return Reply::error(404, "No such product");
}

} // namespace

const std::vector<CatalogueNode> &catalogueNodes()
{
    // nodeName reads the second field by the first; two entries share a name under different
    // nodes.
    static const std::vector<CatalogueNode> nodes = {
        {"15786641", "men hats", 26, "Hat"},        {"14290441", "men t-shirts", 4, "T-Shirt"},      {"1045844", "men shirts", 1, "Shirt"},
        {"1045746", "men ties", 29, "Tie"},         {"1045668", "men sweaters", 3, "Sweater"},       {"1045558", "men trousers", 2, "Trousers"},
        {"1045686", "men shorts", 34, "Shorts"},       {"1045842", "men suits", 6, "Suit"},          {"1045830", "men jackets", 5, "Jacket"},
        {"1045632", "men coats", 27, "Coat"},        {"1045708", "men shoes", 7, "Shoes"},          {"1046450", "men boots", 32, "Boots"},
        {"1046466", "men sneakers", 33, "Sneakers"},     {"1045624", "men belts", 30, "Belt"},         {"1046522", "men accessories", 28, "Cufflinks"},
        {"1045626", "men swimwear", 37, "Swim Shorts"},     {"1045706", "men sportswear", 38, "Track Jacket"},    {"14166101", "women designer tops", 59, "Designer Top"},
        {"14055341", "women designer tops", 59, "Designer Top"}, {"1048184", "women blouses", 40, "Blouse"}, {"14292471", "women tops", 63, "Top"},
        {"13034951", "women t-shirts", 42, "T-Shirt"},  {"1044456", "women sweaters", 41, "Cardigan"},    {"1044672", "women trousers", 44, "Trousers"},
        {"15782511", "women jeans", 45, "Jeans"},     {"1044648", "women skirts", 43, "Skirt"},      {"1044558", "women dresses", 46, "Dress"},
        {"1044460", "women dress suits", 62, "Dress Suit"}, {"1044848", "women jackets", 48, "Jacket"},    {"1044560", "women coats", 49, "Coat"},
        {"1046272", "women heels", 51, "Heels"},      {"1044778", "women shoes", 64, "Ballet Flats"},       {"1045070", "women sandals", 54, "Sandals"},
        {"1044832", "women boots", 61, "Boots"},      {"1046304", "women hats", 60, "Hat"},        {"1046380", "women handbags", 50, "Handbag"},
        {"1044552", "women scarves", 56, "Scarf"},    {"1046282", "women accessories", 47, "Necklace"}, {"1045022", "women belts", 55, "Belt"},
        {"14333511", "women swimwear", 57, "Swimsuit"},  {"1044934", "women sportswear", 58, "Leggings"},
    };
    return nodes;
}

std::optional<SortOrder> sortOrderNamed(const std::string *sort)
{
    // A null pointer stands for an absent Sort field.
    if (!sort)
        return SortOrder::Featured;
    if (*sort == "salesrank")
        return SortOrder::SalesRank;
    if (*sort == "-launch-date")
        return SortOrder::LaunchDate;
    return std::nullopt;
}

std::vector<std::string> browseNodes(const std::string &value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // Only "%2c" or "%2C" is decoded, to a comma; any other percent sequence is kept as it is.
        if (value[i] == '%' && i + 2 < value.size() && value[i + 1] == '2' && (value[i + 2] == 'c' || value[i + 2] == 'C')) {
            text += ',';
            i += 2;
        } else {
            text += value[i];
        }
    }
    std::vector<std::string> nodes;
    std::stringstream ss(text);
    std::string part;
    // Example: "1045844%2C 1045746,," gives {"1045844", "1045746"}: parts are trimmed and empty
    // ones dropped.
    while (std::getline(ss, part, ','))
        if (!trim(part).empty())
            nodes.push_back(trim(part));
    return nodes;
}

std::vector<std::string> keywordWords(const std::string &keywords)
{
    std::vector<std::string> words;
    // Lowercases the text and splits it on whitespace, so repeated spaces make no empty words.
    std::stringstream ss(toLower(keywords));
    for (std::string word; ss >> word;)
        words.push_back(word);
    return words;
}

bool matchesKeywords(const CatalogueItem &item, const std::vector<std::string> &words)
{
    // Words are matched as substrings of the lowercased title plus section name, so "shirt" also
    // matches "t-shirts".
    const std::string haystack = toLower(item.title + " " + nodeName(item.node));
    for (const std::string &word : words)
        if (haystack.find(word) == std::string::npos)
            return false;
    // An empty word list never matches; itemSearch skips this call when there are no words.
    return !words.empty();
}

void sortItems(std::vector<CatalogueItem> &items, SortOrder order)
{
    // A stable sort keeps the table's order among equal keys; launch dates sort newest first by
    // text comparison, so they must compare correctly as strings.
    std::stable_sort(items.begin(), items.end(), [order](const CatalogueItem &a, const CatalogueItem &b) {
        switch (order) {
        case SortOrder::Featured: return a.featured < b.featured;
        case SortOrder::SalesRank: return a.salesRank < b.salesRank;
        case SortOrder::LaunchDate: return a.releaseDate > b.releaseDate;
        }
        return false;
    });
}

std::string formattedPrice(int cents)
{
    char buf[32];
    // Example: 1999 cents gives "$19.99"; %02d pads 5 cents to "$0.05".
    std::snprintf(buf, sizeof buf, "$%d.%02d", cents / 100, cents % 100);
    return buf;
}

std::string itemSearchReply(const std::vector<CatalogueItem> &page, size_t total, const std::string &base)
{
    const auto price = [](const char *element, int cents) {
        return std::string("<") + element + "><Amount>" + std::to_string(cents)
            + "</Amount><CurrencyCode>USD</CurrencyCode><FormattedPrice>" + formattedPrice(cents)
            + "</FormattedPrice></" + element + ">";
    };
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ItemSearchResponse>\n"
                      "<OperationRequest><RequestProcessingTime>0.01</RequestProcessingTime></OperationRequest>\n"
                      "<Items>\n<Request><IsValid>True</IsValid></Request>\n<TotalResults>"
        + std::to_string(total) + "</TotalResults>\n<TotalPages>" + std::to_string((total + kPageSize - 1) / kPageSize)
        + "</TotalPages>\n";
    for (const CatalogueItem &it : page) {
        const std::string asin = xmlEscape(it.asin);
        out += "<Item>\n<ASIN>" + asin + "</ASIN>\n";
        // base ends in "catalogue/", so the link reaches the product page route.
        out += "<DetailPageURL>" + xmlEscape(base) + "gp/product/" + asin + "</DetailPageURL>\n";
        out += "<SalesRank>" + std::to_string(it.salesRank) + "</SalesRank>\n";
        // The image URL matches the picture route, which serves asin plus ".jpg" from the
        // catalogue folder.
        out += "<LargeImage><URL>" + xmlEscape(base) + "images/" + asin + ".jpg</URL><Height Units=\"pixels\">"
            + std::to_string(it.height) + "</Height><Width Units=\"pixels\">" + std::to_string(it.width)
            + "</Width></LargeImage>\n";
        out += "<ItemAttributes><Title>" + xmlEscape(it.title) + "</Title>";
        if (it.listCents)
            out += price("ListPrice", *it.listCents);
        out += "<ReleaseDate>" + xmlEscape(it.releaseDate) + "</ReleaseDate></ItemAttributes>\n";
        if (it.offerCents)
            out += "<VariationSummary>" + price("LowestPrice", *it.offerCents) + "</VariationSummary>\n";
        out += "</Item>\n";
    }
    return out + "</Items>\n</ItemSearchResponse>\n";
}

void addCatalogueRoutes(Router &router, Site &site)
{
    // The search answers only its exact path; pictures and product pages take any path under their
    // prefixes.
    router.exact("/catalogue/onca/xml", [&site](const Request &r) { return itemSearch(site, r); });
    router.prefix("/catalogue/images/", [&site](const Request &r) { return picture(site, r); });
    router.prefix("/catalogue/gp/product/", [&site](const Request &r) { return productPage(site, r); });
}

} // namespace vst::standins
