#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
class QSaveFile;

namespace vst::files {

// Files written whole (downloads, the mail picture, copies) are written
// beside the old file through a QSaveFile and put in its place only when every
// byte reached the disk; a failed write (a full disk) leaves the old file as it was,
// or no file where there was none. A garment's pictures, in a folder of the
// user's, are written as NewFile below, which never follows a link.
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

// A whole file made beside the name it is for (a name of its own, created anew,
// never an entry that was there) and put in place by a rename over that name:
// whatever has the name (a file, a symbolic link, nothing) is replaced as a
// directory entry, never written through, so that a link there cannot lead the
// write outside the folder. A plain file of ours there keeps its permissions on
// the new one; a plain file we may not write refuses the replacement, as does a
// folder. A new file not put in place is removed when it ends.
class NewFile {
public:
    explicit NewFile(const QString &path);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Creates the new file beside the name, open for writing. False when the name
    // refuses a replacement or nothing can be created there.
    bool open();
    QIODevice &device();
    // Writes out what is buffered and syncs it to the disk, checking that nothing
    // failed on the way. False gives up: the new file goes.
    bool finish();
    bool isFinished() const { return m_finished; }
    // Gives up the new file (it goes); the name stays as it was.
    void cancel();
    // The name the file is for, and the new file's own name beside it.
    const QString &path() const { return m_path; }
    const QString &writtenPath() const { return m_written; }

    // Puts the finished file in place of the name by a rename. False, the name as
    // it was, when it is not finished or the rename fails.
    bool putInPlace();

private:
    QString m_path;
    QString m_written;
    std::unique_ptr<QFile> m_file;
    bool m_finished = false;
};

// Whether the entry at `path` (not following a link) may be replaced by a new
// file: nothing there, a symbolic link, or a plain file we may write (one made
// read-only is refused, even to root).
bool replaceable(const QString &path);

// Several new files put in place together, each over its name: all of them, or
// none. Each old entry is kept under a second name beside it (a hard link of the
// entry itself: a symbolic link stays the same link) until keep() drops the kept
// entries or undo() puts them back, so that a step after the files (a database
// commit) can still take the whole change back. A replacement neither kept nor
// undone is undone when it ends.
class Replacement {
public:
    // One name replaced: the kept name of its old entry (empty when there was
    // none) and the new file's own name until it is put in place.
    struct Entry {
        QString path;
        QString kept;
        QString written;
    };
    // Told what will be done before anything is (a journal is written there, so
    // that a crash on the way can be finished or undone); false gives up.
    using BeforeRenames = std::function<bool(const std::vector<Entry> &entries)>;

    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Puts each new file, finished, in place in turn. When one fails (its old
    // entry cannot be kept, its rename fails) the files put in place before it
    // are undone and the rest dropped: false, the old entries as they were.
    bool commit(std::initializer_list<NewFile *> files, const BeforeRenames &beforeRenames = {});
    // Puts the old entries back where they were, and takes the new files away where
    // there was none. False when one could not be put back.
    bool undo();
    // Keeps the new files for good and drops the old entries.
    void keep();

    // The second name an old entry at `path` is kept under, with its eight
    // hexadecimal digits.
    static QString keptName(const QString &path, quint32 tag);
    // Puts the entry at `kept` back at `path`: a rename, or, when both names
    // already are the same entry (the rename over it never came), the second
    // name removed. False when neither could be done.
    static bool putBack(const QString &kept, const QString &path);

private:
    std::vector<Entry> m_replaced;
};

// A whole file put in place of the entry at `path` as NewFile does it, synced to
// the disk with its folder before it returns (a journal that must be there before
// what it tells of is done).
bool writeDurably(const QString &path, const QByteArray &bytes);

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
