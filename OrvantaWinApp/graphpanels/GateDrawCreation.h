#pragma once
// Gates from shapes drawn on a graph panel: the drawn rectangle, ellipse,
// range, polygon or freehand path (plot-tile pixels) becomes a gate of the
// panel's sample after its name is asked for, is copied into the other
// samples of the active group as one undo step, and is selected in the panel,
// whose tool goes back to none. A cancelled name or a missing precondition
// only puts the tool back. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// An ellipse when the panel's tool is "ellipse", else a rectangle.
void createRectOrEllipseGateWin(const GraphPanelState& panel, float x, float y, float w, float h);
void createRangeGateWin(const GraphPanelState& panel, float xLeft, float xRight);
// The vertices drafted in gGateGestPts; the draft is cleared either way.
void createPolygonGateWin(const GraphPanelState& panel);
void createFreehandGateWin(const GraphPanelState& panel, const std::vector<Float2>& points);

// Nothing without a gate id or a panel of that id.
void selectGateInGraphPanelWin(int64_t panelId, const std::optional<std::string>& gateId);
