/*
 * Checks the geometry behind drawing and editing gates: clipping shapes to a rectangle, deciding
 * whether a gate belongs on a plot, and turning a mouse drag into new gate values. Most tests run
 * a table of cases through one GateClip function and name the failing row in the message. The drag
 * tests share a fixture with two linear axes, where a pixel becomes a fraction of the plot and
 * then a data value. Those axes scale by powers of two, so results can be compared exactly;
 * tolerances appear only where angles or semi-axes are computed.
 */
#include "VeziDova/plot/GateEditGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Builders.h"

namespace {

using testsupport::box;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plot whose numbers stay exact in binary: data x lies at pixel 16 + 2x and
// data y at pixel 160 - y on the linear axes below.
const CGRect kPlot(16, 32, 256, 128);

// Display 0 to 1 covers data 0 to 128. With a plot 256 pixels wide and 128 high, that makes two
// pixels per unit in x and one in y. Changing the factor or kPlot breaks pixelOf and the expected
// numbers of the drag tests.
PlotAxis linearAxis() {
    PlotAxis a;
    a.toDisp = [](double v) { return v / 128; };
    a.toData = [](double t) { return t * 128; };
    return a;
}

PlotAxis logAxis() {
    return PlotAxis::make("log", {{"logMin", 1.0}, {"logMax", 1e5}}, 262144);
}

// Pixel y grows downwards while data y grows upwards, hence the subtraction from the bottom edge,
// 32 + 128 = 160. Data (70, 80) becomes pixel (156, 80).
CGPoint pixelOf(double x, double y) { return {16 + 2 * x, 160 - y}; }

GateGeom xBounds(double x0, double x1) {
    GateGeom g;
    g.x0 = x0;
    g.x1 = x1;
    return g;
}

GateGeom centre(double cx, double cy) {
    GateGeom g;
    g.cx = cx;
    g.cy = cy;
    return g;
}

GateGeom ellipse(double cx, double cy, double rx, double ry) {
    GateGeom g = centre(cx, cy);
    g.rx = rx;
    g.ry = ry;
    return g;
}

// The arguments run x0, x1, y0, y1, so this rectangle spans 20 to 60 in x and 10 to 50 in y.
GateGeom rectGeom() { return box(20, 60, 10, 50); }

// Ellipses are held in display fractions, not data values: this centre is the middle of the plot,
// pixel (144, 96), and the semi-axes measure 64 and 16 pixels.
GateGeom ellipseGeom() { return ellipse(0.5, 0.5, 0.25, 0.125); }

// Polygon vertices are data values, unlike the ellipse above.
GateGeom polyGeom() {
    GateGeom g;
    g.poly = std::vector<std::vector<double>>{{20, 20}, {60, 20}, {40, 60}};
    return g;
}

// ---- clipping ----

struct ParameterCase {
    // One step of Liang-Barsky clipping: the boundary is met at t = q / p. A negative p means the
    // segment enters there and a positive p that it leaves. For p = -2, q = -1 the entry is at t =
    // 0.5. With p = 0 there is no crossing, and the sign of q alone decides.
    double p, q;
    bool visible;
    double tLeave, tEnter;  // after the step
};

TEST(GateClipParameter, StepsMatchTheBoundaryRule) {
    const ParameterCase cases[] = {
        {0, 0, true, 1, 0},        // lying on the boundary is visible
        {0, 3, true, 1, 0},        // parallel, inside
        {0, -1, false, 1, 0},      // parallel, outside
        {-2, -1, true, 1, 0.5},    // enters half way
        {-1, -2, false, 1, 0},     // would enter after leaving
        {2, 1, true, 0.5, 0},      // leaves half way
        {1, -1, false, 1, 0},      // would leave before entering
        {kNaN, 1, false, 1, 0},
        {1, kNaN, false, 1, 0},
    };
    for (const ParameterCase& c : cases) {
        // The visible part starts as the whole segment, t from 0 to 1, and the call narrows it
        // through these two references.
        double tLeave = 1;
        double tEnter = 0;
        EXPECT_EQ(GateClip::clipParameter(c.p, c.q, tLeave, tEnter), c.visible) << c.p << " " << c.q;
        // After a rejection the two parameters are not compared, so callers should not rely on
        // them.
        if (c.visible) {
            EXPECT_EQ(tLeave, c.tLeave) << c.p << " " << c.q;
            EXPECT_EQ(tEnter, c.tEnter) << c.p << " " << c.q;
        }
    }
}

struct SegmentCase {
    const char* what;
    double x0, y0, x1, y1;
    std::optional<std::array<double, 4>> expected;
};

// The rectangle is 0 to 10 on both axes. For the diagonal from (-5, -5) to (15, 15), entry is at t
// = 5 / 20 and exit at t = 15 / 20, giving (0, 0) and (10, 10). The direction of the segment is
// kept, and non-finite or huge ends give no result even where the line would cross the rectangle.
TEST(GateClipSegment, ClipsToTheRectangle) {
    using A = std::array<double, 4>;
    const SegmentCase cases[] = {
        {"inside", 2, 3, 8, 7, A{2, 3, 8, 7}},
        {"crossing both sides", -5, 5, 15, 5, A{0, 5, 10, 5}},
        {"crossing diagonally", -5, -5, 15, 15, A{0, 0, 10, 10}},
        {"reversed", 15, 5, -5, 5, A{10, 5, 0, 5}},
        {"wholly outside", 11, 0, 20, 10, std::nullopt},
        {"on the left edge", 0, 2, 0, 8, A{0, 2, 0, 8}},
        {"a point inside", 4, 4, 4, 4, A{4, 4, 4, 4}},
        {"a point outside", -1, 4, -1, 4, std::nullopt},
        {"not finite", kNaN, 4, 5, 5, std::nullopt},
        {"infinite", -kInf, 5, kInf, 5, std::nullopt},
        {"huge", -1e300, 5, 1e300, 5, std::nullopt},
    };
    for (const SegmentCase& c : cases) {
        EXPECT_EQ(GateClip::clipSegment(c.x0, c.y0, c.x1, c.y1, 0, 0, 10, 10), c.expected) << c.what;
    }
}

struct PolygonCase {
    const char* what;
    // Vertices are stored flat as x, y, x, y, and the last vertex joins back to the first.
    std::vector<double> points;
    std::vector<double> expected;
};

// The order of the output is part of the check. In the band case it begins at (2, 10) and (2, 0),
// the crossings of the closing edge from (2, 15) to (2, -5), which is walked first. Crossings are
// not merged, so the near-vertical case lists (0, 2) twice, once for each edge that meets x = 0
// there.
TEST(GateClipPolygon, ClipsToTheRectangle) {
    const PolygonCase cases[] = {
        {"two vertices", {1, 1, 5, 5}, {}},
        {"no vertices", {}, {}},
        {"inside", {1, 1, 9, 1, 5, 9}, {1, 1, 9, 1, 5, 9}},
        {"trailing odd number ignored", {1, 1, 9, 1, 5, 9, 7}, {1, 1, 9, 1, 5, 9}},
        {"wholly outside", {11, 1, 19, 1, 15, 9}, {}},
        {"edge along the boundary keeps both ends", {0, 2, 0, 8, 5, 5}, {0, 2, 0, 8, 5, 5}},
        {"band over the full height",
         {2, -5, 6, -5, 6, 15, 2, 15},
         {2, 10, 2, 0, 6, 0, 6, 10}},
        // The edge from the first to the second vertex is all but vertical:
        // its crossing with x = 0 keeps the first vertex's y (2), where the
        // plain ratio would give 6.
        {"near-vertical edge takes t = 0",
         {-1e-13, 2, 5e-14, 8, 5, 8, 5, 2},
         {0, 2, 0, 2, 5e-14, 8, 5, 8, 5, 2}},
        {"duplicate vertices", {3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3}},
        {"not finite", {1, 1, kNaN, 1, 5, 9}, {}},
        {"huge", {1, 1, 1e200, 1, 5, 9}, {}},
    };
    for (const PolygonCase& c : cases) {
        EXPECT_EQ(GateClip::clipPolygon(c.points, 0, 0, 10, 10), c.expected) << c.what;
    }
}

TEST(GateClipPolygon, DegenerateRectanglesDoNotFail) {
    const std::vector<double> triangle{1, 1, 9, 1, 5, 9};
    // A rectangle of zero width keeps the slice of the polygon along x = 5.
    const std::vector<double> slice = GateClip::clipPolygon(triangle, 5, 0, 5, 10);
    // Without this check an empty result would skip the loop below and pass.
    ASSERT_FALSE(slice.empty());
    for (size_t i = 0; i < slice.size(); i += 2) EXPECT_EQ(slice[i], 5);
    EXPECT_TRUE(GateClip::clipPolygon(triangle, 8, 0, 2, 10).empty());  // reversed bounds
    EXPECT_TRUE(GateClip::clipPolygon(triangle, kNaN, 0, 10, 10).empty());
}

// ---- which gates belong on a plot ----

struct AppliesCase {
    const char* what;
    std::string type;
    int64_t xChan;
    std::optional<int64_t> yChan;
    std::optional<std::string> parentId;
    std::optional<int64_t> groupId;
    // the plot
    bool oneParameter;
    // No value means the ungated plot; otherwise this is the id of the population being shown.
    std::optional<std::string> plotParent;
    GateCtx ctx;
    bool applies;
};

// The gate's parent must equal the plot's population, including when both are absent. A group
// context accepts gates of that group and gates with no group, the all-samples context accepts
// only gates with no group, and the all context ignores the group.
TEST(GateClipAppliesToPlot, ChecksPopulationContextAndChannels) {
    const auto group2 = GateCtx::group(2);
    const auto all = GateCtx::all();
    const auto allSamples = GateCtx::allSamples();
    const AppliesCase cases[] = {
        {"2-D gate on its plot", "rect", 0, 1, std::nullopt, std::nullopt, false, std::nullopt, all, true},
        {"child gate on the ungated plot", "rect", 0, 1, "g1", std::nullopt, false, std::nullopt, all, false},
        {"root gate on a population plot", "rect", 0, 1, std::nullopt, std::nullopt, false, "g1", all, false},
        {"other population", "rect", 0, 1, "g1", std::nullopt, false, "g2", all, false},
        {"same population", "rect", 0, 1, "g1", std::nullopt, false, "g1", all, true},
        {"group context, no group", "rect", 0, 1, std::nullopt, std::nullopt, false, std::nullopt, group2, true},
        {"group context, same group", "rect", 0, 1, std::nullopt, 2, false, std::nullopt, group2, true},
        {"group context, other group", "rect", 0, 1, std::nullopt, 3, false, std::nullopt, group2, false},
        {"all context, any group", "rect", 0, 1, std::nullopt, 3, false, std::nullopt, all, true},
        {"all samples, group gate", "rect", 0, 1, std::nullopt, 2, false, std::nullopt, allSamples, false},
        {"all samples, no group", "rect", 0, 1, std::nullopt, std::nullopt, false, std::nullopt, allSamples, true},
        {"range on a 2-D plot", "range", 0, 1, std::nullopt, std::nullopt, false, std::nullopt, all, false},
        {"rect on a histogram", "rect", 0, 1, std::nullopt, std::nullopt, true, std::nullopt, all, false},
        {"range on a histogram", "range", 0, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, all,
         true},
        {"bisector on a histogram", "bisector", 0, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt,
         all, true},
        {"range on another channel", "range", 4, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, all,
         false},
        {"2-D gate without yChan", "poly", 0, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, all,
         false},
        {"other y channel", "ellipse", 0, 5, std::nullopt, std::nullopt, false, std::nullopt, all, false},
        {"other x channel", "ellipse", 3, 1, std::nullopt, std::nullopt, false, std::nullopt, all, false},
    };
    for (const AppliesCase& c : cases) {
        GateObj g;
        g.id = "g9";
        g.type = c.type;
        g.xChan = c.xChan;
        g.yChan = c.yChan;
        g.parentId = c.parentId;
        g.groupId = c.groupId;
        // The plot shows channels 0 and 1. On a histogram the y channel is ignored, which is why a
        // range gate with no yChan still applies although 1 is passed here.
        EXPECT_EQ(GateClip::appliesToPlot(g, 0, 1, c.oneParameter, c.plotParent, c.ctx), c.applies) << c.what;
    }
}

TEST(GateCtx, ComparesCaseByCase) {
    EXPECT_EQ(GateCtx::group(1), GateCtx::group(1));
    EXPECT_NE(GateCtx::group(1), GateCtx::group(2));
    // Group 0 is a real group, not a marker for "no filter".
    EXPECT_NE(GateCtx::group(0), GateCtx::all());
    EXPECT_NE(GateCtx::all(), GateCtx::allSamples());
}

// ---- drag edits ----

class GateDrag : public ::testing::Test {
protected:
    PlotAxis x = linearAxis();
    PlotAxis y = linearAxis();

    // The points from and to are in pixels. Passing withY as false hands over a null y axis, which
    // is how a plot without one is described.
    GateGeom drag(std::string_view type, const GateGeom& g, std::string_view part, CGPoint from, CGPoint to,
                  bool withY = true) const {
        return GateClip::dragGate(type, g, part, from, to, kPlot, x, withY ? &y : nullptr);
    }
};

TEST_F(GateDrag, RectBodyMovesAllBounds) {
    // 20 pixels right and 10 up: +10 in x and +10 in y on these axes.
    EXPECT_EQ(drag("rect", rectGeom(), "body", {100, 100}, {120, 90}),
              box(30, 70, 20, 60));
    // Without a y axis the y bounds are zeroed.
    EXPECT_EQ(drag("rect", rectGeom(), "body", {100, 100}, {120, 90}, false),
              box(30, 70, 0, 0));
}

struct RectHandleCase {
    const char* part;
    GateGeom expected;
};

// Each letter of the handle names one bound: w is x0, e is x1, s is y0 and n is y1. The bound
// takes the end position of the mouse, so the start point of (0, 0) has no effect. Neither axis is
// sorted afterwards: "se" leaves y0 at 80 above y1 at 50.
TEST_F(GateDrag, RectHandlesSetTheBoundsTheirNameCarries) {
    // The mouse ends on data (70, 80).
    const RectHandleCase cases[] = {
        {"nw", box(70, 60, 10, 80)},
        {"n", box(20, 60, 10, 80)},
        {"ne", box(20, 70, 10, 80)},
        {"e", box(20, 70, 10, 50)},
        {"se", box(20, 70, 80, 50)},
        {"s", box(20, 60, 80, 50)},
        {"sw", box(70, 60, 80, 50)},
        // Pulled past the east edge, the west bound is not reordered.
        {"w", box(70, 60, 10, 50)},
        {"zz", rectGeom()},
    };
    for (const RectHandleCase& c : cases) {
        EXPECT_EQ(drag("rect", rectGeom(), c.part, {0, 0}, pixelOf(70, 80)), c.expected) << c.part;
    }
    // Without a y axis the bound that the handle sets becomes 0, while y0, which "ne" does not
    // carry, stays 10.
    EXPECT_EQ(drag("rect", rectGeom(), "ne", {0, 0}, pixelOf(70, 80), false),
              box(20, 70, 10, 0));
}

TEST_F(GateDrag, EllipseBodyAndCentreMoveInDisplaySpace) {
    // 32 of 256 pixels and 16 of 128 are both 0.125, added straight to the centre as display
    // fractions with no mapping through the data axes.
    const GateGeom moved = ellipse(0.625, 0.625, 0.25, 0.125);
    EXPECT_EQ(drag("ellipse", ellipseGeom(), "body", {100, 100}, {132, 84}), moved);
    EXPECT_EQ(drag("ellipse", ellipseGeom(), "center", {100, 100}, {132, 84}), moved);
    // Missing values read as 0 and become present.
    EXPECT_EQ(drag("ellipse", GateGeom{}, "body", {100, 100}, {132, 84}), centre(0.125, 0.125));
}

TEST_F(GateDrag, EllipseRotationFollowsTheMouseAroundTheCentre) {
    // Centre at pixel (144, 96); the mouse 32 right and 16 up is (0.125, 0.125) away.
    const GateGeom g = drag("ellipse", ellipseGeom(), "rot", {0, 0}, {176, 80});
    ASSERT_TRUE(g.angle);
    // The angle is measured in display fractions, where the offsets are equal. Measured in pixels,
    // 16 over 32 would give about 27 degrees instead of 45.
    EXPECT_DOUBLE_EQ(*g.angle, std::numbers::pi / 4);
}

struct SemiAxisCase {
    const char* what;
    const char* part;
    double angle;
    CGPoint to;
    double rx, ry;
};

TEST_F(GateDrag, EllipseEdgeHandlesSetTheSemiAxes) {
    // A mouse on or past a plot edge reads as plus or minus this value instead of a fraction, so
    // the semi-axis becomes its distance from the centre at 0.5: 1e12 - 0.5 on the right or top,
    // 1e12 + 0.5 on the left or bottom.
    const double open = 1e12;
    const SemiAxisCase cases[] = {
        {"e onto the centre", "e", 0, {144, 96}, 0.01, 0.125},
        {"e along the axis", "e", 0, {208, 96}, 0.25, 0.125},
        {"w across the centre", "w", 0, {208, 96}, 0.25, 0.125},
        {"e beyond the right edge", "e", 0, {300, 96}, open - 0.5, 0.125},
        {"w at the left edge", "w", 0, {16, 96}, open + 0.5, 0.125},
        {"n of a quarter-turned ellipse", "n", std::numbers::pi / 2, {80, 96}, 0.25, 0.25},
        {"s above the plot", "s", 0, {144, 20}, 0.25, open - 0.5},
        {"n below the plot", "n", 0, {144, 200}, 0.25, open + 0.5},
    };
    // The mouse offset is turned into the ellipse's own axes and its absolute length is used, so
    // dragging "w" across the centre to pixel 208 gives 0.75 - 0.5 = 0.25. A handle dropped on the
    // centre stops at 0.01, which keeps the ellipse from collapsing. For the quarter-turned
    // ellipse, a horizontal offset of 0.25 sets ry.
    for (const SemiAxisCase& c : cases) {
        GateGeom start = ellipseGeom();
        start.angle = c.angle;
        const GateGeom g = drag("ellipse", start, c.part, {0, 0}, c.to);
        ASSERT_TRUE(g.rx && g.ry) << c.what;
        // Near 1e12 neighbouring doubles lie about 1e-4 apart, so for the open cases this
        // tolerance demands the very same value.
        EXPECT_NEAR(*g.rx, c.rx, 1e-12) << c.what;
        EXPECT_NEAR(*g.ry, c.ry, 1e-12) << c.what;
        // The centre stays put, so the opposite side of the ellipse moves by the same amount.
        EXPECT_EQ(g.cx, start.cx) << c.what;
    }
}

TEST_F(GateDrag, PolygonBodyMovesEveryVertexWithinTheAxis) {
    GateGeom expected;
    expected.poly = std::vector<std::vector<double>>{{30, 30}, {70, 30}, {50, 70}};
    EXPECT_EQ(drag("poly", polyGeom(), "body", {100, 100}, {120, 90}), expected);
    EXPECT_EQ(drag("freehand", polyGeom(), "body", {100, 100}, {120, 90}), expected);

    // Far to the left: every x is held just inside the axis.
    const GateGeom left = drag("poly", polyGeom(), "body", {100, 100}, {-5000, 100});
    ASSERT_TRUE(left.poly);
    // Vertices are held one by one, not as a shape, so a drag this far flattens the polygon
    // against the left edge.
    for (const auto& v : *left.poly) EXPECT_EQ(v[0], x.toData(1e-9));

    GateGeom noY;
    noY.poly = std::vector<std::vector<double>>{{30, 0}, {70, 0}, {50, 0}};
    EXPECT_EQ(drag("poly", polyGeom(), "body", {100, 100}, {120, 90}, false), noY);

    // A missing vertex list stays missing and an empty one stays empty; the drag does not turn one
    // into the other.
    EXPECT_EQ(drag("poly", GateGeom{}, "body", {100, 100}, {120, 90}), GateGeom{});
    GateGeom empty;
    empty.poly.emplace();
    EXPECT_EQ(drag("poly", empty, "body", {100, 100}, {120, 90}), empty);
}

TEST_F(GateDrag, PolygonVertexLeftOfThePlotStaysOnTheAxis) {
    // On a log axis the value just inside the left edge is still positive, so it cannot be
    // confused with a zero or with an open edge. Mouse pixel 0 lies left of the plot, which starts
    // at 16.
    const PlotAxis logX = logAxis();
    const GateGeom g = GateClip::dragGate("poly", polyGeom(), "v0", {0, 0}, {0, 80}, kPlot, logX, &y);
    ASSERT_TRUE(g.poly);
    EXPECT_EQ((*g.poly)[0][0], logX.toData(1e-9));
    EXPECT_GT((*g.poly)[0][0], 0);  // not the open edge -1e12
    EXPECT_EQ((*g.poly)[0][1], 80);
}

TEST_F(GateDrag, PolygonVertexHandleNames) {
    // Handle numbers count from zero, so "v1" is the second vertex.
    GateGeom movedSecond = polyGeom();
    (*movedSecond.poly)[1] = {70, 80};
    const struct {
        const char* part;
        bool moves;
    } cases[] = {
        {"v1", true},  {"v+1", true},  {"v01", true},   {"v", false},    {"v-1", false},
        {"v3", false}, {"vx", false},  {"v1a", false},  {"v 1", false},  {"v99999999999999999999999", false},
        {"x1", false}, {"body1", false},
    };
    // Everything after the "v" must read as one whole number that names an existing vertex. A plus
    // sign and leading zeros are accepted; a minus sign, a space, trailing letters, an index of 3
    // on a triangle or a number too large to hold leave the polygon as it was.
    for (const auto& c : cases) {
        EXPECT_EQ(drag("poly", polyGeom(), c.part, {0, 0}, pixelOf(70, 80)), c.moves ? movedSecond : polyGeom())
            << c.part;
    }
}

// One vertex with a missing coordinate blocks the edit of the whole polygon, even when the handle
// is "v0", whose own vertex is complete.
TEST_F(GateDrag, ShortPolygonVerticesAreNotEdited) {
    GateGeom g;
    g.poly = std::vector<std::vector<double>>{{20, 20}, {60}, {40, 60}};
    EXPECT_EQ(drag("poly", g, "body", {100, 100}, {120, 90}), g);
    EXPECT_EQ(drag("poly", g, "v0", {0, 0}, pixelOf(70, 80)), g);
}

TEST_F(GateDrag, RangeAndBisector) {
    const GateGeom range = xBounds(20, 60);
    // Only the horizontal movement counts; the 100 pixels of vertical movement are ignored.
    EXPECT_EQ(drag("range", range, "body", {100, 100}, {120, 0}), xBounds(30, 70));
    // The ends are not swapped when one is pulled past the other, so x0 may end up larger than x1.
    EXPECT_EQ(drag("range", range, "x0", {0, 0}, pixelOf(70, 0)), xBounds(70, 60));
    EXPECT_EQ(drag("range", range, "x1", {0, 0}, pixelOf(70, 0)), xBounds(20, 70));

    GateGeom bisector;
    bisector.c = 20;
    GateGeom cut = bisector;
    cut.c = 70;  // the mouse position, not 20 plus the 28 of the movement
    // Data 70 lies at pixel 156, so the mouse moved (156 - 100) / 2 = 28 units; adding that would
    // give 48 rather than 70.
    EXPECT_EQ(drag("bisector", bisector, "c", {100, 90}, pixelOf(70, 0)), cut);
}

// A part name has meaning only together with its gate type: "nw" moves a rectangle but not an
// ellipse, and "c" moves a bisector but not a range. Unknown pairs return the geometry as given.
TEST_F(GateDrag, PartsWithoutARuleChangeNothing) {
    const GateGeom quad = box(-1e12, 40, 30, 1e12);
    GateGeom bisector;
    bisector.c = 20;
    EXPECT_EQ(drag("quad", quad, "body", {100, 100}, {150, 50}), quad);
    EXPECT_EQ(drag("quad", quad, "center", {100, 100}, {150, 50}), quad);
    EXPECT_EQ(drag("bisector", bisector, "body", {100, 100}, {150, 50}), bisector);
    EXPECT_EQ(drag("blob", rectGeom(), "body", {100, 100}, {150, 50}), rectGeom());
    EXPECT_EQ(drag("ellipse", ellipseGeom(), "nw", {100, 100}, {150, 50}), ellipseGeom());
    EXPECT_EQ(drag("range", xBounds(20, 60), "c", {100, 100}, {150, 50}), xBounds(20, 60));
}

TEST_F(GateDrag, UnusablePlotsAndPointsChangeNothing) {
    // Zero width, zero height, negative width, a NaN origin and infinite width. Pixels are divided
    // by these sizes, so the plot must be rejected before any mapping.
    const CGRect plots[] = {
        {16, 32, 0, 128}, {16, 32, 256, 0}, {16, 32, -256, 128}, {kNaN, 32, 256, 128}, {16, 32, kInf, 128},
    };
    for (const CGRect& plot : plots) {
        for (const char* part : {"body", "e", "n", "rot"}) {
            EXPECT_EQ(GateClip::dragGate("ellipse", ellipseGeom(), part, {100, 100}, {132, 84}, plot, x, &y),
                      ellipseGeom())
                << part;
        }
        EXPECT_EQ(GateClip::dragGate("poly", polyGeom(), "v0", {0, 0}, {50, 50}, plot, x, &y), polyGeom());
    }
    EXPECT_EQ(drag("rect", rectGeom(), "body", {100, 100}, {kNaN, 90}), rectGeom());
    // One bad coordinate cancels the whole edit: y = 90 is usable, yet y1 is not set. Infinity
    // does not count as a position past the right edge.
    EXPECT_EQ(drag("rect", rectGeom(), "nw", {100, 100}, {kInf, 90}), rectGeom());
}

TEST_F(GateDrag, AnAxisThatCannotMapLeavesTheValue) {
    PlotAxis broken = linearAxis();
    broken.toData = [](double) { return kNaN; };
    const GateGeom g = GateClip::dragGate("rect", rectGeom(), "nw", {0, 0}, pixelOf(70, 80), kPlot, broken, &y);
    // Here the axes fail separately: x0 keeps 20 because its mapping gave NaN, while y1 still
    // takes 80.
    EXPECT_EQ(g, box(20, 60, 10, 80));
    const PlotAxis empty;  // no functions at all
    // The missing mappings must be noticed before they are called, and the range then comes back
    // unchanged.
    EXPECT_EQ(GateClip::dragGate("range", xBounds(20, 60), "body", {0, 0}, {50, 0}, kPlot, empty,
                                 nullptr),
              xBounds(20, 60));
}

}  // namespace
