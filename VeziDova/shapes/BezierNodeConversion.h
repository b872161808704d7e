#pragma once
// The two directions between a path's editable nodes and its drawing
// commands. Node editing, drafting, the Bézier fitting and the shape
// conversions rebuild the commands from the nodes after every change; edits
// that work on the commands (opening, splitting, inserting a node) and the
// fitting derive the nodes from them. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/model/Gradient.h"

// "M" to the first node, then one "C" to each further node, and with closed
// true and at least three nodes a closing "C" back to the first. A control
// point comes from the node's handle when it holds two numbers; otherwise a
// "corner" node puts it on itself and any other mode (absent included) on the
// Catmull–Rom tangent scaled by one sixth, the neighbours wrapping round on a
// closed path. Nodes lacking x or y take no part at all (neither as points nor
// for their modes and handles). Empty when no node has both coordinates.
std::vector<BezierCmd2> bezierCommandsFromNodes(const std::vector<BezierNode>& nodes, std::optional<bool> closed);

// One node per command at its end point (the first command always, later ones
// only with both x and y). With inherit, a node takes mode and handles from the
// reference node at the same position, or, past an inserted node, from the one
// before it; otherwise it is "free" without handles. Control points of
// adjacent "C" commands then replace the handles on their side: command j's
// second control point is node j's in-handle (never for node 0), command j+1's
// first control point node j's out-handle. Letters are compared upper-cased.
// Unless noInsertion, node insertedIndex gets insertedMode.
std::vector<BezierNode> freeNodesFromCommands(const std::vector<BezierCmd2>& commands,
                                              const std::vector<BezierNode>& reference = {}, bool inherit = false,
                                              int64_t insertedIndex = 0, bool noInsertion = true,
                                              std::string_view insertedMode = "free");

// The cubic from (ax, ay) through the command's control points to its end,
// cut at t by de Casteljau's construction into two "C" commands (absent
// coordinates count as 0).
std::pair<BezierCmd2, BezierCmd2> splitCubicCommand(double ax, double ay, const BezierCmd2& command, double t);
