#include "Nicknames.h"

#include <QList>
#include <QString>
#include <map>
#include <vector>

namespace vst::standins {
namespace {

// Characters that show as nothing, or move text about without showing.
bool invisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:   // C0 and C1 controls, the line break and tab among them
    case QChar::Other_Format:    // zero-width space and joiners, direction marks, soft hyphen, …
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Default-ignorable characters of other categories: the combining grapheme
    // joiner, the Hangul fillers, Khmer inherent vowels, variation selectors.
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
        || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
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

} // namespace

std::optional<std::string> nicknameKey(std::string_view nickname)
{
    const QString text = QString::fromUtf8(nickname.data(), static_cast<qsizetype>(nickname.size()));
    if (text.toUtf8() != QByteArray::fromRawData(nickname.data(), static_cast<qsizetype>(nickname.size())))
        return std::nullopt; // not UTF-8: it would show as replacement characters
    for (char32_t c : text.toUcs4())
        if (invisible(c))
            return std::nullopt;
    std::string key = keyOf(text);
    if (key.empty())
        return std::nullopt;
    return key;
}

bool upgradeNicknameKeys(Storage &db, std::string &error)
{
    static const char *const kVersion = "2";
    auto lk = db.lock();
    if (db.meta("nickname_keys") == kVersion)
        return true;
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
    if (!ok || !db.setMeta("nickname_keys", kVersion) || !db.commit()) {
        db.rollback();
        error = "cannot key the forum nicknames again";
        return false;
    }
    return true;
}

} // namespace vst::standins
