/*
 * Checks how a mouse position is matched to drawn gates: where drag handles lie, whether a point
 * is inside one gate, which part of which gate a click takes, and which gate is topmost. Small
 * builders make gates from plain numbers, and the fixture supplies two identical linear axes and a
 * fixed plot, so expected pixels can be worked out by hand. GateHitTest calls look at one gate,
 * while GateClip calls search a list in which a later gate counts as lying above an earlier one.
 * The tests go in that order and end with unusable plots, points and axes.
 */
#include "VeziDova/plot/GateHitTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Builders.h"

namespace {

using testsupport::gate;

// Comparisons with NaN are false, so a check written as "reject if outside" would let such a value
// through. The tests below feed it in as a coordinate and as a plot origin.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Data x lies at pixel 16 + 2x and data y at pixel 160 - y; display-space u
// at 16 + 256u and v at 160 - 128v. The middle height is pixel 96.
const CGRect kPlot(16, 32, 256, 128);

// Data 0 … 128 maps to display 0 … 1, and toData is the exact inverse. Dividing by a power of two
// loses nothing in binary floating point for these values, so the expected pixels are whole
// numbers: data x 20 gives 20 / 128 * 256 + 16 = 56.
PlotAxis linearAxis() {
    PlotAxis a;
    a.toDisp = [](double v) { return v / 128; };
    a.toData = [](double t) { return t * 128; };
    return a;
}

// Takes display-space fractions, not data values, because ellipses are given in those units. (0.5,
// 0.62) becomes pixel (144, 80.64); v grows upwards while pixel y grows downwards.
CGPoint dispPixel(double u, double v) { return {16 + 256 * u, 160 - 128 * v}; }

// The bounds are stored just as given, without sorting, which the swapped-bounds cases depend on.
// Passing nullopt for yChan makes a one-parameter gate that still carries y0 and y1, so a test can
// show that they are then ignored.
GateObj rect(std::string id, double x0, double x1, double y0, double y1, std::optional<int64_t> yChan = 1) {
    GateObj g = gate(std::move(id), "rect", 0, yChan);
    g.geom.x0 = x0;
    g.geom.x1 = x1;
    g.geom.y0 = y0;
    g.geom.y1 = y1;
    return g;
}

// Centre and radii are in display space, unlike the data units of the other builders. Equal radii
// therefore do not look round here: 0.25 is 64 pixels across but 32 pixels up. With no angle given
// the field stays empty.
GateObj ellipse(std::string id, double cx, double cy, double rx, double ry, std::optional<double> angle = {}) {
    GateObj g = gate(std::move(id), "ellipse");
    g.geom.cx = cx;
    g.geom.cy = cy;
    g.geom.rx = rx;
    g.geom.ry = ry;
    g.geom.angle = angle;
    return g;
}

// Each vertex is a vector rather than a pair, so a test can pass one with its y value missing.
GateObj polygon(std::string id, std::vector<std::vector<double>> vertices) {
    GateObj g = gate(std::move(id), "poly");
    g.geom.poly = std::move(vertices);
    return g;
}

// An absent c stands for a bisector that has no position yet; it must then have neither a handle
// nor a line to hit.
GateObj bisector(std::string id, std::optional<double> c) {
    GateObj g = gate(std::move(id), "bisector", 0, std::nullopt);
    g.geom.c = c;
    return g;
}

// No y bounds are set, so its handles have to take the middle height of the plot.
GateObj range(std::string id, double x0, double x1) {
    GateObj g = gate(std::move(id), "range", 0, std::nullopt);
    g.geom.x0 = x0;
    g.geom.x1 = x1;
    return g;
}

// Upright ellipse at the plot's centre, long in x: handles e (208, 96),
// w (80, 96), n (144, 80), s (144, 112), center (144, 96), rot (228, 96).
GateObj centredEllipse(std::string id) { return ellipse(std::move(id), 0.5, 0.5, 0.25, 0.125); }

// A quarter turn makes the long axis vertical in display space.
GateObj turnedEllipse(std::string id) {
    // The long radius, 0.25, ends up along v, and the short one, 0.0625, along u. Points 0.12 from
    // the centre then tell the two directions apart: 0.12 is under 0.25 but over 0.0625.
    return ellipse(std::move(id), 0.5, 0.5, 0.25, 0.0625, std::numbers::pi / 2);
}

class GateHitTestFixture : public ::testing::Test {
protected:
    PlotAxis x = linearAxis();
    PlotAxis y = linearAxis();

    // With withY false the call gets a null y axis, which is how a plot without a second parameter
    // is expressed.
    std::vector<GateHitTest::Handle> handles(const GateObj& g, bool withY = true) const {
        return GateHitTest::handles(g, kPlot, x, withY ? &y : nullptr);
    }
    std::optional<std::string> handleAt(const GateObj& g, CGPoint p) const {
        return GateHitTest::handleAt(g, p, kPlot, x, &y);
    }
    bool contains(const GateObj& g, CGPoint p, bool withY = true) const {
        return GateHitTest::containsPoint(g, p, kPlot, x, withY ? &y : nullptr);
    }
    // Passes the selected id through unchecked, so a test can also name a gate that is not in the
    // list.
    std::optional<GateClip::GatePartHit> hit(const std::vector<GateObj>& gates,
                                             std::optional<std::string> selected, CGPoint p) const {
        return GateClip::hitGatePart(gates, selected, p, kPlot, x, &y);
    }
    // The default plotYChan of 1 matches the default yChan of rect(), so a test has to pass
    // another value, or nullopt for a histogram, to make the channels disagree.
    std::optional<std::string> topmost(const std::vector<GateObj>& gates, CGPoint p,
                                       std::optional<int64_t> plotYChan = 1) const {
        return GateClip::pointInGate(gates, p, kPlot, x, &y, plotYChan);
    }
};

using H = GateHitTest::Handle;
using Hit = GateClip::GatePartHit;

// ---- handles ----

TEST_F(GateHitTestFixture, HandlesOfEachKind) {
    // The vectors are compared element by element, so the order of the handles is checked as well
    // as their places. Edge handles sit at the midpoints: x (20 + 60) / 2 = 40 gives pixel 96, y
    // (10 + 50) / 2 = 30 gives pixel 130.
    EXPECT_EQ(handles(rect("r", 20, 60, 10, 50)),
              (std::vector<H>{{"nw", 56, 110},
                              {"n", 96, 110},
                              {"ne", 136, 110},
                              {"e", 136, 130},
                              {"se", 136, 150},
                              {"s", 96, 150},
                              {"sw", 56, 150},
                              {"w", 56, 130}}));
    // "n" lies above the centre on screen; "rot" 20 pixels beyond "e".
    EXPECT_EQ(handles(centredEllipse("e")), (std::vector<H>{{"e", 208, 96},
                                                            {"w", 80, 96},
                                                            {"n", 144, 80},
                                                            {"s", 144, 112},
                                                            {"center", 144, 96},
                                                            {"rot", 228, 96}}));
    // A vertex handle is named by its index in the polygon, so dropping or reordering vertices
    // would change which one a drag moves.
    EXPECT_EQ(handles(polygon("p", {{20, 20}, {60, 20}, {40, 60}})),
              (std::vector<H>{{"v0", 56, 140}, {"v1", 136, 140}, {"v2", 96, 100}}));
    // Without a y axis every height is the middle.
    EXPECT_EQ(handles(polygon("p", {{20, 20}, {60, 20}}), false), (std::vector<H>{{"v0", 56, 96}, {"v1", 136, 96}}));
    EXPECT_EQ(handles(range("g", 20, 60)), (std::vector<H>{{"x0", 56, 96}, {"x1", 136, 96}}));
    EXPECT_EQ(handles(bisector("b", 40)), (std::vector<H>{{"c", 96, 96}}));
}

// A quad has one handle, at its cross. On each axis the bound of size 1e12 means open and the
// other one places the cross: x1 = 40 gives pixel 96 and y0 = 30 gives pixel 130.
TEST_F(GateHitTestFixture, QuadCentreSkipsOpenBounds) {
    GateObj quad = rect("q", -1e12, 40, 30, 1e12);
    quad.type = "quad";
    EXPECT_EQ(handles(quad), (std::vector<H>{{"center", 96, 130}}));
    quad.geom = {};
    EXPECT_EQ(handles(quad), (std::vector<H>{{"center", 16, 160}}));  // absent bounds read 0
}

TEST_F(GateHitTestFixture, ZeroRadiusEllipseHandlesCollapseOnTheCentre) {
    // With rx at 0 the "e" handle coincides with the centre, so there is no direction in which to
    // step the 20 pixels to "rot". It has to stay on the centre instead of turning into NaN from a
    // division by zero length.
    const std::vector<H> hs = handles(ellipse("e", 0.5, 0.5, 0, 0.125));
    ASSERT_EQ(hs.size(), 6u);
    for (const H& h : hs) {
        if (h.name == "e" || h.name == "w" || h.name == "rot") {
            EXPECT_EQ(h, (H{h.name, 144, 96}));
        }
    }
}

// A gate lacking a field its kind needs gets no handles at all, not a partial set. One short
// vertex empties the whole polygon, and an unknown type gets nothing although its bounds are
// complete.
TEST_F(GateHitTestFixture, MissingFieldsGiveNoHandles) {
    GateObj noY1 = rect("r", 20, 60, 10, 50);
    noY1.geom.y1.reset();
    GateObj noRy = centredEllipse("e");
    noRy.geom.ry.reset();
    GateObj noX1 = range("g", 20, 60);
    noX1.geom.x1.reset();
    GateObj unknown = rect("u", 20, 60, 10, 50);
    unknown.type = "blob";
    const GateObj cases[] = {noY1,
                             noRy,
                             noX1,
                             bisector("b", std::nullopt),
                             polygon("p", {}),
                             gate("p", "poly"),
                             polygon("p", {{20, 20}, {60}, {40, 60}}),
                             unknown};
    for (const GateObj& g : cases) EXPECT_TRUE(handles(g).empty()) << g.type;
}

// ---- one gate ----

TEST_F(GateHitTestFixture, HandleToleranceIsAStrictSquare) {
    const GateObj r = rect("r", 20, 60, 10, 50);  // "nw" at (56, 110)
    // The offset (-6.9, -6.9) is about 9.8 pixels away in a straight line and still hits, so the
    // two axes are checked separately and not as a circle. An offset of exactly 7 on either axis
    // misses.
    const struct {
        double dx, dy;
        std::optional<std::string> name;
    } cases[] = {
        {-6.9, -6.9, "nw"}, {6.9, 6.9, "nw"}, {-7, 0, std::nullopt}, {0, -7, std::nullopt}, {7, 7, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handleAt(r, {56 + c.dx, 110 + c.dy}), c.name) << c.dx << " " << c.dy;
    }
}

// The "c" handle reacts along the full height of the plot, both edges included, and not just
// around its drawn spot at (96, 96). A bisector has no body, so containsPoint is false even on the
// line.
TEST_F(GateHitTestFixture, BisectorIsHitOnlyAlongItsLine) {
    const GateObj b = bisector("b", 40);  // line at pixel x 96
    EXPECT_EQ(handleAt(b, {102.9, 40}), "c");
    EXPECT_EQ(handleAt(b, {96, 32}), "c");   // top edge of the plot
    EXPECT_EQ(handleAt(b, {96, 160}), "c");  // bottom edge
    EXPECT_EQ(handleAt(b, {96, 31}), std::nullopt);
    EXPECT_EQ(handleAt(b, {103, 96}), std::nullopt);
    EXPECT_FALSE(contains(b, {96, 96}));
    EXPECT_EQ(handleAt(bisector("b", std::nullopt), {96, 96}), std::nullopt);
}

// The text in what is printed when a case fails, as the cases share one assertion. withY comes
// last with a default so that just the cases without a y axis need to spell it out.
struct BodyCase {
    const char* what;
    GateObj gate;
    CGPoint point;
    bool inside;
    bool withY = true;
};

TEST_F(GateHitTestFixture, BodyOfOneGate) {
    GateObj oneParameterRect = rect("r", 20, 60, 10, 50, std::nullopt);
    // Tested at its own centre, where dividing the distance by the radius would be 0 / 0. The
    // radius has to be rejected beforehand for the answer to be a plain false.
    GateObj zeroRadius = ellipse("e", 0.5, 0.5, 0, 0.125);
    GateObj quad = rect("q", -1e12, 40, 30, 1e12);
    quad.type = "quad";
    // Points are pixels: (100, 130) is data (42, 30), inside the 20 … 60 by 10 … 50 rectangle,
    // while (100, 120) is data (42, 40), past the quad's cross at x = 40. containsPoint does not
    // clip to the plot, so one-parameter gates hold points far above or below it.
    const BodyCase cases[] = {
        // Display point (0.5, 0.62) lies in the quarter-turned ellipse only
        // because it is turned; (0.62, 0.5) would lie in it unturned.
        {"turned ellipse, along its long axis", turnedEllipse("e"), dispPixel(0.5, 0.62), true},
        {"turned ellipse, across it", turnedEllipse("e"), dispPixel(0.62, 0.5), false},
        {"upright ellipse", centredEllipse("e"), dispPixel(0.7, 0.5), true},
        {"zero radius", zeroRadius, dispPixel(0.5, 0.5), false},
        {"rect inside", rect("r", 20, 60, 10, 50), {100, 130}, true},
        {"rect on its edge", rect("r", 20, 60, 10, 50), {56, 110}, true},
        {"rect outside in y", rect("r", 20, 60, 10, 50), {100, 100}, false},
        {"rect without y axis", rect("r", 20, 60, 10, 50), {100, 130}, false, false},
        {"rect bounds swapped", rect("r", 60, 20, 50, 10), {100, 130}, true},
        {"rect bounds swapped, outside", rect("r", 60, 20, 50, 10), {140, 130}, false},
        {"one-parameter rect, far below the plot", oneParameterRect, {100, 900}, true},
        {"one-parameter rect, beside it", oneParameterRect, {140, 130}, false},
        {"quad with an open side", quad, {20, 120}, true},
        {"quad beyond its cross", quad, {100, 120}, false},
        {"range ignores y", range("g", 20, 60), {100, -500}, true},
        {"range outside", range("g", 20, 60), {50, 96}, false},
        {"triangle", polygon("p", {{20, 20}, {60, 20}, {40, 60}}), {96, 130}, true},
        {"triangle, outside", polygon("p", {{20, 20}, {60, 20}, {40, 60}}), {60, 110}, false},
        {"triangle without y axis", polygon("p", {{20, 20}, {60, 20}, {40, 60}}), {96, 130}, false, false},
        {"two vertices", polygon("p", {{20, 20}, {60, 60}}), {96, 120}, false},
        {"short vertex", polygon("p", {{20, 20}, {60}, {40, 60}}), {96, 130}, false},
        {"unknown kind", gate("u", "blob"), {96, 96}, false},
    };
    for (const BodyCase& c : cases) {
        EXPECT_EQ(contains(c.gate, c.point, c.withY), c.inside) << c.what;
    }
}

TEST(GateHitTestPolygon, EvenOddRule) {
    const std::vector<std::vector<double>> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // A bow tie: the crossing splits it into two lobes.
    const std::vector<std::vector<double>> bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // An odd number of crossings along a ray means inside. From (1, 2) to the right the bow tie is
    // crossed three times, by both diagonals at x = 2 and the side at x = 4. From (2, 3.5) it is
    // crossed twice, at 3.5 and 4, so the point is outside.
    const struct {
        const char* what;
        double x, y;
        std::vector<std::vector<double>> vertices;
        bool inside;
    } cases[] = {
        {"inside", 2, 2, square, true},
        {"right of it", 5, 2, square, false},
        {"left of it", -1, 2, square, false},
        {"bow tie lobe", 1, 2, bowTie, true},
        {"bow tie waist", 2, 3.5, bowTie, false},
        {"empty", 0, 0, {}, false},
        {"one point", 1, 1, {{1, 1}}, false},
        {"two points", 1, 1, {{0, 0}, {2, 2}}, false},
        {"all the same point", 1, 1, {{1, 1}, {1, 1}, {1, 1}}, false},
        {"short vertex", 2, 2, {{0, 0}, {4, 0}, {4}, {0, 4}}, false},
        {"NaN point", kNaN, 2, square, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GateHitTest::pointInPolygon(c.x, c.y, c.vertices), c.inside) << c.what;
    }
}

// ---- the part under the mouse ----

TEST_F(GateHitTestFixture, LaterGateWinsUnlessTheEarlierIsSelected) {
    // Both gates have the same bounds, so only list order and selection can decide between them. A
    // selected id that matches no gate behaves like no selection.
    const std::vector<GateObj> gates{rect("a", 20, 60, 10, 50), rect("b", 20, 60, 10, 50)};
    EXPECT_EQ(hit(gates, std::nullopt, {56, 110}), (Hit{"b", "nw"}));
    EXPECT_EQ(hit(gates, "a", {56, 110}), (Hit{"a", "nw"}));
    EXPECT_EQ(hit(gates, "a", {100, 130}), (Hit{"b", "body"}));  // the selection does not lift its body
    EXPECT_EQ(hit(gates, "zz", {56, 110}), (Hit{"b", "nw"}));
}

TEST_F(GateHitTestFixture, SelectedHandleBeatsALaterBody) {
    // The later rectangle spans pixels 176 … 236 × 80 … 120, over the
    // ellipse's "e" at (208, 96) but with no handle of its own near it.
    const std::vector<GateObj> gates{centredEllipse("ell"), rect("box", 80, 110, 40, 80)};
    EXPECT_EQ(hit(gates, "ell", {208, 96}), (Hit{"ell", "e"}));
    // Without a selection the later gate is tried with its handles and body before the earlier
    // gate's handles are considered, so its body covers the "e" handle.
    EXPECT_EQ(hit(gates, std::nullopt, {208, 96}), (Hit{"box", "body"}));
}

TEST_F(GateHitTestFixture, WithinOneGateAHandleBeatsTheBody) {
    const std::vector<GateObj> gates{rect("r", 20, 60, 10, 50)};
    // (96, 111) is one pixel inside the upper edge, so it is both in the body and within reach of
    // "n". (96, 125) is 15 pixels from "n" and further from the others, which leaves the body.
    EXPECT_EQ(hit(gates, std::nullopt, {96, 111}), (Hit{"r", "n"}));
    EXPECT_EQ(hit(gates, std::nullopt, {96, 125}), (Hit{"r", "body"}));
    EXPECT_EQ(hit(gates, std::nullopt, {200, 125}), std::nullopt);
}

TEST_F(GateHitTestFixture, BisectorsAreHitByTheirLineOnly) {
    // The second bisector lies on top but has no c, so the search must pass over it and go on to
    // "b", whose line is 4 pixels from x = 100.
    const std::vector<GateObj> gates{bisector("b", 40), bisector("none", std::nullopt)};
    EXPECT_EQ(hit(gates, std::nullopt, {100, 40}), (Hit{"b", "c"}));
    EXPECT_EQ(hit(gates, "b", {100, 40}), (Hit{"b", "c"}));
    EXPECT_EQ(hit(gates, std::nullopt, {200, 96}), std::nullopt);
    EXPECT_EQ(hit(gates, std::nullopt, {100, 200}), std::nullopt);  // below the plot
}

TEST_F(GateHitTestFixture, TurnedEllipseBodyHonoursItsAngle) {
    // Both points are more than 7 pixels from any handle of the turned ellipse, so the outcome
    // depends on the body test alone. The first is about 15 pixels above the centre handle.
    const std::vector<GateObj> gates{turnedEllipse("e")};
    EXPECT_EQ(hit(gates, std::nullopt, dispPixel(0.5, 0.62)), (Hit{"e", "body"}));
    EXPECT_EQ(hit(gates, std::nullopt, dispPixel(0.62, 0.5)), std::nullopt);
}

// ---- the topmost gate holding a point ----

TEST_F(GateHitTestFixture, TopmostGateIsTheLastThatHoldsThePoint) {
    // (100, 130) is data (42, 30), held by "a" and "b", so the later one wins. (60, 145) is data
    // (22, 15), left of "b", and falls through to "a".
    const std::vector<GateObj> gates{rect("a", 20, 60, 10, 50), rect("b", 30, 70, 20, 60), rect("c", 0, 5, 0, 5)};
    EXPECT_EQ(topmost(gates, {100, 130}), "b");
    EXPECT_EQ(topmost(gates, {60, 145}), "a");
    EXPECT_EQ(topmost(gates, {300, 130}), std::nullopt);
}

struct TopmostCase {
    const char* what;
    GateObj gate;
    CGPoint point;
    bool inside;
    std::optional<int64_t> plotYChan = 1;
};

TEST_F(GateHitTestFixture, TopmostRules) {
    GateObj oneParameterRect = rect("r", 20, 60, 10, 50, std::nullopt);
    GateObj otherChannelEllipse = centredEllipse("e");
    otherChannelEllipse.yChan = 7;
    otherChannelEllipse.geom.x0 = 0;  // bounds would hold the point; a usable ellipse never falls back
    otherChannelEllipse.geom.x1 = 128;
    // Keeps the type "ellipse" but cannot be tested as one, so the bounds decide: (100, 130) is
    // data (42, 30), inside them.
    GateObj noCentre = centredEllipse("e");
    noCentre.geom.cx.reset();
    noCentre.geom.x0 = 20;
    noCentre.geom.x1 = 60;
    noCentre.geom.y0 = 10;
    noCentre.geom.y1 = 50;
    // Two vertices enclose no area, so the polygon counts as unusable and the bounds are used if
    // there are any. The point (100, 150) lies on the bound y0 = 10, which shows that the edge
    // belongs to the gate.
    GateObj twoVertices = polygon("p", {{20, 20}, {60, 60}});
    GateObj twoVerticesWithBounds = twoVertices;
    twoVerticesWithBounds.geom.x0 = 20;
    twoVerticesWithBounds.geom.x1 = 60;
    twoVerticesWithBounds.geom.y0 = 10;
    twoVerticesWithBounds.geom.y1 = 50;
    // Unlike containsPoint above, this search keeps a one-parameter gate within the plot's height,
    // where pixel 160 is the bottom, so 161 misses. It also requires the gate's y channel to match
    // the plot's.
    const TopmostCase cases[] = {
        // The turned ellipse is tested with its angle, as by the part hit test.
        {"turned ellipse, along its long axis", turnedEllipse("e"), dispPixel(0.5, 0.62), true},
        {"turned ellipse, across it", turnedEllipse("e"), dispPixel(0.62, 0.5), false},
        {"ellipse of another y channel", otherChannelEllipse, dispPixel(0.5, 0.5), false},
        {"ellipse on a histogram", centredEllipse("e"), dispPixel(0.5, 0.5), false, std::nullopt},
        {"ellipse without a centre, by its bounds", noCentre, {100, 130}, true},
        {"one-parameter rect within the plot height", oneParameterRect, {100, 40}, true},
        {"one-parameter rect below the plot", oneParameterRect, {100, 161}, false},
        {"one-parameter rect beside it", oneParameterRect, {140, 100}, false},
        {"rect of another y channel", rect("r", 20, 60, 10, 50), {100, 130}, false, 7},
        {"rect bounds swapped", rect("r", 60, 20, 50, 10), {100, 130}, true},
        {"triangle", polygon("p", {{20, 20}, {60, 20}, {40, 60}}), {96, 130}, true},
        {"triangle, outside", polygon("p", {{20, 20}, {60, 20}, {40, 60}}), {60, 110}, false},
        {"two vertices, by bounds", twoVerticesWithBounds, {100, 150}, true},
        {"two vertices, without bounds", twoVertices, {96, 120}, false},
        {"bisector", bisector("b", 40), {96, 96}, false},
    };
    for (const TopmostCase& c : cases) {
        // Each gate is searched in a list of its own, so no other gate can supply the answer.
        EXPECT_EQ(topmost({c.gate}, c.point, c.plotYChan), c.inside ? std::optional<std::string>(c.gate.id)
                                                                     : std::nullopt)
            << c.what;
    }
}

// ---- degenerate plots and points ----

TEST_F(GateHitTestFixture, UnusablePlotsAndPointsHitNothing) {
    const std::vector<GateObj> gates{rect("r", 20, 60, 10, 50), centredEllipse("e"), bisector("b", 40)};
    // Zero width, zero height, a NaN origin and a negative width. Converting a pixel back to
    // display space divides by the plot's size, so such plots have to be turned away first.
    const CGRect plots[] = {{16, 32, 0, 128}, {16, 32, 256, 0}, {kNaN, 32, 256, 128}, {16, 32, -256, 128}};
    for (const CGRect& plot : plots) {
        EXPECT_TRUE(GateHitTest::handles(gates[0], plot, x, &y).empty());
        EXPECT_EQ(GateClip::hitGatePart(gates, "r", {16, 32}, plot, x, &y), std::nullopt);
        EXPECT_EQ(GateClip::pointInGate(gates, {16, 32}, plot, x, &y, 1), std::nullopt);
        EXPECT_FALSE(GateHitTest::containsPoint(gates[1], {16, 32}, plot, x, &y));
    }
    // One coordinate is NaN at a time, because a test that looks at a single axis would accept the
    // other. For the bisector, x = 100 is near enough to its line and the NaN y alone has to rule
    // out the hit.
    for (const CGPoint p : {CGPoint{kNaN, 130}, CGPoint{100, kNaN}}) {
        EXPECT_EQ(hit(gates, "r", p), std::nullopt);
        EXPECT_EQ(topmost(gates, p), std::nullopt);
        EXPECT_EQ(handleAt(gates[2], p), std::nullopt);
    }
    // An axis without functions places nothing and holds nothing.
    const PlotAxis empty;
    // With a working x axis this point would take the bisector's "c" handle, 4 pixels away, so the
    // empty result comes from the axis.
    EXPECT_EQ(GateClip::hitGatePart(gates, std::nullopt, {100, 130}, kPlot, empty, &y), std::nullopt);
}

}  // namespace
