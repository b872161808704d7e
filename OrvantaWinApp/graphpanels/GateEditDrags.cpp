/*
 * Runs the dragging of gate parts on a graph panel, from press through moves to release. The press
 * hit-tests the gates, selects the one hit and stores its part, start point and geometry in the
 * gGateEdit globals. Each move reshapes the live gate from that stored geometry, or shifts a
 * centre or split that several gates share, and redraws only this panel. The release hands the
 * press geometry to commitGateDragWin if something really changed. The calls must come in that
 * order, as moves and releases without a recorded press change no gate.
 */
#include "OrvantaWinApp/graphpanels/GateEditDrags.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"
#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/gating/GateModelOps.h"

namespace {

// A quadrant centre dragged past the plot edge stays just inside the axis,
// never on the open-edge value an axis end maps back to.
constexpr double kMinQuadFraction = 1e-9;
constexpr double kMaxQuadFraction = 0.999999999;

// The reference makes edits reach the live workspace instead of a copy. find is used so that an
// unknown sample gives null rather than a new, empty entry.
FileWs* sampleGates(const std::string& sample) {
    std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return nullptr;
    const auto file = flowWs->files.find(sample);
    return file == flowWs->files.end() ? nullptr : &file->second;
}

const GateObj* findGate(const std::string& sample, const std::string& gateId) {
    const FileWs* file = sampleGates(sample);
    if (!file) return nullptr;
    const auto gate = file->gates.find(gateId);
    return gate == file->gates.end() ? nullptr : &gate->second;
}

// A handle position in float; one beyond float's range becomes infinite
// rather than an undefined conversion.
float toFloatCoord(double v) {
    // For example, 1e39 becomes infinity. NaN fails both comparisons and stays NaN through the
    // cast.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The four optionals are emptied together, because a move is applied only while all of them are
// set.
void clearGateEditState() {
    gGateEditPanelId = std::nullopt;
    gGateEditGateId = std::nullopt;
    gGateEditHandle = std::nullopt;
    gGateEditOrigGeom = std::nullopt;
    gGateEditMoved = false;
    gGateEditPushed = false;
}

// Moves the shared centre of the gate's quadrant set, or the split of its
// bisector pair, to the pointer. False when the part is neither or the plot
// cannot map the pointer.
bool moveSharedPart(const GraphPanelState& panel, const GateObj& gate, const std::string& part, float x, float y) {
    const bool quadCenter = part == "center" && gate.type == "quad";
    const bool bisectorSplit = part == "c" && gate.type == "bisector";
    if (!quadCenter && !bisectorSplit) return false;
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    // Returns true although nothing moves: the part is shared, and false would make the caller
    // reshape this one gate apart from its set. The usable-plot test also protects the divisions
    // below from a plot without size.
    if (!geometry || !GateClip::usablePlotRect(geometry->plotArea) || !gate.quadId) return true;
    const CGRect& plot = geometry->plotArea;
    // Position as a fraction of the plot width: with the origin at 40 and a width of 200, x = 90
    // gives 0.25.
    const double fx = (x - plot.origin.x) / plot.size.width;
    if (bisectorSplit) {
        moveBisectorSplitWin(panel.fileId, *gate.quadId, geometry->xAxis.toData(fx));
        return true;
    }
    if (!geometry->yAxis) return true;
    // Flipped because pixel y grows downwards: with the origin at 10 and a height of 100, y = 30
    // gives 0.8.
    const double fy = 1 - (y - plot.origin.y) / plot.size.height;
    // A pointer to the right of the plot, at fraction 1.3, is taken as 0.999999999, and one to the
    // left at −0.1 as 1e-9.
    const double dataX = geometry->xAxis.toData(std::clamp(fx, kMinQuadFraction, kMaxQuadFraction));
    const double dataY = geometry->yAxis->toData(std::clamp(fy, kMinQuadFraction, kMaxQuadFraction));
    moveQuadCenterWin(panel.fileId, *gate.quadId, dataX, dataY);
    return true;
}

}  // namespace

std::optional<GateClip::GatePartHit> gatePartAtGraphPanelPointWin(const GraphPanelState& panel, float x, float y) {
    const PanelGateContextWin context = panelGateContextWin(panel);
    if (!context.geometry) return std::nullopt;
    const PanelPlotGeometryWin& geometry = *context.geometry;
    // The selected gate is passed along with the context's gates, and a plot without a y axis
    // passes null for it.
    return GateClip::hitGatePart(context.gates, panel.selectedGateId, CGPoint(x, y), geometry.plotArea,
                                 geometry.xAxis, geometry.yAxis ? &*geometry.yAxis : nullptr);
}

std::vector<GateHandleWin> gateHandlesWin(const GateObj& gate, const PanelPlotGeometryWin& geometry) {
    std::vector<GateHandleWin> out;
    const PlotAxis* yAxis = geometry.yAxis ? &*geometry.yAxis : nullptr;
    for (const GateHitTest::Handle& h : GateHitTest::handles(gate, geometry.plotArea, geometry.xAxis, yAxis))
        out.push_back({h.name, Float2(toFloatCoord(h.x), toFloatCoord(h.y))});
    return out;
}

// Computes a shape and stores nothing. The result depends on the press geometry and the whole way
// from start to pointer, not on the previous move, so rounding does not build up over a long drag.
std::optional<GateGeom> dragGateGeometryWin(const GraphPanelState& panel, const std::string& gateType,
                                            const GateGeom& pressGeom, const std::string& part, float startX,
                                            float startY, float x, float y) {
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) return std::nullopt;
    return GateClip::dragGate(gateType, pressGeom, part, CGPoint(startX, startY), CGPoint(x, y), geometry->plotArea,
                              geometry->xAxis, geometry->yAxis ? &*geometry->yAxis : nullptr);
}

// Changes every gate of the quadrant set through its shared quadId. It takes no undo snapshot
// itself; during a drag, continueGateEditWin has already done so.
void moveQuadCenterWin(const std::string& sample, const std::string& quadId, double x, double y) {
    FileWs* file = sampleGates(sample);
    if (!file) return;
    GateModelOps::setQuadCenter(file->gates, file->gateOrder, quadId, x, y);
}

void moveBisectorSplitWin(const std::string& sample, const std::string& quadId, double c) {
    FileWs* file = sampleGates(sample);
    if (!file) return;
    GateModelOps::setBisectorSplit(file->gates, file->gateOrder, quadId, c);
}

void commitGateEditWin(const std::string& sample, const std::string& gateId, GateGeom geom) {
    FileWs* file = sampleGates(sample);
    if (!file) return;
    const auto gate = file->gates.find(gateId);
    if (gate == file->gates.end()) return;
    // Cleared on the by-value copy before it is moved in, so the stored gate receives the geometry
    // in its final state. A gate that has gone in the meantime is left alone.
    geom.clearChannelSpace();
    gate->second.geom = std::move(geom);
}

bool beginGateEditWin(int64_t panelId, float x, float y) {
    GraphPanelState* panel = findGraphPanelWin(panelId);
    if (!panel) return false;
    const std::optional<GateClip::GatePartHit> hit = gatePartAtGraphPanelPointWin(*panel, x, y);
    // A press on empty plot space drops both the selection and any edit still recorded, so the
    // moves that follow have nothing to act on.
    if (!hit) {
        panel->selectedGateId = std::nullopt;
        clearGateEditState();
        rebuildWorkspaceChromeWin();
        return false;
    }
    panel->selectedGateId = hit->gateId;
    const GateObj* gate = findGate(panel->fileId, hit->gateId);
    gGateEditPanelId = panelId;
    gGateEditGateId = hit->gateId;
    gGateEditHandle = hit->part;
    // The unchanged shape is the base for every move and is handed to the commit at release. The
    // empty geometry for a missing gate is never applied, because the move handler looks the gate
    // up again and returns.
    gGateEditOrigGeom = gate ? gate->geom : GateGeom();
    gGateEditStartX = x;
    gGateEditStartY = y;
    gGateEditMoved = false;
    gGateEditPushed = false;
    rebuildWorkspaceChromeWin();
    return true;
}

void continueGateEditWin(float x, float y) {
    if (!gGateEditPanelId->has_value() || !gGateEditGateId->has_value() || !gGateEditHandle->has_value() ||
        !gGateEditOrigGeom->has_value())
        return;
    const GraphPanelState* found = findGraphPanelWin(**gGateEditPanelId);
    if (!found) return;
    // A move message at the press point is no movement: a click that only
    // selects leaves no undo step and commits nothing.
    if (!gGateEditPushed && x == gGateEditStartX && y == gGateEditStartY) return;
    // Taken once, at the first real movement and before the gate changes, so one undo reverses the
    // whole drag. From then on a return to the press point is applied like any other move.
    if (!gGateEditPushed) {
        gGateEditPushed = true;
        pushGateUndoSnapshotWin();
    }
    const GraphPanelState panel = *found;
    const std::string gateId = **gGateEditGateId;
    const std::string part = **gGateEditHandle;
    const GateObj* current = findGate(panel.fileId, gateId);
    if (!current) return;
    // A copy, because the live gate is overwritten below and its shape before this move is needed
    // for the comparison at the end.
    const GateObj gate = *current;

    // Shared parts are tried first; only a part that belongs to this gate alone goes on to the
    // single-gate reshape.
    if (!moveSharedPart(panel, gate, part, x, y)) {
        if (std::optional<GateGeom> geom = dragGateGeometryWin(panel, gate.type, **gGateEditOrigGeom, part,
                                                               gGateEditStartX, gGateEditStartY, x, y))
            commitGateEditWin(panel.fileId, gateId, std::move(*geom));
    }
    // Only a real change is committed at the release: a drag that cannot
    // reshape the gate must not fork or spread it.
    if (const GateObj* after = findGate(panel.fileId, gateId); after && !(after->geom == gate.geom))
        gGateEditMoved = true;
    // Only the dragged panel's tile is rebuilt during the drag; passing the change on waits for
    // the release.
    buildGraphPanelTileWin(panel.id);
    invalidateWorkspaceWin();
}

void endGateEditWin() {
    // The state is copied out and cleared before the commit, so code that runs during the commit
    // sees no edit in progress.
    const std::optional<int64_t> panelId = gGateEditPanelId;
    const std::optional<std::string> gateId = gGateEditGateId;
    const std::optional<GateGeom> pressGeom = gGateEditOrigGeom;
    const bool moved = gGateEditMoved;
    clearGateEditState();
    // A click that only selected a gate ends here with moved still false, and nothing is
    // committed.
    if (moved && panelId && gateId && pressGeom) {
        if (const GraphPanelState* panel = findGraphPanelWin(*panelId)) {
            const std::string sample = panel->fileId;
            const std::string selected =
                commitGateDragWin(sample, *gateId, *pressGeom, activeGroupNumberWin(gActiveGroup));
            // The panel is looked up again because the commit may have changed the panel list. The
            // selection takes the returned id, which need not be that of the gate that was
            // dragged.
            if (GraphPanelState* after = findGraphPanelWin(*panelId)) after->selectedGateId = selected;
            refreshGraphPanelPlotWin(*panelId);
        }
    }
    rebuildWorkspaceChromeWin();
}
