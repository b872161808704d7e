// Grid steps, snapping of points and of drag offsets.
// ctest-labels: layoutops

#include "VeziDova/layout/GridSnap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The tests cover the millimetre grid: its choices and labels, the step in pixels at 96 per inch,
// and the snapping of points and drag offsets. A step of zero or less means no grid, so it has no
// label and leaves coordinates alone. The bypass flag has the same effect on snapping.
TEST(GridSnapTest, StepsAndLabels) {
    EXPECT_EQ(std::vector<int64_t>(GridSnap::choices().begin(), GridSnap::choices().end()),
              (std::vector<int64_t>{0, 1, 2, 5, 10}));
    EXPECT_EQ(GridSnap::pxPerMM, 3.7795275590551185);
    EXPECT_EQ(GridSnap::pxPerCM, 37.795275590551185);
    EXPECT_EQ(GridSnap::stepPx(5), 18.897637795275593);
    EXPECT_EQ(GridSnap::stepPx(0), 0);
    EXPECT_EQ(GridSnap::stepPx(-3), 0);
    EXPECT_EQ(GridSnap::gridLabel(0), std::nullopt);
    EXPECT_EQ(GridSnap::gridLabel(-1), std::nullopt);
    EXPECT_EQ(GridSnap::gridLabel(5), "5 mm");
    EXPECT_EQ(GridSnap::gridLabel(10), "10 mm");
}

// With a step of about 18.9, 10 is 0.53 steps and goes to one, while 9 is 0.48 and goes to zero.
// One infinite coordinate leaves the whole point as it was, so the 10 beside it is not snapped
// either.
TEST(GridSnapTest, SnapPoint) {
    const double h = 18.897637795275593;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        CGPoint in;
        int64_t step;
        bool bypass;
        CGPoint want;
    };
    const Case cases[] = {
        {{10, 10}, 5, false, {h, h}},
        {{9, 9}, 5, false, {0, 0}},
        {{-10, -28.5}, 5, false, {-h, -2 * h}},
        {{h / 2, -h / 2}, 5, false, {h, -h}},  // halves away from zero
        {{10, 10}, 0, false, {10, 10}},
        {{10, 10}, -5, false, {10, 10}},
        {{10, 10}, 5, true, {10, 10}},
        {{inf, 10}, 5, false, {inf, 10}},
    };
    for (const Case& c : cases) {
        const CGPoint got = GridSnap::snapToGrid(c.in, c.step, c.bypass);
        EXPECT_EQ(got, c.want) << c.in.x << "," << c.in.y << " step " << c.step;
    }
    // NaN never equals itself, so this case cannot go in the table.
    const CGPoint nanPoint = GridSnap::snapToGrid({std::nan(""), 3}, 5, false);
    EXPECT_TRUE(std::isnan(nanPoint.x));
    EXPECT_EQ(nanPoint.y, 3);
}

TEST(GridSnapTest, SnapOffsetPutsReferenceOnGrid) {
    const CGPoint off = GridSnap::snapPointToGrid({3, 3}, {0.2, 0}, 1, false);
    EXPECT_DOUBLE_EQ(off.x, 0.7795275590551185);
    EXPECT_DOUBLE_EQ(off.y, 0.7795275590551185);
    EXPECT_EQ(GridSnap::snapPointToGrid({3, 3}, {0.2, 0}, 1, true), CGPoint(0.2, 0));
    EXPECT_EQ(GridSnap::snapPointToGrid({3, 3}, {0.2, 0}, 0, false), CGPoint(0.2, 0));
    EXPECT_EQ(GridSnap::snapPointToGrid({std::numeric_limits<double>::infinity(), 3}, {0.2, 0}, 1, false),
              CGPoint(0.2, 0));
}

}  // namespace
