#include "VeziDova/gating/MetalGating.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateDesc.h"
#include "base/Dispatch.h"

namespace MetalGating {

namespace {
std::atomic<size_t> gProcessorOverride{0};

// Buffers between leases, largest first.
struct ScratchPool {
    std::mutex mutex;
    std::vector<std::pair<std::unique_ptr<int32_t[]>, size_t>> buffers;
    size_t bytes = 0;

    static ScratchPool& shared() {
        static ScratchPool* pool = new ScratchPool();
        return *pool;
    }
};

// Gathers of a few hundred thousand entries are quicker on one thread than
// the hand-off to workers.
constexpr size_t kParallelGather = size_t{1} << 18;

}  // namespace

ScratchIndices::ScratchIndices(size_t n) {
    ScratchPool& pool = ScratchPool::shared();
    {
        std::lock_guard lock(pool.mutex);
        // The smallest kept buffer that fits.
        for (size_t k = pool.buffers.size(); k-- > 0;) {
            if (pool.buffers[k].second < n) continue;
            data_ = std::move(pool.buffers[k].first);
            capacity_ = pool.buffers[k].second;
            pool.bytes -= capacity_ * sizeof(int32_t);
            pool.buffers.erase(pool.buffers.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
    // Left uninitialised: every user writes before it reads.
    capacity_ = std::max<size_t>(n, 1);
    data_ = std::make_unique_for_overwrite<int32_t[]>(capacity_);
}

ScratchIndices::~ScratchIndices() {
    if (!data_) return;
    const size_t bytes = capacity_ * sizeof(int32_t);
    if (bytes > kScratchPoolBytes) return;
    ScratchPool& pool = ScratchPool::shared();
    // Freed after the lock is released.
    std::vector<std::unique_ptr<int32_t[]>> dropped;
    std::lock_guard lock(pool.mutex);
    auto at = std::find_if(pool.buffers.begin(), pool.buffers.end(),
                           [&](const auto& b) { return b.second < capacity_; });
    pool.buffers.emplace(at, std::move(data_), capacity_);
    pool.bytes += bytes;
    while (pool.buffers.size() > kScratchPoolBuffers || pool.bytes > kScratchPoolBytes) {
        pool.bytes -= pool.buffers.back().second * sizeof(int32_t);
        dropped.push_back(std::move(pool.buffers.back().first));
        pool.buffers.pop_back();
    }
}

size_t retainedScratchBytes() {
    ScratchPool& pool = ScratchPool::shared();
    std::lock_guard lock(pool.mutex);
    return pool.bytes;
}

void releaseScratchIndices() {
    ScratchPool& pool = ScratchPool::shared();
    decltype(pool.buffers) dropped;
    std::lock_guard lock(pool.mutex);
    dropped.swap(pool.buffers);
    pool.bytes = 0;
}

namespace detail {

void gatherStaged(const StagedRuns& runs, const int32_t* staging, int32_t* out) {
    std::array<size_t, kMaxWorkers * kPiecesPerWorker> offset{};
    for (size_t k = 1; k < runs.pieces; ++k) offset[k] = offset[k - 1] + runs.kept[k - 1];
    auto copy = [&](size_t k) {
        if (runs.kept[k] == 0) return;
        std::memcpy(out + offset[k], staging + k * runs.pieceLength, runs.kept[k] * sizeof(int32_t));
    };
    if (runs.total < kParallelGather || runs.workers < 2) {
        for (size_t k = 0; k < runs.pieces; ++k) copy(k);
        return;
    }
    // Each worker copies a contiguous group of pieces.
    const size_t group = (runs.pieces + runs.workers - 1) / runs.workers;
    base::concurrentFor(runs.workers, [&](size_t w) {
        for (size_t k = w * group; k < std::min(runs.pieces, w * group + group); ++k) copy(k);
    });
}

}  // namespace detail

SplitPlan splitPlan(size_t n, bool parallel, size_t processors) {
    if (!parallel || n < kParallelThreshold) return {};
    size_t workers = processors < 3 ? kMinWorkers : std::min(processors, kMaxWorkers);
    return {workers, (n + workers - 1) / workers};
}

size_t activeProcessorCount() {
    const size_t injected = gProcessorOverride.load(std::memory_order_relaxed);
    return injected != 0 ? injected : base::workerCount();
}

void setActiveProcessorCountForTesting(size_t n) { gProcessorOverride.store(n, std::memory_order_relaxed); }

EventIndexList filterIndices(std::span<const int32_t> indices, const std::function<bool(int64_t)>& test,
                             bool parallel) {
    return filterIndicesWith(indices, test, parallel);
}

bool pointOnOrInPolygon(double x, double y, std::span<const CGPoint> points) {
    const size_t m = points.size();
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const CGPoint& pi = points[i];
        const CGPoint& pj = points[j];
        if ((y - pi.y) * (pj.x - pi.x) - (pj.y - pi.y) * (x - pi.x) == 0 && std::min(pi.x, pj.x) <= x &&
            x <= std::max(pi.x, pj.x) && std::min(pi.y, pj.y) <= y && y <= std::max(pi.y, pj.y)) {
            return true;
        }
    }
    return pointInPolygon(x, y, points);
}

PolygonBands::PolygonBands(std::span<const CGPoint> points) {
    const size_t m = points.size();
    heights_.reserve(m);
    for (const CGPoint& p : points) {
        if (std::isnan(p.y)) {
            heights_.clear();
            return;
        }
        heights_.push_back(p.y);
    }
    std::sort(heights_.begin(), heights_.end());
    heights_.erase(std::unique(heights_.begin(), heights_.end()), heights_.end());
    const size_t bands = heights_.size() < 2 ? 0 : heights_.size() - 1;
    auto heightIndex = [&](double y) {
        return static_cast<size_t>(std::lower_bound(heights_.begin(), heights_.end(), y) - heights_.begin());
    };

    // Edge (P[j], P[i]) with j = i - 1 spans every height from the lower of
    // its two ends up to, not including, the higher: exactly where one end is
    // above the height and the other is not. So it belongs to the bands
    // between those two heights. A polygon whose edges mostly span many
    // bands (a long, jagged freehand outline) is left to the plain rule
    // rather than made into megabytes.
    const size_t budget = std::max<size_t>(std::min<size_t>(64 * m, size_t{1} << 18), 4096);
    std::vector<size_t> count(bands + 1, 0);
    size_t total = 0;
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const size_t a = heightIndex(std::min(points[i].y, points[j].y));
        const size_t b = heightIndex(std::max(points[i].y, points[j].y));
        total += b - a;
        if (total > budget || total > std::numeric_limits<uint32_t>::max()) {
            heights_.clear();
            return;
        }
        for (size_t k = a; k < b; ++k) ++count[k];
    }
    bandStart_.assign(bands + 1, 0);
    for (size_t k = 0; k < bands; ++k) bandStart_[k + 1] = bandStart_[k] + static_cast<uint32_t>(count[k]);
    edges_.resize(total);
    std::vector<uint32_t> fill(bandStart_.begin(), bandStart_.end());
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const CGPoint& pi = points[i];
        const CGPoint& pj = points[j];
        const size_t a = heightIndex(std::min(pi.y, pj.y));
        const size_t b = heightIndex(std::max(pi.y, pj.y));
        for (size_t k = a; k < b; ++k) edges_[fill[k]++] = Edge{pi.x, pi.y, pj.x - pi.x, pj.y - pi.y};
    }
    bands_ = bands;

    // Four cells per band over the heights. cellStart_[c] is the last band
    // whose lower height lies in a cell below c (band 0 lies below every
    // height asked about), so a height of cell c lies in a band from
    // cellStart_[c] to cellStart_[c + 1]. Infinite heights leave one cell and
    // the search runs over every band.
    const size_t cells = bands == 0 ? 1 : std::min<size_t>(4 * bands, 4096);
    const double range = bands > 0 ? heights_.back() - heights_.front() : 0;
    cellScale_ = std::isfinite(range) && range > 0 ? static_cast<double>(cells) / range : 0;
    if (!std::isfinite(cellScale_)) cellScale_ = 0;
    cellStart_.assign(cells + 1, 0);
    size_t last = 0;
    for (size_t c = 0; c <= cells; ++c) {
        while (last + 1 < bands && cell(heights_[last + 1]) < c) ++last;
        cellStart_[c] = static_cast<uint32_t>(last);
    }
    size_t widestCell = 0;
    for (size_t c = 0; c < cells; ++c) widestCell = std::max<size_t>(widestCell, cellStart_[c + 1] - cellStart_[c]);
    while ((size_t{1} << steps_) <= widestCell) ++steps_;
    usable_ = true;
}

EventIndexList allIndices(int64_t n) {
    const int64_t count = std::clamp<int64_t>(n, 0, kMaxEventCount);
    EventIndexList out(static_cast<size_t>(count));
    // Indices up to 2^31 - 1: the iota counts in 64 bits and narrows each.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int32_t>(i);
    return out;
}

std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source) {
    return selectChain(n, chain, source, true);
}

std::optional<size_t> selectChainInto(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source,
                                      bool parallel, int32_t* out) {
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(n, 0, kMaxEventCount));
    // The population lives in `out` once a gate has classified; until then it
    // is every event, which needs no list. Each gate filters it in place
    // (through `staging` when split), so a chain touches only reused buffers.
    std::optional<ScratchIndices> staging;
    bool everyEvent = true;
    size_t size = count;
    for (const GateDesc& d : chain) {
        if (d.classifies() && d.badChannel) {
            everyEvent = false;
            size = 0;
            continue;
        }
        const EventColumn x = source ? source(d.xChan) : nullptr;
        if (!x) return std::nullopt;
        const EventColumn y = d.yChan >= 0 && source ? source(d.yChan) : nullptr;
        if (!d.classifies() || size == 0) continue;
        std::optional<std::span<const float>> ys;
        if (y) ys = std::span<const float>(*y);
        if (!staging && splitPlan(size, parallel, activeProcessorCount()).workers > 0) staging.emplace(count);
        const int32_t* input = everyEvent ? nullptr : out;
        size = d.selectInto(input, size, *x, ys, parallel, out, staging ? staging->data() : nullptr);
        everyEvent = false;
    }
    if (everyEvent) {
        // Indices up to 2^31 - 1: the iota counts in 64 bits and narrows each.
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int32_t>(i);
    }
    return size;
}

std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source,
                                          bool parallel) {
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(n, 0, kMaxEventCount));
    ScratchIndices population(count);
    const std::optional<size_t> size = selectChainInto(n, chain, source, parallel, population.data());
    if (!size) return std::nullopt;
    return EventIndexList(population.data(), population.data() + *size);
}

ColumnSource storeColumns(NativeFcsStore& store, std::string fileKey, int64_t version) {
    return [&store, fileKey = std::move(fileKey), version](int64_t channel) {
        return store.events(fileKey, version, channel);
    };
}

std::optional<EventIndexList> selectForHistSeries(int64_t n, std::span<const GateDesc> chain,
                                                  const ColumnSource& source) {
    return selectChain(n, chain, source);
}

std::optional<EventIndexList> selectForHistOverlay(int64_t n, std::span<const GateDesc> chain,
                                                   const ColumnSource& source) {
    return selectChain(n, chain, source);
}

std::optional<EventIndexList> selectForVectorSeries(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                    const std::string& fileKey, int64_t version) {
    return selectChain(n, chain, storeColumns(store, fileKey, version));
}

std::optional<EventIndexList> selectForCloudPoints(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                   const std::string& fileKey, int64_t version) {
    return selectChain(n, chain, storeColumns(store, fileKey, version));
}

std::optional<EventIndexList> selectForCloudDensity(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                    const std::string& fileKey, int64_t version) {
    return selectChain(n, chain, storeColumns(store, fileKey, version));
}

std::optional<EventIndexList> selectForCloudHistogram(int64_t n, std::span<const GateDesc> chain,
                                                      NativeFcsStore& store, const std::string& fileKey,
                                                      int64_t version) {
    return selectChain(n, chain, storeColumns(store, fileKey, version));
}

std::optional<EventIndexList> selectForLabelStats(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                  const std::string& fileKey, int64_t version) {
    return selectChain(n, chain, storeColumns(store, fileKey, version));
}

}  // namespace MetalGating
