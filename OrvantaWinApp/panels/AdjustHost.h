#pragma once
// The adjust panels of the layout window: small floating inspectors with
// which the user tunes one adjustment of the selection while watching the
// page (transparency, gloss, rounded corners, polygons to Bézier curves,
// vectors to one PNG image, and the tone, white removal and corners of
// images). Each panel runs an edit on the layout document: its opening
// saves the targets' state, every change previews on the page without an
// undo step, OK keeps the values as one undo step and Cancel or the close
// box puts the page back. At most one panel per kind; a second open cancels
// the first. The panel list, drags and field controls live in the current
// document (gAdjustPanels and its neighbours in DocumentState.h); panels are
// rebuilt for every paint, hit test and control layout. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"
#include "renderer/AdjustPanel.h"

// Where a floating panel W × H (client pixels) opens: right of the
// selection when it fits, else left of it, below, above, else pushed into
// the window. Without a selection, zoom or window size, panels cascade from
// (100, 80) by the number of open adjust panels.
std::pair<float, float> placeFloatingPanelWin(const std::shared_ptr<LayoutDoc>& doc, float width, float height);

// ----- Opening and closing ------------------------------------------------------------------------

// Cancels an open panel of the kind, begins the kind's edit and opens a
// panel beside the selection, previewing its starting values at once.
// Nothing without a document or a target of the kind.
void openAdjustPanelWin(AdjustKind kind);
// OK (apply) keeps the values as one undo step; otherwise the page returns
// to what it was before the panel opened. Then the panel and its controls go.
void closeAdjustPanelWin(int64_t id, bool apply);

// ----- Values and texts -----------------------------------------------------------------------------

// The state value a field of the panel's kind reads and writes; nothing for
// a name the kind does not have.
std::optional<double> adjustFieldValueWin(const AdjustPanelState& panel, std::string_view field);
// Stores into it; the tone range never closes (low stays below high). A
// name the kind does not have changes nothing.
void setAdjustFieldValueWin(AdjustPanelState& panel, std::string_view field, double value);
// The value as the field shows it, with the decimals of the field's step;
// empty for a field without a range.
std::string adjustFieldTextWin(const AdjustPanelState& panel, std::string_view field);
// "半径: …px（100% = 短辺の1/2 = …px）" for a rectangle w × h rounded by pct percent.
std::string roundCornersRadiusText(double w, double h, double pct);

// The title, info line, hint and drawn fields of the panel.
AdjustPanelContext makeAdjustPanelContextWin(const AdjustPanelState& panel);
// The drawn fields that have a control: the focused one's own text and
// selection, else the formatted value.
std::map<std::string, FieldLiveState> makeAdjustFieldTextsWin(const AdjustPanelState& panel);

// The panel's width at the current DPI.
float adjustPanelWidthWin(const AdjustPanelState& panel);

// ----- Hit testing and input ------------------------------------------------------------------------

// The hit of the topmost panel under a client point of the layout window,
// with that panel's index in the list.
std::optional<std::pair<int64_t, UIHit>> hitTestAdjustPanelsWin(float x, float y);
// A left-button press in the layout window: true when a panel took it.
bool adjustLButtonDownWin(float x, float y);
// A pointer move during a title or slider drag; false when none is running.
bool adjustMouseMoveWin(float x, float y);
// Ends the drag; the last value applied stands. False when none was running.
bool adjustLButtonUpWin();

// The value under the pointer on a field's slider track, in steps of the
// field's range, previewed at once.
void setAdjustSliderFromPointWin(int64_t id, const std::string& field, float pointerX, float trackX, float trackWidth);
// "transparentize" or "solidify" for the white removal, previewed at once.
void setAdjustWhiteModeWin(int64_t id, const std::string& mode);
// The gloss colour of the panel, previewed at once.
void setAdjustGlossColorWin(const std::string& color, int64_t id);
// Applies the value typed in one of the panels' controls, clamped to the
// field's range; text without a number changes nothing.
void applyAdjustFieldEditWin(HWND edit);

// Lays a control over every field of every panel and destroys the others.
void syncAdjustFieldControlsWin();
// Enter and Escape both apply the typed value.
LRESULT adjustEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ----- The edits on the layout document --------------------------------------------------------------

// Begins the kind's edit: a state with id 0 at (0, 0) holding the targets'
// count and starting values; nothing when the selection has no target.
std::optional<AdjustPanelState> beginAdjustEditWin(AdjustKind kind, const std::shared_ptr<LayoutDoc>& doc);
// Shows the panel's values on the page; no undo step. The vector kind
// records the pixel size of its render in the panel.
void previewAdjustPanelWin(AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc);
// Keeps the values as one undo step and ends the edit.
void finalizeAdjustPanelWin(AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc);
// Puts the page back as it was when the edit began; no undo step.
void cancelAdjustEditWin(const AdjustPanelState& panel, const std::shared_ptr<LayoutDoc>& doc);

struct VectorRasterWin {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
};
// The vector targets on top of everything else the page shows inside their
// box, rendered offscreen at the panel's DPI (at most 8000 pixels a side)
// over transparency. The page's objects are put back afterwards. Nothing
// without a render backend, for an empty box or when the render fails.
std::optional<VectorRasterWin> renderVectorTargetsToRGBAWin(const AdjustPanelState& panel,
                                                            const std::shared_ptr<LayoutDoc>& doc);
