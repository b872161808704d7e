#pragma once
// The layout toolbar's export menu: PNG, PPTX, PDF and Illustrator export of
// the current layout or of all layouts, the batch exports, the two PPTX
// switches and the point-cloud and PNG resolutions. The menu's commands
// arrive at the layout window as 5800 + choice (the point-cloud items as
// choices 20 + position, the PNG items as 30 + position). UI thread.

#include <cstdint>

#include "platform/Win32.h"

inline constexpr int kExportMenuCommandBaseWin = 5800;

// Builds, shows and destroys the menu at the screen point, owned by the
// window. Nothing without a window or a layout document.
void showExportMenuWin(HWND owner, POINT screenPoint);

// One item with the command 5800 + choice.
void appendExportMenuItemWin(HMENU menu, UINT flags, int choice, const char16_t* text);

// Performs one choice of the menu with the layout window as owner. Nothing
// without a layout window; unknown choices and resolutions past the end of
// their list are ignored.
void runExportMenuChoiceWin(int choice);
