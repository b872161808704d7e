// The fast paths of classification (banded polygons, the gridded table
// search, direct transform calls, reused index storage) must give exactly the
// answers of the plain code they stand in for.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/FjBiexTable.h"
#include "VeziDova/model/PlotTransform.h"

namespace {

// Checks each fast path against its plain counterpart on the same inputs and demands equal
// results, not merely close ones. Polygon bands are held against the point-in-polygon walk, the
// gridded table lookup against interpolation, and direct transforms against toDisp. Whole gates
// are then run over event columns, where split, in-place and list-free selections must equal the
// serial one. NaN results are tested with isnan, because NaN never equals itself. Random inputs
// use fixed seeds, so a failure comes back on the next run.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The processor count set through the testing hook outlives the test that set it. Passing 0 in
// TearDown clears it, and gtest runs TearDown even when an ASSERT ends the test early, so later
// tests do not inherit a forced count.
class ProcessorCount : public ::testing::Test {
protected:
    void TearDown() override { MetalGating::setActiveProcessorCountForTesting(0); }
};

// ---- banded polygons ------------------------------------------------------

TEST(PolygonBands, SameAnswerAsTheEdgeWalkEverywhere) {
    // The rows are addressed by position: the spiky polygon starts empty and is filled through
    // cases[5] below. Adding or moving a row above it means changing that index too.
    struct Case {
        const char* what;
        std::vector<CGPoint> points;
    } cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {5, 8}}},
        {"concave star", {{0, 5}, {4, 4}, {5, 0}, {6, 4}, {10, 5}, {6, 6}, {5, 10}, {4, 6}}},
        {"bow tie (self-intersecting)", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
        {"horizontal edges and repeated heights", {{0, 0}, {3, 0}, {3, 2}, {6, 2}, {6, 0}, {9, 0}, {9, 5}, {0, 5}}},
        {"closed explicitly (first = last)", {{1, 1}, {7, 1}, {4, 6}, {1, 1}}},
        {"spiky, many vertices", {}},
        {"degenerate line", {{0, 0}, {5, 5}}},
        {"tiny coordinates", {{1e-300, 1e-300}, {3e-300, 1e-300}, {2e-300, 4e-300}}},
    };
    // A 64-point polygon whose radius alternates, so most bands hold several edges.
    for (int k = 0; k < 64; ++k) {
        // Vertex 0 lies at angle 0 with radius 9, giving (19, 10); vertex 1 has radius 3 and lands
        // near (12.99, 10.29).
        const double a = k * 2 * M_PI / 64;
        const double r = k % 2 ? 3.0 : 9.0;
        cases[5].points.push_back({10 + r * std::cos(a), 10 + r * std::sin(a)});
    }

    std::mt19937_64 rng(7);
    for (const auto& c : cases) {
        const MetalGating::PolygonBands bands(c.points);
        // contains() is only asked once usable() holds, so this has to be fatal rather than an
        // EXPECT.
        ASSERT_TRUE(bands.usable()) << c.what;
        double lo = kInf, hi = -kInf;
        std::vector<double> xs, ys;
        for (const CGPoint& p : c.points) {
            // One range serves both axes. For the triangle, lo is 0 and hi is 10, so the random
            // points below run from -1 to 11 in x and y and some fall outside the shape.
            lo = std::min({lo, p.x, p.y});
            hi = std::max({hi, p.x, p.y});
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        // Vertex coordinates and their neighbours are where banding can go
        // wrong; random points cover the rest.
        const std::vector<double> heights = ys;
        // The loop walks a copy because push_back on ys may reallocate it and invalidate the
        // iterators of a loop over ys itself.
        for (double y : heights) {
            ys.push_back(std::nextafter(y, kInf));
            ys.push_back(std::nextafter(y, -kInf));
        }
        // The margin is a tenth of the polygon's own extent, not a constant, so the 1e-300 polygon
        // is still sampled at its own scale, from about 0.7e-300 to 4.3e-300.
        std::uniform_real_distribution<double> u(lo - (hi - lo) * 0.1, hi + (hi - lo) * 0.1);
        for (int k = 0; k < 2000; ++k) {
            xs.push_back(u(rng));
            ys.push_back(u(rng));
        }
        xs.push_back(kNaN);
        ys.push_back(kNaN);
        for (double y : ys) {
            // The stride limits the cost of pairing every height with a row of x values. The
            // triangle has 2,004 x values and 2,010 heights; a step of 7 leaves 287 x values per
            // height, about 577,000 comparisons.
            for (size_t i = 0; i < xs.size(); i += (xs.size() > 200 ? 7 : 1)) {
                const double x = xs[i];
                ASSERT_EQ(bands.contains(x, y), MetalGating::pointInPolygon(x, y, c.points))
                    << c.what << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// NaN compares false with every number, so such a vertex has no place in an ordering by height.
// The bands report this through usable(), which a caller must consult before contains().
TEST(PolygonBands, NaNVertexHeightIsNotUsable) {
    const std::vector<CGPoint> points = {{0, 0}, {1, kNaN}, {2, 0}};
    EXPECT_FALSE(MetalGating::PolygonBands(points).usable());
}

// ---- the gridded biexponential search ---------------------------------------

TEST(ForwardLookup, SameAsInterpolateAtEveryEntryAndBetween) {
    // The fields stand in the order in which build() takes its arguments.
    struct Case {
        double channels, top, pos, neg, width;
    } cases[] = {
        {4096, 262144, 4.5, 0, -100},
        {4096, 262144, 4.5, 0, -1000},
        {4096, 262144, 4.5, 1, 0},
        {4096, 1000, 3, 0.5, -10},
        {256, 1e7, 6, 0, -500},
    };
    std::mt19937_64 rng(11);
    for (const auto& c : cases) {
        const FjBiexTable::Table table = FjBiexTable::build(c.channels, c.top, c.pos, c.neg, c.width);
        // Without this check the test could pass for nothing: a table lacking a grid might be
        // answered by the plain search, which would then be compared with itself.
        ASSERT_TRUE(table.grid) << c.top;
        const FjBiexTable::ForwardLookup lookup(table);
        const std::vector<double>& xs = *table.x;
        const std::vector<double>& ys = *table.y;
        // These are the inputs with no ordinary table segment: NaN, both infinities, and a value
        // beyond each end. The two zeros compare equal but differ in sign bit.
        std::vector<double> values = {kNaN, kInf, -kInf, xs.front() - 1, xs.back() + 1, 0, -0.0};
        for (size_t i = 0; i < xs.size(); ++i) {
            values.push_back(xs[i]);
            // At an entry the search moves from one segment to the next, so the closest double on
            // either side shows a grid cell that starts its search one entry off.
            values.push_back(std::nextafter(xs[i], kInf));
            values.push_back(std::nextafter(xs[i], -kInf));
            // The last entry has no successor, so the guard keeps xs[i + 1] inside the list.
            if (i + 1 < xs.size()) values.push_back((xs[i] + xs[i + 1]) / 2);
        }
        std::uniform_real_distribution<double> u(xs.front(), xs.back());
        for (int k = 0; k < 5000; ++k) values.push_back(u(rng));

        std::vector<double> many(values.size());
        // many() passes each result through the callable; the identity leaves the results directly
        // comparable with the single lookups.
        lookup.many(values.data(), many.data(), values.size(), [](double r) { return r; });
        for (size_t k = 0; k < values.size(); ++k) {
            const double expected = FjBiexTable::interpolate(xs, ys, values[k]);
            const double got = lookup(values[k]);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got) && std::isnan(many[k])) << values[k];
                // ASSERT_EQ would fail on two NaNs, so this value is finished here and the loop
                // goes on to the next.
                continue;
            }
            // Equality is exact on purpose: a tolerance would hide a lookup that picked the
            // neighbouring segment close to an entry.
            ASSERT_EQ(got, expected) << "top " << c.top << " value " << values[k];
            ASSERT_EQ(many[k], expected) << "top " << c.top << " value " << values[k];
            ASSERT_EQ(table.forward(values[k]), expected);
        }
    }
}

TEST(ForwardLookup, AGridMadeForAnotherListIsNotUsed) {
    FjBiexTable::Table table = FjBiexTable::build(4096, 262144, 4.5, 0, -100);
    const FjBiexTable::Table other = FjBiexTable::build(4096, 1000, 3, 0, -10);
    // The x and y lists stay those of the first table while the grid now describes the second, so
    // a lookup trusting it would start its search in the wrong places.
    table.grid = other.grid;
    const FjBiexTable::ForwardLookup lookup(table);
    // The second table was built with a top of 1000, so 1234.5 and 100000 lie above that figure
    // yet within the first table's 262144.
    for (double v : {-50.0, 0.0, 10.0, 1234.5, 100000.0}) {
        EXPECT_EQ(lookup(v), FjBiexTable::interpolate(*table.x, *table.y, v)) << v;
    }
    // A table with no lists at all must answer NaN instead of dereferencing them. The temporary
    // Table lives until the end of this full expression, so it is still there when the lookup is
    // called.
    EXPECT_TRUE(std::isnan(FjBiexTable::ForwardLookup(FjBiexTable::Table{})(1.0)));
}

TEST(DirectMap, SameResultsAsToDisp) {
    const PlotTransform transforms[] = {
        PlotTransform::make("linear", {{"linMin", -100}, {"linMax", 5000}}, 0),
        PlotTransform::make("log", {{"logMin", 1}, {"logMax", 1e5}}, 0),
        PlotTransform::make("biex", {}, 262144),
        PlotTransform::make("biex", {{"fjWidth", -10}, {"fjNeg", 1}}, 1000),
    };
    // The values fall on both sides of the limits used above: below linMin, at and under zero for
    // the log scale, just under the 262144 top, and far beyond every top.
    const double values[] = {kNaN, kInf, -kInf, -1e6, -1, 0, 0.5, 1, 37, 1000, 262143.9, 1e9};
    for (const PlotTransform& t : transforms) {
        const PlotTransform::DirectMap direct(t);
        for (double v : values) {
            const double expected = t.toDisp(v);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(direct(v))) << v;
            } else {
                EXPECT_EQ(direct(v), expected) << v;
            }
        }
    }
    // A mapping made elsewhere still goes through toDisp.
    PlotTransform custom;
    custom.toDisp = [](double v) { return v * 3; };
    // The lambda triples its input, so 2 must come back as 6; any built-in mapping used in its
    // place would be most unlikely to give that.
    EXPECT_EQ(PlotTransform::DirectMap(custom)(2), 6);
}

// ---- split filters over reused storage --------------------------------------

// Events spread over a biexponential plot, with some NaN and huge values.
struct Events {
    std::vector<float> x, y;
    // n must be at least 10, since y[9] is written below without a bounds check.
    explicit Events(size_t n) : x(n), y(n) {
        std::mt19937 rng(3);
        std::normal_distribution<float> a(2000, 3000), b(500, 20000);
        for (size_t i = 0; i < n; ++i) {
            x[i] = a(rng);
            y[i] = b(rng);
        }
        x[5] = std::numeric_limits<float>::quiet_NaN();
        y[9] = std::numeric_limits<float>::infinity();
        // 3e38 is still finite in a float, whose largest value is about 3.4e38. It sits in the
        // last event, so the final position of the final chunk carries an extreme value.
        x[n - 1] = 3e38f;
    }
};

std::vector<GateDesc> gates() {
    std::vector<GateDesc> out;
    const PlotTransform biex = PlotTransform::make("biex", {}, 262144);
    GateDesc rect;
    rect.type = "rect";
    rect.yChan = 1;
    rect.x0 = 0;
    rect.x1 = 4000;
    rect.y0 = -1000;
    rect.y1 = 30000;
    out.push_back(rect);
    GateDesc ell;
    ell.type = "ellipse";
    ell.yChan = 1;
    // The centre and radii are in display units, so events have to pass through both transforms
    // before they are tested.
    ell.space = "disp";
    ell.cx = 0.55;
    ell.cy = 0.5;
    ell.rx = 0.2;
    ell.ry = 0.1;
    ell.angle = 0.4;
    ell.xTrans = biex;
    ell.yTrans = biex;
    out.push_back(ell);
    GateDesc poly;
    poly.type = "poly";
    poly.yChan = 1;
    // poly and polyDisp deliberately describe different shapes, four corners against five, so
    // testing events against the wrong list would change the selection.
    poly.poly = {{0, 0}, {5000, 0}, {5000, 50000}, {0, 50000}};
    poly.polyDisp = {{0.3, 0.3}, {0.8, 0.35}, {0.7, 0.8}, {0.5, 0.5}, {0.35, 0.75}};
    poly.xTrans = biex;
    poly.yTrans = biex;
    out.push_back(poly);
    GateDesc data = poly;
    // With the transforms and display vertices gone, the copy keeps only type, channel and
    // data-space vertices, which gives the polygon test without any mapping.
    data.xTrans.reset();
    data.yTrans.reset();
    data.polyDisp.clear();
    data.poly = {{-100, -100}, {6000, 0}, {3000, 40000}, {1000, 500}};
    out.push_back(data);
    return out;
}

TEST_F(ProcessorCount, SelectIntoMatchesTheSerialSelection) {
    const size_t n = 200'000;
    const Events ev(n);
    EventIndexList every = MetalGating::allIndices(static_cast<int64_t>(n));
    EventIndexList odd;
    // In this list position and event differ: position 0 holds event 1, and 100,000 positions
    // reach up to event 199,999. Code that mixes up the two is caught here but not with the full
    // list.
    for (size_t i = 1; i < n; i += 2) odd.push_back(static_cast<int32_t>(i));

    for (size_t processors : {1u, 2u, 8u}) {
        MetalGating::setActiveProcessorCountForTesting(processors);
        for (const GateDesc& g : gates()) {
            for (const EventIndexList* list : {&every, &odd}) {
                const EventIndexList expected = g.selectEventsSerial(*list, ev.x, std::span<const float>(ev.y));
                EXPECT_EQ(g.selectEvents(*list, ev.x, std::span<const float>(ev.y), true), expected)
                    << g.type << " on " << processors;

                std::vector<int32_t> staging(list->size());
                // -7 is no valid event index, so a slot that is counted in kept but was never
                // written shows up in the comparison. Only the first kept entries are compared.
                std::vector<int32_t> out(list->size(), -7);
                size_t kept = g.selectInto(list->data(), list->size(), ev.x, std::span<const float>(ev.y), true,
                                           out.data(), staging.data());
                EXPECT_EQ(EventIndexList(out.begin(), out.begin() + kept), expected) << g.type;

                // In place, over the list's own storage, without staging.
                EventIndexList inPlace = *list;
                // Input and output are the same array, so no entry may be overwritten before it
                // has been read. This call therefore runs with parallel off and passes no staging.
                kept = g.selectInto(inPlace.data(), inPlace.size(), ev.x, std::span<const float>(ev.y), false,
                                    inPlace.data(), nullptr);
                inPlace.resize(kept);
                EXPECT_EQ(inPlace, expected) << g.type;
            }
            // Without a list: every event 0 … n-1.
            std::vector<int32_t> staging(n), out(n);
            // A null list means that position and event are the same number, and the count
            // argument says how many events there are.
            const size_t kept =
                g.selectInto(nullptr, n, ev.x, std::span<const float>(ev.y), true, out.data(), staging.data());
            EXPECT_EQ(EventIndexList(out.begin(), out.begin() + kept),
                      g.selectEventsSerial(every, ev.x, std::span<const float>(ev.y)))
                << g.type;
        }
    }
}

// Gates over every event read each block of events as one stretch of their
// columns. Columns shorter than the event count (a later read of a file cut
// short) must leave the events past their end outside, wherever that end
// falls in a block, and a block must neither read past it nor stop early:
// the selection equals the plain loop's over the events every column holds.
TEST(EveryEventSelection, EndsExactlyWhereTheShortestColumnEnds) {
    // 200,017 is 3,125 times 64 plus 17, so the event count does not end on a multiple of 64.
    const size_t full = 200'017;
    const Events ev(full);
    GateDesc rect;
    rect.type = "rect";
    rect.yChan = 1;
    rect.x0 = 0;
    rect.x1 = 4000;
    rect.y0 = -1000;
    rect.y1 = 30000;
    GateDesc range;
    range.type = "range";
    range.x0 = -500.5;
    range.x1 = 3000.25;
    // Both bounds are inclusive, and a NaN coordinate fails every comparison and stays outside. A
    // range looks at x alone.
    const auto plain = [](const GateDesc& g, float x, float y) {
        const bool inX = g.x0 <= x && x <= g.x1;
        return g.type == "range" ? inX : inX && g.y0 <= y && y <= g.y1;
    };
    struct Case {
        size_t events, xSize, ySize;
    } cases[] = {
        {1, 1, 1},
        {63, 63, 63},
        {64, 64, 64},
        {65, 65, 65},
        {130, 100, 130},
        {130, 130, 64},
        {130, 0, 130},
        {full, full, full},
        {full, full - 1, full},
        {full, full, 70'000},
        {full, 129'999, full},
        {full, 64, 63},
    };
    for (const GateDesc& g : {rect, range}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(g.type + " over " + std::to_string(c.events) + " events, columns of " +
                         std::to_string(c.xSize) + " and " + std::to_string(c.ySize));
            // The spans are cut from full-length columns, so the values past their end are real
            // ones. A block reading too far would select extra events and fail the comparison
            // instead of passing unnoticed.
            const std::span<const float> xs(ev.x.data(), c.xSize), ys(ev.y.data(), c.ySize);
            // A short y column cuts only the gate that reads y. With 130 events and columns of 130
            // and 64, the rect ends after 64 events while the range covers all 130.
            const size_t held = g.type == "range" ? c.xSize : std::min(c.xSize, c.ySize);
            EventIndexList expected;
            for (size_t i = 0; i < std::min(held, c.events); ++i)
                if (plain(g, ev.x[i], ev.y[i])) expected.push_back(static_cast<int32_t>(i));
            for (const bool parallel : {false, true}) {
                EXPECT_EQ(g.selectAll(static_cast<int64_t>(c.events), xs, ys, parallel), expected) << parallel;
                std::vector<int32_t> out(c.events, -7), staging(c.events);
                const size_t kept = g.selectInto(nullptr, c.events, xs, ys, parallel, out.data(), staging.data());
                EXPECT_EQ(EventIndexList(out.begin(), out.begin() + kept), expected) << parallel;
            }
        }
    }
}

TEST(ScratchIndices, ThePoolStaysBounded) {
    // The pool is shared beyond this test, so buffers kept from earlier selections are dropped
    // first to start from a known zero.
    MetalGating::releaseScratchIndices();
    EXPECT_EQ(MetalGating::retainedScratchBytes(), 0u);
    for (size_t k = 0; k < 12; ++k) {
        // Each lease ends with its iteration, before the next, larger one is taken. The twelve
        // requests add up to 7.8 million indices, 31.2 MB, if every buffer were kept.
        MetalGating::ScratchIndices lease((k + 1) * 100'000);
        ASSERT_GE(lease.capacity(), (k + 1) * 100'000);
        lease.data()[lease.capacity() - 1] = 1;  // the whole lease is usable
    }
    EXPECT_GT(MetalGating::retainedScratchBytes(), 0u);
    EXPECT_LE(MetalGating::retainedScratchBytes(), MetalGating::kScratchPoolBytes);
    {
        // More than the pool may keep: handed out, then freed.
        MetalGating::ScratchIndices huge(MetalGating::kScratchPoolBytes / sizeof(int32_t) + 1);
        // The request is one index more than fits in the pool's byte limit. The inner scope ends
        // the lease before the retained bytes are checked again.
        ASSERT_NE(huge.data(), nullptr);
    }
    EXPECT_LE(MetalGating::retainedScratchBytes(), MetalGating::kScratchPoolBytes);
    MetalGating::releaseScratchIndices();
    EXPECT_EQ(MetalGating::retainedScratchBytes(), 0u);
}

}  // namespace
