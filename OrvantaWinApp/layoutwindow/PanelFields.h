#pragma once
// The numeric fields of the layout window's floating panels. A panel draws
// its fields itself from a FieldLiveState; typing goes to a real EDIT child
// of the layout window laid exactly over each field's hit area and
// subclassed so that Enter and Escape both commit what was typed. While the
// user types, each change only repaints the layout window, and the paint
// step reads the focused control's text and selection back into the drawn
// field. A control with the keyboard focus is never overwritten from the
// model. Each panel kind keeps its own map of controls, saved class
// procedure, subclass procedure, commit handler and sync pass, and uses the
// steps here for them. Current document, UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/UITextField.h"

// Gives the control the keyboard focus and selects its whole text; nothing
// without a control.
void focusAndSelectAllWin(HWND control);

// A hidden single-line EDIT child of the layout window whose procedure is
// now `subclass`; the class's own procedure is kept in savedProc the first
// time only. Nothing without a layout window or when creation fails.
HWND createPanelFieldControlWin(WNDPROC& savedProc, WNDPROC subclass);

// The control kept under key in a panel kind's control map, made (and kept
// there) when it is missing; nothing when it cannot be made.
template <class Map>
HWND panelFieldControlForKeyWin(Map& controls, const typename Map::key_type& key, WNDPROC& savedProc,
                                WNDPROC subclass) {
    auto it = controls.find(key);
    if (it != controls.end() && it->second) return it->second;
    const HWND created = createPanelFieldControlWin(savedProc, subclass);
    if (created) controls.insert_or_assign(key, created);
    return created;
}

// Destroys and forgets the controls whose key is not in kept.
template <class Map, class Keys>
void destroyPanelFieldControlsExceptWin(Map& controls, const Keys& kept) {
    for (auto it = controls.begin(); it != controls.end();) {
        if (kept.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) DestroyWindow(it->second);
        it = controls.erase(it);
    }
}

// Lays the control over the field's hit (panel-local) of a panel at
// (panelX, panelY), whole pixels truncated; unless it has the keyboard focus
// its text becomes `text` without the change counting as typing; then shows it.
void placePanelFieldControlWin(HWND control, float panelX, float panelY, const UIHit& field, const std::string& text);

// Sets the control's text without the layout window taking it for typing.
void setPanelFieldTextWin(HWND control, const std::string& text);

// The control's text read with a buffer of bufferUnits UTF-16 units, so at
// most bufferUnits - 1 of them.
std::string panelFieldTextWin(HWND control, int bufferUnits);

// The number typed in the control, as committed: the first 31 UTF-16 units,
// every character other than "0123456789.+-" dropped. Nothing when that is no number.
std::optional<double> committedPanelFieldNumberWin(HWND control);

// What the drawn field shows: the control's text and selection while it has
// the keyboard focus, else the formatted value.
FieldLiveState panelFieldLiveStateWin(HWND control, const std::string& formattedValue);

// The body of every kind's subclass procedure: Enter and Escape key presses
// call commit with the control and are swallowed, the Escape character never
// reaches the control, everything else goes on to the saved procedure.
LRESULT panelFieldEditProcWin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*commit)(HWND),
                              WNDPROC savedProc);

// A WM_COMMAND notification from a child of the layout window: EN_CHANGE from
// a panel field control repaints the layout window unless the shell is
// setting the text itself. True when the control is a panel field.
bool panelFieldCommandWin(HWND control, WORD code);

// "field:" + the field name, and the name back out of a hit id.
bool isPanelFieldHitId(std::string_view id);
std::string panelFieldNameOf(std::string_view hitId);
