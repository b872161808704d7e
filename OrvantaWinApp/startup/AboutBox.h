#pragma once
// The About box: a small popup owned by a window, at most one at a time,
// showing the icon, the product name, the version and the notice lines.

#include <string_view>

#include "platform/Win32.h"

// Shows the box centred over the owner, or brings the open one to the front.
void showAboutDialogWin(HWND owner);
// The open box, or null.
HWND aboutDialogWin();
// Paints the client area (width × height pixels) into a device context.
void paintAboutDialogWin(HDC dc, int width, int height);
// Whether the text holds a character above U+007F (then drawn in the
// Japanese UI family, else in the Latin one).
bool textHasNonASCIIWin(std::string_view text);

inline constexpr int kAboutOkButtonId = 9200;

// Forgets the box and the class registration (tests that start the window
// system afresh).
void resetAboutDialogForTestingWin();
