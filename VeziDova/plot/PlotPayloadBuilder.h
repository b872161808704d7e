#pragma once
// Pure helpers that every plot, gate outline and plot label goes through: the
// axis of a channel under the workspace's transform settings, the place of the
// plot area inside a plot tile, and the flat per-type description of a gate
// (the gate dictionary) that plot payloads, gating and the vector exports read.
//
// Payload dictionaries are JSON objects: text, numbers, booleans, nested
// objects and arrays. Every key has one value type, and the readers tell
// integers from floats, so integer keys are written through the int64_t
// constructor and float keys through the double one, never the other way.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/model/PlotTransform.h"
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

// ---- axis payload --------------------------------------------------------

// The payload's "frame": the border (the plot area), tick sizes, the label
// size, the line width, and the major and minor ticks of both axes placed in
// tile pixels. Ticks more than 1 % beyond either end of an axis are left out.
// A histogram passes no y axis and gets empty y tick lists.
JSONObject axisPayload(const PlotItem& item, const CGRect& plotArea, const PlotAxis& xAxis,
                       const std::optional<PlotAxis>& yAxis);

// ---- gate shapes and hit results -------------------------------------------

// An active gate group of a graph panel: gates of other groups are hidden.
using GroupFilter = std::optional<int64_t>;

// The shape under the mouse, as hitTestGate finds it.
struct GateHitResult {
    std::string gateId;
    std::string color;
    double lineWidth = 0;
    bool operator==(const GateHitResult&) const = default;
};

// Whether a gate is drawn on the item's plot: it gates the item's population,
// belongs to the filter's group (or to none), and is drawn on the plot's
// channels ("range" and "bisector" on histograms only, all others on
// two-channel plots only).
bool gateAppliesToPlot(const GateObj& gate, const PlotItem& item, bool histogram, GroupFilter groupFilter);

// The gates of gateOrder that gateAppliesToPlot accepts, in that order; the
// item is a histogram when its graphType is "hist".
std::vector<std::pair<std::string, GateObj>> gatesForPlot(const PlotItem& item,
                                                          const std::map<std::string, GateObj>& gates,
                                                          std::span<const std::string> gateOrder,
                                                          GroupFilter groupFilter);

// The outlines of the item's gates in tile pixels, clipped to the plot area:
// {"id", "color", "lineWidth", "closed", "pts"} each. Closed polygons for
// rectangles, ellipses (48 points), polygons and histogram ranges; open
// segments for quadrant dividers (two per quadrant) and histogram bisectors.
// A gate wholly outside the plot area gives nothing.
JSONValue::Array gateShapes(const PlotItem& item, const std::map<std::string, GateObj>& gates,
                            std::span<const std::string> gateOrder, std::span<const FCSChannel> channels,
                            const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                            const AxisParamMap& logParams, const AxisParamMap& linParams, const CGRect& plotArea,
                            const PlotAxis& xAxis, const std::optional<PlotAxis>& yAxis, bool histogram,
                            GroupFilter groupFilter);

// Layout tiles draw gates without a width of their own at the default width
// rather than gateColor's 2.0: every shape of "gates" naming a known gate
// whose item style has no lineWidth gets GateDefaultLineWidth::value.
void applyDefaultGateLineWidth(JSONObject& payload, const PlotItem& item, const std::map<std::string, GateObj>& gates);

// The gate whose outline passes closest to (x, y), strictly nearer than
// tolerance (tile pixels); on a tie the earlier shape wins. No group filter.
std::optional<GateHitResult> hitTestGate(const PlotItem& item, const std::map<std::string, GateObj>& gates,
                                         std::span<const std::string> gateOrder,
                                         std::span<const FCSChannel> channels, const AxisTransMap& axisTrans,
                                         const AxisParamMap& biexParams, const AxisParamMap& logParams,
                                         const AxisParamMap& linParams, const CGRect& plotArea,
                                         const PlotAxis& xAxis, const std::optional<PlotAxis>& yAxis, bool histogram,
                                         double x, double y, double tolerance);

// ---- plot payload ------------------------------------------------------------

// What the plot settings offer; a workspace value outside is held to the
// nearer end, so a hand-edited resolution cannot ask for a grid of 10^12
// cells.
inline constexpr int64_t kMinResolution = 64;
inline constexpr int64_t kMaxResolution = 1024;
inline constexpr int64_t kDefaultResolution = 128;
inline constexpr int64_t kMinContourLevels = 2;
inline constexpr int64_t kMaxContourLevels = 12;
inline constexpr int64_t kDefaultContourLevels = 6;

// The one description of a plot item of one sample from which the GPU tile,
// the vector, SVG and PPTX outputs are all drawn. Every absent or non-finite
// item setting takes its default; resolution and contourLevelCount are
// truncated and held to the ranges above, and tile sides to ±1e7 pixels. Without an x channel in the
// channel list the payload has no xTrans, frame or gates. A population whose
// parent links loop has no defined events: it gets an empty gateChain and a
// "tot" of 0, so that no event is drawn under its name.
JSONObject buildPayload(const PlotItem& item, const AxisTransMap& axisTrans, const AxisParamMap& biexParams,
                        const AxisParamMap& logParams, const AxisParamMap& linParams,
                        const std::map<std::string, GateObj>& gates, std::span<const std::string> gateOrder,
                        std::span<const FCSChannel> channels, std::string_view fileId, int64_t version,
                        int64_t total, GroupFilter groupFilter = std::nullopt);

// buildPayload with the workspace's axis settings and the sample's gates.
JSONObject payload(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& gateData,
                   std::span<const FCSChannel> channels, std::string_view fileId, int64_t version, int64_t total,
                   GroupFilter groupFilter = std::nullopt);

// payload without a group filter, then applyDefaultGateLineWidth: the form
// layout tiles and exports draw.
JSONObject payloadWithDefaultLineWidths(const PlotItem& item, const FlowWorkspace& workspace,
                                        const FileWs& gateData, std::span<const FCSChannel> channels,
                                        std::string_view fileId, int64_t version, int64_t total);

// 0 with smoothing off; otherwise histSmoothAmount (default 1) rounded half
// away from zero, at least 0 and at most the histogram's bin count (a wider
// window smooths no further).
int64_t histSmoothRadius(const PlotItem& item);

}  // namespace PlotPayloadBuilder
