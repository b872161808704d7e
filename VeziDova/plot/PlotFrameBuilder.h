#pragma once
// The frame layers of a plot tile: the border and its major and minor ticks
// as flat-coloured quads, and the tick labels as glyph quads of the tick-label
// atlas. Tick positions and label texts come ready-made in the payload's
// "frame" dictionary; this only turns them into geometry. Pure functions.

#include <map>
#include <string>
#include <vector>

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/GPUVertex.h"

namespace PlotFrameBuilder {

// The colour of the frame and its ticks.
inline constexpr Float4 frameColor{0.2f, 0.2f, 0.2f, 1.0f};

// Character (one grapheme cluster) → its cell in the tick-label atlas.
using GlyphMetricsMap = std::map<std::string, GlyphMetrics>;

struct FrameGeometry {
    // The border, then x ticks, y ticks, x minor ticks, y minor ticks.
    std::vector<GeomVertexGPU> geometry;
    // The x labels, then the y labels; six vertices per glyph.
    std::vector<GlyphVertexGPU> glyphs;
};

// Everything of a "frame" dictionary. A frame without a complete "border"
// gives nothing; labels need glyph metrics (characters missing from them take
// no room) and are scaled by "tickFont" / atlasFontPx.
FrameGeometry buildFrameGeometry(const JSONObject& frame, const GlyphMetricsMap* glyphMetrics, double atlasFontPx);

}  // namespace PlotFrameBuilder
