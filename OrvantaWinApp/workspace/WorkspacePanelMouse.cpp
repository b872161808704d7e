/*
 * Turns mouse input on the canvas into actions on the gear popups and graph panels. A press goes
 * to the popups first, then to the topmost panel, and may start a drag by storing an id and its
 * start values in shared state. Moves find the item by that id and continue the drag; releases
 * clear the id and, for a drawn gate, create the gate. Ids are kept between events instead of
 * indices because raising an item reorders its list. The returned flag tells the caller whether
 * the event was taken here.
 */
#include "OrvantaWinApp/workspace/WorkspacePanelMouse.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/workspace/CanvasInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GateContextMenu.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/graphpanels/GateDrawCreation.h"
#include "OrvantaWinApp/graphpanels/GateEditDrags.h"
#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"
#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "renderer/AxisGearPopup.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr float kMinPanelSize = 300;
// Measured on each axis separately, so the closing zone is a square around the first point, not a
// circle.
constexpr float kPolygonCloseSlop = 12;
// A stroke has to be longer than this in plot-tile pixels; anything shorter counts as a click and
// makes no gate.
constexpr float kStrokeMin = 4;

std::string num(float v) { return canvasCoordText(v); }
void invalidate(HWND hwnd) { invalidateCanvasWin(hwnd); }
void capture(HWND hwnd) { captureCanvasMouseWin(hwnd); }

// Accepts a drag id straight from the shared state: no drag gives null.
GraphPanelState* panelById(std::optional<int64_t> id) { return id ? findGraphPanelWin(*id) : nullptr; }

// The pointer leads into the popup list and holds only until that list is changed.
AxisGearPanelState* popupById(std::optional<int64_t> id) {
    if (!id) return nullptr;
    for (AxisGearPanelState& popup : *gAxisGearPanels)
        if (popup.id == *id) return &popup;
    return nullptr;
}

// The lower-left corner of a panel area, in screen coordinates.
POINT belowArea(HWND hwnd, const GraphPanelState& panel, const UIHit& area) {
    POINT p{static_cast<LONG>(gChrome->deskX + panel.x + area.x),
            static_cast<LONG>(gChrome->deskY + panel.y + area.y + area.h)};
    ClientToScreen(hwnd, &p);
    return p;
}

// ----- Gear popups -------------------------------------------------------------------------------

// The slider fraction under x on the popup's row `key`; none when the popup
// shows no such row.
std::optional<float> sliderFraction(const AxisGearPanelState& popup, const std::string& key, float x) {
    // The popup is laid out again to find where the row lies. A row starting at 120 and 200 wide
    // gives 0.25 for x 170; x 90 would give -0.15 and is clamped to 0, so a drag past either end
    // stays at that end. Rows without width are skipped, which also avoids dividing by zero.
    const std::vector<double> values = axisScaleParamsWin(popup);
    const AxisGearPopup built = buildAxisGearPopup(popup, values, gAnnotGlyphAtlas.get(), gSystemDpi);
    for (const UIHit& area : built.hits) {
        if (area.id != "slider:" + key || area.w <= 0) continue;
        return std::clamp((x - (popup.x + area.x)) / area.w, 0.0f, 1.0f);
    }
    return std::nullopt;
}

// Returns true for a hit anywhere on a popup, even where there is no control, so the press does
// not reach the panel beneath.
bool pressPopup(HWND hwnd, float x, float y) {
    const std::optional<AxisGearHitWin> hit = axisGearHitAtWin(x, y);
    if (!hit) return false;
    std::vector<AxisGearPanelState>& popups = gAxisGearPanels;
    if (hit->index < 0 || hit->index >= static_cast<int64_t>(popups.size())) return true;
    // A copy, because the title branch erases the element from the list and then pushes it back.
    const AxisGearPanelState popup = popups[static_cast<size_t>(hit->index)];
    const std::string& id = hit->hit.id;
    if (id == "close") {
        closeAxisGearPanelWin(popup.id);
        invalidate(hwnd);
    } else if (id == "title") {
        popups.erase(popups.begin() + hit->index);
        popups.push_back(popup);
        gAGDragId = popup.id;
        // The grab offset keeps the same spot under the pointer: a popup at 100 grabbed at 130
        // stores 30, and a move to 180 puts it at 150.
        gAGDragOffX = x - popup.x;
        gAGDragOffY = y - popup.y;
        capture(hwnd);
    } else if (id.starts_with("slider:")) {
        const std::string key = id.substr(7);
        gAGSliderDragId = popup.id;
        gAGSliderDragKey = key;
        // The value is applied on the press itself, so a click on the track works without a move.
        if (const std::optional<float> t = sliderFraction(popup, key, x)) applyAxisGearValueWin(popup, key, *t);
        buildChrome(false);
        capture(hwnd);
        invalidate(hwnd);
    }
    return true;
}

// ----- Panels ------------------------------------------------------------------------------------

// The panel moved to the top of the stack; its new place in the list.
size_t raise(HWND hwnd, size_t index) {
    // The panels above the raised one each move down a place, so callers must go on with the
    // returned index: in a list of four, index 1 becomes 3. A panel already on top causes no
    // repaint.
    std::vector<GraphPanelState>& panels = gGraphPanels;
    if (index + 1 == panels.size()) return index;
    const GraphPanelState panel = panels[index];
    panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(index));
    panels.push_back(panel);
    invalidate(hwnd);
    return panels.size() - 1;
}

// The panel's tool decides what a press does. With none, it picks an existing gate; quad and
// bisector create a gate at once; poly gathers one point per press; the others start a captured
// drag that the release finishes.
void pressPlotArea(HWND hwnd, GraphPanelState& panel, float x, float y) {
    const Float2 local = panelPlotPointWin(panel, x, y);
    const std::string tool = panel.gateTool;
    if (tool == "none") {
        // The drag works in plot-tile pixels, where the gates' handles are.
        if (beginGateEditWin(panel.id, local.x, local.y)) capture(hwnd);
        const std::optional<std::string> picked = gGateEditGateId;
        const std::optional<std::string> handle = gGateEditHandle;
        dlog("wsProc gate pick panelId=" + std::to_string(panel.id) + " local=(" + num(local.x) + "," +
             num(local.y) + ") gateTool=" + tool + " pickedGate=" + picked.value_or("nil") +
             " handle=" + handle.value_or("nil"));
        buildChrome(false);
        invalidate(hwnd);
        return;
    }
    if (tool == "quad" || tool == "bisector") {
        const std::optional<PanelPlotGeometryWin> plot = graphPanelPlotRectWin(panel);
        // A quadrant needs a y channel and a y axis, a bisector only x. When something is lacking
        // the press does nothing and the tool stays selected.
        if (!plot || (tool == "quad" && (!panel.yChan || !plot->yAxis))) return;
        const CGRect& a = plot->plotArea;
        // The position becomes a fraction of the plot area, which the axis turns into a data
        // value: x 150 in an area starting at 50 and 400 wide gives 0.25.
        const double fx = (local.x - a.origin.x) / a.size.width;
        const double dataX = plot->xAxis.toData(fx);
        // The copy stays valid whatever the calls below do to the panel list.
        const GraphPanelState snapshot = panel;
        if (tool == "quad") {
            // Pixels count downwards and the axis upwards, hence the flip: y 90 in an area
            // starting at 40 and 200 high gives 0.75.
            const double fy = 1 - (local.y - a.origin.y) / a.size.height;
            createQuadrantGateWin(snapshot.fileId, snapshot.xChan, *snapshot.yChan, dataX, plot->yAxis->toData(fy),
                                  snapshot.popId);
        } else {
            createBisectorGateWin(snapshot.fileId, snapshot.xChan, dataX, snapshot.popId);
        }
        resetGateToolWin(snapshot.id);
        return;
    }
    if (tool == "poly") {
        // There is one gesture state for all panels, so a first point on another panel discards
        // the points gathered so far.
        if (gGateGestPanelId.get() != panel.id) {
            gGateGestPanelId = panel.id;
            gGateGestPts->clear();
        }
        const std::vector<Float2>& points = gGateGestPts;
        // With the first point at (50, 50) and three points set, a press at (60, 45) closes the
        // polygon and one at (63, 50) adds a point. The closing press is not added as a point.
        if (points.size() >= 3 && std::abs(local.x - points.front().x) <= kPolygonCloseSlop &&
            std::abs(local.y - points.front().y) <= kPolygonCloseSlop) {
            const GraphPanelState snapshot = panel;
            createPolygonGateWin(snapshot);
        } else {
            gGateGestPts->push_back(local);
            gGateGestCur = local;
        }
        invalidate(hwnd);
        return;
    }
    if (tool == "freehand") {
        gGateGestPanelId = panel.id;
        gGateGestPts = std::vector<Float2>{local};
        gGateGestFreehandDragging = true;
        capture(hwnd);
        invalidate(hwnd);
        return;
    }
    if (tool == "rect" || tool == "ellipse" || tool == "range") {
        // The current point starts at the anchor, so a release without a move measures zero and
        // creates nothing.
        gGateGestPanelId = panel.id;
        gGateGestAnchor = local;
        gGateGestCur = local;
        capture(hwnd);
        invalidate(hwnd);
    }
}

void pressPanel(HWND hwnd, size_t index, const UIHit& area, float x, float y) {
    // A press anywhere on a panel raises it first. The reference below must be taken afterwards,
    // since raising moves elements within the list.
    index = raise(hwnd, index);
    GraphPanelState& panel = (*gGraphPanels)[index];
    const std::string& id = area.id;
    dlog("WM_LBUTTONDOWN panel hit id=" + id + " panelId=" + std::to_string(panel.id) + " client=(" + num(x) + "," +
         num(y) + ")");
    const WorkspaceChrome& chrome = gChrome;
    if (id == "close") {
        closeGraphPanelWin(panel.id);
        invalidate(hwnd);
    } else if (id == "navparent") {
        const GraphPanelState snapshot = panel;
        openParentPopulationPanelWin(snapshot);
        invalidate(hwnd);
    } else if (id == "navprev" || id == "navnext") {
        stepGraphPanelSampleWin(panel.id, id == "navprev" ? -1 : 1);
        invalidate(hwnd);
    } else if (id == "title") {
        gPanelDragId = panel.id;
        gPanelDragOffX = x - (chrome.deskX + panel.x);
        gPanelDragOffY = y - (chrome.deskY + panel.y);
        capture(hwnd);
        buildChrome(false);
        invalidate(hwnd);
    } else if (id == "resize") {
        gPanelResizeId = panel.id;
        // The size and pointer position at the start are kept, so each move is computed from them
        // and the minimum size causes no drift.
        gPanelResizeStartW = panel.w;
        gPanelResizeStartH = panel.h;
        gPanelResizeStartSX = x;
        gPanelResizeStartSY = y;
        capture(hwnd);
    } else if (id == "gtype" || id == "res") {
        beginGraphPanelDropdownWin(panel.id, id, belowArea(hwnd, panel, area));
    } else if (id == "grip") {
        dlog("wsProc grip mousedown panelId=" + std::to_string(panel.id) + " fileId=" + panel.fileId + " client=(" +
             num(x) + "," + num(y) + ")");
        // The drag carries copies of the panel's fields and does not depend on the panel later. A
        // missing y channel is passed as 0.
        const GraphWinDragConfigWin config{panel.fileId,
                                           panel.popId,
                                           panel.xChan,
                                           panel.yChan.value_or(0),
                                           panel.graphType,
                                           static_cast<double>(panel.resolution),
                                           panel.highRes ? 300.0 : 96.0};
        // Only a pending drag is recorded, with the press point.
        gCrossWinDragPending = CrossWinDragPendingWin{config, x, y};
        gGripPendingPanelId = panel.id;
        capture(hwnd);
    } else if (id == "high") {
        panel.highRes = !panel.highRes;
        buildChrome(false);
        invalidate(hwnd);
    } else if (id == "size") {
        const int64_t presets = static_cast<int64_t>(PlotCatalog::plotSizes().size());
        // Steps to the next preset and wraps round: of four, 3 leads to 0. The second modulo
        // brings a negative preset back into range, so -6 leads to 3. An empty preset list gives 0
        // rather than a division by zero.
        panel.sizePreset = presets > 0 ? ((panel.sizePreset + 1) % presets + presets) % presets : 0;
        buildChrome(false);
        invalidate(hwnd);
    } else if (id.starts_with("gatetool:")) {
        panel.gateTool = id.substr(9);
        // Changing the tool abandons this panel's unfinished drawing; otherwise the new tool would
        // inherit its points. A drawing on another panel is left alone.
        if (gGateGestPanelId.get() == panel.id) {
            gGateGestPanelId = std::nullopt;
            gGateGestPts->clear();
            gGateGestCur = std::nullopt;
            gGateGestFreehandDragging = false;
        }
        buildChrome(false);
        invalidate(hwnd);
    } else if (id == "axischanx" || id == "axischany") {
        const GraphPanelState snapshot = panel;
        beginAxisChanMenuWin(snapshot, id == "axischanx", belowArea(hwnd, snapshot, area), hwnd);
    } else if (id == "axistransx" || id == "axistransy") {
        const GraphPanelState snapshot = panel;
        beginAxisKindMenuWin(snapshot, id == "axistransx", belowArea(hwnd, snapshot, area), hwnd);
    } else if (id == "axisgearx" || id == "axisgeary") {
        const GraphPanelState snapshot = panel;
        openAxisGearPopupWin(snapshot, id == "axisgearx");
        buildChrome(false);
        invalidate(hwnd);
    } else if (id.empty()) {
        // An empty id means the plot. An id matched by no branch does nothing beyond raising the
        // panel.
        pressPlotArea(hwnd, panel, x, y);
    }
}

}  // namespace

bool panelsLeftPressWin(HWND hwnd, float x, float y) {
    // Popups are painted above the panels, so they must be asked first.
    if (pressPopup(hwnd, x, y)) return true;
    const std::optional<GraphPanelHitWin> hit = graphPanelHitAtWin(x, y);
    if (!hit) return false;
    const UIHit area = hit->hit;
    pressPanel(hwnd, hit->panelIndex, area, x, y);
    return true;
}

bool panelsMouseMoveWin(HWND hwnd, float x, float y) {
    // The drags are tested in a fixed order and the first whose item still exists takes the move.
    // An id whose popup or panel has gone falls through to the next test.
    if (AxisGearPanelState* popup = popupById(gAGDragId)) {
        popup->x = x - gAGDragOffX;
        popup->y = y - gAGDragOffY;
        invalidate(hwnd);
        return true;
    }
    if (const AxisGearPanelState* popup = popupById(gAGSliderDragId)) {
        const AxisGearPanelState current = *popup;
        const std::string key = gAGSliderDragKey;
        // When the popup no longer shows the row there is no fraction, and the value stays as it
        // is.
        if (const std::optional<float> t = sliderFraction(current, key, x)) applyAxisGearValueWin(current, key, *t);
        buildChrome(false);
        invalidate(hwnd);
        return true;
    }
    const WorkspaceChrome& chrome = gChrome;
    if (GraphPanelState* panel = panelById(gPanelDragId)) {
        // Keeps the whole panel on the desk: with a desk 1000 wide and a panel 400 wide, x stays
        // within 0 to 600. A panel larger than the desk would have a negative limit, which becomes
        // 0 and pins it to the left edge; y works the same way.
        panel->x = std::min(std::max(x - gPanelDragOffX - chrome.deskX, 0.0f), std::max(0.0f, chrome.deskW - panel->w));
        panel->y = std::min(std::max(y - gPanelDragOffY - chrome.deskY, 0.0f), std::max(0.0f, chrome.deskH - panel->h));
        invalidate(hwnd);
        return true;
    }
    if (GraphPanelState* panel = panelById(gPanelResizeId)) {
        // Each side stops shrinking at the minimum: from 500, a pointer moved 250 to the left
        // gives 300. The plot is not refreshed during the drag but once on release.
        panel->w = std::max(kMinPanelSize, gPanelResizeStartW + (x - gPanelResizeStartSX));
        panel->h = std::max(kMinPanelSize, gPanelResizeStartH + (y - gPanelResizeStartSY));
        invalidate(hwnd);
        return true;
    }
    if (GraphPanelState* panel = panelById(gGateGestPanelId)) {
        const Float2 local = panelPlotPointWin(*panel, x, y);
        if (panel->gateTool == "freehand") {
            // The points are appended only between press and release, but the move counts as
            // handled either way.
            if (gGateGestFreehandDragging) gGateGestPts->push_back(local);
        } else if (panel->gateTool == "poly" || panel->gateTool == "rect" || panel->gateTool == "ellipse" ||
                   panel->gateTool == "range") {
            // A polygon gets here between presses too, with no button held, so its loose end
            // follows the pointer until the drawing ends.
            gGateGestCur = local;
        }
        invalidate(hwnd);
        return true;
    }
    if (const GraphPanelState* panel = panelById(gGateEditPanelId)) {
        const Float2 local = panelPlotPointWin(*panel, x, y);
        continueGateEditWin(local.x, local.y);
        invalidate(hwnd);
        return true;
    }
    return false;
}

bool panelsGateEditReleaseWin(HWND hwnd) {
    // Tests the id alone, so an edit is ended even if its panel has been closed in the meantime.
    if (!gGateEditPanelId->has_value()) return false;
    endGateEditWin();
    buildChrome(false);
    invalidate(hwnd);
    return true;
}

bool panelsLeftReleaseWin(HWND hwnd) {
    // Here too only the ids are tested, unlike in the move handler, so a drag ends even when its
    // popup or panel has gone.
    if (gAGDragId->has_value()) {
        gAGDragId = std::nullopt;
        return true;
    }
    if (gAGSliderDragId->has_value()) {
        gAGSliderDragId = std::nullopt;
        return true;
    }
    if (gPanelDragId->has_value()) {
        gPanelDragId = std::nullopt;
        return true;
    }
    if (const std::optional<int64_t> resized = gPanelResizeId) {
        gPanelResizeId = std::nullopt;
        // The panel has its final size now, so the plot is refreshed this one time.
        refreshGraphPanelPlotWin(*resized);
        buildChrome(false);
        invalidate(hwnd);
        return true;
    }
    GraphPanelState* found = panelById(gGateGestPanelId);
    if (!found) return false;
    const GraphPanelState panel = *found;
    if (panel.gateTool == "freehand" && gGateGestFreehandDragging) {
        // The points are copied out and the gesture cleared before the gate is created, so a
        // stroke of fewer than four points also leaves nothing behind.
        const std::vector<Float2> points = gGateGestPts;
        gGateGestPanelId = std::nullopt;
        gGateGestPts->clear();
        gGateGestFreehandDragging = false;
        if (points.size() >= 4) createFreehandGateWin(panel, points);
    } else if ((panel.gateTool == "rect" || panel.gateTool == "ellipse" || panel.gateTool == "range") &&
               gGateGestCur->has_value()) {
        const Float2 anchor = gGateGestAnchor;
        const Float2 cur = **gGateGestCur;
        gGateGestPanelId = std::nullopt;
        gGateGestCur = std::nullopt;
        const float dx = cur.x - anchor.x, dy = cur.y - anchor.y;
        if (panel.gateTool == "range") {
            // Only the horizontal distance matters for a range. Ordering the ends makes a leftward
            // drag equal to a rightward one: 120 to 40 gives 40 to 120.
            if (std::abs(dx) > kStrokeMin) createRangeGateWin(panel, std::min(anchor.x, cur.x), std::max(anchor.x, cur.x));
        } else if (std::abs(dx) > kStrokeMin && std::abs(dy) > kStrokeMin) {
            // Both sides must pass the minimum. A drag from (120, 80) to (40, 20) gives the corner
            // (40, 20) and a size of 80 by 60.
            createRectOrEllipseGateWin(panel, std::min(anchor.x, cur.x), std::min(anchor.y, cur.y), std::abs(dx),
                                       std::abs(dy));
        }
    } else {
        // Releasing the button between polygon points lands here: the drawing stays alive and the
        // release is reported as not taken.
        return false;
    }
    invalidate(hwnd);
    return true;
}

bool panelsPolygonDoubleClickWin(HWND hwnd) {
    GraphPanelState* found = panelById(gGateGestPanelId);
    if (!found || found->gateTool != "poly") return false;
    const GraphPanelState panel = *found;
    // Fewer than three points enclose no area, so the double click drops the drawing instead of
    // finishing it.
    if (gGateGestPts->size() < 3) {
        gGateGestPanelId = std::nullopt;
        gGateGestPts->clear();
        gGateGestCur = std::nullopt;
    } else {
        createPolygonGateWin(panel);
    }
    invalidate(hwnd);
    return true;
}

bool panelsDrillDownWin(HWND hwnd, float x, float y) {
    const std::optional<GraphPanelHitWin> hit = graphPanelHitAtWin(x, y);
    if (!hit) return false;
    if (!hit->hit.id.empty()) return true;  // a double click on the chrome does nothing
    const GraphPanelState panel = (*gGraphPanels)[hit->panelIndex];
    // While a drawing tool is selected the double click is taken but opens nothing.
    if (panel.gateTool != "none") return true;
    const Float2 local = panelPlotPointWin(panel, x, y);
    // A gate under the pointer opens a panel on the same file for that gate; a double click beside
    // the gates is taken without effect.
    if (const std::optional<std::string> gate = gateAtGraphPanelPointWin(panel, local.x, local.y)) {
        openGraphPanelWin(panel.fileId, gate);
        invalidate(hwnd);
    }
    return true;
}

bool panelsRightPressWin(HWND hwnd, float x, float y) {
    const std::optional<GraphPanelHitWin> hit = graphPanelHitAtWin(x, y);
    if (!hit) return false;
    // A right press on the chrome is taken without a menu; only the plot has one.
    if (!hit->hit.id.empty()) return true;
    POINT screen{static_cast<LONG>(x), static_cast<LONG>(y)};
    // The menu is placed in screen coordinates, while the press arrives in client coordinates.
    ClientToScreen(hwnd, &screen);
    showPopCountMenuWin(hwnd, screen);
    return true;
}
