#pragma once

// What the first screen needs that is slow to load the first time, loaded on two
// threads of their own while the program makes its splash and opens the wardrobe:
// the system's font list (and the handwriting font's files when it lacks them)
// and the fonts the first windows use on one, the SQL driver on the other. (No
// picture is read through Qt's picture readers before the first paint: the
// built-in pictures are the program's own files, the thumbnails go to the JPEG
// reader alone, and the menu bar's one icon is read when first drawn.) Each is
// loaded once a process, and Qt lets a second user wait for the first, so whatever
// the window's thread needs before the threads are done costs no more than it
// would have. The SQL driver's thread then removes the run folders of earlier
// runs that are gone (paths::removeLeftRunFolders): a run killed outright leaves
// its folder, which may hold large downloads, and this run may never make one of
// its own, whose making would remove them too.
namespace startup_warm_up {

// Starts the threads; the font families are mapped first, on the calling thread.
// Right after the application object is made.
void start();
// Waits until the fonts are registered; before a window names the handwriting
// font. Returns at once when nothing was started.
void waitForFonts();
// Waits for the threads to end; before the application object goes.
void finish();

} // namespace startup_warm_up
