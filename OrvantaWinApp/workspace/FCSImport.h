#pragma once
// Adding FCS files to the current document as samples: each file read once
// and registered under its file name (compensated with the stored preset of
// its instrument while automatic compensation is on), the samples appended
// to the list and to a group, one undo step for the whole import, and the
// gate tree and chrome rebuilt. No plots are made; the samples wait in the sample list.
// Also the multi-select open dialog that asks for the files and the scan of
// a dropped folder. UI thread, current document.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Win32.h"

// Units of the open dialog's buffer: room for many selected names.
inline constexpr size_t kFCSOpenBufferUnitsWin = 32768;

// Imports the files given, or those the user picks over the owner when none
// are given (nothing happens when the dialog is cancelled). With a group
// name the samples go to the first group of that name, made (and activated)
// when there is none; without one, to the active group if there is one.
void importFCSFilesWin(HWND owner, std::vector<std::string> paths,
                       const std::optional<std::string>& groupName = std::nullopt);

// The FCS files the user picks in the multi-select open dialog; empty when
// cancelled.
std::vector<std::string> askFCSOpenPathsWin(HWND owner);

// The open dialog over the owner allowing several files; empty when
// cancelled or when the selection does not fit the buffer.
std::vector<std::string> openMultiFileDialogWin(std::vector<char16_t>& fileBuffer, HWND owner,
                                                const std::u16string& filter);

// The full paths in a filled multi-select buffer: one text is the single
// chosen path; with more, the first is their folder and the rest the names
// in it. The texts end at the first empty one (or the buffer's end).
std::vector<std::string> multiSelectPathsWin(std::span<const char16_t> buffer);

// The warning box of the import over the workspace canvas (OK only).
void showFCSImportWarningWin(const std::string& message);

// The FCS files (".fcs" or ".lmd" in any case) of the folder and all its subfolders,
// sorted by file name without regard to case in the user's locale, equal
// names in the order they were found. Folders that cannot be listed are left
// out silently.
std::vector<std::string> scanFolderForFCSFilesWin(const std::string& folder);
