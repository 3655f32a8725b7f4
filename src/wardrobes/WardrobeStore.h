#pragma once

#include "platform/Db.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The statements of the wardrobe windows: which placards a wardrobe shows, its
// name, and the names of all six.
namespace wardrobe_store {

struct PlacardRow {
    qint32 key = 0;
    bool visible = false;
    bool hombre = false;
    bool mujer = false;
    qint64 garments = 0; // the wardrobe's garments in the placard
};

// The wardrobe's placards, its own sex's first ("H" orders by the man's flag,
// anything else by the woman's), each group in its stored order; nothing when the
// read failed (the connection's errorMessage() says why).
std::optional<std::vector<PlacardRow>> placards(vst::Db &db, qint32 wardrobe, bool man);
// The writes below return false when the statement or its commit failed; the
// connection's errorMessage() then says why, and nothing of the write is kept.

// Shows or hides one placard of a wardrobe, committed at once.
bool setVisible(vst::Db &db, qint32 wardrobe, qint32 placard, bool visible);
// Gives every placard of the wardrobe its default for the side, committed.
bool resetToDefaults(vst::Db &db, qint32 wardrobe, bool man);
// Writes the wardrobe's name, committed; nothing (and true) when the wardrobe has no row.
bool rename(vst::Db &db, qint32 wardrobe, const QString &name);
// Every wardrobe's key and name, trimmed.
std::vector<std::pair<qint32, QString>> names(vst::Db &db);

} // namespace wardrobe_store
