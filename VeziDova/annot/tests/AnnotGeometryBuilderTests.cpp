// Shape lists to triangles, the unit-circle cache, stencil-and-cover paths and
// gradient rasters.
// ctest-labels: annot

#include "VeziDova/annot/AnnotGeometryBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace AnnotGeometryBuilder;

// Builds small shapes by hand and checks the triangles made from them by vertex count, position
// and packed colour, worked out from the shapes' own numbers. The shape helpers feed buildOne,
// which passes a list of one to build; ellipse starts from rect, so both share one box. The
// remaining tests cover the shared table of unit circles, the stencil and cover triangles of
// buildPath, and the bytes of rasterizeGradient, read back through a ramp whose grey equals its
// index.
const Float4 kOpaque{0, 0, 0, 1};
const Float4 kBlue{0, 0, 1, 1};
const Float4 kClear{1, 1, 1, 0};

// The box runs from (10, 20) to (110, 70) with its centre at (60, 45). The positions expected in
// the tests below rest on these numbers.
AnnotShape rect(Float4 fill, Float4 stroke, float strokeW) {
    AnnotShape s;
    s.kind = kShapeRect;
    s.x = 10;
    s.y = 20;
    s.w = 100;
    s.h = 50;
    s.fill = fill;
    s.stroke = stroke;
    s.strokeW = strokeW;
    return s;
}

// segs is a request: 8 segments are drawn as 12.
AnnotShape ellipse(int64_t segs, float strokeW, Float4 fill = kOpaque, Float4 stroke = kBlue) {
    AnnotShape s = rect(fill, stroke, strokeW);
    s.kind = kShapeEllipse;
    s.segs = segs;
    return s;
}

AnnotShape line(int64_t kind, float ax, float ay, float bx, float by, float w = 2) {
    AnnotShape s;
    s.kind = kind;
    s.ax = ax;
    s.ay = ay;
    s.bx = bx;
    s.by = by;
    s.stroke = kBlue;
    s.strokeW = w;
    return s;
}

// pts is a flat list of x and y in turn, so a trailing single number is half a point.
AnnotShape polygon(std::vector<float> pts, bool closed, Float4 fill, float strokeW) {
    AnnotShape s;
    s.kind = kShapePolygon;
    s.pts = std::move(pts);
    s.closed = closed;
    s.fill = fill;
    s.stroke = kBlue;
    s.strokeW = strokeW;
    return s;
}

std::vector<GeomVertexGPU> buildOne(const AnnotShape& s) { return build(std::vector<AnnotShape>{s}); }

TEST(AnnotGeometryBuilderTest, VertexCountsByShape) {
    struct Case {
        const char* what;
        AnnotShape shape;
        size_t vertices;
    };
    // Kinds on both sides of the known values must give no vertices.
    AnnotShape unknown = rect(kOpaque, kBlue, 2);
    unknown.kind = 5;
    AnnotShape negative = unknown;
    negative.kind = -1;
    // The shaft has no length and is dropped, but the three head points still make one triangle.
    AnnotShape arrow0 = line(kShapeArrow, 5, 5, 5, 5);
    arrow0.head = {5, 5, 0, 0, 0, 10};
    // Seven numbers make three points and a stray 7, so the head stays one triangle after the six
    // shaft vertices.
    AnnotShape arrowOdd = line(kShapeArrow, 0, 0, 10, 0);
    arrowOdd.head = {10, 0, 6, 2, 6, -2, 7};
    // Four head points, the third set in at (7, 0), are split into two triangles.
    AnnotShape arrowSlim = line(kShapeArrow, 0, 0, 10, 0);
    arrowSlim.head = {10, 0, 6, 2, 7, 0, 6, -2};
    AnnotShape clearLine = line(kShapeLine, 0, 0, 10, 0);
    clearLine.stroke = kClear;
    // A rectangle takes 6 vertices for its fill and 6 for each of 4 stroke bands. An ellipse takes
    // 3 per segment for the fill and 6 for the stroke, so 12 segments give 108. The open two-point
    // polygon has one band of 6 and two round caps of 15.
    const Case cases[] = {
        {"kind 5", unknown, 0},
        {"kind -1", negative, 0},
        {"rectangle, stroke only", rect(kClear, kOpaque, 2), 24},
        {"rectangle, fill and stroke", rect(kOpaque, kOpaque, 2), 30},
        {"rectangle, nothing visible", rect(kClear, kClear, 2), 0},
        {"ellipse with 8 segments draws 12", ellipse(8, 2), 9 * 12},
        {"ellipse with 40 segments", ellipse(40, 2), 9 * 40},
        {"ellipse fill only", ellipse(40, 2, kOpaque, kClear), 3 * 40},
        {"line", line(kShapeLine, 0, 0, 10, 0), 6},
        {"line of length 0", line(kShapeLine, 3, 3, 3, 3), 0},
        {"line of width 0", line(kShapeLine, 0, 0, 10, 0, 0), 6},
        {"transparent line", clearLine, 0},
        {"arrow of length 0 keeps its head", arrow0, 3},
        {"arrow: odd trailing number ignored", arrowOdd, 6 + 3},
        {"slim arrow head fans in two", arrowSlim, 6 + 6},
        {"open two-point polygon", polygon({0, 0, 10, 0}, false, kClear, 2), 6 + 30},
        {"polygon of one point and a half", polygon({0, 0, 10}, false, kOpaque, 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(buildOne(c.shape).size(), c.vertices) << c.what;
    EXPECT_TRUE(build({}).empty());
}

TEST(AnnotGeometryBuilderTest, RectangleFillThenSquareCorneredBands) {
    const std::vector<GeomVertexGPU> v = buildOne(rect(kOpaque, kBlue, 2));
    ASSERT_EQ(v.size(), 30u);
    // Vertices 0 and 2 are opposite corners of the box, since the first triangle spans the
    // diagonal.
    EXPECT_EQ(v[0].position, (Float2{10, 20}));
    EXPECT_EQ(v[2].position, (Float2{110, 70}));
    EXPECT_EQ(v[0].packedColor, GeomVertexGPU::packColor(kOpaque));
    // Top band spans the full outer width; the left band fits between them.
    EXPECT_EQ(v[6].position, (Float2{9, 19}));
    // The stroke of 2 is centred on the edge and reaches 1 to each side, so the top band covers y
    // 19 to 21.
    EXPECT_EQ(v[8].position, (Float2{111, 21}));
    EXPECT_EQ(v[12].position, (Float2{9, 69}));
    EXPECT_EQ(v[18].position, (Float2{9, 21}));
    // The left band runs from 21 to 69, just between the top and bottom bands, so no corner is
    // covered twice.
    EXPECT_EQ(v[20].position, (Float2{11, 69}));
    EXPECT_EQ(v[24].position, (Float2{109, 21}));
    EXPECT_EQ(v[6].packedColor, GeomVertexGPU::packColor(kBlue));
}

TEST(AnnotGeometryBuilderTest, WideEllipseStrokeClosesAtTheCentre) {
    // Half the stroke is 100, while the ellipse's radii are 50 and 25. The inner radii would come
    // out at -50 and -75, and unclamped they would cross over to the far side of the centre.
    const std::vector<GeomVertexGPU> v = buildOne(ellipse(16, 200, kClear, kBlue));
    ASSERT_EQ(v.size(), 6u * 16);
    const Float2 centre{60, 45};
    EXPECT_EQ(v[2].position, centre) << "inner radii clamp to 0";
    EXPECT_EQ(v[5].position, centre);
}

TEST(AnnotGeometryBuilderTest, PolygonFillComesBeforeBandsAndJoins) {
    const std::vector<GeomVertexGPU> v = buildOne(polygon({0, 0, 10, 0, 10, 10, 0, 10}, true, kOpaque, 2));
    // 2 fill triangles, 4 bands, 3 wedges at each of the 4 corners.
    ASSERT_EQ(v.size(), 6u + 24 + 36);
    // The order in the list matters: with the fill first, the stroke is drawn over it.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i].packedColor, GeomVertexGPU::packColor(kOpaque)) << i;
    for (size_t i = 6; i < v.size(); ++i) EXPECT_EQ(v[i].packedColor, GeomVertexGPU::packColor(kBlue)) << i;
}

TEST(AnnotGeometryBuilderTest, UnitCircles) {
    for (int64_t n : {12, 13, 97, 200}) {
        const std::vector<Float2> u = unitCircle(n);
        ASSERT_EQ(u.size(), static_cast<size_t>(n));
        EXPECT_EQ(u[0], (Float2{1, 0}));
        // With 12 or 200 points, index 3 or 50 lies exactly a quarter turn round, where y is 1.
        EXPECT_NEAR(u[static_cast<size_t>(n) / 4].y, n % 4 ? u[static_cast<size_t>(n) / 4].y : 1, 1e-6);
    }
    EXPECT_TRUE(unitCircle(0).empty());
    EXPECT_TRUE(unitCircle(-3).empty());
    EXPECT_EQ(unitCircle(13), unitCircle(13)) << "uncached counts compute the same points each time";
}

// The table is indexed by the point count itself, and an empty entry marks a count that it doesn't
// hold. Walking every index also catches a count added without being listed here.
TEST(AnnotGeometryBuilderTest, CacheHoldsTheListedCountsOnly) {
    const UnitCircleTable& table = unitCircleCache();
    std::set<size_t> cached{6, 10, 12, 96};
    for (size_t n = 16; n <= 64; ++n) cached.insert(n);
    for (size_t n = 0; n < table.size(); ++n) {
        if (cached.count(n)) {
            EXPECT_EQ(table[n].size(), n) << n;
        } else {
            EXPECT_TRUE(table[n].empty()) << n;
        }
    }
}

TEST(AnnotGeometryBuilderTest, CacheIsBuiltOnceWhoeverAsksFirst) {
    std::vector<const UnitCircleTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is no longer resized, so the writes
    // need no lock. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &unitCircleCache(); });
    // The pointers may be read only after every thread has been joined. Equal addresses then show
    // that the callers share one table.
    for (std::thread& t : threads) t.join();
    for (const UnitCircleTable* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ((*seen[0])[40], unitCircle(40));
}

TEST(AnnotGeometryPathTest, DegenerateAndOpenPaths) {
    const std::vector<Float2> one{{1, 1}};
    // With fewer than two points the whole result equals a default path, flags included.
    EXPECT_EQ(buildPath(one, true, kOpaque, kBlue, 2), AnnotPath{});

    const std::vector<Float2> two{{0, 0}, {10, 0}};
    const AnnotPath p = buildPath(two, false, kOpaque, kBlue, 4);
    // The fill colour is opaque, yet two open points enclose no area, so there is no fill.
    EXPECT_FALSE(p.hasFill);
    EXPECT_TRUE(p.fillStencil.empty());
    EXPECT_TRUE(p.hasStroke);
    EXPECT_EQ(p.strokeStencil.size(), 6u + 30) << "one band and two round caps";
    ASSERT_EQ(p.strokeCover.size(), 6u);
    // Width 4 gives a margin of 2 + 1 = 3 round the points, so the cover runs from (-3, -3) to
    // (13, 3).
    EXPECT_EQ(p.strokeCover[0].position, (Float2{-3, -3})) << "half the width plus one pixel";
    EXPECT_EQ(p.strokeCover[2].position, (Float2{13, 3}));
}

TEST(AnnotGeometryPathTest, TriangleFanAndTransparentStroke) {
    const std::vector<Float2> tri{{0, 0}, {10, 0}, {0, 10}};
    const AnnotPath p = buildPath(tri, true, kOpaque, kClear, 2);
    // The fan takes one triangle per edge, anchored at one of the path's own points. The edges
    // that start or end at the anchor enclose nothing, so only the middle triangle has an area.
    ASSERT_EQ(p.fillStencil.size(), 9u);
    EXPECT_EQ(p.fillStencil[0].position, p.fillStencil[1].position) << "first fan triangle is degenerate";
    EXPECT_EQ(p.fillStencil[8].position, p.fillStencil[6].position) << "so is the last";
    EXPECT_EQ(p.fillCover.size(), 6u);
    EXPECT_TRUE(p.hasFill);
    EXPECT_FALSE(p.hasStroke);
    EXPECT_TRUE(p.strokeStencil.empty());
    EXPECT_TRUE(p.strokeCover.empty());
}

// Each of the 256 entries has its own index as its grey, so a colour byte in the output tells
// which entry was used. The constant alpha of 200 shows any scaling separately.
std::vector<uint8_t> greyRamp() {
    std::vector<uint8_t> ramp(1024);
    for (size_t i = 0; i < 256; ++i) {
        ramp[4 * i] = static_cast<uint8_t>(i);
        ramp[4 * i + 1] = static_cast<uint8_t>(i);
        ramp[4 * i + 2] = static_cast<uint8_t>(i);
        ramp[4 * i + 3] = 200;
    }
    return ramp;
}

TEST(AnnotGeometryPathTest, ShortRampGivesATransparentImage) {
    // One byte short of the 256 × 4 that a ramp needs. The bytes are all 255, so reading them
    // anyway would show in the image.
    const std::vector<uint8_t> ramp(1023, 255);
    const std::vector<uint8_t> img = rasterizeGradient({}, ramp, 0, 0, 10, 10, 3, 2);
    EXPECT_EQ(img, std::vector<uint8_t>(3 * 2 * 4, 0));
    EXPECT_EQ(rasterizeGradient({}, ramp, 0, 0, 10, 10, 0, -4).size(), 4u) << "sizes below 2 become 1";
}

TEST(AnnotGeometryPathTest, LinearGradient) {
    GradientSpec s;
    s.ax = 0;
    s.bx = 100;
    s.alpha = 0.5f;
    const std::vector<uint8_t> img = rasterizeGradient(s, greyRamp(), 0, 0, 100, 10, 4, 1);
    // Pixel centres at x 12.5, 37.5, 62.5, 87.5.
    const uint8_t want[] = {32, 96, 159, 223};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(img[4 * k], want[k]) << k;
        EXPECT_EQ(img[4 * k + 3], 100) << "ramp alpha 200 × 0.5";
    }
    s.bx = 0;  // coinciding end points: entry 0 everywhere
    for (uint8_t v : rasterizeGradient(s, greyRamp(), 0, 0, 100, 10, 4, 1)) EXPECT_TRUE(v == 0 || v == 100);
}

TEST(AnnotGeometryPathTest, RadialGradientFromItsCentre) {
    GradientSpec s;
    s.radial = true;
    // With the focus on the centre, the ramp position depends on the distance alone.
    s.cx = s.fx = 50;
    s.cy = s.fy = 50;
    s.radius = 40;
    s.aspect = 1;
    const std::vector<uint8_t> img = rasterizeGradient(s, greyRamp(), 0, 0, 100, 100, 100, 100);
    auto at = [&](int x, int y) { return img[static_cast<size_t>(4 * (y * 100 + x))]; };
    // The ramp position is the distance from the centre over the radius.
    for (int x : {49, 55, 69, 80}) {
        // For x = 69 the distance is about 19.51, which is 0.488 of the radius and falls near
        // entry 124.
        const double t = std::hypot(x + 0.5 - 50, 0.5) / 40;
        EXPECT_NEAR(at(x, 50), std::floor(t * 255 + 0.5), 1) << x;
    }
    // This corner is about 70 from the centre, well past the radius of 40, and takes the last
    // entry.
    EXPECT_EQ(at(99, 99), 255) << "beyond the circle";
}

TEST(AnnotGeometryPathTest, PositionsThatAreNotFinite) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    GradientSpec s;
    s.ax = nan;
    s.bx = 10;
    // Entry 0 has only the bytes 0 and 200, so these values show that a position that is not a
    // number falls back to it.
    for (uint8_t v : rasterizeGradient(s, greyRamp(), 0, 0, 10, 10, 2, 2)) EXPECT_TRUE(v == 0 || v == 200);
    GradientSpec unit;
    unit.bx = 1;
    EXPECT_EQ(rasterizeGradient(unit, greyRamp(), inf, 0, 10, 10, 1, 1)[0], 255) << "+∞ clamps to the last entry";
    EXPECT_EQ(rasterizeGradient(unit, greyRamp(), -inf, 0, 10, 10, 1, 1)[0], 0) << "−∞ to the first";
    // Only the size is fixed for such a box: 2 × 2 pixels of 4 bytes.
    const std::vector<uint8_t> nanBox = rasterizeGradient({}, greyRamp(), inf, nan, inf, nan, 2, 2);
    EXPECT_EQ(nanBox.size(), 16u);
}

TEST(AnnotGeometryPathTest, OversizedRasterIsRefused) {
    // The product of these sizes is 2^80, which doesn't fit in 64 bits, so the limit has to hold
    // without trusting a plain multiplication.
    EXPECT_TRUE(rasterizeGradient({}, greyRamp(), 0, 0, 1, 1, int64_t{1} << 40, int64_t{1} << 40).empty());
    // One pixel over the limit gives an empty image, unlike sizes that are too small, which still
    // give one pixel.
    EXPECT_TRUE(rasterizeGradient({}, greyRamp(), 0, 0, 1, 1, kMaxGradientPixels + 1, 1).empty());
}

}  // namespace
