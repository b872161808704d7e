#pragma once
// Reshaping gates directly on a graph panel whose gate tool is "none": the
// gate part under the pointer, the handles of a gate, the geometry a drag of
// one part gives, the live writes while the drag runs, and the press, move
// and release steps the workspace window drives them with. The drag state is
// the document's gGateEdit… fields. Points are plot-tile pixels of the panel
// (panelPlotPointWin). Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "VeziDova/plot/GateHitTest.h"

// The gate and part under the point among the gates drawn on the panel's
// plot, the panel's selected gate first; nothing without the sample's gates
// or plot geometry.
std::optional<GateClip::GatePartHit> gatePartAtGraphPanelPointWin(const GraphPanelState& panel, float x, float y);

// One handle of a gate, in the order the part test tries them.
struct GateHandleWin {
    std::string part;
    Float2 point;
    bool operator==(const GateHandleWin&) const = default;
};
std::vector<GateHandleWin> gateHandlesWin(const GateObj& gate, const PanelPlotGeometryWin& geometry);

// The geometry of the part dragged from the press point to (x, y), always
// derived from the press geometry; nothing without plot geometry.
std::optional<GateGeom> dragGateGeometryWin(const GraphPanelState& panel, const std::string& gateType,
                                            const GateGeom& pressGeom, const std::string& part, float startX,
                                            float startY, float x, float y);

// The shared centre of a quadrant set, or the split of a bisector pair, in
// the one sample (data values). Nothing without the sample's gates.
void moveQuadCenterWin(const std::string& sample, const std::string& quadId, double x, double y);
void moveBisectorSplitWin(const std::string& sample, const std::string& quadId, double c);

// The live write of a drag: the geometry replaces the gate's in that one
// sample, without its channel-space copy (an edited gate no longer matches
// it). No undo step, no refresh; nothing when the gate is missing.
void commitGateEditWin(const std::string& sample, const std::string& gateId, GateGeom geom);

// The press in the plot of a panel whose tool is "none": a gate part under
// the point selects the gate and arms the drag (the caller captures the
// mouse when it returns true); empty plot area clears the selection and the
// drag. Nothing for an unknown panel.
bool beginGateEditWin(int64_t panelId, float x, float y);

// A move of an armed drag. The first move that leaves the press point takes
// the drag's one undo step; each move then reshapes the gate in the panel's
// sample and redraws the panel's frame layer. Nothing when idle.
void continueGateEditWin(float x, float y);

// The release: back to idle; a drag that changed the gate is committed to
// its other samples (commitGateDragWin) and the panel selects the gate that
// commit names and rebuilds its plot.
void endGateEditWin();
