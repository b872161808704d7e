#pragma once
// The preset list panel floating over the compensation editor: opening and
// refreshing it from the preset store, its hits, checking and deleting
// presets (after a question), moving it by its title and scrolling its rows.
// The state lives in gCompPresetListPanel; CompEditorTiles.h paints it.
//
// UI thread, current document, inside the compensation window's procedure
// (or the scenario runner).

#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// The panel's width at the application's dpi (760 at 96).
float compPresetListWidthWin();

// Opens the panel centred near the top of the window, or refreshes an open
// one (its place, status and still existing check marks kept).
void openCompPresetListWin();
void closeCompPresetListWin();

// Whether the client point lies on the open panel.
bool compPresetListContainsPointWin(float x, float y);
// The id of the panel's first hit under the client point; none off its hits
// or while it is closed.
std::optional<std::string> compPresetListHitIdWin(float x, float y);

// A left press: false when the panel is closed or the point is off it (the
// editor handles the press), else the panel's handling and true.
bool handleCompPresetListClickWin(HWND hwnd, float x, float y);

// Removes the presets of the keys, reloads the rows, clears the check marks,
// scrolls to the top and reports how many files went, in the panel and in the
// editor's status line.
void deleteCheckedCompPresetsWin(CompPresetListPanelState& state, const std::vector<std::string>& keys);

// Moves the panel with the pointer during a title drag.
void dragCompPresetListWin(HWND hwnd, float x, float y);
// The wheel over a panel of more than twelve rows moves them by three; false
// when the panel does not take it.
bool scrollCompPresetListWin(HWND hwnd, float x, float y, int wheelDelta);

// A Yes/No question with a warning icon, captioned "確認"; the button code.
int confirmYesNoWin(HWND owner, const std::string& text);

void setCompPresetListPanelWin(CompPresetListPanelState state);

// For the scenario runner.
void setCompHwndWin(HWND hwnd);
void setCompWWin(int64_t w);
void setCompHWin(int64_t h);
int64_t compWWin();
