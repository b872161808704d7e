#include "VeziDova/fcs/MetalEventStore.h"

#include "VeziDova/fcs/MetalMemoryBudget.h"

#include <gtest/gtest.h>

namespace {

// Sizes are scaled down 1 MiB → 4 bytes (one float): a capacity of 400
// floats stands for the program's 400 MiB.
constexpr int64_t kCapacity = 400 * 4;

EventColumn column(size_t floats, float fill = 1.0f) {
    return std::make_shared<const base::FloatColumn>(floats, fill);
}

TEST(MetalEventStoreTests, CacheKeyAndSharedBuffers) {
    EXPECT_EQ(MetalEventStore::cacheKey("S7", 3, 12), "S7|3|12");
    EXPECT_EQ(MetalEventStore::cacheKey("S7", -1, 0), "S7|-1|0");
    EXPECT_EQ(MetalEventStore::shared()->byteCapacity(), 419430400);

    MetalEventStore store(kCapacity);
    const EventColumn c = column(10);
    store.insert("S7", 3, 0, c);
    EXPECT_EQ(store.lookup("S7", 3, 0), c);  // the same buffer, not a copy
    EXPECT_EQ(store.lookup("S7", 3, 1), nullptr);
    EXPECT_EQ(store.lookup("S7", 31, 0), nullptr);
    EXPECT_TRUE(store.contains("S7", 3, 0));
    EXPECT_EQ(store.totalBytes(), 40);

    // Replacing a column counts only the new one.
    store.insert("S7", 3, 0, column(25));
    EXPECT_EQ(store.totalBytes(), 100);
    // A holder keeps its buffer after the cache lets go of it.
    store.removeAll();
    EXPECT_EQ(c->size(), 10u);
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_EQ(store.byteCapacity(), kCapacity);
    EXPECT_TRUE(store.fileLru().empty());
}

// The program's cache takes what the memory budget leaves beside the plot
// data cache, and never less than 400 MiB.
TEST(MetalEventStoreTests, TheBudgetedCapacityFollowsThePhysicalMemory) {
    const int64_t before = MetalMemoryBudget::physicalMemoryBytes();
    const struct {
        int64_t memory;
        int64_t capacity;
    } cases[] = {
        {int64_t{1} << 30, 419430400},           // 1 GiB: the budget's floor leaves less
        {int64_t{2} << 30, 419430400},           // the 2 GiB default: 193 MiB would be less
        {int64_t{24} << 30, 2319282339},         // 45 % of a fifth
        {int64_t{64} << 30, 6442450944 * 45 / 100},  // the budget's 6 GiB cap
    };
    for (const auto& c : cases) {
        MetalMemoryBudget::setPhysicalMemoryBytes(c.memory);
        EXPECT_EQ(MetalEventStore::budgetedByteCapacity(), c.capacity) << c.memory;
    }
    MetalMemoryBudget::setPhysicalMemoryBytes(before);
}

TEST(MetalEventStoreTests, InsertingAVersionDropsTheFilesOtherVersions) {
    MetalEventStore store(kCapacity);
    store.insert("S7", 3, 0, column(10));
    store.insert("S7", 3, 1, column(10));
    store.insert("S7", 31, 0, column(5));  // drops version 3
    EXPECT_FALSE(store.contains("S7", 3, 0));
    EXPECT_EQ(store.totalBytes(), 20);
    store.insert("S7", 3, 0, column(10));  // "S7|3|" does not cover "S7|31|"
    EXPECT_FALSE(store.contains("S7", 31, 0));
    store.insert("S7", 3, 2, column(10));
    store.insert("T", 3, 0, column(7));
    EXPECT_EQ(store.totalBytes(), 4 * (10 + 10 + 7));

    store.insert("S7", 4, 5, column(3));
    EXPECT_FALSE(store.contains("S7", 3, 0));
    EXPECT_FALSE(store.contains("S7", 3, 2));
    EXPECT_TRUE(store.contains("S7", 4, 5));
    EXPECT_TRUE(store.contains("T", 3, 0));
    EXPECT_EQ(store.totalBytes(), 4 * (3 + 7));
    EXPECT_EQ(store.columnCount(), 2u);
}

TEST(MetalEventStoreTests, EvictsWholeFilesLeastRecentlyUsedFirst) {
    // A holds 300 of 400; B's second column takes the total past the capacity
    // and all of A goes.
    MetalEventStore store(kCapacity);
    for (int c = 0; c < 3; ++c) store.insert("A", 0, c, column(100));
    store.insert("B", 0, 0, column(100));
    EXPECT_EQ(store.totalBytes(), kCapacity);  // at the capacity is not past it
    EXPECT_TRUE(store.contains("A", 0, 0));
    store.insert("B", 0, 1, column(100));
    EXPECT_FALSE(store.contains("A", 0, 0));
    EXPECT_FALSE(store.contains("A", 0, 2));
    EXPECT_EQ(store.totalBytes(), 200 * 4);
    EXPECT_EQ(store.fileLru(), std::vector<std::string>{"B"});

    // One column larger than the whole capacity: kept, alone.
    store.insert("C", 0, 0, column(500));
    EXPECT_EQ(store.fileLru(), std::vector<std::string>{"C"});
    EXPECT_EQ(store.totalBytes(), 500 * 4);
    EXPECT_TRUE(store.contains("C", 0, 0));
    // The next insert for another file evicts it.
    store.insert("D", 0, 0, column(1));
    EXPECT_EQ(store.fileLru(), std::vector<std::string>{"D"});
}

TEST(MetalEventStoreTests, LookupMakesAFileMostRecentlyUsed) {
    MetalEventStore store(kCapacity);
    store.insert("A", 0, 0, column(150));
    store.insert("B", 0, 0, column(150));
    ASSERT_NE(store.lookup("A", 0, 0), nullptr);
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(store.contains("B", 0, 0));  // contains leaves the order alone
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B", "A"}));
    store.insert("C", 0, 0, column(150));
    EXPECT_FALSE(store.contains("B", 0, 0));
    EXPECT_TRUE(store.contains("A", 0, 0));
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"A", "C"}));
}

TEST(MetalEventStoreTests, EvictDownToAndShrink) {
    MetalEventStore store(kCapacity);
    store.insert("A", 0, 0, column(100));
    store.insert("B", 0, 0, column(100));
    store.insert("C", 0, 0, column(100));
    store.evictDownTo(250 * 4);
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B", "C"}));
    store.shrink(false);  // down to half the capacity: 200
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B", "C"}));
    store.insert("D", 0, 0, column(50));
    store.shrink(false);
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"C", "D"}));
    store.shrink(true);
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_EQ(store.columnCount(), 0u);
}

TEST(MetalEventStoreTests, EvictDropsOneFileWhateverItsUse) {
    MetalEventStore store(kCapacity);
    store.insert("A", 0, 0, column(100));
    store.insert("A", 0, 1, column(50));
    store.insert("B", 0, 0, column(100));
    const EventColumn held = store.lookup("A", 0, 1);
    store.evict("A");  // the most recently used file
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(store.totalBytes(), 100 * 4);
    EXPECT_FALSE(store.contains("A", 0, 0));
    EXPECT_EQ(held->size(), 50u);  // a holder keeps its buffer
    store.evict("C");
    EXPECT_EQ(store.columnCount(), 1u);
    store.insert("A", 0, 0, column(10));
    EXPECT_EQ(store.fileLru(), (std::vector<std::string>{"B", "A"}));
}

}  // namespace
