#pragma once

#include <QString>

class QObject;

// One program at a time on a wardrobe: a lock file in the wardrobe's data folder,
// held for the life of its owner, and no longer than until the program quits. A second program on the same data would write
// over the first one's changes.
namespace data_folder_lock {

enum class Outcome {
    Taken,         // this program holds the lock until the owner goes
    HeldByAnother, // a running program holds it
    NotPossible,   // the folder takes no lock file (read-only medium, no rights)
};

// The lock file in a data folder.
QString lockFilePath(const QString &folder);

// Takes the lock of the folder for the owner. A lock left by a program that ended
// without giving it back (a crash) is taken over; a lock held by a running
// program is never taken, however old.
Outcome take(QObject *owner, const QString &folder);

} // namespace data_folder_lock
