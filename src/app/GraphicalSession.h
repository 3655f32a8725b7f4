#pragma once

#include <QString>

// Whether the window system that Qt will be asked for can be had, told before the
// application object is made (Qt itself ends the program with an abort when it
// cannot connect). The platform is the one Qt would choose: a "-platform" argument,
// else QT_QPA_PLATFORM (a list separated by ';', tried in turn), else X11 or
// Wayland. X11 counts when its display opens, Wayland when WAYLAND_DISPLAY is set;
// any other platform (offscreen, vnc, eglfs, …) is left to Qt. Returns an empty
// string when one of them can be had, else one line saying why the program cannot
// start.
QString missingGraphicalSession(int argc, char **argv);
