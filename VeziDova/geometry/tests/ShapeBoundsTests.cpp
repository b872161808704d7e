// ctest-labels: booleans
// Shape bounds of the four vector kinds: stroke growth, rotation of the box
// versus the exact extent of a turned ellipse, partial points and commands.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"

using namespace ShapeFixtures;
using VectorBoolean::Bounds;

namespace {

// Compares the four edges only, not width and height. The tolerance absorbs the rounding that
// sines and cosines leave in turned boxes.
void expectNear(const Bounds& got, const Bounds& want, const std::string& what) {
    EXPECT_NEAR(got.minX, want.minX, 1e-9) << what;
    EXPECT_NEAR(got.minY, want.minY, 1e-9) << what;
    EXPECT_NEAR(got.maxX, want.maxX, 1e-9) << what;
    EXPECT_NEAR(got.maxY, want.maxY, 1e-9) << what;
}

Annotation stroked(Annotation a, double size) {
    a.size = size;
    return a;
}

TEST(ShapeBounds, KindsRotationsAndStrokes) {
    // A polygon with an empty list and one with no list at all both fall back to the point (x, y),
    // and the rotation of 45 must leave that point where it is.
    Annotation noPoints = polygon({});
    noPoints.x = 7;
    noPoints.y = 9;
    noPoints.rotation = 45;
    Annotation absentPoints = noPoints;
    absentPoints.points.reset();
    // The command has a y of 3 but no x, so it gives no complete point. The 3 must not leak into
    // the box, which falls back to (4, 0).
    Annotation emptyBezier = bezier({{"C", std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    emptyBezier.x = 4;  // y absent: counts as 0

    // Each row pairs a shape with its expected edges. In the short polygon the lone {5} still
    // counts along x, giving maxX 5, while y comes from the other two points.
    const struct {
        std::string name;
        Annotation shape;
        Bounds want;
    } cases[] = {
        // Half stroke 3 × 4/3 × 0.5 = 2.
        {"stroked rect", stroked(rect(10, 20, 100, 50), 3), {8, 18, 112, 72}},
        {"rotation 0 is none", stroked(rect(10, 20, 100, 50, 0.0), 3), {8, 18, 112, 72}},
        // Turned about (60, 45) to (35, -5, 85, 95), then grown by 2.
        {"rect turned 90", stroked(rect(10, 20, 100, 50, 90.0), 3), {33, -7, 87, 97}},
        {"negative stroke grows nothing", stroked(rect(10, 20, 100, 50), -3), {10, 20, 110, 70}},
        // The half extents 100 and 50 swap.
        {"ellipse turned 90", ellipse(0, 0, 200, 100, 90.0), {50, -50, 150, 150}},
        {"stroked ellipse", stroked(ellipse(0, 0, 200, 100), 1.5), {-1, -1, 201, 101}},
        {"polygon without points", noPoints, {7, 9, 7, 9}},
        {"polygon with absent points", absentPoints, {7, 9, 7, 9}},
        {"short polygon points", polygon({{1, 2}, {5}, {3, 9}}), {1, 2, 5, 9}},
        {"polygon rotates its box", [] {
             // The box (0, 0) to (10, 20) turns about its centre (5, 10), so the half extents 5
             // and 10 swap: x runs from -5 to 15 and y from 5 to 15.
             Annotation p = polygon({{0, 0}, {10, 0}, {10, 20}});
             p.rotation = 90;
             return p;
         }(),
         {-5, 5, 15, 15}},
        // Control points count in full.
        {"bezier control points", bezier({move(0, 0), cubic(50, -40, 60, 40, 100, 0)}), {0, -40, 100, 40}},
        {"bezier without complete points", emptyBezier, {4, 0, 4, 0}},
    };
    for (const auto& c : cases) {
        const std::optional<Bounds> b = VectorBoolean::shapeBounds(c.shape);
        // Stops the test here on a missing box, because the next line dereferences the optional.
        ASSERT_TRUE(b.has_value()) << c.name;
        expectNear(*b, c.want, c.name);
    }
}

TEST(ShapeBounds, TurnedEllipseBoundsTouchTheCurve) {
    // The box of a turned ellipse is its own extent, tighter than its turned
    // frame: every point of the curve lies inside and the extremes reach it.
    const Annotation e = ellipse(10, 20, 300, 80, 30.0);
    const Bounds b = *VectorBoolean::shapeBounds(e);
    const Bounds frame = VectorBoolean::rotatedBounds(10, 20, 310, 100, 30.0);
    // The turned frame reaches 150 cos 30° + 40 sin 30° = 149.9 from the centre along x, the curve
    // itself only sqrt(150² × 0.75 + 40² × 0.25) = 131.4. The gap is about 18 along x and 27 along
    // y, far more than the margin of 1.
    EXPECT_GT(b.minX, frame.minX + 1);
    EXPECT_GT(b.minY, frame.minY + 1);
    const double t = 30.0 * std::numbers::pi / 180.0;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 0; i < 100000; ++i) {
        const double phi = 2 * std::numbers::pi * i / 100000;
        // Half axes 150 and 40 about the centre (160, 60), as the ellipse's box is 300 by 80 from
        // (10, 20).
        const double ux = 150 * std::cos(phi), uy = 40 * std::sin(phi);
        const double x = 160 + ux * std::cos(t) - uy * std::sin(t);
        const double y = 60 + ux * std::sin(t) + uy * std::cos(t);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // 100,000 samples come within 1e-6 of each extreme, never beyond it.
    EXPECT_NEAR(b.minX, minX, 1e-6);
    EXPECT_NEAR(b.maxX, maxX, 1e-6);
    EXPECT_NEAR(b.minY, minY, 1e-6);
    EXPECT_NEAR(b.maxY, maxY, 1e-6);
    // No tolerance here: the box must hold every sample, so a bound that rounding moved slightly
    // inside the curve would fail even though it passes the checks above.
    EXPECT_LE(b.minX, minX);
    EXPECT_GE(b.maxX, maxX);
    EXPECT_LE(b.minY, minY);
    EXPECT_GE(b.maxY, maxY);
}

TEST(ShapeBounds, OtherKindsHaveNone) {
    // The type is compared with its case, so "Rect" counts as an unknown kind.
    for (const char* type : {"line", "arrow", "text", "image", "Rect"}) {
        Annotation a = box(type, 0, 0, 10, 10);
        EXPECT_FALSE(VectorBoolean::shapeBounds(a).has_value()) << type;
    }
    Annotation untyped = rect(0, 0, 10, 10);
    untyped.type.reset();
    EXPECT_FALSE(VectorBoolean::shapeBounds(untyped).has_value());
    // When no object has bounds the result is absent, not an empty box at the origin; an empty
    // list gives the same.
    EXPECT_FALSE(VectorBoolean::combinedBounds({untyped, box("line", 0, 0, 5, 5)}).has_value());
    EXPECT_FALSE(VectorBoolean::combinedBounds({}).has_value());
}

TEST(ShapeBounds, CombinedBoundsSkipObjectsWithoutBounds) {
    const auto b = VectorBoolean::combinedBounds(
        {box("text", -500, -500, 10, 10), rect(0, 0, 100, 100), ellipse(50, 50, 100, 100, 90.0)});
    ASSERT_TRUE(b.has_value());
    // The text box would pull the minimum to -500 if it counted. The circle of radius 50 about
    // (100, 100) is unchanged by its turn and extends the square's 100 to 150.
    EXPECT_NEAR(b->minX, 0, 1e-9);
    EXPECT_NEAR(b->minY, 0, 1e-9);
    EXPECT_NEAR(b->maxX, 150, 1e-9);
    EXPECT_NEAR(b->maxY, 150, 1e-9);
    EXPECT_NEAR(b->width, 150, 1e-9);
    EXPECT_NEAR(b->height, 150, 1e-9);
}

}  // namespace
