#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

namespace vst {
class Db;
}

// The statements on the table ropa: the garment editor's add and modify, and the
// main window's move to another placard and deletion.
namespace garment_store {

// Garment keys from here on would share their eight-digit picture file names with
// smaller keys: no garment is stored under them.
inline constexpr qint64 keyLimit = 100000000;

// What the editor's form holds for one garment.
struct Garment {
    QString nombre;
    QString notas;
    bool verano = false;
    bool media = false;
    bool invierno = false;
    QColor colour;
    qint32 puntaje = 0;
    qint32 guardarropa = 0;
    qint32 placard = 0; // a new garment's placard; never changed afterwards
};

enum class Outcome {
    Stored,
    Failed,       // the database refused: nothing was kept
    KeysUsedUp,   // the key would reach keyLimit: nothing was kept
};

struct Added {
    Outcome outcome = Outcome::Failed;
    qint64 key = 0; // the inserted row's own key, when stored
};

// Inserts a new garment without committing it, so that its pictures can be
// written under its key first: keepPending() then commits it, dropPending() takes
// it back. A failure has already been taken back.
Added insertNew(vst::Db &db, const Garment &garment);

// Writes the form back into the garment's row (every column but its key and its
// placard) without committing it, so that its pictures can be put in place first:
// keepPending() then commits it, dropPending() takes it back. A failure has
// already been taken back.
Outcome modifyPending(vst::Db &db, qint64 key, const Garment &garment);

// Commits the change insertNew() or modifyPending() left pending; false when
// nothing was kept.
bool keepPending(vst::Db &db);
void dropPending(vst::Db &db);

// What became of a move or a deletion.
enum class Change {
    Done,    // committed
    Missing, // no garment has this key: nothing was changed
    Failed,  // the table could not be read, the change was refused or its commit
             // failed: nothing was changed
};

// Puts a garment into another placard and commits.
Change moveToPlacard(vst::Db &db, qint64 key, qint64 placard);

// Deletes a garment's row and commits. Its pictures and the combinations that name
// it are left alone.
Change remove(vst::Db &db, qint64 key);

} // namespace garment_store
