// ctest-labels: booleans
// The exact engines against Clipper where outlines come close or shapes have
// holes: an ellipse nearly touching a rectangle's side from within, and a
// path with holes united with a shape over some of them. Clipper works on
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
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/VectorBooleanRectEllipse.h"
#include "VeziDova/geometry/VectorBooleanSegments.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"
#include "VeziDova/geometry/tests/ClipperReference.h"
#include "VeziDova/geometry/tests/RandomShapes.h"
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

void expectSameRings(const Paths& want, const Paths& got, const std::string& what, double relative = 5e-4) {
    const std::vector<double> a = sortedAreas(want), b = sortedAreas(got);
    ASSERT_EQ(b.size(), a.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 0.5 + a[i] * relative) << what << ", ring " << i;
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
// second only. Crossings welded to a node nearby move a ring's area a
// little; `relative` bounds that.
void expectExactDecomposition(const Shapes& shapes, const std::vector<Annotation>& results, const std::string& what,
                              double relative = 5e-4) {
    const Paths a = shapePaths(shapes[0]), b = shapePaths(shapes[1]);
    Paths want;
    for (const Paths& part : {clipperOp(ClipperLib::ctDifference, a, b), clipperOp(ClipperLib::ctIntersection, a, b),
                              clipperOp(ClipperLib::ctDifference, b, a)}) {
        want.insert(want.end(), part.begin(), part.end());
    }
    const Paths got = resultPaths(results);
    EXPECT_EQ(results.size(), want.size()) << what << ": one object per ring";
    expectSameRings(want, got, what, relative);
    expectNoOverlap(got, 0.5, what);
}

Annotation styled(Annotation a) {
    a.color = "#000000";
    a.size = 1;
    return a;
}

Annotation styledPath(std::vector<BezierCmd2> commands) {
    Annotation a = bezier(std::move(commands));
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

std::vector<BezierCmd2> squareRing(double x, double y, double w, double h, bool backwards, bool closeWithLine) {
    std::vector<CGPoint> pts{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    if (backwards) std::reverse(pts.begin(), pts.end());
    std::vector<BezierCmd2> out{move(pts[0].x, pts[0].y)};
    for (size_t i = 1; i < pts.size(); ++i) out.push_back(line(pts[i].x, pts[i].y));
    if (closeWithLine) out.push_back(line(pts[0].x, pts[0].y));
    return out;
}

// A 300 × 200 plate with three square holes wound the other way, each ring
// closed by a line back to its start or left to close by itself.
Annotation plateWithHoles(bool closeWithLine) {
    std::vector<BezierCmd2> cmds = squareRing(0, 0, 300, 200, false, closeWithLine);
    for (double x : {30.0, 120.0, 210.0}) {
        for (const BezierCmd2& c : squareRing(x, 40, 60, 60, true, closeWithLine)) cmds.push_back(c);
    }
    return styledPath(std::move(cmds));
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

// The rectangle as itself for the rectangle-ellipse engine, and as a path of
// four lines for the engine of two shapes.
std::optional<std::vector<Annotation>> combine(bool asPath, const std::string& op, Shapes shapes) {
    if (!asPath) return VectorBoolean::combineRectWithEllipse(op, shapes, counter());
    shapes[0] = styledPath({move(0, 0), line(200, 0), line(200, 100), line(0, 100)});
    return VectorBoolean::combineSimpleShapes(op, shapes, counter());
}

TEST(VectorBooleanExactRegions, EllipseNearARectangleSideTable) {
    for (bool asPath : {false, true}) {
        for (double gap : {0.0, 0.06, 0.5}) {
            for (double degrees : {0.0, 30.0, 65.0, 150.0}) {
                const Shapes shapes = nearlyTouching(gap, degrees);
                const std::string what = std::string(asPath ? "path" : "rect") + ", gap " + std::to_string(gap) + ", " +
                                         std::to_string(degrees) + "°";
                const auto u = combine(asPath, "union", shapes);
                ASSERT_TRUE(u.has_value()) << what;
                EXPECT_EQ(u->size(), 1u) << what;
                expectExactUnion(shapes, *u, what + ", union");
                const auto d = combine(asPath, "decompose", shapes);
                ASSERT_TRUE(d.has_value()) << what;
                if (gap > 0) {
                    expectExactDecomposition(shapes, *d, what + ", decompose");
                } else {
                    // Touching, the rectangle-only region is pinched to a point
                    // and may come as one outline through it or as two: only the
                    // ground covered is fixed.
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
}

TEST(VectorBooleanExactRegions, PathWithHolesUnitedWithAShapeOverTwoHoles) {
    for (bool closeWithLine : {true, false}) {
        const Annotation plate = plateWithHoles(closeWithLine);
        const Annotation blob = styled(ellipse(100, 60, 160, 200));
        for (const Shapes& shapes : {Shapes{plate, blob}, Shapes{blob, plate}}) {
            const std::string what = std::string(closeWithLine ? "closed rings" : "open rings") +
                                     (shapes[0].type == "bezier" ? ", plate first" : ", plate second");
            const auto u = VectorBoolean::combineSimpleShapes("union", shapes, counter());
            ASSERT_TRUE(u.has_value()) << what;
            // The plate's outline grown by the ellipse, the untouched hole and
            // what the ellipse leaves of the other two.
            EXPECT_EQ(u->size(), 4u) << what;
            expectExactUnion(shapes, *u, what);
            const auto d = VectorBoolean::combineSimpleShapes("decompose", shapes, counter());
            ASSERT_TRUE(d.has_value()) << what;
            EXPECT_EQ(d->size(), 6u) << what;
            expectExactDecomposition(shapes, *d, what);
        }
    }
}

TEST(VectorBooleanExactRegions, PathWithRoundHolesUnitedWithARectangle) {
    // Round holes drawn the other way round, four cubics each: one rectangle
    // crosses the first two holes and misses the third, another covers the
    // first hole without crossing it.
    std::vector<BezierCmd2> cmds = squareRing(0, 0, 300, 200, false, false);
    for (double cx : {60.0, 150.0, 240.0}) {
        const Annotation circle = VectorBoolean::ellipseToBezier(ellipse(cx - 30, 70, 60, 60), "", 1);
        std::vector<BezierCmd2> ring = *circle.commands;
        // Backwards: from the last end through the cubics in reverse.
        std::vector<BezierCmd2> back{move(*ring.back().x, *ring.back().y)};
        for (size_t i = ring.size() - 1; i >= 1; --i) {
            const BezierCmd2& c = ring[i];
            const BezierCmd2& before = ring[i - 1];
            back.push_back(cubic(*c.x2, *c.y2, *c.x1, *c.y1, *before.x, *before.y));
        }
        for (const BezierCmd2& c : back) cmds.push_back(c);
    }
    const Annotation plate = styledPath(std::move(cmds));
    EXPECT_FALSE(VectorBoolean::shapeContains(plate, {60, 100}));
    EXPECT_TRUE(VectorBoolean::shapeContains(plate, {105, 100}));
    // Crossing: the outline, the third hole and the lower halves of the first
    // two.
    const Shapes crossing{plate, styled(rect(20, 60, 150, 40))};
    const auto u = VectorBoolean::combineSimpleShapes("union", crossing, counter());
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->size(), 4u);
    expectExactUnion(crossing, *u, "crossing, union");
    const auto d = VectorBoolean::combineSimpleShapes("decompose", crossing, counter());
    ASSERT_TRUE(d.has_value());
    expectExactDecomposition(crossing, *d, "crossing, decompose");
    // Covering: the outline and the other two holes.
    const Shapes covering{plate, styled(rect(25, 65, 70, 70))};
    const auto c = VectorBoolean::combineSimpleShapes("union", covering, counter());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->size(), 3u);
    expectExactUnion(covering, *c, "covering, union");
}

TEST(VectorBooleanExactRegions, PathWithHolesAndAShapeCoveringOneHole) {
    // No outlines cross: the ellipse lies in the plate's solid part and covers
    // the first hole, so the union is the plate without that hole.
    const Annotation plate = plateWithHoles(true);
    const Annotation cover = styled(ellipse(15, 25, 90, 90));
    for (const Shapes& shapes : {Shapes{plate, cover}, Shapes{cover, plate}}) {
        const auto u = VectorBoolean::combineSimpleShapes("union", shapes, counter());
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->size(), 3u);
        expectExactUnion(shapes, *u, shapes[0].type == "bezier" ? "plate first" : "plate second");
    }
    // Inside a hole, or over solid ground only, the two shapes come back whole.
    const auto inHole = VectorBoolean::combineSimpleShapes("union", {plate, styled(ellipse(40, 50, 40, 40))}, counter());
    ASSERT_TRUE(inHole.has_value());
    ASSERT_EQ(inHole->size(), 2u);
    EXPECT_EQ((*inHole)[0].commands, plate.commands);
    const auto onSolid = VectorBoolean::combineSimpleShapes("union", {plate, styled(ellipse(100, 120, 40, 40))}, counter());
    ASSERT_TRUE(onSolid.has_value());
    ASSERT_EQ(onSolid->size(), 1u);
    EXPECT_EQ((*onSolid)[0].commands, plate.commands);
    const auto overAll = VectorBoolean::combineSimpleShapes("union", {plate, styled(rect(-10, -10, 320, 220))}, counter());
    ASSERT_TRUE(overAll.has_value());
    ASSERT_EQ(overAll->size(), 1u);
    expectExactUnion({plate, styled(rect(-10, -10, 320, 220))}, *overAll, "rectangle over everything");
}

TEST(VectorBooleanExactRegions, ContainmentOfAPathWithHoles) {
    // Each subpath is a ring of its own: the jumps from one "M" to the next
    // are no edges of the shape.
    for (bool closeWithLine : {true, false}) {
        const Annotation plate = plateWithHoles(closeWithLine);
        EXPECT_FALSE(VectorBoolean::shapeContains(plate, {60, 70})) << "in the first hole";
        EXPECT_FALSE(VectorBoolean::shapeContains(plate, {150, 70})) << "in the second hole";
        EXPECT_TRUE(VectorBoolean::shapeContains(plate, {100, 90})) << "between the holes";
        EXPECT_TRUE(VectorBoolean::shapeContains(plate, {5, 5}));
        EXPECT_FALSE(VectorBoolean::shapeContains(plate, {305, 5}));
        EXPECT_EQ(VectorBoolean::bezierRings(plate).size(), 4u);
        // Every ring closes on itself, and nothing joins one ring to the next.
        const std::vector<VectorBoolean::GSeg> segs = VectorBoolean::segments(plate, "a");
        EXPECT_EQ(segs.size(), 16u);
        double signedTotal = 0;
        for (const VectorBoolean::GSeg& s : segs) signedTotal += s.p0.x * s.p1.y - s.p1.x * s.p0.y;
        EXPECT_NEAR(signedTotal / 2, 60000 - 3 * 3600, 1e-9);
    }
}


// A square plate with square holes (lines only, holes wound the other way)
// and a closed curve of cubics laid over it.
Annotation squarePlate(double w, double h, const std::vector<std::vector<double>>& holes) {
    std::vector<BezierCmd2> cmds = squareRing(0, 0, w, h, false, false);
    for (const std::vector<double>& hole : holes) {
        for (const BezierCmd2& c : squareRing(hole[0], hole[1], hole[2], hole[3], true, false)) cmds.push_back(c);
    }
    return styledPath(std::move(cmds));
}

// The same plate with one hole drawn as one ring: a cut from the outline's
// top side down to the hole, round the hole the other way, and back.
Annotation bridgedPlate(double w, double h, double hx, double hy, double hw, double hh) {
    const double cut = hx + hw / 2;
    return styledPath({move(0, 0), line(cut, 0), line(cut, hy), line(hx, hy), line(hx, hy + hh), line(hx + hw, hy + hh),
                       line(hx + hw, hy), line(cut, hy), line(cut, 0), line(w, 0), line(w, h), line(0, h)});
}

Annotation curveBlob(double x, double y, double w, double h) {
    return VectorBoolean::ellipseToBezier(ellipse(x, y, w, h), "#000000", 1);
}

TEST(VectorBooleanExactRegions, ACurveOverAPlateWithHolesTable) {
    struct Case {
        std::string what;
        Annotation plate;
        Annotation curve;
    };
    const std::vector<Case> cases{
        {"through the hole and the outline", squarePlate(200, 200, {{60, 60, 80, 80}}), curveBlob(100, 70, 160, 60)},
        {"touching the hole, through the outline", squarePlate(200, 200, {{60, 60, 80, 80}}),
         curveBlob(140, 70, 100, 60)},
        {"through two holes", squarePlate(300, 200, {{40, 60, 60, 80}, {200, 60, 60, 80}}), curveBlob(70, 80, 160, 40)},
        {"through two holes and the outline", squarePlate(300, 200, {{40, 60, 60, 80}, {200, 60, 60, 80}}),
         curveBlob(70, 80, 260, 40)},
        {"bridged hole, through it and the outline", bridgedPlate(200, 200, 60, 60, 80, 80),
         curveBlob(100, 70, 160, 60)},
        {"bridged hole, across the cut", bridgedPlate(200, 200, 60, 60, 80, 80), curveBlob(70, 10, 60, 80)},
    };
    for (const Case& c : cases) {
        for (bool plateFirst : {true, false}) {
            const Shapes shapes = plateFirst ? Shapes{c.plate, c.curve} : Shapes{c.curve, c.plate};
            const std::string what = c.what + (plateFirst ? ", plate first" : ", curve first");
            const auto d = VectorBoolean::combineSimpleShapes("decompose", shapes, counter());
            ASSERT_TRUE(d.has_value()) << what;
            expectExactDecomposition(shapes, *d, what + ", decompose");
            const auto u = VectorBoolean::combineSimpleShapes("union", shapes, counter());
            ASSERT_TRUE(u.has_value()) << what;
            expectExactUnion(shapes, *u, what + ", union");
        }
    }
}


TEST(VectorBooleanExactRegions, RandomCurvesAcrossPlatesWithHoles) {
    // Curves of cubics over a plate with one hole and one with two, crossing
    // the outline, the holes or both. Left out: curves that cross no outline
    // (the two shapes come back whole), curves passing within 0.5 of a corner
    // of the plate, where regions pinched to a point may come joined, and
    // crossings less than 2 apart, whose slivers fall below the welding.
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(0, 1);
    const Annotation plates[] = {squarePlate(200, 200, {{60, 60, 80, 80}}),
                                 squarePlate(300, 200, {{40, 60, 60, 80}, {200, 60, 60, 80}})};
    int tried = 0;
    for (int round = 0; round < 600; ++round) {
        const Annotation& plate = plates[round % 2];
        Annotation curve =
            RandomShapes::make(rng, RandomShapes::Kind::blob, {40 + 200 * u(rng), 40 + 120 * u(rng)}, 40, 220);
        curve.color = "#000000";
        curve.size = 1;
        std::vector<CGPoint> crossings;
        for (const VectorBoolean::GSeg& x : VectorBoolean::segments(plate, "a"))
            for (const VectorBoolean::GSeg& y : VectorBoolean::segments(curve, "b"))
                for (const VectorBoolean::Hit& h : VectorBoolean::segmentIntersections(x, y)) crossings.push_back(h.point);
        if (crossings.empty()) continue;
        // Two crossings close together cut off a sliver thinner than the
        // outlines' welding tolerance.
        bool sliver = false;
        for (size_t i = 0; i < crossings.size(); ++i)
            for (size_t j = i + 1; j < crossings.size(); ++j)
                sliver = sliver || std::hypot(crossings[i].x - crossings[j].x, crossings[i].y - crossings[j].y) < 2;
        if (sliver) continue;
        const Paths curvePaths = shapePaths(curve);
        bool nearCorner = false;
        for (const VectorBoolean::GSeg& x : VectorBoolean::segments(plate, "a"))
            nearCorner = nearCorner || distanceToOutlines(curvePaths, x.p0) < 0.5;
        if (nearCorner) continue;
        ++tried;
        const bool plateFirst = round % 4 < 2;
        const Shapes shapes = plateFirst ? Shapes{plate, curve} : Shapes{curve, plate};
        const std::string what = "round " + std::to_string(round);
        const auto d = VectorBoolean::combineSimpleShapes("decompose", shapes, counter());
        ASSERT_TRUE(d.has_value()) << what;
        expectExactDecomposition(shapes, *d, what, 2e-3);
    }
    EXPECT_GT(tried, 200);
}


}  // namespace
