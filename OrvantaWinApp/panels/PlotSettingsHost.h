#pragma once
// The plot settings panels of the layout window: floating panels, each bound
// to a list of plot item ids (the first item's values are shown), opened for
// a double-clicked plot item or the selected ones and placed beside them.
// A panel lives until its close box is pressed; it is bound to ids, not to a
// page, and shows its title bar alone while its first item is not on the
// active page. Each panel keeps its last picture in the document and has at
// most one edit control, laid over the field being typed into. The panel
// list, drags, controls and pictures live in the current document
// (gPlotSettingsPanels and its neighbours in DocumentState.h); what the
// panels change is PlotSettingsEdits.h. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "OrvantaWinApp/panels/PlotSettingsRecords.h"
#include "platform/Win32.h"

// ----- Opening and closing ------------------------------------------------------------------------

// Opens a panel for the ids, or brings the open panel of the same ids (in
// any order) to the top. Nothing without a document or ids.
void openPlotSettingsWin(const std::vector<std::string>& itemIds);
// For a double-clicked plot item: every selected plot item when the item is
// one of two or more selected objects, else the item alone.
void openPlotSettingsFromClickWin(const std::string& itemId);
// For the selected plot items of the active page, in the page's order.
void openPlotSettingsForSelectionWin();
// Removes the panel with its control, picture, undo grouping and active field.
void closePlotSettingsPanelWin(int64_t id);

// Where a new panel opens (client pixels): right of its items when it fits,
// else left, below, above, else pushed into the window. Without the items on
// the page, a zoom or a window size, panels cascade from (80, 60).
std::pair<float, float> measurePlotSettingsPanelWin(int64_t id, const std::vector<std::string>& itemIds);
// The box around the active page's plot items with those ids (layout units);
// nothing when none is there.
struct PlotSettingsItemsBoundsWin {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const PlotSettingsItemsBoundsWin&) const = default;
};
std::optional<PlotSettingsItemsBoundsWin> plotSettingsItemsBoundsWin(const std::vector<std::string>& itemIds);

// ----- Pictures and hits ------------------------------------------------------------------------------

// The panel's picture, rebuilt only when its state, displayed values (the
// typed text included), the DPI or the glyph atlas changed. Nothing without
// a render backend.
std::optional<PlotSettingsChromeCacheEntry> buildPlotSettingsChromeTileWin(const PlotSettingsPanelState& panel);
// The same as a panel tile.
std::optional<PanelChromeTile> plotSettingsPanelTileWin(const PlotSettingsPanelState& panel);
// The topmost panel's hit under a client point, with the panel's index in
// the list; a point on a panel but on none of its hits goes on to the panels
// below.
std::optional<std::pair<int64_t, UIHit>> plotSettingsHitAtWin(float x, float y);

// ----- Input -------------------------------------------------------------------------------------------

// A left-button press in the layout window: true when a panel took it.
bool plotSettingsLButtonDownWin(float x, float y);
// A pointer move during a title or slider drag; false when none is running.
bool plotSettingsMouseMoveWin(float x, float y);
// Ends the drag; the last value applied stands. False when none was running.
bool plotSettingsLButtonUpWin();

// ----- Field controls ------------------------------------------------------------------------------------

// Lays each panel's control over its field (which one: by graph type, and
// for histograms the field last clicked), creating it when missing, and hides
// the controls of panels without a field; a focused control keeps what is typed.
void syncPlotSettingsFieldControlsWin();
// Enter and Escape both commit the typed value.
LRESULT plotSettingsEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A WM_COMMAND notification from a child of the layout window: typing in a
// panel control repaints the window (unless the shell set the text), and
// leaving it commits. True when the control is a panel control.
bool plotSettingsFieldCommandWin(HWND control, WORD code);
