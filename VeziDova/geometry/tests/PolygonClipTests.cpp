// ctest-labels: booleans
// Convex clipping of polygons, rectangle clipping of polylines and segments,
// and the rectangle helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonMath.h"

namespace {

using Points = std::vector<CGPoint>;

// Corners run counter-clockwise in a y-up frame, starting at (x0, y0); the expected results below
// depend on that order.
Points square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Reverses its own copy, so the same square can be used in both directions.
Points reversed(Points p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// The clip polygon may run either way round with the same result. Input too small to clip comes
// back as it is: the single point (50, 50) is returned although it lies outside the square, so a
// non-empty answer proves an overlap only for real polygons.
TEST(PolygonClip, ConvexClipCases) {
    const struct {
        std::string name;
        Points subject, clip, want;
    } cases[] = {
        {"inside a larger square", square(2, 2, 4, 4), square(0, 0, 10, 10), square(2, 2, 4, 4)},
        {"corner overlap", square(0, 0, 10, 10), square(5, 5, 15, 15), {{5, 5}, {10, 5}, {10, 10}, {5, 10}}},
        {"clockwise clip polygon", square(0, 0, 10, 10), reversed(square(5, 5, 15, 15)),
         {{5, 5}, {10, 5}, {10, 10}, {5, 10}}},
        {"wholly outside one edge", square(20, 0, 30, 10), square(0, 0, 10, 10), {}},
        {"clip polygon of two points", square(0, 0, 1, 1), {{0, 0}, {5, 5}}, square(0, 0, 1, 1)},
        {"subject of one point", {{50, 50}}, square(0, 0, 10, 10), {{50, 50}}},
        // A notched square cut below its notch: the notch's tip stays, its
        // sides meet the cut at 3.125 and 6.875.
        {"non-convex subject", {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}, square(0, 0, 10, 5),
         {{0, 5}, {0, 0}, {10, 0}, {10, 5}, {6.875, 5}, {5, 2}, {3.125, 5}}},
    };
    for (const auto& c : cases) {
        const Points got = PolygonClip::clip(c.subject, c.clip);
        // Stops the test before the loop below could index past the shorter list. Points are
        // compared in order, so the starting vertex is fixed as well.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-12) << c.name << " " << i;
        }
    }
}

// The sides belong to the rectangle. The line x + y = 0 meets it only at (0, 0) and is kept as a
// segment of zero length; x + y = 1 keeps the piece from (0, 1) to (1, 0), and x + y = −1 misses.
TEST(PolygonClip, SegmentsAgainstARectangle) {
    const CGRect r(0, 0, 10, 10);
    const struct {
        std::string name;
        CGPoint a, b;
        bool kept;
        CGPoint s, t;
    } cases[] = {
        {"crossing", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
        {"along the top side", {-5, 0}, {15, 0}, true, {0, 0}, {10, 0}},
        {"parallel outside", {-5, -1}, {15, -1}, false, {}, {}},
        {"touching a corner", {-5, 5}, {5, -5}, true, {0, 0}, {0, 0}},
        {"cutting a corner", {-5, 6}, {6, -5}, true, {0, 1}, {1, 0}},
        {"passing the corner", {-5, 4}, {4, -5}, false, {}, {}},
        {"inside", {1, 2}, {3, 4}, true, {1, 2}, {3, 4}},
    };
    for (const auto& c : cases) {
        const auto got = PolygonClip::clipSegment(c.a, c.b, r);
        ASSERT_EQ(got.has_value(), c.kept) << c.name;
        // For a rejected segment s and t are only placeholders and are not compared.
        if (!got) continue;
        // The clipped ends keep the direction from a to b, which lets clipPolyline join pieces
        // into runs.
        EXPECT_NEAR(got->first.x, c.s.x, 1e-12) << c.name;
        EXPECT_NEAR(got->first.y, c.s.y, 1e-12) << c.name;
        EXPECT_NEAR(got->second.x, c.t.x, 1e-12) << c.name;
        EXPECT_NEAR(got->second.y, c.t.y, 1e-12) << c.name;
    }
    // A rectangle of negative size is read as the rectangle it spans.
    EXPECT_TRUE(PolygonClip::clipSegment({5, 5}, {6, 6}, CGRect(10, 10, -10, -10)).has_value());
}

TEST(PolygonClip, PolylineRuns) {
    const CGRect r(0, 0, 10, 10);
    // Leaves through the right side and comes back: two runs.
    auto runs = PolygonClip::clipPolyline({{1, 1}, {20, 1}, {20, 5}, {5, 5}}, false, r);
    // The first segment is cut at x = 10, the second lies wholly outside and ends the run, and the
    // third opens a new one where it comes back in at (10, 5).
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (Points{{1, 1}, {10, 1}}));
    EXPECT_EQ(runs[1], (Points{{10, 5}, {5, 5}}));

    // Closed with its last point on its first: no closing segment, one run.
    runs = PolygonClip::clipPolyline({{1, 1}, {5, 1}, {5, 5}, {1, 1}}, true, r);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (Points{{1, 1}, {5, 1}, {5, 5}, {1, 1}}));

    // Closed without it: the closing segment joins the run.
    runs = PolygonClip::clipPolyline({{1, 1}, {5, 1}, {5, 5}}, true, r);
    // The segment from (5, 5) back to (1, 1) is added, so three input points give a run of four.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (Points{{1, 1}, {5, 1}, {5, 5}, {1, 1}}));

    // One point forms no segment, and a line wholly outside leaves no run; both give an empty
    // list, not a list with an empty run.
    EXPECT_TRUE(PolygonClip::clipPolyline({{1, 1}}, false, r).empty());
    EXPECT_TRUE(PolygonClip::clipPolyline({{20, 20}, {30, 30}}, false, r).empty());
}

TEST(PolygonClip, RectangleHelpers) {
    const CGRect one = PolygonClip::boundingRect({{3, 4}});
    EXPECT_EQ(one, CGRect(3, 4, 0, 0));
    const CGRect none = PolygonClip::boundingRect({});
    // Without points the origin stays at plus infinity, so callers should ask isEmpty() before
    // using the coordinates.
    EXPECT_TRUE(std::isinf(none.origin.x) && none.origin.x > 0);
    EXPECT_TRUE(none.isEmpty());
    // x runs from −1 to 3 and y from 0 to 9, each limit set by a different point, hence width 4
    // and height 9.
    EXPECT_EQ(PolygonClip::boundingRect({{3, 4}, {-1, 9}, {2, 0}}), CGRect(-1, 0, 4, 9));

    EXPECT_TRUE(PolygonClip::isRectangular(square(0, 0, 10, 10), CGRect(0, 0, 10, 10)));
    EXPECT_TRUE(PolygonClip::isRectangular(reversed(square(0, 0, 10, 10)), CGRect(0, 0, 10, 10)));
    // A triangle over the rectangle covers half of it.
    EXPECT_FALSE(PolygonClip::isRectangular({{0, 0}, {10, 0}, {10, 10}}, CGRect(0, 0, 10, 10)));
    // Both areas are zero here, so comparing areas alone would accept it; two points are refused
    // all the same.
    EXPECT_FALSE(PolygonClip::isRectangular({{0, 0}, {10, 0}}, CGRect(0, 0, 10, 0)));

    // Shared sides count as inside, so a rectangle contains itself.
    EXPECT_TRUE(PolygonClip::rectContains(CGRect(0, 0, 10, 10), CGRect(0, 0, 10, 10)));
    EXPECT_TRUE(PolygonClip::rectContains(CGRect(10, 10, -10, -10), CGRect(2, 2, 3, 3)));
    // Only the right side is over: 5 + 6 = 11 passes 10.
    EXPECT_FALSE(PolygonClip::rectContains(CGRect(0, 0, 10, 10), CGRect(5, 5, 6, 1)));
}

}  // namespace
