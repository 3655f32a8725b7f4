#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class QSaveFile;

namespace vst::files {

// Files written whole (pictures, downloads, the mail picture, copies) are written
// beside the old file through a QSaveFile and put in its place only when every
// byte reached the disk; a failed write (a full disk) leaves the old file as it was,
// or no file where there was none.
//
// QSaveFile::commit() alone does not do that: when the write that fails is the one
// its own flush makes at the commit, it reports success and renames the shortened
// file over the old one. These flush first and check.

// Writes out what the save file still buffers and checks that nothing failed on
// the way. On failure the writing is cancelled: a later commit() keeps the old
// file. The file stays open for commit().
bool finishWriting(QSaveFile &file);
// finishWriting(), then the save file put in place of the old one. False when
// anything failed; the old file is then as it was.
bool commit(QSaveFile &file);

// A whole file written by `write` into the device (false from it gives up), and
// put in place of the file at `path` only when complete.
bool writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write);
bool writeWhole(const QString &path, const QByteArray &bytes);

// Copies a folder with everything in it to a destination that does not exist yet.
// Symbolic links inside are not followed (they are skipped). False when anything failed.
bool copyFolder(const QString &from, const QString &to);
// Copies one file to a destination that does not exist yet: whole, or not at all.
bool copyFile(const QString &from, const QString &to);
// Removes a plain file, or a folder with its contents, at exactly this path. A
// symbolic link is left alone (false), never followed; links inside a removed
// folder go as links.
bool removeItem(const QString &path);

} // namespace vst::files
