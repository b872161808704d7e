/*
 * Turns the canvas's key presses and WM_COMMAND messages into edits of the current document. A
 * command is offered in a fixed order to the layout fields, the group rename field, the colour
 * picker's fields and last the popup menus, and it counts as unhandled when none of them takes it.
 * While gProgrammaticEditDepth is above zero, text changes in the fields cause no rebuild or
 * repaint. Undo and redo repaint only when they report a change.
 */
#include "OrvantaWinApp/workspace/WorkspaceKeys.h"

#include <algorithm>
#include <set>
#include <string>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GateContextMenu.h"
#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

namespace {

// GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the value
// negative. It gives the state as of the message being handled, not of this instant.
bool keyDown(int vk) { return GetKeyState(vk) < 0; }

bool isLayoutFieldId(int id) {
    return std::any_of(gLayoutFieldIds.begin(), gLayoutFieldIds.end(),
                       [id](const std::pair<std::string, int>& field) { return field.second == id; });
}

// The null test comes first because a menu command carries no control handle, and null must not
// match an entry that holds no window.
bool isColorPickerField(HWND control) {
    if (!control) return false;
    for (const auto& [key, window] : *gColorPickerEditHwnd)
        if (window == control) return true;
    return false;
}

void invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

std::string targetText(const DeleteKeyTargetWin& target) {
    if (const auto* gate = std::get_if<DeleteKeyTargetWin::GateInPlot>(&target.target))
        return "gateInPlot(fileId: " + gate->fileId + ", gate: " + gate->gateId + ")";
    return std::holds_alternative<DeleteKeyTargetWin::TreeSelection>(target.target) ? "treeSelection" : "none";
}

// Log text only: rows 2 and 5 give "[2, 5]". A length above 1 means that something already follows
// the bracket, so a separator is due.
std::string rowsText(const std::set<int64_t>& rows) {
    std::string out = "[";
    for (const int64_t r : rows) out += (out.size() > 1 ? ", " : "") + std::to_string(r);
    return out + "]";
}

// Delete and Backspace: the gate selected in the front panel, else the
// selected tree rows, each after a question.
void deleteWithKeyWin(HWND hwnd) {
    const DeleteKeyTargetWin target = lastGraphPanelEntryWin();
    const std::optional<std::string> selected =
        gGraphPanels->empty() ? std::nullopt : gGraphPanels->back().selectedGateId;
    dlog("wsProc VK_DELETE reached: gTreeSelectedRows=" + rowsText(gTreeSelectedRows) +
         " gGraphPanels.last?.selectedGateId=" + selected.value_or("nil") + " target=" + targetText(target));
    if (const auto* gate = std::get_if<DeleteKeyTargetWin::GateInPlot>(&target.target)) {
        // Without a question there is nothing to delete, so the key ends here just as it does when
        // the user cancels.
        const std::optional<std::string> question = deleteGateConfirmMessageWin(gate->fileId, gate->gateId);
        if (!question || askOkCancelWin(hwnd, *question) != IDOK) return;
        performDeleteGateInScopeWin(gate->fileId, gate->gateId, true);
        // The selection would otherwise still name the deleted gate. The list is tested again
        // because the delete has run since the target was read.
        if (!gGraphPanels->empty()) gGraphPanels->back().selectedGateId.reset();
        buildChrome(false);
        invalidate(hwnd);
    } else if (std::holds_alternative<DeleteKeyTargetWin::TreeSelection>(target.target)) {
        deleteSelectedTreeRowsViaKeyWin(hwnd);
    }
}

// The canvas's own popup menus, by command range; a range whose menu is not
// pending, or whose entry does not exist, is not the canvas's.
bool menuCommandWin(HWND hwnd, int id) {
    if (!hwnd) return false;
    if (id >= kCmdGateRename && id <= kCmdGateDelete) {
        applyGateContextMenuChoiceWin(hwnd, id - kCmdGateRename);
        return true;
    }
    if (id == kCmdTogglePopCount) {
        togglePopCountVisibleWin(id);
        return true;
    }
    // The pending menu's size bounds the range: with 3 values, ids 5700 to 5702 are taken and 5703
    // falls through to the tests below.
    if (id >= 5700 && id <= 5899 && gPendingGPMenu->has_value() &&
        id - 5700 < static_cast<int>((*gPendingGPMenu)->values.size())) {
        setGraphPanelTypeWin(id - 5700);
        return true;
    }
    if (id >= 5900 && id <= 5999 && gPendingAxisChanMenu->has_value()) {
        setGraphPanelAxisChannelWin(id);
        return true;
    }
    if (id >= 6500 && id <= 6515 && gPendingRecentFilesMenu->has_value()) {
        openRecentFileWin(hwnd, id - 6500);
        return true;
    }
    // This range has no upper end, so the recent files at 6500 to 6515 must be tested before it;
    // otherwise an axis menu still pending would take their ids.
    if (id >= 6000 && gPendingAxisKindMenu->has_value()) {
        setGraphPanelAxisScaleWin(id);
        return true;
    }
    return false;
}

}  // namespace

void workspaceKeyDownWin(HWND hwnd, WPARAM wParam) {
    const bool ctrl = keyDown(VK_CONTROL);
    const bool shift = keyDown(VK_SHIFT);
    switch (wParam) {
        case VK_DELETE:
        case VK_BACK:
            deleteWithKeyWin(hwnd);
            return;
        case 'Z':
            if (!ctrl) return;
            if (shift) {
                if (redoWorkspaceWin()) invalidate(hwnd);
            } else if (undoWorkspaceWin()) {
                invalidate(hwnd);
            }
            return;
        case 'Y':
            if (ctrl && redoWorkspaceWin()) invalidate(hwnd);
            return;
        case 'S':
            if (!ctrl) return;
            if (shift) {
                saveWorkspaceAsWin(hwnd);
            } else {
                saveWorkspaceWin(hwnd);
            }
            return;
        default:
            return;
    }
}

std::optional<LRESULT> workspaceCommandWin(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The low word is the field or menu id and the high word the notification code; lParam is the
    // control's handle, which is zero for a menu command.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);

    if (isLayoutFieldId(id)) {
        // Gaining or losing focus runs the begin or end step and then falls through to the rebuild
        // below. A text change goes straight to the rebuild, unless the program itself is writing
        // the text. Other codes are answered with 0 and change nothing.
        if (code == EN_SETFOCUS) {
            beginLayoutFieldEditWin(id);
        } else if (code == EN_KILLFOCUS) {
            endLayoutFieldEditWin(id);
        } else if (code != EN_CHANGE || gProgrammaticEditDepth > 0) {
            return 0;
        }
        buildLayoutChromeTile();
        invalidate(hwnd);
        return 0;
    }
    // The handle is tested for null first: with no rename field open both sides could be null, and
    // each menu command would end here.
    if (control && control == gGroupRenameHwnd.get()) {
        if (code == EN_CHANGE && gProgrammaticEditDepth == 0) {
            buildChrome(false);
            invalidate(hwnd);
        }
        return 0;
    }
    if (isColorPickerField(control)) {
        if (code == EN_CHANGE && gProgrammaticEditDepth == 0) invalidate(hwnd);
        return 0;
    }
    if (menuCommandWin(hwnd, id)) {
        invalidate(hwnd);
        return 0;
    }
    return std::nullopt;
}
