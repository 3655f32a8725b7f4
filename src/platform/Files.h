#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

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

// Several save files put in place together, each over its old file: all of them,
// or none. Each old file is kept under a second name beside it (a hard link) until
// keep() drops the kept files or undo() puts them back, so that a step after the
// files (a database commit) can still take the whole change back. A replacement
// neither kept nor undone is undone when it ends.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Puts each save file, open and complete, in place in turn. When one fails
    // (its old file cannot be kept, its write or its rename fails) the files put in
    // place before it are undone and the rest dropped: false, the old files as
    // they were.
    bool commit(std::initializer_list<QSaveFile *> files);
    // Puts the old files back where they were, and takes the new ones away where
    // there was none. False when one could not be put back.
    bool undo();
    // Keeps the new files for good and drops the old ones.
    void keep();

private:
    struct Replaced {
        QString path;
        QString kept; // the old file's second name; empty when there was none
    };
    std::vector<Replaced> m_replaced;
};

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
