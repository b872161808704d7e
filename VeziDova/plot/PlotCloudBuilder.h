#pragma once
// Builds the GPU data of a plot tile from its plot payload in two steps: the
// frame step (border, ticks, tick labels and gate outlines), which graph
// panels also use alone, and the cloud step, which adds the data layer.

#include <map>
#include <string>

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/plot/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/RenderBackend.h"

namespace PlotCloudBuilder {

// The first step: kind, tile size, opaque background and plot area from the
// payload, and, with a backend, the frame geometry and tick-label glyphs of
// "frame" and the gate outlines of "gates" (over white halos gateHaloWidth
// wide when that is above 0). No data layer. glyphMetrics may be null (no
// tick labels); atlasFontPx is the size the metrics were measured at.
PlotGPUData buildFrameGPUData(const JSONObject& payload, RenderBackend* backend,
                              const std::map<std::string, GlyphMetrics>* glyphMetrics, double atlasFontPx,
                              float gateHaloWidth);

}  // namespace PlotCloudBuilder
