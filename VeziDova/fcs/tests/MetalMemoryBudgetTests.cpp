/*
 * Checks that the memory budget is a fifth of the physical memory, held between 384 MiB and 6 GiB,
 * and that the plot cache and the remainder divide it. The physical figure is state shared by the
 * whole process, so the second test saves it first and puts it back last.
 */
#include "VeziDova/fcs/MetalMemoryBudget.h"

#include <gtest/gtest.h>

#include "base/SystemFacts.h"

namespace {

constexpr int64_t GiB = int64_t(1) << 30;

TEST(MetalMemoryBudgetTests, BudgetTable) {
    struct Case {
        int64_t physical;
        int64_t budget;
    };
    // Zero and negative figures land on the lower bound, and INT64_MAX shows that the largest
    // input does not overflow. One byte above the bound needs five more bytes of memory:
    // 2013265925 / 5 = 402653185.
    const Case cases[] = {
        {0, 402653184},
        {-5, 402653184},
        {1 * GiB, 402653184},
        {2013265920, 402653184},  // a fifth is exactly 384 MiB
        {2013265925, 402653185},
        {2 * GiB, 429496729},
        {16 * GiB, 3435973836},
        {32 * GiB, 6442450944},
        {64 * GiB, 6442450944},
        {INT64_MAX, 6442450944},
    };
    for (const auto& c : cases) EXPECT_EQ(MetalMemoryBudget::budgetBytesFor(c.physical), c.budget) << c.physical;
}

TEST(MetalMemoryBudgetTests, StoredFigureDrivesThePlotCache) {
    // Each test runs in a process of its own: nothing has stored a figure yet.
    const int64_t saved = MetalMemoryBudget::physicalMemoryBytes();
    EXPECT_EQ(saved, 2 * GiB);
    EXPECT_EQ(MetalMemoryBudget::plotCacheBytes(), 236223200);
    struct Case {
        int64_t physical;
        int64_t plot;
        int64_t rest;
    };
    // The plot cache takes 55 % and the rest 45 %, both rounded down. For 2 GiB, 429496729 gives
    // 236223200 and 193273528, one byte short of the budget.
    const Case cases[] = {
        {1 * GiB, 221459251, 181193932},
        {2 * GiB, 236223200, 193273528},
        {16 * GiB, 1889785609, 1546188226},
        {32 * GiB, 3543348019, 2899102924},
    };
    for (const auto& c : cases) {
        MetalMemoryBudget::setPhysicalMemoryBytes(c.physical);
        EXPECT_EQ(MetalMemoryBudget::plotCacheBytes(), c.plot) << c.physical;
        EXPECT_EQ(MetalMemoryBudget::remainderBytes(), c.rest) << c.physical;
    }
    MetalMemoryBudget::loadPhysicalMemoryFromSystem();
    EXPECT_EQ(static_cast<uint64_t>(MetalMemoryBudget::physicalMemoryBytes()), base::physicalMemoryBytes());
    EXPECT_EQ(MetalMemoryBudget::budgetBytes(),
              MetalMemoryBudget::budgetBytesFor(MetalMemoryBudget::physicalMemoryBytes()));
    MetalMemoryBudget::setPhysicalMemoryBytes(saved);
}

}  // namespace
