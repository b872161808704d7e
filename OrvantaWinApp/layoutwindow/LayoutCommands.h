#pragma once
// The layout window's keys, commands and standard scroll bars: Space pans,
// Ctrl with a letter runs the editing shortcuts the accelerator table does
// not take, every other key goes to the plain key handler; WM_COMMAND comes
// from the edit controls over the canvas, from the popup menus of the window
// (each range to the menu that opened it) and from the menu bar and the
// accelerators (through the shared menu handler). Branches of the layout
// window procedure; current document, UI thread.

#include <optional>

#include "platform/Win32.h"

// WM_KEYDOWN and WM_KEYUP.
void layoutKeyMessageWin(HWND hwnd, UINT message, WPARAM wParam);

// WM_COMMAND: the result when the window handled it; none when the message
// goes on to DefWindowProcW.
std::optional<LRESULT> layoutCommandWin(HWND hwnd, WPARAM wParam, LPARAM lParam);

// WM_HSCROLL and WM_VSCROLL: the bar's request applied to gLayoutScrollX or
// gLayoutScrollY, kept within the bar's range.
void layoutNativeScrollWin(HWND hwnd, UINT message, WPARAM wParam);
