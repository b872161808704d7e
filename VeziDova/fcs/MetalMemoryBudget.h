#pragma once
// Turns the installed physical memory into the byte budget of the two
// process-wide caches: a fifth of the memory, at least 384 MiB and at most
// 6 GiB, of which the plot data cache takes 55 % and the event cache the
// rest (MetalEventStore::budgetedByteCapacity, never below its 400 MiB).

#include <cstdint>

namespace MetalMemoryBudget {

inline constexpr int64_t kDefaultPhysicalMemoryBytes = 2147483648;  // 2 GiB
inline constexpr int64_t kMinBudgetBytes = 402653184;               // 384 MiB
inline constexpr int64_t kMaxBudgetBytes = 6442450944;              // 6 GiB

// The installed physical memory as the budget sees it: 2 GiB until start-up
// stores the system's figure.
int64_t physicalMemoryBytes();
void setPhysicalMemoryBytes(int64_t bytes);
// Start-up: stores the machine's physical memory (base::physicalMemoryBytes).
void loadPhysicalMemoryFromSystem();

// The budget for a given physical memory; the functions below use the stored figure.
int64_t budgetBytesFor(int64_t physicalMemory);

int64_t budgetBytes();
int64_t plotCacheBytes();   // 55 % of the budget, rounded down
int64_t remainderBytes();   // 45 % of the budget, rounded down

}  // namespace MetalMemoryBudget
