#pragma once

// Steps a test has the real program take, as a user would, named in the
// environment variable VESTORIA_TEST_STEPS (comma-separated). Without the variable
// nothing happens. Each step waits for its window, then presses its button:
//   welcome    the first-start chooser: the woman's wardrobe
//   switch=N   the main window's wardrobe button, then wardrobe N (1 to 6)
//   forum      the main window's forum button
//   quit       once the main window is there, File → Quit
//   hold-read=S once the main window is there, a picture decode that never ends
//               and never stops (a library that reports no progress), then,
//               with the decode under way, the program's quit with status S
//               (0 without "=S", as every quit of the program's own); the run's
//               own folder is made first and said: "run folder <path>"
// Once the forum window exists, the end of each of its page loads is written to
// standard output: "forum page loaded <path>" or "forum page failed <code> <message>".
// Every step done is written as "step done <step>".
void startTestSteps();
