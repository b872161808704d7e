/*
 * Turns pairs of channel values into triangles for one small log plot. Each finite pair is scaled
 * to axis fractions, and the signs of the two fractions decide its path: equal signs append a dot
 * at once, unequal signs count the event in a bin on the left or bottom edge. The bins become
 * discs only after the whole loop, since a radius depends on the final count, and so the discs lie
 * after all dots in the list.
 */
#include "renderer/CompCellPlot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "VeziDova/fcs/CompMath.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kDot{140 / 255.0f, 140 / 255.0f, 140 / 255.0f, 1};
constexpr Float4 kSelectedDot{0, 0, 0, 1};
constexpr Float4 kAxisDisc{220 / 255.0f, 40 / 255.0f, 40 / 255.0f, 0.82f};

// Bin coordinates are whole pixels of a cell; anything farther out than
// this cannot be a pixel of any window and is not binned.
constexpr double kMaxBinCoordinate = 1e9;

// Two triangles sharing a diagonal, forming a square 1.2 pixels wide centred on the point.
void pushDot(std::vector<GeomVertexGPU>& g, float px, float py, uint32_t packed) {
    g.emplace_back(Float2{px - 0.6f, py - 0.6f}, packed);
    g.emplace_back(Float2{px + 0.6f, py - 0.6f}, packed);
    g.emplace_back(Float2{px + 0.6f, py + 0.6f}, packed);
    g.emplace_back(Float2{px - 0.6f, py - 0.6f}, packed);
    g.emplace_back(Float2{px + 0.6f, py + 0.6f}, packed);
    g.emplace_back(Float2{px - 0.6f, py + 0.6f}, packed);
}

// A NaN fails the comparison too, so the integer casts that follow only see values that fit.
bool binnable(double v) { return std::abs(v) < kMaxBinCoordinate; }

}  // namespace

std::vector<GeomVertexGPU> buildCompCellPlotGeom(std::span<const double> xs, std::span<const double> ys,
                                                 double xTop, double yTop, float w, float h, double dotScale,
                                                 bool highlighted) {
    std::vector<GeomVertexGPU> out;
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return out;
    const uint32_t dot = GeomVertexGPU::packColor(highlighted ? kSelectedDot : kDot);
    const double W = w, H = h;

    // Keyed by (x, y): one disc per pixel position, drawn in a fixed order.
    std::map<std::pair<int64_t, int64_t>, int64_t> bins;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        const double fx = CompMath::logAxisFraction(xs[i], xTop);
        const double fy = CompMath::logAxisFraction(ys[i], yTop);
        if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
        if ((fx > 0) == (fy > 0)) {
            const auto px = static_cast<float>(fx * W);
            // Fractions grow upwards and pixels downwards, hence the flip: with H = 50, a fraction
            // of 0.2 lands at y = 40.
            const auto py = static_cast<float>(H - fy * H);
            if (std::isfinite(px) && std::isfinite(py)) pushDot(out, px, py, dot);
        } else if (fy > 0) {
            // The lower bound is min(0, H) because std::clamp needs low <= high, which a negative
            // height would break with a plain 0.
            const double y = std::round(std::clamp(H - fy * H, std::min(0.0, H), H));
            if (binnable(y)) ++bins[{0, static_cast<int64_t>(y)}];
        } else {
            const double x = std::round(std::clamp(fx * W, std::min(0.0, W), W));
            const double y = std::trunc(H);
            if (binnable(x) && binnable(y)) ++bins[{static_cast<int64_t>(x), static_cast<int64_t>(y)}];
        }
    }

    for (const auto& [where, count] : bins) {
        // The area, not the radius, grows with the count: at dotScale 0.5, 25 events give radius
        // 2.5 and 100 give 5, while a single event is lifted from 0.5 to 1.
        const double r = std::max(1.0, std::sqrt(static_cast<double>(count)) * dotScale);
        appendFilledCircle(out, static_cast<float>(where.first), static_cast<float>(where.second),
                           static_cast<float>(r), kAxisDisc, 24);
    }
    return out;
}
