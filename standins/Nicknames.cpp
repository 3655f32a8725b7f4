#include "Nicknames.h"

#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <vector>

namespace vst::standins {
namespace {

// Characters that show as nothing, or move text about without showing.
bool invisible(char32_t c)
{
    const auto ch = static_cast<UChar32>(c);
    switch (u_charType(ch)) {
    case U_CONTROL_CHAR: // C0 and C1 controls, the line break and tab among them
    case U_FORMAT_CHAR:  // zero-width space and joiners, direction marks, soft hyphen, tags, …
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        break;
    }
    // The combining grapheme joiner, Hangul fillers, variation selectors and the
    // other characters that are shown as nothing when a font has no picture for them.
    if (u_hasBinaryProperty(ch, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    // Blanks that are no space: the braille blank, the musical null notehead, and
    // spaces that the compatibility form does not make a plain space (the Ogham one).
    if (c == 0x2800 || c == 0x1D159)
        return true;
    return u_isUWhiteSpace(ch) && c != 0x20
        && QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC) != QStringLiteral(" ");
}

// Control and format characters: what a user name may not hold.
bool controlOrFormat(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE || type == U_LINE_SEPARATOR
        || type == U_PARAGRAPH_SEPARATOR;
}

// The text, when it is UTF-8 and none of its characters is refused.
std::optional<QString> acceptedText(std::string_view bytes, bool (*refused)(char32_t))
{
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.toUtf8() != QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        return std::nullopt; // not UTF-8: it would show as replacement characters
    for (char32_t c : text.toUcs4())
        if (refused(c))
            return std::nullopt;
    return text;
}

std::string keyOf(const QString &text)
{
    // Case folding can undo the compatibility form (and the other way round), so the
    // text is brought to it on both sides of the folding. Qt folds each character to
    // one; going through capitals first also folds those that fold to two ("ß" and
    // "ẞ" to "ss").
    return text.normalized(QString::NormalizationForm_KC)
        .toUpper()
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC)
        .simplified()
        .toStdString();
}

// The confusable skeleton of a text (UTS #39), or the text itself when ICU cannot make one.
std::string skeleton(const std::string &text)
{
    struct Close {
        void operator()(USpoofChecker *c) const { uspoof_close(c); }
    };
    // Configured once; ICU allows one checker to be used by many threads from then on.
    static const std::unique_ptr<USpoofChecker, Close> checker([] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker *c = uspoof_open(&status);
        return U_SUCCESS(status) ? c : nullptr;
    }());
    if (!checker)
        return text;
    std::string out(text.size() * 4 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeletonUTF8(checker.get(), 0, text.data(), static_cast<int32_t>(text.size()),
                                                 out.data(), static_cast<int32_t>(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return text;
        out.resize(static_cast<size_t>(n));
        return out;
    }
    return text;
}

// The key of the text, when it is UTF-8, none of its characters is refused and it
// is not all blanks.
std::optional<std::string> acceptedKey(std::string_view bytes, bool (*refused)(char32_t))
{
    const std::optional<QString> text = acceptedText(bytes, refused);
    if (!text)
        return std::nullopt;
    std::string key = keyOf(*text);
    if (key.empty())
        return std::nullopt;
    return key;
}

} // namespace

std::optional<std::string> nicknameKey(std::string_view nickname)
{
    return acceptedKey(nickname, invisible);
}

std::array<std::string, 2> lookAlikeKeys(std::string_view nickname)
{
    const QString text = QString::fromUtf8(nickname.data(), static_cast<qsizetype>(nickname.size()));
    const auto folded = [](const std::string &s) { return keyOf(QString::fromStdString(s)); };
    return {folded(skeleton(text.normalized(QString::NormalizationForm_KC).simplified().toStdString())),
            folded(skeleton(keyOf(text)))};
}

std::optional<std::string> userNameKey(std::string_view userName)
{
    return acceptedKey(userName, controlOrFormat);
}

namespace {

bool rekeyIdentities(Storage &db, const char *version, std::string &error)
{
    if (!db.begin()) {
        error = "cannot start keying the forum nicknames again";
        return false;
    }
    std::map<std::string, std::string> kept; // new key → password hash
    bool ok = true;
    {
        Statement s = db.prepare("SELECT nick_key, password_hash FROM forum_identities ORDER BY rowid");
        while (s.step()) {
            QString old;
            for (char32_t c : QString::fromStdString(s.text(0)).toUcs4())
                if (!invisible(c))
                    old += QString::fromUcs4(&c, 1);
            const std::string key = keyOf(old);
            if (!key.empty())
                kept.emplace(key, s.text(1)); // the first one of a key stays
        }
        ok = s.ok();
    }
    ok = ok && db.exec("DELETE FROM forum_identities");
    for (auto it = kept.begin(); ok && it != kept.end(); ++it) {
        Statement add = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
        add.bind(1, it->first).bind(2, it->second);
        ok = add.run();
    }
    if (!ok || !db.setMeta("nickname_keys", version) || !db.commit()) {
        db.rollback();
        error = "cannot key the forum nicknames again";
        return false;
    }
    return true;
}

bool addMissingLookAlikes(Storage &db, std::string &error)
{
    bool ok = db.begin();
    std::vector<std::string> keys;
    {
        Statement s = db.prepare("SELECT nick_key FROM forum_identities");
        while (ok && s.step())
            keys.push_back(s.text(0));
        ok = ok && s.ok();
    }
    for (size_t i = 0; ok && i < keys.size(); ++i)
        ok = storeLookAlikes(db, keys[i], keys[i]);
    if (!ok || !db.setMeta("nickname_look_alikes", "1") || !db.commit()) {
        db.rollback();
        error = "cannot keep the look-alike keys of the forum nicknames";
        return false;
    }
    return true;
}

} // namespace

bool upgradeNicknameKeys(Storage &db, std::string &error)
{
    static const char *const kVersion = "2";
    auto lk = db.lock();
    if (db.meta("nickname_keys") != kVersion && !rekeyIdentities(db, kVersion, error))
        return false;
    return db.meta("nickname_look_alikes") == "1" || addMissingLookAlikes(db, error);
}

bool looksLikeAnother(Storage &db, std::string_view nickname, const std::string &key, bool &failed)
{
    const auto lookAlikes = lookAlikeKeys(nickname);
    Statement s = db.prepare("SELECT 1 FROM forum_look_alikes WHERE look_alike IN (?, ?) AND nick_key <> ? LIMIT 1");
    s.bind(1, lookAlikes[0]).bind(2, lookAlikes[1]).bind(3, key);
    const bool found = s.step();
    failed = !s.ok();
    return found;
}

bool storeLookAlikes(Storage &db, std::string_view nickname, const std::string &key)
{
    for (const std::string &lookAlike : lookAlikeKeys(nickname)) {
        Statement s = db.prepare("INSERT OR IGNORE INTO forum_look_alikes (look_alike, nick_key) VALUES (?, ?)");
        s.bind(1, lookAlike).bind(2, key);
        if (!s.run())
            return false;
    }
    return true;
}

bool keyUserNames(Storage &db, std::string &error)
{
    auto lk = db.lock();
    std::vector<std::pair<long long, std::string>> keys;
    {
        Statement s = db.prepare("SELECT pk, username FROM accounts WHERE user_key IS NULL");
        while (s.step())
            keys.emplace_back(s.integer(0), userNameKey(s.text(1)).value_or(std::string()));
        if (!s.ok()) {
            error = "cannot read the store user names";
            return false;
        }
    }
    for (const auto &[pk, key] : keys) {
        Statement s = db.prepare("UPDATE accounts SET user_key = ? WHERE pk = ?");
        s.bind(1, key).bind(2, pk);
        if (!s.run()) {
            error = "cannot key the store user names";
            return false;
        }
    }
    return true;
}

} // namespace vst::standins
