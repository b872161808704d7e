#pragma once
// The complete, ordered label list of a plot item and the placement of its
// gate labels: a name label at each labelled gate, and statistic blocks that
// sit at the gate when the user has moved them, stand in columns above the
// plot area otherwise, fill the corners of the plot area for quadrants, or
// form one block for the whole population when no gate is labelled.
// Positions come from character and line counts alone; nothing is measured,
// and nothing is held inside the plot area or the item.
//
// ox, oy, pw, ph are the plot area (PlotLabels::plotArea); tx and ty the
// plot's axes, ty absent on histograms.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"
#include "geometry2d/CoreGraphics.h"

namespace PlotLabels {

// The axis and file-name labels, then one name label per entry of
// gnameInputs, then the statistic labels. Without inputs only the first.
std::vector<Label> buildLabels(const PlotItem& item, std::span<const FCSChannel> channels, std::string_view fileName,
                               const std::optional<ResolvedLabelInputs>& inputs);

// The geometry entry under key when it is a number, else 0. A magnitude of
// 1e10 or more is an open edge, for which the entry under fallback is read
// instead (when that is a number).
double geomNumber(const JSONObject& geom, std::string_view key, std::string_view fallback);

// The top-left corner of a gate's name label before the user's offsets: 12
// pixels above the top of a rectangle, quadrant or ellipse, and 2 pixels into
// the plot area for one-channel gates. Kinds without a place of their own, a
// polygon without a usable first point and any anchor that would not be a
// finite point go to the plot area's top-left corner, 4 pixels in.
CGPoint gateAnchor(std::string_view gateType, const JSONObject& geom, double ox, double oy, double pw, double ph,
                   const PlotAxis& tx, const std::optional<PlotAxis>& ty);

// The "gname_" label of one gate, coloured as the gate is drawn on the item.
Label gateNameLabel(const PlotItem& item, std::string_view gateId, const GateObj& gate, const JSONObject& geom,
                    double ox, double oy, double pw, double ph, const PlotAxis& tx,
                    const std::optional<PlotAxis>& ty);

// The "gstat_all" block ending 5 pixels above the plot area; nothing for no
// lines.
std::optional<Label> allStatsLabel(const PlotItem& item, std::span<const std::string> lines, double ox, double oy);

// The estimated width of a statistic block: 8 pixels of padding plus 0.62 of
// the font's pixel size per character of its longest line.
double statBlockWidth(std::span<const std::string> lines, double fontPt);

// The "gstat_" labels: blocks the user has moved (at their gate plus offset),
// then the automatic columns left to right, each from the block nearest the
// plot area upward, then the quadrant corners (top-left, top-right,
// bottom-left, bottom-right). Inputs without lines get no label.
std::vector<Label> gateStatLabels(const PlotItem& item, std::span<const GateStatInput> inputs, double ox, double oy,
                                  double pw, double ph, const PlotAxis& tx, const std::optional<PlotAxis>& ty);

}  // namespace PlotLabels
