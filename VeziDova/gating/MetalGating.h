#pragma once
// Classification of event indices against gates: the index filter that runs a
// gate's test serially or split over workers, the polygon rules, and the
// population of a gate chain. Plain processor code with no state of its own
// (the name is historical).
//
// An event index list holds signed 32-bit positions of events in a sample, in
// ascending order: every list starts as 0 … n-1 and gates only remove
// entries. A column holds one channel's values for every event, as 32-bit
// floats widened to doubles for every test.
//
// Columns arrive from a later, separate read of the file than the event count
// does, so a column may be shorter than the count. An event whose value lies
// past the end of a column a test reads is outside that gate; nothing ever
// reads past a column's end.

#include <algorithm>
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/model/PointInPolygon.h"
#include "base/ColumnAllocator.h"
#include "base/Dispatch.h"
#include "geometry2d/CoreGraphics.h"

struct GateDesc;
class NativeFcsStore;

using EventIndexList = std::vector<int32_t>;
// One channel's values for every event of a sample; null when the column
// cannot be had.
using EventColumn = std::shared_ptr<const base::FloatColumn>;
// Channel index → that channel's column for the sample being gated. Called
// on the thread that asks for a population, never from the filter's workers.
using ColumnSource = std::function<EventColumn(int64_t channel)>;

namespace MetalGating {

// Lists shorter than this are filtered on the calling thread: below it the
// hand-off costs more than the scan.
inline constexpr size_t kParallelThreshold = 30000;
inline constexpr size_t kMinWorkers = 2;
inline constexpr size_t kMaxWorkers = 8;
// The largest event count an index list can address.
inline constexpr int64_t kMaxEventCount = int64_t{1} << 31;

// How a filter of n indices is run: workers 0 means serially on the calling
// thread; otherwise `workers` contiguous chunks of `chunk` positions (the last
// ones shorter or empty).
struct SplitPlan {
    size_t workers = 0;
    size_t chunk = 0;
    bool operator==(const SplitPlan&) const = default;
};
// Serial when not parallel or n < kParallelThreshold; otherwise the processor
// count raised to 2 below 3 and capped at 8, and ⌈n / workers⌉ per chunk.
SplitPlan splitPlan(size_t n, bool parallel, size_t processors);

// The processor count the filter splits by: the worker pool's size
// (base::setWorkerCount), unless a test replaced it.
size_t activeProcessorCount();
// Replaces the processor count for tests; 0 restores the machine's.
void setActiveProcessorCountForTesting(size_t n);

// Index storage that filters reuse between calls: a lease on a buffer of at
// least n entries from a small process-wide pool, handed back when the lease
// ends. Fresh memory is expensive to touch the first time (page faults cost
// more than the classification of the events stored in it), so the large
// staging and intermediate lists of a filter come from here rather than from
// new vectors. The contents are whatever the previous holder left.
class ScratchIndices {
public:
    explicit ScratchIndices(size_t n);
    ~ScratchIndices();
    ScratchIndices(const ScratchIndices&) = delete;
    ScratchIndices& operator=(const ScratchIndices&) = delete;

    int32_t* data() const { return data_.get(); }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<int32_t[]> data_;
    size_t capacity_ = 0;
};

// The pool keeps at most this many buffers, and this many bytes in all,
// between leases; the largest buffers are the ones kept.
inline constexpr size_t kScratchPoolBuffers = 4;
inline constexpr size_t kScratchPoolBytes = size_t{256} << 20;
// Bytes the pool holds for the next leases.
size_t retainedScratchBytes();
// Frees every buffer the pool holds (tests; memory pressure).
void releaseScratchIndices();

// A test that first maps each event to a point (display space) and then
// decides on the point. Besides the call on one index it offers the two halves
// separately, and the filters hand it blocks of events: mapping a whole block
// in one loop lets the processor overlap the table lookups of several events,
// which one event at a time it cannot. decide(i, u, v) must equal test(i) for
// the point that mapBlock gave index i.
template <class T>
concept BlockTest = requires(const T& t, const int32_t* indices, size_t count, double* u, double* v, int32_t i) {
    t.mapBlock(indices, count, u, v);
    { t.decide(i, u[0], v[0]) } -> std::convertible_to<bool>;
};
inline constexpr size_t kTestBlock = 64;
// A block test that can also tell, while mapping, events that are inside
// for certain: mapBlockSure sets sure[j] to 1 for those (their u, v are then
// unspecified) and to 0 for the others, which decide settles as above.
template <class T>
concept SureBlockTest =
    BlockTest<T> && requires(const T& t, const int32_t* indices, size_t count, double* u, double* v, uint8_t* sure) {
        t.mapBlockSure(indices, count, u, v, sure);
    };
// A block test that settles a whole block itself: keepBlock sets keep[j] to 1
// for the events inside and to 0 for the others, as test(i) would. The test
// decides the block's events without waiting for the count of those kept
// before them, and the filter keeps them after without a branch per event:
// which events are inside follows no order a branch could foresee. Filters
// prefer it to the two kinds above.
template <class T>
concept KeepBlockTest = requires(const T& t, const int32_t* indices, size_t count, uint8_t* keep) {
    t.keepBlock(indices, count, keep);
};

namespace detail {

// Filter positions [begin, end) of a list through the test, writing the kept
// indices to out in order. Every position is written before the count moves
// on, so the loop has no branch on the test; out therefore needs room for
// end - begin entries. out may be the list's own storage at `begin`: no
// position is written before it has been read (a block is read whole first).
template <class At, class Test>
size_t filterRun(const At& at, size_t begin, size_t end, const Test& test, int32_t* out) {
    size_t kept = 0;
    if constexpr (KeepBlockTest<Test>) {
        int32_t block[kTestBlock];
        uint8_t keep[kTestBlock];
        for (size_t p = begin; p < end; p += kTestBlock) {
            const size_t count = std::min(kTestBlock, end - p);
            for (size_t j = 0; j < count; ++j) block[j] = at(p + j);
            test.keepBlock(block, count, keep);
            for (size_t j = 0; j < count; ++j) {
                out[kept] = block[j];
                kept += keep[j];
            }
        }
    } else if constexpr (SureBlockTest<Test>) {
        int32_t block[kTestBlock];
        double u[kTestBlock];
        double v[kTestBlock];
        uint8_t sure[kTestBlock];
        for (size_t p = begin; p < end; p += kTestBlock) {
            const size_t count = std::min(kTestBlock, end - p);
            for (size_t j = 0; j < count; ++j) block[j] = at(p + j);
            test.mapBlockSure(block, count, u, v, sure);
            for (size_t j = 0; j < count; ++j) {
                out[kept] = block[j];
                kept += sure[j] || test.decide(block[j], u[j], v[j]) ? 1 : 0;
            }
        }
    } else if constexpr (BlockTest<Test>) {
        int32_t block[kTestBlock];
        double u[kTestBlock];
        double v[kTestBlock];
        for (size_t p = begin; p < end; p += kTestBlock) {
            const size_t count = std::min(kTestBlock, end - p);
            for (size_t j = 0; j < count; ++j) block[j] = at(p + j);
            test.mapBlock(block, count, u, v);
            for (size_t j = 0; j < count; ++j) {
                out[kept] = block[j];
                kept += test.decide(block[j], u[j], v[j]) ? 1 : 0;
            }
        }
    } else {
        for (size_t p = begin; p < end; ++p) {
            const int32_t i = at(p);
            out[kept] = i;
            kept += test(static_cast<int64_t>(i)) ? 1 : 0;
        }
    }
    return kept;
}

// Positions read through an index list, or every event 0 … n-1.
struct ListAt {
    const int32_t* list;
    int32_t operator()(size_t p) const { return list[p]; }
};
struct IdentityAt {
    int32_t operator()(size_t p) const { return static_cast<int32_t>(p); }
};

// A split filter's kept runs: the positions are cut into `pieces` contiguous
// pieces of `pieceLength` (the last ones shorter or empty), and piece k keeps
// its entries at staging + k * pieceLength.
inline constexpr size_t kPiecesPerWorker = 16;
struct StagedRuns {
    size_t workers = 0;
    size_t pieces = 0;
    size_t pieceLength = 0;
    std::array<size_t, kMaxWorkers * kPiecesPerWorker> kept{};
    size_t total = 0;
};

// Filters positions 0 … n-1 split over `workers` iterations of a concurrent
// loop. With as many pieces as workers, iteration k takes piece k (the split
// filterIndices promises); with more, the iterations claim pieces in turn, so
// that a worker the system holds back delays a piece, not a whole share. Each
// piece writes only its own stretch of staging and its own count.
template <class At, class Test>
StagedRuns filterStaged(const At& at, size_t n, const Test& test, size_t workers, size_t pieces, int32_t* staging) {
    StagedRuns runs;
    runs.workers = workers;
    runs.pieces = std::min(pieces, runs.kept.size());
    runs.pieceLength = (n + runs.pieces - 1) / runs.pieces;
    auto filterPiece = [&](size_t k) {
        const size_t begin = std::min(k * runs.pieceLength, n);
        const size_t end = std::min(begin + runs.pieceLength, n);
        if (begin == end) return;
        runs.kept[k] = filterRun(at, begin, end, test, staging + begin);
    };
    if (runs.pieces == workers) {
        base::concurrentFor(workers, filterPiece);
    } else {
        std::atomic<size_t> next{0};
        base::concurrentFor(workers, [&](size_t) {
            for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < runs.pieces;
                 k = next.fetch_add(1, std::memory_order_relaxed)) {
                filterPiece(k);
            }
        });
    }
    for (size_t k = 0; k < runs.pieces; ++k) runs.total += runs.kept[k];
    return runs;
}

// Copies the staged runs, in piece order, to out (room for runs.total;
// never overlapping staging).
void gatherStaged(const StagedRuns& runs, const int32_t* staging, int32_t* out);

}  // namespace detail

// The entries of indices whose test holds, in input order. The test gets the
// index widened to 64 bits and is called from several threads at once when
// the list is split; it must only read what it captured.
EventIndexList filterIndices(std::span<const int32_t> indices, const std::function<bool(int64_t)>& test,
                             bool parallel);

namespace detail {

// filterIndicesWith over positions 0 … n-1 read through `at`.
template <class At, class Test>
EventIndexList filterPositionsWith(const At& at, size_t n, const Test& test, bool parallel) {
    const SplitPlan plan = splitPlan(n, parallel, activeProcessorCount());
    if (plan.workers == 0) {
        // Short lists (most of them) are filtered straight into the result;
        // long ones are staged so that the result is allocated at its size.
        if (n < kParallelThreshold) {
            EventIndexList out;
            out.reserve(n);
            for (size_t p = 0; p < n; ++p) {
                const int32_t i = at(p);
                if (test(static_cast<int64_t>(i))) out.push_back(i);
            }
            return out;
        }
        ScratchIndices staging(n);
        const size_t kept = filterRun(at, 0, n, test, staging.data());
        return EventIndexList(staging.data(), staging.data() + kept);
    }
    ScratchIndices staging(n);
    const StagedRuns runs = filterStaged(at, n, test, plan.workers, plan.workers, staging.data());
    EventIndexList out;
    out.reserve(runs.total);
    for (size_t k = 0; k < runs.pieces; ++k) {
        const int32_t* run = staging.data() + std::min(k * runs.pieceLength, n);
        out.insert(out.end(), run, run + runs.kept[k]);
    }
    return out;
}

}  // namespace detail

// The same filter with the test inlined; the gate tests use this so that the
// per-event work is not an indirect call.
template <class Test>
EventIndexList filterIndicesWith(std::span<const int32_t> indices, const Test& test, bool parallel) {
    return detail::filterPositionsWith(detail::ListAt{indices.data()}, indices.size(), test, parallel);
}

// The same filter over every event 0 … n-1, without a list of them all.
template <class Test>
EventIndexList filterAllWith(size_t n, const Test& test, bool parallel) {
    return detail::filterPositionsWith(detail::IdentityAt{}, n, test, parallel);
}

// The filter for chains of gates over reused storage: the entries among
// positions 0 … n-1 of `indices` (of every event 0 … n-1 when indices is
// null) whose test holds, written to out in input order; returns their count.
// out holds at least n entries and may be the storage of indices. A split run
// (splitPlan's workers, each claiming several smaller pieces in turn) stages
// its pieces in `staging` (at least n entries, overlapping neither list);
// without staging the filter runs on the calling thread.
template <class Test>
size_t filterInto(const int32_t* indices, size_t n, const Test& test, bool parallel, int32_t* out,
                  int32_t* staging) {
    const SplitPlan plan = staging ? splitPlan(n, parallel, activeProcessorCount()) : SplitPlan{};
    if (plan.workers == 0) {
        if (indices) return detail::filterRun(detail::ListAt{indices}, 0, n, test, out);
        return detail::filterRun(detail::IdentityAt{}, 0, n, test, out);
    }
    const size_t pieces = plan.workers * detail::kPiecesPerWorker;
    const detail::StagedRuns runs =
        indices ? detail::filterStaged(detail::ListAt{indices}, n, test, plan.workers, pieces, staging)
                : detail::filterStaged(detail::IdentityAt{}, n, test, plan.workers, pieces, staging);
    detail::gatherStaged(runs, staging, out);
    return runs.total;
}

// The even-odd rule (PointInPolygon::evenOdd); an empty list contains nothing.
inline bool pointInPolygon(double x, double y, std::span<const CGPoint> points) {
    return PointInPolygon::evenOdd(x, y, points);
}
// Inside when exactly on an edge (meaningful for whole-number coordinates),
// otherwise by the even-odd rule.
bool pointOnOrInPolygon(double x, double y, std::span<const CGPoint> points);

// pointInPolygon with the edges sorted into horizontal bands between
// successive vertex heights. Whether an edge spans a point's height is the
// same for every height inside one band, so a point is tested only against
// the edges of its band, each with the very arithmetic of pointInPolygon: the
// answer is the same for every point. Built once per gate and list.
class PolygonBands {
public:
    explicit PolygonBands(std::span<const CGPoint> points);

    // False when the polygon has a vertex height that is NaN or its bands
    // would hold far more edges than it has; callers then use pointInPolygon.
    bool usable() const { return usable_; }

    bool contains(double x, double y) const {
        // Below the lowest vertex, at or above the highest, or NaN: no edge
        // spans the height.
        if (bands_ == 0 || !(y >= heights_.front() && y < heights_.back())) return false;
        // The band is the last height at or below y; its cell narrows the
        // search to a few bands.
        size_t band = cellStart_[cell(y)];
        for (size_t step = size_t{1} << steps_ >> 1; step > 0; step >>= 1) {
            const size_t probe = std::min(band + step, bands_ - 1);
            band = heights_[probe] <= y ? probe : band;
        }
        bool inside = false;
        for (uint32_t k = bandStart_[band]; k < bandStart_[band + 1]; ++k) {
            const Edge& g = edges_[k];
            inside ^= x < (y - g.yi) * g.dx / g.dy + g.xi;
        }
        return inside;
    }

private:
    struct Edge {
        double xi, yi, dx, dy;
    };
    // Uniform cells over the heights; monotone in y, for y inside them. A
    // single cell when the heights reach infinity.
    size_t cell(double y) const {
        if (cellScale_ == 0) return 0;
        return std::min(static_cast<size_t>(static_cast<int64_t>((y - heights_.front()) * cellScale_)),
                        cellStart_.size() - 2);
    }

    bool usable_ = false;
    size_t bands_ = 0;
    std::vector<double> heights_;      // distinct vertex heights, ascending
    std::vector<uint32_t> bandStart_;  // per band, its first edge; one more entry
    std::vector<Edge> edges_;
    double cellScale_ = 0;
    std::vector<uint32_t> cellStart_;  // per cell, the lowest band it can hold; one more entry
    int steps_ = 0;
};

// 0, 1, …, n-1. n is held to 0 … kMaxEventCount.
EventIndexList allIndices(int64_t n);

// The events of 0 … n-1 inside every gate of the chain (root first), gate by
// gate over each gate's columns. Nothing when a gate's x column cannot be had.
// A gate of an unknown kind passes its input on; an empty chain gives every
// event.
std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source);
// The same with the split chosen by the caller: parallel false keeps every
// gate on the calling thread (benchmarks compare the two).
std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source,
                                          bool parallel);

// selectChain into storage the caller keeps (a ScratchIndices lease of at
// least n entries, say): the population is written to out, and its size
// returned. A plot built from ten million events would otherwise touch a
// fresh result list of tens of megabytes, which costs more than the gating.
// Nothing when a gate's x column cannot be had.
std::optional<size_t> selectChainInto(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source,
                                      bool parallel, int32_t* out);

// selectChain for each consumer, so that profiles tell them apart. The
// histogram series take the caller's column function; the others read the
// sample's columns for one data version from the FCS store (loading missing
// ones on the calling thread).
std::optional<EventIndexList> selectForHistSeries(int64_t n, std::span<const GateDesc> chain,
                                                  const ColumnSource& source);
std::optional<EventIndexList> selectForHistOverlay(int64_t n, std::span<const GateDesc> chain,
                                                   const ColumnSource& source);
std::optional<EventIndexList> selectForVectorSeries(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                    const std::string& fileKey, int64_t version);
std::optional<EventIndexList> selectForCloudPoints(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                   const std::string& fileKey, int64_t version);
std::optional<EventIndexList> selectForCloudDensity(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                    const std::string& fileKey, int64_t version);
std::optional<EventIndexList> selectForCloudHistogram(int64_t n, std::span<const GateDesc> chain,
                                                      NativeFcsStore& store, const std::string& fileKey,
                                                      int64_t version);
std::optional<EventIndexList> selectForLabelStats(int64_t n, std::span<const GateDesc> chain, NativeFcsStore& store,
                                                  const std::string& fileKey, int64_t version);

// The column source over the FCS store for one sample and data version.
ColumnSource storeColumns(NativeFcsStore& store, std::string fileKey, int64_t version);

}  // namespace MetalGating
