// ctest-labels: booleans
// The exact engines against Clipper where outlines come close: an ellipse
// nearly touching a rectangle's side from within. Clipper works on
// the shapes flattened finely (the ellipse from its own equation); the
// results must bound the same regions: as many rings, the same ring areas,
// the same answer at sample points, and no two results overlapping other
// than by nesting.

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/VectorBooleanRectEllipse.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"
#include "VeziDova/geometry/tests/ClipperReference.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"
#include "tools/ShapeOutlines.h"

using namespace ShapeFixtures;
using ClipperLib::Paths;
using Ring = ShapeOutlines::Ring;
using Shapes = std::vector<Annotation>;

namespace {

VectorBoolean::IdGenerator counter() {
    auto n = std::make_shared<int>(0);
    return [n] { return "n" + std::to_string(++*n); };
}

// The rings of a source shape, finely: an ellipse from its own equation, so
// that the reference does not share the engines' cubic approximation.
std::vector<Ring> sourceRings(const Annotation& a) {
    if (a.type == "ellipse") {
        const VectorBoolean::EllipseShapeData e = VectorBoolean::ellipseShapeData(a);
        Ring r;
        constexpr int kPoints = 4096;
        for (int i = 0; i < kPoints; ++i) r.push_back(e.point(2 * std::numbers::pi * i / kPoints));
        return {r};
    }
    return ShapeOutlines::outline(a, 256);
}

Paths shapePaths(const Annotation& a) { return ClipperReference::paths(sourceRings(a)); }

Paths clipperOp(ClipperLib::ClipType op, const Paths& subject, const Paths& clip) {
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    c.AddPaths(clip, ClipperLib::ptClip, true);
    Paths out;
    c.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

double pathArea(const ClipperLib::Path& p) {
    return std::abs(ClipperLib::Area(p)) / (ClipperReference::kScale * ClipperReference::kScale);
}

// Every ring of every result object, each object flattened finely.
Paths resultPaths(const std::vector<Annotation>& results) {
    Paths out;
    for (const Annotation& a : results) {
        for (auto& p : ClipperReference::paths(ShapeOutlines::outline(a, 256))) out.push_back(std::move(p));
    }
    return out;
}

std::vector<double> sortedAreas(const Paths& paths) {
    std::vector<double> out;
    for (const auto& p : paths) out.push_back(pathArea(p));
    std::sort(out.begin(), out.end());
    return out;
}

bool evenOddInside(const Paths& paths, CGPoint p) {
    const ClipperLib::IntPoint q(std::llround(p.x * ClipperReference::kScale), std::llround(p.y * ClipperReference::kScale));
    int crossings = 0;
    for (const auto& path : paths) crossings += ClipperLib::PointInPolygon(q, path) != 0;
    return crossings % 2 == 1;
}

double distanceToOutlines(const Paths& paths, CGPoint p) {
    double best = 1e300;
    for (const auto& path : paths) {
        for (size_t i = 0; i < path.size(); ++i) {
            const auto& u = path[i];
            const auto& v = path[(i + 1) % path.size()];
            const CGPoint a(u.X / ClipperReference::kScale, u.Y / ClipperReference::kScale);
            const CGPoint b(v.X / ClipperReference::kScale, v.Y / ClipperReference::kScale);
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
    }
    return best;
}

// Rings of the results either nest or lie apart: a partial overlap means two
// results claim the same ground.
void expectNoOverlap(const Paths& rings, double tolerance, const std::string& what) {
    for (size_t i = 0; i < rings.size(); ++i) {
        for (size_t j = i + 1; j < rings.size(); ++j) {
            const double common = ClipperReference::area(clipperOp(ClipperLib::ctIntersection, {rings[i]}, {rings[j]}));
            const double smaller = std::min(pathArea(rings[i]), pathArea(rings[j]));
            EXPECT_TRUE(common <= tolerance || common >= smaller - tolerance)
                << what << ": rings " << i << " and " << j << " share " << common << " of " << smaller;
        }
    }
}

void expectSameRings(const Paths& want, const Paths& got, const std::string& what) {
    const std::vector<double> a = sortedAreas(want), b = sortedAreas(got);
    ASSERT_EQ(b.size(), a.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 0.5 + a[i] * 5e-4) << what << ", ring " << i;
}

// The union against Clipper's: rings, their areas, the even-odd area, and the
// answer at grid points away from the outlines.
void expectExactUnion(const Shapes& shapes, const std::vector<Annotation>& results, const std::string& what) {
    const Paths want = clipperOp(ClipperLib::ctUnion, shapePaths(shapes[0]), shapePaths(shapes[1]));
    const Paths got = resultPaths(results);
    EXPECT_EQ(results.size(), want.size()) << what << ": one object per ring";
    expectSameRings(want, got, what);
    const double wantArea = ClipperReference::area(want);
    EXPECT_NEAR(ClipperReference::evenOddArea(results), wantArea, 0.5 + wantArea * 5e-4) << what;
    expectNoOverlap(got, 0.5, what);

    ClipperLib::Clipper bounds;
    bounds.AddPaths(want, ClipperLib::ptSubject, true);
    const ClipperLib::IntRect box = bounds.GetBounds();
    const double x0 = box.left / ClipperReference::kScale - 2, x1 = box.right / ClipperReference::kScale + 2;
    const double y0 = box.top / ClipperReference::kScale - 2, y1 = box.bottom / ClipperReference::kScale + 2;
    int checked = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const CGPoint p(x0 + (x1 - x0) * i / 40.0, y0 + (y1 - y0) * j / 40.0);
            if (distanceToOutlines(want, p) < 0.1) continue;
            ++checked;
            EXPECT_EQ(evenOddInside(got, p), evenOddInside(want, p)) << what << " at " << p.x << ", " << p.y;
        }
    }
    EXPECT_GT(checked, 1000) << what;
}

// The decomposition against Clipper's three regions: first only, both,
// second only.
void expectExactDecomposition(const Shapes& shapes, const std::vector<Annotation>& results, const std::string& what) {
    const Paths a = shapePaths(shapes[0]), b = shapePaths(shapes[1]);
    Paths want;
    for (const Paths& part : {clipperOp(ClipperLib::ctDifference, a, b), clipperOp(ClipperLib::ctIntersection, a, b),
                              clipperOp(ClipperLib::ctDifference, b, a)}) {
        want.insert(want.end(), part.begin(), part.end());
    }
    const Paths got = resultPaths(results);
    EXPECT_EQ(results.size(), want.size()) << what << ": one object per ring";
    expectSameRings(want, got, what);
    expectNoOverlap(got, 0.5, what);
}

Annotation styled(Annotation a) {
    a.color = "#000000";
    a.size = 1;
    return a;
}

// A 200 × 100 rectangle and a 160 × 80 ellipse turned by `degrees`, its
// highest point `gap` below the rectangle's top side and its centre at
// x = 180, so that it pokes out on the right.
Shapes nearlyTouching(double gap, double degrees) {
    const double t = degrees * std::numbers::pi / 180, rx = 80, ry = 40;
    const double halfHeight = std::hypot(rx * std::sin(t), ry * std::cos(t));
    const double cx = 180, cy = gap + halfHeight;
    return {styled(rect(0, 0, 200, 100)), styled(ellipse(cx - rx, cy - ry, 2 * rx, 2 * ry, degrees))};
}

TEST(VectorBooleanExactRegions, EllipseNearlyTouchingARectangleSide) {
    // 0.06 inside the top side at 30°: one outline for the union, and the
    // three regions, the rectangle-only one joined through the thin gap.
    const Shapes shapes = nearlyTouching(0.06, 30);
    const VectorBoolean::RectEllipseData data = VectorBoolean::rectEllipseData(shapes[0], shapes[1]);
    for (const VectorBoolean::RectEllipseHit& h : data.hits) EXPECT_NE(h.side, 0) << "the top side is not crossed";
    const auto u = VectorBoolean::combineRectWithEllipse("union", shapes, counter());
    ASSERT_TRUE(u.has_value());
    ASSERT_EQ(u->size(), 1u);
    expectExactUnion(shapes, *u, "union");
    const auto d = VectorBoolean::combineRectWithEllipse("decompose", shapes, counter());
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->size(), 3u);
    expectExactDecomposition(shapes, *d, "decompose");
    // The rectangle-only region runs through the gap above the ellipse.
    EXPECT_TRUE(VectorBoolean::shapeContains((*d)[0], {140.7, 0.03}));
    EXPECT_FALSE(VectorBoolean::shapeContains((*d)[1], {140.7, 0.03}));
}

TEST(VectorBooleanExactRegions, EllipseNearARectangleSideTable) {
    for (double gap : {0.0, 0.06, 0.5}) {
        for (double degrees : {0.0, 30.0, 65.0, 150.0}) {
            const Shapes shapes = nearlyTouching(gap, degrees);
            const std::string what = "gap " + std::to_string(gap) + ", " + std::to_string(degrees) + "°";
            const auto u = VectorBoolean::combineRectWithEllipse("union", shapes, counter());
            ASSERT_TRUE(u.has_value()) << what;
            EXPECT_EQ(u->size(), 1u) << what;
            expectExactUnion(shapes, *u, what + ", union");
            const auto d = VectorBoolean::combineRectWithEllipse("decompose", shapes, counter());
            ASSERT_TRUE(d.has_value()) << what;
            if (gap > 0) {
                expectExactDecomposition(shapes, *d, what + ", decompose");
            } else {
                // Touching, the rectangle-only region is pinched to a point and
                // may come as one outline through it or as two: only the ground
                // covered is fixed.
                const Paths got = resultPaths(*d);
                expectNoOverlap(got, 0.5, what + ", decompose");
                double total = 0;
                for (const auto& p : got) total += pathArea(p);
                const double want = ClipperReference::area(
                    clipperOp(ClipperLib::ctUnion, shapePaths(shapes[0]), shapePaths(shapes[1])));
                EXPECT_NEAR(total, want, 0.5 + want * 5e-4) << what;
            }
        }
    }
}

}  // namespace
