#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace vst {

// Ordered name/value pairs of a form post.
using FormFields = std::vector<std::pair<QString, QString>>;

// The body of an application/x-www-form-urlencoded post: name=value pairs, UTF-8,
// joined with "&", each name and value escaped by formEncodeValue().
QByteArray formEncode(const FormFields &fields);

// Escapes one name or value. The bytes % & = , / \ [ ] { } ` ~ - _ ( ) * ^ $ # ! +
// CR and LF become "%" and two upper-case hex digits, a space becomes "+", and every
// other byte (including '?', '@', '.', quotes and bytes of non-ASCII characters)
// is sent as it is. The receiving servers expect exactly this form.
QByteArray formEncodeValue(const QByteArray &raw);

} // namespace vst
