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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "geometry2d/CoreGraphics.h"

struct GateDesc;
class NativeFcsStore;

using EventIndexList = std::vector<int32_t>;
// One channel's values for every event of a sample; null when the column
// cannot be had.
using EventColumn = std::shared_ptr<const std::vector<float>>;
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

// The active processor count the filter splits by.
size_t activeProcessorCount();
// Replaces the processor count for tests; 0 restores the machine's.
void setActiveProcessorCountForTesting(size_t n);

// The entries of indices whose test holds, in input order. The test gets the
// index widened to 64 bits and is called from several threads at once when
// the list is split; it must only read what it captured.
EventIndexList filterIndices(std::span<const int32_t> indices, const std::function<bool(int64_t)>& test,
                             bool parallel);

// The same filter with the test inlined; the gate tests use this so that the
// per-event work is not an indirect call.
template <class Test>
EventIndexList filterIndicesWith(std::span<const int32_t> indices, const Test& test, bool parallel) {
    const size_t n = indices.size();
    const SplitPlan plan = splitPlan(n, parallel, activeProcessorCount());
    if (plan.workers == 0) {
        EventIndexList out;
        out.reserve(n);
        for (int32_t i : indices) {
            if (test(static_cast<int64_t>(i))) out.push_back(i);
        }
        return out;
    }
    // Every slot exists before the loop starts, and each iteration writes only
    // its own, so the workers share nothing that changes.
    std::vector<EventIndexList> slots(plan.workers);
    base::concurrentFor(plan.workers, [&](size_t k) {
        const size_t begin = std::min(k * plan.chunk, n);
        const size_t end = std::min(begin + plan.chunk, n);
        if (begin == end) return;
        EventIndexList part;
        part.reserve(end - begin);
        for (size_t p = begin; p < end; ++p) {
            const int32_t i = indices[p];
            if (test(static_cast<int64_t>(i))) part.push_back(i);
        }
        slots[k] = std::move(part);
    });
    size_t total = 0;
    for (const auto& s : slots) total += s.size();
    EventIndexList out;
    out.reserve(total);
    for (const auto& s : slots) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The even-odd rule; an empty list contains nothing.
bool pointInPolygon(double x, double y, std::span<const CGPoint> points);
// Inside when exactly on an edge (meaningful for whole-number coordinates),
// otherwise by the even-odd rule.
bool pointOnOrInPolygon(double x, double y, std::span<const CGPoint> points);

// 0, 1, …, n-1. n is held to 0 … kMaxEventCount.
EventIndexList allIndices(int64_t n);

// The events of 0 … n-1 inside every gate of the chain (root first), gate by
// gate over each gate's columns. Nothing when a gate's x column cannot be had.
// A gate of an unknown kind passes its input on; an empty chain gives every
// event.
std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source);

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
