#pragma once
// The common open and save dialogs for workspaces, JSON and CSV files, and
// the text of the UTF-16 buffers such dialogs and other system calls fill.
// Every dialog is modal over the caller's window and answers one full path,
// or nothing when it is cancelled or fails (no error is shown).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"

// Units of a dialog's path buffer: room for a path of 2047 units and its 0.
inline constexpr size_t kFileDialogBufferUnitsWin = 2048;

// The filter list as the dialogs take it: each text (display text, pattern,
// display text, pattern, …) followed by a 0, then one more 0.
std::u16string fileDialogFilterWin(const std::vector<std::string>& texts);

// A zero-filled path buffer starting with the initial name, cut so that its
// last unit stays 0.
std::vector<char16_t> fileDialogBufferWin(std::string_view initialName);

// The open dialog over `owner` (file and path must exist), starting in the
// folder when one is given. The buffer receives the chosen path.
std::optional<std::string> chooseOpenFileWin(const std::optional<std::string>& initialFolder, HWND owner,
                                             const std::u16string& filter, std::vector<char16_t>& fileBuffer);

// Workspaces to open (.orv, .ridu, .wsp, .jo), starting in the folder of the
// last opened one when it is known.
std::optional<std::string> askWorkspaceOpenPathWin(HWND owner);
// A workspace to save as; a name typed without an extension gets ".orv".
std::optional<std::string> askWorkspaceSavePathWin(HWND owner);
// A JSON file to write, proposing the given name; and one to read.
std::optional<std::string> askJSONSavePathWin(HWND owner, const std::string& defaultName);
std::optional<std::string> askJSONOpenPathWin(HWND owner);
// The statistics table as CSV, proposing "flow_stats.csv".
std::optional<std::string> askCSVSavePathWin(HWND owner);
// A PNG image to write, proposing the given name (cut to fit the buffer).
std::optional<std::string> choosePNGSavePathWin(HWND owner, const std::string& defaultName);
// A file of one kind to write, proposing the given name: the filter shows the
// description with "(*.ext)", then all files; a name typed without an
// extension gets ext (given without the dot).
std::optional<std::string> saveDialogWithFilterWin(HWND owner, const std::string& defaultName,
                                                   const std::string& description, const std::string& ext);

// The units before the first 0 (all of them when the buffer holds none),
// decoded with each unpaired surrogate as U+FFFD.
std::string stringFromWideBufferWin(std::span<const char16_t> buffer);
