#pragma once
// The recent-files menu under the workspace toolbar's "mbtn:recentFiles"
// button: the stored list of workspace files as a native popup menu, one
// entry a file, then an entry that clears the list. The list shown waits in
// gPendingRecentFilesMenu for the command, so that the command is resolved
// against what the user saw. Current document, UI thread.

#include <cstdint>
#include <string>

#include "platform/Win32.h"

// Command ids: path i of the list is kRecentFilesMenuFirstCommand + i, the
// clearing entry kRecentFilesMenuFirstCommand + the number of paths.
inline constexpr UINT kRecentFilesMenuFirstCommand = 6500;
inline constexpr UINT kRecentFilesMenuLastCommand = 6515;
// The most paths a menu lists: the command range holds them and the
// clearing entry.
inline constexpr size_t kRecentFilesMenuMaxPaths = kRecentFilesMenuLastCommand - kRecentFilesMenuFirstCommand;

// The text of a path's entry: its file name without folder and extension.
std::string recentFileMenuLabelWin(const std::string& path);

// Shows the menu for the owner just below the toolbar button, listing the
// first kRecentFilesMenuMaxPaths stored paths. Nothing when the toolbar or its
// button is missing, or the menu cannot be made.
void showRecentFilesMenuWin(HWND owner);

// Entry `index` (command − kRecentFilesMenuFirstCommand) of the pending menu:
// opens that workspace, or clears the list. A file that has gone is explained
// in a message box for the owner and every entry of its path is dropped from
// the stored list. Nothing while no menu is pending.
void openRecentFileWin(HWND owner, int64_t index);

