#include "VeziDova/gating/MetalGating.h"

#include <atomic>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateDesc.h"
#include "base/SystemFacts.h"

namespace MetalGating {

namespace {
std::atomic<size_t> gProcessorOverride{0};
}  // namespace

SplitPlan splitPlan(size_t n, bool parallel, size_t processors) {
    if (!parallel || n < kParallelThreshold) return {};
    size_t workers = processors < 3 ? kMinWorkers : std::min(processors, kMaxWorkers);
    return {workers, (n + workers - 1) / workers};
}

size_t activeProcessorCount() {
    const size_t injected = gProcessorOverride.load(std::memory_order_relaxed);
    return injected != 0 ? injected : base::processorCount();
}

void setActiveProcessorCountForTesting(size_t n) { gProcessorOverride.store(n, std::memory_order_relaxed); }

EventIndexList filterIndices(std::span<const int32_t> indices, const std::function<bool(int64_t)>& test,
                             bool parallel) {
    return filterIndicesWith(indices, test, parallel);
}

bool pointInPolygon(double x, double y, std::span<const CGPoint> points) {
    const size_t m = points.size();
    bool inside = false;
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const CGPoint& pi = points[i];
        const CGPoint& pj = points[j];
        if ((pi.y > y) != (pj.y > y) && x < (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x) inside = !inside;
    }
    return inside;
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

EventIndexList allIndices(int64_t n) {
    const int64_t count = std::clamp<int64_t>(n, 0, kMaxEventCount);
    EventIndexList out(static_cast<size_t>(count));
    // Indices up to 2^31 - 1: the iota counts in 64 bits and narrows each.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int32_t>(i);
    return out;
}

std::optional<EventIndexList> selectChain(int64_t n, std::span<const GateDesc> chain, const ColumnSource& source) {
    EventIndexList population = allIndices(n);
    for (const GateDesc& d : chain) {
        if (d.classifies() && d.badChannel) {
            population.clear();
            continue;
        }
        const EventColumn x = source ? source(d.xChan) : nullptr;
        if (!x) return std::nullopt;
        const EventColumn y = d.yChan >= 0 && source ? source(d.yChan) : nullptr;
        if (!d.classifies()) continue;
        std::optional<std::span<const float>> ys;
        if (y) ys = std::span<const float>(*y);
        population = d.selectEvents(population, *x, ys, true);
    }
    return population;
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
