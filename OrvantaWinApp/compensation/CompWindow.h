#pragma once
// The compensation window's procedure: it makes the window's document
// current, paints the editor, turns presses, drags, the wheel and keys into
// matrix edits (CompMatrixEdits.h), file commands (CompMatrixFile.h), the
// preset list (CompPresetList.h) and the reference menus (CompReference.h),
// follows size and dpi changes, hides the window on close and takes over the
// background load of the reference sample's events. The three number fields
// over its footer are subclassed with compFieldEditProcWin, which gives them
// select-all on focus, Enter to apply and the arrow keys to step.
// UI thread.

#include "platform/Win32.h"

LRESULT compProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT compFieldEditProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
