// The outline writers of block, double and elbow arrows: given proportions,
// proportions kept from the current outline, and the clamps they share with
// the shapes' own geometry.
// ctest-labels: shapes

#include "VeziDova/layout/ArrowOutline.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;

TEST(ArrowOutline, BlockArrowFromProportions) {
    Annotation a;
    a.id = "a1";
    setBlockArrowOutline(a, 0, 0, 100, 40, 0.5, 0.4);
    expectPointsNear(*a.points, {{0, 10}, {60, 10}, {60, 0}, {100, 20}, {60, 40}, {60, 30}, {0, 30}});
    EXPECT_EQ(a.id, "a1");
    EXPECT_FALSE(a.type);  // only the points change

    // A shaft of 3 fills the height; a zero-width frame is one unit wide.
    setBlockArrowOutline(a, 0, 0, 100, 40, 3, 0.4);
    expectPointsNear(*a.points, {{0, 0}, {60, 0}, {60, 0}, {100, 20}, {60, 40}, {60, 40}, {0, 40}});
    setBlockArrowOutline(a, 5, 0, 0, 40, 0.5, 0.4);
    expectPointsNear(*a.points, {{5, 10}, {5.6, 10}, {5.6, 0}, {6, 20}, {5.6, 40}, {5.6, 30}, {5, 30}});
}

TEST(ArrowOutline, RebuildKeepsTheProportionsTheOutlineReadsBack) {
    Annotation a;
    setBlockArrowOutline(a, 0, 0, 200, 100, 0.4, 0.3);
    rebuildBlockArrowOutline(a, 10, 10, 100, 200);
    expectPointsNear(*a.points, {{10, 70}, {80, 70}, {80, 10}, {110, 110}, {80, 210}, {80, 150}, {10, 150}});

    // Points that are no block arrow give the defaults 0.5 and 0.4 …
    Annotation edited;
    edited.points = std::vector<std::vector<double>>{{0, 0}, {10, 0}, {5, 5}};
    rebuildBlockArrowOutline(edited, 0, 0, 100, 40);
    expectPointsNear(*edited.points, {{0, 10}, {60, 10}, {60, 0}, {100, 20}, {60, 40}, {60, 30}, {0, 30}});
    // … and 0.5 and 0.25 for the double arrow.
    Annotation none;
    rebuildDoubleArrowOutline(none, 0, 0, 100, 40);
    expectPointsNear(*none.points,
                     {{25, 10}, {75, 10}, {75, 0}, {100, 20}, {75, 40}, {75, 30}, {25, 30}, {25, 40}, {0, 20}, {25, 0}});
}

TEST(ArrowOutline, DoubleArrowHeadsMeetAtMost) {
    Annotation a;
    setDoubleArrowOutline(a, 0, 0, 100, 40, 0.5, 0.8);
    expectPointsNear(*a.points,
                     {{50, 10}, {50, 10}, {50, 0}, {100, 20}, {50, 40}, {50, 30}, {50, 30}, {50, 40}, {0, 20}, {50, 0}});
    setDoubleArrowOutline(a, 0, 0, 100, 40, 0.5, 0.3);
    rebuildDoubleArrowOutline(a, 0, 0, 200, 40);
    expectPointsNear(*a.points, {{60, 10}, {140, 10}, {140, 0}, {200, 20}, {140, 40}, {140, 30}, {60, 30}, {60, 40},
                                 {0, 20}, {60, 0}});
}

TEST(ArrowOutline, ElbowArrowFromRatios) {
    Annotation a;
    setElbowArrowOutline(a, 0, 0, 200, 100, 100, 0.28, 0.3, 0.32);
    expectPointsNear(*a.points, {{0, 100}, {0, 16}, {136, 16}, {136, 0}, {200, 30}, {136, 60}, {136, 44}, {28, 44}, {28, 100}});
    // Never narrower or lower than 4.
    setElbowArrowOutline(a, 0, 0, 0, 0, 1, 0.28, 0.3, 0.32);
    expectPointsNear(*a.points, {{0, 4}, {0, 0}, {2, 0}, {2, 0}, {4, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 4}});
}

}  // namespace
