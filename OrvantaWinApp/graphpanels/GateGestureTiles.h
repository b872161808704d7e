#pragma once
// What a graph panel shows over its plot while a gate is drawn on it (the
// live preview of the armed gate tool) and while a gate is selected on it
// (the gate's edit handles), and the rules that decide when a drawing
// gesture is big enough to become a gate. Both overlays are rebuilt from the
// current document every time the panel tiles are assembled; they keep
// nothing of their own. UI thread only.
//
// All points are plot-tile pixels of the panel (panelPlotPointWin): origin at
// the top-left of the plot tile, y downwards.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"

// ----- Gesture rules -----

// A rectangle, ellipse or range drag must travel more than this to make a gate.
inline constexpr float kGateGestMinDragPx = 4;
// A freehand path needs at least this many samples to make a gate.
inline constexpr size_t kGateGestMinFreehandPoints = 4;
// A press this close to the first vertex (in x and in y, inclusive) closes a polygon.
inline constexpr float kGateGestPolyCloseTolerancePx = 12;
// A polygon can be closed once this many vertices are placed.
inline constexpr size_t kGateGestPolyMinClosingVertices = 3;

// Whether a press-drag-release of the tool from anchor to current makes a
// gate: "rect" and "ellipse" beyond the minimum in both x and y, "range"
// beyond it in x alone; any other tool never does.
bool gateDragFormsGateWin(std::string_view tool, Float2 anchor, Float2 current);

// Whether the samples of a finished freehand gesture make a gate.
bool freehandFormsGateWin(const std::vector<Float2>& points);

// Whether a press at point closes the polygon of the placed vertices.
bool polygonClosesAtWin(const std::vector<Float2>& vertices, Float2 point);

// ----- Colours -----

inline constexpr Float4 gateGestDashColor{0.878f, 0, 0.302f, 1};
inline constexpr Float4 gateGestPolyColor{0.9098f, 0.0706f, 0.2275f, 1};
inline constexpr Float4 gateGestPolyHintColor{0.9098f, 0.0706f, 0.2275f, 0.6f};
inline constexpr Float4 gateGestCloseTargetColor{0.102f, 0.6275f, 0.4275f, 1};
inline constexpr Float4 gateGestCloseTargetFillColor{0.102f, 0.6275f, 0.4275f, 0.25f};
inline constexpr Float4 gateHandleOutlineColor{47 / 255.0f, 111 / 255.0f, 237 / 255.0f, 1};
inline constexpr Float4 gateRotRingColor{0.6f, 0.6f, 0.6f, 1};
inline constexpr Float4 gateRotArrowColor{0, 0, 0, 1};

// ----- Drawing -----

// The dash pattern of a dashed stroke: the pen is down while the distance
// along the path modulo period is below on; no step of the walk is shorter
// than minStep, so rounding cannot stall it.
struct GateDashPatternWin {
    double on = 4;
    double period = 7;
    double minStep = 0.007;
};

// Dashes along the polyline as line quads of the width, the pattern running
// on across its vertices. Segments shorter than 0.0001 and segments with an
// end that is not finite are skipped and leave the pattern where it was. A
// path so long that its walk would take more than kMaxGateDashSteps steps
// stops there.
inline constexpr size_t kMaxGateDashSteps = 100000;
void appendGateDashedStrokeWin(std::vector<GeomVertexGPU>& out, const std::vector<Float2>& points,
                               const GateDashPatternWin& pattern, float width, Float4 color);

// The preview triangles of the gesture in progress under the panel's gate
// tool, from the document's gesture fields; empty for any other tool or when
// the gesture has nothing to show yet.
std::vector<GeomVertexGPU> gateGesturePreviewGeometryWin(const GraphPanelState& panel);

// The edit handle triangles of the panel's selected gate; empty when the
// panel has no selected gate, the gate has vanished or does not belong on
// the panel's plot, or the panel has no plot geometry. Handles that lie
// beyond kMaxGateHandleCoordPx are left out.
inline constexpr double kMaxGateHandleCoordPx = 1e6;
std::vector<GeomVertexGPU> gateEditHandlesGeometryWin(const GraphPanelState& panel);

// The overlay tile over the panel's plot tile: kind none, plot area and tile
// size w × (h − 83), the triangles as its frame layer. None without a render
// backend, without triangles, or when the upload fails.
std::optional<PlotGPUData> gateGesturePreviewTileWin(const GraphPanelState& panel);
std::optional<PlotGPUData> gateEditHandlesTileWin(const GraphPanelState& panel);
