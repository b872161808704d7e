#pragma once
// The "--diagselect" checks: on the real windows of the first document, after
// the command line's files are open, select the first plot item with a
// synthetic click, type a width into the toolbar's width field, watch mouse
// capture, resize the workspace window in a burst and time each typed
// character. Each check prints one line with what it saw and what it
// expected; nothing is asserted and the program goes on. UI thread.

void runSelectionDiagnosticsWin();
