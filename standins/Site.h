#pragma once

#include "Crypto.h"
#include "Http.h"
#include "Lockout.h"
#include "Storage.h"

#include <memory>
#include <mutex>
#include <string>

// What every service needs: the server's own base address (for the absolute
// addresses in its replies), the storage, the update signing key and the gate that
// every password hash goes through.
namespace vst::standins {

// The forum page as last made, and the newest post it shows.
struct ForumPageCache {
    std::mutex mutex;
    long long newest = -1;
    std::shared_ptr<const std::string> page;
};

struct Site {
    std::string base; // "http://127.0.0.1:N/"
    Storage &db;
    SigningKey key;
    HashGate hashing{HashGate::defaultSlots()};
    Lockout lockout{&hashing}; // wrong passwords per store account and forum nickname
    PostPace forumPace{};      // forum posts per nickname (the default one: per client address)
    PostPace feedbackPace{};   // feedback messages per client address
    ForumPageCache forumPage{};
    // The update description offers the demo update (a newer version than the
    // program's); otherwise the program's own version, so that no update is offered.
    bool offerUpdate = false;
};

void addStoreRoutes(Router &router, Site &site);     // accounts, collections, showroom
void addUploadRoutes(Router &router, Site &site);    // picture upload and the picture folder
void addCommunityRoutes(Router &router, Site &site); // forum and feedback
void addSoftwareRoutes(Router &router, Site &site);  // web site, manual, update description and archive
void addCatalogueRoutes(Router &router, Site &site); // below /catalogue/
void addWeatherRoutes(Router &router, Site &site);   // below /weather/

inline void addAllRoutes(Router &router, Site &site)
{
    addStoreRoutes(router, site);
    addUploadRoutes(router, site);
    addCommunityRoutes(router, site);
    addSoftwareRoutes(router, site);
    addCatalogueRoutes(router, site);
    addWeatherRoutes(router, site);
}

// An XML reply of one root element whose children are the given elements, in order,
// each present even when its value is empty.
std::string xmlElements(const std::string &root, const std::vector<std::pair<std::string, std::string>> &elements);

} // namespace vst::standins
