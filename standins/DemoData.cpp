/*
 * Fills a storage with the demo data, all of it in one transaction. ensureDemoData takes the
 * storage lock and reads the "demo_version" meta value: when it matches kDemoVersion, only the
 * help document is brought up to date; otherwise the catalogue, stores, weather stations, forum
 * and documents are made in that order, and the first step that fails rolls everything back. Every
 * generated value comes from a loop index or a hash of a city name, so each run makes the same
 * rows and pictures.
 */
#include "DemoData.h"
#include "Nicknames.h"

#include "Catalogue.h"
#include "DemoPictures.h"
#include "Stations.h"
#include "Text.h"
#include "Zip.h"

#include <QColor>
#include <QDate>

namespace vst::standins {
namespace {

// Raised when the demo data version changes, so that an old data folder is filled again.
const char *const kDemoVersion = "1";

// name goes into item titles and hex is the colour the garment picture is painted in.
struct NamedColour {
    const char *name;
    const char *hex;
};

// Chosen by (i * 7) % 15; since 7 and 15 share no factor, any 15 consecutive items each get a
// different colour.
const NamedColour kColours[] = {
    {"Navy", "#1F3A5F"},     {"Crimson", "#B0243A"}, {"Olive", "#6B7A2E"},   {"Charcoal", "#3C3F44"},
    {"Camel", "#C19A6B"},    {"Teal", "#1F7A7A"},    {"Burgundy", "#7A1F3D"}, {"Mustard", "#D4A017"},
    {"Sky Blue", "#6CA6D9"}, {"Forest", "#2E6B3F"},  {"Rose", "#D98BA0"},    {"Slate", "#6A7B8C"},
    {"Plum", "#6B3F6B"},     {"Rust", "#B5562B"},    {"Sand", "#CDB48A"},
};
// Chosen by (i * 3) % 10, so consecutive items seldom share a style with the same colour.
const char *const kStyles[] = {"Classic", "Slim", "Relaxed", "Everyday", "Weekend",
                               "City",    "Heritage", "Summer", "Winter", "Essential"};

// Nodes that get more than one item, so that a section shows several and can be sorted.
const char *const kPopular[] = {"1044558", "1044558", "1044558", "14290441", "14290441", "1045844", "1045844",
                                "1045830", "1046466", "1048184", "1048184", "14292471", "15782511", "1046272",
                                "1046380", "1044848", "1045668", "1044456", "1045558", "1044648"};

// Adds or replaces the row for it.asin, so the same ASIN written twice leaves one row.
bool insertItem(Storage &db, const CatalogueItem &it)
{
    Statement s = db.prepare("INSERT OR REPLACE INTO catalogue_items (asin, node, title, list_price, offer_price, featured, "
                             "salesrank, launch_date, picture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, it.asin).bind(2, it.node).bind(3, it.title);
    // Price parameters are left unbound when the item has no such price.
    if (it.listCents)
        s.bind(4, static_cast<long long>(*it.listCents));
    if (it.offerCents)
        s.bind(5, static_cast<long long>(*it.offerCents));
    s.bind(6, static_cast<long long>(it.featured)).bind(7, static_cast<long long>(it.salesRank)).bind(8, it.releaseDate);
    // The picture column holds the size as text, e.g. "500x375".
    s.bind(9, std::to_string(it.width) + "x" + std::to_string(it.height));
    return s.run();
}

// Makes one item for each catalogue node except one, then one more for each kPopular entry, giving
// count items with ASINs numbered from 1; fails on the first item that cannot be drawn or stored.
bool makeCatalogue(Storage &db)
{
    std::vector<const CatalogueNode *> nodes;
    for (const auto &n : catalogueNodes())
        if (std::string(n.node) != "14055341") // the second node of the designer tops section
            nodes.push_back(&n);
    // Yields nullptr for an unknown node, which makes makeCatalogue fail.
    const auto nodeByValue = [](const std::string &value) -> const CatalogueNode * {
        for (const auto &n : catalogueNodes())
            if (value == n.node)
                return &n;
        return nullptr;
    };
    const QSize sizes[] = {{500, 500}, {400, 500}, {500, 375}, {333, 500}};
    const int count = static_cast<int>(nodes.size()) + static_cast<int>(std::size(kPopular));
    for (int i = 0; i < count; ++i) {
        const CatalogueNode *node =
            i < static_cast<int>(nodes.size()) ? nodes[static_cast<size_t>(i)] : nodeByValue(kPopular[i - nodes.size()]);
        if (!node)
            return false;
        const NamedColour &colour = kColours[(i * 7) % std::size(kColours)];
        CatalogueItem it;
        char asin[16];
        // i = 0 gives "B0VST00001".
        std::snprintf(asin, sizeof asin, "B0VST%05d", i + 1);
        it.asin = asin;
        it.node = node->node;
        it.title = std::string(colour.name) + " " + kStyles[(i * 3) % std::size(kStyles)] + " " + node->noun;
        // In cents, from 1900 to 13899: i = 1 gives 1900 + 731 / 100 * 100 + 99 = 2699.
        const int list = 1900 + (i * 731) % 12000 / 100 * 100 + (i % 2 ? 99 : 0);
        // Items with i % 7 == 3 (i = 3, 10, …) have no list price.
        if (i % 7 != 3)
            it.listCents = list;
        // 80% of the list price, cut to a whole hundred cents, plus 99: 2699 gives 2159, then
        // 2100, then 2199. Items with i % 11 == 5 have no offer.
        if (i % 11 != 5)
            it.offerCents = list * 4 / 5 / 100 * 100 + 99;
        // featured lies in 0 to count - 1 and salesRank in 1 to count, so both can be sorted on.
        it.featured = (i * 17) % count;
        it.salesRank = (i * 23) % count + 1;
        // A release day within 2025, moved 41 days further on for each index, wrapping after 365.
        it.releaseDate = QDate(2025, 1, 1).addDays((i * 41) % 365).toString(Qt::ISODate).toStdString();
        const QSize size = sizes[i % std::size(sizes)];
        it.width = size.width();
        it.height = size.height();
        const QByteArray jpeg = garmentJpeg(node->placardKey, QColor(QLatin1String(colour.hex)), size);
        if (jpeg.isEmpty() || !insertItem(db, it)
            || !db.putFile("catalogue/" + it.asin + ".jpg", "image/jpeg", jpeg.toStdString()))
            return false;
    }
    return true;
}

// Each store has nine pieces, matching the item1 to item9 columns of its collection; placard picks
// the garment artwork.
struct DemoStore {
    const char *user, *name, *city, *country, *web, *motto, *colour, *collection, *sex;
    struct Piece {
        const char *name;
        int placard;
        const char *colour;
    } pieces[9];
};

const DemoStore kStores[] = {
    {"atelier.marisol", "Atelier Marisol", "Valencia", "Spain", "http://www.atelier-marisol.example/",
     "Light clothes for long summer evenings", "#C97B84", "Spring Light", "M",
     {{"Poppy Blouse", 40, "#B0243A"}, {"Sea Breeze Dress", 46, "#6CA6D9"}, {"Terrace Skirt", 43, "#C19A6B"},
      {"Linen Jacket", 48, "#CDB48A"}, {"Evening Heels", 51, "#7A1F3D"}, {"Market Handbag", 50, "#B5562B"},
      {"Silk Scarf", 56, "#D98BA0"}, {"Sun Hat", 60, "#D4A017"}, {"Harbour Sandals", 54, "#6B3F6B"}}},
    {"sastreria.norte", "Sastreria Norte", "Bilbao", "Spain", "http://www.sastreria-norte.example/",
     "Tailoring for the northern rain", "#4A6274", "Northern Tailoring", "H",
     {{"Oxford Shirt", 1, "#6CA6D9"}, {"Harbour Suit", 6, "#3C3F44"}, {"Knitted Tie", 29, "#7A1F3D"},
      {"Rain Coat", 27, "#6B7A2E"}, {"Fisherman Sweater", 3, "#CDB48A"}, {"Flannel Trousers", 2, "#6A7B8C"},
      {"Brogue Shoes", 7, "#7A4A2B"}, {"Bridle Belt", 30, "#3A2A1A"}, {"Tweed Cap", 26, "#8A6A4A"}}},
};

bool makeStores(Storage &db)
{
    // Each store adds its account, its collection and ten pictures: one brand picture and nine
    // garment pictures.
    for (const DemoStore &s : kStores) {
        // The demo stores have no password: their hash is empty, which no password
        // is (verifyPassword), so nobody logs in as them, and a first start makes
        // no hash at a password hash's full cost.
        Statement a = db.prepare("INSERT OR IGNORE INTO accounts (username, password_hash, nombre, ciudad, pais, webpage, "
                                 "activa, user_key) VALUES (?, '', ?, ?, ?, ?, 1, ?)");
        a.bind(1, std::string(s.user)).bind(2, std::string(s.name)).bind(3, std::string(s.city));
        a.bind(4, std::string(s.country)).bind(5, std::string(s.web)).bind(6, nameKey(s.user).value_or(""));
        if (!a.run())
            return false;
        // The key is read back rather than taken from the insert, because INSERT OR IGNORE adds
        // nothing when the account is already there.
        Statement k = db.prepare("SELECT pk FROM accounts WHERE username = ?");
        k.bind(1, std::string(s.user));
        if (!k.step())
            return false;
        const long long pk = k.integer(0);
        Statement c = db.prepare("INSERT OR REPLACE INTO collections (tienda_pk, nombre, sexo, activa, item1, item2, item3, "
                                 "item4, item5, item6, item7, item8, item9, saved) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, 0)");
        c.bind(1, pk).bind(2, std::string(s.collection)).bind(3, std::string(s.sex));
        for (int i = 0; i < 9; ++i)
            c.bind(4 + i, std::string(s.pieces[i].name));
        if (!c.run())
            return false;
        // Picture names are built from key8 of the account key, and garment pictures also from
        // key8 of the piece number, 1 to 9.
        const std::string key = key8(pk);
        const QByteArray brand = brandJpeg(QString::fromUtf8(s.name), QString::fromUtf8(s.motto),
                                           QColor(QLatin1String(s.colour)), QSize(600, 450));
        if (!db.putFile("archivos/marca_" + key + ".jpg", "image/jpeg", brand.toStdString()))
            return false;
        for (int i = 0; i < 9; ++i) {
            const QByteArray jpeg =
                garmentJpeg(s.pieces[i].placard, QColor(QLatin1String(s.pieces[i].colour)), QSize(600, 600));
            if (!db.putFile("archivos/tienda_" + key + "_item_" + key8(i + 1) + ".jpg", "image/jpeg", jpeg.toStdString()))
                return false;
        }
    }
    return true;
}

// Each station's weather comes from a 32-bit FNV-1a hash of its city name, so a city keeps the
// same weather on every run.
bool makeStations(Storage &db)
{
    const char *const skies[] = {"clear", "partly cloudy", "mostly cloudy", "overcast", "light rain", "mist", "fair"};
    const char *const winds[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (const StationName &st : demoStations()) {
        unsigned h = 2166136261u;
        for (const char *c = st.city; *c; ++c)
            h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
        // Different bit ranges of the hash pick the other values: sky from bits 4 and up, wind
        // direction from bits 8 and up, wind speed from 3 to 20 from bits 12 and up, humidity from
        // 30 to 89 from bits 16 and up.
        const int temperature = 14 + static_cast<int>(h % 80); // 14 to 93 F
        // Gives text such as " from the NE at 7 MPH:0".
        const std::string wind = std::string(" from the ") + winds[(h >> 8) % 8] + " at "
            + std::to_string(3 + (h >> 12) % 18) + " MPH:0";
        Statement s = db.prepare("INSERT OR REPLACE INTO weather_stations (country, city, code, sky, temperature_f, wind, "
                                 "humidity) VALUES (?, ?, '', ?, ?, ?, ?)");
        s.bind(1, std::string(st.country)).bind(2, std::string(st.city)).bind(3, std::string(skies[(h >> 4) % 7]));
        s.bind(4, static_cast<long long>(temperature)).bind(5, wind).bind(6, static_cast<long long>(30 + (h >> 16) % 60));
        if (!s.run())
            return false;
    }
    return true;
}

bool makeForum(Storage &db)
{
    // The posts use a plain INSERT, so a forum that already has any post is left alone to avoid
    // doubling them.
    Statement n = db.prepare("SELECT COUNT(*) FROM forum_posts");
    if (n.step() && n.integer(0) > 0)
        return true;
    const char *const posts[][2] = {
        {"vozorozad", "Welcome to the Vestoria forum! Tell us how you organise your wardrobe."},
        {"vozorozad", "Tip: drag a garment from the closet onto the selection area to start an outfit."},
    };
    for (const auto &p : posts) {
        Statement s = db.prepare("INSERT INTO forum_posts (nickname, message) VALUES (?, ?)");
        s.bind(1, std::string(p[0])).bind(2, std::string(p[1]));
        if (!s.run())
            return false;
    }
    return true;
}

// The help document follows the read-me it is made from: a data folder made by an
// earlier build gets the current one.
bool refreshManual(Storage &db)
{
    const QByteArray source = manualSource();
    // The stored manual_source value is the SHA-256 of everything the PDF is made from, so the PDF
    // is rebuilt only when its source changes.
    const std::string made = sha256Hex(std::string_view(source.constData(), size_t(source.size())));
    if (db.meta("manual_source") == made)
        return true;
    const QByteArray pdf = manualPdf();
    // The meta value is written only after the file is stored, so a failed write leaves the old
    // value and the PDF is made again on the next start.
    return !pdf.isEmpty() && db.putFile(kManualFile, "application/pdf", pdf.toStdString())
        && db.setMeta("manual_source", made);
}

bool makeDocuments(Storage &db)
{
    if (!refreshManual(db))
        return false;
    // The archive is built once, so the stored file and its update_sha256 and update_size meta
    // values describe the same bytes.
    const std::string archive = makeUpdaterArchive();
    return db.putFile(kUpdaterFile, "application/zip", archive) && db.setMeta("update_version", kOfferedVersion)
        && db.setMeta("update_sha256", sha256Hex(archive)) && db.setMeta("update_size", std::to_string(archive.size()));
}

} // namespace

// E.g. "2.1.0\n" + 64 hex digits + "\n" + "1234\n"; bytes is the length already written as decimal
// text.
std::string updateSignedText(const std::string &version, const std::string &sha256, const std::string &bytes)
{
    return version + "\n" + sha256 + "\n" + bytes + "\n";
}

std::string makeUpdaterArchive()
{
    // The script has kOfferedVersion built into it; printf fills %s with the UTC time and appends
    // the line to Vestoria_updater.log in the script's folder.
    const std::string script = std::string("#!/bin/sh\n"
                                           "# Vestoria updater (demonstration): records beside itself that it ran, and\n"
                                           "# changes nothing else.\n"
                                           "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                                           "printf 'Vestoria updater ")
        + kOfferedVersion
        + " ran at %s\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" >> \"$here/Vestoria_updater.log\"\n";
    // Mode 0755 so the updater can run after it is unpacked.
    return makeZip({{kUpdaterProgram, script, 0755}});
}

bool ensureDemoData(Storage &db, std::string &error)
{
    // The lock is held for the whole call, so two callers cannot both fill an empty storage.
    auto lk = db.lock();
    // When the demo data is current, only the help document is checked, outside any transaction.
    if (db.meta("demo_version") == kDemoVersion) {
        if (!refreshManual(db)) {
            error = "cannot make the help document";
            return false;
        }
        return true;
    }
    if (!db.begin()) {
        error = "cannot start the demo data";
        return false;
    }
    // Steps run in this order, and the first one that returns false rolls back all the earlier
    // ones.
    const struct {
        const char *what;
        bool (*make)(Storage &);
    } steps[] = {{"catalogue", makeCatalogue}, {"stores", makeStores},    {"weather stations", makeStations},
                 {"forum", makeForum},         {"documents", makeDocuments}};
    for (const auto &step : steps) {
        if (!step.make(db)) {
            db.rollback();
            error = std::string("cannot make the demo ") + step.what;
            return false;
        }
    }
    // demo_version is set inside the transaction, so it is recorded only together with the data it
    // vouches for.
    if (!db.setMeta("demo_version", kDemoVersion) || !db.commit()) {
        db.rollback();
        error = "cannot store the demo data";
        return false;
    }
    return true;
}

} // namespace vst::standins
