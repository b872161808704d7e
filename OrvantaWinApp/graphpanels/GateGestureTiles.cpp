/*
 * Builds the overlay triangles for a gate being drawn and for a selected gate's handles, and
 * uploads them as tiles. The preview path reads the panel's tool and the shared gGateGest… fields;
 * dragged shapes and freehand paths become polylines for the dash walker, while polygons get solid
 * edges and discs. The handle path looks the selected gate up in the workspace, checks that it
 * belongs on the plot and draws what gateHandlesWin returns. Both paths end in overlayTile. The
 * polygon preview calls the same closing test that the gesture rules expose, so the highlighted
 * target and the rule agree.
 */
#include "OrvantaWinApp/graphpanels/GateGestureTiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "OrvantaWinApp/graphpanels/GateEditDrags.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/plot/GateEditGeometry.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/UIPrimitives.h"

namespace {

// Four pixels drawn, then three skipped; the minimum step is a thousandth of the period.
constexpr GateDashPatternWin kPreviewDash{4, 7, 0.007};
constexpr float kPreviewDashWidth = 1.5f;
constexpr GateDashPatternWin kClosingHintDash{6, 10, 0.01};
constexpr float kClosingHintWidth = 1.4f;
constexpr int kEllipsePreviewPoints = 32;

constexpr float kPolyEdgeWidth = 2.4f;
constexpr float kPolyCursorRadius = 4;
constexpr float kPolyCursorDotRadius = 1.6f;
constexpr float kPolyVertexRadius = 3.2f;
constexpr int kPolyDiscSegments = 12;
constexpr float kCloseTargetRadius = 8;
constexpr float kCloseTargetRingWidth = 2.5f;
// As fine as the rotation handle's ring.
constexpr int kCloseTargetSegments = 20;

constexpr float kHandleSquare = 8;
constexpr float kHandleOutlineWidth = 1.2f;
// The arrow head in appendRotationHandle uses fixed offsets that fit these sizes, so changing a
// radius here does not move or scale it.
constexpr float kRotRadius = 7.8f;
constexpr float kRotLineWidth = 0.585f;
constexpr int kRotSegments = 20;
constexpr float kRotArcRadius = 3.51f;
constexpr int kRotArcSteps = 24;

constexpr Float4 kWhite{1, 1, 1, 1};

// Sorting the corners makes a drag in any direction give the same path: from (50, 40) to (10, 20)
// it starts at (10, 20) with width 40 and height 20. The first corner is repeated because the dash
// walker does not close a path itself.
std::vector<Float2> closedRect(float x0, float y0, float x1, float y1) {
    const float x = std::min(x0, x1), y = std::min(y0, y1);
    const float w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    return {Float2(x, y), Float2(x + w, y), Float2(x + w, y + h), Float2(x, y + h), Float2(x, y)};
}

// The ellipse inscribed in the box that a and b span, as 32 chords. The last point is a copy of
// the first, not a computed one, so the outline meets exactly.
std::vector<Float2> closedEllipse(Float2 a, Float2 b) {
    const double cx = (static_cast<double>(a.x) + b.x) / 2, cy = (static_cast<double>(a.y) + b.y) / 2;
    const double rx = std::abs(static_cast<double>(b.x) - a.x) / 2, ry = std::abs(static_cast<double>(b.y) - a.y) / 2;
    std::vector<Float2> pts;
    pts.reserve(kEllipsePreviewPoints + 1);
    for (int i = 0; i < kEllipsePreviewPoints; ++i) {
        const double t = 2 * std::numbers::pi * i / kEllipsePreviewPoints;
        pts.emplace_back(static_cast<float>(cx + rx * std::cos(t)), static_cast<float>(cy + ry * std::sin(t)));
    }
    pts.push_back(pts.front());
    return pts;
}

// With cur set, vertices must not be empty, because the open edge starts at the last vertex; the
// caller checks this. Pieces are appended from back to front: the white dot has to follow the
// cursor disc, and the closing target comes last, over the first vertex.
void appendPolygonPreview(std::vector<GeomVertexGPU>& out, const std::vector<Float2>& vertices,
                          const std::optional<Float2>& cur) {
    for (size_t i = 1; i < vertices.size(); ++i)
        appendLineQuad(out, vertices[i - 1].x, vertices[i - 1].y, vertices[i].x, vertices[i].y, kPolyEdgeWidth,
                       gateGestPolyColor);
    if (cur) {
        const Float2 last = vertices.back();
        appendLineQuad(out, last.x, last.y, cur->x, cur->y, kPolyEdgeWidth, gateGestPolyColor);
        // With a single vertex the line back to the start would only retrace the open edge, so the
        // hint waits for the second.
        if (vertices.size() >= 2)
            appendGateDashedStrokeWin(out, {*cur, vertices.front()}, kClosingHintDash, kClosingHintWidth,
                                      gateGestPolyHintColor);
        appendFilledCircle(out, cur->x, cur->y, kPolyCursorRadius, gateGestPolyColor, kPolyDiscSegments);
        appendFilledCircle(out, cur->x, cur->y, kPolyCursorDotRadius, kWhite, kPolyDiscSegments);
    }
    for (const Float2& v : vertices)
        appendFilledCircle(out, v.x, v.y, kPolyVertexRadius, gateGestPolyColor, kPolyDiscSegments);
    // The ring has a radius of 8 px but the closing test accepts 12 px in x and y, so the target
    // lights up slightly before the cursor reaches it.
    if (cur && polygonClosesAtWin(vertices, *cur)) {
        const Float2 first = vertices.front();
        appendCircleRing(out, first.x, first.y, kCloseTargetRadius, kCloseTargetRadius, kCloseTargetRingWidth,
                         gateGestCloseTargetColor, kCloseTargetSegments);
        appendFilledCircle(out, first.x, first.y, kCloseTargetRadius, gateGestCloseTargetFillColor,
                           kCloseTargetSegments);
    }
}

void appendRotationHandle(std::vector<GeomVertexGPU>& out, float cx, float cy) {
    appendFilledCircle(out, cx, cy, kRotRadius, kWhite, kRotSegments);
    appendCircleRing(out, cx, cy, kRotRadius, kRotRadius, kRotLineWidth, gateRotRingColor, kRotSegments);
    // Three quarters of a turn from the lower right round to the upper right,
    // the arrow head closing it at the start.
    const double start = std::numbers::pi / 4, sweep = 3 * std::numbers::pi / 2;
    Float2 prev;
    for (int i = 0; i <= kRotArcSteps; ++i) {
        const double a = start + sweep * i / kRotArcSteps;
        const Float2 p(static_cast<float>(cx + kRotArcRadius * std::cos(a)),
                       static_cast<float>(cy + kRotArcRadius * std::sin(a)));
        // The first pass only sets prev, so 25 points give 24 quads.
        if (i > 0) appendLineQuad(out, prev.x, prev.y, p.x, p.y, kRotLineWidth, gateRotArrowColor);
        prev = p;
    }
    // The arc ends at angle 7π/4, about (cx + 2.48, cy − 2.48), which lies inside this triangle.
    out.emplace_back(Float2(cx + 4.0952f, cy - 0.8687f), gateRotArrowColor);
    out.emplace_back(Float2(cx + 3.1990f, cy - 4.2745f), gateRotArrowColor);
    out.emplace_back(Float2(cx + 0.6894f, cy - 1.7649f), gateRotArrowColor);
}

void appendSquareHandle(std::vector<GeomVertexGPU>& out, float cx, float cy) {
    const float x = cx - kHandleSquare / 2, y = cy - kHandleSquare / 2;
    appendUIRect(out, x, y, kHandleSquare, kHandleSquare, kWhite);
    appendRectOutline(out, x, y, kHandleSquare, kHandleSquare, kHandleOutlineWidth, gateHandleOutlineColor);
}

// The points are already plot-tile pixels, so the plot area starts at 0, 0 and fills the tile; any
// other origin would shift the overlay against the plot. The panel header is taken off the height.
std::optional<PlotGPUData> overlayTile(const GraphPanelState& panel, const std::vector<GeomVertexGPU>& triangles) {
    if (triangles.empty() || !gBackend) return std::nullopt;
    PlotGPUData tile;
    tile.kind = PlotGPUData::Kind::none;
    const float plotH = panel.h - kGraphPanelHeaderPx;
    tile.plotArea = PlotGPUData::Area{0, 0, panel.w, plotH};
    tile.tileSize = PlotGPUData::Size{panel.w, plotH};
    tile.frameGeomBuffer = gBackend->makeBuffer(triangles);
    if (!tile.frameGeomBuffer) return std::nullopt;
    tile.frameGeomVertexCount = static_cast<int64_t>(triangles.size());
    return tile;
}

}  // namespace

// The comparisons are strict. A drag from (10, 10) to (30, 14) has dx 20 and dy 4, so it makes a
// range but no rectangle.
bool gateDragFormsGateWin(std::string_view tool, Float2 anchor, Float2 current) {
    const float dx = std::abs(current.x - anchor.x), dy = std::abs(current.y - anchor.y);
    if (tool == "rect" || tool == "ellipse") return dx > kGateGestMinDragPx && dy > kGateGestMinDragPx;
    if (tool == "range") return dx > kGateGestMinDragPx;
    return false;
}

// Counts samples, not distance: four samples on one spot are enough.
bool freehandFormsGateWin(const std::vector<Float2>& points) { return points.size() >= kGateGestMinFreehandPoints; }

// The tolerance is a square, not a circle, so a press 12 px off in both axes, about 17 px away,
// still closes. The size check comes first and keeps front() off an empty list.
bool polygonClosesAtWin(const std::vector<Float2>& vertices, Float2 point) {
    if (vertices.size() < kGateGestPolyMinClosingVertices) return false;
    const Float2 first = vertices.front();
    return std::abs(point.x - first.x) <= kGateGestPolyCloseTolerancePx &&
           std::abs(point.y - first.y) <= kGateGestPolyCloseTolerancePx;
}

// With the pattern 4 on, period 7, a 10 px segment draws 0 to 4, skips to 7 and draws 7 to 10. The
// next segment then starts at phase 3 and draws one more pixel before its gap.
void appendGateDashedStrokeWin(std::vector<GeomVertexGPU>& out, const std::vector<Float2>& points,
                               const GateDashPatternWin& pattern, float width, Float4 color) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(pattern.period > 0) || !(pattern.minStep > 0)) return;
    // Walked in double precision so that far along a path a step still moves
    // the walk on; the step budget bounds the work a huge path can ask for.
    double along = 0;
    // Counted over the whole path, not per segment.
    size_t steps = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double ax = points[i - 1].x, ay = points[i - 1].y;
        const double dx = points[i].x - ax, dy = points[i].y - ay;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!std::isfinite(length) || length < 0.0001) continue;
        double t = 0;
        while (t < length) {
            if (++steps > kMaxGateDashSteps) return;
            const double phase = std::fmod(along, pattern.period);
            const bool down = phase < pattern.on;
            const double toBoundary = down ? pattern.on - phase : pattern.period - phase;
            // Rounding can leave a sliver before the boundary, so minStep sets a floor, but a step
            // still ends at the segment's end. A dash that crosses a vertex therefore becomes two
            // quads.
            const double step = std::min(length - t, std::max(toBoundary, pattern.minStep));
            if (down) {
                const double s = t / length, e = (t + step) / length;
                appendLineQuad(out, static_cast<float>(ax + dx * s), static_cast<float>(ay + dy * s),
                               static_cast<float>(ax + dx * e), static_cast<float>(ay + dy * e), width, color);
            }
            t += step;
            along += step;
        }
    }
}

std::vector<GeomVertexGPU> gateGesturePreviewGeometryWin(const GraphPanelState& panel) {
    std::vector<GeomVertexGPU> out;
    const std::string& tool = panel.gateTool;
    const Float2 anchor = gGateGestAnchor;
    const std::optional<Float2> cur = gGateGestCur;
    const std::vector<Float2>& pts = gGateGestPts;

    if (tool == "rect") {
        if (cur) appendGateDashedStrokeWin(out, closedRect(anchor.x, anchor.y, cur->x, cur->y), kPreviewDash,
                                           kPreviewDashWidth, gateGestDashColor);
    } else if (tool == "ellipse") {
        if (cur) appendGateDashedStrokeWin(out, closedEllipse(anchor, *cur), kPreviewDash, kPreviewDashWidth,
                                           gateGestDashColor);
    } else if (tool == "range") {
        // Only the x of the anchor and the cursor matter; the outline spans the full plot height.
        if (cur) appendGateDashedStrokeWin(out, closedRect(anchor.x, 0, cur->x, panel.h - kGraphPanelHeaderPx),
                                           kPreviewDash, kPreviewDashWidth, gateGestDashColor);
    } else if (tool == "freehand") {
        // The path is left open and is drawn from the recorded samples alone, without
        // gGateGestCur.
        if (pts.size() >= 2) appendGateDashedStrokeWin(out, pts, kPreviewDash, kPreviewDashWidth, gateGestDashColor);
    } else if (tool == "poly") {
        if (!pts.empty()) appendPolygonPreview(out, pts, cur);
    }
    return out;
}

std::vector<GeomVertexGPU> gateEditHandlesGeometryWin(const GraphPanelState& panel) {
    if (!panel.selectedGateId) return {};
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return {};
    const auto file = flowWs->files.find(panel.fileId);
    if (file == flowWs->files.end()) return {};
    const auto found = file->second.gates.find(*panel.selectedGateId);
    if (found == file->second.gates.end()) return {};
    const GateObj& gate = found->second;

    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) return {};
    const std::optional<int64_t> group = activeGroupNumberWin(gActiveGroup);
    const GateCtx ctx = group ? GateCtx::group(*group) : GateCtx::allSamples();
    // A panel can keep a selected gate that its current axes, population or group do not show;
    // without this test its handles would appear on an unrelated plot. A missing y channel is
    // passed as -1.
    if (!GateClip::appliesToPlot(gate, panel.xChan, panel.yChan.value_or(-1), panel.graphType == "hist",
                                 panel.popId, ctx))
        return {};

    std::vector<GeomVertexGPU> out;
    for (const GateHandleWin& h : gateHandlesWin(gate, *geometry)) {
        // Geometry read from a file may put a handle anywhere; one this far
        // out lies on no tile, and in float its shape would round away.
        const float x = h.point.x, y = h.point.y;
        // The negated test also drops NaN coordinates, for which both comparisons are false.
        if (!(std::abs(x) <= kMaxGateHandleCoordPx && std::abs(y) <= kMaxGateHandleCoordPx)) continue;
        if (h.part == "rot")
            appendRotationHandle(out, x, y);
        else
            appendSquareHandle(out, x, y);
    }
    return out;
}

std::optional<PlotGPUData> gateGesturePreviewTileWin(const GraphPanelState& panel) {
    // Checked before the geometry is built, so no triangles are made that could not be uploaded.
    if (!gBackend) return std::nullopt;
    return overlayTile(panel, gateGesturePreviewGeometryWin(panel));
}

std::optional<PlotGPUData> gateEditHandlesTileWin(const GraphPanelState& panel) {
    if (!gBackend) return std::nullopt;
    return overlayTile(panel, gateEditHandlesGeometryWin(panel));
}
