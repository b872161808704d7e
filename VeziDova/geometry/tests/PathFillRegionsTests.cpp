// ctest-labels: booleans
// Fill regions of compound paths under both rules, probe points, and the
// bridging of holes into one ring; the pruned ring search held against the
// plain scan.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/PathFillRegions.h"

namespace {

using PathFillRegions::Cmd;
using PathFillRegions::Region;
using PathFillRegions::Ring;
using Points = std::vector<CGPoint>;

// A ring of straight segments through the points, closed by its last command.
Ring ring(const Points& p) {
    Ring r;
    r.start = p[0];
    for (size_t i = 1; i < p.size(); ++i) r.commands.push_back(Cmd::line(p[i]));
    r.commands.push_back(Cmd::line(p[0]));
    r.flattened = p;
    return r;
}

// Counter-clockwise in a y-up frame (positive signed area) unless reversed.
Ring square(double x0, double y0, double x1, double y1, bool reversed = false) {
    if (reversed) return ring({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    return ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

Points endPoints(const Ring& r) {
    Points out;
    for (const Cmd& c : r.commands) out.push_back(c.end);
    return out;
}

TEST(PathFillRegions, NestedAndDisjointSquares) {
    const Ring big = square(0, 0, 10, 10), small = square(3, 3, 6, 6), smallBack = square(3, 3, 6, 6, true);
    const Ring s2 = square(1, 1, 9, 9), s4 = square(4, 4, 5, 5);
    const struct {
        std::string name;
        std::vector<Ring> rings;
        bool evenOdd;
        std::vector<Region> want;
    } cases[] = {
        {"even-odd nested", {big, small}, true, {{big, {small}}}},
        {"nonzero, same direction", {big, small}, false, {{big, {}}, {small, {}}}},
        {"nonzero, opposite directions", {big, smallBack}, false, {{big, {smallBack}}}},
        {"disjoint", {square(20, 0, 30, 10), big}, true, {{square(20, 0, 30, 10), {}}, {big, {}}}},
        // The innermost lies in both filled squares and goes to the smaller.
        {"four nested", {big, s2, small, s4}, true, {{big, {s2}}, {small, {s4}}}},
        // Two copies cancel under even-odd; a hole that no filled ring holds is dropped.
        {"unfilled ring outside", {big, square(20, 20, 30, 30), square(20, 20, 30, 30)}, true, {{big, {}}}},
        {"degenerate ring", {big, ring({{1, 1}, {5, 1}, {9, 1}})}, true, {{big, {}}}},
        {"nothing filled", {square(0, 0, 1, 1), square(0, 0, 1, 1)}, true, {}},
        // A frame open at one side: the inner box runs along the outer's
        // longest edge, where a probe of either reads both.
        {"even-odd, hole on the outer's edge", {square(0, 0, 10, 5), square(1, 0, 9, 4)}, true,
         {{square(0, 0, 10, 5), {square(1, 0, 9, 4)}}}},
        {"even-odd, hole first, on the outer's edge", {square(1, 0, 9, 4), square(0, 0, 10, 5)}, true,
         {{square(0, 0, 10, 5), {square(1, 0, 9, 4)}}}},
        {"nonzero, opposite directions, hole on the outer's edge", {square(0, 0, 10, 5), square(1, 0, 9, 4, true)},
         false, {{square(0, 0, 10, 5), {square(1, 0, 9, 4, true)}}}},
        {"no rings", {}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFillRegions::fillRegions(c.rings, c.evenOdd), c.want) << c.name;
    }
}

TEST(PathFillRegions, ProbePoints) {
    // Thinner than every offset tried beside its edges: the scan line finds it.
    const auto thin = PathFillRegions::probePoint({{0, 0}, {10, 0}, {5, 1e-9}});
    ASSERT_TRUE(thin.has_value());
    EXPECT_EQ(*thin, CGPoint(5, 5e-10));
    EXPECT_FALSE(PathFillRegions::probePoint({{0, 0}, {10, 0}, {5, 0}}).has_value());
    EXPECT_FALSE(PathFillRegions::probePoint({{0, 0}, {10, 0}}).has_value());
    // Beside the longest edge, on its inner side.
    const auto p = PathFillRegions::probePoint({{0, 0}, {100, 0}, {100, 1}, {0, 1}});
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->x, 50);
    EXPECT_NEAR(p->y, std::sqrt(10001.0) * 1e-4, 1e-15);
    EXPECT_FALSE(PathFillRegions::scanlineInteriorPoint({{0, 0}, {1, 0}, {2, 0}}).has_value());
}

TEST(PathFillRegions, CornerPointsAndArea) {
    EXPECT_EQ(PathFillRegions::cornerPoints({0, 0}, {Cmd::line({1, 0}), Cmd::line({1, 1}), Cmd::line({5e-8, -5e-8})}),
              (Points{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(PathFillRegions::cornerPoints({0, 0}, {Cmd::line({1, 0}), Cmd::line({1, 1})}),
              (Points{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(PathFillRegions::signedArea({{0, 0}, {2, 0}, {2, 2}}), 2);
    EXPECT_EQ(PathFillRegions::signedArea({{0, 0}, {2, 0}}), 0);
}

TEST(PathFillRegions, OneHoleBridgedFromTheBridgeVertex) {
    const Region region{square(0, 0, 10, 10), {square(3, 3, 6, 6)}};
    const Ring r = PathFillRegions::bridgeHoles(region);
    EXPECT_EQ(r.start, CGPoint(0, 0));
    EXPECT_EQ(endPoints(r), (Points{{3, 3}, {3, 6}, {6, 6}, {6, 3}, {3, 3}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_DOUBLE_EQ(PathFillRegions::signedArea(r.flattened), 91);
}

TEST(PathFillRegions, TwoHolesLeftmostFirst) {
    // Listed right hole first; the left one is bridged first, so the right
    // one's nearest candidates include the left hole's corners.
    const Region region{square(0, 0, 20, 20, true), {square(12, 8, 15, 11), square(2, 8, 5, 11)}};
    const Ring r = PathFillRegions::bridgeHoles(region);
    EXPECT_EQ(r.commands.size(), 4u + 2 * 6u);
    EXPECT_DOUBLE_EQ(PathFillRegions::signedArea(r.flattened), 400 - 9 - 9);
    // The outer ring was reversed to run positive.
    EXPECT_EQ(r.commands.back().end, CGPoint(0, 0));
}

TEST(PathFillRegions, RingsLeftAsTheyAre) {
    // Without holes nothing is re-oriented.
    const Ring back = square(0, 0, 10, 10, true);
    EXPECT_EQ(PathFillRegions::bridgeHoles({back, {}}), back);
    // A hole of two corner points cannot be bridged.
    Ring sliver;
    sliver.start = {3, 3};
    sliver.commands = {Cmd::line({4, 4})};
    sliver.flattened = {{3, 3}, {4, 4}};
    const Ring r = PathFillRegions::bridgeHoles({square(0, 0, 10, 10), {sliver}});
    EXPECT_EQ(endPoints(r), endPoints(square(0, 0, 10, 10)));
}

TEST(PathFillRegions, OrientRing) {
    // Not closed by its commands: reversing adds the closing line first.
    Ring open;
    open.start = {0, 0};
    open.commands = {Cmd::line({0, 10}), Cmd::curve({5, 12}, {10, 12}, {10, 10}), Cmd::line({10, 0})};
    const Ring r = PathFillRegions::orientRing(open, true);
    ASSERT_EQ(r.commands.size(), 4u);
    EXPECT_EQ(r.commands[0], Cmd::line({10, 0}));
    EXPECT_EQ(r.commands[1], Cmd::line({10, 10}));
    EXPECT_EQ(r.commands[2], Cmd::curve({10, 12}, {5, 12}, {0, 10}));
    EXPECT_EQ(r.commands[3], Cmd::line({0, 0}));
    EXPECT_EQ(r.flattened.size(), 1u + 1 + 1 + 12 + 1);
    // A ring with zero area: reversed as an outer ring, kept as a hole.
    const Ring flat = ring({{0, 0}, {5, 0}, {10, 0}});
    EXPECT_NE(PathFillRegions::orientRing(flat, true), flat);
    EXPECT_EQ(PathFillRegions::orientRing(flat, false), flat);
}

TEST(PathFillRegions, RotateCommands) {
    const Ring sq = square(0, 0, 10, 10);
    const auto rotated = PathFillRegions::rotateCommands(sq.start, sq.commands, 2);
    EXPECT_EQ(endPoints({{}, rotated, {}}), (Points{{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    // Closed with a line first when the last command stops short of the start.
    const auto open = PathFillRegions::rotateCommands({0, 0}, {Cmd::line({1, 0}), Cmd::line({1, 1})}, 1);
    EXPECT_EQ(endPoints({{}, open, {}}), (Points{{1, 1}, {0, 0}, {1, 0}}));
}

TEST(PathFillRegions, SegmentClearOfRing) {
    const Points sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_FALSE(PathFillRegions::segmentClearOfRing(sq, {5, 5}, {15, 5}));
    // Touching a vertex or running along an edge does not count.
    EXPECT_TRUE(PathFillRegions::segmentClearOfRing(sq, {5, 5}, {10, 10}));
    EXPECT_TRUE(PathFillRegions::segmentClearOfRing(sq, {0, 0}, {10, 0}));
    EXPECT_TRUE(PathFillRegions::segmentClearOfRing({{0, 0}}, {-5, 5}, {15, 5}));
}

// ------------------------------------------------------------ pruned search

TEST(PathFillRegions, PrunedRingSearchMatchesThePlainScan) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 60; ++round) {
        std::vector<Ring> rings;
        const int count = 5 + round * 3;
        for (int k = 0; k < count; ++k) {
            const double cx = u(rng) * 200, cy = u(rng) * 200, r = 2 + u(rng) * (round % 3 == 0 ? 150 : 30);
            const size_t n = 3 + static_cast<size_t>(u(rng) * 12);
            Points p;
            for (size_t i = 0; i < n; ++i) {
                const double t = (u(rng) < 0.5 ? 1 : -1) * 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
                const double q = r * (0.4 + 0.6 * u(rng));
                // Every third round on a coarse grid, so that edges and vertices coincide.
                double x = cx + q * std::cos(t), y = cy + q * std::sin(t);
                if (round % 3 == 1) {
                    x = std::round(x / 5) * 5;
                    y = std::round(y / 5) * 5;
                }
                p.push_back({x, y});
            }
            rings.push_back(ring(p));
        }
        for (bool evenOdd : {true, false}) {
            const auto plain = PathFillRegions::fillRegions(rings, evenOdd, SearchMode::plain);
            const auto pruned = PathFillRegions::fillRegions(rings, evenOdd, SearchMode::pruned);
            ASSERT_EQ(plain, pruned) << "round " << round << (evenOdd ? " even-odd" : " nonzero");
        }
    }
}

}  // namespace
