#include "OrvantaWinApp/WorkspaceKeys.h"

#include <algorithm>

#include "OrvantaWinApp/ChromeRebuild.h"
#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/LayoutFieldsWin.h"
#include "OrvantaWinApp/ShellState.h"
#include "OrvantaWinApp/WorkspaceSave.h"
#include "OrvantaWinApp/WorkspaceUndo.h"

namespace {

bool keyDown(int vk) { return GetKeyState(vk) < 0; }

bool isLayoutFieldId(int id) {
    return std::any_of(gLayoutFieldIds.begin(), gLayoutFieldIds.end(),
                       [id](const std::pair<std::string, int>& field) { return field.second == id; });
}

bool isColorPickerField(HWND control) {
    if (!control) return false;
    for (const auto& [key, window] : *gColorPickerEditHwnd)
        if (window == control) return true;
    return false;
}

void invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

}  // namespace

void workspaceKeyDownWin(HWND hwnd, WPARAM wParam) {
    const bool ctrl = keyDown(VK_CONTROL);
    const bool shift = keyDown(VK_SHIFT);
    switch (wParam) {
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
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);

    if (isLayoutFieldId(id)) {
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
    return std::nullopt;
}
