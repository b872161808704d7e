/*
 * Builds axis frames with PlotPayloadBuilder::axisPayload from hand-made axes and reads the JSON
 * back, pinning down key order, tick places, labels, minor ticks, font size and line width.
 * Identity axes let the expected pixels be worked out by hand, while log axes serve where tick
 * labels are compared. The reading helpers turn a missing key into a test failure. Arrays and
 * objects read from a frame are references into it, so a test keeps the frame in a variable for as
 * long as it looks inside.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

// An axis whose data values are their own axis fractions, so a tick's place
// is read straight off its value.
PlotAxis fractionAxis(std::vector<double> ticks, std::vector<PlotAxis::MinorTick> minors = {}) {
    PlotAxis a;
    a.toDisp = [](double v) { return v; };
    a.toData = [](double t) { return t; };
    a.ticks = std::move(ticks);
    a.minorTicks = std::move(minors);
    return a;
}

// The two origins differ, so swapping x and y shows up. Fraction 0.5 lies at 60 + 0.5 * 200 = 160
// across and 8 + (1 - 0.5) * 200 = 108 down.
const CGRect kArea{60, 8, 200, 200};

const JSONValue::Array& list(const JSONObject& frame, const char* key) {
    // The fallback is static because the function returns a reference: it must outlive the call,
    // and the test goes on after the failure with an empty array.
    static const JSONValue::Array none;
    const JSONValue* v = frame.find(key);
    if (!v || !v->ifArray()) {
        ADD_FAILURE() << "no array under " << key;
        return none;
    }
    return *v->ifArray();
}

// Returns by value, so unlike list it can be called on a temporary frame. NaN equals nothing, so a
// comparison with the missing number fails too.
double number(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    if (!v || !v->ifNumber()) {
        ADD_FAILURE() << "no number under " << key;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return *v->ifNumber();
}

// Keeps the payload's order, so the results can be compared with the ticks as given. Each entry
// must be an object, as the pointer is followed unchecked.
std::vector<double> positions(const JSONValue::Array& ticks) {
    std::vector<double> out;
    for (const JSONValue& t : ticks) out.push_back(number(*t.ifObject(), "pos"));
    return out;
}

// Each entry must be an object with a string under "label". A hidden label has to be an empty
// string, not an absent key.
std::vector<std::string> labels(const JSONValue::Array& ticks) {
    std::vector<std::string> out;
    for (const JSONValue& t : ticks) out.push_back(*t.ifObject()->find("label")->ifString());
    return out;
}

TEST(AxisPayload, KeysInOrderWithTheirTypes) {
    PlotItem item;
    const JSONObject frame = PlotPayloadBuilder::axisPayload(item, kArea, fractionAxis({0.5}), fractionAxis({0.5}));
    // The keys are gathered in iteration order and compared as a list, so adding, dropping or
    // moving a key in the payload fails here.
    std::vector<std::string> keys;
    for (const auto& [k, v] : frame) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"border", "tickLen", "tickGap", "yTickGap", "tickFont",
                                              "frameLineWidth", "xTicks", "yTicks", "xMinorTicks", "yMinorTicks"}));
    const JSONObject& border = *frame.find("border")->ifObject();
    EXPECT_EQ(number(border, "x"), 60);
    EXPECT_EQ(number(border, "y"), 8);
    EXPECT_EQ(number(border, "w"), 200);
    EXPECT_EQ(number(border, "h"), 200);
    EXPECT_EQ(number(frame, "tickLen"), 3.0);
    EXPECT_EQ(number(frame, "tickGap"), 4.0);
    EXPECT_EQ(number(frame, "yTickGap"), 5.0);
    EXPECT_EQ(number(frame, "tickFont"), 8.0);
    EXPECT_EQ(number(frame, "frameLineWidth"), 1.0);
    const JSONObject& tick = *list(frame, "xTicks").at(0).ifObject();
    EXPECT_TRUE(tick.find("pos")->isNumber());
    EXPECT_TRUE(tick.find("label")->isString());
}

// Ticks inside the slack keep their true place and are not clamped to the border: -0.01 gives x =
// 60 - 2 = 58 and y = 8 + 1.01 * 200 = 210.
TEST(AxisPayload, TicksArePlacedAndFilteredToTheAxis) {
    // -0.02 and 1.02 lie beyond the 1 % slack; -0.01 and 1.005 are kept.
    const PlotAxis axis = fractionAxis({-0.02, -0.01, 0.5, 1.005, 1.02});
    const JSONObject frame = PlotPayloadBuilder::axisPayload(PlotItem{}, kArea, axis, axis);
    const std::vector<double> xs = positions(list(frame, "xTicks"));
    const std::vector<double> ys = positions(list(frame, "yTicks"));
    // Asserted rather than expected, because the lines below index three elements.
    ASSERT_EQ(xs.size(), 3u);
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(xs[0], 58, 1e-9);
    EXPECT_NEAR(xs[1], 160, 1e-9);
    EXPECT_NEAR(xs[2], 261, 1e-9);  // one pixel beyond the border
    EXPECT_NEAR(ys[0], 210, 1e-9);  // y grows downward
    EXPECT_NEAR(ys[1], 108, 1e-9);
    EXPECT_NEAR(ys[2], 7, 1e-9);
}

TEST(AxisPayload, AnAxisThatCannotMapATickDropsIt) {
    PlotAxis axis = fractionAxis({1, 2, 3});
    // Fractions are v / 4, so 1 and 3 land at 60 + 50 = 110 and 60 + 150 = 210. The NaN for 2
    // removes that tick alone; the ones around it stay.
    axis.toDisp = [](double v) { return v == 2 ? std::numeric_limits<double>::quiet_NaN() : v / 4; };
    const JSONObject frame = PlotPayloadBuilder::axisPayload(PlotItem{}, kArea, axis, axis);
    EXPECT_EQ(positions(list(frame, "xTicks")), (std::vector<double>{110, 210}));
    EXPECT_EQ(list(frame, "yTicks").size(), 2u);
}

TEST(AxisPayload, LabelsComeFromTheAxisFormatterOrAreEmptyWhenHidden) {
    const PlotAxis logAxis = PlotAxis::make("log", {{"logMin", 1}, {"logMax", 10000}}, 262144);
    PlotItem item;
    const JSONObject shown = PlotPayloadBuilder::axisPayload(item, kArea, logAxis, std::nullopt);
    EXPECT_EQ(labels(list(shown, "xTicks")), (std::vector<std::string>{"10⁰", "10¹", "10²", "10³", "10⁴"}));

    item.tickLabelsVisible = false;
    const JSONObject hidden = PlotPayloadBuilder::axisPayload(item, kArea, logAxis, logAxis);
    // Five empty strings, not an empty list: hiding the labels leaves the ticks themselves in the
    // payload.
    EXPECT_EQ(labels(list(hidden, "xTicks")), std::vector<std::string>(5));
    EXPECT_EQ(labels(list(hidden, "yTicks")), std::vector<std::string>(5));
}

TEST(AxisPayload, MinorTicksOnlyWhenShown) {
    const PlotAxis logAxis = PlotAxis::make("log", {{"logMin", 1}, {"logMax", 10000}}, 262144);
    PlotItem item;
    const JSONObject absent = PlotPayloadBuilder::axisPayload(item, kArea, logAxis, logAxis);
    // The key must be there even when minor ticks are off, since list reports a missing array as a
    // failure.
    EXPECT_TRUE(list(absent, "xMinorTicks").empty());
    EXPECT_TRUE(list(absent, "yMinorTicks").empty());

    item.minorTicksVisible = true;
    // There are no major ticks here, so the minor ones are shown to be placed on their own. 0.25
    // gives x = 110 and y = 8 + 0.75 * 200 = 158; 1.5 is off the axis and is dropped.
    const PlotAxis axis = fractionAxis({}, {{0.25, false}, {0.5, true}, {1.5, false}});
    const JSONObject shown = PlotPayloadBuilder::axisPayload(item, kArea, axis, axis);
    const JSONValue::Array& xs = list(shown, "xMinorTicks");
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_EQ(positions(xs), (std::vector<double>{110, 160}));
    EXPECT_EQ(positions(list(shown, "yMinorTicks")), (std::vector<double>{158, 108}));
    EXPECT_EQ(*xs[0].ifObject()->find("isFive")->ifBool(), false);
    EXPECT_EQ(*xs[1].ifObject()->find("isFive")->ifBool(), true);
}

TEST(AxisPayload, AHistogramHasNoYTicks) {
    PlotItem item;
    // Switched on so that the empty yMinorTicks below results from the absent y axis and not from
    // this setting.
    item.minorTicksVisible = true;
    const PlotAxis axis = fractionAxis({0, 0.5, 1}, {{0.25, false}});
    const JSONObject frame = PlotPayloadBuilder::axisPayload(item, kArea, axis, std::nullopt);
    EXPECT_EQ(list(frame, "xTicks").size(), 3u);
    EXPECT_EQ(list(frame, "xMinorTicks").size(), 1u);
    EXPECT_TRUE(list(frame, "yTicks").empty());
    EXPECT_TRUE(list(frame, "yMinorTicks").empty());
}

TEST(AxisPayload, TickFontAndLineWidth) {
    struct Case {
        CGRect area;
        std::optional<double> itemFont;
        double font;
    } cases[] = {
        {{60, 8, 200, 100}, std::nullopt, 6.3},  // 63.49… rounds to 63
        {{60, 8, 40, 40}, std::nullopt, 5.0},    // raised to the minimum
        {{60, 8, 63, 63}, std::nullopt, 5.0},
        {{60, 8, 126, 126}, std::nullopt, 8.0},
        {{60, 8, 600, 400}, std::nullopt, 8.0},
        {{60, 8, 200, 200}, 11.0, 11.0},
        {{60, 8, 200, 100}, std::numeric_limits<double>::quiet_NaN(), 6.3},
        {{60, 8, 200, 200}, std::numeric_limits<double>::infinity(), 8.0},
    };
    // The expected sizes without an item font fit 8 * shorter side / 126, rounded to tenths and
    // held between 5 and 8: 100 gives 6.349, so 6.3, and 63 gives 4, so 5. A finite item font is
    // used as it is, even above 8 (11 stays 11); NaN and infinity fall back to the computed size.
    for (const Case& c : cases) {
        PlotItem item;
        item.tickFont = c.itemFont;
        const JSONObject frame = PlotPayloadBuilder::axisPayload(item, c.area, fractionAxis({}), std::nullopt);
        EXPECT_DOUBLE_EQ(number(frame, "tickFont"), c.font) << c.area.size.width << "x" << c.area.size.height;
    }
    PlotItem item;
    item.frameLineWidth = 2.5;
    EXPECT_EQ(number(PlotPayloadBuilder::axisPayload(item, kArea, fractionAxis({}), std::nullopt), "frameLineWidth"),
              2.5);
    // A width that is not a number gives the same 1.0 as an item left at its defaults.
    item.frameLineWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(number(PlotPayloadBuilder::axisPayload(item, kArea, fractionAxis({}), std::nullopt), "frameLineWidth"),
              1.0);
}

}  // namespace
