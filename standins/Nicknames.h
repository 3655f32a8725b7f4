#pragma once

#include "Storage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Forum nicknames and store user names. The forum page shows a nickname as text in
// a web page, where letter case is kept but many different texts look the same:
// compatibility forms ("ﬁ", full-width letters), composed and decomposed accents,
// runs of blanks. The identity behind a nickname is therefore its key: the text in
// Unicode compatibility form, case-folded, its blanks trimmed and runs of them made
// one. Nicknames with characters that show as nothing (control and format
// characters such as the zero-width space, default-ignorable characters, blanks
// that are not spaces such as the braille blank, unassigned code points) or with
// bytes that are not UTF-8 are refused. Letters of other scripts that look the same
// ("Аlice" with a Cyrillic А, "AIice" with a capital I) make a different key; such a
// nickname is told by its look-alike keys (lookAlikeKeys) and refused while another
// identity has one of them.
namespace vst::standins {

// The key of an accepted nickname; nothing for a refused or blank one.
std::optional<std::string> nicknameKey(std::string_view nickname);

// The two look-alike keys of an accepted nickname (they may be equal): its
// confusable skeleton (Unicode's, as ICU's spoof checker makes it) case-folded, taken
// of the nickname as written and of its key, so that look-alikes in either case
// meet. Two nicknames look alike when one of their look-alike keys is the same.
std::array<std::string, 2> lookAlikeKeys(std::string_view nickname);

// The key of a store user name: its compatibility form case-folded (user names are
// one whatever their case and width); nothing for a name with control or format
// characters, bytes that are not UTF-8, or nothing but blanks.
std::optional<std::string> userNameKey(std::string_view userName);

// Identities stored by an older program were keyed by their text lower-cased in
// ASCII only. They are keyed again (once; the storage remembers it), the characters
// that are now refused left out; where several old keys meet in one new key, the
// identity that was there first keeps it and the later look-alikes are dropped.
// The look-alike keys of the identities stored before they were kept are made once
// too (of the identity's key).
bool upgradeNicknameKeys(Storage &db, std::string &error);

// Under the storage lock: whether another identity than key has a look-alike key
// of the nickname (failed: the storage could not be read), and keeping the
// nickname's look-alike keys for the identity key.
bool looksLikeAnother(Storage &db, std::string_view nickname, const std::string &key, bool &failed);
bool storeLookAlikes(Storage &db, std::string_view nickname, const std::string &key);

// Gives the store accounts stored without a user name key their key.
bool keyUserNames(Storage &db, std::string &error);

} // namespace vst::standins
