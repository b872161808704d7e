/*
 * Checks how the events inside a gate are found: the parents are walked up to a root, and each
 * gate then classifies the events its parent kept. Gates are described in a table by id, and
 * columns come from a callback that counts its requests, so repeated work shows up as extra
 * requests. Calls share a memo, which lets a later gate start from an ancestor that is already
 * known. An empty list and an absent result differ: the first is a gate that holds no events, the
 * second one that cannot be evaluated. The last tests compare parallel with serial runs and take
 * columns from the event store.
 */
#include "VeziDova/gating/GatesSnapshotSync.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include <string>
#include <vector>

namespace {

// Copies the values into an immutable shared column, so the vector may go away. A null pointer can
// then stand for a channel without data.
EventColumn column(std::vector<float> values) { return std::make_shared<const base::FloatColumn>(values.begin(), values.end()); }

// Counts every column request: each classification asks for its gate's x
// column exactly once, so the counts show which gates were classified.
struct CountingSource {
    std::map<int64_t, EventColumn> columns;
    std::map<int64_t, int> requests;

    // A request is counted before the lookup, so asking for a channel without a column shows up
    // too. The function points back at this object, which must outlive it.
    ColumnSource source() {
        return [this](int64_t ch) -> EventColumn {
            ++requests[ch];
            auto it = columns.find(ch);
            return it == columns.end() ? nullptr : it->second;
        };
    }
    int total() const {
        int t = 0;
        for (const auto& [ch, k] : requests) t += k;
        return t;
    }
};

// One pair of limits serves both axes, and lo is also the split of a bisector: limits 2 and 2
// split at 2. The id stays empty for the caller to fill in. Gates on one axis pass -1 as y
// channel.
GateDesc gate(const char* type, std::optional<std::string> parent, int64_t x, int64_t y, double lo, double hi) {
    GateDesc d;
    d.type = type;
    d.parentId = std::move(parent);
    d.xChan = x;
    d.yChan = y;
    d.x0 = lo;
    d.x1 = hi;
    d.y0 = lo;
    d.y1 = hi;
    d.c = lo;
    return d;
}

// Both ends are included, like the bounds of the range gates it is compared with.
EventIndexList range(int32_t from, int32_t to) {
    EventIndexList out;
    for (int32_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}

class Populations : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<float> up, down, mod4;
        for (int i = 0; i < kEvents; ++i) {
            up.push_back(static_cast<float>(i));
            down.push_back(static_cast<float>(kEvents - 1 - i));
            mod4.push_back(static_cast<float>(i % 4));
        }
        // Event i has the values i, 11 - i and i % 4. B asks for 0 to 5 on the second, so i is at
        // least 6, and within A's 2 to 9 that leaves 6 to 9. C leaves 2, 3, 6 and 7.
        counting.columns = {{0, column(up)}, {1, column(down)}, {2, column(mod4)}};  // channel 3: none
        add("A", gate("range", std::nullopt, 0, -1, 2, 9));  // 2 … 9
        add("B", gate("range", "A", 1, -1, 0, 5));           // and i ≥ 6
        add("C", gate("bisector", "A", 2, -1, 2, 2));        // and i % 4 ≥ 2
        add("M", gate("range", "A", 3, -1, 0, 100));         // no column
        add("MC", gate("range", "M", 0, -1, 0, 100));
        add("Y", gate("rect", "A", 0, 3, 0, 5));             // y column missing
        add("X", gate("range", "nowhere", 0, -1, 10, 11));   // parent not in the table
        // L1 and L2 name each other and S names itself. U is in no loop but hangs below one, so
        // its walk up never reaches a root either.
        add("L1", gate("range", "L2", 0, -1, 0, 100));
        add("L2", gate("range", "L1", 0, -1, 0, 100));
        add("S", gate("range", "S", 0, -1, 0, 100));
        add("U", gate("range", "L1", 0, -1, 0, 100));
    }
    void add(const std::string& id, GateDesc d) {
        d.id = id;
        table[id] = std::move(d);
    }
    // The memo belongs to the fixture, so calls within one test build on each other, while each
    // test starts with an empty one.
    PopulationIndices population(const std::optional<std::string>& id, bool parallel = true) {
        return GatesSnapshotSync::populationIndices(table, id, kEvents, counting.source(), memo, parallel);
    }

    static constexpr int kEvents = 12;
    CountingSource counting;
    GateDescTable table;
    PopulationMemo memo;
};

TEST_F(Populations, RootGateFromAllEvents) {
    const auto a = population("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, range(2, 9));
    // One request for the x channel and none for the y channel -1.
    EXPECT_EQ(counting.requests, (std::map<int64_t, int>{{0, 1}}));
    ASSERT_TRUE(memo.count("A"));
    EXPECT_EQ(memo.at("A"), a);
}

TEST_F(Populations, MemoIsReused) {
    const auto first = population("B");
    EXPECT_EQ(*first, range(6, 9));
    EXPECT_EQ(counting.total(), 2);  // A, then B
    const auto again = population("B");
    EXPECT_EQ(again, first);  // the remembered list itself
    EXPECT_EQ(counting.total(), 2);
    // A sibling classifies only itself: its parent is remembered.
    EXPECT_EQ(*population("C"), (EventIndexList{2, 3, 6, 7}));
    // Three calls needed three requests in all. A was classified for B and taken from the memo for
    // C, otherwise channel 0 would stand at 2.
    EXPECT_EQ(counting.requests, (std::map<int64_t, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(memo.size(), 3u);
}

TEST_F(Populations, NoGateMeansEveryEventAndIsNotRemembered) {
    for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("zz")}) {
        const auto all = population(id);
        ASSERT_TRUE(all);
        EXPECT_EQ(*all, range(0, kEvents - 1));
    }
    // Only real gates are stored. An entry under an unknown id would go on standing for all events
    // even if such a gate were added later.
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(counting.total(), 0);
    // A parent id the table lacks also stands for all events.
    EXPECT_EQ(*population("X"), (EventIndexList{10, 11}));
}

TEST_F(Populations, MissingXColumnMakesTheGateAndItsDescendantsAbsent) {
    // The column of MC itself exists, but without its parent's events there is nothing to
    // classify.
    EXPECT_FALSE(population("M"));
    EXPECT_FALSE(population("MC"));
    EXPECT_EQ(memo.count("M"), 0u);
    EXPECT_EQ(memo.count("MC"), 0u);
    EXPECT_EQ(memo.count("A"), 1u);  // the ancestor computed on the way stays
}

TEST_F(Populations, MissingYColumnStillGivesAPopulation) {
    // The x limits 0 to 5 within A's 2 to 9 leave 2 to 5. Unlike a missing x column, a missing y
    // column does not make the gate absent.
    EXPECT_EQ(*population("Y"), range(2, 5));
}

TEST_F(Populations, LoopsInTheParentLinksMakeTheGateAbsent) {
    for (const char* id : {"L1", "L2", "S", "U"}) {
        EXPECT_FALSE(population(std::string(id))) << id;
    }
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(counting.total(), 0);  // found before anything is classified
    // Unrelated gates of the same table are unaffected.
    EXPECT_EQ(*population("B"), range(6, 9));
}

TEST_F(Populations, GatesOnUnreachableChannelsHoldNothing) {
    JSONObject dict;
    dict.set("type", JSONValue("range"));
    // Far beyond the range of int64_t, where a plain cast from double is undefined in C++. The
    // gate must come out as present but empty, and no column may be requested for it.
    dict.set("xChan", JSONValue(1e300));
    dict.set("parentId", JSONValue("A"));
    dict.set("geom", JSONValue(JSONObject{}));
    add("bad", GatesSnapshotSync::makeGateDesc(dict));
    const auto bad = population("bad");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->empty());
    EXPECT_EQ(counting.requests, (std::map<int64_t, int>{{0, 1}}));  // only A's column
}

TEST_F(Populations, ColumnsShorterThanTheEventCount) {
    // Events 8 to 11 have no x value and count as outside, so A's 2 to 9 ends at 7.
    counting.columns[0] = column({0, 1, 2, 3, 4, 5, 6, 7});  // 8 of 12 events
    EXPECT_EQ(*population("A"), range(2, 7));
}

TEST(PopulationWalk, DeepChainsDoNotExhaustTheStack) {
    GateDescTable table;
    const int depth = 50000;
    // Each gate passes 1 and 2 and rejects 300, so events 0 and 1 survive all levels. Each of the
    // 50000 gates also leaves its own entry in the memo.
    for (int i = 0; i < depth; ++i) {
        GateDesc d = gate("range", i ? std::optional("g" + std::to_string(i - 1)) : std::nullopt, 0, -1, -1, 100);
        d.id = "g" + std::to_string(i);
        table.emplace(d.id, std::move(d));
    }
    PopulationMemo memo;
    const EventColumn x = column({1, 2, 300});
    const auto pop = GatesSnapshotSync::populationIndices(table, "g" + std::to_string(depth - 1), 3,
                                                          [&](int64_t) { return x; }, memo, true);
    ASSERT_TRUE(pop);
    EXPECT_EQ(*pop, (EventIndexList{0, 1}));
    EXPECT_EQ(memo.size(), static_cast<size_t>(depth));
}

TEST(PopulationWalk, ParallelAndSerialAgreeOnLargeSamples) {
    const int n = 80000;
    // The fixed seed gives the same data on each run, so a difference between the two modes can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> v(0, 1000);
    std::vector<float> a(n), b(n);
    for (int i = 0; i < n; ++i) a[i] = v(rng), b[i] = v(rng);
    const ColumnSource source = [&](int64_t ch) { return column(ch == 0 ? a : b); };
    GateDescTable table;
    auto add = [&](const char* id, GateDesc d) {
        d.id = id;
        table[id] = std::move(d);
    };
    add("root", gate("rect", std::nullopt, 0, 1, 100, 900));
    // x and y channels are swapped against the root, so mixing up the axes would change the
    // result.
    GateDesc ell = gate("ellipse", "root", 1, 0, 0, 0);
    ell.cx = 500, ell.cy = 500, ell.rx = 300, ell.ry = 200, ell.angle = 0.5;
    add("ell", ell);
    add("hi", gate("bisector", "ell", 0, -1, 450, 0));
    for (const char* id : {"root", "ell", "hi"}) {
        // Separate memos are essential: with a shared one the serial run would return the parallel
        // result and the comparison would prove nothing.
        PopulationMemo parallelMemo, serialMemo;
        const auto p = GatesSnapshotSync::populationIndices(table, std::string(id), n, source, parallelMemo, true);
        const auto s = GatesSnapshotSync::populationIndices(table, std::string(id), n, source, serialMemo, false);
        ASSERT_TRUE(p && s);
        EXPECT_EQ(*p, *s) << id;
        // Keeps the comparison from passing on two empty or nearly empty lists.
        EXPECT_GT(p->size(), 1000u) << id;
    }
}

TEST(PopulationWalk, ColumnsFromTheFcsStore) {
    auto cache = std::make_shared<MetalEventStore>();
    NativeFcsStore store(cache);
    // The columns are stored under sample, data version and channel, and a lookup has to match all
    // three.
    cache->insert("S1", 3, 0, column({0, 1, 2, 3, 4, 5}));
    cache->insert("S1", 3, 1, column({5, 4, 3, 2, 1, 0}));
    GateDescTable table;
    table["root"] = gate("range", std::nullopt, 0, -1, 1, 4);
    table["child"] = gate("range", "root", 1, -1, 0, 2);
    PopulationMemo memo;
    const auto child = GatesSnapshotSync::populationIndicesForBatch(table, "child", 6, memo, true, "S1", 3, store);
    ASSERT_TRUE(child);
    // The root keeps events 1 to 4. The child wants 0 to 2 on the falling column, which is i from
    // 3 to 5, so 3 and 4 remain.
    EXPECT_EQ(*child, (EventIndexList{3, 4}));
    EXPECT_EQ(memo.size(), 2u);
    // Another data version of an unregistered sample has no columns.
    PopulationMemo other;
    EXPECT_FALSE(GatesSnapshotSync::populationIndicesForBatch(table, "child", 6, other, true, "S1", 4, store));

    // The same two gates as a list from the root down, without table or memo. The selections made
    // from it have to agree with the walk through the table.
    const std::vector<GateDesc> chain = {table["root"], table["child"]};
    EXPECT_EQ(MetalGating::selectForCloudPoints(6, chain, store, "S1", 3), (EventIndexList{3, 4}));
    EXPECT_EQ(MetalGating::selectForLabelStats(6, chain, store, "S1", 3), (EventIndexList{3, 4}));
    // Nothing is stored for S2, so the selection is absent and not an empty list.
    EXPECT_FALSE(MetalGating::selectForCloudDensity(6, chain, store, "S2", 3));
}

}  // namespace
