#pragma once

// Unpacks a verified update archive (libarchive: zip, tar and what else it reads)
// into a folder of its own, refusing what would reach outside that folder.

#include <QString>

namespace update_archive {

enum class Outcome {
    Unpacked,
    Unreadable,   // not an archive that can be read, or a read error midway
    UnsafeEntry,  // an absolute path, a ".." part, a link leaving the folder, a device…
    WriteFailed,  // the folder or an entry could not be written
};

struct Result {
    Outcome outcome = Outcome::Unreadable;
    QString entry; // the entry that was refused or failed, when there is one
};

// Whether an entry's path stays inside the folder it is unpacked into: relative,
// not empty, no "..", no NUL.
bool isSafeEntryPath(const QString &path);
// Whether a symbolic link at entryPath pointing at target resolves inside the folder,
// read as text (unpack() also follows it through the links already unpacked).
bool isSafeLinkTarget(const QString &entryPath, const QString &target);

// Unpacks archivePath into folder, which must not exist yet (it is made, mode 0700).
// Only folders, plain files and links that stay inside are written (a link is
// followed through the links unpacked before it, and once everything is unpacked
// every link is followed again, so that no later entry can turn an earlier link
// outwards); hard links never go through a link. Permissions
// keep at most rwx for the owner and r-x for the others. On any failure the folder
// is removed again, so nothing half-unpacked stays behind.
Result unpack(const QString &archivePath, const QString &folder);

} // namespace update_archive
