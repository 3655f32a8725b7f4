#pragma once

#include <QString>

namespace vst::files {

// Copies a folder with everything in it to a destination that does not exist yet.
// Symbolic links inside are not followed (they are skipped). False when anything failed.
bool copyFolder(const QString &from, const QString &to);
// Copies one file to a destination that does not exist yet.
bool copyFile(const QString &from, const QString &to);
// Removes a plain file, or a folder with its contents, at exactly this path. A
// symbolic link is left alone (false), never followed; links inside a removed
// folder go as links.
bool removeItem(const QString &path);

} // namespace vst::files
