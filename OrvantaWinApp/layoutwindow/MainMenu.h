#pragma once
// The menu bar of a document's windows: File, Edit, View, Window and Help.
// The bar is built from scratch whenever it is installed; the recent-files
// submenu and the Window menu's list of open documents are rebuilt, and
// enabled and checked states corrected, each time a menu opens. Current
// document, UI thread.

#include <cstdint>
#include <vector>

#include "platform/Win32.h"

// The documents listed in the Window menu as last built: entry i, command
// 7060 + i, names gWindowMenuDocIds[i].
inline std::vector<int64_t> gWindowMenuDocIds;

// A new menu bar; nothing when the bar itself cannot be made. A pull-down
// menu or submenu that cannot be made is left out.
HMENU buildMainMenuWin();

// Empties the popup and fills it with the stored recent files (at most 15),
// then the clearing entry, or one greyed entry when there are none; the
// paths listed become gPendingRecentFilesMenu.
void buildRecentFilesSubmenuWin(HMENU popup);

// One entry per open document with a workspace frame, in ascending id order:
// the frame's title (or "Orvanta"), checked for the current document. Refills
// gWindowMenuDocIds.
void appendDocumentWindowItemsWin(HMENU windowMenu);

// Whether a command that came through this window is meant for the layout:
// in single-window mode while the layout is shown, else when the window is
// the layout window.
bool layoutCommandTargetWin(HWND hwnd);

// WM_INITMENUPOPUP of a window carrying the bar: brings the pull-down menu
// about to open up to date. Nothing for a popup that is none of the bar's
// File, Edit, View or Window menus.
void updateMenuItemStatesWin(HWND hwnd, HMENU popup);

// Installs a fresh bar on the current document's workspace frame and, when
// the layout window is a window of its own, another on it; each replaced bar
// is destroyed. A window keeps its bar when a new one cannot be built.
void refreshMainMenuWin();
