/*
 * Finds controls that are drawn rather than being windows, and turns their geometry into points
 * that synthetic mouse input can use. Panel hits are local, so a panel's position is added to
 * reach client pixels, while layout objects are in design pixels and are converted with the shared
 * zoom and offsets. Object probes take their own reference to the current document and return
 * copies, so a result describes the moment of the call and must be fetched again after an edit or
 * zoom. Missing objects come back as empty or neutral values, except in the two helpers that end
 * the scenario.
 */
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "renderer/AdjustPanel.h"
#include "renderer/ColorPickerPanel.h"

namespace {

// 32 screen pixels in design pixels at the current zoom.
double rotateHandleDistanceWin() { return 32.0 / std::max(static_cast<double>(gLayoutFit.get()), 0.01); }

// Searches the current layout's list and returns a copy, because the layout is a local that goes
// away on return. With duplicate ids the first match wins.
std::optional<Annotation> activeAnnotationWin(const std::optional<std::string>& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const Layout layout = doc->currentLayout();
    for (const Annotation& a : layout.annotsList())
        if (a.id == id) return a;
    return std::nullopt;
}

// Falls back to 96, the Windows default, while the system DPI has not been set.
int64_t panelDpiWin() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// Lookup and overlap test share this build, so the hits and the height both follow from the state
// passed in.
AdjustPanel builtAdjustPanelWin(const AdjustPanelState& panel) {
    return buildAdjustPanel(panel, makeAdjustPanelContextWin(panel), gAnnotGlyphAtlas.get(), panelDpiWin());
}

}  // namespace

// Searches the chrome the layout window last stored. Unlike the panel lookups below, nothing is
// rebuilt, so a change shows up only once the window has updated its chrome.
std::optional<UIHit> findLayoutChromeHitWin(std::string_view id) {
    const LayoutChrome& chrome = gLayoutChrome;
    return findHitById(chrome.hits, id);
}

std::optional<UIHit> findAdjustPanelHitWin(const AdjustPanelState& panel, std::string_view id) {
    return findHitById(builtAdjustPanelWin(panel).hits, id);
}

void clickAdjustPanelHitWin(const AdjustPanelState& panel, const UIHit& hit, HWND window) {
    // Window messages carry whole pixels, so the centre is truncated: a panel at 200 with a hit at
    // 10 that is 25 wide gives 222.5 and clicks at 222.
    const auto x = static_cast<int32_t>(std::trunc(panel.x + hit.x + hit.w * 0.5f));
    const auto y = static_cast<int32_t>(std::trunc(panel.y + hit.y + hit.h * 0.5f));
    sendLButtonDownWin(window, x, y);
    sendLButtonUpWin(window, x, y);
}

bool adjustPanelOverlapsRectWin(const AdjustPanelState& panel, float x, float y, float w, float h) {
    const float zoom = gLayoutFit;
    // Brings the design rectangle into client pixels, where the panel already is: at zoom 2 with
    // offset 10, x 50 becomes 110. Sizes scale but take no offset.
    const float left = x * zoom + gLayoutOffX.get(), top = y * zoom + gLayoutOffY.get();
    const float width = w * zoom, height = h * zoom;
    const float panelW = adjustPanelWidthWin(panel), panelH = builtAdjustPanelWin(panel).height;
    return left + width > panel.x && panel.x + panelW > left && top + height > panel.y && panel.y + panelH > top;
}

std::optional<UIHit> findColorPickerHitWin(const ColorPickerPanelState& picker, std::string_view id) {
    return findHitById(buildColorPickerPanel(picker, gAnnotGlyphAtlas.get(), panelDpiWin(), {}).hits, id);
}

std::optional<std::pair<UIHit, std::pair<int32_t, int32_t>>> graphPanelHitClientCentreWin(const GraphPanelState& panel,
                                                                                          std::string_view id) {
    const std::optional<UIHit> hit = findHitById(renderGraphPanelChromeWin(panel).hits, id);
    // An unknown id must stop here, before the hit is dereferenced for its position.
    if (!hit) return std::nullopt;
    const WorkspaceChrome& chrome = gChrome;
    // Three origins are added in turn: the desk within the client area, the panel on the desk, and
    // the hit within the panel, plus half its width.
    const float x = chrome.deskX + panel.x + hit->x + hit->w * 0.5f;
    const float y = chrome.deskY + panel.y + hit->y + hit->h * 0.5f;
    return std::make_pair(*hit, std::make_pair(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y))));
}

std::pair<int32_t, int32_t> graphPanelNavButtonPointWin(const GraphPanelState& panel, float s,
                                                        GraphPanelNavButtonWin button) {
    // Measured back from the panel's right edge, so the buttons follow its width; 10 s then leads
    // to the centre. At s = 1 and a width of 300 the centres are 218 and 262 from the panel's
    // left.
    const float k = button == GraphPanelNavButtonWin::parent ? 92.0f : 48.0f;
    const WorkspaceChrome& chrome = gChrome;
    const float x = chrome.deskX + panel.x + panel.w - k * s + 10 * s;
    const float y = chrome.deskY + panel.y + 3 * s + 10 * s;
    return {static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y))};
}

bool allGraphPanelsHaveCachedPlotWin(const std::vector<GraphPanelState>& panels) {
    // Tested before the cache, so no panels counts as complete even when the cache is empty.
    if (panels.empty()) return true;
    const PanelPlotCache& cache = gPanelPlotCache;
    if (cache.empty()) return false;
    return std::all_of(panels.begin(), panels.end(),
                       [&](const GraphPanelState& p) { return cache.count(p.id) > 0; });
}

PlotItemBoundsWin firstPlotItemBoundsWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return {};
    const Layout layout = doc->currentLayout();
    if (layout.itemsList().empty()) return {};
    const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(layout.itemsList().front());
    // Edges become origin and size: L 40 and R 240 give x 40 and w 200.
    return {static_cast<float>(b.L), static_cast<float>(b.T), static_cast<float>(b.R - b.L),
            static_cast<float>(b.B - b.T)};
}

std::optional<RotateGeomWin> rotateGeomWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::optional<Annotation> a = doc->annotation(id);
    if (!a) return std::nullopt;
    // The distance depends on the current zoom, so the same object gives a different handle
    // position after zooming while its centre stays.
    const std::optional<LayoutHandleGeom::RotationHandle> r =
        LayoutHandleGeom::rotationHandle(*a, rotateHandleDistanceWin());
    if (!r) return std::nullopt;
    return RotateGeomWin{{static_cast<float>(r->center.x), static_cast<float>(r->center.y)},
                         {static_cast<float>(r->handle.x), static_cast<float>(r->handle.y)}};
}

std::optional<RotateGeomWin> bulkRotateGeomWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    // The selection is judged by the overlay's own function, so this agrees with the group handle
    // used there.
    const std::optional<GroupRotateHandleWin> g = groupRotateHandlePointWin(*doc);
    if (!g) return std::nullopt;
    return RotateGeomWin{g->center, g->handle};
}

Float2 rotationHandlePointWin(const std::string& id) {
    const std::optional<RotateGeomWin> g = rotateGeomWin(id);
    if (!g) failAndExitWin("UITEST FAIL text_rothandle_rotation_invariant: nil rotateGeom");
    return g->handle;
}

double distanceToWestAnchorWin(const std::optional<std::string>& id, double x, double y) {
    const std::optional<Annotation> a = activeAnnotationWin(id);
    if (!a) return -1;
    const float ax = static_cast<float>(a->x.value_or(0)), ay = static_cast<float>(a->y.value_or(0));
    const float w = static_cast<float>(a->w.value_or(0)), h = static_cast<float>(a->h.value_or(0));
    // The midpoint of the unturned left edge is turned about the box centre. For a box at (100,
    // 100) of 100 by 50 at 45 degrees, (100, 125) turns about (150, 125) to roughly (114.64,
    // 89.64). Unset numbers count as zero.
    const std::vector<Float2> turned = AnnotTessellate::rotatePoints(
        {Float2{ax, ay + h / 2}}, static_cast<float>(a->rotation.value_or(0)), ax + w / 2, ay + h / 2);
    return std::hypot(static_cast<double>(turned[0].x) - x, static_cast<double>(turned[0].y) - y);
}

void zoomLayoutAroundPointWin(float zoom, float ax, float ay, float dx, float dy) {
    setLayoutZoomAtPointWin(zoom, ax, ay);
    // Read after the zoom call, since the layout may have accepted another value than the one
    // requested and the scroll must match it.
    const float fit = gLayoutFit;
    const LayoutChrome& chrome = gLayoutChrome;
    // Overwrites whatever scroll the zoom call left. At a zoom of 3, anchor x 700 and design x 360
    // give 360 − 233.33 = 126.67. Vertically the content's top is subtracted first, because
    // scrolling starts below the chrome.
    gLayoutScrollX = dx - ax / fit;
    gLayoutScrollY = dy - (ay - chrome.contentTop) / fit;
}

std::pair<BentArrowGeometry::Params, BentArrowGeometry::Params> dragBentArrowHandleWin(const std::string& role,
                                                                                       float tx, float ty,
                                                                                       const std::string& id) {
    const std::string fail = "UITEST FAIL bent_arrow: " + role + " ハンドルを掴めない";
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::optional<Annotation> a = doc ? doc->annotation(id) : std::nullopt;
    const std::optional<BentArrowGeometry::Params> before = a ? BentArrowGeometry::params(*a) : std::nullopt;
    // Also covers a missing document, since then there are no parameters either; the later uses of
    // doc and a rely on this test.
    if (!before) failAndExitWin(fail);
    std::optional<ShapeAdjustHandleWin> handle;
    for (const ShapeAdjustHandleWin& h : shapeAdjustHandlesWin(*a))
        if (h.id == role) {
            handle = h;
            break;
        }
    if (!handle) failAndExitWin(fail);
    const float fit = gLayoutFit, offX = gLayoutOffX, offY = gLayoutOffY;
    // The shift override is 0 for the press alone and is restored before the outcome is tested, so
    // the caller's setting also survives a failed grab.
    const int savedShift = shiftKeyOverrideWin;
    shiftKeyOverrideWin = 0;
    layoutPlotMouseDown(handle->x * fit + offX, handle->y * fit + offY, false);
    shiftKeyOverrideWin = savedShift;
    // Both conditions are needed: an adjustment drag must have started, and it must be for this
    // role and not a neighbouring handle.
    if (!gBlockArrowAdjustActive || gBlockArrowAdjustRole.get() != role) failAndExitWin(fail);
    layoutPlotMouseMove(tx * fit + offX, ty * fit + offY);
    layoutPlotMouseUp();
    const std::optional<Annotation> back = doc->annotation(id);
    const std::optional<BentArrowGeometry::Params> after = back ? BentArrowGeometry::params(*back) : std::nullopt;
    // If the arrow can no longer be read, the earlier parameters are returned twice, which a
    // caller sees as no change.
    return {*before, after.value_or(*before)};
}
