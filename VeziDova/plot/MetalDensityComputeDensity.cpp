#include "VeziDova/plot/MetalDensityComputeDensity.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "VeziDova/plot/FjBiexTable.h"
#include "base/Base64.h"
#include "base/Dispatch.h"

namespace MetalDensityCompute {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Events per task of a split loop; shorter loops run on the calling thread.
// Fixed, so the split does not follow the number of threads.
constexpr size_t kEventChunk = 65536;
// Grid cells per task of a split grid pass.
constexpr int64_t kCellsPerTask = 16384;

// Runs body(begin, end) over [0, count) in pieces of `chunk`, on the pool when
// there is more than one piece.
template <class Body>
void forEachPiece(size_t count, size_t chunk, const Body& body) {
    if (count == 0) return;
    if (count <= chunk) {
        body(size_t{0}, count);
        return;
    }
    const size_t pieces = (count - 1) / chunk + 1;
    base::concurrentFor(pieces, [&](size_t k) {
        const size_t begin = k * chunk;
        body(begin, std::min(begin + chunk, count));
    });
}

// Runs body(firstRow, endRow) over the rows of an n-row grid.
template <class Body>
void forEachRowBand(int64_t n, const Body& body) {
    const size_t rowsPerTask = static_cast<size_t>(std::max<int64_t>(1, kCellsPerTask / n));
    forEachPiece(static_cast<size_t>(n), rowsPerTask,
                 [&](size_t begin, size_t end) { body(static_cast<int64_t>(begin), static_cast<int64_t>(end)); });
}

// A byte from a value meant to lie in 0…255: rounded half away from zero,
// clamped, NaN 0.
uint8_t toByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::round(v));
}

// c(v) of the jet ramp: 0 below 0 and for NaN, 1 from 1 on.
double rampChannel(double v) {
    if (!(v >= 0)) return 0;
    return v < 1 ? v : 1;
}

struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

Rgb8 jetBytes(double t) {
    return {toByte(rampChannel(1.5 - std::abs(4 * t - 3)) * 255), toByte(rampChannel(1.5 - std::abs(4 * t - 2)) * 255),
            toByte(rampChannel(1.5 - std::abs(4 * t - 1)) * 255)};
}

uint32_t pack(Rgb8 c) { return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16; }

Float4 unitColor(Rgb8 c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f, 1.0f};
}

// The jet-ramp bytes of a raw count against the peak count.
Rgb8 countBytes(double count, double peak, double gamma) {
    const double q = peak > 1 ? (count - 1) / (peak - 1) : 0;
    return jetBytes(std::pow(clampFraction(q), gamma));
}

double scaleFromPeak(double peak, size_t pointCount, bool byCount) {
    if (byCount && pointCount > 0) return std::max(1.0, peak * static_cast<double>(pointCount) / 5000);
    return peak;
}

size_t pairCount(std::span<const float> x, std::span<const float> y) { return std::min(x.size(), y.size()); }

// The value of cell i of a grid that may be shorter than n·n.
template <class T>
double cellValue(std::span<const T> grid, size_t i) {
    return i < grid.size() ? static_cast<double>(grid[i]) : 0.0;
}

// Private byte-wide count grids for the tasks of a split binning pass. Workers
// that add into one shared grid fight over its cache lines (measured: three
// times the processor time of the counting itself), so each running task
// counts into a grid of its own, and a cell that reaches 255 moves its count
// to the shared grid at once. Grids are handed from task to task, so there
// are only as many as tasks ran at the same time; bytes keep them a quarter
// of the size of the shared grid.
class PartialGrids {
public:
    explicit PartialGrids(size_t cells) : cells_(cells) {}

    uint8_t* acquire() {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            uint8_t* grid = idle_.back();
            idle_.pop_back();
            return grid;
        }
        grids_.push_back(std::make_unique<uint8_t[]>(cells_));
        return grids_.back().get();
    }

    void release(uint8_t* grid) {
        std::lock_guard lock(mutex_);
        idle_.push_back(grid);
    }

    // Adds every private grid into counts, cell range by cell range.
    void addInto(int32_t* counts) {
        constexpr size_t kCellsPerMergeTask = 65536;
        forEachPiece(cells_, kCellsPerMergeTask, [&](size_t begin, size_t end) {
            for (const auto& grid : grids_) {
                const uint8_t* part = grid.get();
                for (size_t c = begin; c < end; ++c) counts[c] += part[c];
            }
        });
    }

private:
    const size_t cells_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<uint8_t[]>> grids_;
    std::vector<uint8_t*> idle_;
};

// Bins pairs [begin, end) into the grid. With keepX/keepY set, each pair's
// clamped fractions are stored there as 32-bit floats. The cells of a batch
// are found first and counted afterwards, so that the cache misses of the
// counting overlap instead of stalling each event's mapping.
template <class Add>
void binPairs(const float* x, const float* y, size_t begin, size_t end, const AxisMap& fx, const AxisMap& fy, int32_t n,
              float* keepX, float* keepY, Add&& add) {
    constexpr size_t kBatch = 256;
    uint32_t cells[kBatch];
    for (size_t first = begin; first < end; first += kBatch) {
        const size_t count = std::min(kBatch, end - first);
        for (size_t k = 0; k < count; ++k) {
            const size_t i = first + k;
            const double tx = clampFraction(fx.mapFloat(x[i]));
            const double ty = clampFraction(fy.mapFloat(y[i]));
            if (keepX) {
                keepX[i] = static_cast<float>(tx);
                keepY[i] = static_cast<float>(ty);
            }
            cells[k] =
                static_cast<uint32_t>(cellOf(tx, n)) + static_cast<uint32_t>(cellOf(ty, n)) * static_cast<uint32_t>(n);
        }
        for (size_t k = 0; k < count; ++k) add(cells[k]);
    }
}

// Counts the first `pairs` pairs into `counts` (n·n zeros on entry).
void binInto(std::vector<int32_t>& counts, const float* x, const float* y, size_t pairs, const AxisMap& fx,
             const AxisMap& fy, int32_t n, float* keepX, float* keepY) {
    int32_t* grid = counts.data();
    // The split pass adds without saturating, which is safe while no cell can
    // exceed the number of pairs.
    const bool split = pairs > kEventChunk && pairs <= static_cast<size_t>(INT32_MAX);
    if (!split) {
        binPairs(x, y, 0, pairs, fx, fy, n, keepX, keepY, [grid](uint32_t c) {
            if (grid[c] != INT32_MAX) ++grid[c];
        });
        return;
    }
    PartialGrids partials(counts.size());
    forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
        uint8_t* part = partials.acquire();
        struct Release {
            PartialGrids& pool;
            uint8_t* grid;
            ~Release() { pool.release(grid); }
        } release{partials, part};
        binPairs(x, y, begin, end, fx, fy, n, keepX, keepY, [part, grid](uint32_t c) {
            if (++part[c] == 255) {
                std::atomic_ref<int32_t>(grid[c]).fetch_add(255, std::memory_order_relaxed);
                part[c] = 0;
            }
        });
    });
    partials.addInto(grid);
}

int32_t peakCount(std::span<const int32_t> counts) {
    int32_t peak = 0;
    for (int32_t c : counts) peak = std::max(peak, c);
    return peak;
}

// The grid held to exactly n·n cells as doubles.
std::vector<double> heldGrid(std::span<const double> grid, int64_t n) {
    const size_t cells = static_cast<size_t>(n * n);
    std::vector<double> out(cells);
    const size_t copied = std::min(cells, grid.size());
    std::copy(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(copied), out.begin());
    return out;
}

int64_t radiusForSigma(double sigma) {
    const std::optional<int64_t> rounded = base::roundToInt64(sigma);
    if (!rounded) return sigma > 0 ? kMaxBlurRadius : 1;
    if (*rounded < 2) return 1;
    return std::min(*rounded, kMaxBlurRadius);
}

// The moving sum of the 2r+1 samples around sample 0, the edge samples
// repeating: r+1 copies of the first sample, the next r samples, and beyond
// the end copies of the last.
double windowStart(const double* s, ptrdiff_t stride, int64_t n, int64_t r) {
    double sum = s[0] * static_cast<double>(r + 1);
    const int64_t inside = std::min(r, n - 1);
    for (int64_t k = 1; k <= inside; ++k) sum += s[k * stride];
    if (r > n - 1) sum += s[(n - 1) * stride] * static_cast<double>(r - (n - 1));
    return sum;
}

// One horizontal box pass over rows [firstRow, endRow).
void blurRows(const double* in, double* out, int64_t n, int64_t r, int64_t firstRow, int64_t endRow) {
    const double width = static_cast<double>(2 * r + 1);
    for (int64_t row = firstRow; row < endRow; ++row) {
        const double* s = in + row * n;
        double* d = out + row * n;
        double sum = windowStart(s, 1, n, r);
        for (int64_t j = 0; j < n; ++j) {
            d[j] = sum / width;
            sum += s[std::min(j + r + 1, n - 1)];
            sum -= s[std::max(j - r, int64_t{0})];
        }
    }
}

// One vertical box pass over columns [firstCol, endCol). It walks the grid row
// by row with one running sum per column, which is the arithmetic of a
// column-by-column walk in a cache-friendly order.
void blurColumns(const double* in, double* out, int64_t n, int64_t r, int64_t firstCol, int64_t endCol) {
    const double width = static_cast<double>(2 * r + 1);
    std::vector<double> sums(static_cast<size_t>(endCol - firstCol));
    for (int64_t c = firstCol; c < endCol; ++c) sums[static_cast<size_t>(c - firstCol)] = windowStart(in + c, n, n, r);
    for (int64_t j = 0; j < n; ++j) {
        double* d = out + j * n;
        const double* add = in + std::min(j + r + 1, n - 1) * n;
        const double* sub = in + std::max(j - r, int64_t{0}) * n;
        for (int64_t c = firstCol; c < endCol; ++c) {
            double& sum = sums[static_cast<size_t>(c - firstCol)];
            d[c] = sum / width;
            sum += add[c];
            sum -= sub[c];
        }
    }
}

// One box filter from `grid` into `scratch` and back; both hold n·n values.
void blurInPlace(std::vector<double>& grid, std::vector<double>& scratch, int64_t n, int64_t r) {
    forEachRowBand(n, [&](int64_t a, int64_t b) { blurRows(grid.data(), scratch.data(), n, r, a, b); });
    // Columns in blocks of 64 keep each task's running sums and rows in cache.
    constexpr int64_t kColumnBlock = 64;
    const size_t blocks = static_cast<size_t>((n - 1) / kColumnBlock + 1);
    const size_t blocksPerTask = static_cast<size_t>(std::max<int64_t>(1, kCellsPerTask / (n * kColumnBlock)));
    forEachPiece(blocks, blocksPerTask, [&](size_t first, size_t end) {
        for (size_t k = first; k < end; ++k) {
            const int64_t c0 = static_cast<int64_t>(k) * kColumnBlock;
            blurColumns(scratch.data(), grid.data(), n, r, c0, std::min(c0 + kColumnBlock, n));
        }
    });
}

}  // namespace

int64_t usableGridSize(int64_t n) { return std::clamp<int64_t>(n, 1, kMaxGridSize); }

AxisMap::AxisMap() : AxisMap(holding({})) {}

AxisMap::AxisMap(const PlotTransform& transform) : AxisMap(std::make_shared<const PlotTransform>(transform)) {}

std::shared_ptr<const PlotTransform> AxisMap::holding(std::function<double(double)> f) {
    // A low end of NaN makes the linear mapping NaN for every value, and keeps
    // even the empty map on the direct path.
    if (!f) return std::make_shared<const PlotTransform>(PlotTransform{PlotTransform::LinearMap{kNaN, 1}});
    return std::make_shared<const PlotTransform>(PlotTransform{std::move(f)});
}

AxisMap AxisMap::forTransform(std::string_view name, const PlotTransform::Params& params, double channelMax) {
    return AxisMap(std::make_shared<const PlotTransform>(PlotTransform::make(name, params, channelMax)));
}

void binCountsInto(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, int64_t n,
                   bool byCount, CountGrid& out) {
    out.n = usableGridSize(n);
    out.counts.assign(static_cast<size_t>(out.n * out.n), 0);
    const size_t pairs = pairCount(x, y);
    binInto(out.counts, x.data(), y.data(), pairs, fx, fy, static_cast<int32_t>(out.n), nullptr, nullptr);
    const double peak = std::max(1.0, static_cast<double>(peakCount(out.counts)));
    out.scaleMax = scaleFromPeak(peak, pairs, byCount);
}

CountGrid binCounts(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, int64_t n,
                    bool byCount) {
    CountGrid grid;
    binCountsInto(x, y, fx, fy, n, byCount, grid);
    return grid;
}

double smoothingSigma(int64_t n) { return std::max(1.0, static_cast<double>(n) / 64); }

void smoothCountsInto(std::span<const int32_t> counts, int64_t n, double sigma, std::vector<double>& out,
                      std::vector<double>& scratch) {
    n = usableGridSize(n);
    out.resize(static_cast<size_t>(n * n));
    scratch.resize(out.size());
    forEachRowBand(n, [&](int64_t a, int64_t b) {
        for (size_t i = static_cast<size_t>(a * n), end = static_cast<size_t>(b * n); i < end; ++i) {
            out[i] = cellValue(counts, i);
        }
    });
    const int64_t r = radiusForSigma(sigma);
    for (int pass = 0; pass < 3; ++pass) blurInPlace(out, scratch, n, r);
}

std::vector<double> smoothCounts(std::span<const int32_t> counts, int64_t n, double sigma) {
    std::vector<double> grid;
    std::vector<double> scratch;
    smoothCountsInto(counts, n, sigma, grid, scratch);
    return grid;
}

std::vector<double> boxBlur(std::span<const double> grid, int64_t n, int64_t r) {
    if (r < 1 || n < 1) return {grid.begin(), grid.end()};
    n = usableGridSize(n);
    r = std::min(r, kMaxBlurRadius);
    std::vector<double> out = heldGrid(grid, n);
    std::vector<double> scratch(out.size());
    blurInPlace(out, scratch, n, r);
    return out;
}

double densityScaleMax(std::span<const double> grid, int64_t pointCount, bool byCount) {
    double peak = 1;
    for (double v : grid) {
        if (v > peak) peak = v;
    }
    return scaleFromPeak(peak, pointCount > 0 ? static_cast<size_t>(pointCount) : 0, byCount);
}

void densityRGBAInto(std::span<const double> grid, int64_t n, double scaleMax, double gamma, bool mono,
                     std::vector<uint8_t>& rgba) {
    n = usableGridSize(n);
    // Every byte is written below.
    rgba.resize(static_cast<size_t>(n * n * 4));
    const double s = scaleMax > 0 ? scaleMax : 1;
    forEachRowBand(n, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t r = firstRow; r < endRow; ++r) {
            uint8_t* px = rgba.data() + r * n * 4;
            const size_t gridRow = static_cast<size_t>((n - 1 - r) * n);
            for (int64_t c = 0; c < n; ++c, px += 4) {
                const double h = clampFraction(cellValue(grid, gridRow + static_cast<size_t>(c)) / s);
                // pow(0, gamma) is exactly 0 for any positive gamma; empty
                // cells are most of a sparse plot.
                const double l = h == 0 && gamma > 0 ? 0.0 : std::pow(h, gamma);
                if (mono) {
                    const uint8_t g = toByte((1 - l) * 255);
                    px[0] = px[1] = px[2] = g;
                } else {
                    const Rgb8 ramp = jetBytes(l);
                    // Faint cells fade into the white background.
                    const double k = std::min(h / 0.05, 1.0);
                    px[0] = toByte(ramp.r * k + (1 - k) * 255);
                    px[1] = toByte(ramp.g * k + (1 - k) * 255);
                    px[2] = toByte(ramp.b * k + (1 - k) * 255);
                }
                px[3] = 255;
            }
        }
    });
}

std::vector<uint8_t> densityRGBA(std::span<const double> grid, int64_t n, double scaleMax, double gamma, bool mono) {
    std::vector<uint8_t> rgba;
    densityRGBAInto(grid, n, scaleMax, gamma, mono, rgba);
    return rgba;
}

std::vector<PointVertexGPU> dotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                        const AxisMap& fy, const PlotGPUData::Area& area, int64_t n, double gamma,
                                        bool byCount, bool plain) {
    const size_t pairs = pairCount(x, y);
    std::vector<PointVertexGPU> dots(pairs);
    if (pairs == 0) return dots;
    if (plain) {
        const Float4 black{0, 0, 0, 1};
        forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const double tx = clampFraction(fx.mapFloat(x[i]));
                const double ty = clampFraction(fy.mapFloat(y[i]));
                dots[i] = PointVertexGPU(plotPosition(tx, ty, area), black);
            }
        });
        return dots;
    }
    // The transforms run once per value: the binning pass keeps the clamped
    // fractions, and the colouring pass places and colours from them.
    n = usableGridSize(n);
    const int32_t cells = static_cast<int32_t>(n);
    std::vector<int32_t> counts(static_cast<size_t>(n * n), 0);
    std::vector<float> keptX(pairs);
    std::vector<float> keptY(pairs);
    binInto(counts, x.data(), y.data(), pairs, fx, fy, cells, keptX.data(), keptY.data());
    double peak = std::max(1.0, static_cast<double>(peakCount(counts)));
    if (byCount) peak = std::max(1.0, peak * static_cast<double>(pairs) / 5000);
    forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const double tx = keptX[i];
            const double ty = keptY[i];
            const int32_t count = counts[static_cast<size_t>(cellOf(tx, cells)) +
                                         static_cast<size_t>(cellOf(ty, cells)) * static_cast<size_t>(cells)];
            dots[i] = PointVertexGPU(plotPosition(tx, ty, area), unitColor(countBytes(count, peak, gamma)));
        }
    });
    return dots;
}

std::vector<PointVertexGPU> seriesDotVertices(std::span<const PointSeries> series, const AxisMap& fx, const AxisMap& fy,
                                              const PlotGPUData::Area& area) {
    size_t total = 0;
    for (const PointSeries& s : series) total += pairCount(s.x, s.y);
    std::vector<PointVertexGPU> dots(total);
    size_t offset = 0;
    for (const PointSeries& s : series) {
        const size_t pairs = pairCount(s.x, s.y);
        PointVertexGPU* out = dots.data() + offset;
            forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const double tx = clampFraction(fx.mapFloat(s.x[i]));
                const double ty = clampFraction(fy.mapFloat(s.y[i]));
                out[i] = PointVertexGPU(plotPosition(tx, ty, area), s.color);
            }
        });
        offset += pairs;
    }
    return dots;
}

std::vector<uint8_t> countsToRGBA(std::span<const int32_t> counts, int64_t n, double peak, double gamma) {
    n = usableGridSize(n);
    std::vector<uint8_t> rgba(static_cast<size_t>(n * n * 4), 255);
    forEachRowBand(n, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t r = firstRow; r < endRow; ++r) {
            uint8_t* px = rgba.data() + r * n * 4;
            const size_t gridRow = static_cast<size_t>((n - 1 - r) * n);
            for (int64_t c = 0; c < n; ++c, px += 4) {
                const double count = cellValue(counts, gridRow + static_cast<size_t>(c));
                if (!(count > 0)) continue;
                const Rgb8 ramp = countBytes(count, peak, gamma);
                px[0] = ramp.r;
                px[1] = ramp.g;
                px[2] = ramp.b;
            }
        }
    });
    return rgba;
}

std::vector<uint8_t> countDensityRGBA(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                      const AxisMap& fy, int64_t n, double gamma, bool byCount) {
    const CountGrid grid = binCounts(x, y, fx, fy, n, byCount);
    return countsToRGBA(grid.counts, grid.n, grid.scaleMax, gamma);
}

uint32_t countColor(double count, double peak, double gamma) { return pack(countBytes(count, peak, gamma)); }

uint32_t jetColor(double t) { return pack(jetBytes(t)); }

std::vector<float> floatsFromBase64(std::string_view text) {
    const std::optional<std::vector<uint8_t>> bytes = base::base64Decode(text);
    if (!bytes) return {};
    std::vector<float> values(bytes->size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t* b = bytes->data() + i * 4;
        const uint32_t bits = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        values[i] = std::bit_cast<float>(bits);
    }
    return values;
}

}  // namespace MetalDensityCompute
