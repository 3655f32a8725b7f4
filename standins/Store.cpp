// The designer store service: accounts, their collection, and the showroom query.
#include "Lockout.h"
#include "Nicknames.h"
#include "Site.h"
#include "Text.h"

#include <array>

namespace vst::standins {
namespace {

// Values are decoded to at most one byte past this cap, so fieldsFit can still spot an over-long
// one: a 2500-byte value arrives as 2001 bytes and is refused.
constexpr size_t kMaxFieldBytes = 2000;
// Bounds on the trimmed user name and password. Saves need at least 4 bytes in each, and any
// credential over 100 bytes opens no account.
constexpr size_t kMinCredential = 4;
constexpr size_t kMaxCredential = 100;

// The account columns in the one order that the queries, binds and replies share: element i of a
// login reply is column i of its SELECT, and an insert binds it at parameter i + 3.
const std::array<const char *, 11> kAccountFields = {"nombre", "direccion1", "direccion2", "ciudad", "estado", "pais",
                                                     "postal", "telefono", "fax", "email", "webpage"};

// False when any value reached the decode cap, that is, holds more than 2000 bytes; field names
// are not checked.
bool fieldsFit(const Fields &form)
{
    for (const auto &f : form)
        if (f.second.size() > kMaxFieldBytes)
            return false;
    return true;
}

// The key of the account that the trimmed user name and password open, or 0. The
// user name is matched whatever its case and width (its exact spelling first).
// Every length is checked before any work on the name. The account's checks are
// spaced out after wrong passwords (Lockout.h): the request may wait for its turn
// here, or be answered "busy" at once (ServiceStopping). Otherwise the stored hash
// is read under the storage lock and checked outside it.
long long accountFor(Site &site, const std::string &user, const std::string &password, const std::string &peer)
{
    if (user.size() > kMaxCredential || password.size() > kMaxCredential)
        return 0;
    const std::optional<std::string> key = nameKey(user);
    if (!key)
        return 0;
    // The lockout entry is keyed by the normalized name behind a "store " prefix, so spellings
    // that share a key share one spacing of attempts; the peer is passed along as well.
    LockoutCheck check(site.lockout, "store " + *key, peer);
    long long pk = 0;
    std::string hash;
    {
        // The lock is scoped to this block, so the hash check below runs without it.
        auto lk = site.db.lock();
        Statement s = site.db.prepare(
            "SELECT pk, password_hash FROM accounts WHERE user_key = ? ORDER BY username = ? DESC, pk LIMIT 1");
        s.bind(1, *key).bind(2, user);
        // An unknown name returns here, before any hash check and without giving the check an
        // outcome.
        if (!s.step())
            return 0;
        pk = s.integer(0);
        hash = s.text(1);
    }
    // The suspect flag from the lockout goes to verify with the peer; a wrong password and a
    // missing account both end as 0.
    const bool right = site.hashing.verify(hash, password, check.suspect(), peer);
    check.outcome(right);
    return right ? pk : 0;
}

// Carries the same elements as a successful login, with pk 0, the eleven fields empty and activa
// 0, so the client reads one layout; the routes reuse it for refused requests.
Reply failedLogin(const std::string &message)
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("tienda_pk", "0");
    for (const char *name : kAccountFields)
        out.emplace_back(name, "");
    out.emplace_back("mensaje", message);
    out.emplace_back("activa", "0");
    return Reply::xml(xmlElements("tienda", out));
}

Reply login(Site &site, const Request &req)
{
    // No fieldsFit here: only the credentials are read, and accountFor refuses any over 100 bytes.
    const Fields form = parseForm(req.body, kMaxFieldBytes);
    const std::string user = trim(field(form, "texto_un"));
    const std::string password = trim(field(form, "texto_ps"));
    const long long pk = accountFor(site, user, password, req.peer);
    if (pk == 0)
        return failedLogin("Invalid username or password");

    std::vector<std::pair<std::string, std::string>> out;
    // This lock stays held until the reply is built.
    auto lk = site.db.lock();
    Statement s = site.db.prepare("SELECT nombre, direccion1, direccion2, ciudad, estado, pais, postal, telefono, fax, "
                                  "email, webpage, activa FROM accounts WHERE pk = ?");
    s.bind(1, pk);
    // The lock was let go after accountFor, so the row may be gone by now.
    if (!s.step())
        return Reply::error(500, "The account could not be read");
    out.emplace_back("tienda_pk", std::to_string(pk));
    // Columns 0 to 10 follow kAccountFields; column 11 is activa.
    for (size_t i = 0; i < kAccountFields.size(); ++i)
        out.emplace_back(kAccountFields[i], s.text(static_cast<int>(i)));
    // Column 0 is nombre, so the greeting names the store.
    out.emplace_back("mensaje", "Welcome back, " + s.text(0));
    out.emplace_back("activa", s.integer(11) ? "1" : "0");
    return Reply::xml(xmlElements("tienda", out));
}

Reply saveReply(const std::string &confirmation, long long pk)
{
    // Save replies carry db_tienda_pk, where login replies carry tienda_pk.
    return Reply::xml(xmlElements("tienda", {{"confirmacion", confirmation}, {"db_tienda_pk", std::to_string(pk)}}));
}

Reply saveAccount(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body, kMaxFieldBytes);
    const std::string service = field(form, "servicio");
    const std::string user = trim(field(form, "texto_un"));
    const std::string password = trim(field(form, "texto_ps"));
    // Only a trimmed "0" deactivates; an empty or missing field, or any other value, leaves the
    // account active.
    const long long active = trim(field(form, "activa")) == "0" ? 0 : 1;
    // Every value is size-checked for new accounts and changes alike: a 3-byte password is
    // refused, a 100-byte one accepted.
    if (!fieldsFit(form) || user.size() < kMinCredential || password.size() < kMinCredential
        || user.size() > kMaxCredential || password.size() > kMaxCredential)
        return saveReply("no modifico", 0);

    if (service == "alta") {
        // A new name is held to the rule of new forum nicknames, and may not look
        // like the name of another account.
        const std::optional<std::string> key = newNameKey(user);
        if (!key)
            return saveReply("no modifico", 0);
        // Run only under the storage lock. A name counts as taken if its key is stored, if it
        // looks like another store name, or if that look-alike check failed, so an error refuses
        // the name.
        const auto taken = [&site, &key, &user] {
            Statement s = site.db.prepare("SELECT 1 FROM accounts WHERE user_key = ?");
            s.bind(1, *key);
            bool failed = false;
            return s.step() || looksLikeAnother(site.db, Names::Store, user, *key, failed) || failed;
        };
        {
            // Checked once before hashing, so a name already taken costs no hash.
            auto lk = site.db.lock();
            if (taken())
                return saveReply("cuenta usada", 0);
        }
        // Made before the write; the name is checked again, under the same lock as the insert.
        const std::string hash = site.hashing.hash(password, req.peer);
        // An empty hash means hashing failed.
        if (hash.empty())
            return saveReply("no modifico", 0);
        auto lk = site.db.lock();
        if (taken())
            return saveReply("cuenta usada", 0);
        Statement s = site.db.prepare(
            "INSERT INTO accounts (username, password_hash, nombre, direccion1, direccion2, ciudad, estado, pais, postal, "
            "telefono, fax, email, webpage, activa, user_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Parameters 1 and 2 take the name and hash, 3 to 13 the eleven fields, 14 activa and 15
        // the key.
        s.bind(1, user).bind(2, hash);
        for (size_t i = 0; i < kAccountFields.size(); ++i)
            s.bind(static_cast<int>(i) + 3, field(form, kAccountFields[i]));
        s.bind(14, active).bind(15, *key);
        // The insert and the look-alike rows go in one transaction, so a failure in either leaves
        // neither stored.
        if (!site.db.begin())
            return saveReply("no modifico", 0);
        if (!s.run()) {
            site.db.rollback();
            return saveReply("cuenta usada", 0); // a save of the same name that came first
        }
        const long long pk = site.db.lastInsertId();
        // The pk must fit the eight digits of key8, which names the store's files: pk 123456789
        // would become "23456789" and share files with store 23456789.
        if (pk > 99999999 || !storeLookAlikes(site.db, Names::Store, user, *key) || !site.db.commit()) {
            site.db.rollback();
            return saveReply("no modifico", 0);
        }
        return saveReply("alta", pk);
    }
    if (service == "modificacion") {
        // The password opens the account but is not changed: only the profile fields and activa
        // are written.
        const long long pk = accountFor(site, user, password, req.peer);
        if (pk == 0)
            return saveReply("no modifico", 0);
        auto lk = site.db.lock();
        Statement s = site.db.prepare("UPDATE accounts SET nombre = ?, direccion1 = ?, direccion2 = ?, ciudad = ?, "
                                      "estado = ?, pais = ?, postal = ?, telefono = ?, fax = ?, email = ?, webpage = ?, "
                                      "activa = ? WHERE pk = ?");
        for (size_t i = 0; i < kAccountFields.size(); ++i)
            s.bind(static_cast<int>(i) + 1, field(form, kAccountFields[i]));
        s.bind(12, active).bind(13, pk);
        // A failed update still reports the account's pk.
        return s.run() ? saveReply("modifico", pk) : saveReply("no modifico", pk);
    }
    // Any other servicio value changes nothing.
    return saveReply("no modifico", 0);
}

// The same elements as a found collection, all blank, so the client reads one layout.
std::vector<std::pair<std::string, std::string>> emptyCollection(const std::string &confirmation, long long pk)
{
    std::vector<std::pair<std::string, std::string>> out = {
        {"confirmacion", confirmation}, {"tienda_pk", std::to_string(pk)}, {"nombre_coleccion", ""}, {"sexo", ""},
        {"activa", ""}};
    for (int i = 1; i <= 9; ++i)
        out.emplace_back("item" + std::to_string(i) + "_nombre", "");
    return out;
}

Reply queryCollection(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body, kMaxFieldBytes);
    // No fieldsFit here; accountFor bounds the credentials.
    const long long pk = accountFor(site, trim(field(form, "texto_un")), trim(field(form, "texto_ps")), req.peer);
    if (pk == 0)
        return Reply::xml(xmlElements("coleccion", emptyCollection("cuenta no valida", 0)));
    auto lk = site.db.lock();
    Statement s = site.db.prepare("SELECT nombre, sexo, activa, item1, item2, item3, item4, item5, item6, item7, item8, "
                                  "item9 FROM collections WHERE tienda_pk = ?");
    s.bind(1, pk);
    // An account without a collection row gets "sin coleccion" with its own pk.
    if (!s.step())
        return Reply::xml(xmlElements("coleccion", emptyCollection("sin coleccion", pk)));
    std::vector<std::pair<std::string, std::string>> out = {{"confirmacion", "coleccion ok"},
                                                            {"tienda_pk", std::to_string(pk)},
                                                            {"nombre_coleccion", s.text(0)},
                                                            {"sexo", s.text(1)},
                                                            {"activa", s.integer(2) ? "1" : "0"}};
    // Item columns start at 3: i = 1 reads column 3 and i = 9 reads column 11.
    for (int i = 1; i <= 9; ++i)
        out.emplace_back("item" + std::to_string(i) + "_nombre", s.text(2 + i));
    return Reply::xml(xmlElements("coleccion", out));
}

Reply collectionNotSaved(long long pk)
{
    return Reply::xml(
        xmlElements("coleccion", {{"confirmacion", "coleccion no modificada"}, {"db_tienda_pk", std::to_string(pk)}}));
}

Reply saveCollection(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body, kMaxFieldBytes);
    // Every refusal answers "coleccion no modificada", with pk 0 when no account was opened.
    const auto refuse = collectionNotSaved;
    const std::string sex = field(form, "texto_sx");
    // The side must be exactly "H" or "M", untrimmed, and is checked before any password work.
    if (!fieldsFit(form) || (sex != "H" && sex != "M"))
        return refuse(0);
    const long long pk = accountFor(site, trim(field(form, "texto_un")), trim(field(form, "texto_ps")), req.peer);
    if (pk == 0)
        return refuse(0);
    // One lock spans the existence check and the upsert, so the confirmation tells truly whether
    // this save added or replaced the row.
    auto lk = site.db.lock();
    bool existed = false;
    {
        Statement s = site.db.prepare("SELECT 1 FROM collections WHERE tienda_pk = ?");
        s.bind(1, pk);
        existed = s.step();
    }
    // saved is one past the highest value in the table, on insert and update alike, so the latest
    // save of any store sorts first in the showroom: with a maximum of 7, this save gets 8.
    Statement s = site.db.prepare(
        "INSERT INTO collections (tienda_pk, nombre, sexo, activa, item1, item2, item3, item4, item5, item6, item7, "
        "item8, item9, saved) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "(SELECT COALESCE(MAX(saved), 0) + 1 FROM collections)) "
        "ON CONFLICT(tienda_pk) DO UPDATE SET nombre = excluded.nombre, sexo = excluded.sexo, activa = excluded.activa, "
        "item1 = excluded.item1, item2 = excluded.item2, item3 = excluded.item3, item4 = excluded.item4, "
        "item5 = excluded.item5, item6 = excluded.item6, item7 = excluded.item7, item8 = excluded.item8, "
        "item9 = excluded.item9, saved = excluded.saved");
    s.bind(1, pk).bind(2, field(form, "nombre_coleccion")).bind(3, sex);
    // As for accounts, only a trimmed "0" deactivates.
    s.bind(4, static_cast<long long>(trim(field(form, "activa")) == "0" ? 0 : 1));
    for (int i = 1; i <= 9; ++i)
        s.bind(4 + i, field(form, "nombre_item" + std::to_string(i)));
    if (!s.run())
        return refuse(pk);
    return Reply::xml(xmlElements(
        "coleccion", {{"confirmacion", existed ? "coleccion modificada" : "alta coleccion"}, {"db_tienda_pk", std::to_string(pk)}}));
}

// The newest active collection of an active store for the side asked for.
Reply showroom(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body, kMaxFieldBytes);
    const std::string sex = field(form, "texto_sx");
    std::vector<std::pair<std::string, std::string>> out;
    // Each call replaces out whole: four store elements, then nine item names, then nine photo
    // URLs.
    const auto fill = [&out](const std::string &store, const std::string &collection, const std::string &web,
                             const std::string &brand, const std::array<std::string, 9> &names,
                             const std::array<std::string, 9> &urls) {
        out = {{"nombre_tienda", store}, {"nombre_coleccion", collection}, {"tienda_webpage", web}, {"tienda_marca", brand}};
        for (int i = 0; i < 9; ++i)
            out.emplace_back("item" + std::to_string(i + 1) + "_nombre", names[i]);
        for (int i = 0; i < 9; ++i)
            out.emplace_back("item" + std::to_string(i + 1) + "_foto_url", urls[i]);
    };
    // The blank reply stands unless a row is found, as for an unknown side.
    fill("", "", "", "", {}, {});
    auto lk = site.db.lock();
    Statement s = site.db.prepare(
        "SELECT a.pk, a.nombre, a.webpage, c.nombre, c.item1, c.item2, c.item3, c.item4, c.item5, c.item6, c.item7, "
        "c.item8, c.item9 FROM collections c JOIN accounts a ON a.pk = c.tienda_pk "
        "WHERE c.sexo = ? AND c.activa = 1 AND a.activa = 1 ORDER BY c.saved DESC, c.tienda_pk DESC LIMIT 1");
    s.bind(1, sex);
    if (s.step()) {
        // The account pk zero-padded to eight digits, such as 42 becoming "00000042".
        const std::string key = key8(s.integer(0));
        std::array<std::string, 9> names, urls;
        for (int i = 0; i < 9; ++i) {
            names[i] = s.text(4 + i);
            // Item URLs are built for all nine whether or not a file exists; for store 42 and i =
            // 2 the name is tienda_00000042_item_00000003.jpg.
            urls[i] = site.base + "orbel/archivos/tienda_" + key + "_item_" + key8(i + 1) + ".jpg";
        }
        const std::string brandName = "marca_" + key + ".jpg";
        // Only the brand image is looked up, by its stored path without the orbel/ prefix the URL
        // carries; when absent, the brand URL is empty.
        const bool hasBrand = site.db.hasFile("archivos/" + brandName);
        fill(s.text(1), s.text(3), s.text(2), hasBrand ? site.base + "orbel/archivos/" + brandName : std::string(), names,
             urls);
    }
    return Reply::xml(xmlElements("muestra", out));
}

} // namespace

// Only values pass through xmlEscape; the root and element names go in as given, so they must be
// literal tag names like the ones used here.
std::string xmlElements(const std::string &root, const std::vector<std::pair<std::string, std::string>> &elements)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n";
    for (const auto &e : elements)
        out += "<" + e.first + ">" + xmlEscape(e.second) + "</" + e.first + ">\n";
    out += "</" + root + ">\n";
    return out;
}

void addStoreRoutes(Router &router, Site &site)
{
    // Refusals in the form each window reads: a login that opens no account, a save
    // that changed nothing, a collection that could not be had.
    router.exact("/orbel/tienda_consulta.php", [&site](const Request &r) { return login(site, r); },
                 [](Refusal why) {
                     // Only the login tells a busy server apart from wrong credentials; the other
                     // refusals ignore why.
                     return failedLogin(why == Refusal::Busy ? "The server is busy; try again in a moment"
                                                             : "Invalid username or password");
                 });
    router.exact("/orbel/tienda_abm_libre.php", [&site](const Request &r) { return saveAccount(site, r); },
                 [](Refusal) { return saveReply("no modifico", 0); });
    router.exact("/orbel/tienda_colecciones_consulta.php", [&site](const Request &r) { return queryCollection(site, r); },
                 [](Refusal) { return Reply::xml(xmlElements("coleccion", emptyCollection("cuenta no valida", 0))); });
    router.exact("/orbel/tienda_colecciones_abm.php", [&site](const Request &r) { return saveCollection(site, r); },
                 [](Refusal) { return collectionNotSaved(0); });
    // No refusal reply is given for the showroom.
    router.exact("/orbel/muestra_soft.php", [&site](const Request &r) { return showroom(site, r); });
}

} // namespace vst::standins
