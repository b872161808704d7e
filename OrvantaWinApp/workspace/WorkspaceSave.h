#pragma once
// Saving the current document to a workspace file, and the question asked
// before a window with work in it closes or the program quits.
//
// The file holds the layout part (the layout document's pages), the analysis
// part (gates, compensation and axis settings of every sample) and the
// shell's own keys: "fileNames", "fileFolders", "fcsFolder" and "groups",
// which opening a workspace reads back. Every key this program does not know
// survives a load and a save unchanged. The write is atomic: a failed save
// leaves the old file as it was and the document as it was.

#include <optional>
#include <string>
#include <system_error>

#include "platform/Win32.h"

// Writes the current document to the path; true on success. On success the
// document belongs to that file (path, titles, recent files) and is clean;
// on failure nothing changes and the system's reason goes to *failure (none
// when the document could not be encoded). False without a layout document.
// Shows nothing: the save commands below tell the user.
bool writeWorkspaceFileWin(const std::string& path, std::error_code* failure = nullptr);

// Saves to the document's file, asking for a path first when it has none or
// when its file is a FlowJo workspace (read only: it is never written over).
// False when the dialog is cancelled or the write fails; a failed write is
// shown in a message box with its reason. Sets no status text.
bool saveWorkspaceWin(HWND owner);
// Always asks for a path; reports success or failure in the status line, a
// failure also in a message box.
void saveWorkspaceAsWin(HWND owner);
// As saveWorkspaceWin, then reports in the status line (nothing on cancel).
void saveWorkspaceFromToolbarWin(HWND owner);

// Whether the caller may go on closing the window (quitting false) or the
// program (quitting true). Asks save / discard / cancel only when there are
// unsaved changes (what a save clears); a save that fails or is cancelled
// keeps the window open.
bool confirmCloseWin(HWND owner, bool quitting);

// The name the save dialog proposes, without extension: the document file's
// name, else the folder name of the first imported FCS files, else
// "flow_layout".
std::string defaultSaveFileNameWin();
// The folder the save dialog starts in: the folder of the document's file,
// else the last FCS folder, each only when it exists.
std::optional<std::string> initialSaveFolderWin();
