/*
 * Checks how gates on a plot turn into drawable outlines, hit-test results and line widths, by
 * comparing pixel coordinates worked out by hand. The tests share one fixture that holds two
 * linear channels, a fixed plot area, the gates by id and their order, and passes all of these to
 * the builder. A typical test adds gates, asks for the shapes as JSON and reads them back through
 * small accessors. The selection and line-width tests call the builder directly with a bare plot
 * item. Order matters throughout: it decides the sequence of shapes and which gate wins a tied
 * hit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "testsupport/Builders.h"

namespace {

using testsupport::box;
using testsupport::channel;
using testsupport::gate;

// Channels 0 "X" and 1 "Y" linear over 0 … 1000 on the plot area
// (60, 8, 200, 200): X(v) = 60 + v/5 and Y(v) = 208 − v/5.
struct Plot {
    std::vector<FCSChannel> channels = {channel("X", 1000), channel("Y", 1000)};
    PlotPayloadBuilder::AxisTransMap axisTrans = {{"X", "linear"}, {"Y", "linear"}};
    // Left empty because both channels are linear; their limits sit in lin.
    AxisParamMap biex, log;
    AxisParamMap lin = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};
    // Pixel y grows downwards, so the value 250 lies at x 60 + 50 = 110 and at y 208 − 50 = 158,
    // below the y of 750, which is 58.
    CGRect area{60, 8, 200, 200};
    PlotItem item;
    std::map<std::string, GateObj> gates;
    // The map sorts by id, so the sequence in which gates were added has to be kept here.
    std::vector<std::string> order;

    Plot() {
        item.xChan = 0;
        item.yChan = 1;
    }
    // The id is copied into order before g is moved from. Ids must be distinct: a repeated one
    // would be listed twice while the map kept the later gate.
    void add(GateObj g) {
        order.push_back(g.id);
        gates[g.id] = std::move(g);
    }
    // Empty when the builder finds no axis for the channel. shapes() and hit() dereference the x
    // axis unchecked, so channel 0 has to exist before either is called.
    std::optional<PlotAxis> axis(int64_t i) const {
        return PlotPayloadBuilder::axisForChannel(i, channels, axisTrans, biex, log, lin);
    }
    // The histogram flag drops the y axis from the call but leaves item as it is; a test that
    // wants a plot without a y channel must reset item.yChan itself.
    JSONValue::Array shapes(bool histogram = false, PlotPayloadBuilder::GroupFilter filter = std::nullopt) const {
        return PlotPayloadBuilder::gateShapes(item, gates, order, channels, axisTrans, biex, log, lin, area, *axis(0),
                                              histogram ? std::nullopt : axis(1), histogram, filter);
    }
    // Tests as a two-channel plot with both axes, whatever item says. The tolerance is in pixels,
    // like x and y.
    std::optional<PlotPayloadBuilder::GateHitResult> hit(double x, double y, double tolerance) const {
        return PlotPayloadBuilder::hitTestGate(item, gates, order, channels, axisTrans, biex, log, lin, area, *axis(0),
                                               axis(1), false, x, y, tolerance);
    }
};

// Returns the flat list x0, y0, x1, y1, …, so point k sits at indexes 2k and 2k + 1. The shape
// must be an object whose "pts" is an array of numbers, since nothing is checked on the way.
std::vector<double> points(const JSONValue& shape) {
    std::vector<double> out;
    for (const JSONValue& v : *shape.ifObject()->find("pts")->ifArray()) out.push_back(*v.ifNumber());
    return out;
}

bool closedFlag(const JSONValue& shape) { return *shape.ifObject()->find("closed")->ifBool(); }
std::string text(const JSONValue& shape, const char* key) { return *shape.ifObject()->find(key)->ifString(); }
double number(const JSONValue& shape, const char* key) { return *shape.ifObject()->find(key)->ifNumber(); }

// The size check has to come first because the loop indexes both lists. A failed ASSERT leaves
// this helper, not the calling test, which then carries on.
void expectPoints(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "value " << i;
}

// Varies one condition at a time around a matching gate. The gate's parent must equal the plot's
// population, with two absent values counting as equal. A group filter rejects a gate of another
// group but lets one without a group through. Histograms take range and bisector gates on the x
// channel and ignore the plot's y channel, while other plots need both channels to match, absent y
// included.
TEST(GateShapes, SelectionRule) {
    struct Case {
        const char* what;
        std::optional<std::string> gateParent;
        std::optional<int64_t> gateGroup;
        std::string type;
        int64_t xChan;
        std::optional<int64_t> yChan;
        std::optional<std::string> popId;
        std::optional<int64_t> plotY;
        bool histogram;
        PlotPayloadBuilder::GroupFilter filter;
        bool applies;
    } cases[] = {
        {"both populations absent", {}, {}, "rect", 0, 1, {}, 1, false, {}, true},
        {"gate of the shown population", "P", {}, "rect", 0, 1, "P", 1, false, {}, true},
        {"gate of the parent population", {}, {}, "rect", 0, 1, "P", 1, false, {}, false},
        {"gate of another population", "Q", {}, "rect", 0, 1, "P", 1, false, {}, false},
        {"filter, same group", {}, 2, "rect", 0, 1, {}, 1, false, 2, true},
        {"filter, no group", {}, {}, "rect", 0, 1, {}, 1, false, 2, true},
        {"filter, other group", {}, 3, "rect", 0, 1, {}, 1, false, 2, false},
        {"no filter, any group", {}, 3, "rect", 0, 1, {}, 1, false, {}, true},
        {"rect on a histogram", {}, {}, "rect", 0, {}, {}, {}, true, {}, false},
        {"range on a histogram", {}, {}, "range", 0, {}, {}, {}, true, {}, true},
        {"bisector on a histogram", {}, {}, "bisector", 0, {}, {}, 1, true, {}, true},
        {"range of another channel", {}, {}, "range", 1, {}, {}, {}, true, {}, false},
        {"range on a two-channel plot", {}, {}, "range", 0, 1, {}, 1, false, {}, false},
        {"other y channel", {}, {}, "rect", 0, 0, {}, 1, false, {}, false},
        {"other x channel", {}, {}, "rect", 1, 1, {}, 1, false, {}, false},
        {"no y channel, plot without y", {}, {}, "rect", 0, {}, {}, {}, false, {}, true},
        {"no y channel, plot with y", {}, {}, "rect", 0, {}, {}, 1, false, {}, false},
    };
    for (const Case& c : cases) {
        // The geometry stays empty because the rule looks at type, channels, population and group,
        // not at the outline.
        GateObj g = gate("g", c.type, c.xChan, c.yChan, {});
        g.parentId = c.gateParent;
        g.groupId = c.gateGroup;
        PlotItem item;
        item.popId = c.popId;
        item.xChan = 0;
        item.yChan = c.plotY;
        // The histogram state is passed as an argument here, so the item's graphType is not set.
        EXPECT_EQ(PlotPayloadBuilder::gateAppliesToPlot(g, item, c.histogram, c.filter), c.applies) << c.what;
    }
}

// The ids "b", "range", "a" are added out of alphabetical order, so a result that followed the map
// instead of the order list would show up as "a", "b".
TEST(GateShapes, GatesForPlotFollowGateOrder) {
    Plot p;
    p.add(gate("b", "rect", 0, 1, {}));
    p.add(gate("range", "range", 0, {}, {}));
    p.add(gate("a", "poly", 0, 1, {}));
    // An id in the order list without a gate behind it is skipped.
    p.order.insert(p.order.begin(), "missing");
    auto ids = [](const auto& pairs) {
        std::vector<std::string> out;
        for (const auto& [id, g] : pairs) out.push_back(id);
        return out;
    };
    EXPECT_EQ(ids(PlotPayloadBuilder::gatesForPlot(p.item, p.gates, p.order, std::nullopt)),
              (std::vector<std::string>{"b", "a"}));
    // gatesForPlot takes no histogram flag, so the item's graphType alone switches the result from
    // the two-channel gates to the range gate, even though yChan is still 1.
    p.item.graphType = "hist";
    EXPECT_EQ(ids(PlotPayloadBuilder::gatesForPlot(p.item, p.gates, p.order, std::nullopt)),
              (std::vector<std::string>{"range"}));
}

// Covers the three outcomes of clipping: untouched, gone and cut. The outside gate starts at
// X(2000) = 460, past the right border at 260, and leaves no shape at all rather than an empty
// one.
TEST(GateShapes, RectanglesAreClippedClosedPolygons) {
    Plot p;
    p.add(gate("inside", "rect", 0, 1, box(250, 750, 250, 750)));
    p.add(gate("outside", "rect", 0, 1, box(2000, 3000, 250, 750)));
    p.add(gate("half", "rect", 0, 1, box(500, 1500, 250, 750)));
    const JSONValue::Array shapes = p.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(text(shapes[0], "id"), "inside");
    EXPECT_TRUE(closedFlag(shapes[0]));
    // Starts at the top left and runs clockwise on screen: X(250) = 110, X(750) = 210, Y(750) =
    // 58, Y(250) = 158. The first corner is not repeated at the end; the closed flag stands for
    // the last edge.
    expectPoints(points(shapes[0]), {110, 58, 210, 58, 210, 158, 110, 158});
    EXPECT_EQ(text(shapes[1], "id"), "half");
    const std::vector<double> half = points(shapes[1]);
    // The cut outline is held to its bounds, not to exact vertices, so its starting corner and any
    // doubled point stay free. X(500) = 160 is its left edge, and X(1500) = 360 is cut back to
    // 260. Six numbers are the three points a polygon needs.
    ASSERT_GE(half.size(), 6u);
    for (size_t i = 0; i < half.size(); i += 2) {
        EXPECT_GE(half[i], 160 - 1e-9);
        EXPECT_LE(half[i], 260 + 1e-9);
        EXPECT_GE(half[i + 1], 58 - 1e-9);
        EXPECT_LE(half[i + 1], 158 + 1e-9);
    }
    // Key order and kinds of a shape.
    std::vector<std::string> keys;
    // Comparing a list makes the order of the keys part of the contract, not just their presence.
    for (const auto& [k, v] : *shapes[0].ifObject()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "color", "lineWidth", "closed", "pts"}));
    EXPECT_EQ(text(shapes[0], "color"), "#e11");
    EXPECT_EQ(number(shapes[0], "lineWidth"), 2.0);
}

TEST(GateShapes, QuadrantGivesTwoOpenDividers) {
    Plot p;
    // The far edges of 1e12 lie well beyond the axes; the dividers come from the corner (500,
    // 300), which maps to (160, 148).
    p.add(gate("q", "quad", 0, 1, box(500, 1e12, 300, 1e12)));
    const JSONValue::Array shapes = p.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // Both lines carry the gate's id, so an id can occur more than once among the shapes.
    for (const JSONValue& s : shapes) {
        EXPECT_EQ(text(s, "id"), "q");
        EXPECT_FALSE(closedFlag(s));
    }
    // Vertical at X(500) from the top border down to Y(300); horizontal at
    // Y(300) from X(500) to the right border.
    expectPoints(points(shapes[0]), {160, 8, 160, 148});
    expectPoints(points(shapes[1]), {160, 148, 260, 148});
}

// An ellipse becomes 48 points, 7.5° apart, stored as 96 numbers. Point 12 is therefore a quarter
// turn from point 0 and starts at index 24.
TEST(GateShapes, EllipseOutlines) {
    Plot p;
    GateGeom disp;
    disp.cx = 0.5;
    disp.cy = 0.5;
    disp.rx = 0.25;
    disp.ry = 0.25;
    disp.angle = 0;
    // In this space the centre and radii are fractions of the plot area: the centre is 60 + 0.5 ·
    // 200 = 160 and 208 − 100 = 108, and a radius of 0.25 spans 50 pixels.
    disp.space = "disp";
    p.add(gate("disp", "ellipse", 0, 1, disp));
    // With no space set, the numbers are data values and go through the axes. X(500) = 160 and
    // Y(600) = 88 give the first point.
    GateGeom data;
    data.cx = 500;
    data.cy = 500;
    data.rx = 100;
    data.ry = 50;
    data.angle = std::numbers::pi / 2;  // the long axis turned upright
    p.add(gate("data", "ellipse", 0, 1, data));

    const JSONValue::Array shapes = p.shapes();
    ASSERT_EQ(shapes.size(), 2u);
    const std::vector<double> d = points(shapes[0]);
    ASSERT_EQ(d.size(), 96u);
    EXPECT_NEAR(d[0], 210, 1e-9);  // k = 0
    EXPECT_NEAR(d[1], 108, 1e-9);
    // A positive angle moves up on screen, so the quarter turn ends above the centre, at y 108 −
    // 50 = 58.
    EXPECT_NEAR(d[24], 160, 1e-9);  // k = 12
    EXPECT_NEAR(d[25], 58, 1e-9);
    const std::vector<double> e = points(shapes[1]);
    ASSERT_EQ(e.size(), 96u);
    EXPECT_NEAR(e[0], 160, 1e-9);  // centre + rx along 90°: data (500, 600)
    EXPECT_NEAR(e[1], 88, 1e-9);
    EXPECT_NEAR(e[24], 150, 1e-9);  // centre + ry turned: data (450, 500)
    EXPECT_NEAR(e[25], 108, 1e-9);
}

TEST(GateShapes, PolygonsTakeTheFirstTwoNumbersOfEachPoint) {
    Plot p;
    GateGeom g;
    // The trailing 9 must be ignored; read as a coordinate, it would shift the points after it.
    g.poly = std::vector<std::vector<double>>{{250, 250}, {750, 250, 9}, {500, 750}};
    p.add(gate("poly", "poly", 0, 1, g));
    p.add(gate("free", "freehand", 0, 1, GateGeom{}));  // no points: nothing
    const JSONValue::Array shapes = p.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(closedFlag(shapes[0]));
    expectPoints(points(shapes[0]), {110, 158, 210, 158, 160, 58});
}

// On a histogram a range becomes a closed box over the full height of the area, y 8 to 208, and a
// bisector one open vertical line.
TEST(GateShapes, HistogramRangesAndBisectors) {
    Plot p;
    p.item.yChan.reset();
    GateGeom range;
    range.x0 = 250;
    range.x1 = 750;
    p.add(gate("range", "range", 0, {}, range));
    GateGeom bisector;
    bisector.c = 500;
    p.add(gate("cut", "bisector", 0, {}, bisector));
    GateGeom beyond;
    // X(2000) = 460 lies right of the area, so this cut yields no shape and the result holds two.
    beyond.c = 2000;
    p.add(gate("beyond", "bisector", 0, {}, beyond));
    const JSONValue::Array shapes = p.shapes(true);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_TRUE(closedFlag(shapes[0]));
    expectPoints(points(shapes[0]), {110, 8, 210, 8, 210, 208, 110, 208});
    EXPECT_FALSE(closedFlag(shapes[1]));
    expectPoints(points(shapes[1]), {160, 8, 160, 208});
}

// Two gates with the same outline differ in colour, group and link, so the result depends on style
// and filter alone.
TEST(GateShapes, StyleAndGroupFilter) {
    Plot p;
    GateObj a = gate("a", "rect", 0, 1, box(250, 750, 250, 750));
    a.color = "#123456";
    a.groupId = 2;
    GateObj b = gate("b", "rect", 0, 1, box(250, 750, 250, 750));
    b.groupId = 3;
    b.linkId = "L";
    p.add(a);
    p.add(b);
    // The override is stored under the link id "L", not under "b", and still reaches gate b
    // through its linkId.
    p.item.gateStyle = std::map<std::string, GateStyleOverride>{{"L", {"#00ff00", 3.0}}};
    const JSONValue::Array all = p.shapes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(text(all[0], "color"), "#123456");
    EXPECT_EQ(number(all[0], "lineWidth"), 2.0);
    EXPECT_EQ(text(all[1], "color"), "#00ff00");
    EXPECT_EQ(number(all[1], "lineWidth"), 3.0);
    // Group 2 keeps a and drops b, which belongs to group 3.
    const JSONValue::Array filtered = p.shapes(false, 2);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(text(filtered[0], "id"), "a");
}

// Each gate but the last has geometry or a type that cannot be drawn. They must vanish without
// disturbing the valid gate that follows them.
TEST(GateShapes, HostileGeometryDrawsNothingAndNeverFails) {
    Plot p;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    p.add(gate("nan", "rect", 0, 1, box(nan, 500, 0, 500)));
    p.add(gate("huge", "rect", 0, 1, box(-1e300, 1e300, -1e300, 1e300)));
    GateGeom e;
    e.cx = 0.5;
    e.cy = 0.5;
    e.rx = inf;
    e.ry = 1e300;
    e.space = "disp";
    p.add(gate("ellipse", "ellipse", 0, 1, e));
    GateGeom q = box(nan, nan, inf, -inf);
    p.add(gate("quad", "quad", 0, 1, q));
    p.add(gate("weird", "star", 0, 1, box(1, 2, 3, 4)));
    p.add(gate("chanless", "rect", 0, 1, box(250, 750, 250, 750)));
    // shapes() would ask for the axis of the removed channel 1, hence the call written out below
    // with channel 0's axis in both directions.
    p.channels.resize(1);  // the gate's own y channel is gone; the plot's axes still place it
    const JSONValue::Array shapes = PlotPayloadBuilder::gateShapes(
        p.item, p.gates, p.order, p.channels, p.axisTrans, p.biex, p.log, p.lin, p.area,
        *PlotPayloadBuilder::axisForChannel(0, p.channels, p.axisTrans, p.biex, p.log, p.lin),
        *PlotPayloadBuilder::axisForChannel(0, p.channels, p.axisTrans, p.biex, p.log, p.lin), false, std::nullopt);
    // Checks coordinates before ids, so a bad number is reported along with the gate it came from.
    for (const JSONValue& s : shapes) {
        for (const double v : points(s)) EXPECT_TRUE(std::isfinite(v)) << text(s, "id");
    }
    std::vector<std::string> ids;
    for (const JSONValue& s : shapes) ids.push_back(text(s, "id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"chanless"}));
}

// The function lowers a shape's width to 1 unless the gate has an override with a width, found by
// its id or its link id.
TEST(GateShapes, DefaultLineWidthForLayoutTiles) {
    PlotItem item;
    item.gateStyle = std::map<std::string, GateStyleOverride>{{"colourOnly", {"#00ff00", std::nullopt}},
                                                              {"wide", {std::nullopt, 3.0}},
                                                              {"L", {std::nullopt, 4.0}}};
    std::map<std::string, GateObj> gates;
    for (const char* id : {"colourOnly", "wide", "plain", "linked"}) gates[id] = gate(id, "rect", 0, 1, {});
    gates["linked"].linkId = "L";

    // Takes a JSON value rather than a string, so that a shape with a numeric id can be built too.
    auto shape = [](JSONValue id) {
        JSONObject s;
        s.set("id", std::move(id));
        s.set("lineWidth", JSONValue(2.0));
        return JSONValue(std::move(s));
    };
    JSONObject payload;
    payload.set("gates", JSONValue(JSONValue::Array{shape("colourOnly"), shape("wide"), shape("plain"),
                                                    shape("linked"), shape("unknown"), shape(JSONValue(7))}));
    PlotPayloadBuilder::applyDefaultGateLineWidth(payload, item, gates);
    std::vector<double> widths;
    for (const JSONValue& s : *payload.find("gates")->ifArray()) widths.push_back(number(s, "lineWidth"));
    // Shapes with a width override keep the 2.0 they came with; the override's own 3.0 or 4.0 is
    // not written here. "unknown" has no gate and 7 is not a text id, so both stay untouched.
    EXPECT_EQ(widths, (std::vector<double>{1.0, 2.0, 1.0, 2.0, 2.0, 2.0}));

    // Not an array of dictionaries, or no "gates" at all: left alone.
    JSONObject mixed;
    // One entry that is no object stops the change for the whole array; on its own, "plain" would
    // have gone to 1.0.
    mixed.set("gates", JSONValue(JSONValue::Array{shape("plain"), JSONValue(1.0)}));
    const JSONObject before = mixed;
    PlotPayloadBuilder::applyDefaultGateLineWidth(mixed, item, gates);
    EXPECT_TRUE(jsonObjectEquals(mixed, before));
    JSONObject none;
    PlotPayloadBuilder::applyDefaultGateLineWidth(none, item, gates);
    EXPECT_TRUE(none.empty());
}

// Distance counts from the outline, not the interior: at x 116 the point lies inside both
// rectangles and still hits neither.
TEST(GateShapes, HitTestWithinTolerance) {
    Plot p;
    GateObj a = gate("a", "rect", 0, 1, box(250, 750, 250, 750));  // left edge at x 110
    a.color = "#0000ff";
    p.add(a);
    p.add(gate("b", "rect", 0, 1, box(230, 750, 250, 750)));  // left edge at x 106

    struct Case {
        double x, y;
        std::optional<std::string> id;
    } cases[] = {
        {113, 100, "a"},           // 3 pixels inside a's left edge
        {116, 100, std::nullopt},  // 6 pixels from a, 10 from b
        {108, 100, "a"},           // 2 from both: the earlier gate wins
        {104, 100, "b"},
        {300, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        // Reduces the result to its id, so that a miss and an expected miss compare as equal empty
        // values.
        const auto hit = p.hit(c.x, c.y, 5);
        EXPECT_EQ(hit ? std::optional<std::string>(hit->gateId) : std::nullopt, c.id) << c.x << "," << c.y;
    }
    const auto hit = p.hit(113, 100, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (PlotPayloadBuilder::GateHitResult{"a", "#0000ff", 2.0}));

    // Swaps the order list alone; the map is unchanged, so the tie at x 108 now goes to b because
    // of order.
    std::swap(p.order[0], p.order[1]);
    EXPECT_EQ(p.hit(108, 100, 5)->gateId, "b");
    // A NaN coordinate gives no usable distance and must come out as a miss.
    EXPECT_FALSE(p.hit(std::numeric_limits<double>::quiet_NaN(), 100, 5));
}

TEST(GateShapes, NoGatesNoShapes) {
    // Even without gates the axis of channel 0 is dereferenced, so the fixture's channels are
    // still needed here.
    const Plot p;
    EXPECT_TRUE(p.shapes().empty());
    EXPECT_FALSE(p.hit(110, 100, 5));
}

}  // namespace
