#include "VeziDova/fcs/MetalMemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/Checked.h"
#include "base/SystemFacts.h"

namespace MetalMemoryBudget {

namespace {
std::atomic<int64_t> gPhysical{kDefaultPhysicalMemoryBytes};
}

int64_t physicalMemoryBytes() { return gPhysical.load(std::memory_order_relaxed); }

void setPhysicalMemoryBytes(int64_t bytes) { gPhysical.store(bytes, std::memory_order_relaxed); }

void loadPhysicalMemoryFromSystem() {
    const uint64_t bytes = base::physicalMemoryBytes();
    const uint64_t cap = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    setPhysicalMemoryBytes(static_cast<int64_t>(std::min(bytes, cap)));
}

int64_t budgetBytesFor(int64_t physicalMemory) {
    const int64_t fifth = base::clampToInt64(static_cast<double>(physicalMemory) * 0.2);
    const int64_t budget = fifth <= kMinBudgetBytes ? kMinBudgetBytes : fifth;
    return std::min(budget, kMaxBudgetBytes);
}

int64_t budgetBytes() { return budgetBytesFor(physicalMemoryBytes()); }

// The budget is at most 6 GiB, so the products stay far inside 64 bits.
int64_t plotCacheBytes() { return budgetBytes() * 55 / 100; }

int64_t remainderBytes() { return budgetBytes() * 45 / 100; }

}  // namespace MetalMemoryBudget
