#pragma once

#include <QString>

namespace vst::paths {

// The application's folder R: the folder above bin/ of the running executable
// (the install root, or the build tree). VESTORIA_APP_DIR overrides it.
QString applicationFolder();
// The resource folder that ships with the application: R/share/vestoria/Recursos.
QString bundleResources();
// The folder "Recursos" beside the application, copied in when the bundled one is missing.
QString besideResources();
// The per-user application-data folder ($XDG_DATA_HOME, by default ~/.local/share).
QString userDataRoot();
// A private folder (ours, mode 0700, not a link) under the system temporary folder
// for the fixed-name temporary pictures; made on first use. Empty when no such
// folder can be had: callers then write nothing.
QString privateTemp();
// This run's own folder inside privateTemp() (run-<process id>-<random>, mode
// 0700), for the pictures the program downloads and uploads under fixed names:
// two programs of one user running at once (a portable wardrobe beside a per-user
// one) never share such a file. Made on first use and removed when the program
// ends; making it first removes the folders of earlier runs whose process is gone
// (a crash). A run holds a lock on its folder while it runs, and a folder still
// locked is never removed, even when its process number means nothing here (a
// run in a sandbox with process numbers of its own). Empty when there is no
// private folder.
QString runTemp();
// Removes the folders of earlier runs whose process is gone, as the first
// runTemp() does, without making this run's folder or the private one: the
// program's start does it, so that a run killed outright leaves its folder only
// until the next start. Off the window's thread: a left folder may hold large
// downloads.
void removeLeftRunFolders();
// Removes this run's folder and what it holds now, as the program's end does
// (for an end that leaves the program's statics as they are).
void removeRunTemp();
// Whether a folder is fit for private files: a real folder (not a link), ours, and
// closed to everybody else (its mode is set to 0700 when it is ours).
bool isPrivateFolder(const QString &path);

} // namespace vst::paths
