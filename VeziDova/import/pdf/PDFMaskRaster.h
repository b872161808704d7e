#pragma once
// Soft-masked fills as bitmaps: a polygon sampled under the non-zero rule, and
// the fill colour laid through a luminosity mask into raw RGBA pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/import/pdf/PDFVecState.h"
#include "geometry2d/CoreGraphics.h"

// W × H bytes, 1 inside the polygon (non-zero winding at pixel-centre rows).
std::vector<uint8_t> rasterizePolygonMask(const std::vector<CGPoint>& points, double originX, double originY,
                                          double scale, int64_t width, int64_t height);

struct SoftMaskedRaster {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
};

struct SoftMaskedFillResult {
    std::optional<SoftMaskedRaster> raster;
    // Set when the fill cannot be rasterised (the caller keeps it as a vector
    // shape); clear with no raster when the mask hides all of it.
    bool cannotRasterize = false;
};

// The budget, when given, pays for the raster's pixels; without enough left
// the fill cannot be rasterised.
SoftMaskedFillResult rasterizeSoftMaskedFill(const std::vector<CGPoint>& points, const CGRect& box, double r,
                                             double g, double b, double opacity, const LumMask& mask,
                                             PDFContentBudget* budget = nullptr);
