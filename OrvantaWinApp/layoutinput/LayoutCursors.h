#pragma once
// The cursor of the layout canvas: what a press of the left button would do
// at the mouse position. A gesture in progress decides first, then the
// in-place text editor, then the handle and object under the pointer, tested
// in the order the button-down handler tests them. Cursor identifiers are the
// system's own (IDC_…); current document, UI thread, nothing written.

#include <cstdint>
#include <string_view>

#include "platform/Win32.h"

// The resize arrow of a box handle ("n", "se", …); the arrow for any other name.
uintptr_t cursorForHandleWin(std::string_view handle);
// The resize arrow of a handle of an object turned by `angle` degrees: the
// handle moved round the ring of eight by the nearest multiple of 45°.
uintptr_t rotatedHandleCursorWin(std::string_view handle, float angle);
// The cursor of the gesture in progress; 0 when none is.
uintptr_t gestureCursorWin();
// The cursor over a design point with no gesture in progress.
uintptr_t hoverCursorWin(double x, double y);
// The cursor to show over the layout window now, ready for SetCursor.
HCURSOR layoutCursorWin(HWND window);
