#pragma once

// Where a software update lives on disk: a private staging folder in the user's
// data folder (the application's own folder is often not writable), holding the
// downloaded archive and the folder it is unpacked into.

#include <QString>
#include <memory>

class QLockFile;

namespace update_files {

// <user data>/Vestoria/Update; made, ours alone (mode 0700, not a link), on
// demand. Empty when no such folder can be had.
QString stagingFolder();
// The archive and the unpacked updater inside a staging folder.
QString archivePath(const QString &staging);
QString unpackedFolder(const QString &staging);

// The lock of a staging folder: whoever holds it may write, unpack and start what
// is in the folder. A program holds it from the download of an update to its
// hand-off; any other program (another wardrobe, a second start) keeps its hands
// off the folder meanwhile. A lock left by a program that ended is taken over.
QString lockPath(const QString &staging);
// The lock taken, or null when another running program holds it or it cannot be
// made. It is given back when the pointer goes.
std::unique_ptr<QLockFile> lockStaging(const QString &staging);

// The start-up's clean-up: the archive and the unpacked updater of an earlier
// update, when they are there, and only when no running program holds the staging
// folder (its updater may be waiting to start). Nothing is reported.
void removeLeftovers();

// The updater program named `name` inside the unpacked folder: a plain name of a
// plain file (not a link) found there, or empty.
QString programIn(const QString &folder, const QString &name);

// Retires an updater: renames it to `retiredName` in its folder, then moves it into
// the desktop's trash, or removes it when there is no trash. False when it stays.
bool retire(const QString &path, const QString &retiredName);

} // namespace update_files
