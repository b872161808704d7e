// ctest-labels: layoutdoc
// Gradient stop expansion, ramps and colour sampling.

#include <gtest/gtest.h>

#include "VeziDova/annot/LayoutRender.h"

namespace {

// The midpoint comes before the opacity here, but after it in GradientStop. Both are optional
// doubles, so swapping them compiles without complaint.
GradientStop stop(double pos, std::string color, std::optional<double> mid = std::nullopt,
                  std::optional<double> opacity = std::nullopt) {
    return {pos, std::move(color), opacity, mid};
}

// Four bytes per entry in the order red, green, blue, alpha. The index is not checked.
std::array<int, 4> entry(const std::vector<uint8_t>& ramp, size_t i) {
    return {ramp[i * 4], ramp[i * 4 + 1], ramp[i * 4 + 2], ramp[i * 4 + 3]};
}

TEST(GradientStops, MidpointExpansion) {
    struct Case {
        double mid;
        double secondPos;
        size_t count;
    };
    // Only an off-centre midpoint is expanded, into eight equal steps and so nine stops. A
    // midpoint of 0.51 still counts as centred, and extreme midpoints or a very short segment keep
    // their two stops.
    for (const Case c : {Case{0.5, 1, 2}, Case{0.51, 1, 2}, Case{0.3, 1, 9}, Case{0.01, 1, 2}, Case{0.99, 1, 2},
                         Case{0.3, 0.00005, 2}}) {
        const auto out = LayoutRender::resolvedGradientStops({{0, "#000000", 1, c.mid}, {c.secondPos, "#ffffff", 0, 0.5}});
        EXPECT_EQ(out.size(), c.count) << c.mid << " " << c.secondPos;
    }
    // Given in reverse, so the result also shows sorting by position. The colours are greys of
    // equal length, which lets plain string comparison below order them by brightness.
    const auto eased = LayoutRender::resolvedGradientStops({{1, "#ffffff", 1, 0.5}, {0, "black", 1, 0.3}});
    ASSERT_EQ(eased.size(), 9u);
    EXPECT_EQ(eased[0].color, "black");
    EXPECT_EQ(eased[1].position, 0.125);
    EXPECT_EQ(eased[8].color, "#ffffff");
    // The blend reaches half way at 30 % of the segment: between stops 2 (25 %) and 3 (37.5 %).
    EXPECT_LT(eased[2].color, "#808080");
    EXPECT_GT(eased[3].color, "#808080");
    EXPECT_TRUE(LayoutRender::resolvedGradientStops({}).empty());
}

TEST(GradientRamp, EndsAndSpecialCases) {
    const auto black = LayoutRender::gradientRamp({});
    ASSERT_EQ(black.size(), LayoutRender::kRampBytes);
    EXPECT_EQ(entry(black, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(entry(black, 255), (std::array<int, 4>{0, 0, 0, 255}));
    const auto red = LayoutRender::gradientRamp({stop(0.7, "#ff0000")});
    for (size_t i : {0u, 128u, 255u}) EXPECT_EQ(entry(red, i), (std::array<int, 4>{255, 0, 0, 255}));
    const auto blend = LayoutRender::gradientRamp({stop(1, "#0000ff", {}, 0.0), stop(0, "#ff0000")});
    EXPECT_EQ(entry(blend, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(entry(blend, 255), (std::array<int, 4>{0, 0, 255, 0}));
    // Entry 51 sits at 51 / 255 = 0.2: red is 0.8 * 255 = 204 and blue is 51. Alpha falls to 204
    // as well, and the colour is not multiplied by it, or red would be about 163.
    EXPECT_EQ(entry(blend, 51), (std::array<int, 4>{204, 0, 51, 204}));
    const auto three = LayoutRender::gradientRamp({stop(0, "#000000"), stop(0.5, "#ffffff"), stop(1, "#000000")});
    // No entry falls exactly on 0.5. Entry 128 is at about 0.502, just past the white stop, hence
    // 254 and not 255.
    EXPECT_EQ(entry(three, 128)[0], 254);
    const auto eased = LayoutRender::gradientRamp({stop(0, "#000000", 0.3), stop(1, "#ffffff")});
    EXPECT_GT(entry(eased, 77)[0], 120);  // about half way already at 30 %
}

TEST(GradientColours, SamplingAndFormatting) {
    EXPECT_EQ(LayoutRender::sampleGradientColor({{0, "#000000"}, {1, "#ffffff"}}, 0.5), "#808080");
    // Outside the stops the nearest one is returned with its colour text as written, so the name
    // "black" is not turned into hex.
    EXPECT_EQ(LayoutRender::sampleGradientColor({{1, "white"}, {0, "black"}}, -1), "black");
    EXPECT_EQ(LayoutRender::sampleGradientColor({{0, "#000"}, {1, "white"}}, 2), "white");
    EXPECT_EQ(LayoutRender::sampleGradientColor({}, 0.5), "#808080");
    // Channels are clamped to 0..1 before conversion and 0.5 rounds up to 80 in hex. The alpha
    // comes back separately as the second member.
    EXPECT_EQ(LayoutRender::hexColor({1.2f, 0.5f, -0.1f, 1}), (std::pair<std::string, double>{"#ff8000", 1}));
    EXPECT_EQ(LayoutRender::mixColors("#ff0000", "#0000ff", 0.25f), "#BF0040");
    EXPECT_EQ(LayoutRender::channelByte(0, 1, 2), 255);
}

}  // namespace
