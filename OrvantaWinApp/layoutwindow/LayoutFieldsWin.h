#pragma once
// The layout toolbar's twelve numeric fields are real EDIT controls laid over
// the boxes the chrome draws: typing goes to the control (the chrome draws its
// live text), and the document changes only when a field loses the focus.
// This header also gathers the toolbar's view of the selection, and the tile
// that shows live sizes in the field boxes while a drag runs and the controls
// are left alone. Everything here works on the current document, on the UI
// thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "platform/Win32.h"
#include "renderer/LayoutToolbarModel.h"

// Where a field control was last put, in client pixels of its host window.
struct LayoutFieldPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    bool shown = false;
    bool operator==(const LayoutFieldPlacement&) const = default;
};

// The control that took the focus and still owes a select-all at the next
// left-button release in it, or none.
inline HWND gFieldSelectAllOnMouseUp = nullptr;
// Raised around every text the program itself puts into a field, so that the
// EN_CHANGE it causes is not taken for typing.
inline int& gProgrammaticFieldUpdates = gProgrammaticEditDepth;
// Keyed by control handle, so that the controls of every open document keep
// their own entries; a control is moved only when its entry differs.
inline std::map<HWND, LayoutFieldPlacement> gLayoutFieldPlacements;

// The current document's field control with that id, or none.
std::optional<HWND> layoutFieldControlWin(int64_t controlId);

// The twelve controls of the current document, once: nothing when it has
// field controls already or no host window.
void createLayoutFieldControlsWin();
// The procedure the field controls are subclassed with.
LRESULT layoutFieldHostProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Puts every control over its field box (hidden when the toolbar shows no
// such box) and, while no field is being typed in, refreshes the texts.
void syncLayoutFieldControls();

// The control's text without surrounding white space, read through 64 UTF-16
// units; absent without such a control or for an empty text.
std::optional<std::string> layoutFieldTextWin(int64_t controlId);
// Sets the text when it differs, with the programmatic-update counter raised.
void setLayoutFieldTextWin(int64_t controlId, const std::string& text);
// Focus and whole text selected; nothing for no control.
void focusLayoutFieldWin(HWND control);
// The workspace canvas when the layout is embedded in it, else the layout window.
HWND layoutFieldHostWindowWin();

std::string formatOneDecimalWin(double value);

// Control id → the text that field shows for the current selection.
std::map<int64_t, std::string> layoutFieldValuesFromSelectionWin();

// From focus gain to focus loss a field counts as being edited; the loss commits it.
void beginLayoutFieldEditWin(int64_t controlId);
void endLayoutFieldEditWin(int64_t controlId);
// Applies the field's text to the document (or the view) and shows the
// resulting values again.
void commitLayoutFieldWin(int64_t controlId);

// The font size typed into the toolbar: the tool's size, and the selected
// plot label, text and shapes or plot items.
void applyFontSizeWin(double size);

// The toolbar's summary of the selection, gathered afresh at every rebuild.
// Leaves crop mode first when the selection is no longer the cropped image.
LayoutSelUIState layoutToolbarStateFromSelectionWin();

// gLiveSizeFieldsTile: the selection's live size, position and angle drawn
// into the field boxes during a drag; none without a backend, atlas or a
// selection with a box.
void buildLiveSizeFieldsTileWin();
