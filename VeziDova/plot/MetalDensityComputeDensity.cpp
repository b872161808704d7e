#include "VeziDova/plot/MetalDensityComputeDensity.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "VeziDova/model/FjBiexTable.h"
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
// of the size of the shared grid. The grids live in `store` (zero between
// uses), which a DensityBuffers lease may keep from one plot to the next.
class PartialGrids {
public:
    PartialGrids(std::vector<std::unique_ptr<uint8_t[]>>& store, size_t cells) : store_(store), cells_(cells) {}

    uint8_t* acquire() {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            uint8_t* grid = idle_.back();
            idle_.pop_back();
            return grid;
        }
        if (used_ == store_.size()) store_.push_back(std::make_unique<uint8_t[]>(cells_));
        return store_[used_++].get();
    }

    void release(uint8_t* grid) {
        std::lock_guard lock(mutex_);
        idle_.push_back(grid);
    }

    // Adds every grid used into counts, cell range by cell range, and clears
    // it for the next pass.
    void addInto(int32_t* counts) {
        constexpr size_t kCellsPerMergeTask = 65536;
        forEachPiece(cells_, kCellsPerMergeTask, [&](size_t begin, size_t end) {
            for (size_t g = 0; g < used_; ++g) {
                uint8_t* part = store_[g].get();
                for (size_t c = begin; c < end; ++c) counts[c] += part[c];
                std::memset(part + begin, 0, end - begin);
            }
        });
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>>& store_;
    const size_t cells_;
    std::mutex mutex_;
    size_t used_ = 0;
    std::vector<uint8_t*> idle_;
};

constexpr size_t kBatch = 256;

// Where the pairs of a binning pass come from. load() puts the values of
// pairs [first, first+count) into u and v and returns how many it put there;
// with kMapped the pass maps them through the axis maps, otherwise they are
// fractions already.
struct ColumnPairs {
    static constexpr bool kMapped = true;
    const float* x;
    const float* y;
    size_t load(size_t first, size_t count, double* u, double* v) const {
        for (size_t k = 0; k < count; ++k) {
            u[k] = static_cast<double>(x[first + k]);
            v[k] = static_cast<double>(y[first + k]);
        }
        return count;
    }
};

// Pairs read through a selection; indices outside either column are left out.
struct SelectedPairs {
    static constexpr bool kMapped = true;
    const float* x;
    const float* y;
    const int32_t* selection;
    size_t size;  // the shorter column's length
    size_t load(size_t first, size_t count, double* u, double* v) const {
        size_t m = 0;
        for (size_t k = 0; k < count; ++k) {
            const int32_t i = selection[first + k];
            if (i < 0 || static_cast<uint64_t>(i) >= size) continue;
            u[m] = static_cast<double>(x[static_cast<size_t>(i)]);
            v[m] = static_cast<double>(y[static_cast<size_t>(i)]);
            ++m;
        }
        return m;
    }
};

struct FractionPairs {
    static constexpr bool kMapped = false;
    const double* tx;
    const double* ty;
    size_t load(size_t first, size_t count, double* u, double* v) const {
        std::memcpy(u, tx + first, count * sizeof(double));
        std::memcpy(v, ty + first, count * sizeof(double));
        return count;
    }
};

// Hands pairs [begin, end) of a source to batch(u, v, count, firstOut), a
// batch at a time: loaded, and mapped through the axis maps when they are
// values (not yet clamped). firstOut numbers the pairs handed over from
// outBase on, so a source that leaves pairs out still gives every kept pair
// a place of its own. Returns how many were handed over. Mapping a whole
// batch at a time lets the table lookups of several values overlap.
template <class Pairs, class Batch>
size_t forEachBatch(const Pairs& pairs, size_t begin, size_t end, const AxisMap& fx, const AxisMap& fy,
                    size_t outBase, Batch&& batch) {
    double u[kBatch];
    double v[kBatch];
    size_t done = 0;
    for (size_t first = begin; first < end; first += kBatch) {
        const size_t count = pairs.load(first, std::min(kBatch, end - first), u, v);
        if constexpr (Pairs::kMapped) {
            fx.mapMany(u, u, count);
            fy.mapMany(v, v, count);
        }
        batch(static_cast<const double*>(u), static_cast<const double*>(v), count, outBase + done);
        done += count;
    }
    return done;
}

// What a binning pass does with each pair's clamped fractions besides
// counting them: nothing, or keep them at the pair's output place.
struct KeepNothing {
    void operator()(size_t, double, double) const {}
};

// Where each piece of a pass writes its first output: at its own first pair
// (sources that leave nothing out), or after the kept pairs of the pieces
// before it.
struct AtPairs {
    size_t operator()(size_t begin) const { return begin; }
};

struct AfterEarlierPieces {
    const std::vector<size_t>& offsets;  // per piece of kEventChunk pairs
    size_t operator()(size_t begin) const { return offsets[begin / kEventChunk]; }
};

// Bins pairs [begin, end) into the grid and returns how many were binned,
// handing each pair's clamped fractions to keep(output place, tx, ty). A
// batch is turned into cells before any is counted, so that the cache misses
// of the counting overlap too.
template <class Pairs, class Keep, class Add>
size_t binPairs(const Pairs& pairs, size_t begin, size_t end, const AxisMap& fx, const AxisMap& fy, int32_t n,
                size_t outBase, const Keep& keep, Add&& add) {
    uint32_t cells[kBatch];
    return forEachBatch(pairs, begin, end, fx, fy, outBase, [&](const double* u, const double* v, size_t count,
                                                                size_t out) {
        for (size_t k = 0; k < count; ++k) {
            const double tx = clampFraction(u[k]);
            const double ty = clampFraction(v[k]);
            keep(out + k, tx, ty);
            cells[k] =
                static_cast<uint32_t>(cellOf(tx, n)) + static_cast<uint32_t>(cellOf(ty, n)) * static_cast<uint32_t>(n);
        }
        for (size_t k = 0; k < count; ++k) add(cells[k]);
    });
}

// Counts the first `pairs` pairs into `counts` (n·n zeros on entry) and
// returns how many were binned; keep and outBase as for binPairs, outBase
// given each piece's first pair. The partial grids of a split pass come from
// `buffers` (all zero, and left so) when given.
template <class Pairs, class Keep = KeepNothing, class OutBase = AtPairs>
size_t binInto(std::vector<int32_t>& counts, const Pairs& source, size_t pairs, const AxisMap& fx, const AxisMap& fy,
               int32_t n, DensityBuffers* buffers = nullptr, const Keep& keep = {}, const OutBase& outBase = {}) {
    int32_t* grid = counts.data();
    // The split pass adds without saturating, which is safe while no cell can
    // exceed the number of pairs.
    const bool split = pairs > kEventChunk && pairs <= static_cast<size_t>(INT32_MAX);
    if (!split) {
        return binPairs(source, 0, pairs, fx, fy, n, outBase(0), keep, [grid](uint32_t c) {
            if (grid[c] != INT32_MAX) ++grid[c];
        });
    }
    std::vector<std::unique_ptr<uint8_t[]>> ownStore;
    std::vector<std::unique_ptr<uint8_t[]>>* store = &ownStore;
    if (buffers) {
        if (buffers->partialCells != counts.size()) buffers->partials.clear();
        // Marked unknown until the merge has cleared them again: a pass cut
        // short by an exception must not leave its counts to the next plot.
        buffers->partialCells = 0;
        store = &buffers->partials;
    }
    PartialGrids partials(*store, counts.size());
    std::atomic<size_t> binned{0};
    forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
        uint8_t* part = partials.acquire();
        struct Release {
            PartialGrids& pool;
            uint8_t* grid;
            ~Release() { pool.release(grid); }
        } release{partials, part};
        const size_t done = binPairs(source, begin, end, fx, fy, n, outBase(begin), keep, [part, grid](uint32_t c) {
            if (++part[c] == 255) {
                std::atomic_ref<int32_t>(grid[c]).fetch_add(255, std::memory_order_relaxed);
                part[c] = 0;
            }
        });
        binned.fetch_add(done, std::memory_order_relaxed);
    });
    partials.addInto(grid);
    if (buffers) buffers->partialCells = counts.size();
    return binned.load();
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

// The vertical half of blurInPlace: `scratch` (the horizontal pass) into `grid`.
void blurAllColumns(std::vector<double>& grid, std::vector<double>& scratch, int64_t n, int64_t r) {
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

// One box filter from `grid` into `scratch` and back; both hold n·n values.
void blurInPlace(std::vector<double>& grid, std::vector<double>& scratch, int64_t n, int64_t r) {
    forEachRowBand(n, [&](int64_t a, int64_t b) { blurRows(grid.data(), scratch.data(), n, r, a, b); });
    blurAllColumns(grid, scratch, n, r);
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
    binInto(out.counts, ColumnPairs{x.data(), y.data()}, pairs, fx, fy, static_cast<int32_t>(out.n));
    const double peak = std::max(1.0, static_cast<double>(peakCount(out.counts)));
    out.scaleMax = scaleFromPeak(peak, pairs, byCount);
}

size_t binSelectedInto(std::span<const float> x, std::span<const float> y, std::span<const int32_t> selection,
                       bool useSelection, size_t count, const AxisMap& fx, const AxisMap& fy, int64_t n, bool byCount,
                       CountGrid& out, DensityBuffers* buffers) {
    out.n = usableGridSize(n);
    out.counts.assign(static_cast<size_t>(out.n * out.n), 0);
    const int32_t cells = static_cast<int32_t>(out.n);
    size_t pairs = 0;
    if (useSelection) {
        const SelectedPairs source{x.data(), y.data(), selection.data(), pairCount(x, y)};
        pairs = binInto(out.counts, source, selection.size(), fx, fy, cells, buffers);
    } else {
        const size_t prefix = std::min(count, pairCount(x, y));
        pairs = binInto(out.counts, ColumnPairs{x.data(), y.data()}, prefix, fx, fy, cells, buffers);
    }
    const double peak = std::max(1.0, static_cast<double>(peakCount(out.counts)));
    out.scaleMax = scaleFromPeak(peak, pairs, byCount);
    return pairs;
}

void mapFractions(std::span<const float> x, std::span<const float> y, const AxisMap& fx, const AxisMap& fy, double* tx,
                  double* ty) {
    const size_t pairs = pairCount(x, y);
    forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
        for (size_t first = begin; first < end; first += kBatch) {
            const size_t count = std::min(kBatch, end - first);
            double* u = tx + first;
            double* v = ty + first;
            for (size_t k = 0; k < count; ++k) {
                u[k] = static_cast<double>(x[first + k]);
                v[k] = static_cast<double>(y[first + k]);
            }
            fx.mapMany(u, u, count);
            fy.mapMany(v, v, count);
            for (size_t k = 0; k < count; ++k) {
                u[k] = clampFraction(u[k]);
                v[k] = clampFraction(v[k]);
            }
        }
    });
}

void binFractionsInto(std::span<const double> tx, std::span<const double> ty, int64_t n, bool byCount,
                      CountGrid& out) {
    out.n = usableGridSize(n);
    out.counts.assign(static_cast<size_t>(out.n * out.n), 0);
    const size_t pairs = std::min(tx.size(), ty.size());
    // Fractions are mapped already; the axis maps are not called.
    const AxisMap unused;
    binInto(out.counts, FractionPairs{tx.data(), ty.data()}, pairs, unused, unused, static_cast<int32_t>(out.n));
    const double peak = std::max(1.0, static_cast<double>(peakCount(out.counts)));
    out.scaleMax = scaleFromPeak(peak, pairs, byCount);
}

namespace {

struct DensityPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<DensityBuffers>> idle;
    static DensityPool& shared() {
        static DensityPool* pool = new DensityPool();
        return *pool;
    }
};

}  // namespace

DensityBuffersLease::DensityBuffersLease() {
    DensityPool& pool = DensityPool::shared();
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty()) {
            buffers_ = std::move(pool.idle.back());
            pool.idle.pop_back();
            return;
        }
    }
    buffers_ = std::make_unique<DensityBuffers>();
}

DensityBuffersLease::~DensityBuffersLease() {
    DensityPool& pool = DensityPool::shared();
    std::unique_ptr<DensityBuffers> dropped;
    std::lock_guard lock(pool.mutex);
    if (pool.idle.size() < kDensityPoolSize) {
        pool.idle.push_back(std::move(buffers_));
    } else {
        dropped = std::move(buffers_);
    }
}

void releaseDensityBuffers() {
    DensityPool& pool = DensityPool::shared();
    std::vector<std::unique_ptr<DensityBuffers>> dropped;
    std::lock_guard lock(pool.mutex);
    dropped.swap(pool.idle);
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
    const int64_t r = radiusForSigma(sigma);
    // The first horizontal pass runs in the task that converted its rows:
    // one hand-off to the workers fewer.
    forEachRowBand(n, [&](int64_t a, int64_t b) {
        for (size_t i = static_cast<size_t>(a * n), end = static_cast<size_t>(b * n); i < end; ++i) {
            out[i] = cellValue(counts, i);
        }
        blurRows(out.data(), scratch.data(), n, r, a, b);
    });
    blurAllColumns(out, scratch, n, r);
    for (int pass = 1; pass < 3; ++pass) blurInPlace(out, scratch, n, r);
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

namespace {

// Bytes of a dot record that a pass may use before the record is written:
// the gap between position and colour, where the colouring pass finds the
// fractions the binning pass kept.
constexpr size_t kDotRecord = sizeof(PointVertexGPU);
constexpr size_t kKeptAt = offsetof(PointVertexGPU, pad);
static_assert(sizeof(PointVertexGPU::pad) == 2 * sizeof(float));

void keepFractions(std::byte* dots, size_t i, double tx, double ty) {
    const float kept[2] = {static_cast<float>(tx), static_cast<float>(ty)};
    std::memcpy(dots + i * kDotRecord + kKeptAt, kept, sizeof kept);
}

void writeDot(std::byte* dots, size_t i, Float2 position, Float4 color) {
    const PointVertexGPU dot(position, color);
    std::memcpy(dots + i * kDotRecord, &dot, kDotRecord);
}

// For each piece of kEventChunk positions, how many dots the pieces before it
// write: the positions inside both columns (the others are left out, as
// gathering leaves them out).
std::vector<size_t> keptBeforeEachPiece(std::span<const int32_t> positions, size_t size) {
    const size_t pieces = positions.empty() ? 0 : (positions.size() - 1) / kEventChunk + 1;
    std::vector<size_t> offsets(pieces + 1, 0);
    forEachPiece(positions.size(), kEventChunk, [&](size_t begin, size_t end) {
        size_t kept = 0;
        for (size_t k = begin; k < end; ++k) {
            const int32_t i = positions[k];
            kept += i >= 0 && static_cast<uint64_t>(i) < size ? 1 : 0;
        }
        offsets[begin / kEventChunk + 1] = kept;
    });
    for (size_t k = 0; k < pieces; ++k) offsets[k + 1] += offsets[k];
    return offsets;
}

// The dots of the pairs of one source, written at their output places
// (outBase as for binInto).
template <class Pairs, class OutBase>
void writeDots(const Pairs& source, size_t pairs, const AxisMap& fx, const AxisMap& fy, const PlotGPUData::Area& area,
               int64_t n, double gamma, bool byCount, bool plain, const OutBase& outBase, size_t dotCount,
               std::byte* dots) {
    if (plain) {
        const Float4 black{0, 0, 0, 1};
        forEachPiece(pairs, kEventChunk, [&](size_t begin, size_t end) {
            forEachBatch(source, begin, end, fx, fy, outBase(begin),
                         [&](const double* u, const double* v, size_t count, size_t out) {
                             for (size_t k = 0; k < count; ++k) {
                                 writeDot(dots, out + k, plotPosition(clampFraction(u[k]), clampFraction(v[k]), area),
                                          black);
                             }
                         });
        });
        return;
    }
    // The transforms run once per value: the binning pass keeps each pair's
    // clamped fractions in its own record, and the colouring pass places and
    // colours from them.
    n = usableGridSize(n);
    const int32_t cells = static_cast<int32_t>(n);
    const DensityBuffersLease buffers;
    std::vector<int32_t>& counts = buffers->grid.counts;
    counts.assign(static_cast<size_t>(n * n), 0);
    binInto(counts, source, pairs, fx, fy, cells, &*buffers,
            [dots](size_t i, double tx, double ty) { keepFractions(dots, i, tx, ty); }, outBase);
    double peak = std::max(1.0, static_cast<double>(peakCount(counts)));
    if (byCount) peak = std::max(1.0, peak * static_cast<double>(dotCount) / 5000);
    forEachPiece(dotCount, kEventChunk, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            float kept[2];
            std::memcpy(kept, dots + i * kDotRecord + kKeptAt, sizeof kept);
            const double tx = kept[0];
            const double ty = kept[1];
            const int32_t count = counts[static_cast<size_t>(cellOf(tx, cells)) +
                                         static_cast<size_t>(cellOf(ty, cells)) * static_cast<size_t>(cells)];
            writeDot(dots, i, plotPosition(tx, ty, area), unitColor(countBytes(count, peak, gamma)));
        }
    });
}

}  // namespace

size_t dotVerticesSelectedInto(std::span<const float> x, std::span<const float> y, std::span<const int32_t> selection,
                               bool useSelection, size_t count, const AxisMap& fx, const AxisMap& fy,
                               const PlotGPUData::Area& area, int64_t n, double gamma, bool byCount, bool plain,
                               std::byte* out) {
    const size_t size = pairCount(x, y);
    if (!useSelection) {
        const size_t pairs = std::min(count, size);
        if (pairs > 0) {
            writeDots(ColumnPairs{x.data(), y.data()}, pairs, fx, fy, area, n, gamma, byCount, plain, AtPairs{}, pairs,
                      out);
        }
        return pairs;
    }
    const std::vector<size_t> offsets = keptBeforeEachPiece(selection, size);
    const size_t dots = offsets.back();
    if (dots > 0) {
        const SelectedPairs source{x.data(), y.data(), selection.data(), size};
        writeDots(source, selection.size(), fx, fy, area, n, gamma, byCount, plain, AfterEarlierPieces{offsets}, dots,
                  out);
    }
    return dots;
}

std::vector<PointVertexGPU> dotVertices(std::span<const float> x, std::span<const float> y, const AxisMap& fx,
                                        const AxisMap& fy, const PlotGPUData::Area& area, int64_t n, double gamma,
                                        bool byCount, bool plain) {
    static_assert(std::is_trivially_copyable_v<PointVertexGPU>);
    std::vector<PointVertexGPU> dots(pairCount(x, y));
    dotVerticesSelectedInto(x, y, {}, false, dots.size(), fx, fy, area, n, gamma, byCount, plain,
                            reinterpret_cast<std::byte*>(dots.data()));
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
