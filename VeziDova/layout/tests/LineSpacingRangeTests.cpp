// Line spacing slider and field ranges.
// ctest-labels: layoutops

#include "VeziDova/layout/LineSpacingRange.h"

#include <gtest/gtest.h>

namespace {

using namespace LineSpacingRange;

// Checks that typed values are held to the field limits, and that slider values and positions from
// 0 to 1 convert both ways.
TEST(LineSpacingRangeTest, TypedValuesClamp) {
    EXPECT_EQ(multiplierField.clamp(0), 0.1);
    EXPECT_EQ(multiplierField.clamp(8), 5.0);
    EXPECT_EQ(multiplierField.clamp(1.15), 1.15);
    EXPECT_EQ(pointField.clamp(200), 200);  // beyond the slider's end
    EXPECT_EQ(pointField.clamp(0.5), 1);
    EXPECT_EQ(pointField.clamp(1000), 400);
}

TEST(LineSpacingRangeTest, SliderPositions) {
    EXPECT_DOUBLE_EQ(multiplierSlider.fraction(2.55), 0.5);
    // With 120 at position 1 and 62 halfway, a linear slider starts at 4: (4 + 120) / 2 = 62.
    EXPECT_DOUBLE_EQ(pointSlider.fraction(62), 0.5);
    EXPECT_DOUBLE_EQ(pointSlider.value(1), 120);
    EXPECT_DOUBLE_EQ(multiplierSlider.value(0), 0.1);
}

}  // namespace
