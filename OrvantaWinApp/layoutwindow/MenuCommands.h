#pragma once
// The commands of the menu bar and the accelerator table, for both windows
// of a document: the workspace canvas and the layout window pass on every
// WM_COMMAND that their own popup menus do not claim. What is decided here
// is which range a command falls in, which window it is aimed at (edit
// commands reach the layout only when they came through it), that the
// in-place text editor takes copy, cut, paste and select-all first, and the
// small routines behind New, Quit, Undo, Redo and placing files on the page.
// Current document, UI thread.

#include <string>
#include <vector>

#include "platform/Win32.h"

// Runs the command that came through the window; false for an identifier
// outside the handled ranges, or a recent-files entry without a listed menu
// or without a window, so that the caller applies default processing.
bool handleMenuCommandWin(int id, HWND hwnd);

// A new document window set titled "Orvanta", shown with its file list, or,
// for a layout window, without it and with the layout window shown. Nothing
// more when the window set cannot be made (the failure is shown).
void newWorkspaceWindowWin();
void newLayoutWindowWin();

// Closes every document in ascending id order, each after its own question
// about unsaved work; stops, leaving the rest open, at the first one the
// user keeps.
void quitFromMenuWin();

// Undo and redo of the text being edited in place when there is one, else of
// the layout when the command came through it, else of the workspace's newest
// file or gate step.
void undoLayoutCommandWin(HWND hwnd);
void redoLayoutCommandWin(HWND hwnd);

// "copy", "cut", "paste", "selectAll", "undo" or "redo" sent to the open
// in-place text editor; false when none is open or for any other name.
bool editControlCommandWin(const std::string& command);

// Where the place command puts the first drawing or image, in design pixels
// (both coordinates).
inline constexpr double kPlaceFileStartWin = 40;

// Asks for PDF, Illustrator, PowerPoint, SVG and image files and puts each
// on the page as placeFilesInLayoutWin does from (kPlaceFileStartWin,
// kPlaceFileStartWin); nothing when no file is chosen.
void placeFileInLayoutWin(HWND owner);

// Puts each file on the page by its extension: drawings and images from
// (x, y) on, each next one 18 design pixels further right and down; pages
// into the layouts. Shows the layout window first. Failures are told by the
// imports in the status line.
void placeFilesInLayoutWin(const std::vector<std::string>& paths, double x, double y);

// The open dialog with several files allowed: the chosen full paths, in the
// dialog's order; empty when it is cancelled. The filter as
// fileDialogFilterWin makes it; the buffer receives the dialog's answer.
std::vector<std::string> askOpenFilePathsWin(HWND owner, const std::u16string& filter,
                                             std::vector<char16_t>& buffer);
