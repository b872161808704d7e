// ctest-labels: gating
#include "VeziDova/plot/PlotAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlotAxis, LinearAxisOverTheDefaultRange) {
    const PlotAxis axis = PlotAxis::make("linear", {}, 262144);
    ASSERT_EQ(axis.ticks.size(), 6u);
    for (size_t i = 0; i < axis.ticks.size(); ++i) EXPECT_DOUBLE_EQ(axis.ticks[i], 50000.0 * i);
    EXPECT_TRUE(std::signbit(axis.ticks[0]));  // ceil(-0.1) * step
    EXPECT_EQ(PlotAxis::tickLabel(axis, axis.ticks[0]), "0");
    EXPECT_FALSE(axis.expTicks);
    EXPECT_TRUE(axis.minorTicks.empty());
    // No open edges on a linear axis, and toData inverts toDisp.
    EXPECT_DOUBLE_EQ(axis.toData(0), -0.02 * 262144);
    EXPECT_DOUBLE_EQ(axis.toData(1), 262144);
    EXPECT_DOUBLE_EQ(axis.toData(1.5), 262144 + 0.5 * 1.02 * 262144);
    EXPECT_NEAR(axis.toDisp(axis.toData(0.37)), 0.37, 1e-15);
}

TEST(PlotAxis, LinearTicks) {
    struct Case {
        double lo, hi;
        std::vector<double> ticks;
    } cases[] = {
        {0, 1000, {0, 200, 400, 600, 800, 1000}},
        {0, 100, {0, 20, 40, 60, 80, 100}},
        {-50, 50, {-40, -20, 0, 20, 40}},  // steps of 20 from ⌈-50/20⌉·20
        {5, 5, {5, 5}},                            // no step: the two ends
        {1, kNaN, {1, kNaN}},
        {0, kInf, {0, kInf}},
    };
    for (const auto& c : cases) {
        const auto ticks = PlotAxis::linearTicks(c.lo, c.hi);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << " " << c.hi;
        for (size_t i = 0; i < ticks.size(); ++i) {
            if (std::isnan(c.ticks[i])) {
                EXPECT_TRUE(std::isnan(ticks[i]));
            } else if (std::isinf(c.ticks[i])) {
                EXPECT_EQ(ticks[i], c.ticks[i]);
            } else {
                EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << c.lo << " " << c.hi << " #" << i;
            }
        }
    }
}

TEST(PlotAxis, LinearTicksEndOnRangesNarrowerThanTheSpacingOfDoubles) {
    // Two doubles apart at 1e20: a step of 5000 no longer moves a value on.
    const double lo = 1e20;
    const double hi = std::nextafter(std::nextafter(lo, kInf), kInf);
    const auto ticks = PlotAxis::linearTicks(lo, hi);
    EXPECT_LE(ticks.size(), 3u);
}

TEST(PlotAxis, LogarithmicAxis) {
    const PlotAxis axis = PlotAxis::make("log", {{"logMin", 1}, {"logMax", 262144}}, 0);
    EXPECT_EQ(axis.ticks, (std::vector<double>{1, 10, 100, 1000, 10000, 100000}));
    EXPECT_TRUE(axis.expTicks);
    // 2 … 9 of each decade from 1 up to 200000.
    ASSERT_EQ(axis.minorTicks.size(), 41u);
    EXPECT_EQ(axis.minorTicks.front(), (PlotAxis::MinorTick{2, false}));
    EXPECT_EQ(axis.minorTicks[3], (PlotAxis::MinorTick{5, true}));
    EXPECT_EQ(axis.minorTicks.back(), (PlotAxis::MinorTick{200000, false}));
    size_t fives = 0;
    for (const auto& t : axis.minorTicks) fives += t.isFive;
    EXPECT_EQ(fives, 5u);  // 5, 50, 500, 5000, 50000
    EXPECT_EQ(PlotAxis::tickLabel(axis, 1000), "10³");
    EXPECT_EQ(PlotAxis::tickLabel(axis, 1), "10⁰");
}

TEST(PlotAxis, OpenEdgesOfExponentialAxes) {
    for (const char* name : {"log", "biex"}) {
        const PlotAxis axis = PlotAxis::make(name, {}, 262144);
        EXPECT_EQ(axis.toData(0), -1e12) << name;
        EXPECT_EQ(axis.toData(-0.5), -1e12) << name;
        EXPECT_EQ(axis.toData(1), 1e12) << name;
        EXPECT_EQ(axis.toData(3), 1e12) << name;
        EXPECT_NEAR(axis.toDisp(axis.toData(0.5)), 0.5, 1e-9) << name;
    }
    const PlotAxis lin = PlotAxis::make("linear", {}, 1000);
    EXPECT_NE(lin.toData(0), -1e12);
    EXPECT_NE(lin.toData(1), 1e12);
}

TEST(PlotAxis, BiexponentialDefaultTicks) {
    const PlotAxis axis = PlotAxis::make("biex", {}, 262144);
    ASSERT_EQ(axis.ticks, (std::vector<double>{-10000, 0, 10000, 100000}));
    const double fractions[] = {0.0655, 0.3394, 0.6132, 0.8968};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(axis.toDisp(axis.ticks[i]), fractions[i], 5e-4) << axis.ticks[i];
    EXPECT_LT(axis.toDisp(-100000), -0.01);

    ASSERT_EQ(axis.minorTicks.size(), 33u);
    EXPECT_EQ(axis.minorTicks.front(), (PlotAxis::MinorTick{20, false}));
    EXPECT_EQ(axis.minorTicks[3], (PlotAxis::MinorTick{50, true}));
    EXPECT_EQ(axis.minorTicks.back(), (PlotAxis::MinorTick{200000, false}));

    EXPECT_EQ(PlotAxis::tickLabel(axis, -10000), "-10K");
    EXPECT_EQ(PlotAxis::tickLabel(axis, 0), "0");
    EXPECT_EQ(PlotAxis::tickLabel(axis, 100000), "10⁵");
}

TEST(PlotAxis, AxesMapExactlyAsTransforms) {
    // Gates are classified through PlotTransform and drawn through PlotAxis.
    const PlotTransform::Params params = {{"linMin", -10}, {"linMax", 5000}, {"logMin", 3},
                                          {"logMax", 1e5}, {"fjPos", 4},     {"fjWidth", -100}};
    for (const char* name : {"linear", "log", "biex"}) {
        const PlotAxis axis = PlotAxis::make(name, params, 262144);
        const PlotTransform t = PlotTransform::make(name, params, 262144);
        for (double v : {-5000.0, -1.0, 0.0, 2.5, 100.0, 4999.0, 1e5, 3e5}) {
            EXPECT_EQ(axis.toDisp(v), t.toDisp(v)) << name << " " << v;
        }
    }
}

TEST(PlotAxis, FormatTickValue) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.0000000001, "0"}, {0, "0"},           {-0.0, "0"},        {0.5, "0.50"},       {999, "999"},
        {250, "250"},        {1000, "1K"},       {250000, "250K"},   {1500000, "1.5M"},   {1000000, "1M"},
        {2500000, "2.5M"},   {9960000, "10M"},   {12000000, "12M"},  {25000000, "25M"},   {-2000, "-2K"},
        {-1000000, "-1M"},   {-0.25, "-0.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotAxis::formatTickValue(c.v), c.text) << c.v;
}

TEST(PlotAxis, FormatLogTick) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1000, "10³"}, {1005, "10³"}, {2000, "2K"}, {0, "0"}, {-100, "0"}, {1, "10⁰"},
        {1e10, "10¹⁰"}, {0.1, "10⁻¹"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotAxis::formatLogTick(c.v), c.text) << c.v;
    // Not finite: some text, no undefined conversion on the way.
    EXPECT_FALSE(PlotAxis::formatLogTick(kInf).empty());
    EXPECT_FALSE(PlotAxis::formatLogTick(kNaN).empty());
}

TEST(PlotAxis, Superscript) {
    EXPECT_EQ(PlotAxis::superscript(3), "³");
    EXPECT_EQ(PlotAxis::superscript(0), "⁰");
    EXPECT_EQ(PlotAxis::superscript(1234567890), "¹²³⁴⁵⁶⁷⁸⁹⁰");
    EXPECT_EQ(PlotAxis::superscript(-2), "⁻²");
}

TEST(PlotAxis, LogTickHelpersRefuseUnusableBounds) {
    EXPECT_TRUE(PlotAxis::logTicks(0, 100).empty());
    EXPECT_TRUE(PlotAxis::logTicks(-1, 100).empty());
    EXPECT_TRUE(PlotAxis::logTicks(1, kInf).empty());
    EXPECT_TRUE(PlotAxis::logTicks(kNaN, 100).empty());
    EXPECT_TRUE(PlotAxis::logTicks(200, 900).empty());  // no power of ten inside
    EXPECT_TRUE(PlotAxis::logMinorTicks(100, 100).empty());
    EXPECT_TRUE(PlotAxis::logMinorTicks(0, 100).empty());
    EXPECT_EQ(PlotAxis::logMinorTicks(3, 6).size(), 4u);  // 3, 4, 5, 6
}

TEST(PlotAxis, PixelsToDataStaysOffTheOpenEdges) {
    const CGRect area(60, 10, 200, 100);
    const PlotAxis x = PlotAxis::make("log", {{"logMin", 1}, {"logMax", 1e4}}, 0);
    const PlotAxis y = PlotAxis::make("linear", {{"linMin", 0}, {"linMax", 100}}, 0);
    const CGPoint pixels[] = {{0, 500}, {160, 60}, {kNaN, 10}, {1000, -50}};
    const auto data = PlotAxis::pixelsToData(pixels, area, x, y);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_DOUBLE_EQ(data[0].x, x.toData(1e-9));  // left of the area
    EXPECT_GT(data[0].x, 0);
    EXPECT_NE(data[0].x, -1e12);
    EXPECT_DOUBLE_EQ(data[0].y, y.toData(1e-9));  // below it
    EXPECT_DOUBLE_EQ(data[1].x, 100);             // the middle of 1 … 10⁴
    EXPECT_DOUBLE_EQ(data[1].y, 50);
    EXPECT_DOUBLE_EQ(data[2].x, x.toData(1e-9));  // NaN pixel
    EXPECT_DOUBLE_EQ(data[3].x, x.toData(0.999999999));
    EXPECT_NE(data[3].x, 1e12);
    EXPECT_DOUBLE_EQ(data[3].y, y.toData(0.999999999));
}

TEST(GateGesture, PixelHelpers) {
    const CGRect area(60, 10, 200, 100);
    const PlotAxis lin = PlotAxis::make("linear", {{"linMin", 0}, {"linMax", 1000}}, 0);
    const GateGesture::DataRect r = GateGesture::rectToData(110, 160, 30, 80, area, lin, lin);
    EXPECT_DOUBLE_EQ(r.x0, 250);
    EXPECT_DOUBLE_EQ(r.x1, 500);
    EXPECT_DOUBLE_EQ(r.y0, 300);  // from the lower pixel edge 80
    EXPECT_DOUBLE_EQ(r.y1, 800);
    EXPECT_DOUBLE_EQ(GateGesture::xPixelToData(260, area, lin), 1000);
    EXPECT_DOUBLE_EQ(GateGesture::yPixelToData(110, area, lin), 0);

    EXPECT_EQ(GateGesture::openEdges(0, 1), std::make_pair(-1e12, 1e12));
    EXPECT_EQ(GateGesture::openEdges(0.2, 0.8), std::make_pair(0.2, 0.8));

    const auto inner = GateGesture::boxFractions(160, 60, 100, 50, area);
    EXPECT_DOUBLE_EQ(inner.cx, 0.5);
    EXPECT_DOUBLE_EQ(inner.cy, 0.5);
    EXPECT_DOUBLE_EQ(inner.rx, 0.25);
    EXPECT_DOUBLE_EQ(inner.ry, 0.25);
    // Left edge beyond the area: it opens to -1e12.
    const auto open = GateGesture::boxFractions(60, 60, 100, 50, area);
    EXPECT_DOUBLE_EQ(open.cx, (-1e12 + 0.25) / 2);
    EXPECT_DOUBLE_EQ(open.rx, (0.25 + 1e12) / 2);
}

TEST(PlotAxisText, ShortFileName) {
    struct Case {
        const char* name;
        const char* shortName;
    } cases[] = {
        {"Sample_A_001.fcs", "001"}, {"tube.fcs", "tube"}, {"a__b_.fcs", "b"}, {"___.fcs", "___"},
        {"no_ext", "ext"},           {".hidden", ".hidden"}, {"", ""},          {"x.y.fcs", "x.y"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortFileName(c.name), c.shortName) << c.name;
}

TEST(PlotAxisText, FitTextMiddleEllipsis) {
    // One unit per byte: "…" counts 3.
    auto measure = [](std::string_view s) { return static_cast<double>(s.size()); };
    EXPECT_EQ(fitTextMiddleEllipsis("abcdef", 6, measure), "abcdef");
    EXPECT_EQ(fitTextMiddleEllipsis("ab", 0, measure), "ab");  // fewer than 3 clusters
    EXPECT_EQ(fitTextMiddleEllipsis("abcdefghij", 7, measure), "ab…ij");
    EXPECT_EQ(fitTextMiddleEllipsis("abcdefghij", 0, measure), "a…j");  // the k = 2 fallback
    // Cuts fall between user-perceived characters: a flag stays whole.
    const std::string flags = "🇯🇵🇯🇵🇯🇵🇯🇵";
    const std::string cut = fitTextMiddleEllipsis(flags, 20, measure);
    EXPECT_EQ(cut, "🇯🇵…🇯🇵");
}

}  // namespace
