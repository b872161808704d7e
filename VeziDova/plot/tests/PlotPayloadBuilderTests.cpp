// ctest-labels: gating
#include "VeziDova/plot/PlotPayloadBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/plot/MetalDensityCompute.h"
#include "testsupport/Builders.h"

namespace {

using testsupport::channel;
using testsupport::gate;

// Channel 0 "X" and 1 "Y" on linear scales 0 … 1000, 2 "L" on log 1 … 10⁴,
// 3 "FSC-A" and 4 "CD3" with no settings of their own.
struct AxisFixture {
    // The tests address channels by position, and the settings below are keyed by name. A
    // reordered list would pair the expected values with other scales.
    std::vector<FCSChannel> channels = {channel("X", 1000), channel("Y", 1000), channel("L", 262144),
                                        channel("FSC-A", 262144), channel("CD3", 262144)};
    PlotPayloadBuilder::AxisTransMap axisTrans = {{"X", "linear"}, {"Y", "linear"}, {"L", "log"}};
    AxisParamMap biex;
    AxisParamMap log = {{"L", {{"min", 1}, {"max", 10000}}}};
    AxisParamMap lin = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};

    // The three helpers pass the same settings in the same order, so a test varies nothing but the
    // channel or the gate.
    std::optional<PlotAxis> axis(int64_t i) const {
        return PlotPayloadBuilder::axisForChannel(i, channels, axisTrans, biex, log, lin);
    }
    JSONObject inPlotSpace(const GateObj& g) const {
        return PlotPayloadBuilder::gateInPlotSpace(g, channels, axisTrans, biex, log, lin);
    }
    void normalize(GateObj& g) const {
        PlotPayloadBuilder::normalizeGateGeometry(g, channels, axisTrans, biex, log, lin);
    }
};

double num(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifNumber()) {
        // ADD_FAILURE is used because the fatal assertions need a function that returns void. The
        // NaN returned next equals nothing, so an equality check in the caller fails as well.
        ADD_FAILURE() << "no number under " << key;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return *v->ifNumber();
}

// The names come in the object's own iteration order, so the expected lists check order as well as
// membership.
std::vector<std::string> keys(const JSONObject& o) {
    std::vector<std::string> k;
    for (const auto& [key, value] : o) k.push_back(key);
    return k;
}

TEST(PlotPayloadBuilder, PlotRect) {
    struct Case {
        double w, h;
        bool free;
        CGRect area;
    } cases[] = {
        {100, 100, false, {60, 13, 30, 30}},
        {400, 300, true, {60, 8, 330, 240}},
        {400, 300, false, {105, 8, 240, 240}},
        {50, 50, false, {45, -2, 10, 10}},
        {0, 0, false, {20, -27, 10, 10}},
        {0, 0, true, {60, 8, 10, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlotPayloadBuilder::plotRect(c.w, c.h, c.free), c.area) << c.w << "x" << c.h << " " << c.free;
    }
}

TEST(PlotPayloadBuilder, ChannelsOutsideTheListHaveNoAxis) {
    const AxisFixture f;
    // 5 is the first index past the list. The extreme values would show an index that is narrowed
    // or shifted before its range is checked.
    for (int64_t i : {int64_t{-1}, int64_t{5}, std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max()}) {
        EXPECT_FALSE(f.axis(i)) << i;
        EXPECT_FALSE(PlotPayloadBuilder::transformForChannel(i, f.channels, f.axisTrans, f.biex, f.log, f.lin)) << i;
        EXPECT_FALSE(PlotPayloadBuilder::axisTransformDescriptor(i, f.channels, f.axisTrans, f.biex, f.log, f.lin))
            << i;
    }
}

TEST(PlotPayloadBuilder, ChannelAxesFollowTheWorkspaceSettings) {
    const AxisFixture f;
    EXPECT_DOUBLE_EQ(f.axis(0)->toDisp(500), 0.5);  // linear 0 … 1000
    // 100 is two of the four decades between 1 and 10000.
    EXPECT_DOUBLE_EQ(f.axis(2)->toDisp(100), 0.5);  // log 1 … 10⁴
    // Without an axisTrans entry: linear for FSC, log otherwise.
    EXPECT_FALSE(f.axis(3)->expTicks);
    EXPECT_TRUE(f.axis(4)->expTicks);
    // Zero has no logarithm, so the value is pinned to the lower end of the axis and does not
    // become minus infinity.
    EXPECT_EQ(f.axis(4)->toDisp(0), 0);  // at or below the log floor

    const auto descriptor =
        PlotPayloadBuilder::axisTransformDescriptor(2, f.channels, f.axisTrans, f.biex, f.log, f.lin);
    // The descriptor is dereferenced below, and params refers into it, so it has to exist and
    // outlive those checks.
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(keys(*descriptor), (std::vector<std::string>{"kind", "params", "range"}));
    EXPECT_EQ(*descriptor->find("kind")->ifString(), "log");
    EXPECT_EQ(num(*descriptor, "range"), 262144);
    const JSONObject& params = *descriptor->find("params")->ifObject();
    // The workspace stores these limits as min and max; the descriptor carries them as logMin and
    // logMax.
    EXPECT_EQ(num(params, "logMin"), 1);
    EXPECT_EQ(num(params, "logMax"), 10000);
    EXPECT_TRUE(params.contains("fjPos"));  // every merged entry goes along

    const auto transform = PlotPayloadBuilder::transformForChannel(2, f.channels, f.axisTrans, f.biex, f.log, f.lin);
    // The transform and the axis are obtained separately but have to place a value at the same
    // spot, or gates and events would drift apart.
    EXPECT_EQ(transform->toDisp(100), f.axis(2)->toDisp(100));
}

TEST(PlotPayloadBuilder, GateGeometryByType) {
    const AxisFixture f;
    const auto lin = f.axis(0);
    const auto logAxis = f.axis(2);  // maps 10 to 0.25 and 1000 to 0.75

    {  // Bounds are taken as they are, whatever the axes.
        GateGeom g;
        g.x0 = 100;
        g.x1 = 1000;
        // The unset y bounds are written as 0, so the rectangle has the same four keys either way.
        const JSONObject geom = PlotPayloadBuilder::gateGeometry(gate("g1", "rect", 0, std::nullopt, g), logAxis, lin);
        EXPECT_EQ(keys(geom), (std::vector<std::string>{"x0", "x1", "y0", "y1"}));
        EXPECT_EQ(num(geom, "x0"), 100);
        EXPECT_EQ(num(geom, "x1"), 1000);
        EXPECT_EQ(num(geom, "y0"), 0);
        EXPECT_EQ(num(geom, "y1"), 0);
    }
    {  // A legacy rectangle by display centre and radius.
        GateGeom g;
        g.cx = 0.5;
        g.rx = 0.25;
        const JSONObject geom =
            PlotPayloadBuilder::gateGeometry(gate("g1", "rect", 0, std::nullopt, g), lin, std::nullopt);
        // Centre 0.5 and radius 0.25 span 0.25 to 0.75 on the display; undoing the linear scale of
        // 0 to 1000 gives 250 and 750.
        EXPECT_DOUBLE_EQ(num(geom, "x0"), 250);
        EXPECT_DOUBLE_EQ(num(geom, "x1"), 750);
        EXPECT_EQ(num(geom, "y0"), 0);
        // Without an x axis it stays at the stored (absent) bounds.
        const JSONObject bare =
            PlotPayloadBuilder::gateGeometry(gate("g1", "rect", 0, std::nullopt, g), std::nullopt, std::nullopt);
        EXPECT_EQ(num(bare, "x0"), 0);
        EXPECT_EQ(num(bare, "x1"), 0);
    }
    {  // An ellipse by data bounds becomes the inscribed display ellipse.
        GateGeom g;
        g.x0 = 1000;  // reversed on purpose
        g.x1 = 10;
        g.y0 = 10;
        g.y1 = 1000;
        // The bounds are mapped to the display first: 1000 to 0.75 and 10 to 0.25. The centre is
        // their mean and the radius half their distance without its sign, so the order of the
        // bounds does not matter.
        const JSONObject geom = PlotPayloadBuilder::gateGeometry(gate("g1", "ellipse", 2, 2, g), logAxis, logAxis);
        EXPECT_DOUBLE_EQ(num(geom, "cx"), 0.5);
        EXPECT_DOUBLE_EQ(num(geom, "cy"), 0.5);
        EXPECT_DOUBLE_EQ(num(geom, "rx"), 0.25);
        EXPECT_DOUBLE_EQ(num(geom, "ry"), 0.25);
        EXPECT_EQ(num(geom, "angle"), 0);
        EXPECT_EQ(*geom.find("space")->ifString(), "disp");
        // With a centre as well, the stored centre form wins.
        g.cx = 3;
        const JSONObject kept = PlotPayloadBuilder::gateGeometry(gate("g1", "ellipse", 2, 2, g), logAxis, logAxis);
        // The centre stays 3 and the unset radius becomes 1. No space is written, so nothing marks
        // these numbers as display values.
        EXPECT_EQ(num(kept, "cx"), 3);
        EXPECT_EQ(num(kept, "rx"), 1);
        EXPECT_FALSE(kept.contains("space"));
    }
    {  // The channel-space block goes along only when complete.
        GateGeom g;
        g.chCx = 10;
        g.chCy = 10;
        g.chRx = 5;
        g.chRy = 3;
        g.chAngle = 0.1;
        g.gateChX = FjChanDef{};
        g.gateChY = FjChanDef{};
        // The resolution is still missing, and that holds back the other seven fields, the channel
        // definitions included.
        const JSONObject partial = PlotPayloadBuilder::gateGeometry(gate("g1", "ellipse", 0, 1, g), lin, lin);
        EXPECT_FALSE(partial.contains("chCx"));
        EXPECT_FALSE(partial.contains("gateChX"));
        g.gateRes = 256;
        const JSONObject full = PlotPayloadBuilder::gateGeometry(gate("g1", "ellipse", 0, 1, g), lin, lin);
        for (const char* k : {"chCx", "chCy", "chRx", "chRy", "chAngle", "gateRes", "gateChX", "gateChY"}) {
            EXPECT_TRUE(full.contains(k)) << k;
        }
    }
    {
        const JSONObject bisector =
            PlotPayloadBuilder::gateGeometry(gate("g1", "bisector", 0, std::nullopt, {}), lin, std::nullopt);
        EXPECT_EQ(num(bisector, "c"), 0);
        EXPECT_EQ(*bisector.find("side")->ifString(), "hi");
        const JSONObject range =
            PlotPayloadBuilder::gateGeometry(gate("g1", "range", 0, std::nullopt, {}), lin, std::nullopt);
        // A range has no y keys at all, unlike a rectangle, which fills them with 0.
        EXPECT_EQ(keys(range), (std::vector<std::string>{"x0", "x1"}));
        EXPECT_EQ(num(range, "x0"), 0);
        // An unknown gate type gives an empty geometry and no error.
        EXPECT_TRUE(
            PlotPayloadBuilder::gateGeometry(gate("g1", "blob", 0, std::nullopt, {}), lin, std::nullopt).empty());
    }
    {  // Polygon vertices are written as [x, y] pairs.
        GateGeom g;
        // The three vertices have two, three and one number: an extra number is dropped and a
        // missing y is written as 0.
        g.poly = std::vector<std::vector<double>>{{1, 2}, {3, 4, 9}, {5}};
        g.gateChX = FjChanDef{};
        const JSONObject geom = PlotPayloadBuilder::gateGeometry(gate("g1", "poly", 0, 1, g), lin, lin);
        const auto& poly = *geom.find("poly")->ifArray();
        ASSERT_EQ(poly.size(), 3u);
        EXPECT_EQ(poly[1], JSONValue(JSONValue::Array{3.0, 4.0}));
        EXPECT_EQ(poly[2], JSONValue(JSONValue::Array{5.0, 0.0}));
        EXPECT_TRUE(geom.contains("gateChX"));  // each definition on its own
        EXPECT_FALSE(geom.contains("gateChY"));
        EXPECT_FALSE(geom.contains("gateRes"));
    }
}

TEST(PlotPayloadBuilder, GateInPlotSpace) {
    const AxisFixture f;
    GateGeom poly;
    poly.poly = std::vector<std::vector<double>>{{1, 2}, {3, 4}, {5, 1}};
    struct Case {
        const char* what;
        GateObj gate;
        // A transform is expected where the geometry needs the display scale and the channel is on
        // the list. Rectangles, ranges and this ellipse without bounds go without one.
        bool xTrans, yTrans;
        double yChan;
    } cases[] = {
        {"polygon", gate("g1", "poly", 0, 1, poly), true, true, 1},
        {"freehand", gate("g1", "freehand", 0, 1, poly), true, true, 1},
        {"polygon off the list", gate("g1", "poly", 9, 1, poly), false, true, 1},
        {"polygon, y off the list", gate("g1", "poly", 0, 7, poly), true, false, 7},
        {"rectangle", gate("g1", "rect", 0, 1, {}), false, false, 1},
        {"data ellipse", gate("g1", "ellipse", 0, 1, {}), false, false, 1},
        {"range", gate("g1", "range", 0, std::nullopt, {}), false, false, -1},
    };
    for (const auto& c : cases) {
        const JSONObject d = f.inPlotSpace(c.gate);
        EXPECT_EQ(*d.find("type")->ifString(), c.gate.type) << c.what;
        // The channel number is passed on even when it is off the list; such a channel just has no
        // transform. An unset y channel is written as -1.
        EXPECT_EQ(num(d, "xChan"), static_cast<double>(c.gate.xChan)) << c.what;
        EXPECT_EQ(num(d, "yChan"), c.yChan) << c.what;
        EXPECT_TRUE(d.find("geom")->ifObject()) << c.what;
        EXPECT_EQ(d.contains("xTrans"), c.xTrans) << c.what;
        EXPECT_EQ(d.contains("yTrans"), c.yTrans) << c.what;
        EXPECT_FALSE(d.contains("id")) << c.what;
    }
    // Bounds turn the ellipse into a display ellipse, so now the transforms have to go along,
    // unlike for the ellipse in the table. x bounds alone are enough for that.
    GateGeom bounds;
    bounds.x0 = 10;
    bounds.x1 = 100;
    const JSONObject disp = f.inPlotSpace(gate("g1", "ellipse", 2, 2, bounds));
    EXPECT_TRUE(disp.contains("xTrans"));
    EXPECT_EQ(*disp.find("xTrans")->ifObject()->find("kind")->ifString(), "log");
}

TEST(PlotPayloadBuilder, GateChain) {
    const AxisFixture f;
    std::map<std::string, GateObj> gates;
    // The payload carries no id, so the x channel serves as a tag by which the result can tell the
    // gates apart.
    auto add = [&](const std::string& id, std::optional<std::string> parent, int64_t x) {
        GateObj g = gate("g1", "range", x, std::nullopt, {});
        g.id = id;
        g.parentId = std::move(parent);
        gates[id] = g;
    };
    // A parent that does not exist ends the chain, and A counts as outermost.
    add("A", "missing", 0);
    add("P", "A", 1);
    add("L1", "L2", 0);  // a loop
    add("L2", "L1", 1);
    add("S", "S", 0);  // its own parent
    add("U", "L1", 0);  // below a loop
    auto chain = [&](std::optional<std::string> id) {
        return PlotPayloadBuilder::gateChain(id, gates, f.channels, f.axisTrans, f.biex, f.log, f.lin);
    };
    const auto ap = chain("P");
    ASSERT_TRUE(ap);
    ASSERT_EQ(ap->size(), 2u);
    EXPECT_EQ(num(*(*ap)[0].ifObject(), "xChan"), 0);  // A, outermost first
    EXPECT_EQ(num(*(*ap)[1].ifObject(), "xChan"), 1);
    // An empty chain and no chain are different answers: no gate, or an unknown one, gives an
    // empty list, while a loop gives no value.
    EXPECT_TRUE(chain(std::nullopt)->empty());
    EXPECT_TRUE(chain("nothing")->empty());
    EXPECT_FALSE(chain("L1"));
    EXPECT_FALSE(chain("S"));
    // U is not part of the loop itself, but walking up from it enters one, so it has no usable
    // chain either.
    EXPECT_FALSE(chain("U"));

    // A chain deeper than the bound keeps the innermost 256 gates.
    gates.clear();
    // Gate d0 is the root and every later gate hangs below the one before it. Most of these tags
    // are no channel of the fixture, but the number is written all the same.
    for (int i = 0; i < 300; ++i) add("d" + std::to_string(i), i ? std::optional("d" + std::to_string(i - 1)) : std::nullopt, i);
    const auto deep = chain("d299");
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->size(), 256u);
    // The walk starts at 299 and keeps 256 gates, so the outermost one kept is 299 - 255 = 44.
    EXPECT_EQ(num(*deep->front().ifObject(), "xChan"), 44);
    EXPECT_EQ(num(*deep->back().ifObject(), "xChan"), 299);
}

TEST(PlotPayloadBuilder, NormalizeGateGeometry) {
    const AxisFixture f;
    {  // Legacy rectangle: data bounds, every other field cleared.
        GateGeom g;
        g.cx = 0.5;
        g.rx = 0.25;
        g.cy = 0.5;
        g.ry = 0.1;
        g.angle = 3;
        GateObj r = gate("g1", "rect", 0, 1, g);
        f.normalize(r);
        // 0.5 ± 0.25 gives 250 and 750, and 0.5 ± 0.1 gives 400 and 600. Comparing the whole
        // geometry also proves that the centre, the radii and the angle are gone.
        GateGeom want;
        want.x0 = 250;
        want.x1 = 750;
        want.y0 = 400;
        want.y1 = 600;
        EXPECT_EQ(r.geom, want);
        // Normalizing a second time must change nothing, so a gate that is already in the new form
        // can be passed through again.
        GateObj again = r;
        f.normalize(again);
        EXPECT_EQ(again.geom, r.geom);
    }
    {  // Data-space ellipse, rotated a quarter turn.
        GateGeom g;
        // Without a space an ellipse's centre is read in data units, whereas the rectangle's above
        // was read as a display position. On axes of 0 to 1000 the centre 500 becomes 0.5 and the
        // radii 100 and 50 become 0.1 and 0.05.
        g.cx = 500;
        g.cy = 500;
        g.rx = 100;
        g.ry = 50;
        g.angle = std::numbers::pi / 2;
        GateObj e = gate("g1", "ellipse", 0, 1, g);
        f.normalize(e);
        EXPECT_DOUBLE_EQ(*e.geom.cx, 0.5);
        EXPECT_DOUBLE_EQ(*e.geom.cy, 0.5);
        EXPECT_NEAR(*e.geom.rx, 0.1, 1e-12);
        EXPECT_NEAR(*e.geom.ry, 0.05, 1e-12);
        // Both axes shrink by the same factor, so the angle is kept and the radii do not swap.
        EXPECT_NEAR(*e.geom.angle, std::numbers::pi / 2, 1e-12);
        // The mark tells a later pass that the numbers are display values; without it they would
        // be scaled once more.
        EXPECT_EQ(e.geom.space, "disp");
        GateObj again = e;
        f.normalize(again);
        EXPECT_EQ(again.geom, e.geom);
    }
    {  // Ellipse by bounds.
        GateGeom g;
        g.x0 = 10;
        g.x1 = 1000;
        GateObj e = gate("g1", "ellipse", 2, 2, g);
        f.normalize(e);
        // On the log axis 10 and 1000 lie at 0.25 and 0.75, hence centre 0.5 and radius 0.25.
        EXPECT_DOUBLE_EQ(*e.geom.cx, 0.5);
        EXPECT_DOUBLE_EQ(*e.geom.rx, 0.25);
        EXPECT_EQ(*e.geom.cy, 0);  // no y bounds
        EXPECT_EQ(*e.geom.angle, 0);
        EXPECT_FALSE(e.geom.x0);
    }
    // Left alone: quadrants, ellipses with a space or without a usable y
    // channel, and any gate whose x channel is off the list.
    GateGeom centre;
    centre.cx = 0.5;
    centre.rx = 0.25;
    centre.cy = 0.5;
    centre.ry = 0.25;
    GateGeom spaced = centre;
    // Any stored space stops the conversion, even "data".
    spaced.space = "data";
    // The loop copies each gate because an initializer list holds constant elements and
    // normalizing writes to the gate.
    for (GateObj g :
         {gate("g1", "quad", 0, 1, centre), gate("g1", "ellipse", 0, 1, spaced), gate("g1", "ellipse", 0, 9, centre),
          gate("g1", "ellipse", 0, std::nullopt, centre), gate("g1", "rect", 7, 1, centre),
          gate("g1", "rect", -1, 1, centre), gate("g1", "poly", 0, 1, centre)}) {
        const GateGeom before = g.geom;
        f.normalize(g);
        EXPECT_EQ(g.geom, before) << g.type << " " << g.xChan;
    }
}

TEST(PlotPayloadBuilder, GateColorAndLineWidth) {
    GateObj g = gate("g1", "rect", 0, 1, {});
    g.id = "g7";
    PlotItem item;
    // The width paired with the colour defaults to 2, while gateLineWidth defaults to 1, so one
    // cannot replace the other.
    EXPECT_EQ(PlotPayloadBuilder::gateColor(item, "g7", g), std::make_pair(std::string("#e11"), 2.0));
    EXPECT_EQ(PlotPayloadBuilder::gateLineWidth(item, "g7", g), 1.0);

    g.color = "#123456";
    // Colour and width are looked up separately: this style sets the width only, and the colour
    // still comes from the gate.
    item.gateStyle = std::map<std::string, GateStyleOverride>{{"g7", {std::nullopt, 3.0}}};
    EXPECT_EQ(PlotPayloadBuilder::gateColor(item, "g7", g), std::make_pair(std::string("#123456"), 3.0));
    EXPECT_EQ(PlotPayloadBuilder::gateLineWidth(item, "g7", g), 3.0);

    item.gateStyle = std::map<std::string, GateStyleOverride>{{"g7", {"#00ff00", std::nullopt}}};
    // The style's colour now wins over the gate's own, and the unset width returns to its default.
    EXPECT_EQ(PlotPayloadBuilder::gateColor(item, "g7", g), std::make_pair(std::string("#00ff00"), 2.0));
    EXPECT_EQ(PlotPayloadBuilder::gateLineWidth(item, "g7", g), 1.0);

    // Linked gates share the style stored under their link id.
    g.linkId = "g2";
    // Once a link id is set, the style stored under "g7" no longer counts, so the gate's own
    // colour shows again.
    EXPECT_EQ(PlotPayloadBuilder::gateColor(item, "g7", g).first, "#123456");
    item.gateStyle = std::map<std::string, GateStyleOverride>{{"g2", {"#abcdef", 4.0}}};
    EXPECT_EQ(PlotPayloadBuilder::gateColor(item, "g7", g), std::make_pair(std::string("#abcdef"), 4.0));
}

TEST(MetalDensityCompute, DoubleParams) {
    JSONObject mixed;
    mixed.set("fjPos", JSONValue(4.5));
    mixed.set("kind", JSONValue("biex"));
    mixed.set("nested", JSONValue(JSONObject{}));
    mixed.set("flag", JSONValue(true));
    const JSONValue value(mixed);
    // Entries that are not numbers are skipped without an error, and true is not turned into 1.
    EXPECT_EQ(MetalDensityCompute::doubleParams(&value), (PlotTransform::Params{{"fjPos", 4.5}}));
    const JSONValue array(JSONValue::Array{1.0, 2.0});
    // An array is not an object of named values, so its numbers are ignored; a null pointer gives
    // the same empty result.
    EXPECT_TRUE(MetalDensityCompute::doubleParams(&array).empty());
    EXPECT_TRUE(MetalDensityCompute::doubleParams(nullptr).empty());
}

}  // namespace
