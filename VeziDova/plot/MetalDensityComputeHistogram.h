#pragma once
// Histograms of one channel: counting into 200 bins, the moving-average
// smoothing, the normalisation that every histogram output shares (the GPU
// tiles, vector export, SVG and PPTX all draw the heights it returns), and the
// triangle geometry of a single histogram and of an overlay.
//
// Every transform result goes through the same clamping: a negative or NaN
// axis fraction counts into bin 0, anything from 0.999 up into bin 199. The
// transform is a template parameter so the per-value call can be inlined: the
// counting pass is the only work that grows with the number of events. A
// PlotTransform or a std::function may be passed as well.
//
// Heights are fractions of the plot height in 0…1; height j stands at
// x0 + j / 200 · w, so a curve spans x0 … x0 + 0.995 · w. The plot area is in
// tile pixels with y downward; its bottom edge is y0 + h.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/model/PlotTransform.h"
#include "geometry2d/CoreGraphics.h"

namespace MetalDensityCompute {

inline constexpr size_t kHistogramBins = 200;
// Counts, smoothed counts or heights: one value per bin.
using HistogramBins = std::array<double, kHistogramBins>;

// One series of an overlay.
struct HistSeries {
    std::vector<float> x;  // the channel values of the series' events
    Float4 fill;           // colour of the area
    Float4 stroke;         // colour of the outline
    float lineWidth = 0;   // outline width in pixels; 0 or less (or not finite): 1.6

    bool operator==(const HistSeries&) const = default;
};

// The colours of a single histogram: (47, 111, 237), the area at alpha 0.3.
inline constexpr Float4 kHistogramAreaColor{47.0f / 255.0f, 111.0f / 255.0f, 237.0f / 255.0f, 0.3f};
inline constexpr Float4 kHistogramOutlineColor{47.0f / 255.0f, 111.0f / 255.0f, 237.0f / 255.0f, 1.0f};

// Value i becomes the mean of the values at i − r … i + r that exist (the
// window is cut at both ends and divided by what it holds). A radius below 1
// returns the input. Each window is summed in index order; a radius past the
// length is cut to it, which leaves every window as it was.
std::vector<double> movingAverage(std::span<const double> values, int64_t radius);

// The bin of one axis fraction.
inline size_t histogramBin(double t) {
    // NaN fails the comparison and lands in bin 0 with the negatives; the cap
    // puts t = 1 (and +∞) into the last bin.
    if (!(t >= 0)) return 0;
    return static_cast<size_t>((t < 0.999 ? t : 0.999) * static_cast<double>(kHistogramBins));
}

namespace detail {
template <class Transform>
double applyTransform(const Transform& transform, double v) {
    if constexpr (std::is_same_v<Transform, PlotTransform>) {
        return transform.toDisp(v);
    } else {
        return transform(v);
    }
}

// An empty function object cannot be called; its values count as NaN.
template <class Transform>
bool isCallable(const Transform& transform) {
    if constexpr (std::is_same_v<Transform, PlotTransform>) {
        return static_cast<bool>(transform.toDisp);
    } else if constexpr (std::is_same_v<Transform, std::function<double(double)>>) {
        return static_cast<bool>(transform);
    } else {
        return true;
    }
}
}  // namespace detail

// Raw counts of the values in one pass.
template <class Transform>
HistogramBins histogramCounts(std::span<const float> values, const Transform& transform) {
    // Whole-number counts in 64 bits: exact, and converted to doubles once.
    std::array<uint64_t, kHistogramBins> counts{};
    if (!detail::isCallable(transform)) {
        counts[0] = values.size();
    } else if constexpr (requires(const Transform& t) {
                             { typename Transform::DirectMap(t)(0.0) } -> std::convertible_to<double>;
                         }) {
        // A transform that offers its mapping without the type-erased call
        // (with the same results) is counted through that.
        const typename Transform::DirectMap map(transform);
        for (const float v : values) ++counts[histogramBin(map(static_cast<double>(v)))];
    } else {
        for (const float v : values) ++counts[histogramBin(detail::applyTransform(transform, static_cast<double>(v)))];
    }
    HistogramBins bins{};
    for (size_t b = 0; b < kHistogramBins; ++b) bins[b] = static_cast<double>(counts[b]);
    return bins;
}

// movingAverage over the bins.
HistogramBins smoothHistogram(const HistogramBins& counts, int64_t radius);

// Counting followed by smoothing, as every histogram output does it.
template <class Transform>
HistogramBins smoothedHistogram(std::span<const float> values, const Transform& transform, int64_t radius) {
    return smoothHistogram(histogramCounts(values, transform), radius);
}

// The second half of normalizeHistograms: heights from smoothed counts.
// "own-peak" divides each series by max(1, its peak); "area" first turns each
// series into fractions of its own sum, then divides all by max(1e-9, the
// largest fraction); any other mode ("group-peak") divides all by max(1, the
// largest count of any series). Height = min(1, value / divisor · heightScale),
// and never below 0 or NaN, whatever heightScale is.
std::vector<HistogramBins> normalizeSmoothedHistograms(std::span<const HistogramBins> smoothed, double heightScale,
                                                       std::string_view mode);

// 200 heights per series, in series order; an empty list gives an empty list.
template <class Transform>
std::vector<HistogramBins> normalizeHistograms(std::span<const std::vector<float>> series, const Transform& transform,
                                               double heightScale, std::string_view mode, int64_t radius) {
    std::vector<HistogramBins> smoothed;
    smoothed.reserve(series.size());
    for (const std::vector<float>& values : series) smoothed.push_back(smoothedHistogram(values, transform, radius));
    return normalizeSmoothedHistograms(smoothed, heightScale, mode);
}

// ---- geometry from heights ---------------------------------------------------
// A plot area that is not finite gives no geometry at all.

// Appends the area under one curve (199 × 6 vertices) and then its outline
// as quads of the given half width (segments no longer than 1e-4 px are
// left out).
void appendHistogramGeometry(const HistogramBins& heights, float x0, float y0, float w, float h, uint32_t areaColor,
                             uint32_t outlineColor, double halfWidth, std::vector<GeomVertexGPU>& out);

// The single histogram from its smoothed counts: always scaled to its own peak.
std::vector<GeomVertexGPU> histogramVerticesFromSmoothed(const HistogramBins& smoothed, float x0, float y0, float w,
                                                         float h, double heightScale);

// Per series its area in `fill`, then its outline in `stroke`; heights[i]
// belongs to series[i] (pairs are taken up to the shorter list).
std::vector<GeomVertexGPU> histogramOverlayVerticesFromHeights(std::span<const HistSeries> series,
                                                               std::span<const HistogramBins> heights, float x0,
                                                               float y0, float w, float h);

// The closed outline of one curve, 202 points: the bottom-left corner, the
// 200 heights, and back down to the bottom edge below the last one.
std::vector<CGPoint> histogramOutline(const HistogramBins& heights, double x0, double y0, double w, double h);

// ---- the histogram entry points ------------------------------------------------

// One histogram of the values: 1,194 area vertices, then up to 1,194
// outline vertices 1.4 px wide, in the fixed colours above.
template <class Transform>
std::vector<GeomVertexGPU> histogramVertices(std::span<const float> values, const Transform& transform, float x0,
                                             float y0, float w, float h, double heightScale, int64_t radius) {
    return histogramVerticesFromSmoothed(smoothedHistogram(values, transform, radius), x0, y0, w, h, heightScale);
}

namespace detail {
template <class Transform>
std::vector<HistogramBins> seriesHeights(std::span<const HistSeries> series, const Transform& transform,
                                         double heightScale, std::string_view mode, int64_t radius) {
    std::vector<HistogramBins> smoothed;
    smoothed.reserve(series.size());
    for (const HistSeries& s : series) smoothed.push_back(smoothedHistogram(s.x, transform, radius));
    return normalizeSmoothedHistograms(smoothed, heightScale, mode);
}
}  // namespace detail

// An overlay: the series normalised against each other by mode, later series
// drawn over earlier ones.
template <class Transform>
std::vector<GeomVertexGPU> histogramOverlayVertices(std::span<const HistSeries> series, const Transform& transform,
                                                    float x0, float y0, float w, float h, double heightScale,
                                                    std::string_view mode, int64_t radius) {
    const std::vector<HistogramBins> heights = detail::seriesHeights(series, transform, heightScale, mode, radius);
    return histogramOverlayVerticesFromHeights(series, heights, x0, y0, w, h);
}

// One closed 202-point outline per series, normalised as for an overlay.
template <class Transform>
std::vector<std::vector<CGPoint>> histogramOutlinePaths(std::span<const HistSeries> series, const Transform& transform,
                                                        float x0, float y0, float w, float h, double heightScale,
                                                        std::string_view mode, int64_t radius) {
    const std::vector<HistogramBins> heights = detail::seriesHeights(series, transform, heightScale, mode, radius);
    std::vector<std::vector<CGPoint>> paths;
    paths.reserve(heights.size());
    for (const HistogramBins& hs : heights) {
        std::vector<CGPoint> outline = histogramOutline(hs, x0, y0, w, h);
        if (outline.empty()) return {};
        paths.push_back(std::move(outline));
    }
    return paths;
}

}  // namespace MetalDensityCompute
