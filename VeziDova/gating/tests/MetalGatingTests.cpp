#include "VeziDova/gating/MetalGating.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "base/Dispatch.h"

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Puts the processor count and the pool size back whatever a test did with them.
class ProcessorCount : public ::testing::Test {
protected:
    void TearDown() override {
        MetalGating::setActiveProcessorCountForTesting(0);
        base::setWorkerCount(0);
    }
};

// A process that asks for N threads (a tool's --threads) gets filters split
// for N workers without touching the tests' hook; the hook still wins.
TEST_F(ProcessorCount, FiltersSplitForThePoolSize) {
    struct Case {
        size_t poolSize;
        size_t hook;  // 0: none
        size_t workers;
    } cases[] = {{1, 0, 2}, {3, 0, 3}, {5, 0, 5}, {64, 0, 8}, {5, 3, 3}};
    for (const Case& c : cases) {
        base::setWorkerCount(c.poolSize);
        MetalGating::setActiveProcessorCountForTesting(c.hook);
        EXPECT_EQ(MetalGating::splitPlan(40000, true, MetalGating::activeProcessorCount()).workers, c.workers)
            << c.poolSize << " " << c.hook;
    }
}

TEST(MetalGatingSplit, Plan) {
    using MetalGating::SplitPlan;
    struct Case {
        size_t n;
        bool parallel;
        size_t processors;
        SplitPlan plan;
    } cases[] = {
        {0, true, 8, {0, 0}},
        {29999, true, 8, {0, 0}},
        {30000, false, 8, {0, 0}},
        {30000, true, 8, {8, 3750}},
        {30001, true, 8, {8, 3751}},
        {30000, true, 1, {2, 15000}},
        {30000, true, 2, {2, 15000}},
        {30001, true, 2, {2, 15001}},
        {30000, true, 3, {3, 10000}},
        {30000, true, 64, {8, 3750}},
        {30000, true, 0, {2, 15000}},
        {2147483648u, true, 8, {8, 268435456}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MetalGating::splitPlan(c.n, c.parallel, c.processors), c.plan)
            << c.n << " " << c.parallel << " " << c.processors;
    }
}

// Which thread tested each position, so the split can be seen from outside.
struct ThreadLog {
    std::vector<std::thread::id> byPosition;
    explicit ThreadLog(size_t n) : byPosition(n) {}
};

TEST_F(ProcessorCount, FilterSplitsIntoContiguousChunksFromThirtyThousand) {
    struct Case {
        size_t n;
        size_t processors;
        size_t workers;  // 0: the calling thread only
        size_t chunk;
    } cases[] = {
        {29999, 8, 0, 0},
        {30000, 8, 8, 3750},
        {30001, 8, 8, 3751},  // the last chunk is 3,744 long
        {30000, 1, 2, 15000},
        {30001, 64, 8, 3751},
    };
    for (const auto& c : cases) {
        MetalGating::setActiveProcessorCountForTesting(c.processors);
        const EventIndexList indices = MetalGating::allIndices(static_cast<int64_t>(c.n));
        ThreadLog log(c.n);
        // Each position is written by exactly one call, so the log needs no lock.
        const auto result = MetalGating::filterIndices(
            indices,
            [&](int64_t i) {
                log.byPosition[static_cast<size_t>(i)] = std::this_thread::get_id();
                return i % 3 == 0;
            },
            true);
        EventIndexList expected;
        for (size_t i = 0; i < c.n; i += 3) expected.push_back(static_cast<int32_t>(i));
        EXPECT_EQ(result, expected) << c.n;

        if (c.workers == 0) {
            for (const auto& id : log.byPosition) ASSERT_EQ(id, std::this_thread::get_id()) << c.n;
            continue;
        }
        // One thread per chunk, and never more threads than chunks.
        std::map<std::thread::id, int> threads;
        for (size_t begin = 0; begin < c.n; begin += c.chunk) {
            const size_t end = std::min(begin + c.chunk, c.n);
            for (size_t p = begin; p < end; ++p) ASSERT_EQ(log.byPosition[p], log.byPosition[begin]) << c.n << " @" << p;
            ++threads[log.byPosition[begin]];
        }
        EXPECT_LE(threads.size(), c.workers) << c.n;
    }
}

TEST(MetalGatingFilter, EmptyListsOnBothPaths) {
    std::atomic<int> calls{0};
    auto test = [&](int64_t) {
        ++calls;
        return true;
    };
    EXPECT_TRUE(MetalGating::filterIndices({}, test, true).empty());
    EXPECT_TRUE(MetalGating::filterIndices({}, test, false).empty());
    EXPECT_EQ(calls.load(), 0);
}

// A random gate of each kind and form over random events: the serial loop, the
// serial filter and the split filter must give the same lists.
TEST_F(ProcessorCount, SerialEqualsParallel) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> value(-200, 1200);
    const size_t n = 100003;
    std::vector<float> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = i % 997 == 0 ? kNaNf : value(rng);
        y[i] = value(rng);
    }
    // A parent population with holes, so chunks do not line up with events.
    EventIndexList parent;
    for (size_t i = 0; i < n; ++i) {
        if (i % 7 != 3) parent.push_back(static_cast<int32_t>(i));
    }
    const auto lin = PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 0);
    const auto biex = PlotTransform::make("biex", {}, 1000);

    std::vector<GateDesc> gates;
    auto add = [&](const char* type, auto&& set) {
        GateDesc d;
        d.type = type;
        set(d);
        gates.push_back(d);
    };
    add("rect", [](GateDesc& d) { d.x0 = 100, d.x1 = 700, d.y0 = -50, d.y1 = 400; });
    add("quad", [](GateDesc& d) { d.x0 = 500, d.x1 = 1e12, d.y0 = -1e12, d.y1 = 500; });
    add("range", [](GateDesc& d) { d.x0 = 0, d.x1 = 300; });
    add("bisector", [](GateDesc& d) { d.c = 250; });
    add("bisector", [](GateDesc& d) { d.c = 250, d.sideHi = false; });
    add("ellipse", [](GateDesc& d) { d.cx = 500, d.cy = 500, d.rx = 300, d.ry = 120, d.angle = 0.6; });
    add("ellipse", [&](GateDesc& d) {
        d.cx = 0.5, d.cy = 0.4, d.rx = 0.2, d.ry = 0.1, d.angle = -0.3, d.space = "disp", d.xTrans = biex, d.yTrans = lin;
    });
    add("ellipse", [](GateDesc& d) {
        d.ellRaster = std::make_shared<const FjEllipseRaster>(*FjEllipseRaster::make(120, 100, 60, 25, 0.4));
        d.fjChanX = [](double v) { return v / 1000 * 256; };
        d.fjChanY = [](double v) { return v / 1000 * 256; };
    });
    std::vector<CGPoint> star;
    for (int k = 0; k < 20; ++k) {
        const double r = k % 2 ? 150 : 420;
        star.emplace_back(500 + r * std::cos(k * 0.314159), 500 + r * std::sin(k * 0.314159));
    }
    add("poly", [&](GateDesc& d) { d.poly = star; });
    add("freehand", [&](GateDesc& d) {
        d.poly = star;
        for (const CGPoint& p : star) d.polyDisp.emplace_back(biex.toDisp(p.x), lin.toDisp(p.y));
        d.xTrans = biex;
        d.yTrans = lin;
    });
    add("poly", [&](GateDesc& d) {
        d.poly = star;
        d.fjChanX = [](double v) { return v / 1000 * 256; };
        d.fjChanY = [](double v) { return v / 1000 * 256; };
        for (const CGPoint& p : star) d.polyChan.emplace_back(std::round(p.x / 1000 * 256), std::round(p.y / 1000 * 256));
    });

    for (size_t processors : {1, 3, 8, 64}) {
        MetalGating::setActiveProcessorCountForTesting(processors);
        for (const GateDesc& d : gates) {
            for (bool withY : {true, false}) {
                std::optional<std::span<const float>> ys;
                if (withY) ys = std::span<const float>(y);
                const auto serial = d.selectEventsSerial(parent, x, ys);
                EXPECT_EQ(d.selectEvents(parent, x, ys, false), serial) << d.type;
                EXPECT_EQ(d.selectEvents(parent, x, ys, true), serial) << d.type << " on " << processors;
                if (withY) {  // a gate that takes all or nothing would prove little
                    EXPECT_FALSE(serial.empty()) << d.type;
                    EXPECT_LT(serial.size(), parent.size()) << d.type;
                }
            }
        }
    }
}

TEST(MetalGatingFilter, NestedParallelLoopsFinish) {
    // A per-sample loop whose bodies gate in parallel, as the gate tree does.
    const size_t n = 60000;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 1000);
    GateDesc d;
    d.type = "range";
    d.x0 = 100;
    d.x1 = 199;
    const EventIndexList all = MetalGating::allIndices(static_cast<int64_t>(n));
    const auto expected = d.selectEventsSerial(all, x, std::nullopt);
    std::vector<EventIndexList> results(32);
    base::concurrentFor(results.size(), [&](size_t k) { results[k] = d.selectEvents(all, x, std::nullopt, true); });
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(MetalGatingPolygon, Rules) {
    const std::vector<CGPoint> triangle = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(MetalGating::pointInPolygon(2, 2, triangle));
    EXPECT_FALSE(MetalGating::pointInPolygon(6, 6, triangle));
    EXPECT_FALSE(MetalGating::pointInPolygon(2, std::nan(""), triangle));
    EXPECT_FALSE(MetalGating::pointInPolygon(0, 0, {}));
    EXPECT_FALSE(MetalGating::pointOnOrInPolygon(0, 0, {}));
    // On the slanted edge: the on-edge rule holds it, the even-odd rule may not.
    EXPECT_TRUE(MetalGating::pointOnOrInPolygon(5, 5, triangle));
    EXPECT_TRUE(MetalGating::pointOnOrInPolygon(10, 0, triangle));
    EXPECT_FALSE(MetalGating::pointOnOrInPolygon(11, -1, triangle));  // on the line, off the segment
    // A single vertex holds exactly itself.
    const std::vector<CGPoint> dot = {{3, 4}};
    EXPECT_TRUE(MetalGating::pointOnOrInPolygon(3, 4, dot));
    EXPECT_FALSE(MetalGating::pointOnOrInPolygon(3, 5, dot));
}

TEST(MetalGatingChain, AllIndices) {
    EXPECT_TRUE(MetalGating::allIndices(0).empty());
    EXPECT_TRUE(MetalGating::allIndices(-5).empty());
    EXPECT_EQ(MetalGating::allIndices(4), (EventIndexList{0, 1, 2, 3}));
}

TEST(MetalGatingChain, SelectChain) {
    // Channel 0: 0 … 9; channel 1: 9 … 0; channel 2 has no column.
    std::vector<int64_t> fetched;
    const ColumnSource source = [&](int64_t ch) -> EventColumn {
        fetched.push_back(ch);
        if (ch == 0) return std::make_shared<const base::FloatColumn>(base::FloatColumn{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        if (ch == 1) return std::make_shared<const base::FloatColumn>(base::FloatColumn{9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
        return nullptr;
    };
    auto gate = [](const char* type, int64_t x, int64_t y, double lo, double hi) {
        GateDesc d;
        d.type = type;
        d.xChan = x;
        d.yChan = y;
        d.x0 = lo;
        d.x1 = hi;
        d.y0 = lo;
        d.y1 = hi;
        return d;
    };
    EXPECT_EQ(MetalGating::selectChain(10, {}, source), MetalGating::allIndices(10));

    const std::vector<GateDesc> chain = {gate("range", 0, -1, 2, 8), gate("range", 1, -1, 0, 4)};
    EXPECT_EQ(MetalGating::selectChain(10, chain, source), (EventIndexList{5, 6, 7, 8}));

    // A gate whose y column is missing is still applied (here on x alone).
    fetched.clear();
    const std::vector<GateDesc> noY = {gate("rect", 0, 2, 3, 5)};
    EXPECT_EQ(MetalGating::selectChain(10, noY, source), (EventIndexList{3, 4, 5}));
    EXPECT_EQ(fetched, (std::vector<int64_t>{0, 2}));

    // A gate without an x column ends the chain: absent, later gates unread.
    fetched.clear();
    const std::vector<GateDesc> broken = {gate("range", 2, -1, 0, 9), gate("range", 1, -1, 0, 9)};
    EXPECT_FALSE(MetalGating::selectChain(10, broken, source));
    EXPECT_EQ(fetched, (std::vector<int64_t>{2}));

    // An unknown kind passes its input, but its x column is fetched first.
    fetched.clear();
    const std::vector<GateDesc> unknown = {gate("blob", 0, -1, 0, 0), gate("range", 0, -1, 7, 9)};
    EXPECT_EQ(MetalGating::selectChain(10, unknown, source), (EventIndexList{7, 8, 9}));
    EXPECT_EQ(fetched, (std::vector<int64_t>{0, 0}));
    const std::vector<GateDesc> unknownMissing = {gate("blob", 2, -1, 0, 0)};
    EXPECT_FALSE(MetalGating::selectChain(10, unknownMissing, source));

    // A gate on an unreachable channel holds nothing, without reading a column.
    fetched.clear();
    GateDesc bad = gate("rect", -1, -1, 0, 9);
    bad.badChannel = true;
    EXPECT_EQ(MetalGating::selectChain(10, std::vector<GateDesc>{bad}, source), EventIndexList{});
    EXPECT_TRUE(fetched.empty());
}

}  // namespace
