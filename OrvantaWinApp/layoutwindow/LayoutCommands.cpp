/*
 * Routes the layout window's key presses, command notifications and native scroll bar messages to
 * the code that carries them out. Commands are offered in a fixed order: the edit controls over
 * the canvas, the layout fields, the popup menus by id range, then the general menu; what nobody
 * takes is returned to the caller as no result. Keys go through Space panning first, then the Ctrl
 * letters, then the plain key handler. gProgrammaticFieldUpdates is shared by several of these
 * paths and holds back redraws while it is above zero.
 */
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"
#include "OrvantaWinApp/layoutinput/BezierNodeMenu.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/ClipboardPaste.h"
#include "OrvantaWinApp/export/ClipboardSvg.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/layoutwindow/PanelFields.h"
#include "OrvantaWinApp/panels/PlotSettingsEdits.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"

namespace {

// The popup menus of the layout window answer in these ranges.
constexpr int kExportMenuFirstCommand = 5800;
// The end values are exclusive: 5879 is the last export command.
constexpr int kExportMenuEndCommand = 5880;
constexpr int kPlotSettingsMenuFirstCommand = 5500;
// This range encloses the export range, so the order of the tests in popupMenuCommandWin matters.
constexpr int kPlotSettingsMenuEndCommand = 6200;
constexpr int kRepairMenuEndCommand = 6500;
constexpr float kNativeScrollLine = 20;

// The high bit of the key state means pressed, which makes the value negative; the low bit only
// tells the toggle state.
bool keyDown(int vk) { return GetKeyState(vk) < 0; }

void invalidate(HWND hwnd) {
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

bool isLayoutFieldId(int id) {
    // A linear search, since the list pairs a name with a control id and is looked up here by the
    // id.
    return std::any_of(gLayoutFieldIds.begin(), gLayoutFieldIds.end(),
                       [id](const std::pair<std::string, int>& field) { return field.second == id; });
}

void selectAllOnPage() {
    // The selection changes first, because the overlay and the redraw below are made from it.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) doc->selectAll();
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
}

// Ctrl with a letter; false for the letters the plain key handler takes.
bool controlLetterWin(HWND hwnd, WPARAM vk, bool shift) {
    // Virtual key codes of letters equal the capital letters, so these cases match whatever the
    // state of Shift or Caps Lock.
    switch (vk) {
        case 'A':
            selectAllOnPage();
            return true;
        case 'B':
            layoutToolbarCommandWin("lt:style:bold");
            return true;
        case 'C':
            if (!shift)
                copySelectionWin();
            else if (!copySelectionAsSVGWin(hwnd))
                MessageBeep(0);
            return true;
        case 'D':
            duplicateSelectionWin();
            return true;
        case 'G':
            // Returning false hands Ctrl+Shift+G to the plain key handler, along with the Shift
            // state.
            if (shift) return false;
            layoutToolbarCommandWin("lt:group");
            return true;
        case 'I':
            if (shift) return false;
            layoutToolbarCommandWin("lt:style:italic");
            return true;
        case 'S':
            if (shift)
                saveWorkspaceAsWin(hwnd);
            else
                saveWorkspaceWin(hwnd);
            return true;
        case 'U':
            layoutToolbarCommandWin("lt:ungroup");
            return true;
        case 'V':
            pasteFromClipboardWin();
            return true;
        case 'X':
            cutSelectionWin();
            return true;
        case 'Y':
            layoutToolbarCommandWin("lt:redo");
            return true;
        case 'Z':
            // Ctrl+Shift+Z is thus a second way to redo, next to Ctrl+Y.
            layoutToolbarCommandWin(shift ? "lt:redo" : "lt:undo");
            return true;
        default:
            return false;
    }
}

void layoutKeyDownMessageWin(HWND hwnd, WPARAM vk) {
    // Space comes before Ctrl, so that Ctrl+Space pans as well.
    if (vk == static_cast<WPARAM>(VK_SPACE)) {
        // A held key sends repeated key-down messages; only the first one sets the flag and the
        // cursor.
        if (!gLayoutSpaceDown.get()) {
            gLayoutSpaceDown = true;
            SetCursor(gHandOpenCursor ? gHandOpenCursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
        }
        // Space ends here even when repeated, so it never reaches the letter or plain key
        // handling.
        return;
    }
    const bool shift = keyDown(VK_SHIFT);
    // A Ctrl letter that is not taken falls through to the plain handler below.
    if (keyDown(VK_CONTROL) && vk >= 'A' && vk <= 'Z' && controlLetterWin(hwnd, vk, shift)) return;
    layoutKeyDownWin(vk, shift);
}

// The notifications of the edit controls over the canvas; false for a
// control that is none of them.
bool editControlNotificationWin(HWND hwnd, HWND control, WORD code) {
    // Menu commands arrive without a control. Without this test their null handle would equal the
    // handle of any edit that is not open.
    if (!control) return false;
    if (control == gTextEditHwnd.get()) {
        // Focus that went to another window of the program keeps the edit open.
        if (code == EN_KILLFOCUS && !GetFocus()) endTextEditWin();
        // Unlike the two edits below, this one follows each change of its text, whether or not
        // gProgrammaticFieldUpdates is set.
        if (code == EN_CHANGE) syncTextEditLiveRunsWin();
        return true;
    }
    if (control == gTabRenameHwnd.get()) {
        // Leaving the field commits the new name; typing only refreshes the chrome so that it
        // shows the text so far.
        if (code == EN_KILLFOCUS) {
            commitTabRenameWin();
        } else if (code == EN_CHANGE && gProgrammaticFieldUpdates == 0) {
            buildLayoutChromeTile();
            invalidate(hwnd);
        }
        return true;
    }
    if (control == gAxisLabelEditHwnd.get()) {
        if (code == EN_KILLFOCUS) {
            commitAxisLabelEditWin();
        } else if (code == EN_CHANGE && gProgrammaticFieldUpdates == 0) {
            // The live tile is rebuilt before the repaint is requested, so that the paint finds
            // the current text.
            buildAxisLabelLiveTileWin();
            invalidate(hwnd);
        }
        return true;
    }
    // The panel fields are asked only when the plot settings have not taken the notification.
    return plotSettingsFieldCommandWin(control, code) || panelFieldCommandWin(control, code);
}

// The popup menus opened from the layout window, by command range; false
// for a command of none of them.
bool popupMenuCommandWin(int id) {
    // Both ends belong to the toolbar range, while the ranges below exclude their end. Most
    // handlers receive an index counted from the start of their range.
    if (id >= static_cast<int>(kToolbarMenuFirstCommand) && id <= static_cast<int>(kToolbarMenuLastCommand)) {
        runPendingPresetMenuWin(id - static_cast<int>(kToolbarMenuFirstCommand));
    } else if (id >= kTabMenuCommandBase && id < kObjMenuCommandBase) {
        applyTabMenuChoice(id - kTabMenuCommandBase);
    } else if (id >= kObjMenuCommandBase && id < kPlotSettingsMenuFirstCommand) {
        applyObjectMenuChoiceWin(id - kObjMenuCommandBase);
    } else if (id >= kExportMenuFirstCommand && id < kExportMenuEndCommand) {
        runExportMenuChoiceWin(id - kExportMenuFirstCommand);
    } else if (id >= kPlotSettingsMenuFirstCommand && id < kPlotSettingsMenuEndCommand) {
        // This handler receives the full command id, not an index.
        plotSettingsMenuCommandWin(id);
    } else if (id >= kNodeMenuCommandBase && id < kRepairMenuCommandBase) {
        applyBezierNodeMenuChoiceWin(id - kNodeMenuCommandBase);
    } else if (id >= kRepairMenuCommandBase && id < kRepairMenuEndCommand) {
        applyRepairMenuChoiceWin(id - kRepairMenuCommandBase);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void layoutKeyMessageWin(HWND hwnd, UINT message, WPARAM wParam) {
    if (message == WM_KEYDOWN) {
        layoutKeyDownMessageWin(hwnd, wParam);
        return;
    }
    if (message == WM_KEYUP && wParam == static_cast<WPARAM>(VK_SPACE)) {
        // Letting go of Space also ends a pan in progress, even if the mouse button is still down.
        gLayoutSpaceDown = false;
        gLayoutPanActive = false;
    }
}

std::optional<LRESULT> layoutCommandWin(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Tried first, because a control is recognised by its window handle, whatever id it carries.
    if (editControlNotificationWin(hwnd, reinterpret_cast<HWND>(lParam), code)) return 0;
    if (isLayoutFieldId(id)) {
        if (code == EN_SETFOCUS) {
            beginLayoutFieldEditWin(id);
        } else if (code == EN_KILLFOCUS) {
            endLayoutFieldEditWin(id);
        } else if (code != EN_CHANGE || gProgrammaticFieldUpdates > 0) {
            return 0;
        }
        buildLayoutChromeTile();
        invalidate(hwnd);
        return 0;
    }
    if (popupMenuCommandWin(id)) return 0;
    // The general menu comes last and gets its redraw here; the popup menu handlers above get none
    // from this function.
    if (handleMenuCommandWin(id, hwnd)) {
        buildLayoutChromeTile();
        invalidate(hwnd);
        return 0;
    }
    // No result tells the caller that the command was not handled here.
    return std::nullopt;
}

void layoutNativeScrollWin(HWND hwnd, UINT message, WPARAM wParam) {
    const bool horizontal = message == WM_HSCROLL;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!GetScrollInfo(hwnd, horizontal ? SB_HORZ : SB_VERT, &info)) return;
    // Held in 64 bits, so that adding a page to a position near the 32-bit limit cannot overflow.
    int64_t position = info.nPos;
    switch (LOWORD(wParam)) {
        case SB_LINEUP: position -= static_cast<int64_t>(kNativeScrollLine); break;
        case SB_LINEDOWN: position += static_cast<int64_t>(kNativeScrollLine); break;
        case SB_PAGEUP: position -= info.nPage; break;
        case SB_PAGEDOWN: position += info.nPage; break;
        case SB_THUMBPOSITION:
        // The message carries only 16 bits of the position, read as signed: -5 arrives as 65531
        // and becomes -5 again.
        case SB_THUMBTRACK: position = static_cast<int16_t>(HIWORD(wParam)); break;
        default: break;
    }
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a range from 0 to 1000, a line up from 10 gives -10 and is held at 0.
    const auto applied = static_cast<int32_t>(std::clamp<int64_t>(position, info.nMin, std::max(info.nMin, info.nMax)));
    if (horizontal) {
        gLayoutScrollX = static_cast<float>(applied);
        // The applied position is recorded together with the scroll offset, so that the two agree
        // after a scroll from the bar.
        gLastAppliedScrollH = applied;
    } else {
        gLayoutScrollY = static_cast<float>(applied);
        gLastAppliedScrollV = applied;
    }
    invalidate(hwnd);
}
