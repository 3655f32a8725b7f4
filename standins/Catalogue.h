#pragma once

#include <optional>
#include <string>
#include <vector>

// The apparel catalogue: browse nodes (the closet sections' nodes), items, and the
// item search reply.
namespace vst::standins {

struct CatalogueNode {
    const char *node;
    const char *name; // "men shirts"
    int placardKey;   // its artwork
    const char *noun; // what one item of it is called
};

// The nodes that the template wardrobe's closet sections name.
const std::vector<CatalogueNode> &catalogueNodes();

struct CatalogueItem {
    std::string asin;
    std::string node;
    std::string title;
    std::optional<int> listCents;
    std::optional<int> offerCents;
    int featured = 0;  // position among the featured items
    int salesRank = 0; // 1 sells best
    std::string releaseDate; // yyyy-mm-dd
    int width = 500, height = 500;
};

enum class SortOrder { Featured, SalesRank, LaunchDate };

// "salesrank", "-launch-date", or no Sort field at all; nothing for any other value.
std::optional<SortOrder> sortOrderNamed(const std::string *sort);
// The node values of a BrowseNode field: one or several, joined by "," (also
// written "%2c", as a closet section may store it).
std::vector<std::string> browseNodes(const std::string &field);
// The longest Keywords and BrowseNode values taken; a longer one is refused before
// any work on it.
constexpr size_t kMaxSearchFieldBytes = 1000;
// The words of a keyword text, lower-cased.
std::vector<std::string> keywordWords(const std::string &keywords);
// Every word, in any letter case, is in the title or the node's name (and there is one).
bool matchesKeywords(const CatalogueItem &item, const std::vector<std::string> &words);
void sortItems(std::vector<CatalogueItem> &items, SortOrder order);
std::string formattedPrice(int cents);
// The ItemSearch reply for one page of items; base is the catalogue's base address.
std::string itemSearchReply(const std::vector<CatalogueItem> &page, size_t total, const std::string &base);

} // namespace vst::standins
