// ctest-labels: plot
#include "VeziDova/model/FjBiexTableCache.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

TEST(FjBiexTableCache, SameParametersShareOneTableObject) {
    FjBiexTableCache cache;
    const auto a = cache.table(4096, 262144, 4.5, 0, -1000);
    const auto b = cache.table(4096, 262144, 4.5, 0, -1000);
    // Compares addresses, not contents: equal parameters must hand out the very same lists.
    EXPECT_EQ(a.x.get(), b.x.get());
    EXPECT_EQ(a.y.get(), b.y.get());
    EXPECT_EQ(cache.size(), 1u);

    const auto other = cache.table(4096, 262144, 4.5, 0.5, -1000);
    EXPECT_NE(other.x.get(), a.x.get());
    EXPECT_EQ(cache.size(), 2u);
}

TEST(FjBiexTableCache, HoldsWhatBuildMakes) {
    FjBiexTableCache cache;
    const auto cached = cache.table(256, 1048576, 4.5, 1, -100);
    // build does not go through this cache, so here only the contents can match, not the
    // addresses.
    const auto built = FjBiexTable::build(256, 1048576, 4.5, 1, -100);
    EXPECT_EQ(*cached.x, *built.x);
    EXPECT_EQ(*cached.y, *built.y);
    EXPECT_EQ(cached.cr, built.cr);
}

// Parameter sets that the builder replaces the same way build the same table,
// so they share it instead of filling the cache with copies.
TEST(FjBiexTableCache, UnusableParametersShareTheTableOfTheirReplacement) {
    FjBiexTableCache cache;
    const auto d = FjBiexTable::defaultParameters();
    const auto reference = cache.table(d.channels, d.top, d.pos, d.neg, d.width);
    // A positive width is unusable and is replaced by the default. The lookup has to work on the
    // replaced parameters, or this call would add a second entry with the same contents.
    const auto badWidth = cache.table(d.channels, d.top, d.pos, d.neg, 7);
    const auto nanTop = cache.table(d.channels, std::numeric_limits<double>::quiet_NaN(), d.pos, d.neg, d.width);
    EXPECT_EQ(badWidth.x.get(), reference.x.get());
    EXPECT_EQ(nanTop.x.get(), reference.x.get());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(FjBiexTableCache, EvictsTheLeastRecentlyUsedTable) {
    FjBiexTableCache cache(3);
    const auto t1 = cache.table(64, 1000, 2, 0, -10);
    cache.table(64, 2000, 2, 0, -10);
    cache.table(64, 3000, 2, 0, -10);
    cache.table(64, 1000, 2, 0, -10);  // now the most recent
    cache.table(64, 4000, 2, 0, -10);  // pushes out 2000
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.contains(64, 1000, 2, 0, -10));
    EXPECT_FALSE(cache.contains(64, 2000, 2, 0, -10));
    EXPECT_TRUE(cache.contains(64, 3000, 2, 0, -10));
    EXPECT_TRUE(cache.contains(64, 4000, 2, 0, -10));
    // A table handed out before stays intact after its entry is gone.
    cache.clear();
    // 64 channels have 65 entries, since both ends are included.
    EXPECT_EQ(t1.size(), 65u);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(FjBiexTableCache, KeepsItsEntriesWithinTheBudget) {
    // The second argument limits the total of entries over the cached tables. Three tables make 3
    // * 256 = 768; a fourth would make 1024 and exceed 1000.
    FjBiexTableCache cache(100, 1000);
    for (int i = 0; i < 10; ++i) cache.table(255, 1000 + i, 2, 0, -10);  // 256 entries each
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.entryCount(), 768u);
    // One table larger than the whole budget is still kept, alone.
    cache.table(4096, 1000, 2, 0, -10);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.entryCount(), 4097u);
}

TEST(FjBiexTableCache, SharedCacheStaysBounded) {
    const auto& shared = FjBiexTableCache::shared();
    // The shared cache outlives a single test, so it is emptied first to make the counts below
    // hold, and again at the end.
    shared->clear();
    // cachedTable stores into this same cache. The tops run from 1000 to 1199, so the last one
    // must still be there and the first must have been pushed out.
    for (int i = 0; i < 200; ++i) FjBiexTable::cachedTable(16, 1000 + i, 2, 0, -10);
    EXPECT_EQ(shared->size(), FjBiexTableCache::kDefaultMaxTables);
    EXPECT_TRUE(shared->contains(16, 1199, 2, 0, -10));
    EXPECT_FALSE(shared->contains(16, 1000, 2, 0, -10));
    shared->clear();
}

TEST(FjBiexTableCache, ConcurrentRequestsForOneNewTableGetEqualTablesAndOneEntry) {
    FjBiexTableCache cache;
    constexpr int kThreads = 8;
    std::vector<FjBiexTable::Table> results(kThreads);
    // The latch releases the threads together, so that several are likely to find the table
    // missing at once.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own slot of a list sized beforehand, so results needs no
            // lock.
            results[i] = cache.table(4096, 262144, 4.41, 0.3, -500);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(cache.size(), 1u);
    const auto stored = cache.table(4096, 262144, 4.41, 0.3, -500);
    for (const auto& r : results) {
        ASSERT_TRUE(r.x);
        // Contents are compared, not addresses, which allows threads that miss at the same time to
        // receive separate but equal tables.
        EXPECT_EQ(*r.x, *stored.x);
        EXPECT_EQ(*r.y, *stored.y);
        EXPECT_EQ(r.cr, stored.cr);
    }
}

TEST(FjBiexTableCache, ConcurrentMixedLookupsStayConsistent) {
    FjBiexTableCache cache(4);
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> bad(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int k = 0; k < 200; ++k) {
                // Nine different tops compete for four places, so tables keep being evicted and
                // rebuilt while other threads look them up.
                const double top = 1000 + (k * 7 + i) % 9;
                const auto t = cache.table(32, top, 2, 0, -10);
                // Failures are counted in a slot per thread and checked after the join.
                if (!t.x || t.x->size() != 33 || t.x->back() <= 0) ++bad[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int b : bad) EXPECT_EQ(b, 0);
    EXPECT_LE(cache.size(), 4u);
    // Each table has 32 + 1 entries, so this fails if an eviction or a double insert updates one
    // total without the other.
    EXPECT_EQ(cache.entryCount(), cache.size() * 33);
}

}  // namespace
