#pragma once
// Density grids, density images and dot layers of two-dimensional plots,
// computed on the processor from the event values of two channels.
//
// Coordinates: an axis map sends a data value to its axis fraction, which is
// clamped to 0…1 (negative and NaN give 0, above 1 gives 1). The n × n grid
// covers the unit square; cell (ix, iy) holds ix/n ≤ tx < (ix+1)/n (the last
// cell also takes tx = 1), stored row by row with row 0 at the bottom:
// index ix + iy·n. Images are n × n RGBA8 with row 0 at the top, so image row
// r shows grid row n-1-r. A fraction pair (tx, ty) is drawn at
// (x + tx·w, y + (1-ty)·h) of the plot area.
//
// Grid sizes and radii come from workspace files. Every function clamps a grid
// size to 1…kMaxGridSize and reads a grid shorter than n·n as if the missing
// cells were 0 (a longer one only in its first n·n values); callers take the
// size actually used from CountGrid::n. Results never depend on the number of threads: per-event
// work is split over workers, but counts are exact integer sums and every
// floating-point value is computed in the same order as on one thread.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VeziDova/plot/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/PlotTransform.h"
#include "base/Checked.h"

namespace MetalDensityCompute {

// The finest resolution the plot settings offer: 4 MiB of counts, 8 MiB of
// smoothed values and a 4 MiB image.
inline constexpr int64_t kMaxGridSize = 1024;

// n held to 1…kMaxGridSize.
int64_t usableGridSize(int64_t n);

// One axis transform in a form the per-event loops call without an indirect
// call. Built once per plot (the biexponential table is fetched from the cache
// then), applied once per value from any number of threads.
class AxisMap {
public:
    // Maps every value to NaN, which counts as fraction 0.
    AxisMap() = default;

    // Any callable from double to double (PlotTransform::toDisp, a lambda, a
    // function pointer); called per value. An empty function maps to NaN.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, AxisMap> &&
             std::is_invocable_r_v<double, const std::remove_cvref_t<F>&, double>) AxisMap(F&& f)
        : callback_(std::forward<F>(f)) {
        if (callback_) kind_ = Kind::callback;
    }

    // The transform's own callback, called per value; forTransform gives the
    // same values faster.
    AxisMap(const PlotTransform& transform) : AxisMap(transform.toDisp) {}

    // The mapping of PlotTransform::make(name, params, channelMax).toDisp,
    // value for value and bit for bit, without the indirect call.
    static AxisMap forTransform(std::string_view name, const PlotTransform::Params& params, double channelMax);

    double operator()(double v) const {
        switch (kind_) {
            case Kind::linear:
                return (v - a_) / c_;
            case Kind::log: {
                const double kept = std::isnan(v) || v > a_ ? v : a_;
                return (std::log10(kept) - b_) / c_;
            }
            case Kind::biex:
                return biex(v, 0, count_ - 1);
            case Kind::callback:
                return callback_(v);
            case Kind::none:
                break;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    // The same value for an event value as stored (a 32-bit float). On a
    // biexponential axis the float's bits first narrow the table search to a
    // few entries.
    double mapFloat(float f) const {
        if (kind_ != Kind::biex) return (*this)(static_cast<double>(f));
        const uint32_t bucket = floatKey(f) >> (32 - kGuideBits);
        const uint32_t* g = guide_->data();
        return biex(static_cast<double>(f), g[bucket], g[bucket + 1] + 1);
    }

private:
    enum class Kind { none, linear, log, biex, callback };

    // Buckets of the float search guide: the sign, the exponent and the top
    // five mantissa bits, about 3 % of a value per bucket.
    static constexpr int kGuideBits = 14;

    // An order-preserving key of a float's bits (NaN aside).
    static uint32_t floatKey(float f) {
        const uint32_t bits = std::bit_cast<uint32_t>(f);
        return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }
    static float keyFloat(uint32_t key) {
        return std::bit_cast<float>((key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key);
    }
    void buildGuide();

    // FjBiexTable::interpolate followed by the division by the last channel,
    // written with the same expressions so that both give the same bits. The
    // entry at or below v lies in [lo, hi); the table is strictly ascending,
    // so narrowing the range cannot change which entry is found.
    double biex(double v, size_t lo, size_t hi) const {
        const double* xs = xs_;
        const double* ys = ys_;
        const size_t n = count_;
        if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
        if (v <= xs[0]) return fraction(ys[0] + (ys[1] - ys[0]) * (v - xs[0]) / (xs[1] - xs[0]));
        if (v >= xs[n - 1]) {
            return fraction(ys[n - 1] + (ys[n - 1] - ys[n - 2]) * (v - xs[n - 1]) / (xs[n - 1] - xs[n - 2]));
        }
        // Bisection without branches: the last entry of [lo, hi) at or below v.
        const double* base = xs + lo;
        size_t len = hi - lo;
        while (len > 1) {
            const size_t half = len / 2;
            base = base[half] <= v ? base + half : base;
            len -= half;
        }
        const size_t a = static_cast<size_t>(base - xs);
        const size_t b = a + 1;
        return fraction(ys[a] + (ys[b] - ys[a]) * ((v - xs[a]) / (xs[b] - xs[a])));
    }

    // A channel position over the last channel. When that is a power of two
    // (4096 on plot axes) the product with its inverse is the quotient
    // exactly, and cheaper.
    double fraction(double channel) const { return crInverse_ != 0 ? channel * crInverse_ : channel / cr_; }

    Kind kind_ = Kind::none;
    // linear: a = low end, c = span. log: a = low end, b = log10(low end),
    // c = decades spanned.
    double a_ = 0;
    double b_ = 0;
    double c_ = 1;
    // biex: the table's lists, held here, and its last channel.
    std::shared_ptr<const std::vector<double>> tableX_;
    std::shared_ptr<const std::vector<double>> tableY_;
    const double* xs_ = nullptr;
    const double* ys_ = nullptr;
    size_t count_ = 0;
    double cr_ = 1;
    double crInverse_ = 0;
    // biex: for each float bucket, the last table entry at or below the
    // bucket's lowest value (2^kGuideBits + 1 entries, the last one n-2).
    std::shared_ptr<const std::vector<uint32_t>> guide_;
    std::function<double(double)> callback_;
};

// The axis fraction of a mapped value, held to 0…1; NaN gives 0.
inline double clampFraction(double t) {
    if (!(t > 0)) return 0;
    return t < 1 ? t : 1;
}

// The grid column (or row) of a clamped fraction: floor(t·n) held to 0…n-1.
inline int32_t cellOf(double t, int32_t n) { return base::clampToRange(t * n, 0, n - 1, 0); }

// Where a fraction pair is drawn in the plot area (tile pixels, y down).
inline Float2 plotPosition(double tx, double ty, const PlotGPUData::Area& area) {
    return {static_cast<float>(area.x + tx * area.w), static_cast<float>(area.y + (1 - ty) * area.h)};
}

// One coloured dot series; pairs are taken up to the shorter array.
struct PointSeries {
    std::vector<float> x;
    std::vector<float> y;
    Float4 color;
};

struct CountGrid {
    int64_t n = 1;                // cells per side actually used
    std::vector<int32_t> counts;  // n·n
    // The colour-scale maximum of the raw counts (densityScaleMax's rule).
    double scaleMax = 1;
};

// Bins each pair (x[i], y[i]) into the cell of its clamped fractions. A cell
// holds at most 2^31-1 points.
CountGrid binCounts(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, int64_t n,
                    bool byCount);

// max(1, n/64).
double smoothingSigma(int64_t n);

// Three box-blur passes of radius round(sigma) (half away from zero; 1 when
// that is below 2 or not a number).
std::vector<double> smoothCounts(std::span<const int32_t> counts, int64_t n, double sigma);

inline constexpr int64_t kMaxBlurRadius = int64_t{1} << 20;

// One box filter of radius r: a horizontal then a vertical moving mean over
// 2r+1 samples, the edge sample repeating beyond the border. With r or n
// below 1 the grid comes back unchanged. Radii above kMaxBlurRadius act as
// that radius.
std::vector<double> boxBlur(std::span<const double> grid, int64_t n, int64_t r);

// The colour-scale maximum: the largest value (NaN skipped), at least 1; with
// byCount and a positive point count, max(1, peak · pointCount / 5000).
double densityScaleMax(std::span<const double> grid, int64_t pointCount, bool byCount);

// n·n·4 bytes of RGBA8: grey from white (empty) to black (scale maximum) in
// mono, otherwise the jet ramp faded into white below 5 % of the maximum.
std::vector<uint8_t> densityRGBA(std::span<const double> grid, int64_t n, double scaleMax, double gamma, bool mono);

// The same steps into buffers the caller keeps (the plot workers build one
// density after another): vectors are resized, never shrunk, so the pages of
// earlier builds are reused. The inputs must not be the outputs.
void binCountsInto(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, int64_t n,
                   bool byCount, CountGrid& out);
void smoothCountsInto(std::span<const int32_t> counts, int64_t n, double sigma, std::vector<double>& out,
                      std::vector<double>& scratch);
void densityRGBAInto(std::span<const double> grid, int64_t n, double scaleMax, double gamma, bool mono,
                     std::vector<uint8_t>& rgba);

// One dot per pair, in input order. Plain: black. Otherwise coloured by the
// raw count of the pair's cell on the jet ramp.
std::vector<PointVertexGPU> dotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                        const AxisMap& fy, const PlotGPUData::Area& area, int64_t n, double gamma,
                                        bool byCount, bool plain);

// The dots of every series in its colour, series after series.
std::vector<PointVertexGPU> seriesDotVertices(std::span<const PointSeries> series, const AxisMap& fx, const AxisMap& fy,
                                              const PlotGPUData::Area& area);

// The raw counts on the jet ramp; empty cells stay white.
std::vector<uint8_t> countsToRGBA(std::span<const int32_t> counts, int64_t n, double peak, double gamma);

// binCounts, then countsToRGBA with its scale maximum.
std::vector<uint8_t> countDensityRGBA(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                      const AxisMap& fy, int64_t n, double gamma, bool byCount);

// The jet colour of one count, packed R + G·256 + B·65536.
uint32_t countColor(double count, double peak, double gamma);

// The jet ramp at t (0 dark blue … 1 dark red), packed like countColor.
uint32_t jetColor(double t);

// Consecutive little-endian 32-bit floats of strict Base64 text; a trailing
// partial float is dropped; empty when the text is not Base64.
std::vector<float> floatsFromBase64(std::string_view text);

}  // namespace MetalDensityCompute
