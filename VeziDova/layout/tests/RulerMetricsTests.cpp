// Ruler steps, tick positions and labels.
// ctest-labels: layoutops

#include "VeziDova/layout/RulerMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using RulerMetrics::label;
using RulerMetrics::ticks;

// Checks the ruler from a visible pixel range to labelled major ticks and the unlabelled minor
// ticks between them. The step is a round number of units whose width on screen, after zoom and
// scale, reaches the requested least spacing. Unusable input gives an empty result.
constexpr double kCm = 2.54;
constexpr double kInch = 1;

std::vector<std::string> labels(const RulerMetrics::Ticks& t) {
    std::vector<std::string> out;
    for (const RulerMetrics::Tick& tick : t.major) out.push_back(tick.label.value_or("?"));
    return out;
}

TEST(RulerMetricsTest, CentimetresStepTwoWithFourSubdivisions) {
    // One centimetre is narrower than the 48 px spacing, so the step is 2 cm, about 75.6 px. The
    // majors run one step past the end: 6 lies near 227 px, beyond 200, which lets minor ticks
    // fill the last visible gap.
    const RulerMetrics::Ticks t = ticks(0, 200, 1, kCm, 100, 48);
    const double pxPerCm = 9600 / 254.0;
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0", "2", "4", "6"}));
    ASSERT_EQ(t.major.size(), 4u);
    EXPECT_DOUBLE_EQ(t.major[1].designPx, 2 * pxPerCm);
    ASSERT_EQ(t.minor.size(), 9u);  // three between each pair of majors
    EXPECT_DOUBLE_EQ(t.minor[0].designPx, 0.5 * pxPerCm);
    EXPECT_DOUBLE_EQ(t.minor[3].designPx, 2.5 * pxPerCm);
    EXPECT_EQ(t.minor[0].label, std::nullopt);
}

TEST(RulerMetricsTest, InchesHalfStepWithFiveSubdivisions) {
    // Half an inch is exactly 48 px, and meeting the spacing exactly is enough. Four gaps with
    // four minors each make 16.
    const RulerMetrics::Ticks t = ticks(0, 150, 1, kInch, 100, 48);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0", "0.5", "1", "1.5", "2"}));
    EXPECT_EQ(t.minor.size(), 16u);
    EXPECT_DOUBLE_EQ(t.minor[0].designPx, 9.6);
}

TEST(RulerMetricsTest, StepsFollowZoomAndScale) {
    struct Case {
        double start, end, zoom, units, scale;
        std::vector<std::string> want;
    };
    // At zoom 0.25 a 5 cm step is about 47.2 px, just too narrow, so 10 is used. A negative start
    // extends one step outward in the same way as the end.
    const Case cases[] = {
        {0, 500, 0.25, kCm, 100, {"0", "10", "20"}},
        {-100, 100, 1, kCm, 100, {"-4", "-2", "0", "2", "4"}},
        {0, 200, 1, kCm, 50, {"0", "1", "2", "3"}},  // half scale: a unit spans twice the pixels
        {0, 10, 40, kInch, 100, {"0", "0.02", "0.04", "0.06", "0.08", "0.1", "0.12"}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(ticks(c.start, c.end, c.zoom, c.units, c.scale, 48)), c.want) << c.zoom;
}

TEST(RulerMetricsTest, NoTicksForUnusableInput) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double start, end, zoom, units, scale, spacing;
    };
    // Non-finite, zero and reversed values must return early, as must ranges whose tick count or
    // positions cannot be handled; 1e7 px at 48 px a step would be over 208,000 majors.
    const Case cases[] = {
        {0, 0, 1, kCm, 100, 48},    {10, 0, 1, kCm, 100, 48},   {0, 100, 0, kCm, 100, 48},
        {0, 100, inf, kCm, 100, 48}, {0, 100, nan, kCm, 100, 48}, {0, 100, 1, 0, 100, 48},
        {0, 100, 1, kCm, 0, 48},    {0, 100, 1, kCm, 100, 0},   {0, 100, 1, kCm, 100, inf},
        {0, 1e7, 1, kInch, 100, 48},  // more than 10,000 major ticks
        {0, inf, 1, kInch, 100, 48}, {1e300, 2e300, 1, kInch, 100, 48}, {0, 100, 1e-320, kCm, 100, 48},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks(c.start, c.end, c.zoom, c.units, c.scale, c.spacing), RulerMetrics::Ticks{}) << c.end;
}

TEST(RulerMetricsTest, Labels) {
    struct Case {
        double v;
        int64_t decimals;
        const char* want;
    };
    // Trailing zeros are dropped, a value that rounds to zero loses its minus sign, and halves
    // round away from zero. An extreme decimal count must still give a plain label.
    const Case cases[] = {{2.50, 2, "2.5"}, {3.0, 1, "3"},     {-0.0001, 2, "0"}, {12.6, 0, "13"},
                          {-0.4, 0, "0"},   {12.5, 0, "13"},   {-12.5, 0, "-13"}, {0.125, 3, "0.125"},
                          {100, 2, "100"},  {1.5, 1000, "1.5"}};
    for (const Case& c : cases) EXPECT_EQ(label(c.v, c.decimals), c.want) << c.v << " " << c.decimals;
}

}  // namespace
