#include "Nicknames.h"

#include <QList>
#include <algorithm>
#include <atomic>
#include <QString>
#include <map>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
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

// Control and format characters: what no name may hold, a name taken before neither.
bool controlOrFormat(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE || type == U_LINE_SEPARATOR
        || type == U_PARAGRAPH_SEPARATOR;
}

bool combiningMark(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// What a new name may not hold: characters that show as nothing, private-use
// characters (they show as whatever a font makes of them), and a combining mark
// with no letter before it (at the start, or after a blank).
bool refusedInNewName(char32_t c, char32_t before)
{
    if (invisible(c) || u_charType(static_cast<UChar32>(c)) == U_PRIVATE_USE_CHAR)
        return true;
    return combiningMark(c) && (before == 0 || u_isUWhiteSpace(static_cast<UChar32>(before)));
}

std::atomic<size_t> g_largestWorkedOn{0};

// The text, when it is at most kMaxNameBytes of UTF-8 and none of its characters is
// refused (refused: the character and the one before it, 0 at the start).
std::optional<QString> acceptedText(std::string_view bytes, bool (*refused)(char32_t, char32_t))
{
    if (bytes.size() > kMaxNameBytes)
        return std::nullopt;
    for (size_t seen = g_largestWorkedOn; bytes.size() > seen && !g_largestWorkedOn.compare_exchange_weak(seen, bytes.size());)
        ;
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.toUtf8() != QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
        return std::nullopt; // not UTF-8: it would show as replacement characters
    char32_t before = 0;
    for (char32_t c : text.toUcs4()) {
        if (refused(c, before))
            return std::nullopt;
        before = c;
    }
    return text;
}

// A combining dot above (U+0307) on a letter that shows a dot already (i, j and the
// other soft-dotted letters) adds nothing to be seen: it is left out, the marks
// below the letter kept. The capital I with its dot is such an i.
QString withoutExtraDots(const QString &text)
{
    if (!text.contains(QChar(0x0307)) && !text.contains(QChar(0x0130)))
        return text;
    QString plain = text;
    plain.replace(QChar(0x0130), QLatin1Char('i'));
    const QList<uint> chars = plain.normalized(QString::NormalizationForm_D).toUcs4();
    QString out;
    char32_t base = 0; // the letter the marks so far are on
    for (const uint c : chars) {
        const auto ch = static_cast<UChar32>(c);
        const uint8_t cls = u_getCombiningClass(ch);
        if (c == 0x0307 && base != 0 && u_hasBinaryProperty(static_cast<UChar32>(base), UCHAR_SOFT_DOTTED))
            continue;
        if (cls == 0)
            base = c;
        else if (cls == 230)
            base = 0; // a mark above comes between: a dot after it is seen
        const char32_t one = c;
        out += QString::fromUcs4(&one, 1);
    }
    return out.normalized(QString::NormalizationForm_C);
}

std::string keyOf(const QString &text)
{
    // Case folding can undo the compatibility form (and the other way round), so the
    // text is brought to it on both sides of the folding. Qt folds each character to
    // one; going through capitals first also folds those that fold to two ("ß" and
    // "ẞ" to "ss").
    return withoutExtraDots(text.normalized(QString::NormalizationForm_KC).toUpper().toCaseFolded())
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

// The key of the text, when it is accepted and not all blanks.
std::optional<std::string> acceptedKey(std::string_view bytes, bool (*refused)(char32_t, char32_t))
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

std::optional<std::string> newNameKey(std::string_view name)
{
    return acceptedKey(name, refusedInNewName);
}

std::optional<std::string> nameKey(std::string_view name)
{
    return acceptedKey(name, [](char32_t c, char32_t) { return controlOrFormat(c); });
}

std::array<std::string, 2> lookAlikeKeys(std::string_view name)
{
    if (name.size() > kMaxNameBytes)
        return {};
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const auto folded = [](const std::string &s) { return keyOf(QString::fromStdString(s)); };
    return {folded(skeleton(text.normalized(QString::NormalizationForm_KC).simplified().toStdString())),
            folded(skeleton(keyOf(text)))};
}

size_t largestNameWorkedOn()
{
    return g_largestWorkedOn;
}

namespace {

// The keys as this program makes them. "2": the dot above on letters that have
// one was not yet left out.
const char *const kKeyVersion = "3";

const char *lookAlikeTable(Names names)
{
    return names == Names::Forum ? "forum_look_alikes" : "account_look_alikes";
}
const char *keyColumn(Names names)
{
    return names == Names::Forum ? "nick_key" : "user_key";
}

// Keys every identity again, in the order they were stored; where several meet in
// one key, the first keeps it. From keys of the oldest program (lower-cased in
// ASCII only) the characters that show as nothing are left out as well.
bool rekeyIdentities(Storage &db, bool fromOldest, std::string &error)
{
    if (!db.begin()) {
        error = "cannot start keying the forum nicknames again";
        return false;
    }
    struct Identity {
        std::string oldKey, key, hash;
    };
    std::vector<Identity> kept;
    std::map<std::string, size_t> byKey;
    bool ok = true;
    {
        Statement s = db.prepare("SELECT nick_key, password_hash FROM forum_identities ORDER BY rowid");
        while (s.step()) {
            QString old;
            for (char32_t c : QString::fromStdString(s.text(0)).toUcs4())
                if (!fromOldest || !invisible(c))
                    old += QString::fromUcs4(&c, 1);
            const std::string key = keyOf(old);
            if (!key.empty() && byKey.emplace(key, kept.size()).second) // the first one of a key stays
                kept.push_back({s.text(0), key, s.text(1)});
        }
        ok = s.ok();
    }
    ok = ok && db.exec("DELETE FROM forum_identities");
    for (auto it = kept.begin(); ok && it != kept.end(); ++it) {
        Statement add = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
        add.bind(1, it->key).bind(2, it->hash);
        ok = add.run();
    }
    // The look-alike keys follow their identity; those of identities that are gone go.
    for (auto it = kept.begin(); ok && !fromOldest && it != kept.end(); ++it) {
        if (it->key == it->oldKey)
            continue;
        Statement move = db.prepare("UPDATE OR IGNORE forum_look_alikes SET nick_key = ? WHERE nick_key = ?");
        move.bind(1, it->key).bind(2, it->oldKey);
        ok = move.run() && storeLookAlikes(db, Names::Forum, it->key, it->key);
    }
    ok = ok && db.exec("DELETE FROM forum_look_alikes WHERE nick_key NOT IN (SELECT nick_key FROM forum_identities)");
    if (!ok || !db.setMeta("nickname_keys", kKeyVersion) || !db.commit()) {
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
        ok = storeLookAlikes(db, Names::Forum, keys[i], keys[i]);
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
    auto lk = db.lock();
    const std::optional<std::string> version = db.meta("nickname_keys");
    if (version != kKeyVersion && !rekeyIdentities(db, version != "2", error))
        return false;
    return db.meta("nickname_look_alikes") == "1" || addMissingLookAlikes(db, error);
}

bool looksLikeAnother(Storage &db, Names names, std::string_view name, const std::string &key, bool &failed)
{
    const auto lookAlikes = lookAlikeKeys(name);
    const std::string sql = std::string("SELECT 1 FROM ") + lookAlikeTable(names) + " WHERE look_alike IN (?, ?) AND "
        + keyColumn(names) + " <> ? LIMIT 1";
    Statement s = db.prepare(sql.c_str());
    s.bind(1, lookAlikes[0]).bind(2, lookAlikes[1]).bind(3, key);
    const bool found = s.step();
    failed = !s.ok();
    return found;
}

bool storeLookAlikes(Storage &db, Names names, std::string_view name, const std::string &key)
{
    for (const std::string &lookAlike : lookAlikeKeys(name)) {
        const std::string sql = std::string("INSERT OR IGNORE INTO ") + lookAlikeTable(names) + " (look_alike, "
            + keyColumn(names) + ") VALUES (?, ?)";
        Statement s = db.prepare(sql.c_str());
        s.bind(1, lookAlike).bind(2, key);
        if (!s.run())
            return false;
    }
    return true;
}

bool keyUserNames(Storage &db, std::string &error)
{
    auto lk = db.lock();
    const bool allAgain = db.meta("user_keys") != kKeyVersion;
    const bool lookAlikes = db.meta("account_look_alikes") != "1";
    bool ok = db.begin();
    if (!ok) {
        error = "cannot start keying the store user names";
        return false;
    }
    struct Account {
        long long pk;
        std::string name, key;
    };
    std::vector<Account> accounts;
    {
        Statement s = db.prepare(allAgain || lookAlikes ? "SELECT pk, username, user_key FROM accounts"
                                                        : "SELECT pk, username, user_key FROM accounts WHERE user_key IS NULL");
        while (s.step())
            accounts.push_back({s.integer(0), s.text(1), s.text(2)});
        ok = s.ok();
    }
    for (auto it = accounts.begin(); ok && it != accounts.end(); ++it) {
        // A name stored before keeps opening its account: it is keyed as it is looked up.
        const std::string key = nameKey(it->name).value_or(std::string());
        if (key != it->key || allAgain) {
            Statement s = db.prepare("UPDATE accounts SET user_key = ? WHERE pk = ?");
            s.bind(1, key).bind(2, it->pk);
            ok = s.run();
        }
        ok = ok && storeLookAlikes(db, Names::Store, it->name, key);
    }
    if (!ok || !db.setMeta("user_keys", kKeyVersion) || !db.setMeta("account_look_alikes", "1") || !db.commit()) {
        db.rollback();
        error = "cannot key the store user names";
        return false;
    }
    return true;
}

} // namespace vst::standins
