// ctest-labels: booleans
// Turning centres of polygons and Bézier paths.

#include <gtest/gtest.h>

#include "VeziDova/shapes/ShapeCenters.h"

namespace {

BezierCmd2 cmd(const char* name, double x, double y) { return {name, x, y, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }

TEST(ShapeCenters, PolygonPoints) {
    EXPECT_EQ(polygonPointsCenter({{0, 0}, {10, 4}, {6}, {2, 20, 7}}), CGPoint(5, 10));
    EXPECT_FALSE(polygonPointsCenter({}).has_value());
    EXPECT_FALSE(polygonPointsCenter({{3}, {0, 0}, {10, 10}}).has_value());
}

TEST(ShapeCenters, BezierCommands) {
    // Control points count only for curves, in either case; incomplete points never.
    BezierCmd2 curve{"c", 10, 0, -10, 40, 20, -20};
    BezierCmd2 line{"L", 10, 10, -100, -100, std::nullopt, std::nullopt};
    BezierCmd2 half{"C", std::nullopt, 500, 0, 0, 30, std::nullopt};
    EXPECT_EQ(bezierCommandsCenter({cmd("M", 0, 0), curve, line, half}), CGPoint(5, 10));
    EXPECT_FALSE(bezierCommandsCenter({}).has_value());
    EXPECT_EQ(bezierCommandsCenter({half}), CGPoint(0, 0));
    EXPECT_FALSE(bezierCommandsCenter({{"M", std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}).has_value());
}

}  // namespace
