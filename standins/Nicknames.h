#pragma once

#include "Storage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Forum nicknames and store user names, held to one rule. The forum page shows a
// nickname as text in a web page, and a store's name is typed at its login, where
// letter case is kept but many different texts look the same: compatibility forms
// ("ﬁ", full-width letters), composed and decomposed accents, a dot above on a
// letter that has its dot already ("i" and "i" with U+0307), runs of blanks. The
// identity behind a name is therefore its key: the text in Unicode compatibility
// form, case-folded, such dots left out, its blanks trimmed and runs of them made
// one. A new name is refused when it has characters that show as nothing (control
// and format characters such as the zero-width space, default-ignorable
// characters, blanks that are not spaces such as the braille blank, unassigned
// code points), private-use characters, a combining mark with no letter before it,
// or bytes that are not UTF-8. Letters of other scripts that look the same ("Аlice"
// with a Cyrillic А, "AIice" with a capital I) make a different key; such a name
// is told by its look-alike keys (lookAlikeKeys) and refused while another
// identity has one of them.
//
// Names longer than kMaxNameBytes are refused before any of this is done: the
// compatibility form of some characters is long (U+FDFA is 18 characters), and the
// work on a name must not grow with what a client sends.
namespace vst::standins {

constexpr size_t kMaxNameBytes = 100;

// The key of a name that may be taken as a new forum nickname or store user name;
// nothing for a refused or blank one. The one rule for both.
std::optional<std::string> newNameKey(std::string_view name);

// The key a name is looked up by (a name taken before may hold characters that a
// new one may not: it still opens its identity); nothing for a name with control
// or format characters, bytes that are not UTF-8, nothing but blanks, or more than
// kMaxNameBytes.
std::optional<std::string> nameKey(std::string_view name);

// The two look-alike keys of an accepted name (they may be equal): its confusable
// skeleton (Unicode's, as ICU's spoof checker makes it) case-folded, taken of the
// name as written and of its key, so that look-alikes in either case meet. Two
// names look alike when one of their look-alike keys is the same.
std::array<std::string, 2> lookAlikeKeys(std::string_view name);

// For the tests: the most bytes of a name that the key functions have worked on.
size_t largestNameWorkedOn();

// Identities stored by an older program were keyed by their text lower-cased in
// ASCII only. They are keyed again (once; the storage remembers it), the characters
// that are now refused left out; where several old keys meet in one new key, the
// identity that was there first keeps it and the later look-alikes are dropped.
// The look-alike keys of the identities stored before they were kept are made once
// too (of the identity's key). When the keys change (the dot above on letters that
// have one was left out later), the stored keys are made anew once, in the same
// way, the characters that a new name may not hold kept: a name taken before
// still opens its identity.
bool upgradeNicknameKeys(Storage &db, std::string &error);

// The look-alike keys of the forum nicknames and of the store user names.
enum class Names { Forum, Store };

// Under the storage lock: whether another identity than key has a look-alike key
// of the name (failed: the storage could not be read), and keeping the name's
// look-alike keys for the identity key.
bool looksLikeAnother(Storage &db, Names names, std::string_view name, const std::string &key, bool &failed);
bool storeLookAlikes(Storage &db, Names names, std::string_view name, const std::string &key);

// Gives the store accounts their user name key (those stored without one, and all
// of them once when the keys change) and their look-alike keys (once).
bool keyUserNames(Storage &db, std::string &error);

} // namespace vst::standins
