#pragma once
// Builds the GPU data of a plot tile from its plot payload in two steps: the
// frame step (border, ticks, tick labels and gate outlines), which graph
// panels also use alone, and the cloud step, which adds the data layer.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/RenderBackend.h"

class NativeFcsStore;

namespace PlotCloudBuilder {

// The first step: kind, tile size, opaque background and plot area from the
// payload, and, with a backend, the frame geometry and tick-label glyphs of
// "frame" and the gate outlines of "gates" (over white halos gateHaloWidth
// wide when that is above 0). No data layer. glyphMetrics may be null (no
// tick labels); atlasFontPx is the size the metrics were measured at.
PlotGPUData buildFrameGPUData(const JSONObject& payload, RenderBackend* backend,
                              const std::map<std::string, GlyphMetrics>* glyphMetrics, double atlasFontPx,
                              float gateHaloWidth);

// ---- payload readers ----------------------------------------------------------
// Each takes the value under a key (null when the key is missing) and gives
// nothing for a value it does not accept. The histogram vectoriser reads its
// payload keys through the same integer and colour readers.

// An integer, or a floating number truncated toward zero. A number outside
// the signed 64-bit range (or not finite) is not taken.
std::optional<int64_t> anyToInt(const JSONValue* value);

// A list of at least three numbers [r, g, b] or [r, g, b, a] (alpha 1 when
// there are three; an entry that is not a number counts as 0; components are
// held to 0…1, NaN giving 0), or a colour text read by
// PlotGateBuilder::parseHexColor (which draws unreadable text in its
// fallback red).
std::optional<Float4> anyToColor(const JSONValue* value);

// A floating number only, and only a finite one: an integer value is not
// taken, and an infinite or NaN scale would poison every vertex.
std::optional<double> anyToDouble(const JSONValue* value);
std::optional<bool> anyToBool(const JSONValue* value);
std::optional<std::string> anyToString(const JSONValue* value);

// ---- gating and gathering -------------------------------------------------------

// The descriptor of each gate dictionary, in list order. Nothing when an
// entry is not a dictionary or the list is longer than any plot builds
// (PlotPayloadBuilder::kMaxGateChain): leaving such entries out would widen
// the population and draw events the plot does not show.
std::optional<std::vector<GateDesc>> makeGateChain(const JSONValue::Array& gates);

// With a selection, the column's values at the selected indices in selection
// order (indices outside the column are left out); without one, the first
// `tot` values of the column (all of it when it is that long or shorter).
std::vector<float> gatherValues(std::span<const float> column, const EventIndexList* selection, int64_t tot);

// ---- the second step ---------------------------------------------------------------

// frameData with the data layer of the payload's "graphType" filled in: the
// density texture, the contour lines (polygon layer) with their outlying
// dots, the dot cloud of the population or of the "series" entries, or the
// histogram of the population or the overlay of the "series" entries. The
// events come from the FCS store (the program's shared one unless another is
// given), narrowed by each population's "gateChain". Nothing is thrown: a
// missing input ends the build with frameData unchanged, or leaves out the
// one series that lacks it. Without a backend frameData comes back as it is.
// Keeps no state between builds beyond pooled storage (index lists, density
// grids and the blocks dot clouds are written into, whose old contents never
// reach a result); the result does not depend on the number of threads. A
// dot cloud without series is written once, straight into a block the
// backend may keep as the buffer (RenderBackend::adoptRecords).
PlotGPUData buildCloudGPUData(const JSONObject& payload, const PlotGPUData& frameData, RenderBackend* backend);
PlotGPUData buildCloudGPUData(const JSONObject& payload, const PlotGPUData& frameData, RenderBackend* backend,
                              NativeFcsStore& store);

}  // namespace PlotCloudBuilder
