#pragma once
// The block of template plots that batch layouts repeat per sample, and the
// raster scale of a plot exported as a picture.

#include <optional>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace BatchTemplateLayout {

struct Block {
    CGPoint origin;
    CGSize size;
    std::vector<CGVector> offsets;  // per plot, what the overlap removal moved
};

// Frame of a template plot whose width or height is unset.
inline constexpr double kDefaultFrameWidth = 220;
inline constexpr double kDefaultFrameHeight = 230;

// Pushes overlapping rectangles right or down, pair by pair, until a pass
// moves nothing or maxPasses passes are done.
std::vector<CGRect> resolveOverlaps(std::vector<CGRect> rects, double gap, int maxPasses);

std::vector<CGVector> offsets(const std::vector<CGRect>& before, const std::vector<CGRect>& after);

// footprints enclose each plot with its labels; frames are the plots' own
// rectangles in the same order.
Block templateBlock(const std::vector<CGRect>& footprints, const std::vector<CGRect>& frames, double gap);

}  // namespace BatchTemplateLayout

namespace PlotRasterScale {

double exportScale(std::optional<double> targetDpi, bool highResolution, double baseFactor,
                   std::optional<double> layoutDpi);

double dpiForScale(double scale, double baseFactor);

}  // namespace PlotRasterScale
