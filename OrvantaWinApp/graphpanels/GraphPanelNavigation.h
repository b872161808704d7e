#pragma once
// Where a graph panel can go from what it shows: the titles of its sample and
// population, the parent population, the same population in the previous or
// next sample of the navigation list, and the gate under a point of its plot
// (whose population a double-click opens). UI thread only; every movement
// that cannot be made leaves the panels as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// The two titles of a panel's chrome.
struct GraphPanelTitlesWin {
    std::string sample;      // the sample key without a final ".fcs" or ".lmd", any case
    std::string population;  // "ungated" for the whole sample, else the gate's label
    bool operator==(const GraphPanelTitlesWin&) const = default;
};

// The population is named by its gate's name, or by the gate id when the
// gate has no name or the sample holds no such gate.
GraphPanelTitlesWin populationLabelWin(const GraphPanelState& panel);

// Opens (or raises) the panel of the parent population of what the panel
// shows; a first-level gate's parent is the whole sample. Nothing for a panel
// on the whole sample or a sample or gate the flow workspace does not hold.
void openParentPopulationPanelWin(const GraphPanelState& panel);

// The samples the previous and next buttons step through: the active group's
// members that are loaded, in the group's order, or every loaded sample when
// no group is active.
std::vector<std::string> navigationSampleListWin();

// Moves the panel to the sample delta steps away in the navigation list
// (wrapping round), on the population reached there by the same chain of gate
// labels or on the whole sample when the chain breaks, with its channels kept
// inside the new sample's channel list. Nothing for an unknown panel, a
// sample outside the list, a list of one, or a new sample without channels.
void stepGraphPanelSampleWin(int64_t panelId, int64_t delta);

// The id of the topmost gate drawn on the panel's plot whose shape holds the
// point (plot-tile pixels); later gates in the sample's order lie above
// earlier ones. Nothing without the sample's gates or plot geometry.
std::optional<std::string> gateAtGraphPanelPointWin(const GraphPanelState& panel, float x, float y);
