#pragma once

#include "platform/Db.h"

#include <QString>

// The forum identity kept in a wardrobe's row.
namespace forum_store {

// Writes the nickname and password, exactly as given, into the wardrobe's row and
// commits. False when the wardrobe has no row or the write or its commit failed;
// nothing of the write is kept then.
bool saveIdentity(vst::Db &db, qint32 wardrobe, const QString &nickname, const QString &password);

} // namespace forum_store
