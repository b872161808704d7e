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
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/model/PlotTransform.h"
#include "base/Checked.h"

namespace MetalDensityCompute {

// The finest resolution the plot settings offer: 4 MiB of counts, 8 MiB of
// smoothed values and a 4 MiB image.
inline constexpr int64_t kMaxGridSize = 1024;

// n held to 1…kMaxGridSize.
int64_t usableGridSize(int64_t n);

// One axis transform in a form the per-event loops call without an indirect
// call: PlotTransform::DirectMap over a transform the map holds, so copies
// share it and the map may outlive the transform it was made from. Built once
// per plot (the biexponential table is fetched from the cache then), applied
// once per value from any number of threads. Every value is the transform's
// own toDisp value, bit for bit.
class AxisMap {
public:
    // Maps every value to NaN, which counts as fraction 0.
    AxisMap();

    // Any callable from double to double (PlotTransform::toDisp, a lambda, a
    // function pointer). A function that holds one of the mappings
    // PlotTransform::make builds is called directly, anything else per value.
    // An empty function maps to NaN.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, AxisMap> &&
             !std::is_same_v<std::remove_cvref_t<F>, PlotTransform> &&
             std::is_invocable_r_v<double, const std::remove_cvref_t<F>&, double>) AxisMap(F&& f)
        : AxisMap(holding(std::function<double(double)>(std::forward<F>(f)))) {}

    AxisMap(const PlotTransform& transform);

    // The mapping of PlotTransform::make(name, params, channelMax).toDisp.
    static AxisMap forTransform(std::string_view name, const PlotTransform::Params& params, double channelMax);

    double operator()(double v) const { return direct_(v); }

    // The same value for an event value as stored (a 32-bit float).
    double mapFloat(float f) const { return direct_(static_cast<double>(f)); }

    // operator() over count values; out may be in. The lookups of successive
    // values overlap, which one call per value does not allow.
    void mapMany(const double* in, double* out, size_t count) const { direct_.mapMany(in, out, count); }

    // The transform the map applies.
    const PlotTransform& transform() const { return *transform_; }

private:
    explicit AxisMap(std::shared_ptr<const PlotTransform> transform)
        : transform_(std::move(transform)), direct_(*transform_) {}
    static std::shared_ptr<const PlotTransform> holding(std::function<double(double)> f);

    // Declared before direct_, which refers into it.
    std::shared_ptr<const PlotTransform> transform_;
    PlotTransform::DirectMap direct_;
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

// Storage for building one density grid after another: the count grid, the
// smoothed grid and its blur scratch, the image, and the private grids of the
// split binning pass. Fresh memory is slow to touch the first time (on some
// machines slower than the binning itself), so the plot workers lease these
// from a small pool instead of allocating them per plot. Contents are
// whatever the previous holder left.
struct DensityBuffers {
    CountGrid grid;
    std::vector<double> smoothed;
    std::vector<double> scratch;
    std::vector<uint8_t> rgba;
    // Byte-wide partial count grids, all zero between uses.
    std::vector<std::unique_ptr<uint8_t[]>> partials;
    size_t partialCells = 0;
};

// A lease on a DensityBuffers from a process-wide pool of at most
// kDensityPoolSize, handed back when the lease ends.
inline constexpr size_t kDensityPoolSize = 2;
class DensityBuffersLease {
public:
    DensityBuffersLease();
    ~DensityBuffersLease();
    DensityBuffersLease(const DensityBuffersLease&) = delete;
    DensityBuffersLease& operator=(const DensityBuffersLease&) = delete;
    DensityBuffers& operator*() const { return *buffers_; }
    DensityBuffers* operator->() const { return buffers_.get(); }

private:
    std::unique_ptr<DensityBuffers> buffers_;
};
// Frees the pooled buffers (tests; memory pressure).
void releaseDensityBuffers();

// binCountsInto over the events a selection names: pair k is
// (x[selection[k]], y[selection[k]]), and an index outside either column is
// left out. Without a selection, the first `count` events (held to the
// columns) are the pairs. The partial grids of a split pass come from
// `buffers` (which must not hold `out`). Returns the number of pairs binned;
// the grid equals binCounts over the gathered values exactly.
size_t binSelectedInto(std::span<const float> x, std::span<const float> y, std::span<const int32_t> selection,
                       bool useSelection, size_t count, const AxisMap& fx, const AxisMap& fy, int64_t n, bool byCount,
                       CountGrid& out, DensityBuffers* buffers);

// Each pair's clamped fractions (clampFraction of the mapped values), for
// plots that bin the pairs and then place them: each value is mapped once.
// tx and ty have room for min(x.size(), y.size()) values; they need not be
// initialised (each stretch is first written by the worker that maps it).
void mapFractions(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, double* tx,
                  double* ty);

// binCountsInto over fractions mapFractions made: the same grid and scale.
void binFractionsInto(std::span<const double> tx, std::span<const double> ty, int64_t n, bool byCount, CountGrid& out);

// One dot per pair, in input order. Plain: black. Otherwise coloured by the
// raw count of the pair's cell on the jet ramp.
std::vector<PointVertexGPU> dotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                        const AxisMap& fy, const PlotGPUData::Area& area, int64_t n, double gamma,
                                        bool byCount, bool plain);

// dotVertices over the events a selection names, read where they lie in the
// columns (no gathered copies): pair k is (x[selection[k]], y[selection[k]]),
// and an index outside either column is left out. Without a selection, the
// first `count` events (held to the columns) are the pairs. The records are
// written into out, raw storage with room for one record per pair, each once
// (the colouring of non-plain dots first keeps its fractions in the record's
// unused bytes), by fixed pieces on the pool. Returns the number of dots,
// which equal dotVertices over the gathered values byte for byte.
size_t dotVerticesSelectedInto(std::span<const float> x, std::span<const float> y, std::span<const int32_t> selection,
                               bool useSelection, size_t count, const AxisMap& fx, const AxisMap& fy,
                               const PlotGPUData::Area& area, int64_t n, double gamma, bool byCount, bool plain,
                               std::byte* out);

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
