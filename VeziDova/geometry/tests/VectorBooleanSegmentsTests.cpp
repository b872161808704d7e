// ctest-labels: booleans
// Outline segments of shapes, their crossings and cuts; the pruned chord-pair
// search held against the plain loop over all chord pairs.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/VectorBooleanSegments.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;
using VectorBoolean::GSeg;
using VectorBoolean::Hit;

namespace {

GSeg L(double x0, double y0, double x1, double y1) { return GSeg::line({x0, y0}, {x1, y1}, "a"); }

TEST(VectorBooleanSegments, LineCrossings) {
    const struct {
        std::string name;
        GSeg a, b;
        std::vector<std::pair<double, double>> params;
    } cases[] = {
        {"crossing", L(0, 0, 10, 10), L(0, 10, 10, 0), {{0.5, 0.5}}},
        {"end to end", L(0, 0, 10, 0), L(10, 0, 10, 10), {{1, 0}}},
        {"parallel", L(0, 0, 10, 0), L(0, 1, 10, 1), {}},
        {"overlapping", L(0, 0, 10, 0), L(5, 0, 15, 0), {}},
        // A crossing just past an end still counts, clamped to it.
        {"just past the end", L(0, 0, 10, 0), L(10.000005, -1, 10.000005, 1), {{1, 0.5}}},
        {"too far past the end", L(0, 0, 10, 0), L(10.0001, -1, 10.0001, 1), {}},
        // Boxes 0.3 apart are still tested; the lines would meet if extended.
        {"boxes 0.3 apart", L(0, 0, 10, 0), L(10.3, -5, 10.3, 5), {}},
    };
    for (const auto& c : cases) {
        const std::vector<Hit> hits = VectorBoolean::segmentIntersections(c.a, c.b);
        ASSERT_EQ(hits.size(), c.params.size()) << c.name;
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].tA, c.params[i].first, 1e-12) << c.name;
            EXPECT_NEAR(hits[i].tB, c.params[i].second, 1e-12) << c.name;
        }
    }
}

TEST(VectorBooleanSegments, BoxRejectionComesBeforeFlattening) {
    const GSeg cubic = GSeg::cubic({0, 0}, {0, 10}, {10, 10}, {10, 0}, "a");
    // Control box (0, 0)–(10, 10): a line 0.31 beyond it is rejected outright.
    EXPECT_TRUE(VectorBoolean::segmentIntersections(cubic, L(10.31, -5, 10.31, 5)).empty());
    EXPECT_EQ(VectorBoolean::segmentIntersections(cubic, L(5, -5, 5, 20)).size(), 1u);
}

TEST(VectorBooleanSegments, CrossingAtAChordJointCountsOnce) {
    const GSeg cubic = GSeg::cubic({0, 0}, {0, 10}, {10, 10}, {10, 0}, "a");
    std::vector<VectorBoolean::Chord> chords;
    VectorBoolean::flattenSegment(cubic, 0, 1, 0, chords);
    ASSERT_GT(chords.size(), 2u);
    // A vertical line through the end of the first chord.
    const CGPoint joint = chords[0].end;
    const auto hits = VectorBoolean::segmentIntersections(cubic, GSeg::line({joint.x, -5}, {joint.x, 20}, "b"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].tA, chords[0].t1, 1e-9);
}

TEST(VectorBooleanSegments, SplitSegment) {
    const GSeg line = L(0, 0, 10, 0);
    for (const std::vector<double>& whole : {std::vector<double>{0, 1}, {1e-7}, {0.9999995}, {}}) {
        const auto parts = VectorBoolean::splitSegment(line, whole);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0], line);
    }
    for (const std::vector<double>& half : {std::vector<double>{0.5, 0.5}, {0.5, 0.5000005}}) {
        const auto parts = VectorBoolean::splitSegment(line, half);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].p1, CGPoint(5, 0));
    }
    // A cubic cut at 0.25 and 0.75 gives three parts meeting on the curve.
    const GSeg cubic = GSeg::cubic({0, 0}, {0, 10}, {10, 10}, {10, 0}, "b");
    const auto parts = VectorBoolean::splitSegment(cubic, {0.75, 0.25});
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NEAR(parts[1].p0.x, 0.25 * 0.25 * (3 * 0.75 * 10 + 0.25 * 10), 1e-12);
    EXPECT_NEAR(parts[1].p1.x, 10 - parts[1].p0.x, 1e-12);
    EXPECT_EQ(parts[2].p1, CGPoint(10, 0));
    EXPECT_EQ(parts[2].owner, "b");
}

TEST(VectorBooleanSegments, OutlinesOfPaths) {
    auto kinds = [](const std::vector<GSeg>& segs) {
        std::string out;
        for (const GSeg& s : segs) out += s.isCubic() ? 'C' : 'L';
        return out;
    };
    // Closed: the last line goes back to the first "M".
    auto segs = VectorBoolean::segments(bezier({move(0, 0), line(10, 0), line(10, 10)}), "a");
    ASSERT_EQ(kinds(segs), "LLL");
    EXPECT_EQ(segs[2].p1, CGPoint(0, 0));
    EXPECT_EQ(kinds(VectorBoolean::segments(bezier({move(0, 0), line(10, 0), line(10, 10)}, false), "a")), "LL");
    // No current point yet: the first "L" is ignored.
    EXPECT_EQ(kinds(VectorBoolean::segments(bezier({line(5, 5), move(0, 0), line(10, 0)}, false), "a")), "L");
    // A second "M" starts a ring of its own: each ring closes back to its own
    // start, and nothing joins one ring to the next.
    segs = VectorBoolean::segments(bezier({move(0, 0), line(10, 0), line(10, 10), move(20, 20), line(30, 20),
                                           line(30, 30)}),
                                   "a");
    ASSERT_EQ(kinds(segs), "LLLLLL");
    EXPECT_EQ(segs[2].p0, CGPoint(10, 10));
    EXPECT_EQ(segs[2].p1, CGPoint(0, 0));
    EXPECT_EQ(segs[3].p0, CGPoint(20, 20));
    EXPECT_EQ(segs[5].p0, CGPoint(30, 30));
    EXPECT_EQ(segs[5].p1, CGPoint(20, 20));
    // A ring that already ends at its start needs no closing line.
    EXPECT_EQ(kinds(VectorBoolean::segments(bezier({move(0, 0), line(10, 0), line(10, 10), line(0, 0), move(20, 20),
                                                    line(30, 20), line(30, 30), line(20, 20)}),
                                            "a")),
              "LLLLLL");
    // Open, no ring is closed.
    EXPECT_EQ(kinds(VectorBoolean::segments(bezier({move(0, 0), line(10, 0), move(20, 20), line(30, 20)}, false), "a")),
              "LL");
    // A quadratic becomes a cubic with controls two thirds of the way.
    segs = VectorBoolean::segments(bezier({move(0, 0), quad(30, 30, 60, 0)}, false), "a");
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].c1, CGPoint(20, 20));
    EXPECT_EQ(segs[0].c2, CGPoint(40, 20));
    // Lower-case names act as upper-case ones.
    EXPECT_EQ(kinds(VectorBoolean::segments(
                  bezier({{"m", 0, 0, {}, {}, {}, {}}, {"c", 10, 0, 0, 5, 5, 5}}, false), "a")),
              "C");
    // Rectangles give their four sides, ellipses four quarter cubics.
    EXPECT_EQ(kinds(VectorBoolean::segments(rect(0, 0, 10, 5), "a")), "LLLL");
    EXPECT_EQ(kinds(VectorBoolean::segments(ellipse(0, 0, 10, 5), "a")), "CCCC");
    EXPECT_TRUE(VectorBoolean::segments(polygon({{0, 0}, {1, 0}, {0, 1}}), "a").empty());
}

TEST(VectorBooleanSegments, PrunedChordSearchMatchesThePlainLoop) {
    std::mt19937_64 rng(102);
    std::uniform_real_distribution<double> u(-200, 200);
    int withHits = 0;
    for (int round = 0; round < 200; ++round) {
        // Long wiggly cubics flatten into many chords.
        const GSeg a = GSeg::cubic({u(rng), u(rng)}, {u(rng) * 3, u(rng) * 3}, {u(rng) * 3, u(rng) * 3}, {u(rng), u(rng)}, "a");
        GSeg b = GSeg::cubic({u(rng), u(rng)}, {u(rng) * 3, u(rng) * 3}, {u(rng) * 3, u(rng) * 3}, {u(rng), u(rng)}, "b");
        if (round % 4 == 0) b = GSeg::cubic(a.p0, a.c1, a.c2, {a.p1.x + 1e-9, a.p1.y}, "b");  // nearly the same curve
        std::vector<VectorBoolean::Chord> ca, cb;
        VectorBoolean::flattenSegment(a, 0, 1, 0, ca);
        VectorBoolean::flattenSegment(b, 0, 1, 0, cb);
        const auto plain = VectorBoolean::segmentIntersections(a, ca, b, cb, SearchMode::plain);
        const auto pruned = VectorBoolean::segmentIntersections(a, ca, b, cb, SearchMode::pruned);
        ASSERT_EQ(plain.size(), pruned.size()) << round;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].tA, pruned[i].tA) << round;
            EXPECT_EQ(plain[i].tB, pruned[i].tB) << round;
            EXPECT_EQ(plain[i].point, pruned[i].point) << round;
        }
        if (!plain.empty()) ++withHits;
    }
    EXPECT_GT(withHits, 50);
}

}  // namespace
