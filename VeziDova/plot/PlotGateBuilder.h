#pragma once
// The gate layer of a plot tile: the gate outlines of a plot payload ("gates",
// polylines in tile pixels) clipped to the plot area and stroked as
// flat-coloured quads, optionally over a white halo that keeps them visible
// on dense data. Pure functions of their inputs.

#include <string_view>
#include <vector>

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

namespace PlotGateBuilder {

// What an unreadable colour text draws in.
inline constexpr Float4 kFallbackColor{0.9f, 0.07f, 0.07f, 1.0f};
inline constexpr Float4 kHaloColor{1.0f, 1.0f, 1.0f, 1.0f};
// The colour a gate dictionary without "color" is drawn in.
inline constexpr std::string_view kDefaultColorText = "#ee1111";

// "#rrggbb", "rrggbb" or the three-digit forms, either case; characters after
// the sixth digit are ignored and alpha is always 1. Anything else gives
// kFallbackColor.
Float4 parseHexColor(std::string_view text);

// One stroked segment from (x0, y0) to (x1, y1), halfWidth to either side:
// six vertices of two triangles, butt ends. Nothing for a segment of length
// 0.0001 or less, or one that is not finite.
void appendThickSegment(std::vector<GeomVertexGPU>& out, double x0, double y0, double x1, double y1,
                        double halfWidth, uint32_t packedColor);

// The outline of one gate dictionary ("pts", "color", "lineWidth",
// "closed"), every segment clipped to the plot area on its own. Drawn in the
// gate's own colour when useOwnColor is set, else in overrideColor, and
// extraWidth wider than its line width (lineWidth, else defaultLineWidth).
// Gates without at least two points are skipped.
void appendGateGeometry(const JSONObject& gate, double defaultLineWidth, Float4 overrideColor, bool useOwnColor,
                        double extraWidth, const CGRect& plotArea, std::vector<GeomVertexGPU>& out);

// The whole gate layer: with haloWidth above 0 first every gate's halo
// (2 · haloWidth wider, white), then every gate in its colour, so no halo
// covers a gate. Elements that are not dictionaries are skipped.
std::vector<GeomVertexGPU> buildGateVertices(const JSONValue::Array& gates, double defaultLineWidth,
                                             double haloWidth, const CGRect& plotArea);

}  // namespace PlotGateBuilder
