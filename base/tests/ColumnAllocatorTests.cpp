// Event columns: values kept through every way a column grows and copies,
// long columns on aligned memory of their own, and growth that writes
// nothing, so that the threads filling a column take its page faults.

#include "base/ColumnAllocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <vector>

#include "base/PageBlock.h"

namespace {

using base::FloatColumn;

constexpr size_t kMapped = base::kColumnMappedBytes / sizeof(float);

float valueAt(size_t i) { return static_cast<float>(i % 65521) * 0.5f - 7.0f; }

// Resident bytes of this process, from /proc/self/statm.
int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

TEST(ColumnAllocator, ValuesSurviveOnBothSidesOfTheMappedSize) {
    // Heap blocks, the first mapped block, and a long column of whole and
    // part huge pages.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{1000}, kMapped - 1, kMapped, kMapped + 1, size_t{3'000'001}}) {
        SCOPED_TRACE(n);
        FloatColumn column(n, 0.0f);
        for (size_t i = 0; i < n; ++i) column[i] = valueAt(i);
        if (n * sizeof(float) >= base::kColumnMappedBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(column.data()) % base::PageBlock::kHugePageBytes, 0u)
                << "a mapped column starts on a huge page";
        }
        const FloatColumn copy = column;
        std::vector<float> plain(n);
        for (size_t i = 0; i < n; ++i) plain[i] = valueAt(i);
        EXPECT_TRUE(copy == plain);
        EXPECT_TRUE(column == plain);
    }
}

TEST(ColumnAllocator, GrowingAcrossTheMappedSizeKeepsEveryValue) {
    // push_back reallocates from heap blocks to mapped ones and between
    // mapped ones of different sizes; shrinking moves back.
    FloatColumn column;
    const size_t n = 3 * kMapped + 17;
    for (size_t i = 0; i < n; ++i) column.push_back(valueAt(i));
    column.resize(kMapped / 2);
    column.shrink_to_fit();
    column.insert(column.end(), {1.5f, 2.5f});
    ASSERT_EQ(column.size(), kMapped / 2 + 2);
    for (size_t i = 0; i < kMapped / 2; ++i) ASSERT_EQ(column[i], valueAt(i)) << i;
    EXPECT_EQ(column[kMapped / 2], 1.5f);
    EXPECT_EQ(column[kMapped / 2 + 1], 2.5f);
    EXPECT_FALSE(column == std::vector<float>(column.begin(), column.end() - 1));
}

TEST(ColumnAllocator, GrowingWritesNothingUntilTheValuesAre) {
    // A column grown to 64 MiB (a size no other test frees, so its block is
    // fresh) and not yet written holds no memory. Zeros written on growth
    // would make all of it resident at once, on the growing thread.
    constexpr size_t kFloats = size_t{16} << 20;
    FloatColumn column;
    column.reserve(kFloats);
    const int64_t before = residentBytes();
    column.resize(kFloats);
    const int64_t grown = residentBytes() - before;
    EXPECT_LT(grown, static_cast<int64_t>(kFloats * sizeof(float) / 8)) << "growing the column wrote its memory";
    for (size_t i = 0; i < kFloats; ++i) column[i] = valueAt(i);
    for (size_t i = 0; i < kFloats; i += 4099) ASSERT_EQ(column[i], valueAt(i)) << i;
}

TEST(ColumnAllocator, AFreedBlockServesTheNextColumnOfItsSize) {
    // The next sample's column takes the block the last one freed, values
    // and all written anew; a column of another size gets a block of its own.
    const size_t n = 5 * kMapped + 3;
    const float* first = nullptr;
    {
        FloatColumn column(n, 1.0f);
        first = column.data();
    }
    FloatColumn again(n, 2.0f);
    EXPECT_EQ(again.data(), first);
    EXPECT_TRUE(again == std::vector<float>(n, 2.0f));
    FloatColumn other(7 * kMapped, 3.0f);
    EXPECT_NE(other.data(), again.data());
    EXPECT_TRUE(other == std::vector<float>(7 * kMapped, 3.0f));
}

TEST(ColumnAllocator, AWaveOfColumnsFreedTogetherServesTheNextWaveWhenKeptThatMuch) {
    // Four samples of 72 MiB columns each in flight and freed at about the
    // same time: 288 MiB, more than is kept by default. Kept up to the whole
    // wave, the next wave takes every block again (none is mapped afresh, to
    // be faulted and zeroed once more); the default bound keeps only three.
    // The columns are reserved, never written: no memory is touched.
    constexpr size_t kFloats = size_t{18} << 20;
    constexpr size_t kBlock = kFloats * sizeof(float);
    constexpr size_t kWave = 4;
    static_assert(kWave * kBlock > base::kDefaultKeptColumnBytes);
    const auto wave = [] {
        std::vector<FloatColumn> columns(kWave);
        std::set<const float*> blocks;
        for (FloatColumn& c : columns) {
            c.reserve(kFloats);
            blocks.insert(c.data());
        }
        return std::pair{std::move(columns), blocks};
    };
    const auto reusedOf = [](const std::set<const float*>& earlier, const std::set<const float*>& later) {
        size_t reused = 0;
        for (const float* b : later) reused += earlier.count(b);
        return reused;
    };

    ASSERT_EQ(base::keptColumnBytes(), base::kDefaultKeptColumnBytes);
    base::setKeptColumnBytes(0);  // nothing left from other tests
    base::setKeptColumnBytes(kWave * kBlock);
    std::set<const float*> first = wave().second;  // freed together here
    EXPECT_EQ(base::retainedColumnBytes(), kWave * kBlock);
    {
        auto [columns, again] = wave();
        EXPECT_EQ(reusedOf(first, again), kWave) << "a block of the wave was mapped afresh";
        EXPECT_EQ(base::retainedColumnBytes(), 0u);
    }

    // Lowered, the bound gives back the oldest blocks beyond it at once.
    base::setKeptColumnBytes(base::kDefaultKeptColumnBytes);
    EXPECT_EQ(base::retainedColumnBytes(), 3 * kBlock);
    (void)wave();
    EXPECT_EQ(base::retainedColumnBytes(), 3 * kBlock) << "the default bound keeps three of the four";
    base::setKeptColumnBytes(0);
    EXPECT_EQ(base::retainedColumnBytes(), 0u);
    base::setKeptColumnBytes(base::kDefaultKeptColumnBytes);
}

}  // namespace
