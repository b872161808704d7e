/*
 * Checks how a keyed store of GPU plot records stays within a byte budget: what it charges, which
 * record goes first, and how pins, trimming and replacement change that. Records come from one
 * helper that uploads vertices through a recording backend, so record sizes are exact and the
 * survivors can be predicted. The last test covers the store shared by the whole process and
 * resets it before and after use, because that state outlives a single test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "VeziDova/plot/PlotDataStore.h"
#include "VeziDova/plot/RecordingRenderBackend.h"

namespace {

// A record charged `bytes` bytes (a multiple of 16).
PlotGPUData record(RecordingRenderBackend& backend, int64_t bytes) {
    // One vertex is charged as 16 bytes, so 96 bytes means 6 vertices; the integer division would
    // round any other size down.
    PlotGPUData d;
    std::vector<GeomVertexGPU> v(size_t(bytes / 16));
    d.frameGeomBuffer = backend.makeBuffer(v);
    d.frameGeomVertexCount = int64_t(v.size());
    return d;
}

TEST(PlotDataStore, EvictsLeastRecentlyUsed) {
    RecordingRenderBackend backend;
    for (bool readA : {false, true}) {
        PlotDataStore store(1 << 20);
        store.put("A", record(backend, 96));
        store.put("B", record(backend, 96));
        store.put("C", record(backend, 96));
        if (readA) {
            EXPECT_TRUE(store.get("A"));
        }
        // Three records hold 288 bytes, so dropping one (288 - 96 = 192) gets below 200. That one
        // is A, the oldest, unless the read has made B the oldest.
        store.evict(200);
        EXPECT_EQ(store.contains("A"), readA);
        EXPECT_EQ(store.contains("B"), !readA);
        EXPECT_TRUE(store.contains("C"));
        EXPECT_EQ(store.totalBytes(), 192);
    }
}

TEST(PlotDataStore, PutReplacesAndCharges) {
    RecordingRenderBackend backend;
    PlotDataStore store(1000);
    store.put("A", record(backend, 160));
    store.put("A", record(backend, 48));
    // Replacing a key gives back its old charge, so the total is 48 and not 208.
    EXPECT_EQ(store.totalBytes(), 48);
    EXPECT_EQ(store.count(), 1u);
    // Over budget: the newest goes too once nothing older is left.
    store.put("B", record(backend, 2000));
    EXPECT_EQ(store.totalBytes(), 0);
    EXPECT_FALSE(store.contains("B"));
    store.remove("missing");
    EXPECT_EQ(store.count(), 0u);
}

TEST(PlotDataStore, PinsPerOwner) {
    RecordingRenderBackend backend;
    PlotDataStore store(1 << 20);
    int owner1 = 0, owner2 = 0;
    for (auto k : {"A", "B", "C"}) store.put(k, record(backend, 96));
    store.setPins({"B"}, &owner1);
    store.setPins({"C", "never-stored"}, &owner2);
    store.clearPins(&owner1);
    // Pins belong to the owner that set them: clearing owner1 releases B but leaves owner2's keys,
    // even one that has no record.
    EXPECT_EQ(store.pinned(), (std::set<std::string>{"C", "never-stored"}));
    store.trim(true);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_TRUE(store.contains("C"));
    // Everything pinned: eviction stops above the limit.
    store.setPins({"C"}, &owner1);
    store.evict(0);
    EXPECT_EQ(store.totalBytes(), 96);
}

TEST(PlotDataStore, TrimKeepsHalfTheBudget) {
    RecordingRenderBackend backend;
    PlotDataStore store(1000);
    for (int i = 0; i < 6; ++i) store.put("k" + std::to_string(i), record(backend, 160));
    EXPECT_LE(store.totalBytes(), 1000);
    // Six records make 960 bytes, within the budget. Half of it is 500, so at most three (480) can
    // stay, the newest among them.
    store.trim(false);
    EXPECT_LE(store.totalBytes(), 500);
    EXPECT_TRUE(store.contains("k5"));
}

TEST(PlotDataStore, ClockSurvivesRemoveAll) {
    RecordingRenderBackend backend;
    PlotDataStore store(1000);
    store.put("A", record(backend, 16));
    store.get("A");
    int64_t clock = store.accessClock();
    store.removeAll();
    EXPECT_EQ(store.totalBytes(), 0);
    store.put("B", record(backend, 16));
    EXPECT_EQ(store.accessClock(), clock + 1);
}

TEST(PlotDataStore, BudgetFromPhysicalMemory) {
    struct {
        int64_t memory, budget;
    } cases[] = {{int64_t(16) << 30, 1889785609}, {int64_t(1) << 30, 221459251}, {int64_t(64) << 30, 3543348019}};
    // Multiplying before dividing keeps the 55 percent in whole bytes, rounded down. The expected
    // values are not proportional to memory: 64 GiB yields only about twice the 16 GiB figure.
    for (auto c : cases) EXPECT_EQ(MetalMemoryBudget::budgetBytesFor(c.memory) * 55 / 100, c.budget);
}

TEST(PlotDataStore, SharedStoreIsOneUntilTestsResetIt) {
    RecordingRenderBackend backend;
    PlotDataStore::resetForTesting();
    std::vector<std::shared_ptr<PlotDataStore>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that is not resized, so the references stay
    // valid and the writes do not race; the results are read only after the joins.
    for (auto& s : seen) threads.emplace_back([&s] { s = PlotDataStore::shared(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, seen.front()) << "one store, however many threads ask first";
    EXPECT_EQ(seen.front()->byteBudget(), PlotDataStore::defaultBudget());

    const auto held = PlotDataStore::shared();
    held->put("A", record(backend, 16));
    PlotDataStore::resetForTesting();
    const auto fresh = PlotDataStore::shared();
    EXPECT_NE(fresh, held);
    EXPECT_EQ(fresh->count(), 0u);
    EXPECT_TRUE(held->contains("A")) << "a holder keeps its store across a reset";
    PlotDataStore::resetForTesting();
}

}  // namespace
