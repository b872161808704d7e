#pragma once
// The layout page's fast hit paths checked against plain scans: the object
// under a point (the page's hit index) and the plot label under a point (the
// item prefilter), over large synthetic pages. The plain scans are written
// apart from the fast paths and are for scenarios only. UI thread, current
// document.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/plot/PlotLabels.h"
#include "geometry2d/CoreGraphics.h"

using HitProbesWin = std::vector<std::pair<float, float>>;

// Every plot item and then every object of the active page visited: the
// highest stacking value wins (items 1, objects 2 when unset), at equal height
// the one later in drawing order.
LayoutHitWin referenceLayoutHitTestWin(float x, float y, const LayoutDoc& doc);

// Both hit tests at every probe; prints the phase's ASSERT line and ends the
// run with its FAIL line on any disagreement.
void checkHitIndexEquivalenceWin(const std::string& label, const HitProbesWin& probes,
                                 const std::shared_ptr<const LayoutDoc>& doc);

// The plot label under the point over every plot item whose sample the FCS
// store knows, each item's labels rebuilt: (item id, label role).
struct LabelHitWin {
    std::string itemId;
    std::string role;
    bool operator==(const LabelHitWin&) const = default;
};
std::optional<LabelHitWin> referencePlotLabelHitTestWin(float x, float y, const LayoutDoc& doc);

// The item's labels as the page places them (relative to the item), built
// from the analysis workspace; nothing when the FCS store does not know the
// item's sample.
std::optional<std::vector<PlotLabels::Label>> registeredItemLabelsWin(const PlotItem& item);
// The corners of the label's laid-out, turned box on the page; nothing for a
// label without text or without a layout.
std::optional<std::vector<CGPoint>> labelBoxCornersWin(const PlotLabels::Label& label, const PlotItem& item);

void scenarioHitIndexEquivalenceWin(const ScenarioRun& run);
void scenarioLabelHitPrefilterPerfWin(const ScenarioRun& run);
void scenarioLabelHitEquivalenceWin(const ScenarioRun& run);
