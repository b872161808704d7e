// ctest-labels: booleans
// Polygon intersection: the passes and what answers them, the integer
// fallback for overlaps every pass finds degenerate, the pruned edge-pair
// search held against the plain loop, and the areas held against Clipper.

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/geometry/PolygonMath.h"

namespace {

using PolygonIntersect::Polygon;
using PolygonIntersect::Source;

// Starts at (x0, y0) and runs counter-clockwise in a y-up frame; the vertex order of the expected
// answers follows from this.
Polygon square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Each piece counts with its absolute area, so pieces running in opposite directions cannot
// cancel. The sum is the covered area as long as the pieces do not overlap.
double totalArea(const std::vector<Polygon>& polys) {
    double a = 0;
    for (const Polygon& p : polys) a += std::abs(PolygonMath::signedArea(p));
    return a;
}

void expectPolygon(const Polygon& got, const Polygon& want, double tol, const std::string& what) {
    // A failed ASSERT leaves only this helper, before the loop could index past the shorter list;
    // the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << what << " point " << i;
    }
}

// The outlines do not cross, so there is no crossing to start tracing from; the answer has to come
// from containment, and it is the inner square with its own vertices in their own order.
TEST(PolygonIntersect, ContainedSquareWhicheverComesFirst) {
    const Polygon inner = square(2, 2, 4, 4), outer = square(0, 0, 10, 10);
    for (const auto& [a, b] : {std::pair{inner, outer}, std::pair{outer, inner}}) {
        const auto answer = PolygonIntersect::intersectAnswer(a, b);
        EXPECT_EQ(answer.source, Source::pass1);
        ASSERT_EQ(answer.polygons.size(), 1u);
        EXPECT_EQ(answer.polygons[0], inner);
    }
}

TEST(PolygonIntersect, CornerOverlapEndsWithTheFirstCrossing) {
    const auto answer = PolygonIntersect::intersectAnswer(square(0, 0, 2, 2), square(1, 1, 3, 3));
    EXPECT_EQ(answer.source, Source::pass1);
    ASSERT_EQ(answer.polygons.size(), 1u);
    // Walking the first square from (0, 0), the first crossing is (2, 1) on its right side. The
    // traced ring moves on from there through (2, 2), (1, 2) and (1, 1), and lists that crossing
    // last. The tolerance of 0 demands exact coordinates.
    expectPolygon(answer.polygons[0], {{2, 2}, {1, 2}, {1, 1}, {2, 1}}, 0, "corner overlap");
}

TEST(PolygonIntersect, EdgesOnOneLineRetryShifted) {
    const auto answer = PolygonIntersect::intersectAnswer(square(0, 0, 2, 2), square(1, 0, 3, 2));
    EXPECT_EQ(answer.source, Source::pass2);
    ASSERT_EQ(answer.polygons.size(), 1u);
    // The second square has moved by (0.000073, 0.000011), which lifts its bottom and top off the
    // lines y = 0 and y = 2. The offset stays in the answer: its left side is at 1.000073 and not
    // at 1.
    expectPolygon(answer.polygons[0], {{2, 2}, {1.000073, 2}, {1.000073, 0.000011}, {2, 0.000011}}, 1e-12,
                  "second pass");
    // Edges on one line fail a pass even far apart from each other.
    EXPECT_FALSE(PolygonIntersect::greinerHormann({{0, 0}, {2, 0}, {2, 2}, {0, 2}},
                                                  {{100, 0}, {103, 0}, {101.5, -3}})
                     .has_value());
}

TEST(PolygonIntersect, CrossingAtAVertexAnswersShifted) {
    // The triangle's apex lies exactly on the square's top edge.
    const Polygon sq = square(0, 0, 4, 4), tri = {{1, 6}, {3, 6}, {2, 4}};
    // No value means that the pass met a degenerate contact and gave up; that is different from an
    // empty list, which would be an answer.
    EXPECT_FALSE(PolygonIntersect::greinerHormann(sq, tri).has_value());
    const auto answer = PolygonIntersect::intersectAnswer(sq, tri);
    EXPECT_EQ(answer.source, Source::pass2);
}

TEST(PolygonIntersect, DisjointAndTooSmall) {
    EXPECT_TRUE(PolygonIntersect::intersect(square(0, 0, 1, 1), square(5, 5, 6, 6)).empty());
    // The last two points are 1e-8 apart and count as one, which leaves two points and no area to
    // intersect.
    const auto small = PolygonIntersect::intersectAnswer({{0, 0}, {1, 1}, {1, 1.00000001}}, square(0, 0, 5, 5));
    EXPECT_TRUE(small.polygons.empty());
    EXPECT_EQ(small.source, Source::tooSmall);
    const double nan = std::nan("");
    // A coordinate that is not a number must end in an empty result.
    EXPECT_TRUE(PolygonIntersect::intersect({{0, 0}, {4, 0}, {nan, 4}}, square(0, 0, 5, 5)).empty());
}

TEST(PolygonIntersect, CleanRing) {
    EXPECT_EQ(PolygonIntersect::cleanRing({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}),
              (Polygon{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Points 5e-8 apart are merged, also across the end: the last point falls together with the
    // first. Two points remain, so callers have to check the size before treating the result as a
    // polygon.
    EXPECT_EQ(PolygonIntersect::cleanRing({{0, 0}, {0, 5e-8}, {1, 1}, {5e-8, 0}}), (Polygon{{0, 0}, {1, 1}}));
    EXPECT_EQ(PolygonIntersect::cleanRing({{3, 3}, {3, 3}, {3, 3}}), (Polygon{{3, 3}}));
}

TEST(PolygonIntersect, OverlapThatEveryPassFindsDegenerate) {
    // The triangle's vertex lies on the square's edge and its edges keep
    // meeting vertices in every shifted pass; the two still overlap by
    // 1,500,000/77.
    const Polygon sq = square(0, 0, 1000, 1000), tri = {{500, 1000}, {1500, 2000}, {-600, -200}};
    // The common part is a thin quadrilateral with corners (0, 3000/7), (0, 5000/11), (500, 1000)
    // and (6000/11, 1000), about 19,480.5 in area. Taking the degenerate passes for "no overlap"
    // would lose all of it.
    const auto answer = PolygonIntersect::intersectAnswer(sq, tri);
    EXPECT_EQ(answer.source, Source::exactFallback);
    EXPECT_NEAR(totalArea(answer.polygons), 1500000.0 / 77.0, 1500000.0 / 77.0 * 1e-9);
}

// ------------------------------------------------------------ pruned search

Polygon starPolygon(std::mt19937_64& rng, size_t n, CGPoint c, double r) {
    // Angles grow evenly and only the radius varies, between 0.3 r and r. Seen from c every
    // direction meets the outline once, so it never crosses itself, though it is usually not
    // convex.
    std::uniform_real_distribution<double> radius(0.3 * r, r);
    Polygon p;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double q = radius(rng);
        p.push_back({c.x + q * std::cos(t), c.y + q * std::sin(t)});
    }
    return p;
}

// A staircase outline on integer coordinates: many edges on shared lines.
Polygon staircase(std::mt19937_64& rng, size_t steps, double x0, double y0) {
    // Whole steps of 1 to 3 keep every coordinate an integer when the start is one, so the edges
    // of two staircases often fall on the same line.
    std::uniform_int_distribution<int> d(1, 3);
    Polygon p{{x0, y0}};
    double x = x0, y = y0;
    for (size_t i = 0; i < steps; ++i) {
        x += d(rng);
        p.push_back({x, y});
        y += d(rng);
        p.push_back({x, y});
    }
    // Goes back along the top to the starting column; the implicit closing edge then runs down to
    // the start.
    p.push_back({x0, y});
    return p;
}

TEST(PolygonIntersect, PrunedSearchMatchesThePlainLoop) {
    std::mt19937_64 rng(17);
    // The generator has a fixed seed, so a failing round number can be reproduced.
    std::uniform_real_distribution<double> u(0, 1);
    int degenerate = 0, answered = 0;
    for (int round = 0; round < 300; ++round) {
        Polygon a, b;
        switch (round % 5) {
            case 0:
                a = starPolygon(rng, 40 + round, {0, 0}, 100);
                b = starPolygon(rng, 30 + round / 2, {u(rng) * 60, u(rng) * 60}, 80);
                break;
            case 1:
                a = staircase(rng, 20, 0, 0);
                b = staircase(rng, 15, std::floor(u(rng) * 10), std::floor(u(rng) * 10));
                break;
            case 2: {
                // Nearly parallel edges and a copy of one edge far along its line.
                a = starPolygon(rng, 25, {0, 0}, 50);
                b = a;
                // Directions change by only about 1e-10, so each edge of b is almost parallel to
                // its original in a, while the shift of 0.5 keeps the outlines from coinciding.
                for (CGPoint& p : b) p = {p.x * (1 + 1e-10) + 0.5, p.y + 1e-9};
                break;
            }
            case 3: {
                // Tiny edges: vertices doubled a hair apart.
                Polygon base = starPolygon(rng, 20, {0, 0}, 50);
                for (CGPoint p : base) {
                    a.push_back(p);
                    // About 3.6e-7 from its neighbour, which is more than the 5e-8 that the
                    // CleanRing test shows being merged.
                    a.push_back({p.x + 2e-7, p.y - 3e-7});
                }
                b = starPolygon(rng, 20, {10, 5}, 50);
                break;
            }
            default:
                // Shared vertices: b goes through some of a's corners.
                a = starPolygon(rng, 12, {0, 0}, 50);
                // The corners are copied bit for bit, so the outlines meet exactly at vertices,
                // which is the degenerate case.
                b = {a[0], a[3], {200, 200}, a[7]};
                break;
        }
        const auto plain = PolygonIntersect::greinerHormann(a, b, SearchMode::plain);
        const auto pruned = PolygonIntersect::greinerHormann(a, b, SearchMode::pruned);
        // Pruning must not skip a pair that makes the plain loop give up, so the verdict is
        // compared before any polygons.
        ASSERT_EQ(plain.has_value(), pruned.has_value()) << "round " << round;
        if (!plain) {
            ++degenerate;
            continue;
        }
        ++answered;
        // Exact equality, with no tolerance: the pruned search may leave out only pairs without
        // effect, so order and rounding must agree as well.
        ASSERT_EQ(*plain, *pruned) << "round " << round;
    }
    // Both outcomes were exercised.
    EXPECT_GT(degenerate, 20);
    // Without these two minimums the test could pass while nearly every round ended the same way.
    EXPECT_GT(answered, 100);
}

// ------------------------------------------------------------ against Clipper

double clipperIntersectionArea(const Polygon& a, const Polygon& b) {
    // Clipper works on integers. A factor of 2^30 keeps steps of about 1e-9, and being a power of
    // two it adds no rounding of its own before llround. Coordinates below 1000 stay near 1e12,
    // well inside 64 bits.
    const double scale = std::ldexp(1.0, 30);
    auto path = [&](const Polygon& p) {
        ClipperLib::Path out;
        for (CGPoint q : p) out.emplace_back(std::llround(q.x * scale), std::llround(q.y * scale));
        return out;
    };
    ClipperLib::Clipper c;
    c.AddPath(path(a), ClipperLib::ptSubject, true);
    c.AddPath(path(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    // Area() is signed, so holes would subtract from the sum; the absolute value is taken only at
    // the end. Both axes were scaled, hence the division by the square of the factor.
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::abs(area) / (scale * scale);
}

TEST(PolygonIntersect, AreasMatchClipper) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    int overlapping = 0;
    for (int round = 0; round < 200; ++round) {
        const double ra = 50 + 450 * u(rng), rb = 50 + 450 * u(rng);
        const Polygon a = starPolygon(rng, 8 + round % 60, {0, 0}, ra);
        // The centre moves by at most half of a's radius along each axis, so that most pairs
        // overlap.
        const Polygon b = starPolygon(rng, 5 + round % 45, {(u(rng) - 0.5) * ra, (u(rng) - 0.5) * ra}, rb);
        const double want = clipperIntersectionArea(a, b);
        const double got = totalArea(PolygonIntersect::intersect(a, b));
        if (want > 0) ++overlapping;
        // Relative to the smaller polygon, so that slivers are held as tightly.
        const double scaleArea = std::min(std::abs(PolygonMath::signedArea(a)), std::abs(PolygonMath::signedArea(b)));
        // With a smaller polygon of 10,000 units the two areas may differ by 0.01. That leaves
        // room for tiny shifts such as the one in EdgesOnOneLineRetryShifted.
        EXPECT_NEAR(got, want, 1e-6 * scaleArea) << "round " << round;
    }
    // Rounds without overlap compare zero with zero and prove little, so more than three quarters
    // of the 200 must have a real common area.
    EXPECT_GT(overlapping, 150);
}

}  // namespace
