// The designer window's picture upload and the folder that serves the pictures back.
#include "Multipart.h"
#include "Site.h"
#include "Text.h"

#include <regex>

namespace vst::standins {
namespace {

// 4194304 bytes of picture data at most; the whole form around it is bounded separately by the
// route's kMaxBodyBytes.
constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;

// The store key of an accepted picture name: "marca_KKKKKKKK.jpg" or
// "tienda_KKKKKKKK_item_0000000N.jpg" with N from 1 to 9. Nothing for any other name.
std::optional<long long> keyOfPictureName(const std::string &name)
{
    // Static, so each pattern is compiled once and shared by every request. regex_match must cover
    // the whole name, so "marca_00000012.jpg.exe" fails. Group 1 is the eight-digit store key in
    // both patterns, which stoll cannot overflow.
    static const std::regex brand("^marca_([0-9]{8})\\.jpg$");
    static const std::regex item("^tienda_([0-9]{8})_item_0000000([1-9])\\.jpg$");
    std::smatch m;
    if (std::regex_match(name, m, brand) || std::regex_match(name, m, item))
        return std::stoll(m[1].str());
    return std::nullopt;
}

bool isJpeg(const std::string &bytes)
{
    // The first three bytes of a JPEG stream, FF D8 FF; a body of fewer than four bytes is
    // refused.
    return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

Reply upload(Site &site, const Request &req)
{
    const auto boundary = multipartBoundary(req.header("content-type"));
    if (!boundary)
        return Reply::error(400, "A multipart form is expected");
    const auto parts = parseMultipart(req.body, *boundary);
    if (!parts)
        return Reply::error(400, "The multipart form cannot be read");
    const Part *file = nullptr;
    // There is no break, so when several archivo parts carry a filename, the last one is taken.
    for (const Part &p : *parts)
        if (p.name == "archivo" && p.hasFilename)
            file = &p;
    if (!file)
        return Reply::error(400, "No file named archivo in the form");
    // The filename is decoded before it is matched, and the decoded name is the one stored; a '+'
    // stays a '+'.
    const std::string name = percentDecode(file->filename, false);
    const auto key = keyOfPictureName(name);
    if (!key)
        return Reply::error(400, "Pictures are only taken under a store's artwork or item name");
    if (file->body.size() > kMaxPictureBytes)
        return Reply::error(413, "The picture is too large");
    if (!isJpeg(file->body))
        return Reply::error(415, "Only JPEG pictures are taken");
    {
        // The inner block drops the storage lock at its closing brace, before the file is written.
        // Only the store key is looked up: an item picture's N is not checked against any item.
        auto lk = site.db.lock();
        Statement s = site.db.prepare("SELECT 1 FROM accounts WHERE pk = ?");
        s.bind(1, *key);
        if (!s.step())
            return Reply::error(403, "No store has that key");
    }
    // Stores are never removed. The bytes are stored without the lock, so that no
    // reader of the storage waits for them.
    if (!site.db.putFile("archivos/" + name, "image/jpeg", file->body))
        return Reply::error(500, "The picture could not be stored");
    return Reply::text("ok");
}

Reply picture(Site &site, const Request &req)
{
    static const std::string prefix = "/orbel/archivos/";
    const std::string name = percentDecode(req.path.substr(prefix.size()), false);
    // Only names that upload would take are served, so no other file under archivos/ can be
    // reached through this path.
    if (!keyOfPictureName(name))
        return Reply::error(404, "No such picture");
    if (auto reply = site.db.fileReply("archivos/" + name, req.method != "HEAD", req.peer))
        return std::move(*reply);
    return Reply::error(404, "No such picture");
}

} // namespace

void addUploadRoutes(Router &router, Site &site)
{
    router.exact("/orbel/subir.php", [&site](const Request &r) { return upload(site, r); }, {}, kMaxBodyBytes);
    router.prefix("/orbel/archivos/", [&site](const Request &r) { return picture(site, r); });
}

} // namespace vst::standins
