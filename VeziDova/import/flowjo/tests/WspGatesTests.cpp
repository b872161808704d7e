// ctest-labels: flowjo
// Gating-ML gates of a .wsp population as gate dictionaries: ellipses,
// rectangles and ranges, polygons and quadrants.

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"

namespace {

using namespace WspConverter;
using namespace FlowJoFixtures;

// Turns small Gating-ML fragments into gate dictionaries through convertGates and compares the
// type, the channel indexes and the geom values with ones worked out by hand. Fixture helpers
// build the XML, convertXml wraps, parses and converts it, and num and text read single fields
// from the result. A fragment that makes no gate comes back as an empty optional. The order of the
// names in this list matters: xChan, yChan and the quadrant ids hold positions in it, so CD3 is 3
// and CD4 is 4.
const std::vector<std::string> kChannels = {"FSC-A", "SSC-A", "FL1-A", "CD3", "CD4"};

// The fragment becomes the content of a Gate element, which is the root that convertGates reads.
// The parsed document ends with this call while the tests read the dictionary afterwards, so the
// result must not point into the XML. The name "Pop" and the id "s0g0" are fixed here and expected
// again further down.
std::optional<JSONObject> convertXml(const std::string& gateXml, const ChannelTransforms& transforms = {},
                                     const std::optional<std::string>& parent = std::nullopt,
                                     const std::vector<std::string>& channels = kChannels) {
    const auto doc = WXDocument::parse("<Gate>" + gateXml + "</Gate>");
    return convertGates(*doc->root(), channels, transforms, parent, "Pop", "s0g0");
}

// With one key this reads a top-level number such as xChan; with two it reads a member of an
// object, such as geom and x0. The key has to exist and hold a number, because neither pointer nor
// optional is tested before it is dereferenced.
double num(const JSONObject& g, std::string_view a, std::string_view b = {}) {
    const JSONValue* v = g.find(a);
    if (!b.empty()) v = v->member(b);
    return *v->ifNumber();
}

std::string text(const JSONObject& g, std::string_view key) { return *g.find(key)->ifString(); }

TEST(WspGates, ChannelsByNameWithAndWithoutComp) {
    const std::vector<std::string> plain = {"FSC-A", "FL1-A"};
    const std::vector<std::string> comp = {"FSC-A", "Comp-FL1-A"};
    // The "Comp-" prefix may stand on the wanted name, on the listed name or on both, and the
    // index stays that of the list entry.
    EXPECT_EQ(channelIndex(plain, "Comp-FL1-A"), 1);
    EXPECT_EQ(channelIndex(comp, "FL1-A"), 1);
    EXPECT_EQ(channelIndex(comp, "Comp-FL1-A"), 1);
    EXPECT_EQ(channelIndex(plain, "FL2-A"), std::nullopt);
    // An empty name matches no channel, so a dimension without a name cannot land on column 0.
    EXPECT_EQ(channelIndex(plain, ""), std::nullopt);
}

TEST(WspGates, RectanglesAndRanges) {
    struct Case {
        const char* what;
        std::string xml;
        std::string type;
        double x0, x1, y0, y1;
        bool hasY;
    };
    // Both gates sit under one Gate element with the rectangle first, and a single dictionary
    // comes back for the pair.
    const std::string rectThenPoly =
        rectangleGate("FSC-A", 1, 2, "SSC-A", 3, 4) + polygonGate("FSC-A", "SSC-A", {{0, 0}, {1, 0}, {1, 1}});
    // An open side is written as 1e12 or -1e12, so a lone min of 100 gives 100 to 1e12. The text
    // 1e999 is beyond the range of a double and counts as open, just like nan and -inf. Bounds in
    // the wrong order are exchanged: 9 and 2 become x0 = 2 and x1 = 9. For the range rows y0 and
    // y1 are fillers that are not compared.
    const Case cases[] = {
        {"a rectangle wins over a polygon", rectThenPoly, "rect", 1, 2, 3, 4, true},
        {"min above max is swapped", rectangleGate("FSC-A", 9, 2, "SSC-A", 7, 3), "rect", 2, 9, 3, 7, true},
        {"one dimension: a range", rectangleGate("FSC-A", 100, 200), "range", 100, 200, 0, 0, false},
        {"only a minimum",
         "<gating:RectangleGate><gating:dimension gating:min=\"100\">" + dims({"FSC-A"}) +
             "</gating:dimension></gating:RectangleGate>",
         "range", 100, 1e12, 0, 0, false},
        {"bounds that are no number are open",
         "<gating:RectangleGate><gating:dimension gating:min=\"nan\" gating:max=\"1e999\">" + dims({"FSC-A"}) +
             "</gating:dimension><gating:dimension gating:min=\"-inf\" gating:max=\"5\">" + dims({"SSC-A"}) +
             "</gating:dimension></gating:RectangleGate>",
         "rect", -1e12, 1e12, -1e12, 5, true},
        {"two names but one dimension: a range",
         "<gating:RectangleGate>" + dims({"FSC-A", "SSC-A"}) + "<gating:dimension gating:min=\"1\" gating:max=\"2\"/>" +
             "</gating:RectangleGate>",
         "range", 1, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<JSONObject> g = convertXml(c.xml);
        // The helpers dereference the gate, so a missing one has to stop the test here; the rows
        // after it are then not run.
        ASSERT_TRUE(g) << c.what;
        EXPECT_EQ(text(*g, "type"), c.type) << c.what;
        EXPECT_EQ(num(*g, "geom", "x0"), c.x0) << c.what;
        EXPECT_EQ(num(*g, "geom", "x1"), c.x1) << c.what;
        // A range keeps the yChan key and stores null under it, so readers can rely on the key
        // being there.
        EXPECT_EQ(g->find("yChan")->isNull(), !c.hasY) << c.what;
        if (c.hasY) {
            EXPECT_EQ(num(*g, "geom", "y0"), c.y0) << c.what;
            EXPECT_EQ(num(*g, "geom", "y1"), c.y1) << c.what;
        }
        EXPECT_EQ(text(*g, "color"), "#e6194b");
        EXPECT_EQ(text(*g, "name"), "Pop");
        EXPECT_EQ(text(*g, "id"), "s0g0");
    }
}

TEST(WspGates, GateChannelsResolveThroughComp) {
    // The channel list is in the opposite order to the gate's dimensions, so x must give 1 and y
    // must give 0. Taking the position of the dimension in place of the list index would show up
    // as swapped numbers.
    const std::optional<JSONObject> g =
        convertXml(rectangleGate("Comp-FL1-A", 1, 2, "SSC-A", 3, 4), {}, std::nullopt, {"SSC-A", "FL1-A"});
    ASSERT_TRUE(g);
    EXPECT_EQ(num(*g, "xChan"), 1);
    EXPECT_EQ(num(*g, "yChan"), 0);
    // An unknown channel on either axis drops the whole gate. Plots behave differently: there an
    // unknown axis name falls back to another channel.
    EXPECT_FALSE(convertXml(rectangleGate("FL9-A", 1, 2)));
    EXPECT_FALSE(convertXml(rectangleGate("FSC-A", 1, 2, "FL9-A", 1, 2)));
}

TEST(WspGates, Polygons) {
    const std::vector<std::pair<double, double>> triangle = {{0, 0}, {10, 0}, {5, 8}};
    const std::optional<JSONObject> g = convertXml(polygonGate("FSC-A", "SSC-A", triangle));
    ASSERT_TRUE(g);
    EXPECT_EQ(text(*g, "type"), "poly");
    const JSONValue::Array& poly = *g->find("geom")->member("poly")->ifArray();
    ASSERT_EQ(poly.size(), 3u);
    // The third vertex is (5, 8), and element 1 of a vertex is its y.
    EXPECT_EQ(*(*poly[2].ifArray())[1].ifNumber(), 8);
    EXPECT_FALSE(g->find("geom")->member("gateRes"));

    // A polygon needs three finite vertices and two channels. The row with the infinite coordinate
    // has three vertices, so skipping the bad one would leave two and still make no gate.
    const struct {
        const char* what;
        std::string xml;
    } none[] = {
        {"two vertices", polygonGate("FSC-A", "SSC-A", {{0, 0}, {1, 1}})},
        {"an infinite coordinate",
         "<gating:PolygonGate>" + dims({"FSC-A", "SSC-A"}) + vertex(0, 0) + vertex(1, 0) +
             "<gating:vertex><gating:coordinate data-type:value=\"inf\"/><gating:coordinate data-type:value=\"1\"/>"
             "</gating:vertex></gating:PolygonGate>"},
        {"no y channel", "<gating:PolygonGate>" + dims({"FSC-A"}) + vertex(0, 0) + vertex(1, 0) + vertex(1, 1) +
                             "</gating:PolygonGate>"},
    };
    for (const auto& c : none) EXPECT_FALSE(convertXml(c.xml)) << c.what;

    // The attribute is inserted right behind the tag name, which works because the polygon text
    // begins with that tag. Just FSC-A gets a transform, so the y axis has to show the default
    // one.
    auto withResolution = [&](const char* r) {
        std::string xml = polygonGate("FSC-A", "SSC-A", triangle);
        xml.insert(std::string("<gating:PolygonGate").size(), std::string(" gateResolution=\"") + r + "\"");
        return convertXml(xml, {{"FSC-A", FjChanDef{.kind = "log", .maxRange = 262144, .offset = 1, .decades = 4.5}}});
    };
    // A resolution of 0 counts as none given, and the key is left out as it is for a polygon
    // without the attribute.
    EXPECT_FALSE(withResolution("0")->find("geom")->member("gateRes"));
    const std::optional<JSONObject> res = withResolution("256");
    const JSONValue& geom = *res->find("geom");
    EXPECT_EQ(*geom.member("gateRes")->ifNumber(), 256);
    EXPECT_EQ(*geom.member("gateChX")->member("kind")->ifString(), "log");
    EXPECT_EQ(*geom.member("gateChX")->member("decades")->ifNumber(), 4.5);
    // SSC-A has no entry in the transforms, so its channel definition is linear with a maximum of
    // 1048576.
    EXPECT_EQ(*geom.member("gateChY")->member("kind")->ifString(), "linear");
    EXPECT_EQ(*geom.member("gateChY")->member("maxRange")->ifNumber(), 1048576);
}

// The vertices are written in the order given. Either list may be short or empty, which the last
// checks of the ellipse test use to build incomplete ellipses.
std::string ellipse(const std::vector<std::pair<double, double>>& foci, const std::vector<std::pair<double, double>>& edge) {
    std::string s = "<gating:EllipsoidGate>" + dims({"FSC-A", "SSC-A"}) + "<gating:foci>";
    for (const auto& [x, y] : foci) s += vertex(x, y);
    s += "</gating:foci><gating:edge>";
    for (const auto& [x, y] : edge) s += vertex(x, y);
    return s + "</gating:edge></gating:EllipsoidGate>";
}

// Channel coordinate v lies at v / 256 on a logarithmic axis.
const ChannelTransforms kLogAxes = {{"FSC-A", FjChanDef{.kind = "log"}}, {"SSC-A", FjChanDef{.kind = "log"}}};

TEST(WspGates, EllipsesInDisplaySpace) {
    struct Case {
        const char* what;
        std::string xml;
        double cx, cy, rx, ry, angle;
        bool channelSpace;
    };
    // In the first row the foci lie at 0.25 and 0.75 on x, so the centre is 0.5 and half the focal
    // distance is 0.25. The edge point is sqrt(0.125) away from both foci, which is the long
    // radius, and sqrt(0.125 - 0.0625) = 0.25 is the short one. An edge point between the foci
    // flattens the ellipse to a short radius of 0. With four edge points the foci are ignored: x
    // runs from 64 to 192, giving centre 128 and radius 64.
    const Case cases[] = {
        {"foci and one edge point", ellipse({{64, 128}, {192, 128}}, {{128, 192}}), 0.5, 0.5, std::sqrt(0.125), 0.25,
         0, false},
        {"edge point between the foci", ellipse({{64, 128}, {192, 128}}, {{128, 128}}), 0.5, 0.5, 0.25, 0, 0, false},
        {"tilted foci", ellipse({{0, 0}, {128, 128}}, {{0, 128}}), 0.25, 0.25, 0.5, std::sqrt(0.125),
         std::atan2(1, 1), false},
        {"four edge points", ellipse({{0, 0}, {1, 1}}, {{64, 128}, {192, 128}, {128, 64}, {128, 192}}), 0.5, 0.5, 0.25,
         0.25, 0, true},
    };
    for (const Case& c : cases) {
        const std::optional<JSONObject> g = convertXml(c.xml, kLogAxes);
        ASSERT_TRUE(g) << c.what;
        EXPECT_EQ(text(*g, "type"), "ellipse");
        EXPECT_DOUBLE_EQ(num(*g, "geom", "cx"), c.cx) << c.what;
        EXPECT_DOUBLE_EQ(num(*g, "geom", "cy"), c.cy) << c.what;
        // Radii and angle go through roots and an arctangent, so they get an absolute tolerance. A
        // comparison in units of the last place would be far too strict where the expected value
        // is 0.
        EXPECT_NEAR(num(*g, "geom", "rx"), c.rx, 1e-12) << c.what;
        EXPECT_NEAR(num(*g, "geom", "ry"), c.ry, 1e-12) << c.what;
        EXPECT_NEAR(num(*g, "geom", "angle"), c.angle, 1e-12) << c.what;
        EXPECT_EQ(*g->find("geom")->member("space")->ifString(), "disp");
        EXPECT_EQ(g->find("geom")->member("chCx") != nullptr, c.channelSpace) << c.what;
    }
    const std::optional<JSONObject> four = convertXml(cases[3].xml, kLogAxes);
    // These are the same centre and radius before division by the resolution: 128 / 256 = 0.5 and
    // 64 / 256 = 0.25. The gateRes of 256 is present although the XML names no resolution.
    EXPECT_EQ(num(*four, "geom", "chCx"), 128);
    EXPECT_EQ(num(*four, "geom", "chRx"), 64);
    EXPECT_EQ(num(*four, "geom", "gateRes"), 256);
    EXPECT_EQ(*four->find("geom")->member("gateChX")->member("kind")->ifString(), "log");

    // Two foci and at least one edge point are required; with fewer there is no gate.
    EXPECT_FALSE(convertXml(ellipse({{1, 1}}, {{2, 2}}), kLogAxes));                 // one focus
    EXPECT_FALSE(convertXml(ellipse({{1, 1}, {2, 2}}, {}), kLogAxes));               // no edge point
}

TEST(WspGates, AGateWhoseGeometryIsNotFiniteIsNoGate) {
    // A linear scale so wide that channel coordinates overflow on the way to
    // the axis.
    const ChannelTransforms huge = {{"FSC-A", FjChanDef{.kind = "linear", .maxRange = 1.7e308}}};
    // With 256 channels to an axis, channel 1000 lies at 1000 / 256 × 1.7e308, about 6.6e308,
    // while the largest double is about 1.8e308.
    EXPECT_FALSE(convertXml(ellipse({{0, 0}, {1000, 1000}}, {{500, 0}}), huge));
}

TEST(WspGates, Quadrants) {
    struct Case {
        const char* what;
        std::string xml;
        double x0, x1, y0, y1;
    };
    // A high position spans from the divider to 1e12, a low one from -1e12 to the divider. In the
    // last row 100 is not above the divider 100 and so is low, while 300 is above 200 and so is
    // high. That row also gives one divider value as padded text and the other as an attribute.
    const Case cases[] = {
        {"high x, low y", quadrantGate("CD3", 100, "CD4", 200, true, false), 100, 1e12, -1e12, 200},
        {"low x, high y", quadrantGate("CD3", 100, "CD4", 200, false, true), -1e12, 100, 200, 1e12},
        {"a location equal to the divider is low",
         "<gating:QuadrantGate><gating:divider gating:id=\"a\">" + dims({"CD3"}) +
             "<gating:value>\n  100 \n</gating:value></gating:divider><gating:divider gating:id=\"b\">" +
             dims({"CD4"}) +
             "<gating:value data-type:value=\"200\"/></gating:divider><gating:Quadrant>"
             "<gating:position gating:divider_ref=\"a\" gating:location=\"100\"/>"
             "<gating:position gating:divider_ref=\"b\" gating:location=\"300\"/></gating:Quadrant>"
             "</gating:QuadrantGate>",
         -1e12, 100, 200, 1e12},
    };
    for (const Case& c : cases) {
        const std::optional<JSONObject> g = convertXml(c.xml);
        ASSERT_TRUE(g) << c.what;
        EXPECT_EQ(text(*g, "type"), "quad");
        EXPECT_EQ(num(*g, "geom", "x0"), c.x0) << c.what;
        EXPECT_EQ(num(*g, "geom", "x1"), c.x1) << c.what;
        EXPECT_EQ(num(*g, "geom", "y0"), c.y0) << c.what;
        EXPECT_EQ(num(*g, "geom", "y1"), c.y1) << c.what;
        // The id joins the parent gate and the two channel indexes. Without a parent the middle
        // part is empty, hence the double colon. It does not depend on the side of the divider, so
        // the rows share one id.
        EXPECT_EQ(text(*g, "quadId"), "wq::3:4") << c.what;
    }
    EXPECT_EQ(text(*convertXml(cases[0].xml, {}, std::string("s0g7")), "quadId"), "wq:s0g7:3:4");
    std::string noPosition = cases[0].xml;
    // The count 16 is the length of the text being replaced and must change with it. The position
    // now refers to a divider that does not exist, and a quadrant with an unresolved side is no
    // gate.
    noPosition.replace(noPosition.find("divider_ref=\"dy\""), 16, "divider_ref=\"zz\"");
    EXPECT_FALSE(convertXml(noPosition));
    std::string badValue = cases[0].xml;
    // A divider that is no number drops the gate, unlike a rectangle bound of nan, which is taken
    // as open.
    badValue.replace(badValue.find("data-type:value=\"200\""), 21, "data-type:value=\"nan\"");
    EXPECT_FALSE(convertXml(badValue));
}

TEST(WspGates, LabelOffsetsInPixels) {
    std::string xml = rectangleGate("FSC-A", 1, 2);
    xml.insert(std::string("<gating:RectangleGate").size(), " annoOffsetX=\"30\" annoOffsetY=\"inf\"");
    const std::optional<JSONObject> g = convertXml(xml);
    // Offsets are given in points and stored in pixels: 30 × 4/3 = 40. An infinite offset leaves
    // no key behind.
    EXPECT_EQ(num(*g, "annoOffsetX"), 40);
    EXPECT_FALSE(g->contains("annoOffsetY"));
    // An offset that overflows in pixels is left out; the gate stays.
    std::string huge = rectangleGate("FSC-A", 1, 2);
    // 1.7e308 is still a finite double, but times 4/3 it is about 2.3e308 and overflows.
    huge.insert(std::string("<gating:RectangleGate").size(), " annoOffsetX=\"1.7e308\"");
    const std::optional<JSONObject> h = convertXml(huge);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->contains("annoOffsetX"));
    EXPECT_TRUE(g->find("parentId")->isNull());
}

}  // namespace
