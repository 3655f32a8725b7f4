// The forum (page and posts) and the feedback form.
#include "Site.h"
#include "Text.h"

namespace vst::standins {
namespace {

constexpr size_t kMaxNickname = 60;
constexpr size_t kMaxPassword = 100;
constexpr size_t kMaxMessage = 8000;
const char *const kDefaultIdentity = "vozorozad";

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
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vestoria forum</title>\n"
                       "<style>body{font-family:sans-serif;background:#F0D8A6;color:#251D10;margin:12px}"
                       ".post{background:#FFFDF8;border-radius:6px;padding:6px 10px;margin:0 0 8px}"
                       ".who{font-weight:bold;margin:0}.when{color:#7A6A50;font-weight:normal;font-size:smaller}"
                       ".text{margin:4px 0 0}</style></head>\n<body>\n<h1>Vestoria forum</h1>\n";
    auto lk = site.db.lock();
    Statement s = site.db.prepare("SELECT nickname, message, posted FROM forum_posts ORDER BY id");
    bool any = false;
    while (s.step()) {
        any = true;
        page += "<div class=\"post\"><p class=\"who\">" + htmlEscape(s.text(0)) + " <span class=\"when\">"
            + htmlEscape(s.text(2)) + "</span></p><p class=\"text\">" + messageHtml(s.text(1)) + "</p></div>\n";
    }
    if (!any)
        page += "<p>No messages yet.</p>\n";
    page += "<a name=\"abajo\" id=\"abajo\"></a>\n</body></html>\n";
    return Reply::html(page);
}

bool storePost(Storage &db, const std::string &nickname, const std::string &message)
{
    Statement s = db.prepare("INSERT INTO forum_posts (nickname, message) VALUES (?, ?)");
    s.bind(1, nickname).bind(2, message);
    return s.run();
}

Reply forumPost(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body);
    const std::string nickname = trim(field(form, "dato1"));
    const std::string password = field(form, "dato2");
    const std::string message = field(form, "mensaje");
    if (nickname.empty() || trim(message).empty())
        return Reply::error(400, "A nickname and a message are needed");
    if (nickname.size() > kMaxNickname || password.size() > kMaxPassword || message.size() > kMaxMessage)
        return Reply::error(413, "Too long");

    // Nicknames are told apart without regard to letter case or surrounding blanks,
    // so that nobody can post under a look-alike of a taken one.
    const std::string key = toLower(nickname);
    auto lk = site.db.lock();
    std::string answer;
    bool newIdentity = false;
    if (key == kDefaultIdentity) {
        answer = password == kDefaultIdentity ? "mensaje=ok" : "mensaje=mal";
    } else {
        Statement s = site.db.prepare("SELECT password_hash FROM forum_identities WHERE nick_key = ?");
        s.bind(1, key);
        if (s.step())
            answer = verifyPassword(s.text(0), password) ? "mensaje=ok" : "mensaje=mal";
        else if (trim(password).empty())
            answer = "mensaje=mal";
        else
            newIdentity = true;
    }
    if (answer == "mensaje=mal")
        return Reply::text(answer);
    // A new nickname and its first message are kept together or not at all.
    if (!site.db.begin())
        return Reply::error(500, "The message could not be stored");
    if (newIdentity) {
        const std::string hash = hashPassword(password);
        Statement add = site.db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
        add.bind(1, key).bind(2, hash);
        if (hash.empty() || !add.run()) {
            site.db.rollback();
            return Reply::error(500, "The nickname could not be stored");
        }
        answer = "mensaje=nuevo";
    }
    if (!storePost(site.db, nickname, message) || !site.db.commit()) {
        site.db.rollback();
        return Reply::error(500, "The message could not be stored");
    }
    return Reply::text(answer);
}

Reply feedback(Site &site, const Request &req)
{
    const Fields form = parseForm(req.body);
    const std::string message = field(form, "mensaje");
    if (trim(message).empty())
        return Reply::error(400, "A message is needed");
    for (const auto &f : form)
        if (f.second.size() > kMaxMessage)
            return Reply::error(413, "Too long");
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
    router.exact("/foro/nuevo_mensaje.php", [&site](const Request &r) { return forumPost(site, r); });
    router.exact("/comunicacion_soft/mandar_mail.php", [&site](const Request &r) { return feedback(site, r); });
}

} // namespace vst::standins
