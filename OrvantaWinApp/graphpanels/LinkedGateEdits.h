#pragma once
// Gates copied into several samples share a linkId and behave as one gate:
// reshaping, renaming or recolouring one of them reaches every copy in the
// loaded samples (in sample-list order), except gates marked unique. A shared
// gate (no groupId) reshaped while a group is active instead forks a copy of
// its own for that group, named after it with "-" and a number, and keeps its
// old shape for everybody else. None of these records an undo step: callers
// take it before their first change. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/gating/GateModelOps.h"

// The end of a gate drag whose new geometry is already in the sample: orders
// the gate's bounds, then forks it for group groupRef (1-based) when the gate
// is shared and the group exists, else carries its geometry over to its
// linked copies. Returns the gate to select afterwards: the fork, or the gate.
std::string commitGateDragWin(const std::string& sample, const std::string& gateId, const GateGeom& pressGeom,
                              std::optional<int64_t> groupRef);

// Writes the name (colour: "#rrggbb") into the gate and, unless it is unique,
// into every non-unique gate sharing its linkId; then refreshes the changed
// samples. Nothing when the workspace, sample or gate is missing.
void commitGateRenameWin(const std::string& sample, const std::string& gateId, const std::string& name);
void commitGateColorWin(const std::string& sample, const std::string& gateId, const std::string& color);

// Puts the gate's x0/x1 and y0/y1 in order.
void normalizeGateBoundsWin(const std::string& sample, const std::string& gateId);

// Gives the gate's geometry to every non-unique gate sharing its linkId in
// the loaded samples. Returns the sample plus every sample that changed.
std::set<std::string> propagateGateGeometryWin(const std::string& sample, const GateObj& gate);

// The same for the gate, or for every gate of its quadrant or bisector set,
// followed by the refresh of each changed sample (gate tree, the graph panels
// showing it, its layout plots). Returns the changed samples; none when the
// workspace, sample or gate is missing.
std::set<std::string> propagateGateEditWin(const std::string& sample, const std::string& gateId);

// Copies the gate and its subtree into the target sample below the
// population with the same name path (top level where it has none), with
// fresh ids and the given group override; clearUnique makes the copies
// linked, on the target's channels of the same short names. Nothing for equal
// samples or a missing source gate; false, with nothing copied, when the
// target lacks a channel of the subtree; no refresh.
bool copyGateIntoSampleWin(const std::string& sourceSample, const std::string& gateId,
                           const std::string& targetSample, const GateModelOps::GroupOverride& group,
                           bool clearUnique);
