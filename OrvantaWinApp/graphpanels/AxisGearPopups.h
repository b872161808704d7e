#pragma once
// The axis scale popups of graph panels: the small floating boxes that a
// panel's axis gear opens, with sliders for the parameters of a logarithmic
// or biexponential scale. A popup keeps no values of its own; it reads the
// flow workspace's parameters of its channel whenever it is drawn or hit,
// and a slider move writes them for every sample at once. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "renderer/AxisGearPopup.h"

// Opens the popup of one axis of the panel next to its gear, or raises the
// one already open for that axis. Nothing for a linear axis, a channel the
// sample's list lacks or a chrome without that gear. The caller repaints.
void openAxisGearPopupWin(const GraphPanelState& panel, bool isX);

// The values the popup's sliders show, in row order: minimum and maximum of
// a logarithmic axis, else positive decades, width and negative decades.
std::vector<double> axisScaleParamsWin(const AxisGearPanelState& popup);

// What a workspace window point hits among the open popups, the top one
// first: the popup's index in gAxisGearPanels and the hit area, in the
// popup's own pixels. A point on a popup but on none of its areas goes on
// to the popups below.
struct AxisGearHitWin {
    int64_t index = 0;
    UIHit hit;
    bool operator==(const AxisGearHitWin&) const = default;
};
std::optional<AxisGearHitWin> axisGearHitAtWin(float x, float y);

// Turns a slider position (0…1) of the popup's row `key` into a parameter
// value, stores it for the popup's channel and rebuilds every open panel's
// plot. A key that is no row of the popup's kind changes nothing.
void applyAxisGearValueWin(const AxisGearPanelState& popup, const std::string& key, float fraction);

// Stores a parameter value of the popup's channel in the flow workspace
// with the limits a scale keeps: a logarithmic minimum within 1 … range and
// a maximum no higher than the range and at least 1.01 × the minimum ("logMin"
// sets the minimum, any other key the maximum); "fjPos" within 0.5 … 7,
// "fjWidth" at most −1, "fjNeg" at least 0, other biexponential keys as
// given.
void storeAxisGearValue(FlowWorkspace& flowWs, const AxisGearPanelState& popup, std::string_view key, double value);

// Closes the popup with that id; other popups and the workspace stay as they are.
void closeAxisGearPanelWin(int64_t popupId);
