/*
 * Checks how gate labels are placed around a plot: geometry numbers become an anchor in pixels,
 * anchors become name labels and statistics blocks, and these join the whole label list. Geometry
 * arrives as JSON, where a bound of 1e10 or more in magnitude counts as open and gives way to a
 * numeric opposite bound. Statistics blocks take one of three routes: at the gate if it has an
 * offset, in columns above the plot area, or in the area's corners for quadrants. A position in
 * the item's lp map, keyed by role, replaces the computed one.
 */
#include "VeziDova/plot/GateLabelPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Builders.h"

namespace {

using testsupport::gate;

using PlotLabels::GateStatInput;
using PlotLabels::Label;

// A linear axis 0 … span: on a plot area of the same extent every data unit
// is one pixel, so the expected positions below are exact.
PlotAxis linearAxis(double span) { return PlotAxis::make("linear", {{"linMin", 0}, {"linMax", span}}, span); }

// Builds a gate geometry from key and value pairs. Values may be of the wrong JSON type on
// purpose, such as the string "500", to test how the readers treat them.
JSONObject geom(std::initializer_list<std::pair<const char*, JSONValue>> entries) {
    JSONObject o;
    for (const auto& [k, v] : entries) o.set(k, v);
    return o;
}

// Builds an array of number arrays. Points may have any length, so short and overlong vertices can
// be tested too.
JSONValue points(std::initializer_list<std::vector<double>> list) {
    JSONValue::Array out;
    for (const auto& p : list) {
        JSONValue::Array point;
        for (double v : p) point.emplace_back(v);
        out.emplace_back(std::move(point));
    }
    return JSONValue(std::move(out));
}

// The plot area (60, 8, 1024, 1024) with axes 0 … 1024: X(v) = 60 + v and
// Y(v) = 1032 - v.
struct BigArea {
    // Area and axes have the same extent, so fractions are multiples of 1/1024, exact in binary
    // for whole data values. That is why many tests can compare with EXPECT_EQ.
    static constexpr double ox = 60, oy = 8, pw = 1024, ph = 1024;
    PlotAxis tx = linearAxis(1024);
    std::optional<PlotAxis> ty = linearAxis(1024);

    // buildLabels is given no plot area, so the item's size has to lead to the one above: 1094 is
    // 60 + 1024 + 10 and 1084 is 8 + 1024 + 52. Changing either number shifts the positions
    // checked in the build test.
    static PlotItem item() {
        PlotItem item;
        item.w = 1094;
        item.h = 1084;
        item.freeAspect = true;
        item.xChan = 0;
        item.yChan = 1;
        return item;
    }
    // Passing withY as false stands for a histogram, which has no y axis.
    CGPoint anchor(const std::string& type, const JSONObject& g, bool withY = true) const {
        return PlotLabels::gateAnchor(type, g, ox, oy, pw, ph, tx, withY ? ty : std::nullopt);
    }
};

// A rectangle input whose name label anchors at (62 + x0, 1020 - y1) on BigArea.
GateStatInput rectInput(const std::string& id, double x0, double y1, std::vector<std::string> lines) {
    // x1 and y0 do not affect the anchor as long as x0 and y1 stay below 1e10, so callers choose
    // the anchor with two numbers alone.
    GateStatInput in;
    in.gid = id;
    in.gate = gate(id, "rect");
    in.geom = geom({{"x0", x0}, {"x1", x0 + 10}, {"y0", 0.0}, {"y1", y1}});
    in.lines = std::move(lines);
    return in;
}

// Each quadrant has its divider at 500 on both axes and an open edge at 1e12 or -1e12 on the outer
// sides. The open edges are what tell the corners apart: a left one has an open x0, a top one an
// open y1.
GateStatInput quadInput(const std::string& id, bool right, bool bottom, std::vector<std::string> lines) {
    GateStatInput in;
    in.gid = id;
    in.gate = gate(id, "quad");
    in.geom = geom({{"x0", right ? 500.0 : -1e12},
                    {"x1", right ? 1e12 : 500.0},
                    {"y0", bottom ? -1e12 : 500.0},
                    {"y1", bottom ? 500.0 : 1e12}});
    in.lines = std::move(lines);
    return in;
}

// The pointer aims into the caller's vector, so it holds only while that vector is alive and
// unchanged. A null result means no label has the role.
const Label* find(const std::vector<Label>& labels, const std::string& role) {
    for (const Label& l : labels)
        if (l.role == role) return &l;
    return nullptr;
}

// Keeps the output order, so a single comparison checks both which labels exist and how they are
// sequenced.
std::vector<std::string> roles(const std::vector<Label>& labels) {
    std::vector<std::string> out;
    for (const Label& l : labels) out.push_back(l.role);
    return out;
}

// The first key wins while its magnitude is below 1e10: 9.99e9 is kept, but 1e10 gives way to 500.
// If the second key is missing or not a number, the open value itself is returned. A first value
// that is missing or a string reads as 0, and since 0 is not open, the second key is not
// consulted.
TEST(GateLabelPlacementGeom, GeomNumberTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        JSONObject g;
        double expected;
    };
    const Case cases[] = {
        {geom({{"x0", -1e12}, {"x1", 500.0}}), 500},
        {geom({{"x0", 300.0}, {"x1", 500.0}}), 300},
        {geom({{"x0", 9.99e9}, {"x1", 500.0}}), 9.99e9},
        {geom({{"x0", 1e10}, {"x1", 500.0}}), 500},
        {geom({{"x0", 1e12}}), 1e12},
        {geom({{"x0", 1e12}, {"x1", "500"}}), 1e12},
        {geom({{"x0", "300"}, {"x1", 500.0}}), 0},
        {geom({}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlotLabels::geomNumber(c.g, "x0", "x1"), c.expected);
    // NaN passes through unchanged, so callers have to deal with it; the anchor code does so by
    // falling back to the corner.
    EXPECT_TRUE(std::isnan(PlotLabels::geomNumber(geom({{"x0", nan}}), "x0", "x1")));
}

// Corner anchors sit 2 pixels right and 12 up: x0 100 and y1 600 give (160 + 2, 432 - 12).
// Ellipses take their centre x without the 2, and "disp" values are fractions of the area: 8 + (1
// - 0.75) * 1024 - 12 = 252. The empty ellipse lands on 1019, so a missing ry acts as 1. Gates
// without a usable vertex or of an unknown type go to the area's corner plus 4, (64, 12).
TEST(GateLabelPlacementAnchor, AnchorTable) {
    const BigArea a;
    struct Case {
        std::string type;
        JSONObject g;
        CGPoint expected;
    };
    const Case cases[] = {
        {"rect", geom({{"x0", -1e12}, {"x1", 500.0}, {"y0", 100.0}, {"y1", 600.0}}), {562, 420}},
        {"rect", geom({{"x0", 100.0}, {"x1", 200.0}, {"y0", 100.0}, {"y1", 1e12}}), {162, 920}},
        {"ellipse", geom({{"cx", 0.5}, {"cy", 0.5}, {"ry", 0.25}, {"space", "disp"}}), {572, 252}},
        {"ellipse", geom({{"cx", 100.0}, {"cy", 200.0}, {"ry", 50.0}}), {160, 770}},
        {"ellipse", geom({{"cx", 100.0}, {"cy", 200.0}, {"ry", 50.0}, {"space", "data"}}), {160, 770}},
        {"ellipse", geom({}), {60, 1019}},
        {"poly", geom({{"poly", points({{100, 900}, {200, 300}})}}), {162, 120}},
        {"freehand", geom({{"poly", points({{100, 900, 7}})}}), {162, 120}},
        {"poly", geom({{"poly", points({})}}), {64, 12}},
        {"poly", geom({{"poly", points({{5}})}}), {64, 12}},
        {"poly", geom({{"poly", JSONValue(JSONValue::Array{JSONValue(JSONValue::Array{"1", "2"})})}}), {64, 12}},
        {"poly", geom({{"poly", "none"}}), {64, 12}},
        {"freehand", geom({}), {64, 12}},
        {"range", geom({{"x0", 200.0}, {"x1", 400.0}}), {262, 10}},
        {"range", geom({{"x0", -1e12}, {"x1", 400.0}}), {462, 10}},
        {"bisector", geom({{"c", 500.0}, {"side", "hi"}}), {562, 10}},
        {"bisector", geom({}), {62, 10}},
        {"blob", geom({{"x0", 1.0}}), {64, 12}},
    };
    for (const Case& c : cases) {
        const CGPoint p = a.anchor(c.type, c.g);
        EXPECT_EQ(p.x, c.expected.x) << c.type;
        EXPECT_EQ(p.y, c.expected.y) << c.type;
    }
}

// For each quadrant one bound per axis is open and the other is 500, so the fallback in geomNumber
// leads all four to the same point. Their name labels therefore coincide unless an offset or an
// override moves them.
TEST(GateLabelPlacementAnchor, QuadrantsShareTheCrossingOfTheirDividers) {
    const BigArea a;
    for (bool right : {false, true}) {
        for (bool bottom : {false, true}) {
            const CGPoint p = a.anchor("quad", quadInput("q", right, bottom, {}).geom);
            EXPECT_EQ(p.x, 562);  // X(500) + 2
            EXPECT_EQ(p.y, 520);  // Y(500) - 12
        }
    }
}

TEST(GateLabelPlacementAnchor, OnASmallPlotArea) {
    // Plot area (60, 8, 200, 200).
    const PlotAxis tx = linearAxis(1000);
    // Display-space values bypass the 0 to 1000 axis: x = 60 + 0.5 * 200 = 160 and y = 8 + (1 -
    // 0.7) * 200 - 12 = 56.
    const CGPoint e = PlotLabels::gateAnchor("ellipse",
                                             geom({{"cx", 0.5}, {"cy", 0.5}, {"ry", 0.2}, {"space", "disp"}}), 60, 8,
                                             200, 200, tx, tx);
    EXPECT_DOUBLE_EQ(e.x, 160);
    EXPECT_DOUBLE_EQ(e.y, 56);
    // A histogram's range gate: 2 pixels below the top, 2 right of its left bound.
    const CGPoint r =
        PlotLabels::gateAnchor("range", geom({{"x0", 250.0}, {"x1", 600.0}}), 60, 8, 200, 200, tx, std::nullopt);
    // 250 of 1000 is a quarter of the 200-pixel width: 60 + 50 + 2 = 112.
    EXPECT_DOUBLE_EQ(r.x, 112);
    EXPECT_EQ(r.y, 10);
}

TEST(GateLabelPlacementAnchor, WithoutAYAxisHeightsAreThePlotAreaTop) {
    const BigArea a;
    const CGPoint p = a.anchor("rect", geom({{"x0", 100.0}, {"y1", 600.0}}), false);
    EXPECT_EQ(p.x, 162);
    // The area's top, 8, less the usual 12. The result may lie above the area; it is not clamped.
    EXPECT_EQ(p.y, -4);
}

TEST(GateLabelPlacementAnchor, UnmappableValuesFallBackToTheCorner) {
    const BigArea a;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The loop demands only finite coordinates, because the three inputs need not all fail in the
    // same way. The exact corner is checked for NaN below.
    for (const JSONObject& g : {geom({{"x0", nan}, {"y1", 600.0}}), geom({{"x0", 100.0}, {"y1", inf}}),
                                geom({{"x0", 1e308}, {"x1", 1e308}, {"y1", 600.0}})}) {
        const CGPoint p = a.anchor("rect", g);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    const CGPoint p = a.anchor("rect", geom({{"x0", nan}, {"y1", 600.0}}));
    EXPECT_EQ(p.x, 64);
    EXPECT_EQ(p.y, 12);
    // An axis object that was never made maps nothing.
    const CGPoint q = PlotLabels::gateAnchor("rect", geom({{"x0", 1.0}}), 60, 8, 100, 100, PlotAxis{}, PlotAxis{});
    EXPECT_EQ(q.x, 64);
    EXPECT_EQ(q.y, 12);
}

// The key of a gate is its link id if it has one, else its own id; it names the role and finds the
// style override. An override colour beats the gate's colour, and "#e11" is used when neither is
// set. Offsets add to the anchor, while an lp position replaces it.
TEST(GateLabelPlacementNames, NameLabelsColourOffsetsAndOverrides) {
    const BigArea a;
    PlotItem item = BigArea::item();
    item.statFont = 10;
    // The second entry has no colour, so g2 must keep its own "#123456" although an override
    // exists for it.
    item.gateStyle = std::map<std::string, GateStyleOverride>{{"L1", GateStyleOverride{"#00ff00", 3.0}},
                                                              {"g2", GateStyleOverride{std::nullopt, 3.0}}};
    item.lp = std::map<std::string, LabelPos>{{"gname_g4", LabelPos{1, 2}}};

    // Its style is stored under L1, not g1, so the green colour shows that the lookup goes by link
    // id.
    GateObj linked = gate("g1", "rect");
    linked.linkId = "L1";
    linked.color = "#0000ff";
    linked.name = "Lymphs";
    GateObj plain = gate("g2", "rect");
    plain.color = "#123456";
    plain.annoOffsetX = 5;
    plain.annoOffsetY = -7.5;
    GateObj bare = gate("g3", "rect");
    GateObj moved = gate("g4", "rect");

    const JSONObject g = geom({{"x0", 100.0}, {"y1", 600.0}});  // anchor (162, 420)
    const Label l1 = PlotLabels::gateNameLabel(item, "g1", linked, g, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    EXPECT_EQ(l1, (Label{"gname_L1", "Lymphs", 162, 420, 0, 10, "#00ff00", true, false}));
    // The offsets (5, -7.5) are added to (162, 420), giving (167, 412.5). A gate without a name
    // still gets a label, with empty text.
    const Label l2 = PlotLabels::gateNameLabel(item, "g2", plain, g, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    EXPECT_EQ(l2, (Label{"gname_g2", "", 167, 412.5, 0, 10, "#123456", true, false}));
    const Label l3 = PlotLabels::gateNameLabel(item, "g3", bare, g, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    EXPECT_EQ(l3.color, "#e11");
    EXPECT_EQ(l3.text, "");
    const Label l4 = PlotLabels::gateNameLabel(item, "g4", moved, g, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    // The lp position is absolute: the anchor (162, 420) plays no part in the result.
    EXPECT_EQ(l4.x, 1);
    EXPECT_EQ(l4.y, 2);
}

// The block's height is the line count times the line pitch, and its bottom stays 5 pixels above
// the area, so more lines push its start upwards: 8 - 5 - 2 * 15 = -27. With no statFont set the
// size is 9 points, which is 12 pixels, or 15 with the line spacing.
TEST(GateLabelPlacementAll, WholePopulationBlock) {
    PlotItem item = BigArea::item();
    const std::vector<std::string> two = {"100.0%", "MFI FL1-A  120"};
    const auto label = PlotLabels::allStatsLabel(item, two, 60, 8);
    ASSERT_TRUE(label);
    // Two 15-pixel lines ending 5 pixels above the plot area.
    EXPECT_EQ(*label, (Label{"gstat_all", "100.0%\nMFI FL1-A  120", 64, -27, 0, 9, "#111111", false, true}));

    // A 4.2-point line is 7 pixels; the rounding residue of the pitch
    // (7.000000000000001) must not round the block up to 8.
    item.statFont = 4.2;
    const std::vector<std::string> three = {"a", "b", "c"};
    EXPECT_EQ(PlotLabels::allStatsLabel(item, std::span(three).first(1), 60, 8)->y, 8 - 5 - 7);
    EXPECT_EQ(PlotLabels::allStatsLabel(item, three, 60, 8)->y, 8 - 5 - 21);

    // With no lines there is no label at all, rather than an empty box.
    EXPECT_FALSE(PlotLabels::allStatsLabel(item, std::vector<std::string>{}, 60, 8));
    item.lp = std::map<std::string, LabelPos>{{"gstat_all", LabelPos{3, 4}}};
    EXPECT_EQ(PlotLabels::allStatsLabel(item, two, 60, 8)->x, 3);
}

// The width is 8 plus 0.62 of the font's pixel size for each character of the longest line, with
// pixels being 4/3 of the points. Five characters at 9 points give 8 + 0.62 * 12 * 5 = 45.2.
// Characters are counted, not bytes: "Médiane" counts as 7 although UTF-8 needs 8 bytes for it.
TEST(GateLabelPlacementWidth, StatBlockWidthTable) {
    struct Case {
        std::vector<std::string> lines;
        double fontPt;
        double width;
    };
    const Case cases[] = {
        {{}, 9, 8},
        {{""}, 9, 8},
        {{"50.0%"}, 9, 8 + 0.62 * 12 * 5},
        {{"50.0%", "MFI FL1-A  120"}, 9, 8 + 0.62 * 12 * 14},
        {{"Médiane"}, 12, 8 + 0.62 * 16 * 7},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PlotLabels::statBlockWidth(c.lines, c.fontPt), c.width);
}

// A gate joins a column if its anchor is less than 10 pixels from the anchor that opened it.
// Within a column the blocks are stacked upwards by anchor height, with 2 pixels below each one.
TEST(GateLabelPlacementColumns, NearAnchorsShareAColumnFarOnesDoNot) {
    const BigArea a;
    const PlotItem item = BigArea::item();
    // Anchors 9.9 pixels apart: one column at the first gate's x, the lower
    // gate's block (A, anchored at y 520) nearest the plot area.
    {
        // B comes first in the input, so the column stands at B's x, 62 + 109.9 = 171.9, even
        // though A lies further left. The stacking order is separate: A is anchored at y 520 and B
        // at 320, so A takes the lowest place.
        const std::vector<GateStatInput> in = {rectInput("B", 109.9, 700, {"1"}), rectInput("A", 100, 500, {"2"})};
        const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
        ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_A", "gstat_B"}));
        EXPECT_DOUBLE_EQ(labels[0].x, 171.9);
        EXPECT_DOUBLE_EQ(labels[1].x, 171.9);
        EXPECT_EQ(labels[0].y, 8 - 2 - 15);
        EXPECT_EQ(labels[1].y, 8 - 2 - 15 - 2 - 15);
    }
    // 10 pixels apart: two columns; the second is pushed clear of the first.
    {
        const std::vector<GateStatInput> in = {rectInput("A", 100, 500, {"50.0%"}), rectInput("B", 110, 700, {"1"})};
        const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].x, 162);
        EXPECT_EQ(labels[0].y, 8 - 17);
        // B's own anchor is at 172, but A's block covers 162 to 207.2. With a gap of 4 the second
        // column starts at 211.2.
        EXPECT_DOUBLE_EQ(labels[1].x, 162 + (8 + 0.62 * 12 * 5) + 4);
        EXPECT_EQ(labels[1].y, 8 - 17);
    }
}

// Three 15-pixel lines and the 2-pixel gap make 47, so the second block starts at 8 - 2 * 47. B,
// with the lower y1, has the anchor further down and so lies nearest the area.
TEST(GateLabelPlacementColumns, ThreeLineBlocksStackAboveThePlotArea) {
    const BigArea a;
    const PlotItem item = BigArea::item();
    const std::vector<std::string> three = {"10.0%", "MFI X  5", "Mode X  7"};
    const std::vector<GateStatInput> in = {rectInput("A", 100, 500, three), rectInput("B", 100, 300, three)};
    const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_B", "gstat_A"}));
    EXPECT_EQ(labels[0].y, 8 - 47);
    EXPECT_EQ(labels[1].y, 8 - 94);
    EXPECT_EQ(labels[0].text, "10.0%\nMFI X  5\nMode X  7");
    EXPECT_EQ(labels[0].fontPt, 9);
    EXPECT_EQ(labels[0].color, "#111111");
    EXPECT_TRUE(labels[0].box);
    EXPECT_FALSE(labels[0].bold);
}

// Columns are handled from left to right, each starting at its own anchor or 4 pixels after the
// end of the previous one, whichever is further right. A push therefore carries on to later
// columns.
TEST(GateLabelPlacementColumns, SpreadPushesColumnsInTurn) {
    const BigArea a;
    PlotItem item = BigArea::item();
    // Ten-character lines at a size that makes a block 80 pixels wide.
    const std::vector<std::string> wide = {"0123456789"};
    // The width formula solved for the font size: 80 - 8 leaves 72 pixels for ten characters of
    // 0.62 each, and 0.75 turns pixels into points.
    item.statFont = 72.0 / 0.62 / 10 * 0.75;
    ASSERT_NEAR(PlotLabels::statBlockWidth(wide, *item.statFont), 80, 1e-9);
    // Anchors at 100, 150 and 200, given out of order.
    const std::vector<GateStatInput> in = {rectInput("C", 138, 500, wide), rectInput("A", 38, 500, wide),
                                           rectInput("B", 88, 500, wide)};
    const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_A", "gstat_B", "gstat_C"}));
    EXPECT_EQ(labels[0].x, 100);
    // 100 + 80 + 4 = 184. The third column is measured from this moved position, 184 + 84 = 268,
    // not from B's anchor at 150.
    EXPECT_NEAR(labels[1].x, 184, 1e-9);
    EXPECT_NEAR(labels[2].x, 268, 1e-9);

    // A column far enough to the right stays at its anchor.
    const std::vector<GateStatInput> apart = {rectInput("A", 38, 500, wide), rectInput("B", 238, 500, wide)};
    const auto spread = PlotLabels::gateStatLabels(item, apart, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    // The first block ends at 180, so 300 is already clear of it and nothing moves.
    EXPECT_EQ(spread[1].x, 300);
}

// Quadrant blocks keep 4 pixels from the area's edges, whatever their anchors are. The output
// order is top left, top right, bottom left, bottom right, which the shuffled input makes visible.
TEST(GateLabelPlacementQuadrants, CornerPlacementOnTheSmallArea) {
    // Plot area (60, 8, 200, 200).
    PlotItem item;
    item.w = 270;
    item.h = 260;
    item.freeAspect = true;
    const PlotAxis tx = linearAxis(1000);
    const std::vector<std::string> one = {"25.0%"};
    const std::vector<std::string> two = {"25.0%", "MFI X  5"};
    const std::vector<GateStatInput> in = {quadInput("BR", true, true, two), quadInput("TL", false, false, one),
                                           quadInput("BL", false, true, one), quadInput("TR", true, false, two)};
    const auto labels = PlotLabels::gateStatLabels(item, in, 60, 8, 200, 200, tx, tx);
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_TL", "gstat_TR", "gstat_BL", "gstat_BR"}));
    // Right-hand blocks are aligned by their right edge, 260 - 4 = 256, so their x depends on the
    // width. The longer of the two lines has 8 characters, giving 67.52.
    const double w2 = PlotLabels::statBlockWidth(two, 9);
    EXPECT_EQ(labels[0].x, 64);
    EXPECT_EQ(labels[0].y, 12);
    EXPECT_DOUBLE_EQ(labels[1].x, 256 - w2);
    EXPECT_EQ(labels[1].y, 12);
    EXPECT_EQ(labels[2].x, 64);
    EXPECT_EQ(labels[2].y, 204 - 15);
    EXPECT_DOUBLE_EQ(labels[3].x, 256 - w2);
    EXPECT_EQ(labels[3].y, 174);  // a 30-pixel block ending 4 above the bottom
}

// The first block given for a corner lies nearest its edge and the next ones move inwards with a
// gap of 2. At the top this runs downwards, 12 then 12 + 30 + 2 = 44; at the bottom upwards, where
// each block subtracts its own height: 1013, then 1013 - 2 - 30 = 981.
TEST(GateLabelPlacementQuadrants, BlocksOfOneCornerStackInInputOrder) {
    const BigArea a;
    const PlotItem item = BigArea::item();
    const std::vector<std::string> one = {"1"};
    const std::vector<std::string> two = {"1", "2"};
    const std::vector<GateStatInput> in = {quadInput("T1", false, false, two), quadInput("B1", false, true, one),
                                           quadInput("T2", false, false, one), quadInput("B2", false, true, two)};
    const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_T1", "gstat_T2", "gstat_B1", "gstat_B2"}));
    EXPECT_EQ(labels[0].y, 12);
    EXPECT_EQ(labels[1].y, 12 + 30 + 2);
    EXPECT_EQ(labels[2].y, 1028 - 15);
    EXPECT_EQ(labels[3].y, 1028 - 15 - 2 - 30);
}

TEST(GateLabelPlacementQuadrants, MissingBoundsCountAsClosedEdges) {
    const BigArea a;
    const PlotItem item = BigArea::item();
    GateStatInput q = quadInput("Q", false, false, {"1"});
    q.geom = geom({});  // x0 and y1 read as 0: right and bottom
    const auto labels =
        PlotLabels::gateStatLabels(item, std::vector<GateStatInput>{q}, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(labels.size(), 1u);
    // The right edge 1084 less 4, less the width of a one-character block, 15.44.
    EXPECT_DOUBLE_EQ(labels[0].x, 60 + 1024 - 4 - PlotLabels::statBlockWidth(q.lines, 9));
    EXPECT_EQ(labels[0].y, 1028 - 15);
}

// Either offset alone takes a block out of the columns and puts its start at the anchor plus the
// offset; the unset one counts as 0.
TEST(GateLabelPlacementOffsets, MovedBlocksStayWithTheirGate) {
    const BigArea a;
    PlotItem item = BigArea::item();
    GateStatInput in = rectInput("A", 100, 500, {"1"});  // anchor (162, 520)
    in.gate.annoOffsetY = 30;
    std::vector<GateStatInput> inputs = {in};
    auto labels = PlotLabels::gateStatLabels(item, inputs, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].x, 162);
    // 520 + 30. In a column the block would have started above the area, at 8 - 17.
    EXPECT_EQ(labels[0].y, 550);

    // Under a name label the block starts one line lower.
    item.showGateNames = true;
    labels = PlotLabels::gateStatLabels(item, inputs, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    EXPECT_EQ(labels[0].y, 565);

    // With only the x offset left, the block still stays at its gate: 162 - 12 = 150, and 520 plus
    // the 15-pixel name line gives 535.
    inputs[0].gate.annoOffsetY.reset();
    inputs[0].gate.annoOffsetX = -12;
    labels = PlotLabels::gateStatLabels(item, inputs, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    EXPECT_EQ(labels[0].x, 150);
    EXPECT_EQ(labels[0].y, 535);
}

// The output comes in three groups, blocks with an offset first, then columns, then corners,
// regardless of the input order: M is given last and comes out first. E has no lines and yields no
// label.
TEST(GateLabelPlacementOrder, OffsetThenColumnsThenCornersAndOverridesEverywhere) {
    const BigArea a;
    PlotItem item = BigArea::item();
    GateStatInput moved = rectInput("M", 100, 500, {"1"});
    moved.gate.annoOffsetX = 1;
    moved.gate.linkId = "link";
    const std::vector<GateStatInput> in = {quadInput("Q", true, false, {"1"}), rectInput("R", 300, 500, {"1"}),
                                           rectInput("E", 400, 500, {}), moved};
    auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"gstat_link", "gstat_R", "gstat_Q"}));

    // One override for each route, so a path that skipped the lp lookup would fail here. M is
    // found under its link id, not under its gate id.
    item.lp = std::map<std::string, LabelPos>{
        {"gstat_link", LabelPos{1, 2}}, {"gstat_R", LabelPos{3, 4}}, {"gstat_Q", LabelPos{5, 6}}};
    labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].x, 1);
    EXPECT_EQ(labels[0].y, 2);
    EXPECT_EQ(labels[1].x, 3);
    EXPECT_EQ(labels[1].y, 4);
    EXPECT_EQ(labels[2].x, 5);
    EXPECT_EQ(labels[2].y, 6);
}

TEST(GateLabelPlacementRobustness, HugeFontAndManyGatesGiveFinitePositions) {
    const BigArea a;
    PlotItem item = BigArea::item();
    // At this size two lines exceed the largest double, about 1.8e308, so a height or width
    // calculated without a limit would become infinite and spoil each position stacked on it.
    item.statFont = 1e308;
    std::vector<GateStatInput> in;
    for (int i = 0; i < 3000; ++i) {
        in.push_back(rectInput("g" + std::to_string(i), (i * 7) % 1000, (i * 13) % 1000, {"12.5%", "MFI X  1"}));
    }
    in.push_back(quadInput("q", true, true, {"1"}));
    const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    // Each input has at least one line, so each must produce exactly one label.
    EXPECT_EQ(labels.size(), in.size());
    for (const Label& l : labels) ASSERT_TRUE(std::isfinite(l.x) && std::isfinite(l.y)) << l.role;
}

// The distance is measured to the anchor that opened the column, not to the nearest neighbour.
// Neighbours are just 3 pixels apart, so the latter would chain all 2000 gates into a single
// column.
TEST(GateLabelPlacementColumns, EveryBlockOfManyGatesIsPlacedOnce) {
    const BigArea a;
    const PlotItem item = BigArea::item();
    std::vector<GateStatInput> in;
    // Anchors every 3 pixels: runs of gates snap to the column opened by the
    // first of them.
    for (int i = 0; i < 2000; ++i) in.push_back(rectInput("g" + std::to_string(i), i * 3.0, 500, {"1"}));
    const auto labels = PlotLabels::gateStatLabels(item, in, a.ox, a.oy, a.pw, a.ph, a.tx, a.ty);
    ASSERT_EQ(labels.size(), in.size());
    // Gates 0 … 3 (anchors 62 … 71) share the first column; gate 4 opens the next.
    EXPECT_EQ(find(labels, "gstat_g3")->x, 62);
    // All anchors share the same height, so ties keep their input order and g3 is the fourth block
    // up. g4 is 74 - 62 = 12 pixels from the first anchor, hence a new column that starts again at
    // the bottom.
    EXPECT_EQ(find(labels, "gstat_g3")->y, 8 - 4 * 17);
    EXPECT_EQ(find(labels, "gstat_g4")->y, 8 - 17);
    // Lower than any position, so the first column always passes the comparison.
    double previous = -1e300;
    for (const Label& l : labels) {
        if (l.y != 8 - 17) continue;  // the first block of each column
        // A strict increase shows that no two columns share an x and that they are emitted from
        // left to right.
        EXPECT_GT(l.x, previous);
        previous = l.x;
    }
}

// One inputs object is extended step by step, so each check depends on the ones before it. The
// axis and file labels come first, then gate names, then statistics.
TEST(GateLabelPlacementBuild, AssemblesTheWholeList) {
    std::vector<FCSChannel> channels(2);
    channels[0].name = "X";
    channels[1].name = "Y";
    const BigArea a;
    PlotItem item = BigArea::item();

    EXPECT_EQ(roles(PlotLabels::buildLabels(item, channels, "s.fcs", PlotLabels::noLabelInputs)),
              (std::vector<std::string>{"xlab", "ylab", "fname"}));

    PlotLabels::ResolvedLabelInputs inputs{a.tx, a.ty, {}, {}, std::nullopt};
    GateObj named = gate("g1", "rect");
    named.name = "One";
    inputs.gnameInputs.push_back({"g1", named, geom({{"x0", 100.0}, {"y1", 500.0}})});
    EXPECT_EQ(roles(PlotLabels::buildLabels(item, channels, "s.fcs", inputs)),
              (std::vector<std::string>{"xlab", "ylab", "fname", "gname_g1"}));

    // A list that is set but empty counts like no list: the label count stays at 4.
    inputs.allStatLines = std::vector<std::string>{};
    EXPECT_EQ(PlotLabels::buildLabels(item, channels, "s.fcs", inputs).size(), 4u);
    inputs.allStatLines = std::vector<std::string>{"100.0%"};
    const auto withAll = PlotLabels::buildLabels(item, channels, "s.fcs", inputs);
    ASSERT_EQ(withAll.size(), 5u);
    EXPECT_EQ(withAll[4].role, "gstat_all");
    EXPECT_EQ(withAll[4].y, 8 - 5 - 15);

    // Gate statistics take the place of the whole-population block.
    inputs.gstatInputs.push_back(rectInput("g1", 100, 500, {"50.0%"}));
    const auto withGate = PlotLabels::buildLabels(item, channels, "s.fcs", inputs);
    EXPECT_EQ(roles(withGate), (std::vector<std::string>{"xlab", "ylab", "fname", "gname_g1", "gstat_g1"}));
    // The anchor of x0 100 and y1 500 on the BigArea layout, which buildLabels has to reach from
    // the item's size alone.
    EXPECT_EQ(withGate[3].x, 162);
    EXPECT_EQ(withGate[3].y, 520);

    // No x channel: the gate labels stay, the axis and file labels go.
    item.xChan.reset();
    EXPECT_EQ(roles(PlotLabels::buildLabels(item, channels, "s.fcs", inputs)),
              (std::vector<std::string>{"gname_g1", "gstat_g1"}));
}

}  // namespace
