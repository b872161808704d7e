#pragma once
// Pure helpers that every plot, gate outline and plot label goes through: the
// axis of a channel under the workspace's transform settings, the place of the
// plot area inside a plot tile, and the flat per-type description of a gate
// (the gate dictionary) that plot payloads, gating and the vector exports read.
//
// Payload dictionaries are JSON objects: text, numbers (doubles; channel
// numbers are whole doubles), nested objects and arrays.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotTransform.h"
#include "geometry2d/CoreGraphics.h"

// The line width of a gate that has no width of its own on a plot item.
namespace GateDefaultLineWidth {
inline constexpr double value = 1.0;
}

namespace PlotPayloadBuilder {

// The workspace's per-channel axis settings, channel name → transform name
// and channel name → parameters.
using AxisTransMap = std::map<std::string, std::string>;

// ---- channel axes and plot area ---------------------------------------------

// Margins left 60, top 8, right 10, bottom 52 around the plot area; without
// free aspect the area is the largest centred square. Sides never shrink
// below 10, so a tiny tile gets a 10 × 10 area reaching into the margins.
CGRect plotRect(double tileWidth, double tileHeight, bool freeAspect);

// The axis of channel i: the transform named in axisTrans for the channel's
// name (else the default for the name) with the channel's merged parameters.
// Nothing for an index outside the channel list.
std::optional<PlotAxis> axisForChannel(int64_t i, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                       const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                       const AxisParamMap& linParams);
std::optional<PlotTransform> transformForChannel(int64_t i, std::span<const FCSChannel> channels,
                                                 const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                                                 const AxisParamMap& logParams, const AxisParamMap& linParams);
// {"kind", "params", "range"} of channel i, the form the payload's xTrans and
// yTrans and the gate dictionaries carry.
std::optional<JSONObject> axisTransformDescriptor(int64_t i, std::span<const FCSChannel> channels,
                                                  const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                                                  const AxisParamMap& logParams, const AxisParamMap& linParams);

// ---- gates in plot space ----------------------------------------------------

// The geometry dictionary of a gate, given the axes of its own channels (see
// the implementation for the legacy rectangle and ellipse forms it reads).
JSONObject gateGeometry(const GateObj& gate, const std::optional<PlotAxis>& xAxis, const std::optional<PlotAxis>& yAxis);

// The gate dictionary: "type", "xChan", "yChan" (-1 without one), "geom", and
// for polygons and display-space ellipses "xTrans" / "yTrans" of the channels
// that lie inside the channel list. Callers add "id" and "parentId".
JSONObject gateInPlotSpace(const GateObj& gate, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                           const AxisParamMap& biexParams, const AxisParamMap& logParams,
                           const AxisParamMap& linParams);

// Upper bound of a gate chain: gates nest far less deeply in practice.
inline constexpr size_t kMaxGateChain = 256;

// The gate dictionaries of a population's gate and its ancestors, outermost
// first, at most kMaxGateChain of them; a parent id that names no gate ends
// the chain there, and no population gives an empty chain. Nothing when the
// parent links loop back onto a gate already taken: such a population is
// undefined, and gating it by a truncated chain would show wrong events.
std::optional<JSONValue::Array> gateChain(const std::optional<std::string>& populationId,
                                          const std::map<std::string, GateObj>& gates,
                                          std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                          const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                          const AxisParamMap& linParams);

// Brings the two legacy forms to the current one, in place: a rectangle stored
// by display-space centre and radii gets data bounds; an ellipse stored in
// data values (centre form or bounds) is moved to display space. Nothing
// changes unless the gate's x channel is in the channel list. Idempotent.
void normalizeGateGeometry(GateObj& gate, std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                           const AxisParamMap& biexParams, const AxisParamMap& logParams,
                           const AxisParamMap& linParams);

// The colour and line width a gate is drawn with on a plot item: the item's
// style for the gate (keyed by linkId, else id), else the gate's colour and
// 2.0; "#e11" without any colour.
std::pair<std::string, double> gateColor(const PlotItem& item, std::string_view gateId, const GateObj& gate);
// The item's style width for the gate, else GateDefaultLineWidth::value.
double gateLineWidth(const PlotItem& item, std::string_view gateId, const GateObj& gate);

}  // namespace PlotPayloadBuilder
