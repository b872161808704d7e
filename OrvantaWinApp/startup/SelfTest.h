#pragma once
// The "--selftest OUT" mode: a fixed check of the layout window machinery
// without a workspace. A stand-alone window on the layout window procedure,
// its swap chain and toolbar field controls, typing into the width field, a
// capture of the window into OUT/selftest.rgba, the same field check with the
// layout window embedded in another window, and the layout tabs' hit areas.
// Every check prints what it saw beside what it expected; wrong values never
// change the exit code. UI thread, before the message loop.

#include <string>

// The process exit code: 1 when the self-test window cannot be created, else 0.
int runSelfTestWin(const std::string& outDir);
