// Stroke bands, round joins and caps, glow bands.
// ctest-labels: annot

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"

namespace {

using namespace AnnotGeometryBuilder;

// Checks the triangles that widen a line into a stroke: a quad per segment, wedges that round the
// corners and ends, and a glow outside the stroke. Counts are worked out in whole triangles, and
// since the pieces come in a fixed order, index ranges pick out a single cap or join. The glow
// tests then check distances from the line and the alpha in the top byte of the packed colour.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Float4 kRed{1, 0, 0, 1};

// joinGeometry writes into a vector that it is handed, so each call here starts with an empty one.
std::vector<GeomVertexGPU> joins(const std::vector<Float2>& pts, bool closed, float radius = 2) {
    std::vector<GeomVertexGPU> out;
    joinGeometry(pts, closed, radius, kRed, out);
    return out;
}

float dist(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(AnnotGeometryStrokeTest, SegmentQuadOfAHorizontalSegment) {
    std::vector<GeomVertexGPU> out;
    appendSegmentQuad(0, 0, 10, 0, 2, kRed, out);
    // Width 2 puts the long edges 1 to either side of the line. The two triangles share the
    // diagonal from (0, -1) to (10, 1).
    const std::vector<Float2> want{{0, 1}, {0, -1}, {10, 1}, {10, 1}, {0, -1}, {10, -1}};
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(out[i].position, want[i]) << i;
        // Red is in the lowest byte and alpha in the highest.
        EXPECT_EQ(out[i].packedColor, 0xFF0000FFu);
    }
}

TEST(AnnotGeometryStrokeTest, SegmentQuadSkipsTinyAndUndefinedSegments) {
    struct Case {
        float x1, y1;
    };
    // A length of 0.0001 already counts as none: the direction of so short a segment is no use for
    // placing its edges.
    for (const Case c : {Case{0.0001f, 0}, Case{0, 0}, Case{kNaN, 0}}) {
        std::vector<GeomVertexGPU> out;
        appendSegmentQuad(0, 0, c.x1, c.y1, 2, kRed, out);
        EXPECT_TRUE(out.empty()) << c.x1;
    }
    std::vector<GeomVertexGPU> zeroWidth;
    // It is the length, not the width, that decides whether a segment is skipped.
    appendSegmentQuad(0, 0, 5, 0, 0, kRed, zeroWidth);
    EXPECT_EQ(zeroWidth.size(), 6u) << "a zero width still gives its two (empty) triangles";
}

TEST(AnnotGeometryStrokeTest, JoinWedgeCounts) {
    struct Case {
        const char* what;
        std::vector<Float2> pts;
        bool closed;
        float radius;
        size_t wedges;
    };
    // A half-turn cap takes 5 wedges, a right-angled corner 3 and a full reversal 6, so the
    // reversal case has 5 + 6 + 5 = 16. Closed paths have no caps. A repeated start point leaves
    // no direction there, so only the 5 wedges of the end cap remain.
    const Case cases[] = {
        {"radius at the 0.01 floor", {{0, 0}, {10, 0}}, false, 0.01f, 0},
        {"radius not a number", {{0, 0}, {10, 0}}, false, kNaN, 0},
        {"a single point", {{0, 0}}, false, 2, 0},
        {"straight two-point line: two caps", {{0, 0}, {10, 0}}, false, 2, 10},
        {"90° corner: caps and 3 wedges", {{0, 0}, {10, 0}, {10, 10}}, false, 2, 13},
        {"reversal along an axis: 6 wedges", {{0, 0}, {1, 0}, {0, 0}}, false, 2, 16},
        {"collinear middle point: no join", {{0, 0}, {5, 0}, {10, 0}}, false, 2, 10},
        {"repeated start point: no cap, no join there", {{0, 0}, {0, 0}, {10, 0}}, false, 2, 5},
        {"closed square: 3 wedges per corner", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 2, 12},
        {"a vertex that is not finite adds nothing", {{0, 0}, {kNaN, 0}, {10, 0}}, false, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(joins(c.pts, c.closed, c.radius).size(), 3 * c.wedges) << c.what;
}

TEST(AnnotGeometryStrokeTest, CornerWedgesLieOnTheOuterSide) {
    // Right then down (y grows downwards): the outside of the corner at
    // (10, 0) is up and to the right.
    const std::vector<Float2> pts{{0, 0}, {10, 0}, {10, 10}};
    const std::vector<GeomVertexGPU> out = joins(pts, false, 2);
    ASSERT_EQ(out.size(), 3u * 13);
    const Float2 corner{10, 0};
    // The start cap fills 5 wedges, or vertices 0 to 14, and the join the 9 after them; the end
    // cap follows from 24.
    for (size_t i = 15; i < 24; i += 3) {  // the join, after the start cap
        EXPECT_EQ(out[i].position, corner);
        // Each wedge starts at the corner itself, and its other two vertices lie on the circle
        // round it.
        for (size_t k = 1; k <= 2; ++k) {
            const Float2 p = out[i + k].position;
            EXPECT_NEAR(dist(p, corner), 2, 1e-5);
            EXPECT_GE(p.x, 10 - 1e-5);
            EXPECT_LE(p.y, 1e-5);
        }
    }
}

TEST(AnnotGeometryStrokeTest, CapsAreHalfDiscsBehindAndBeyondTheEnds) {
    const std::vector<GeomVertexGPU> out = joins({{0, 0}, {10, 0}}, false, 2);
    ASSERT_EQ(out.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        if (i % 3 == 0) continue;  // the centre
        // The first 15 vertices belong to the start cap. Both caps stay outside the span from 0 to
        // 10 that the segment's own quad covers.
        if (i < 15) {
            EXPECT_LE(out[i].position.x, 1e-5) << "start cap vertex " << i;
        } else {
            EXPECT_GE(out[i].position.x, 10 - 1e-5) << "end cap vertex " << i;
        }
    }
}

// Spread 0, a spread that is not a number, a fully transparent colour and a single point each give
// an empty list.
TEST(AnnotGeometryStrokeTest, GlowIsNothingWithoutSpreadOrColour) {
    const std::vector<Float2> line{{0, 0}, {10, 0}};
    EXPECT_TRUE(strokeTriangles(line, false, 2, 0, 0, kRed).empty());
    EXPECT_TRUE(strokeTriangles(line, false, 2, kNaN, 0, kRed).empty());
    EXPECT_TRUE(strokeTriangles(line, false, 2, 3, 0, {1, 0, 0, 0}).empty());
    EXPECT_TRUE(strokeTriangles(std::vector<Float2>{{0, 0}}, false, 2, 3, 0, kRed).empty());
}

TEST(AnnotGeometryStrokeTest, OpenLineGlowBandsThenTwoHalfAnnulusCaps) {
    const std::vector<Float2> line{{0, 0}, {10, 0}};
    // Width 2 and spread 3 put the glow between 1 and 1 + 3 = 4 from the line.
    const std::vector<GeomVertexGPU> out = strokeTriangles(line, false, 2, 3, 1, {0, 0, 1, 0.8f});
    // A straight line has a band of 6 vertices on each side. Each cap adds 12 steps of 6 vertices,
    // for 156 in all.
    ASSERT_EQ(out.size(), 12u + 2 * 12 * 6) << "bands, then 12 sector steps per half turn";
    // Band vertices sit at the stroke edge (1) or the glow's outer edge (4);
    // fade 1 leaves the outer ones fully transparent.
    for (size_t i = 0; i < 12; ++i) {
        const float d = std::fabs(out[i].position.y);
        const bool outer = std::fabs(d - 4) < 1e-5f;
        EXPECT_TRUE(outer || std::fabs(d - 1) < 1e-5f) << i;
        // An alpha of 0.8 is stored as 204 at the inner edge, and fade 1 brings it to 0 at the
        // outer edge.
        EXPECT_EQ(out[i].packedColor >> 24, outer ? 0u : 204u) << i;
    }
    // The first cap lies behind the start.
    for (size_t i = 12; i < 12 + 72; ++i) EXPECT_LE(out[i].position.x, 1e-5) << i;
}

TEST(AnnotGeometryStrokeTest, FadeZeroKeepsTheAlphaAndNegativeWidthStartsAtTheLine) {
    const std::vector<Float2> line{{0, 0}, {10, 0}};
    // Half of -4 is -2. The inner radius is held at 0, but the outer one still counts from -2, so
    // it ends at 1 rather than 3.
    const std::vector<GeomVertexGPU> out = strokeTriangles(line, false, -4, 3, 0, {0, 0, 1, 0.8f});
    ASSERT_FALSE(out.empty());
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i].packedColor >> 24, 204u);
        const float d = std::fabs(out[i].position.y);
        EXPECT_TRUE(d < 1e-6f || std::fabs(d - 1) < 1e-5f) << "inner radius 0, outer −4/2 + 3 = 1: " << d;
    }
}

TEST(AnnotGeometryStrokeTest, ClosedRingGlowsOutsideWhicheverWayItRuns) {
    const std::vector<Float2> cw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Float2> ccw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // Both directions must glow outwards, so the side can't be taken from the direction of travel
    // alone.
    for (const auto* ring : {&cw, &ccw}) {
        const std::vector<GeomVertexGPU> out = strokeTriangles(*ring, true, 2, 3, 0.5f, kRed);
        ASSERT_FALSE(out.empty());
        for (const GeomVertexGPU& v : out) {
            const Float2 p = v.position;
            // This is the distance from the square, 0 for a point inside it, so a band on the
            // inner side would fail the check below.
            const float dx = std::max({-p.x, 0.0f, p.x - 10});
            const float dy = std::max({-p.y, 0.0f, p.y - 10});
            EXPECT_GE(std::hypot(dx, dy), 1 - 1e-4f) << "inside the stroke's outer edge: " << p.x << "," << p.y;
        }
        // Four bands and a quarter-turn arc (6 sector steps) at each corner.
        EXPECT_EQ(out.size(), 4u * 6 + 4u * 6 * 6);
    }
}

TEST(AnnotGeometryStrokeTest, ZeroAreaRingCountsAsNegative) {
    // A ring with shoelace sum 0 takes S = −1: its first band uses the
    // normal (−d.y, d.x) scaled, for an edge along +x that is +y.
    const std::vector<Float2> flat{{0, 0}, {10, 0}};
    const std::vector<GeomVertexGPU> out = strokeTriangles(flat, true, 0, 2, 0, kRed);
    ASSERT_GE(out.size(), 6u);
    EXPECT_FLOAT_EQ(out[2].position.y, 2) << "outer vertex of the first band";
}

TEST(AnnotGeometryStrokeTest, NonFinitePointsAddNoSectors) {
    // The middle point spoils both segments that touch it. The closed ring still has the finite
    // edge from (10, 0) back to (0, 0).
    const std::vector<Float2> pts{{0, 0}, {kNaN, 5}, {10, 0}};
    for (bool closed : {false, true}) {
        const std::vector<GeomVertexGPU> out = strokeTriangles(pts, closed, 2, 3, 0, kRed);
        EXPECT_EQ(out.size() % 3, 0u);
        // A step count derived from an undefined angle could run away, and this bound would catch
        // it.
        EXPECT_LT(out.size(), 1000u);
    }
}

}  // namespace
