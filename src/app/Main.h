#pragma once

// The program from start to end: the application object, fonts, file types, the
// menus, the splash that opens the wardrobe, and the event loop. Returns the exit
// status.
int runVestoria(int argc, char **argv);
