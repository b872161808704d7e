// Cubic fitting of point runs, Douglas–Peucker thinning, corner detection and
// the conversion of polygon objects; long outlines on a small stack.

#include "VeziDova/shapes/BezierFit.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <numbers>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using BezierFit::Cubic;

double distanceToCurve(const Cubic& q, CGPoint p) {
    double best = INFINITY;
    for (int i = 0; i <= 2000; ++i) {
        const double u = i / 2000.0, mu = 1 - u;
        const double x = mu * mu * mu * q.p0.x + 3 * u * mu * mu * q.c1.x + 3 * u * u * mu * q.c2.x + u * u * u * q.p3.x;
        const double y = mu * mu * mu * q.p0.y + 3 * u * mu * mu * q.c1.y + 3 * u * u * mu * q.c2.y + u * u * u * q.p3.y;
        best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    return best;
}

std::vector<Cubic> segmentsOf(const std::vector<BezierCmd2>& commands) {
    std::vector<Cubic> out;
    for (size_t i = 1; i < commands.size(); ++i) {
        const BezierCmd2& a = commands[i - 1];
        const BezierCmd2& c = commands[i];
        out.push_back({{*a.x, *a.y}, {*c.x1, *c.y1}, {*c.x2, *c.y2}, {*c.x, *c.y}});
    }
    return out;
}

// Runs body on a thread whose stack is only stackBytes large.
void onSmallStack(size_t stackBytes, void (*body)(void*), void* arg) {
    struct Call {
        void (*body)(void*);
        void* arg;
    } call{body, arg};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Call*>(p);
                      c->body(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// (i, (−1)^i · 1.01^i): every point is the worst one, so each split peels
// off one point and a recursive fit or thinning nests as deep as the list is long.
std::vector<CGPoint> zigzag(size_t n) {
    std::vector<CGPoint> points;
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(static_cast<double>(i), (i % 2 ? -1.0 : 1.0) * std::pow(1.01, static_cast<double>(i)));
    return points;
}

TEST(BezierFitRun, TwoPointsAndOnePoint) {
    std::vector<Cubic> out;
    BezierFit::fitCubics({{0, 0}, {9, 0}}, 0, 1, {1, 0}, {-1, 0}, 2.25, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Cubic{{0, 0}, {3, 0}, {6, 0}, {9, 0}}));
    EXPECT_TRUE(BezierFit::fitRun({{1, 1}}, 1.5).empty());
    EXPECT_TRUE(BezierFit::fitRun({}, 1.5).empty());
}

TEST(BezierFitRun, StraightPointsFitOneSegment) {
    std::vector<CGPoint> line;
    for (int i = 0; i <= 10; ++i) line.emplace_back(i * 3.0, i * 1.5);
    const auto out = BezierFit::fitRun(line, 1.5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].p0, line.front());
    EXPECT_EQ(out[0].p3, line.back());
}

TEST(BezierFitRun, CoincidentPoints) {
    // A zero start tangent puts the first control point on the start.
    const auto firstTwo = BezierFit::fitRun({{0, 0}, {0, 0}, {10, 5}, {20, 0}}, 1.5);
    ASSERT_FALSE(firstTwo.empty());
    EXPECT_EQ(firstTwo.front().c1, (CGPoint{0, 0}));
    // All in one place: uniform parameters, one degenerate segment.
    const auto same = BezierFit::fitRun({{4, 4}, {4, 4}, {4, 4}}, 1.5);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], (Cubic{{4, 4}, {4, 4}, {4, 4}, {4, 4}}));
    EXPECT_EQ(BezierFit::chordLengthParameters({{4, 4}, {4, 4}, {4, 4}}, 0, 2), (std::vector<double>{0, 0.5, 1}));
}

TEST(BezierFitRun, ErrorBoundIsInclusiveAndFourTimesItSplitsAtOnce) {
    // Three points, the middle one 1 off the chord. The least squares have no
    // unique answer for a single interior point, so the first curve has its
    // controls at thirds of the chord, (4, 0) and (8, 0), and passes (6, 0):
    // a squared error of exactly 1.
    const std::vector<CGPoint> points{{0, 0}, {6, 1}, {12, 0}};
    EXPECT_EQ(BezierFit::chordLengthParameters(points, 0, 2), (std::vector<double>{0, 0.5, 1}));

    std::vector<Cubic> accepted;
    BezierFit::fitCubics(points, 0, 2, {1, 0}, {-1, 0}, 1, accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], (Cubic{{0, 0}, {4, 0}, {8, 0}, {12, 0}}));

    // With a bound of a quarter of that error the range splits at once, at
    // its only interior point, with the centre tangent (1, 0) on both sides.
    std::vector<Cubic> split;
    BezierFit::fitCubics(points, 0, 2, {1, 0}, {-1, 0}, 0.25, split);
    ASSERT_EQ(split.size(), 2u);
    const double d = std::hypot(6, 1) / 3;
    EXPECT_EQ(split[0], (Cubic{{0, 0}, {d, 0}, {6 - d, 1}, {6, 1}}));
    EXPECT_EQ(split[1], (Cubic{{6, 1}, {6 + d, 1}, {12 - d, 0}, {12, 0}}));
}

TEST(BezierFitRun, FittedSegmentsStayWithinTheTolerance) {
    std::vector<CGPoint> wave;
    for (int i = 0; i <= 200; ++i) wave.emplace_back(i * 2.0, 40 * std::sin(i * 0.07) + 10 * std::sin(i * 0.31));
    const double tolerance = 1.5;
    const auto segments = BezierFit::fitRun(wave, tolerance);
    ASSERT_GT(segments.size(), 1u);
    EXPECT_EQ(segments.front().p0, wave.front());
    EXPECT_EQ(segments.back().p3, wave.back());
    for (size_t i = 1; i < segments.size(); ++i) EXPECT_EQ(segments[i].p0, segments[i - 1].p3);
    for (const CGPoint& p : wave) {
        double best = INFINITY;
        for (const Cubic& q : segments) best = std::min(best, distanceToCurve(q, p));
        EXPECT_LE(best, tolerance + 1e-3) << p.x << ", " << p.y;
    }
}

TEST(BezierFitThinning, DouglasPeuckerCases) {
    struct Case {
        std::vector<CGPoint> in;
        double tolerance;
        std::vector<CGPoint> want;
    };
    const Case cases[] = {
        {{{0, 0}, {5, 0.1}, {10, 0}}, 0.75, {{0, 0}, {5, 0.1}, {10, 0}}},  // three points stay
        {{{0, 0}, {5, 0.1}, {10, 0}, {15, 0}}, 0.75, {{0, 0}, {15, 0}}},
        // Equal greatest distances: the earlier point splits (a split at the
        // later one would keep three-point halves whole, every point).
        {{{0, 0}, {2, 2}, {4, 2}, {6, 0}, {8, 0}}, 1, {{0, 0}, {2, 2}, {8, 0}}},
        // A distance equal to the tolerance does not split.
        {{{0, 0}, {3, 1}, {6, 1}, {9, 0}}, 1, {{0, 0}, {9, 0}}},
        // A chord that closes on itself measures from its first point, so the
        // farthest point of the loop survives.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {0, 0}}, 0.75, {{0, 0}, {3, 0}, {3, 3}, {0, 0}}},
        // A negative tolerance acts as 0.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, -1, {{0, 0}, {3, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(BezierFit::simplifyPolyline(c.in, c.tolerance), c.want);
}

TEST(BezierFitThinning, PointLineDistanceAndVertexAngle) {
    EXPECT_DOUBLE_EQ(BezierFit::pointLineDistance({3, 4}, {0, 0}, {10, 0}), 4);
    EXPECT_DOUBLE_EQ(BezierFit::pointLineDistance({3, 4}, {0, 0}, {0, 5e-10}), 5);  // coincident ends
    EXPECT_DOUBLE_EQ(BezierFit::vertexAngle({-1, 0}, {0, 0}, {1, 0}), 180);
    EXPECT_DOUBLE_EQ(BezierFit::vertexAngle({1, 0}, {0, 0}, {1, 0}), 0);
    EXPECT_NEAR(BezierFit::vertexAngle({1, 0}, {0, 0}, {0, 1}), 90, 1e-12);
    EXPECT_DOUBLE_EQ(BezierFit::vertexAngle({0, 0}, {0, 0}, {0, 1}), 180);
}

TEST(BezierFitCorners, CornerCases) {
    struct Case {
        std::vector<CGPoint> ring;
        double threshold;
        std::vector<int64_t> want;
    };
    const std::vector<CGPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Case cases[] = {
        {square, 150, {0, 1, 2, 3}},
        {square, 90, {}},  // strictly greater than the 90-degree angle is needed
        {{{0, 0}, {10, 0}, {10, 0}}, 90, {0}},
        {{{0, 0}, {10, 0}, {10, 0}}, 190, {0, 1}},
        // A point on a straight edge is no corner.
        {{{0, 0}, {5, 0.001}, {10, 0}, {10, 10}, {0, 10}}, 150, {0, 2, 3, 4}},
        {{{3, 3}}, 190, {0}},
        {{}, 190, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BezierFit::detectCorners(c.ring, 0.75, c.threshold), c.want) << "threshold " << c.threshold;
}

TEST(BezierFitCorners, RingRunWrapsAndNearPointIsInclusive) {
    const std::vector<CGPoint> ring{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    EXPECT_EQ(BezierFit::ringRun(ring, 4, 1), (std::vector<CGPoint>{{4, 0}, {5, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(BezierFit::ringRun(ring, 2, 2), (std::vector<CGPoint>{{2, 0}}));
    EXPECT_TRUE(BezierFit::ringRun(ring, 6, 1).empty());
    EXPECT_EQ(BezierFit::indexOfNearPoint(ring, {3, 0.01}), 3);
    EXPECT_EQ(BezierFit::indexOfNearPoint(ring, {3, 0.0101}), -1);
}

TEST(BezierFitLongOutlines, ZigzagOfThreeThousandPointsOnA128KStack) {
    static std::vector<CGPoint> points = zigzag(3000);
    static std::vector<Cubic> fitted;
    static std::vector<CGPoint> thinned;
    onSmallStack(
        128 * 1024,
        [](void*) {
            fitted = BezierFit::fitRun(points, 1.5);
            thinned = BezierFit::simplifyPolyline(points, 0.75);
        },
        nullptr);
    // The fit splits almost everywhere (only the first few points, whose
    // swing is still below the tolerance, share segments); it chains from
    // point to point in order and stays within the tolerance of each point.
    ASSERT_GT(fitted.size(), 2900u);
    size_t at = 0;
    for (const Cubic& q : fitted) {
        ASSERT_EQ(q.p0, points[at]);
        const size_t start = at;
        while (at + 1 < points.size() && !(points[at] == q.p3 && at > start)) ++at;
        ASSERT_EQ(points[at], q.p3);
        for (size_t k = start; k <= at; ++k) EXPECT_LE(distanceToCurve(q, points[k]), 1.5 + 1e-3) << k;
    }
    EXPECT_EQ(at, points.size() - 1);
    // Every zig is farther than 0.75 from the chord of its neighbours.
    EXPECT_EQ(thinned, points);
}

Annotation polygon(const std::vector<CGPoint>& points, std::optional<bool> closed) {
    Annotation a;
    a.type = "polygon";
    a.points = pointList(points);
    a.closed = closed;
    return a;
}

TEST(BezierFitAnnotation, IneligibleSources) {
    Annotation a = polygon({{0, 0}, {10, 0}}, false);
    a.type.reset();
    EXPECT_FALSE(BezierFit::fitAnnotation(a, 1.5, 0.75, 150));
    a.type = "bezier";
    EXPECT_FALSE(BezierFit::fitAnnotation(a, 1.5, 0.75, 150));
    a = polygon({{0, 0}}, false);
    EXPECT_FALSE(BezierFit::fitAnnotation(a, 1.5, 0.75, 150));
    a.points.reset();
    EXPECT_FALSE(BezierFit::fitAnnotation(a, 1.5, 0.75, 150));
    // All points within 0.01 of each other collapse to one.
    EXPECT_FALSE(BezierFit::fitAnnotation(polygon({{0, 0}, {0.005, 0}, {0.01, 0.0}}, true), 1.5, 0.75, 150));
}

TEST(BezierFitAnnotation, OpenTwoPointLineWithStyleDefaults) {
    Annotation a;
    a.type = "polygon";
    a.points = std::vector<std::vector<double>>{{0, 0}, {5}, {0.005, 0}, {9, 0}};
    a.size = 0.5;
    a.id = "a3";
    a.rotation = 30;
    const auto out = BezierFit::fitAnnotation(a, 1.5, 0.75, 150);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->type, "bezier");
    EXPECT_EQ(out->closed, false);
    EXPECT_EQ(out->color, "#000000");
    EXPECT_EQ(out->size, 1);
    EXPECT_EQ(out->fillColor, "transparent");
    EXPECT_FALSE(out->id);
    EXPECT_FALSE(out->rotation);
    EXPECT_FALSE(out->points);
    expectCommandsNear(*out->commands, {M(0, 0), C(9, 0, 3, 0, 6, 0)});
    EXPECT_EQ(*out->nodes, (std::vector<BezierNode>{node(0, 0, "smooth", std::nullopt, std::vector<double>{3, 0}),
                                                    node(9, 0, "smooth", std::vector<double>{6, 0}, std::nullopt)}));
    a.size.reset();
    EXPECT_EQ(BezierFit::fitAnnotation(a, 1.5, 0.75, 150)->size, 2);
}

TEST(BezierFitAnnotation, ClosedSquareKeepsItsFittedHandles) {
    // Four corners: four straight runs, each node a corner keeping the handles
    // the fit gave it, and the nodes redraw exactly the fitted commands.
    const auto out = BezierFit::fitAnnotation(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 1.5, 0.75, 150);
    ASSERT_TRUE(out);
    const auto& cmds = *out->commands;
    expectCommandsNear(cmds, {M(0, 0), C(10, 0, 10.0 / 3, 0, 20.0 / 3, 0), C(10, 10, 10, 10.0 / 3, 10, 20.0 / 3),
                              C(0, 10, 20.0 / 3, 10, 10.0 / 3, 10), C(0, 0, 0, 20.0 / 3, 0, 10.0 / 3)});
    ASSERT_EQ(out->nodes->size(), 4u);
    for (const BezierNode& n : *out->nodes) {
        EXPECT_EQ(n.mode, "corner");
        EXPECT_TRUE(n.inCtrl && n.outCtrl);
    }
    EXPECT_EQ(bezierCommandsFromNodes(*out->nodes, true), cmds);

    // Without corners the square is fitted as one smooth closed run; the
    // repeated start node is dropped and the rest keep their handles.
    const auto smooth = BezierFit::fitAnnotation(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 1.5, 0.75, 0);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->commands->back().x, 0);
    EXPECT_EQ(smooth->commands->back().y, 0);
    ASSERT_EQ(smooth->nodes->size(), smooth->commands->size() - 1);
    for (const BezierNode& n : *smooth->nodes) EXPECT_EQ(n.mode, "smooth");
    if (smooth->nodes->size() >= 3) {
        EXPECT_EQ(bezierCommandsFromNodes(*smooth->nodes, true), *smooth->commands);
    }

    // Above 180 every thinned vertex is a corner.
    const auto all = BezierFit::fitAnnotation(polygon({{0, 0}, {5, 0.2}, {10, 0}, {10, 10}, {0, 10}}, true), 1.5, 0.75, 181);
    ASSERT_TRUE(all);
    for (const BezierNode& n : *all->nodes) EXPECT_EQ(n.mode, "corner");
}

TEST(BezierFitAnnotation, HalfDiscKeepsItsArc) {
    // A closed half-disc of radius 50, sampled every 5 degrees: two corners at
    // the ends of its diameter. Corners once lost their handles, so an arc
    // fitted by one cubic turned into the straight line (50, 0)–(−50, 0).
    std::vector<CGPoint> points;
    for (int deg = 0; deg <= 180; deg += 5) {
        const double a = deg * std::numbers::pi / 180;
        points.emplace_back(50 * std::cos(a), 50 * std::sin(a));
    }
    const auto out = BezierFit::fitAnnotation(polygon(points, true), 1.5, 0.75, 150);
    ASSERT_TRUE(out);
    int corners = 0;
    for (const BezierNode& n : *out->nodes) corners += n.mode == "corner";
    EXPECT_EQ(corners, 2);
    // Every sample of the arc lies on the drawn outline.
    const auto segments = segmentsOf(*out->commands);
    for (const CGPoint& p : points) {
        double best = INFINITY;
        for (const Cubic& q : segments) best = std::min(best, distanceToCurve(q, p));
        EXPECT_LE(best, 1.5) << p.x << ", " << p.y;
    }
    // The nodes draw the same outline as the commands.
    const auto fromNodes = segmentsOf(bezierCommandsFromNodes(*out->nodes, true));
    for (const CGPoint& p : points) {
        double best = INFINITY;
        for (const Cubic& q : fromNodes) best = std::min(best, distanceToCurve(q, p));
        if (out->nodes->size() >= 3) {
            EXPECT_LE(best, 1.5) << p.x << ", " << p.y;
        }
    }
}

TEST(BezierFitAnnotation, CircleNodesRedrawTheCircle) {
    // A 72-point circle has no corner. Its nodes used to be rebuilt without
    // handles, nearly all "corner", so the first node drag redrew a polygon
    // through the few fitted nodes.
    std::vector<CGPoint> points;
    for (int i = 0; i < 72; ++i) {
        const double a = i * 5 * std::numbers::pi / 180;
        points.emplace_back(100 + 60 * std::cos(a), 100 + 60 * std::sin(a));
    }
    const auto out = BezierFit::fitAnnotation(polygon(points, true), 1.5, 0.75, 150);
    ASSERT_TRUE(out);
    ASSERT_GE(out->nodes->size(), 3u);
    for (const BezierNode& n : *out->nodes) EXPECT_EQ(n.mode, "smooth");
    EXPECT_EQ(bezierCommandsFromNodes(*out->nodes, true), *out->commands);
    for (const Cubic& q : segmentsOf(*out->commands)) {
        const double u = 0.5, mu = 0.5;
        const double x = mu * mu * mu * q.p0.x + 3 * u * mu * mu * q.c1.x + 3 * u * u * mu * q.c2.x + u * u * u * q.p3.x;
        const double y = mu * mu * mu * q.p0.y + 3 * u * mu * mu * q.c1.y + 3 * u * u * mu * q.c2.y + u * u * u * q.p3.y;
        EXPECT_NEAR(std::hypot(x - 100, y - 100), 60, 1.5);
    }
}

TEST(BezierFitAnnotation, OpenOutlineEndingAtItsStartKeepsItsLastNode) {
    const auto out = BezierFit::fitAnnotation(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, std::nullopt),
                                              1.5, 0.75, 150);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->closed, false);
    ASSERT_EQ(out->nodes->size(), out->commands->size());
    EXPECT_EQ(bezierCommandsFromNodes(*out->nodes, false), *out->commands);
}

}  // namespace
