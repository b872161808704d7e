#pragma once
// The gate style panels of the layout window: for one gate of one plot item,
// the colour and line width the plot draws it with, kept as an override in
// that plot item only (keyed by the gate's link id, else its id) and applied
// at once. Any number of panels may be open, even two for one gate; each
// keeps the plot item and gate it was opened for. The panel list, drags,
// undo epochs and width controls live in the current document
// (gGateStylePanels and its neighbours in DocumentState.h). Nothing caches
// hit areas: hit tests, drags and the control layout build the panel afresh.
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "platform/Win32.h"
#include "renderer/GateStylePanel.h"

// Opens a panel for the gate of the plot item on the active page, cascading
// from (90, 70) in steps of (26, 24), every ninth starting over. Nothing
// unless the document, plot item, its sample and the gate are all found.
void openGateStylePanelWin(const std::string& itemId, const std::string& gateId);
// Removes every panel of that id with its width control and undo epoch.
void closeGateStylePanelWin(int64_t id);

// The colour and width the panel's plot item draws its gate with; "#e11" and
// 1.0 when the item, sample or gate cannot be found.
std::pair<std::string, double> currentGateStyleWin(const GateStylePanelState& panel);

// The hit of the topmost panel under a client point of the layout window,
// with that panel's index in the list; a point on a panel but on none of its
// hits goes on to the panels below.
std::optional<std::pair<int64_t, UIHit>> gateStyleHitAtWin(float x, float y);

// A left-button press in the layout window: true when a panel took it.
bool gateStyleLButtonDownWin(float x, float y);
// A pointer move during a title or slider drag; false when none is running.
bool gateStyleMouseMoveWin(float x, float y);
// Ends the drag; the last applied value stands. False when none was running.
bool gateStyleLButtonUpWin();

// Colour and width of the panel's gate in its plot item, one undo step per
// run of changes from the panel; the width is clamped to 0.5...8.0.
void setGateStyleColorWin(int64_t panelId, const std::string& colorHex);
void setGateStyleWidthWin(int64_t panelId, double lineWidth);
// The width under the pointer on a slider track: 0.5 at its left end, 8.0 at
// its right, never rounded. Nothing for a track without width.
void applyGateStyleSliderWin(int64_t panelId, float pointerX, float sliderX, float sliderWidth);
// Applies the width typed in a panel's control (clamped); text without a
// number changes nothing.
void applyGateStyleWidthFieldWin(HWND edit);
// Records an undo step unless this panel recorded the latest one.
void pushGateStyleUndoOnceWin(int64_t panelId);

// Lays a width control over each panel's field, creating missing ones and
// hiding those of closed panels; a focused control keeps what is typed.
void syncGateStyleFieldControlsWin();
// Enter and Escape both apply the typed width.
LRESULT gateStyleEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What the panel's picture depends on now: its style and the width field as
// drawn (the focused control's own text while it is typed in).
GateStyleChromeInputs gateStyleChromeInputsWin(const GateStylePanelState& panel);
