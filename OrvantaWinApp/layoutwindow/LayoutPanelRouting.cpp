#include "OrvantaWinApp/layoutwindow/LayoutPanelRouting.h"

#include <optional>
#include <string>
#include <string_view>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/panels/LegendHost.h"
#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"

namespace {

constexpr std::string_view kRowPrefix = "row:";

void invalidateLayout() {
    if (const HWND layout = gLayoutHwnd; layout) InvalidateRect(layout, nullptr, FALSE);
}

}  // namespace

bool objectFinderLButtonDownWin(float x, float y) {
    const std::optional<UIHit> hit = objectFinderHitAtWin(x, y);
    if (!hit) return false;
    const std::string& id = hit->id;
    if (id == "close") {
        closeObjectFinderWin();
    } else if (id == "title") {
        const std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel;
        if (panel) {
            gOFDragActive = true;
            gOFDragOffX = x - panel->x;
            gOFDragOffY = y - panel->y;
            if (const HWND layout = gLayoutHwnd; layout) SetCapture(layout);
            gMouseCaptured = true;
        }
    } else if (id == "clear") {
        clearObjectFinderChecksWin();
    } else if (id == "select") {
        selectCheckedFinderGroupsWin();
    } else if (id.starts_with(kRowPrefix)) {
        toggleObjectFinderGroupWin(id.substr(kRowPrefix.size()));
    }
    return true;
}

bool objectFinderMouseMoveWin(float x, float y) {
    if (!gOFDragActive.get()) return false;
    std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel;
    if (!panel) return false;
    panel->x = x - gOFDragOffX;
    panel->y = y - gOFDragOffY;
    invalidateLayout();
    return true;
}

bool objectFinderLButtonUpWin() {
    if (!gOFDragActive.get()) return false;
    gOFDragActive = false;
    return true;
}

bool layoutPanelPressWin(HWND hwnd, float x, float y) {
    const bool taken = lineSpacingLButtonDownWin(x, y) || adjustLButtonDownWin(x, y) ||
                       objectFinderLButtonDownWin(x, y) || plotSettingsLButtonDownWin(x, y) ||
                       gateStyleLButtonDownWin(x, y) || legendPanelMouseDownWin(hwnd, x, y);
    if (taken && hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    return taken;
}

bool layoutPanelDragMoveWin(HWND hwnd, float x, float y) {
    // The legend comes last: when it has no drag it updates the hover tip.
    return lineSpacingMouseMoveWin(x, y) || adjustMouseMoveWin(x, y) || objectFinderMouseMoveWin(x, y) ||
           plotSettingsMouseMoveWin(x, y) || gateStyleMouseMoveWin(x, y) || legendPanelMouseMoveWin(hwnd, x, y);
}

bool layoutPanelReleaseWin() {
    return colorPickerLButtonUpWin() || lineSpacingLButtonUpWin() || adjustLButtonUpWin() ||
           objectFinderLButtonUpWin() || plotSettingsLButtonUpWin() || gateStyleLButtonUpWin() ||
           legendPanelMouseUpWin();
}
