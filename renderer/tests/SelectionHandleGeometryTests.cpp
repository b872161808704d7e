// Rectangle frames and closed outlines: the exact quad of each edge, the edge
// order, skipped degenerate edges and rectangles from damaged input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "renderer/SelectionHandleGeometry.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Float4 kBlue{0.1f, 0.45f, 0.95f, 1.0f};

void expectQuad(const Verts& v, size_t first, Float2 a, Float2 b, Float2 n) {
    ASSERT_LE(first + 6, v.size());
    const Float2 expected[] = {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y},
                               {a.x + n.x, a.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(v[first + k].position.x, expected[k].x) << "vertex " << first + k;
        EXPECT_FLOAT_EQ(v[first + k].position.y, expected[k].y) << "vertex " << first + k;
    }
}

TEST(SelectionHandleGeometry, FourEdgesClockwiseFromTheTop) {
    const Verts v = buildSelectionHandleGeometry({{3, 4, 10, 20}}, kBlue, 2);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0].position, Float2(3, 5));
    EXPECT_EQ(v[2].position, Float2(13, 3));
    expectQuad(v, 0, {3, 4}, {13, 4}, {0, 1});       // top
    expectQuad(v, 6, {13, 4}, {13, 24}, {-1, 0});    // right
    expectQuad(v, 12, {13, 24}, {3, 24}, {0, -1});   // bottom
    expectQuad(v, 18, {3, 24}, {3, 4}, {1, 0});      // left
    for (const GeomVertexGPU& g : v) EXPECT_EQ(g.packedColor, GeomVertexGPU::packColor(kBlue));
}

TEST(SelectionHandleGeometry, RectanglesInListOrder) {
    const Verts v = buildSelectionHandleGeometry({{0, 0, 10, 10}, {100, 200, 5, 5}}, kBlue, 3);
    ASSERT_EQ(v.size(), 48u);
    expectQuad(v, 0, {0, 0}, {10, 0}, {0, 1.5f});
    expectQuad(v, 24, {100, 200}, {105, 200}, {0, 1.5f});
}

TEST(SelectionHandleGeometry, DegenerateAndDamagedRectanglesLoseTheirEdges) {
    struct Case {
        OutlineRect rect;
        float width;
        size_t vertices;
    };
    const Case cases[] = {
        {{5, 5, 0, 8}, 2, 12},          // no width: the two vertical edges
        {{5, 5, 8, 0}, 2, 12},          // no height: the two horizontal edges
        {{5, 5, 0, 0}, 2, 0},           // a point
        {{5, 5, 0.00005f, 8}, 2, 12},   // edges at or under 1e-4 are too short
        {{5, 5, -8, -8}, 2, 24},        // a negative size still has four edges
        {{kNaN, 5, 8, 8}, 2, 0},
        {{5, 5, kInf, 8}, 2, 6},        // only the left edge stays finite
        {{5, 5, 8, 8}, kNaN, 0},
        {{5, 5, 8, 8}, kInf, 0},
    };
    for (const Case& c : cases) {
        const Verts v = buildSelectionHandleGeometry({c.rect}, kBlue, c.width);
        EXPECT_EQ(v.size(), c.vertices) << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h
                                        << " width " << c.width;
        for (const GeomVertexGPU& g : v) EXPECT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y));
    }
    EXPECT_TRUE(buildSelectionHandleGeometry({}, kBlue, 2).empty());
}

TEST(HandleMarkerGeometry, ClosedOutlineThroughThePoints) {
    const Verts triangle = buildHandleMarkerGeometry({{0, 0}, {10, 0}, {0, 10}}, kBlue, 2);
    ASSERT_EQ(triangle.size(), 18u);
    expectQuad(triangle, 0, {0, 0}, {10, 0}, {0, 1});
    const float s = std::sqrt(0.5f);
    expectQuad(triangle, 6, {10, 0}, {0, 10}, {-s, -s});
    expectQuad(triangle, 12, {0, 10}, {0, 0}, {1, 0});  // closes back to the first point

    // The coinciding second and third points leave their edge out.
    EXPECT_EQ(buildHandleMarkerGeometry({{0, 0}, {10, 0}, {10, 0}, {0, 10}}, kBlue, 2).size(), 18u);

    const Verts pair = buildHandleMarkerGeometry({{0, 0}, {10, 0}}, kBlue, 2);
    ASSERT_EQ(pair.size(), 12u);
    expectQuad(pair, 0, {0, 0}, {10, 0}, {0, 1});
    expectQuad(pair, 6, {10, 0}, {0, 0}, {0, -1});

    EXPECT_TRUE(buildHandleMarkerGeometry({{4, 4}}, kBlue, 2).empty());
    EXPECT_TRUE(buildHandleMarkerGeometry({}, kBlue, 2).empty());
}

}  // namespace
