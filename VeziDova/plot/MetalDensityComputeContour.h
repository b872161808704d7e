#pragma once
// Contour plots: iso-density lines over the smoothed density grid, drawn as
// flat-coloured quads, and the points of the sparse regions as black dots.
// Grid layout, fractions and plot area are those of the density grid
// (MetalDensityComputeDensity.h). Grid values stand at the centres of their
// cells, so the lines run between the centres of the outermost cells.

#include <cstdint>
#include <span>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "VeziDova/plot/PlotGPUData.h"

namespace MetalDensityCompute {

// The level count comes from the workspace; more levels than this are drawn
// as this many.
inline constexpr int64_t kMaxContourLevels = 32;

// 0.05, 0.15, 0.3, 0.5, 0.7, 0.9.
const std::vector<double>& defaultContourLevels();

// Ascending fractions of the scale maximum: the defaults for 6; otherwise m
// evenly spaced fractions from 0.05 to 0.9, m = count for 3 or more (at most
// kMaxContourLevels), else 2.
std::vector<double> contourLevels(int64_t count);

// Marching squares at each level (density = fraction × scaleMax), six
// vertices per segment, ordered by level, row (bottom up) and column. Colours
// run along the jet ramp from the first level to the last, or black in mono.
// Empty when n < 2, the grid holds fewer than n·n values (n held to
// kMaxGridSize first) or there are no levels.
std::vector<GeomVertexGPU> contourVertices(std::span<const double> grid, int64_t n, double scaleMax,
                                           const PlotGPUData::Area& area, std::span<const double> levels,
                                           float lineWidth, bool mono);

// A black dot, in input order, for each pair whose cell's smoothed value lies
// below the threshold. Empty without pairs or when the grid holds fewer than
// n·n values.
std::vector<PointVertexGPU> contourDotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                               const AxisMap& fy, const PlotGPUData::Area& area, int64_t n,
                                               std::span<const double> grid, double threshold);

// The same dots from each pair's clamped fractions (mapFractions), for a
// contour plot that binned the same fractions: every value is mapped once.
std::vector<PointVertexGPU> contourDotVerticesFromFractions(std::span<const double> tx, std::span<const double> ty,
                                                            const PlotGPUData::Area& area, int64_t n,
                                                            std::span<const double> grid, double threshold);

}  // namespace MetalDensityCompute
