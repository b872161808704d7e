#pragma once
// The workspace canvas's keys and commands: undo, redo and save shortcuts,
// and the routing of WM_COMMAND from the edit fields that live over the
// canvas (layout toolbar fields, the in-place group rename, the colour
// picker's fields). Branches of the canvas procedure; current document, UI
// thread.

#include <optional>

#include "platform/Win32.h"

// WM_KEYDOWN; the canvas handles every key itself.
void workspaceKeyDownWin(HWND hwnd, WPARAM wParam);

// WM_COMMAND: the result when the canvas handled it; none when the message
// goes on to DefWindowProcW.
std::optional<LRESULT> workspaceCommandWin(HWND hwnd, WPARAM wParam, LPARAM lParam);
