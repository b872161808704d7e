#pragma once
// The layout window procedure. Apart from the edit controls over the canvas
// everything in the window is drawn from tiles and made clickable through
// hit lists, so the procedure is mostly a router: it makes the window's
// document current, paints, follows size and DPI changes, takes over the
// plot tiles and text recognition results the workers hand back, and passes
// the mouse through a fixed order of consumers (in-place text editor,
// preview popup, colour picker, scroll bars, the other floating panels, the
// toolbar, then the page), keys and commands to LayoutCommands and the menu
// handler. It keeps the little state only routing needs: a pressed or
// dragged tab, the zoom slider drag and the mouse capture. A capture lost
// to another window ends the gesture as a button release would. UI thread.

#include <cstdint>

#include "platform/Win32.h"

// How many activations of layoutProc are on the stack; modal menus, dialogs
// and messages the procedure sends itself nest it. Only logged.
inline int64_t gLayoutProcDepth = 0;
// Set while the release made up for a lost capture is being delivered, so
// that it cannot produce a second one.
inline bool gCaptureLossReentry = false;

LRESULT layoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
