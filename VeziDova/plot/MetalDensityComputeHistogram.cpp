/*
 * Turns per-bin histogram counts into drawable shapes, either triangle vertices or an outline of
 * points. Counts are first smoothed with a clipped moving average, then scaled to heights in 0…1
 * by one normalising function, and only those heights reach the geometry code. Triangles and
 * outline points both take their positions from the same small placement struct, so a curve lands
 * on the same coordinates in each. Nothing is kept between calls: results are returned, or
 * appended to a vector the caller owns.
 */
#include "VeziDova/plot/MetalDensityComputeHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MetalDensityCompute {

namespace {

constexpr double kSingleHalfWidth = 0.7;
constexpr double kDefaultSeriesHalfWidth = 0.8;
constexpr double kMinSegmentLength = 1e-4;

// Converting a double outside the float range is undefined; a vertex that far
// out is off every surface either way.
float toFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Infinities are caught by these two comparisons. NaN fails both and passes through the cast,
    // which is defined for it.
    if (v > kMax) return std::numeric_limits<float>::max();
    if (v < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}

bool finiteArea(float x0, float y0, float w, float h) {
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(w) && std::isfinite(h);
}

// min(1, value) for a value that a hostile height scale may have made
// negative or NaN: heights always stay in 0…1.
double clampHeight(double value) {
    // Written as a negated comparison so that NaN gives 0; std::min(1.0, NaN) would return 1.0, a
    // full-height bin.
    if (!(value > 0)) return 0;
    return std::min(1.0, value);
}

double maxOf(const HistogramBins& bins) { return *std::max_element(bins.begin(), bins.end()); }

// x of sample j and the bottom edge, in doubles: every output agrees on these.
struct Placement {
    double x0, w, h, yb;
    double x(size_t j) const { return x0 + static_cast<double>(j) / static_cast<double>(kHistogramBins) * w; }
    // y grows downward, so height 0 lies on the bottom edge yb and height 1 on the top edge, yb -
    // h.
    double y(double height) const { return yb - height * h; }
};

}  // namespace

std::vector<double> movingAverage(std::span<const double> values, int64_t radius) {
    if (radius < 1) return {values.begin(), values.end()};
    const size_t n = values.size();
    // A window wider than the array is cut to it at both ends anyway, so
    // capping the radius at n changes no window and bounds the work by n².
    const size_t r = static_cast<uint64_t>(radius) > n ? n : static_cast<size_t>(radius);
    std::vector<double> out(n);
    // Example: {3, 6, 9} with radius 1 gives {4.5, 6, 7.5}, the end windows holding two values
    // instead of three. Empty input never enters the loop, so n - 1 cannot wrap.
    for (size_t i = 0; i < n; ++i) {
        // The indices are unsigned, so the test must come before the subtraction.
        const size_t lo = i >= r ? i - r : 0;
        const size_t hi = std::min(n - 1, i + r);
        double sum = 0;
        for (size_t k = lo; k <= hi; ++k) sum += values[k];
        out[i] = sum / static_cast<double>(hi - lo + 1);
    }
    return out;
}

HistogramBins smoothHistogram(const HistogramBins& counts, int64_t radius) {
    const std::vector<double> smoothed = movingAverage(counts, radius);
    HistogramBins out{};
    // movingAverage returns as many values as it was given, so the copy fills the bins exactly.
    std::copy(smoothed.begin(), smoothed.end(), out.begin());
    return out;
}

std::vector<HistogramBins> normalizeSmoothedHistograms(std::span<const HistogramBins> smoothed, double heightScale,
                                                       std::string_view mode) {
    std::vector<HistogramBins> out;
    if (smoothed.empty()) return out;
    out.reserve(smoothed.size());

    auto scaled = [heightScale](const HistogramBins& s, double divisor) {
        HistogramBins heights{};
        for (size_t j = 0; j < kHistogramBins; ++j) heights[j] = clampHeight(s[j] / divisor * heightScale);
        return heights;
    };

    if (mode == "own-peak") {
        // The floor of 1 keeps an all-zero series from dividing 0 by 0. It also leaves a curve
        // whose smoothed peak is 0.5 at half height (at scale 1) instead of stretching it.
        for (const HistogramBins& s : smoothed) out.push_back(scaled(s, std::max(1.0, maxOf(s))));
        return out;
    }
    if (mode == "area") {
        std::vector<HistogramBins> fractions;
        fractions.reserve(smoothed.size());
        // Starts above zero so that the later division is defined even when every series is empty.
        double peak = 1e-9;
        for (const HistogramBins& s : smoothed) {
            double sum = 0;
            for (double v : s) sum += v;
            HistogramBins f{};
            // A series without events keeps its zero fractions and is drawn flat.
            if (sum > 0) {
                for (size_t j = 0; j < kHistogramBins; ++j) f[j] = s[j] / sum;
            }
            peak = std::max(peak, maxOf(f));
            fractions.push_back(f);
        }
        // A second pass, since the shared peak is known only after all series are seen. With
        // largest fractions 0.1 and 0.05 and a height scale of 1, the curves peak at 1 and 0.5.
        for (const HistogramBins& f : fractions) out.push_back(scaled(f, peak));
        return out;
    }
    double peak = 1;
    for (const HistogramBins& s : smoothed) peak = std::max(peak, maxOf(s));
    for (const HistogramBins& s : smoothed) out.push_back(scaled(s, peak));
    return out;
}

void appendHistogramGeometry(const HistogramBins& heights, float x0, float y0, float w, float h, uint32_t areaColor,
                             uint32_t outlineColor, double halfWidth, std::vector<GeomVertexGPU>& out) {
    if (!finiteArea(x0, y0, w, h)) return;
    // A width that is not a finite positive number would make every outline
    // vertex infinite or NaN.
    if (!(std::isfinite(halfWidth) && halfWidth > 0)) halfWidth = kDefaultSeriesHalfWidth;
    // The bottom edge is summed in doubles, so two large finite floats cannot overflow to
    // infinity.
    const Placement p{x0, w, h, static_cast<double>(y0) + static_cast<double>(h)};
    auto vertex = [](double x, double y, uint32_t color) {
        return GeomVertexGPU(Float2(toFloat(x), toFloat(y)), color);
    };

    // Upper bound of both passes, 2388 vertices; skipped outline segments only leave spare room.
    out.reserve(out.size() + 2 * 6 * (kHistogramBins - 1));
    for (size_t j = 0; j + 1 < kHistogramBins; ++j) {
        const double xa = p.x(j), xb = p.x(j + 1);
        // The local yb is the curve's y at the right sample, while p.yb below is the bottom edge.
        const double ya = p.y(heights[j]), yb = p.y(heights[j + 1]);
        out.push_back(vertex(xa, p.yb, areaColor));
        out.push_back(vertex(xb, p.yb, areaColor));
        out.push_back(vertex(xb, yb, areaColor));
        out.push_back(vertex(xa, p.yb, areaColor));
        out.push_back(vertex(xb, yb, areaColor));
        out.push_back(vertex(xa, ya, areaColor));
    }
    // A separate loop, so that the outline follows the whole area in the vertex order and is not
    // covered by the fill of the next bin.
    for (size_t j = 0; j + 1 < kHistogramBins; ++j) {
        const double ax = p.x(j), ay = p.y(heights[j]);
        const double bx = p.x(j + 1), by = p.y(heights[j + 1]);
        const double dx = bx - ax, dy = by - ay;
        const double len = std::sqrt(dx * dx + dy * dy);
        // Also prevents a division by zero below, and skips a NaN length.
        if (!(len > kMinSegmentLength)) continue;
        // The segment's unit normal times the half width: for dx = 2, dy = 0 and 0.7 the offset is
        // 0 across and 0.7 down, so the quad spans 0.7 px on both sides.
        const double nx = -dy / len * halfWidth, ny = dx / len * halfWidth;
        out.push_back(vertex(ax + nx, ay + ny, outlineColor));
        out.push_back(vertex(ax - nx, ay - ny, outlineColor));
        out.push_back(vertex(bx + nx, by + ny, outlineColor));
        out.push_back(vertex(bx + nx, by + ny, outlineColor));
        out.push_back(vertex(ax - nx, ay - ny, outlineColor));
        out.push_back(vertex(bx - nx, by - ny, outlineColor));
    }
}

std::vector<GeomVertexGPU> histogramVerticesFromSmoothed(const HistogramBins& smoothed, float x0, float y0, float w,
                                                         float h, double heightScale) {
    // A single histogram is its own group: own-peak scaling whatever the plot's mode.
    const HistogramBins heights = normalizeSmoothedHistograms(std::span(&smoothed, 1), heightScale, "own-peak").front();
    std::vector<GeomVertexGPU> out;
    appendHistogramGeometry(heights, x0, y0, w, h, GeomVertexGPU::packColor(kHistogramAreaColor),
                            GeomVertexGPU::packColor(kHistogramOutlineColor), kSingleHalfWidth, out);
    return out;
}

std::vector<GeomVertexGPU> histogramOverlayVerticesFromHeights(std::span<const HistSeries> series,
                                                               std::span<const HistogramBins> heights, float x0,
                                                               float y0, float w, float h) {
    std::vector<GeomVertexGPU> out;
    const size_t n = std::min(series.size(), heights.size());
    for (size_t i = 0; i < n; ++i) {
        const HistSeries& s = series[i];
        const double width = static_cast<double>(s.lineWidth);
        // A line width of 3 gives 1.5.
        const double halfWidth = std::isfinite(width) && width > 0 ? width * 0.5 : kDefaultSeriesHalfWidth;
        appendHistogramGeometry(heights[i], x0, y0, w, h, GeomVertexGPU::packColor(s.fill),
                                GeomVertexGPU::packColor(s.stroke), halfWidth, out);
    }
    return out;
}

std::vector<CGPoint> histogramOutline(const HistogramBins& heights, double x0, double y0, double w, double h) {
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(w) && std::isfinite(h))) return {};
    const Placement p{x0, w, h, y0 + h};
    std::vector<CGPoint> points;
    points.reserve(kHistogramBins + 2);
    points.emplace_back(x0, p.yb);
    for (size_t j = 0; j < kHistogramBins; ++j) points.emplace_back(p.x(j), p.y(heights[j]));
    // Sample 199 stands at 199/200 = 0.995 of the width, so this edge drops vertically. The first
    // point is not repeated at the end.
    points.emplace_back(x0 + 0.995 * w, p.yb);
    return points;
}

}  // namespace MetalDensityCompute
