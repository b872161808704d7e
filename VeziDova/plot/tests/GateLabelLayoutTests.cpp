/*
 * Checks how a gate's label text is formed, where its anchor falls in pixels and where the label's
 * top left corner goes. Tables of cases feed the functions directly, with small axis and geometry
 * builders supplying the input. The anchor's point and its above flag are what the origin step
 * takes, but each step is tested alone with hand-picked numbers. Axes map data to a fraction of
 * the plot, 0 to 1, and y is flipped because pixels grow downwards.
 */
#include "VeziDova/plot/GateLabelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Builders.h"

using GateLabelLayout::Anchor;

namespace {

using testsupport::box;

// The percentage is 100 * count / max(total, 1), so a zero or negative total neither divides by
// zero nor flips the sign: 5 of -7 gives 500.0%. Values below 1 take two decimals and the others
// one, chosen before rounding. The kMax pair needs floating-point scaling, as 100 * kMax would
// overflow int64_t.
TEST(GateLabelLayout, LabelText) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        int64_t count, total;
        const char* expected;
    } cases[] = {
        {"A", 5, 2000, "A 0.25%"},
        {"A", 250, 2000, "A 12.5%"},
        {"A", 0, 0, "A 0.00%"},
        {"A", 1, 1, "A 100.0%"},         // a parent of one event divides by 1
        {"A", 3, 0, "A 300.0%"},         // and so does an empty one
        {"A", 1, 100, "A 1.0%"},         // exactly 1 takes one decimal
        {"A", 999, 100000, "A 1.00%"},   // 0.999 is below 1 before rounding
        {"A", 0, 2000, "A 0.00%"},
        {"A", 2000, 2000, "A 100.0%"},
        {"A", 5, -7, "A 500.0%"},
        {"A", kMax, kMax, "A 100.0%"},
        {"リンパ球", 250, 2000, "リンパ球 12.5%"},
        {"", 1, 4, " 25.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GateLabelLayout::labelText(c.name, c.count, c.total), c.expected) << c.count << "/" << c.total;
}

// Data 0 to 100 spans the plot, so 25 maps to the fraction 0.25.
PlotAxis linearAxis() {
    PlotAxis axis;
    axis.toDisp = [](double v) { return v / 100; };
    axis.toData = [](double f) { return f * 100; };
    return axis;
}

// Four decades, 1 to 10000, span the plot, so 100 maps to 0.5. A negative value gives NaN, which
// is how the anchor table gets a value with no place on the plot.
PlotAxis logAxis() {
    PlotAxis axis;
    axis.toDisp = [](double v) { return std::log10(v) / 4; };
    axis.toData = [](double f) { return std::pow(10, f * 4); };
    return axis;
}

// One gate per case, on no channel pair in particular.
GateObj gate(const char* type, const GateGeom& geom) { return testsupport::gate("g1", type, 0, std::nullopt, geom); }

// No vertex count or vertex length is enforced, so the cases can pass an empty list or a vertex of
// one number.
GateGeom polygon(std::vector<std::vector<double>> points) {
    GateGeom g;
    g.poly = std::move(points);
    return g;
}

GateGeom split(std::optional<double> c, std::optional<std::string> side) {
    GateGeom g;
    g.c = c;
    g.side = std::move(side);
    return g;
}

// Each parameter is optional so that a case can leave out a single field. Without ry there is no
// anchor, while a missing angle is treated as upright.
GateGeom ellipse(std::optional<double> cx, std::optional<double> cy, std::optional<double> rx,
                 std::optional<double> ry, std::optional<double> angle) {
    GateGeom g;
    g.cx = cx;
    g.cy = cy;
    g.rx = rx;
    g.ry = ry;
    g.angle = angle;
    return g;
}

// Corner anchors follow x = 10 + 200 * fx + 2 and y = 20 + 100 * (1 - fy) - 1, so x0 25 gives 62
// and y1 60 gives 59. With no y axis, y is the plot's top less 1. Range and bisector labels hang 2
// pixels below the top, at 22, and a lower half goes 20 further down to 42, which keeps the labels
// of both halves apart.
TEST(GateLabelLayout, AnchorCoordinate) {
    const CGRect plot(10, 20, 200, 100);
    const PlotAxis lin = linearAxis();
    const PlotAxis log = logAxis();
    struct Case {
        const char* label;
        GateObj gate;
        const PlotAxis* xAxis;
        const PlotAxis* yAxis;
        std::optional<Anchor> expected;
    } cases[] = {
        {"rect corner", gate("rect", box(25, 80, 10, 60)), &lin, &lin, Anchor{{62, 59}, true}},
        {"quad corner", gate("quad", box(25, 1e12, 10, 60)), &lin, &lin, Anchor{{62, 59}, true}},
        {"rect needs no y0 or x1", gate("rect", box(25, {}, {}, 60)), &lin, &lin, Anchor{{62, 59}, true}},
        {"rect without y1", gate("rect", box(25, 80, 10, {})), &lin, &lin, std::nullopt},
        {"rect without x0", gate("rect", box({}, 80, 10, 60)), &lin, &lin, std::nullopt},
        {"rect on a histogram", gate("rect", box(25, 80, 10, 60)), &lin, nullptr, Anchor{{62, 19}, true}},
        {"poly first vertex", gate("poly", polygon({{50, 50}, {90, 10}, {10, 10}})), &lin, &lin,
         Anchor{{112, 69}, true}},
        {"freehand first vertex", gate("freehand", polygon({{50, 50}, {90, 10}})), &lin, nullptr,
         Anchor{{112, 19}, true}},
        {"poly without vertices", gate("poly", polygon({})), &lin, &lin, std::nullopt},
        {"poly unset", gate("poly", GateGeom{}), &lin, &lin, std::nullopt},
        {"poly short first vertex", gate("poly", polygon({{50}, {90, 10}})), &lin, &lin, std::nullopt},
        {"range needs only x0", gate("range", box(10, {}, {}, {})), &lin, nullptr, Anchor{{32, 22}, false}},
        {"range without x0", gate("range", box({}, 40, {}, {})), &lin, nullptr, std::nullopt},
        {"bisector upper half", gate("bisector", split(50, "hi")), &lin, nullptr, Anchor{{112, 22}, false}},
        {"bisector without side", gate("bisector", split(50, std::nullopt)), &lin, nullptr,
         Anchor{{112, 22}, false}},
        {"bisector lower half", gate("bisector", split(50, "lo")), &lin, nullptr, Anchor{{112, 42}, false}},
        {"bisector side is case-sensitive", gate("bisector", split(50, "LO")), &lin, nullptr,
         Anchor{{112, 22}, false}},
        {"bisector without split", gate("bisector", split(std::nullopt, "lo")), &lin, nullptr, std::nullopt},
        {"ellipse needs all four", gate("ellipse", ellipse(0.5, 0.5, 0.2, std::nullopt, 0)), &lin, &lin,
         std::nullopt},
        {"other kind", gate("weird", box(25, 80, 10, 60)), &lin, &lin, std::nullopt},
        {"axis cannot map the value", gate("rect", box(-5, 80, 10, 60)), &log, &log, std::nullopt},
        {"log axis", gate("rect", box(100, 1000, 10, 1000)), &log, &log, Anchor{{112, 44}, true}},
    };
    for (const Case& c : cases) {
        const auto got = GateLabelLayout::anchorCoordinate(c.gate, *c.xAxis, c.yAxis, plot);
        // Presence is settled with ASSERT because the lines below read both optionals. A mismatch
        // ends the whole test, not just this case.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.label;
        if (!got) continue;
        EXPECT_NEAR(got->point.x, c.expected->point.x, 1e-9) << c.label;
        EXPECT_NEAR(got->point.y, c.expected->point.y, 1e-9) << c.label;
        EXPECT_EQ(got->above, c.expected->above) << c.label;
    }
}

// At a quarter turn rx becomes the half-height: y = 20 + 50 - 0.2 * 100 - 1 = 49, against 59 for
// the upright one with ry 0.1. x stays on the centre, 10 + 0.5 * 200 = 110, without the 2 pixels
// that corner anchors get.
TEST(GateLabelLayout, EllipseAnchorsAtItsTopWithoutInset) {
    const CGRect plot(10, 20, 200, 100);
    const PlotAxis lin = linearAxis();
    struct Case {
        const char* label;
        GateGeom geom;
        CGPoint expected;
    } cases[] = {
        // Display-space values: the axes are not applied to them.
        {"upright", ellipse(0.5, 0.5, 0.2, 0.1, std::nullopt), {110, 59}},
        {"turned a quarter", ellipse(0.5, 0.5, 0.2, 0.1, std::numbers::pi / 2), {110, 49}},
        {"off-centre", ellipse(0.25, 0.75, 0.1, 0.2, 0), {60, 24}},
    };
    for (const Case& c : cases) {
        const auto got = GateLabelLayout::anchorCoordinate(gate("ellipse", c.geom), lin, &lin, plot);
        ASSERT_TRUE(got) << c.label;
        EXPECT_NEAR(got->point.x, c.expected.x, 1e-9) << c.label;
        EXPECT_NEAR(got->point.y, c.expected.y, 1e-9) << c.label;
        EXPECT_TRUE(got->above) << c.label;
    }

    // Nothing that cannot be drawn: a radius beyond any size, an unusable plot,
    // an axis without a mapping.
    EXPECT_FALSE(GateLabelLayout::anchorCoordinate(
        gate("ellipse", ellipse(0.5, 0.5, 0.2, std::numeric_limits<double>::infinity(), 0)), lin, &lin, plot));
    EXPECT_FALSE(GateLabelLayout::anchorCoordinate(gate("rect", box(25, 80, 10, 60)), lin, &lin,
                                                   CGRect(10, 20, 0, 100)));
    // The x axis has no fallback: without its mapping there is no anchor at all.
    EXPECT_FALSE(GateLabelLayout::anchorCoordinate(gate("rect", box(25, 80, 10, 60)), PlotAxis{}, &lin, plot));
    // A y axis without a mapping stands for none.
    const PlotAxis unmapped;
    const auto noY = GateLabelLayout::anchorCoordinate(gate("rect", box(25, 80, 10, 60)), lin, &unmapped, plot);
    ASSERT_TRUE(noY);
    // The plot's top, 20, less 1, just as with a null y axis.
    EXPECT_EQ(noY->point.y, 19);
}

// A label above its anchor starts one height higher, 60 - 12 = 48, and one below starts at the
// anchor. A start over the top edge is lowered to it, so 25 - 12 = 13 becomes 20. x is pulled left
// until the label ends at 210, but the left edge has the last word: 210 - 300 = -90 becomes 10.
TEST(GateLabelLayout, LabelOrigin) {
    const CGRect plot(10, 20, 200, 100);
    struct Case {
        const char* label;
        CGPoint anchor;
        bool above;
        double width, height;
        CGPoint expected;
    } cases[] = {
        {"above its anchor", {50, 60}, true, 40, 12, {50, 48}},
        {"near the top starts at the top", {50, 25}, true, 40, 12, {50, 20}},
        {"hanging below", {50, 22}, false, 40, 12, {50, 22}},
        {"pushed in from the right", {190, 60}, true, 40, 12, {170, 48}},
        {"wider than the plot starts at its left", {50, 60}, true, 300, 12, {10, 48}},
        {"left of the plot", {0, 60}, false, 40, 12, {10, 60}},
    };
    for (const Case& c : cases) {
        const CGPoint got = GateLabelLayout::labelOrigin(c.anchor, c.above, c.width, c.height, plot);
        EXPECT_EQ(got.x, c.expected.x) << c.label;
        EXPECT_EQ(got.y, c.expected.y) << c.label;
    }
}

}  // namespace
