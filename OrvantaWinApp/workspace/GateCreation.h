#pragma once
// New gates of the workspace shell: storing a finished gate in the sample it
// was drawn on, spreading it to the other samples of the active group below
// the population of the same name path, and the gates made from numbers
// rather than a drag (rectangle and range bounds, ellipses, the four gates
// of a quadrant, the two halves of a bisector). Also the event count of one
// gate's population in one sample. Current document, UI thread.
//
// The creators take their own undo step and end with the refresh after a
// gate change; finishGateCreationWin and addGateToActiveGroupWin do neither,
// their callers do both.

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/GateObj.h"

// Puts the gate into the sample under its id (replacing a gate of that id)
// and appends the id to the sample's order; makes the flow workspace and the
// sample's entry when missing.
void finishGateCreationWin(const std::string& sample, GateObj gate);

// Copies the gate with its subtree from the sample into every other sample
// of the active group (every registered sample without one), below the
// population of the same name path, or at the root where there is none.
// Copies keep the gate's group scope and unique flags.
void addGateToActiveGroupWin(const std::string& sample, const std::string& gateId);

// A "rect" gate over the two corners, or a "range" gate over the x bounds
// without a y channel (the type given wins), named from the typed text. The
// group switch scopes it to the active group; the propagate switch copies it
// into the active group and refreshes everything (else only the gate tree).
// The new gate's id.
std::string createRectOrRangeGateWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan,
                                     double xa, double xb, double ya, double yb,
                                     const std::optional<std::string>& parentId,
                                     const std::optional<std::string>& typedName, bool groupScoped, bool propagate,
                                     const std::optional<std::string>& quadId, const std::optional<std::string>& type,
                                     bool recordUndo);

// An "ellipse" gate in the plot's display coordinates, scoped to the active
// group and copied into it. The new gate's id.
std::string createEllipseGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double cx, double cy,
                                 double rx, double ry, double angle, const std::optional<std::string>& parentId,
                                 const std::optional<std::string>& typedName);

// The four "quad" gates Q1 (upper left), Q2, Q3, Q4 (lower left) meeting at
// the centre, open towards ±1e12, sharing one family id; copied into the
// active group.
void createQuadrantGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double cx, double cy,
                           const std::optional<std::string>& parentId);

// The lower ("<channel> -") and upper ("<channel> +") halves of a bisector
// split at the value, sharing one family id; copied into the active group.
void createBisectorGateWin(const std::string& sample, int64_t xChan, double split,
                           const std::optional<std::string>& parentId);

// The number of events of the gate's population in the sample, as the gate
// tree counts them; the memo is the sample's and is filled on the way.
// useDataVersion takes the compensated key of the sample's data version
// instead of eventKey. Nothing when the population cannot be had.
std::optional<int64_t> populationCountWin(const std::string& sample, const std::string& gateId, int64_t eventTotal,
                                          const GateDescTable& gateDescs, PopulationMemo& memo, int64_t eventKey,
                                          bool useDataVersion);
