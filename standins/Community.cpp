// The forum (page and posts) and the feedback form.
#include "Lockout.h"
#include "Nicknames.h"
#include "Site.h"
#include "Text.h"

#include <array>
#include <vector>

namespace vst::standins {
namespace {

constexpr size_t kMaxNickname = 60;
constexpr size_t kMaxPassword = 100;
constexpr size_t kMaxMessage = 8000;
const char *const kDefaultIdentity = "vozorozad";
// The forum page shows the newest posts only: at most kPagePosts, and no more than
// kPagePostBytes of them.
constexpr size_t kPagePosts = 200;
constexpr size_t kPagePostBytes = 1536 * 1024;

std::string messageHtml(const std::string &message)
{
    std::string out;
    const std::string escaped = htmlEscape(message);
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\r') {
            out += "<br>";
            if (i + 1 < escaped.size() && escaped[i + 1] == '\n')
                ++i;
        } else if (escaped[i] == '\n') {
            out += "<br>";
        } else {
            out += escaped[i];
        }
    }
    return out;
}

Reply forumPage(Site &site, const Request &)
{
    struct Post {
        std::string nickname, message, posted;
    };
    // The newest posts are copied out under the storage lock, and the page is made
    // from the copy after it, so that nobody waits for the page. The page is made
    // again only when there are new posts.
    std::vector<Post> newest;
    long long newestId = 0;
    {
        auto lk = site.db.lock();
        Statement last = site.db.prepare("SELECT COALESCE(MAX(id), 0) FROM forum_posts");
        if (last.step())
            newestId = last.integer(0);
        {
            std::lock_guard cached(site.forumPage.mutex);
            if (site.forumPage.page && site.forumPage.newest == newestId)
                return Reply::html(*site.forumPage.page);
        }
        Statement s = site.db.prepare("SELECT nickname, message, posted FROM forum_posts ORDER BY id DESC LIMIT ?");
        s.bind(1, static_cast<long long>(kPagePosts));
        while (s.step())
            newest.push_back({s.text(0), s.text(1), s.text(2)});
    }
    std::vector<std::string> shown; // newest first, as many as the page holds
    size_t bytes = 0;
    for (const Post &p : newest) {
        std::string html = "<div class=\"post\"><p class=\"who\">" + htmlEscape(p.nickname) + " <span class=\"when\">"
            + htmlEscape(p.posted) + "</span></p><p class=\"text\">" + messageHtml(p.message) + "</p></div>\n";
        bytes += html.size();
        if (bytes > kPagePostBytes)
            break;
        shown.push_back(std::move(html));
    }
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vestoria forum</title>\n"
                       "<style>body{font-family:sans-serif;background:#F0D8A6;color:#251D10;margin:12px}"
                       ".post{background:#FFFDF8;border-radius:6px;padding:6px 10px;margin:0 0 8px}"
                       ".who{font-weight:bold;margin:0}.when{color:#7A6A50;font-weight:normal;font-size:smaller}"
                       ".text{margin:4px 0 0}</style></head>\n<body>\n<h1>Vestoria forum</h1>\n";
    page.reserve(page.size() + bytes + 128);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        page += *it;
    if (newest.empty())
        page += "<p>No messages yet.</p>\n";
    page += "<a name=\"abajo\" id=\"abajo\"></a>\n</body></html>\n";
    {
        std::lock_guard cached(site.forumPage.mutex);
        site.forumPage.newest = newestId;
        site.forumPage.page = std::make_shared<const std::string>(page);
    }
    return Reply::html(std::move(page));
}

bool storePost(Storage &db, const std::string &nickname, const std::string &message)
{
    Statement s = db.prepare("INSERT INTO forum_posts (nickname, message) VALUES (?, ?)");
    s.bind(1, nickname).bind(2, message);
    return s.run();
}

// Every refusal of what the user typed gets the one refusal the forum window knows;
// any other answer would leave it waiting for its watchdog.
Reply refused()
{
    return Reply::text("mensaje=mal");
}

// Stores the post of a known identity, when it has not posted too fast (pace: the
// nickname's key, or for the default nickname the client's address).
Reply stored(Site &site, const std::string &pace, const std::string &nickname, const std::string &message)
{
    if (!site.forumPace.take(pace))
        return refused();
    auto lk = site.db.lock();
    if (!storePost(site.db, nickname, message))
        return Reply::error(500, "The message could not be stored");
    return Reply::text("mensaje=ok");
}

Reply forumPost(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body, kMaxMessage);
    const std::string nickname = trim(field(form, "dato1"));
    const std::string password = field(form, "dato2");
    const std::string message = field(form, "mensaje");
    if (nickname.size() > kMaxNickname || password.size() > kMaxPassword || message.size() > kMaxMessage
        || trim(message).empty())
        return refused();
    // Two nicknames that look alike on the page are one identity. A nickname taken
    // before is looked up as it is; a new one is held to the rule of new names.
    const std::optional<std::string> key = nameKey(nickname);
    if (!key)
        return refused();
    if (*key == kDefaultIdentity) {
        // Everyone may post as the default nickname: it is paced per client address.
        return password == kDefaultIdentity ? stored(site, std::string(kDefaultIdentity) + " " + req.peer, nickname, message)
                                            : refused();
    }

    // The nickname's checks are spaced out after wrong passwords (Lockout.h): the
    // post may wait for its turn here, or be answered "busy" at once. Otherwise the
    // stored hash is read under the storage lock and checked outside it; a new one
    // is made before the write starts. Twice at most: a nickname taken by another
    // post between the two is checked like any known one.
    LockoutCheck check(site.lockout, "forum " + *key, req.peer);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<std::string> known;
        {
            auto lk = site.db.lock();
            Statement s = site.db.prepare("SELECT password_hash FROM forum_identities WHERE nick_key = ?");
            s.bind(1, *key);
            if (s.step())
                known = s.text(0);
            else if (!s.ok())
                return Reply::error(500, "The nicknames could not be read");
        }
        if (known) {
            const bool right = site.hashing.verify(*known, password, check.suspect(), req.peer);
            check.outcome(right);
            return right ? stored(site, *key, nickname, message) : refused();
        }
        // A new identity may not look like another one (or like the default one).
        if (newNameKey(nickname) != key)
            return refused();
        static const std::array<std::string, 2> defaultLookAlikes = lookAlikeKeys(kDefaultIdentity);
        const std::array<std::string, 2> lookAlikes = lookAlikeKeys(nickname);
        for (const std::string &k : lookAlikes)
            if (k == defaultLookAlikes[0] || k == defaultLookAlikes[1])
                return refused();
        const auto looksLikeAnyone = [&site, &nickname, &key](bool &failed) {
            return looksLikeAnother(site.db, Names::Forum, nickname, *key, failed);
        };
        bool failed = false;
        {
            auto lk = site.db.lock();
            if (looksLikeAnyone(failed) || failed)
                return failed ? Reply::error(500, "The nicknames could not be read") : refused();
        }
        if (trim(password).empty())
            return refused();
        // A hash that could not be made (no memory for it) is refused as the forum
        // refuses; the window knows no other answer.
        const std::string hash = site.hashing.hash(password, req.peer);
        if (hash.empty())
            return refused();

        // A new nickname and its first message are kept together or not at all.
        auto lk = site.db.lock();
        if (looksLikeAnyone(failed) || failed)
            return failed ? Reply::error(500, "The nicknames could not be read") : refused();
        if (!site.db.begin())
            return Reply::error(500, "The message could not be stored");
        Statement add = site.db.prepare(
            "INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?) ON CONFLICT(nick_key) DO NOTHING");
        add.bind(1, *key).bind(2, hash);
        if (!add.run()) {
            site.db.rollback();
            return Reply::error(500, "The nickname could not be stored");
        }
        if (site.db.changes() == 0) {
            site.db.rollback();
            continue;
        }
        site.forumPace.take(*key);
        if (!storeLookAlikes(site.db, Names::Forum, nickname, *key) || !storePost(site.db, nickname, message) || !site.db.commit()) {
            site.db.rollback();
            return Reply::error(500, "The message could not be stored");
        }
        return Reply::text("mensaje=nuevo");
    }
    return refused();
}

Reply feedback(Site &site, const Request &req)
{
    // The feedback window counts only "correo=ok" as sent; a refusal is a short text
    // of the same kind, never an error page.
    // Each client address may send kBurst messages at once, then one every
    // kSecondsPerPost (PostPace), as a forum nickname may post.
    const Reply refusal = Reply::text("correo=mal");
    const Fields form = parseForm(req.body, kMaxMessage);
    for (const auto &f : form)
        if (f.second.size() > kMaxMessage)
            return refusal;
    const std::string message = field(form, "mensaje");
    if (trim(message).empty())
        return refusal;
    if (!site.feedbackPace.take(req.peer))
        return refusal;
    auto lk = site.db.lock();
    Statement s = site.db.prepare("INSERT INTO feedback (nombre_real, email, tema, mensaje) VALUES (?, ?, ?, ?)");
    s.bind(1, field(form, "nombre_real")).bind(2, field(form, "email")).bind(3, field(form, "tema")).bind(4, message);
    if (!s.run())
        return Reply::error(500, "The message could not be stored");
    return Reply::text("correo=ok");
}

} // namespace

void addCommunityRoutes(Router &router, Site &site)
{
    router.exact("/foro/foro.php", [&site](const Request &r) { return forumPage(site, r); });
    router.exact("/foro/nuevo_mensaje.php", [&site](const Request &r) { return forumPost(site, r); },
                 [](Refusal) { return refused(); });
    router.exact("/comunicacion_soft/mandar_mail.php", [&site](const Request &r) { return feedback(site, r); },
                 [](Refusal) { return Reply::text("correo=mal"); });
}

} // namespace vst::standins
