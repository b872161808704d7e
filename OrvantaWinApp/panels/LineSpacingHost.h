#pragma once
// The line spacing panel of the layout window: the spacing of the lines
// selected in the text being edited in place, or of the selected text boxes
// as a whole, as a multiple of the normal line height or a distance in
// points, applied at once. At most one panel is open; it keeps the target
// it was opened for. Everything one opened panel changes is one undo step
// (the layout document's own rule). The panel list, drags and field
// controls live in the current document (gLineSpacingPanels and its
// neighbours in DocumentState.h). UI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "platform/Win32.h"
#include "renderer/LineSpacingPanel.h"

// What a change would apply to now: the selected lines of the text being
// edited in place, else the selected text boxes; nothing otherwise.
std::optional<LayoutDoc::LineSpacingTarget> currentLineSpacingTargetWin();
// The scope line under the title, from the target the layout document works on.
std::string lineSpacingScopeLabelWin();

// Closes any open panel and opens one on the current target beside the
// selection, showing the spacing in force. Nothing without a document or target.
void openLineSpacingPanelWin();
// Removes the panel and its controls; the document's target stays.
void closeLineSpacingPanelWin(int64_t id);

// The hit of the topmost panel under a client point of the layout window,
// with that panel's index in the list.
std::optional<std::pair<int64_t, UIHit>> hitTestLineSpacingPanelsWin(float x, float y);

// A left-button press in the layout window: true when a panel took it.
bool lineSpacingLButtonDownWin(float x, float y);
// A pointer move during a title or slider drag; false when none is running.
bool lineSpacingMouseMoveWin(float x, float y);
// Ends the drag; the last applied value stands. False when none was running.
bool lineSpacingLButtonUpWin();

// Selects "mult" or "pt" and applies that mode's value at once.
void setLineSpacingModeWin(int64_t panelId, const std::string& mode);
// The value under the pointer on the slider of field "mult" (0.1...5) or
// "pt" (4...120, whole points), applied at once in that mode.
void applyLineSpacingSliderValueWin(int64_t panelId, const std::string& field, float pointerX, float sliderX,
                                    float sliderWidth);
// The same with the slider where the panel draws it now.
void dragLineSpacingSliderWin(int64_t panelId, const std::string& field, float pointerX);
// Applies the value typed in one of the panel's controls, clamped to
// 0.1...5 or 1...400 (whole points); text without a number changes nothing.
void applyLineSpacingFieldEditWin(HWND edit);

// Lays a control over the field of each panel's mode and destroys the others.
void syncLineSpacingFieldControlsWin();
// Enter and Escape both apply the typed value.
LRESULT lineSpacingEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The drawn fields of the panel under "field:" + field: the focused
// control's own text and selection, else the formatted value.
std::map<std::string, FieldLiveState> makeLineSpacingFieldTextsWin(const LineSpacingPanelState& panel);
// What the panel's picture depends on now.
LineSpacingChromeInputs lineSpacingChromeInputsWin(const LineSpacingPanelState& panel);
