// Flat-colour appenders: exact vertex counts and orders, packed colours, ear
// clipping of concave outlines in both directions, button faces with and
// without rim, the disabled wash, and hostile sizes, NaN and segment counts.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "renderer/UIPrimitives.h"

namespace {

using Verts = std::vector<GeomVertexGPU>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Float4 kRed{1, 0, 0, 1};

// Red sits in the lowest byte and alpha in the highest. Components are not masked, so each must
// stay within 0 to 255 or it spills into its neighbour.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Takes half the absolute cross product of two edges, so both winding directions give the same
// positive area. The caller must make sure that v[i + 2] exists.
double triangleArea(const Verts& v, size_t i) {
    const Float2 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position;
    return 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

double totalArea(const Verts& v) {
    double s = 0;
    // Absolute areas are added, so overlapping triangles count twice rather than cancelling out.
    // Writing the bound as i + 3 avoids the unsigned wrap that size() - 3 would give on an empty
    // vector; an incomplete last triangle is ignored.
    for (size_t i = 0; i + 3 <= v.size(); i += 3) s += triangleArea(v, i);
    return s;
}

// The tolerance absorbs rounding from normals and trigonometry. These checks do not stop the test,
// so callers assert the vertex count before they index.
void expectAt(const GeomVertexGPU& v, float x, float y) {
    EXPECT_NEAR(v.position.x, x, 1e-4);
    EXPECT_NEAR(v.position.y, y, 1e-4);
}

TEST(LTColours, PackToTheirEightBitValues) {
    struct Case {
        const char* name;
        Float4 c;
        uint32_t packed;
    };
    const Case cases[] = {
        {"iconFill", LT::iconFill, rgba(0xAA, 0xFF, 0xFF, 255)},
        {"handle", LT::handle, rgba(0xFF, 0x00, 0xFF, 255)},
        {"highlight", LT::highlight, rgba(0xFF, 0xCC, 0x00, 255)},
        {"iconBlue", LT::iconBlue, rgba(0x00, 0x7A, 0xFF, 255)},
        {"iconGreen", LT::iconGreen, rgba(0x00, 0xAA, 0x00, 255)},
        {"iconOrange", LT::iconOrange, rgba(0xFF, 0x95, 0x00, 255)},
        {"ink", LT::ink, rgba(0x26, 0x26, 0x26, 255)},
        {"white", LT::white, rgba(0xFF, 0xFF, 0xFF, 255)},
        {"buttonFace", LT::buttonFace, rgba(0xFC, 0xFC, 0xFC, 255)},
        {"border", LT::border, rgba(0xBF, 0xBF, 0xBF, 255)},
        {"accent", LT::accent, rgba(0x2F, 0x6F, 0xED, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(GeomVertexGPU::packColor(c.c), c.packed) << c.name;
    // Compares the float components themselves, which is stricter than equal packed values: two
    // slightly different floats can round to the same byte.
    EXPECT_EQ(LT::accent, MacColor::accent);
}

TEST(UIRect, SixVerticesInOrderOrNothing) {
    Verts v;
    appendUIRect(v, 2, 3, 1, 1, kRed);
    ASSERT_EQ(v.size(), 6u);
    // Two triangles share the diagonal from (2, 3) to (3, 4). Vertex 0 is the minimum corner and
    // vertex 2 the opposite one.
    const float want[6][2] = {{2, 3}, {3, 3}, {3, 4}, {2, 3}, {3, 4}, {2, 4}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, Float2(want[i][0], want[i][1])) << i;
        EXPECT_EQ(v[i].packedColor, rgba(255, 0, 0, 255));
    }

    // Each row spoils one value of an otherwise drawable rectangle: a zero or negative side, or a
    // non-finite position or size.
    const float bad[][4] = {{0, 0, 0, 5}, {0, 0, 5, -1}, {0, 0, kNaN, 5}, {kNaN, 0, 5, 5}, {0, kInf, 5, 5},
                            {0, 0, 5, kInf}};
    for (const auto& b : bad) {
        Verts none;
        appendUIRect(none, b[0], b[1], b[2], b[3], kRed);
        EXPECT_TRUE(none.empty()) << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
    }
}

TEST(LineQuad, CentredOnTheSegmentWithFlushEnds) {
    Verts v;
    appendLineQuad(v, 0, 0, 10, 0, 2, kRed);
    ASSERT_EQ(v.size(), 6u);
    // Width 2 puts the sides 1 away from the segment, at y = 1 and y = -1. The order is P0 + n, P1
    // + n, P1 - n, then P0 + n, P1 - n, P0 - n. The x values stop at 0 and 10, so no cap extends
    // the line.
    const float want[6][2] = {{0, 1}, {10, 1}, {10, -1}, {0, 1}, {10, -1}, {0, -1}};
    for (int i = 0; i < 6; ++i) expectAt(v[i], want[i][0], want[i][1]);

    struct Case {
        float x1, width;
        size_t verts;
    };
    // The first two rows bracket the minimum length: a segment of 0.001 is dropped and one of
    // 0.002 is drawn. The rest cover zero length and non-finite input.
    const Case cases[] = {{0.001f, 1, 0}, {0.002f, 1, 6}, {0, 1, 0}, {kNaN, 1, 0}, {5, kNaN, 0}, {5, kInf, 0}};
    for (const Case& c : cases) {
        Verts w;
        appendLineQuad(w, 0, 0, c.x1, 0, c.width, kRed);
        EXPECT_EQ(w.size(), c.verts) << c.x1 << " " << c.width;
    }
}

TEST(RectOutline, SkipsEdgesTooShortToDraw) {
    struct Case {
        float w, h;
        size_t verts;
    };
    // Each drawable edge is a line quad of six vertices, so a full outline has 24. With h = 0 the
    // two vertical edges vanish, but top and bottom are both kept although they coincide, which
    // gives 12.
    const Case cases[] = {{10, 5, 24}, {10, 0, 12}, {0, 5, 12}, {0, 0, 0}, {kNaN, 5, 0}};
    for (const Case& c : cases) {
        Verts v;
        appendRectOutline(v, 1, 1, c.w, c.h, 1, kRed);
        EXPECT_EQ(v.size(), c.verts) << c.w << "x" << c.h;
    }
    // Top edge first, centred on y = 1: half the line lies outside.
    Verts v;
    appendRectOutline(v, 1, 1, 10, 5, 2, kRed);
    expectAt(v[0], 1, 2);
    expectAt(v[2], 11, 0);
}

TEST(RectOutlineGeom, BandsLieInsideTheRectangle) {
    Verts v;
    // The rectangle spans x 2 to 12 and y 3 to 9. With thickness 1 the bottom band starts at 3 + 6
    // - 1 = 8 and the right band at 2 + 10 - 1 = 11.
    appendRectOutlineGeom(v, 2, 3, 10, 6, 1, kRed);
    ASSERT_EQ(v.size(), 24u);
    // Top, bottom, left, right: the first corner of each band.
    expectAt(v[0], 2, 3);
    expectAt(v[6], 2, 8);
    // The left band starts at the same corner as the top band, so the two overlap there instead of
    // meeting edge to edge.
    expectAt(v[12], 2, 3);
    expectAt(v[18], 11, 3);
    for (const GeomVertexGPU& p : v) {
        EXPECT_GE(p.position.x, 2);
        EXPECT_LE(p.position.x, 12);
        EXPECT_GE(p.position.y, 3);
        EXPECT_LE(p.position.y, 9);
    }

    struct Case {
        float w, h, t;
        size_t verts;
    };
    // A side of 0 keeps only the bands along the other side; no thickness, nothing.
    const Case cases[] = {{10, 0, 1, 12}, {0, 6, 1, 12}, {10, 6, 0, 0}, {10, 6, kNaN, 0}};
    for (const Case& c : cases) {
        Verts w;
        appendRectOutlineGeom(w, 0, 0, c.w, c.h, c.t, kRed);
        EXPECT_EQ(w.size(), c.verts) << c.w << "x" << c.h << " t=" << c.t;
    }
}

TEST(FilledCircle, FanFromTheRightmostRimPoint) {
    Verts v;
    // Each of the 20 segments adds a triangle of centre, rim point and next rim point, hence 60
    // vertices. The step is 360 / 20 = 18 degrees, which places v[2].
    appendFilledCircle(v, 5, 6, 4, kRed, 20);
    ASSERT_EQ(v.size(), 60u);
    expectAt(v[0], 5, 6);
    expectAt(v[1], 9, 6);
    const double a = 18 * M_PI / 180;
    expectAt(v[2], 5 + 4 * static_cast<float>(std::cos(a)), 6 + 4 * static_cast<float>(std::sin(a)));
    // The last rim point closes on the first.
    expectAt(v[59], 9, 6);

    Verts e;
    appendFilledEllipse(e, 0, 0, 10, 2, kRed, 12);
    ASSERT_EQ(e.size(), 36u);
    // The y radius is 2, and 12 segments put rim points at 90 and 270 degrees, where that limit is
    // reached; the extra 0.0001 allows for rounding.
    for (const auto& p : e) EXPECT_LE(std::fabs(p.position.y), 2.0001f);
}

TEST(SegmentCounts, NonPositiveDrawNothingAndHugeAreCapped) {
    struct Case {
        int count;
        size_t fillVerts;
    };
    // A count of 1 still yields one triangle, though its two rim points coincide. INT_MAX must be
    // capped before any multiplication or reservation, since three vertices per segment would
    // overflow an int.
    const Case cases[] = {{0, 0}, {-1, 0}, {INT_MIN, 0}, {1, 3}, {INT_MAX, 3u * kMaxUISegmentCount}};
    for (const Case& c : cases) {
        Verts fill, ring;
        appendFilledCircle(fill, 0, 0, 10, kRed, c.count);
        appendCircleRing(ring, 0, 0, 10, 10, 1, kRed, c.count);
        EXPECT_EQ(fill.size(), c.fillVerts) << c.count;
        // A ring uses up to six vertices per segment against three for the fill. This is only an
        // upper bound because chords too short to draw are skipped, as with a count of 1, where
        // the chord ends where it began.
        EXPECT_LE(ring.size(), 2 * c.fillVerts) << c.count;
    }
    // Both calls append to the same vector, so one check covers a NaN radius in the fill and a NaN
    // centre in the ring.
    Verts nan;
    appendFilledCircle(nan, 0, 0, kNaN, kRed, 20);
    appendCircleRing(nan, kNaN, 0, 5, 5, 1, kRed, 20);
    EXPECT_TRUE(nan.empty());
}

TEST(CircleRing, OneQuadPerSegment) {
    Verts v;
    appendCircleRing(v, 10, 10, 8, 8, 2.5f, kRed, 20);
    EXPECT_EQ(v.size(), 120u);
    // A ring of zero radius has only zero-length segments.
    Verts dot;
    appendCircleRing(dot, 10, 10, 0, 0, 2.5f, kRed, 20);
    EXPECT_TRUE(dot.empty());
}

TEST(ConvexPolygon, FanFromTheFirstPoint) {
    Verts two;
    appendConvexPolygon(two, {{0, 0}, {1, 0}}, kRed);
    EXPECT_TRUE(two.empty());

    Verts v;
    const std::vector<Float2> pentagon = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};
    appendConvexPolygon(v, pentagon, kRed);
    ASSERT_EQ(v.size(), 9u);
    // Five points give 5 - 2 = 3 triangles, and triangle t joins points 0, t + 1 and t + 2. Exact
    // comparison is right here because input points are passed through without arithmetic.
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(v[3 * t].position, pentagon[0]);
        EXPECT_EQ(v[3 * t + 1].position, pentagon[t + 1]);
        EXPECT_EQ(v[3 * t + 2].position, pentagon[t + 2]);
    }

    Verts nan;
    appendConvexPolygon(nan, {{0, 0}, {kNaN, 0}, {1, 1}}, kRed);
    EXPECT_TRUE(nan.empty());
}

TEST(EarClipping, ConcaveOutlinesInEitherDirection) {
    // The corner at (1, 1) turns inward, so a fan from an arbitrary point could leave the shape.
    // The area is the 4 by 1 foot plus the 1 by 2 upright.
    const std::vector<Float2> lShape = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};  // area 6
    const std::vector<Float2> lReversed(lShape.rbegin(), lShape.rend());
    // The point (2, 0) lies on the bottom edge. It must still count as an outline point, giving 5
    // - 2 = 3 triangles.
    const std::vector<Float2> squareWithMidpoint = {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}};  // area 16
    // The full triangle has area 6 * 6 / 2 = 18, and the notch reaching to (2, 3) removes 6 * 2 /
    // 2 = 6.
    const std::vector<Float2> arrow = {{0, 0}, {6, 3}, {0, 6}, {2, 3}};                       // area 12
    struct Case {
        const char* name;
        std::vector<Float2> points;
        size_t triangles;
        double area;
    };
    const Case cases[] = {
        {"L", lShape, 4, 6},
        {"L reversed", lReversed, 4, 6},
        {"square with collinear point", squareWithMidpoint, 3, 16},
        {"arrow head", arrow, 2, 12},
        {"triangle", {{0, 0}, {2, 0}, {0, 2}}, 1, 2},
    };
    for (const Case& c : cases) {
        Verts v;
        appendEarClippedPolygon(v, c.points, kRed);
        EXPECT_EQ(v.size(), 3 * c.triangles) << c.name;
        // The count alone would accept wrong triangles. As areas are summed without sign, a fill
        // that covers the outline but also overlaps itself or crosses a notch comes out too large.
        EXPECT_NEAR(totalArea(v), c.area, 1e-4) << c.name;
    }
}

TEST(EarClipping, DegenerateAndHostileOutlinesStaySafe) {
    // A bow tie may stop early; what was clipped stays, never more than n - 2.
    Verts bowTie;
    appendEarClippedPolygon(bowTie, {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, kRed);
    EXPECT_LE(bowTie.size(), 6u);

    Verts collinear;
    appendEarClippedPolygon(collinear, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, kRed);
    EXPECT_LE(collinear.size(), 6u);

    Verts few, nan, huge;
    appendEarClippedPolygon(few, {{0, 0}, {1, 1}}, kRed);
    appendEarClippedPolygon(nan, {{0, 0}, {4, 0}, {kNaN, 4}, {0, 4}}, kRed);
    std::vector<Float2> ring;
    // The inclusive bound produces kMaxEarClipPoints + 1 points, one over the limit. They form a
    // regular, finite polygon, so the point count is the only reason to reject it.
    for (size_t i = 0; i <= kMaxEarClipPoints; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / (kMaxEarClipPoints + 1);
        ring.emplace_back(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    }
    appendEarClippedPolygon(huge, ring, kRed);
    EXPECT_TRUE(few.empty());
    EXPECT_TRUE(nan.empty());
    EXPECT_TRUE(huge.empty());
}

TEST(ButtonFace, RimUnlessSelected) {
    const uint32_t accent = GeomVertexGPU::packColor(LT::accent);
    const uint32_t border = GeomVertexGPU::packColor(LT::border);
    const uint32_t face = GeomVertexGPU::packColor(LT::buttonFace);

    Verts selected;
    appendButtonFace(selected, 0, 0, 40, 22, LT::accent, 4);
    // The outline costs one triangle per point, so 36 triangles mean 36 points. The selected face
    // is a single layer in the accent colour.
    ASSERT_EQ(selected.size(), 36u * 3);
    for (const auto& v : selected) EXPECT_EQ(v.packedColor, accent);

    // Alpha is not compared: a translucent accent is still selected.
    Verts translucent;
    appendButtonFace(translucent, 0, 0, 40, 22, {LT::accent.r, LT::accent.g, LT::accent.b, 0.5f}, 4);
    EXPECT_EQ(translucent.size(), 36u * 3);

    Verts idle;
    appendButtonFace(idle, 0, 0, 40, 22, LT::buttonFace, 4);
    // Two layers of 36 triangles: the border shape comes first and the face is appended after it,
    // so the face is drawn on top and leaves the rim showing.
    ASSERT_EQ(idle.size(), 72u * 3);
    EXPECT_EQ(idle.front().packedColor, border);
    EXPECT_EQ(idle.back().packedColor, face);
    // The first 36 * 3 = 108 vertices belong to the rim shape. The face after them is inset by 1
    // on each side, so x runs from 1 to 39.
    for (size_t i = 108; i < idle.size(); ++i) {
        EXPECT_GE(idle[i].position.x, 0.999f);
        EXPECT_LE(idle[i].position.x, 39.001f);
    }

    struct Case {
        float w, h, radius;
        size_t triangles;
    };
    // The inset of 1 per side decides these counts: a width of 2 leaves 2 - 2 = 0 for the face,
    // and a radius of 0.5 cannot shrink by 1, so it becomes 0. Empty, negative or NaN input draws
    // neither layer.
    const Case cases[] = {
        {2, 22, 4, 36},        // only the rim fits
        {40, 22, 0.5f, 36 + 4},  // inner radius 0: a 4-point inner outline
        {0, 22, 4, 0},
        {-5, 22, 4, 0},
        {kNaN, 22, 4, 0},
        {40, 22, kNaN, 0},
    };
    for (const Case& c : cases) {
        Verts v;
        appendButtonFace(v, 0, 0, c.w, c.h, LT::buttonFace, c.radius);
        EXPECT_EQ(v.size(), 3 * c.triangles) << c.w << " " << c.radius;
    }
}

TEST(Tint, WashesTowardTheButtonFaceFromTheStartIndex) {
    Verts base;
    appendUIRect(base, 0, 0, 1, 1, {0, 0, 0, 1});
    appendUIRect(base, 0, 0, 1, 1, {1, 0, 0, 0.5f});

    Verts keep = base;
    // An amount of 1 keeps the original colour, and 0 replaces it completely.
    tintGeomVertices(keep, 0, 1);
    EXPECT_EQ(keep, base);

    Verts washed = base;
    tintGeomVertices(washed, 6, 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(washed[i], base[i]) << i;
    for (size_t i = 6; i < 12; ++i) {
        // Full wash gives 0.99 * 255 = 252.45, stored as 252. Alpha is left alone: 0.5 * 255 =
        // 127.5 is stored as 128.
        EXPECT_EQ(washed[i].packedColor, rgba(252, 252, 252, 128)) << i;
        EXPECT_EQ(washed[i].position, base[i].position);
    }

    Verts standard = base;
    tintGeomVertices(standard, 0);
    // 0.99 + 0.4 * (0 - 0.99) = 0.594 of 255.
    EXPECT_EQ(standard[0].packedColor, rgba(151, 151, 151, 255));

    // A start at the size, beyond it or at the largest size_t must change nothing; the last value
    // would wrap if the code added to it before comparing.
    for (const size_t start : {size_t{12}, size_t{100}, std::numeric_limits<size_t>::max()}) {
        Verts v = base;
        tintGeomVertices(v, start, 0);
        EXPECT_EQ(v, base) << start;
    }
    Verts nan = base;
    tintGeomVertices(nan, 0, kNaN);
    EXPECT_EQ(nan, base);
}

TEST(Appenders, NeverTouchExistingVertices) {
    Verts v;
    appendUIRect(v, 0, 0, 3, 3, kRed);
    const Verts before = v;
    appendLineQuad(v, 0, 0, 5, 5, 1, LT::ink);
    appendEarClippedPolygon(v, {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}, LT::ink);
    appendButtonFace(v, 0, 0, 10, 10, LT::white, 2);
    // Must stay a fatal assertion: the three-iterator std::equal below reads as many elements from
    // v as before holds.
    ASSERT_GT(v.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), v.begin()));
    EXPECT_EQ(v.size() % 3, 0u);
}

}  // namespace
