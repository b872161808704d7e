/*
 * Spreads the template plots of a batch block apart, measures the space they take, and converts
 * between picture resolution and raster scale. templateBlock drives the layout part:
 * resolveOverlaps returns moved copies in input order, offsets compares them with the originals
 * index by index, and those shifts are then applied to the bare frames. The scale functions keep
 * no state and take no part in the layout.
 */
#include "VeziDova/plot/BatchTemplateLayout.h"

#include <algorithm>

namespace BatchTemplateLayout {

namespace {
double centreX(const CGRect& r) { return (r.minX() + r.maxX()) / 2; }
double centreY(const CGRect& r) { return (r.minY() + r.maxY()) / 2; }
}  // namespace

std::vector<CGRect> resolveOverlaps(std::vector<CGRect> rects, double gap, int maxPasses) {
    if (rects.size() < 2 || maxPasses <= 0) return rects;
    // A move can push a rectangle onto one it was already compared with, so the pairs are gone
    // through again until a pass is quiet.
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool moved = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                CGRect& a = rects[i];
                CGRect& b = rects[j];
                double ox = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
                double oy = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
                if (!(ox > 0 && oy > 0)) continue;
                // The shorter overlap picks the axis. With x spans 0 to 10 and 8 to 18, oy = 5 and
                // gap = 3, ox is 2, so the right one moves by 5 and starts at 13. On equal centres
                // b moves.
                if (oy >= ox) {
                    CGRect& mover = centreX(a) > centreX(b) ? a : b;
                    mover.origin.x += ox + gap;
                } else {
                    CGRect& mover = centreY(a) > centreY(b) ? a : b;
                    mover.origin.y += oy + gap;
                }
                moved = true;
            }
        }
        if (!moved) break;
    }
    return rects;
}

std::vector<CGVector> offsets(const std::vector<CGRect>& before, const std::vector<CGRect>& after) {
    std::vector<CGVector> out;
    size_t n = std::min(before.size(), after.size());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back({after[i].minX() - before[i].minX(), after[i].minY() - before[i].minY()});
    return out;
}

Block templateBlock(const std::vector<CGRect>& footprints, const std::vector<CGRect>& frames, double gap) {
    Block block;
    if (footprints.empty()) return block;
    auto separated = resolveOverlaps(footprints, gap, 64);
    block.offsets = offsets(footprints, separated);
    double minX = separated[0].minX(), minY = separated[0].minY();
    double maxX = separated[0].maxX(), maxY = separated[0].maxY();
    for (const auto& r : separated) {
        minX = std::min(minX, r.minX());
        minY = std::min(minY, r.minY());
        maxX = std::max(maxX, r.maxX());
        maxY = std::max(maxY, r.maxY());
    }
    CGPoint origin(minX, minY);
    for (size_t i = 0; i < frames.size() && i < block.offsets.size(); ++i) {
        // A moved frame that reaches past the footprints pulls the origin out, while the size
        // stays that of the footprints.
        origin.x = std::min(origin.x, frames[i].minX() + block.offsets[i].dx);
        origin.y = std::min(origin.y, frames[i].minY() + block.offsets[i].dy);
    }
    block.origin = origin;
    block.size = CGSize(maxX - minX, maxY - minY);
    return block;
}

}  // namespace BatchTemplateLayout

namespace PlotRasterScale {

double exportScale(std::optional<double> targetDpi, bool highResolution, double baseFactor,
                   std::optional<double> layoutDpi) {
    // An explicit resolution wins over the other inputs: with base factor 1, 300 dpi gives about
    // 4.17 and 864 dpi reaches the cap.
    if (targetDpi) return std::min(baseFactor * *targetDpi / 72.0, 12.0);
    if (highResolution) return std::max(std::min(baseFactor * 300.0 / 72.0, 6.0), 1.0);
    if (layoutDpi && *layoutDpi >= 96) return std::min(6.0, 4.0 * *layoutDpi / 96.0);
    return 4;
}

double dpiForScale(double scale, double baseFactor) { return scale * 72.0 / std::max(baseFactor, 0.0001); }

}  // namespace PlotRasterScale
