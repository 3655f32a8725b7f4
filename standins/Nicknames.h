#pragma once

#include "Storage.h"

#include <optional>
#include <string>
#include <string_view>

// Forum nicknames. The forum page shows a nickname as text in a web page, where
// letter case is kept but many different texts look the same: compatibility forms
// ("ﬁ", full-width letters), composed and decomposed accents, runs of blanks. The
// identity behind a nickname is therefore its key: the text in Unicode compatibility
// form, case-folded, its blanks trimmed and runs of them made one. Nicknames with
// characters that show as nothing (control and format characters such as the
// zero-width space, and the like) or with bytes that are not UTF-8 are refused.
namespace vst::standins {

// The key of an accepted nickname; nothing for a refused or blank one.
std::optional<std::string> nicknameKey(std::string_view nickname);

// Identities stored by an older program were keyed by their text lower-cased in
// ASCII only. They are keyed again (once; the storage remembers it), the characters
// that are now refused left out; where several old keys meet in one new key, the
// identity that was there first keeps it and the later look-alikes are dropped.
bool upgradeNicknameKeys(Storage &db, std::string &error);

} // namespace vst::standins
