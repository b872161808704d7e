// Fill triangulation of rings by ear clipping with escalation passes, a work
// budget, a depth limit and a fan fallback.
// ctest-labels: annot

#include "VeziDova/annot/EarClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"

namespace {

using AnnotGeometryBuilder::Triangle;
using AnnotGeometryBuilder::triangulateFill;

// Shoelace sum halved. The modulo joins the last point back to the first, and the absolute value
// makes the result the same for both ring directions. Lobes of opposite direction cancel, so this
// is a true area only for rings that do not cross themselves.
double ringArea(const std::vector<Float2>& pts) {
    double s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Float2 p = pts[i], q = pts[(i + 1) % pts.size()];
        s += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return std::fabs(s) / 2;
}

// Adds absolute areas, so triangles that overlap or spill outside the ring push the sum above
// ringArea instead of cancelling out. That is what makes comparing the two a coverage check. The
// indices are used unchecked.
double trianglesArea(const std::vector<Float2>& pts, const std::vector<Triangle>& tris) {
    double s = 0;
    for (const Triangle& t : tris) {
        const Float2 a = pts[t[0]], b = pts[t[1]], c = pts[t[2]];
        s += std::fabs((static_cast<double>(b.x) - a.x) * (c.y - a.y) - (static_cast<double>(c.x) - a.x) * (b.y - a.y)) / 2;
    }
    return s;
}

// Runs from (r, 0) in the direction that gives a positive shoelace sum, which the tests that drive
// EarClipper directly rely on.
std::vector<Float2> regular(size_t n, float r = 50) {
    std::vector<Float2> pts;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        pts.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
    }
    return pts;
}

// A star of `arms` spikes: every other vertex is reflex.
std::vector<Float2> star(size_t arms) {
    std::vector<Float2> pts;
    for (size_t i = 0; i < 2 * arms; ++i) {
        const double a = std::numbers::pi * static_cast<double>(i) / static_cast<double>(arms);
        // Radius 100 at even indices and 20 at odd ones, so 7 arms give 14 points and a full
        // triangulation has 12 triangles.
        const double r = i % 2 ? 20 : 100;
        pts.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
    }
    return pts;
}

// A comb: a base bar with `teeth` rectangular teeth, many reflex corners.
std::vector<Float2> comb(int teeth) {
    std::vector<Float2> pts;
    // Four points per tooth plus two for the far side of the bar: 40 teeth make 162 points and 160
    // triangles. No three neighbours lie on one line, otherwise the count of n - 2 would not hold.
    for (int i = 0; i < teeth; ++i) {
        const float x = static_cast<float>(i) * 10;
        pts.push_back({x, -30});
        pts.push_back({x + 5, -30});
        pts.push_back({x + 5, 0});
        pts.push_back({x + 10, 0});
    }
    pts.push_back({static_cast<float>(teeth) * 10, 10});
    pts.push_back({0, 10});
    return pts;
}

void expectInRange(const std::vector<Triangle>& tris, size_t n, const std::string& what) {
    for (const Triangle& t : tris)
        for (int64_t i : t) EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < n) << what << ": index " << i;
}

TEST(EarClipperTest, SquareInBothDirections) {
    const std::vector<Float2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Exact comparison pins the order and winding as well as the cover. The reversed ring below
    // yields the same two triangles in space, corner for corner: {0, 3, 2} there is (0,1), (0,0),
    // (1,0), just as {3, 0, 1} is here.
    EXPECT_EQ(triangulateFill(square), (std::vector<Triangle>{{3, 0, 1}, {1, 2, 3}}));
    const std::vector<Float2> reversed{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    EXPECT_EQ(triangulateFill(reversed), (std::vector<Triangle>{{0, 3, 2}, {2, 1, 0}}));
}

TEST(EarClipperTest, DuplicatesAreSkippedButIndicesStayTheCallers) {
    const std::vector<Float2> closing{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(triangulateFill(closing), (std::vector<Triangle>{{3, 0, 1}, {1, 2, 3}}));
    // Point 2 repeats point 1 and is dropped, but the later points keep their numbers, so the
    // result names 3 and 4 rather than renumbered 2 and 3.
    const std::vector<Float2> doubled{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(triangulateFill(doubled), (std::vector<Triangle>{{4, 0, 1}, {1, 3, 4}}));
}

TEST(EarClipperTest, DegenerateRingsGiveNothing) {
    // Too few points, points on one line, or fewer than three distinct points. The last case has a
    // repeat that is not next to its twin, and still no area.
    const std::vector<std::vector<Float2>> cases = {
        {},
        {{0, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {2, 2}},
        {{0, 0}, {1, 0}, {1, 0}, {0, 0}},
        {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 0}},
    };
    for (const auto& c : cases) EXPECT_TRUE(triangulateFill(c).empty()) << c.size() << " points";
}

TEST(EarClipperTest, ConvexRingOfNPointsGivesNMinusTwo) {
    for (size_t n : {3u, 4u, 5u, 8u, 17u, 64u, 500u}) {
        const std::vector<Float2> pts = regular(n);
        const std::vector<Triangle> tris = triangulateFill(pts);
        EXPECT_EQ(tris.size(), n - 2) << n;
        // The tolerance is relative because the corners were rounded to float.
        EXPECT_NEAR(trianglesArea(pts, tris), ringArea(pts), 1e-3 * ringArea(pts)) << n;
    }
}

TEST(EarClipperTest, StraightCornerLosesItsMiddlePoint) {
    // Point 1 lies on the straight edge from 0 to 2. With it gone four corners remain, hence two
    // triangles and not the three that five points would suggest.
    const std::vector<Float2> pts{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}};
    const std::vector<Triangle> tris = triangulateFill(pts);
    EXPECT_EQ(tris.size(), 2u);
    for (const Triangle& t : tris)
        for (int64_t i : t) EXPECT_NE(i, 1);
}

TEST(EarClipperTest, ConcaveRingsAreCoveredExactly) {
    struct Case {
        const char* what;
        std::vector<Float2> pts;
    };
    const Case cases[] = {{"star of 7", star(7)}, {"star of 300", star(300)}, {"comb of 40 teeth", comb(40)}};
    for (const Case& c : cases) {
        // Starts as true so that the check below also proves the call writes the flag on the
        // normal path.
        bool fan = true;
        const std::vector<Triangle> tris = triangulateFill(c.pts, &fan);
        expectInRange(tris, c.pts.size(), c.what);
        EXPECT_EQ(tris.size(), c.pts.size() - 2) << c.what;
        // Count and area work together: a plain fan over a concave ring could also have n - 2
        // triangles, but its absolute areas would add up to more than the ring.
        EXPECT_NEAR(trianglesArea(c.pts, tris), ringArea(c.pts), 1e-3 * ringArea(c.pts)) << c.what;
        EXPECT_FALSE(fan) << c.what;
    }
}

TEST(EarClipperTest, BowTieStaysInRange) {
    // The edges 0-1 and 2-3 cross at (5, 5). The lobes run in opposite directions, so ringArea
    // would give 0 here and the limit is written out by hand.
    const std::vector<Float2> bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const std::vector<Triangle> tris = triangulateFill(bowTie);
    EXPECT_FALSE(tris.empty());
    expectInRange(tris, bowTie.size(), "bow-tie");
    // Both lobes (area 25 each) and nothing more.
    EXPECT_LE(trianglesArea(bowTie, tris), 50 + 1e-3);
}

TEST(EarClipperTest, BudgetIsClampedTwoMSquared) {
    EXPECT_EQ(EarClipper::budgetFor(0), 2'000'000);
    EXPECT_EQ(EarClipper::budgetFor(10), 2'000'000);
    EXPECT_EQ(EarClipper::budgetFor(2000), 8'000'000);
    // 2 * 7071 * 7071 is 99,998,082, the last value under the ceiling; 7072 would give 100,026,368
    // and is cut. The floor of 2,000,000 applies up to m = 1000.
    EXPECT_EQ(EarClipper::budgetFor(7071), 2 * 7071 * 7071);
    EXPECT_EQ(EarClipper::budgetFor(7072), 100'000'000);
    // Squaring this count wraps around: the unsigned product would come to 2 and land on the floor
    // instead of the ceiling.
    EXPECT_EQ(EarClipper::budgetFor(std::numeric_limits<size_t>::max()), 100'000'000);
}

// Builds the point and index pairs that the EarClipper constructor takes. Triangles then refer to
// these ids.
std::vector<std::pair<Float2, int64_t>> withIds(const std::vector<Float2>& pts) {
    std::vector<std::pair<Float2, int64_t>> ring;
    for (size_t i = 0; i < pts.size(); ++i) ring.emplace_back(pts[i], static_cast<int64_t>(i));
    return ring;
}

TEST(EarClipperTest, ExhaustedBudgetFansOnlyAPositiveRemainder) {
    const std::vector<Float2> ccw{{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}};
    EarClipper positive(withIds(ccw));
    // With no work left, clipEars cannot search for ears and goes to its fallback. The ring has
    // signed area +6, so it is fanned from node 0: six points, four triangles.
    positive.work = 0;
    positive.clipEars(0, 0, 0);
    EXPECT_TRUE(positive.usedFanFallback);
    EXPECT_EQ(positive.triangles,
              (std::vector<EarClipper::Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}));

    // The same points backwards have signed area -6. Nothing is emitted and the flag stays false,
    // so an empty result does not imply that a fan was used.
    std::vector<Float2> cw(ccw.rbegin(), ccw.rend());
    EarClipper negative(withIds(cw));
    negative.work = 0;
    negative.clipEars(0, 0, 0);
    EXPECT_FALSE(negative.usedFanFallback);
    EXPECT_TRUE(negative.triangles.empty());
}

TEST(EarClipperTest, DepthLimitStopsRecursion) {
    EarClipper c(withIds(regular(6)));
    // The third argument is the depth. At the limit the call returns without touching the ring, so
    // the four triangles counted below all come from splitAndClip on the same object.
    c.clipEars(0, 0, EarClipper::kMaxDepth);
    EXPECT_TRUE(c.triangles.empty());
    c.splitAndClip(0, EarClipper::kMaxDepth);
    EXPECT_TRUE(c.usedFanFallback) << "a split at the depth limit fans instead";
    EXPECT_EQ(c.triangles.size(), 4u);
}

TEST(EarClipperTest, SplitRingMakesTwoHalves) {
    EarClipper c(withIds(regular(6)));
    // Both ends of the cut are duplicated, so six nodes become eight, four in each half. The
    // returned node is the copy of 3, and vid maps copies back to the caller's indices.
    const int64_t b2 = c.splitRing(0, 3);
    EXPECT_EQ(c.px.size(), 8u);
    // One half runs 0 → 3 → 4 → 5 → 0, the other the duplicates with 1 and 2.
    EXPECT_EQ(c.nxt[0], 3);
    EXPECT_EQ(c.nxt[5], 0);
    int64_t p = b2;
    std::vector<int64_t> other;
    do {
        other.push_back(c.vid[p]);
        p = c.nxt[p];
    } while (p != b2 && other.size() < 10);
    EXPECT_EQ(other, (std::vector<int64_t>{3, 0, 1, 2}));
}

TEST(EarClipperTest, NonFiniteCoordinatesNeverLeaveTheInput) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The last case is finite, but products of its coordinates exceed the float range. How many
    // triangles come out is left open; only their indices must be valid, since callers look up
    // points with them.
    const std::vector<std::vector<Float2>> cases = {
        {{0, 0}, {nan, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {inf, 0}, {1, 1}, {-inf, 1}},
        {{nan, nan}, {nan, nan}, {nan, nan}},
        {{0, 0}, {1e38f, 0}, {1e38f, 1e38f}, {-1e38f, 1e38f}},
    };
    for (const auto& pts : cases) expectInRange(triangulateFill(pts), pts.size(), "non-finite");
}

}  // namespace
