#include "VeziDova/model/PointInPolygon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gating classifies events and the vector geometry places fill regions by
// this one rule, so its answer on the boundary cases is pinned: points on
// edges and vertices, horizontal edges, lists too short to bound anything,
// outlines that cross themselves, and coordinates that are not finite.
const CGPoint kPoints[] = {
    {5, 5},    {2, 2},   {-1, 5},   {11, 5},  {0, 5},    {10, 5}, {5, 0},   {5, 10},
    {0, 0},    {10, 0},  {10, 10},  {0, 10},  {7, 5},    {3, 7},  {7, 7},   {5, 4},
    {5, 2},    {2.5, 5}, {7.5, 2},  {kNaN, 5}, {5, kNaN}, {kNaN, kNaN}, {kInf, 5}, {-kInf, 5},
    {5, kInf}, {2, 8},   {1, 4},    {5, 3.9}, {4.999999999, 5}, {0.1, 0.1},
};

struct PolygonCase {
    const char* name;
    std::vector<CGPoint> vertices;
    // One character per point of kPoints: '#' inside, '.' outside.
    const char* inside;
};

TEST(PointInPolygonTest, EvenOddOnBoundaryCases) {
    const PolygonCase cases[] = {
        {"empty", {}, ".............................."},
        {"one vertex", {{1, 1}}, ".............................."},
        {"two vertices", {{0, 0}, {10, 10}}, ".............................."},
        {"two on a horizontal", {{0, 5}, {10, 5}}, ".............................."},
        {"three collinear", {{0, 0}, {5, 0}, {10, 0}}, ".............................."},
        // The left and bottom edges and the lower left vertex are inside, the
        // right and top edges and the other vertices outside.
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "##..#.#.#...#######......#####"},
        {"square clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, "##..#.#.#...#######......#####"},
        {"square with repeated vertices",
         {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}},
         "##..#.#.#...#######......#####"},
        {"triangle", {{0, 0}, {10, 0}, {5, 10}}, "##....#.#...#..####........###"},
        // An L whose inner corner has a horizontal edge at y = 5.
        {"L with a horizontal inner edge",
         {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}},
         ".#..#.#.#....#.####......#####"},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "#...#.......#.#..#........#.#."},
        // The pentagram's centre is wound round twice: outside by this rule.
        {"pentagram", {{5, 0}, {8, 10}, {0, 4}, {10, 4}, {2, 10}}, "............###.##........##.."},
        // Edges with a NaN end, or whose crossing comes out NaN (infinity less
        // infinity), are never crossed: only the left edge is left.
        {"NaN x of a vertex", {{0, 0}, {10, 0}, {kNaN, 10}, {0, 10}}, "..#....................#......"},
        {"NaN y of a vertex", {{0, 0}, {10, 0}, {10, kNaN}, {0, 10}}, "..#....................#......"},
        {"infinite x of a vertex", {{0, 0}, {kInf, 0}, {kInf, 10}, {0, 10}}, "..#....................#......"},
    };
    constexpr size_t points = sizeof kPoints / sizeof kPoints[0];
    for (const PolygonCase& c : cases) {
        ASSERT_EQ(std::strlen(c.inside), points) << c.name;
        for (size_t k = 0; k < points; ++k) {
            const CGPoint p = kPoints[k];
            EXPECT_EQ(PointInPolygon::evenOdd(p.x, p.y, c.vertices), c.inside[k] == '#')
                << c.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

// The two edges of a two-vertex list are computed from opposite ends, and
// 1 - 0.7 rounds above 0.3: a point on the segment can test inside.
TEST(PointInPolygonTest, TwoVerticesCanRoundInside) {
    const std::vector<CGPoint> segment = {{0, 0}, {1, 1}};
    EXPECT_TRUE(PointInPolygon::evenOdd(0.3, 0.3, segment));
    EXPECT_FALSE(PointInPolygon::evenOdd(0.5, 0.5, segment));
    EXPECT_FALSE(PointInPolygon::evenOdd(0.3, 0.5, segment));
}

}  // namespace
