/*
 * Turns a finished drawing on a graph panel into a stored gate. Each entry point checks that the
 * plot and the axes or channels it needs exist, converts the pixels and asks for a name; only then
 * does create change the document. Every early exit puts the tool back, so the panel does not stay
 * in drawing mode. create stores the gate in the panel's sample before it hands the id to the
 * active group, then refreshes tree, panels and layout items, and selects the gate last.
 */
#include "OrvantaWinApp/graphpanels/GateDrawCreation.h"

#include <algorithm>
#include <span>

#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/gating/GateModelOps.h"
#include "VeziDova/plot/PlotAxis.h"

namespace {

// The typed name, or none when the prompt was cancelled.
std::optional<std::string> askName(const GraphPanelState& panel, std::string_view kind) {
    return promptGateNameWin(gWsHwnd, nextGateNameWin(panel.fileId, kind), AppLocalization::lookup("ゲート名を入力"),
                             AppLocalization::lookup("名前:"), "OK");
}

// Stores the gate in the panel's sample and the active group, as one undo
// step, and shows it selected with the tool put back.
void create(const GraphPanelState& panel, std::optional<int64_t> yChan, const std::string& type, GateGeom geom,
            const std::string& typedName) {
    // Taken before the first change, so a single undo removes the gate from the sample and from
    // the group together.
    pushGateUndoSnapshotWin();
    GateObj gate;
    gate.id = nextGateIdWin();
    gate.parentId = panel.popId;
    gate.xChan = panel.xChan;
    gate.yChan = yChan;
    gate.type = type;
    gate.geom = std::move(geom);
    gate.color = GateModelOps::newGateColor();
    gate.name = GateModelOps::cleanGateName(typedName, gate.id);
    // A new gate is linked under its own id. Deletion across samples matches on this link, so it
    // must be set before the gate is shared with the group.
    gate.linkId = gate.id;
    // Stored group numbers are one higher than the index: gActiveGroup 0 gives groupId 1, and −1
    // leaves it unset.
    if (gActiveGroup >= 0) gate.groupId = gActiveGroup + 1;
    // Kept aside because the gate is moved away on the next line while its id is still needed for
    // the group and the selection.
    const std::string id = gate.id;
    finishGateCreationWin(panel.fileId, std::move(gate));
    addGateToActiveGroupWin(panel.fileId, id);
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    for (const std::string& sample : activeGroupSampleNamesWin()) refreshLayoutItemsForFile(sample);
    selectGateInGraphPanelWin(panel.id, id);
    resetGateToolWin(panel.id);
}

// Polygon and freehand: the vertices in data units through both axes.
void createPath(const GraphPanelState& panel, const std::string& type, const std::vector<Float2>& points) {
    const std::optional<PanelPlotGeometryWin> plot = graphPanelPlotRectWin(panel);
    // Both axes are required, since every vertex is converted in x and y and yAxis is dereferenced
    // below.
    if (!plot || !plot->yAxis || !gWsHwnd.get()) {
        resetGateToolWin(panel.id);
        return;
    }
    std::vector<CGPoint> pixels;
    for (const Float2& p : points) pixels.push_back(CGPoint(p.x, p.y));
    const std::vector<CGPoint> data = PlotAxis::pixelsToData(pixels, plot->plotArea, plot->xAxis, *plot->yAxis);
    const std::optional<std::string> name = askName(panel, type);
    // Fewer than three vertices enclose no area, so such a path is dropped even when a name was
    // entered.
    if (!name || data.size() < 3) {
        resetGateToolWin(panel.id);
        return;
    }
    GateGeom geom;
    std::vector<std::vector<double>> vertices;
    for (const CGPoint& p : data) vertices.push_back({p.x, p.y});
    geom.poly = std::move(vertices);
    create(panel, panel.yChan, type, std::move(geom), *name);
}

}  // namespace

void createRectOrEllipseGateWin(const GraphPanelState& panel, float x, float y, float w, float h) {
    const bool ellipse = panel.gateTool == "ellipse";
    const std::optional<PanelPlotGeometryWin> plot = graphPanelPlotRectWin(panel);
    // The two shapes need different things: the rectangle is converted through the y axis itself,
    // while the ellipse is stored as fractions of the plot area and needs only a y channel.
    const bool axes = ellipse ? panel.yChan.has_value() : plot && plot->yAxis.has_value();
    if (!plot || !axes || !gWsHwnd.get()) {
        resetGateToolWin(panel.id);
        return;
    }
    GateGeom geom;
    if (ellipse) {
        // boxFractions takes the centre, not the corner: a box at x 100 with width 40 passes 120.
        // The space "disp" set below marks the result as fractions rather than data values.
        const GateGesture::EllipseFractions f =
            GateGesture::boxFractions(x + w / 2.0, y + h / 2.0, w, h, plot->plotArea);
        geom.cx = f.cx;
        geom.cy = f.cy;
        geom.rx = f.rx;
        geom.ry = f.ry;
        geom.angle = 0;
        geom.space = "disp";
    } else {
        const GateGesture::DataRect r =
            GateGesture::rectToData(x, x + w, y, y + h, plot->plotArea, plot->xAxis, *plot->yAxis);
        // Pixel y grows downwards and data values grow upwards, so the converted edges can come
        // back in reverse. Sorting keeps x0 ≤ x1 and y0 ≤ y1.
        geom.x0 = std::min(r.x0, r.x1);
        geom.x1 = std::max(r.x0, r.x1);
        geom.y0 = std::min(r.y0, r.y1);
        geom.y1 = std::max(r.y0, r.y1);
    }
    const std::string type = ellipse ? "ellipse" : "rect";
    const std::optional<std::string> name = askName(panel, type);
    if (!name) {
        resetGateToolWin(panel.id);
        return;
    }
    create(panel, panel.yChan, type, std::move(geom), *name);
}

void createRangeGateWin(const GraphPanelState& panel, float xLeft, float xRight) {
    const std::optional<PanelPlotGeometryWin> plot = graphPanelPlotRectWin(panel);
    if (!plot || !gWsHwnd.get()) {
        resetGateToolWin(panel.id);
        return;
    }
    const double a = GateGesture::xPixelToData(xLeft, plot->plotArea, plot->xAxis);
    const double b = GateGesture::xPixelToData(xRight, plot->plotArea, plot->xAxis);
    const std::optional<std::string> name = askName(panel, "range");
    if (!name) {
        resetGateToolWin(panel.id);
        return;
    }
    GateGeom geom;
    // Sorted so that the ends may be given in either order: 900 and 200 become x0 = 200 and x1 =
    // 900. A range uses the x channel alone, hence no y channel.
    geom.x0 = std::min(a, b);
    geom.x1 = std::max(a, b);
    create(panel, std::nullopt, "range", std::move(geom), *name);
}

void createPolygonGateWin(const GraphPanelState& panel) {
    // The draft is copied before the shared gesture state is cleared. Clearing comes before the
    // checks, so a rejected draft leaves no points behind for the next polygon.
    const std::vector<Float2> points = gGateGestPts;
    gGateGestPanelId = std::nullopt;
    gGateGestCur = std::nullopt;
    gGateGestPts->clear();
    if (points.size() < 3 || !panel.yChan) {
        resetGateToolWin(panel.id);
        return;
    }
    createPath(panel, "poly", points);
}

void createFreehandGateWin(const GraphPanelState& panel, const std::vector<Float2>& points) {
    if (!panel.yChan) {
        resetGateToolWin(panel.id);
        return;
    }
    // The point count is not checked here; createPath turns away a path with fewer than three
    // vertices.
    createPath(panel, "freehand", points);
}

void selectGateInGraphPanelWin(int64_t panelId, const std::optional<std::string>& gateId) {
    if (!gateId) return;
    // Looks the panel up by id because create holds only a const reference, and the selection has
    // to be written to the live list.
    for (GraphPanelState& panel : *gGraphPanels)
        if (panel.id == panelId) {
            panel.selectedGateId = gateId;
            return;
        }
}
