// The product's web site: its root page, the help document, and the software update
// (its description and the signed archive).
#include "DemoData.h"
#include "Site.h"
#include "Text.h"

namespace vst::standins {
namespace {

// Serves one fixed page; neither the site nor the request changes what it holds.
Reply rootPage(Site &, const Request &)
{
    return Reply::html(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vestoria</title>\n"
        "<style>body{font-family:sans-serif;background:#F0D8A6;color:#251D10;max-width:40em;margin:2em auto}</style>"
        "</head>\n<body>\n<h1>Vestoria</h1>\n"
        "<p>Vestoria keeps your own wardrobe on your desktop: photograph each garment, sort it into the closet "
        "sections of your wardrobes and put garments together into outfits.</p>\n<ul>\n"
        "<li><a href=\"/vestoria_manual.pdf\">The manual (PDF)</a></li>\n"
        "<li><a href=\"/foro/foro.php#abajo\">The forum</a></li>\n</ul>\n</body></html>\n");
}

Reply storedDocument(Site &site, const Request &req, const std::string &name)
{
    // A HEAD request asks fileReply for no body; when fileReply yields nothing, the answer is a
    // 404.
    if (auto reply = site.db.fileReply(name, req.method != "HEAD", req.peer))
        return std::move(*reply);
    return Reply::error(404, "Not found");
}

// The size as the update window shows it: whole kilobytes (of 1000 bytes), rounded
// up, as "2930 Kbytes". A length that is no number is shown as it stands.
std::string sizeText(const std::string &bytes)
{
    // Only plain digit strings are converted, and at most 18 of them so that std::stoll cannot
    // overflow; anything else, including an empty string, is returned unchanged.
    if (bytes.empty() || bytes.size() > 18 || bytes.find_first_not_of("0123456789") != std::string::npos)
        return bytes;
    // Rounds up to whole thousands of bytes: "2930000" gives (2930000 + 999) / 1000 = 2930, and
    // "2930001" gives 2931.
    return std::to_string((std::stoll(bytes) + 999) / 1000) + " Kbytes";
}

Reply updateDescription(Site &site, const Request &)
{
    const auto version = site.db.meta("update_version");
    const auto sha = site.db.meta("update_sha256");
    const auto size = site.db.meta("update_size");
    // All three stored values must be present; if any is missing, no description is built.
    if (!version || !sha || !size)
        return Reply::error(503, "No update is on offer");
    // When no update is offered, the program's own version is sent in place of the stored one.
    const std::string offered = site.offerUpdate ? *version : std::string(VESTORIA_VERSION_LONG);
    // The signature covers the version actually sent, together with the stored hash and size, so
    // it matches the reply whichever version is chosen.
    const std::string firma = site.key.signHex(updateSignedText(offered, *sha, *size));
    return Reply::xml(xmlElements(
        "actualizacion",
        {{"actualiza", site.offerUpdate ? "si" : "no"},
         {"version", offered},
         {"mensaje_si", "Vestoria " + offered + " is ready: new closet sections and a faster garment grid. "
                            "Download the updater to install it."},
         {"tamano", sizeText(*size)},
         {"descargaurl", site.base + "comunicacion_soft/" + kUpdaterArchive},
         {"programa", kUpdaterProgram},
         {"mensaje_no", "You have the latest version of Vestoria."},
         {"bytes", *size},
         {"sha256", *sha},
         {"firma", firma}}));
}

} // namespace

void addSoftwareRoutes(Router &router, Site &site)
{
    router.exact("/", [&site](const Request &r) { return rootPage(site, r); });
    router.exact("/index.html", [&site](const Request &r) { return rootPage(site, r); });
    router.exact("/vestoria_manual.pdf", [&site](const Request &r) { return storedDocument(site, r, kManualFile); });
    const auto description = [&site](const Request &r) { return updateDescription(site, r); };
    // Both description paths share one handler, so both give the same reply.
    router.exact("/comunicacion_soft/consulta_actualizacion_1_7_0.xml", description);
    router.exact("/comunicacion_soft/consulta_actualizacion_1_7_0_leopard.xml", description);
    // The archive is served through the same stored-file path as the manual, so HEAD requests and
    // 404s behave the same way.
    router.exact(std::string("/comunicacion_soft/") + kUpdaterArchive,
                 [&site](const Request &r) { return storedDocument(site, r, kUpdaterFile); });
}

} // namespace vst::standins
