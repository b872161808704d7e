/*
 * Checks the two lock functions: constrainX moves a new point onto the row or column of its start
 * point, and constrainDelta zeroes the smaller part of a movement. Both give their input back when
 * the lock is off or a value is not finite.
 */
#include "VeziDova/fcs/AxisLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The new point, the start point, the lock switch and the expected point.
struct PointCase {
    double nx, ny, sx, sy;
    bool lock;
    double ex, ey;
};

// For (7, 12) from (10, 10) the distances are 3 and 2, so y returns to 10. Signed deltas, -3
// against 2, would pick the vertical axis.
TEST(AxisLockTests, ConstrainXPicksTheDominantAxis) {
    const PointCase cases[] = {
        {14, 13, 10, 10, true, 14, 10},    // further horizontally
        {12, 15, 10, 10, true, 10, 15},    // further vertically
        {13, 13, 10, 10, true, 13, 10},    // tie: horizontal
        {7, 12, 10, 10, true, 7, 10},      // distances, not signed deltas
        {10, 2, 10, 10, true, 10, 2},
        {14, 13, 10, 10, false, 14, 13},   // lock off
    };
    for (const auto& c : cases) {
        const CGPoint p = AxisLock::constrainX(c.nx, c.ny, c.sx, c.sy, c.lock);
        EXPECT_EQ(p, CGPoint(c.ex, c.ey)) << c.nx << "," << c.ny;
    }
}

TEST(AxisLockTests, NonFiniteCoordinateSwitchesTheLockOff) {
    const double bad[] = {kNaN, kInf, -kInf};
    for (double b : bad) {
        // A bad start coordinate must switch the lock off just as a bad new one does.
        for (int slot = 0; slot < 4; ++slot) {
            double v[4] = {14, 13, 10, 10};
            v[slot] = b;
            const CGPoint p = AxisLock::constrainX(v[0], v[1], v[2], v[3], true);
            // The new point comes back as given (compare bitwise-equal through isnan).
            EXPECT_TRUE(p.x == v[0] || (std::isnan(p.x) && std::isnan(v[0]))) << slot;
            EXPECT_TRUE(p.y == v[1] || (std::isnan(p.y) && std::isnan(v[1]))) << slot;
        }
    }
}

TEST(AxisLockTests, ConstrainDelta) {
    EXPECT_EQ(AxisLock::constrainDelta(-3, 3, true), CGVector(-3, 0));
    EXPECT_EQ(AxisLock::constrainDelta(2, -5, true), CGVector(0, -5));
    EXPECT_EQ(AxisLock::constrainDelta(2, -5, false), CGVector(2, -5));
    // With the lock still on, the infinite dx would win and dy would become 0.
    const CGVector inf = AxisLock::constrainDelta(kInf, 1, true);
    EXPECT_EQ(inf.dx, kInf);
    EXPECT_EQ(inf.dy, 1);
    const CGVector nan = AxisLock::constrainDelta(1, kNaN, true);
    EXPECT_EQ(nan.dx, 1);
    EXPECT_TRUE(std::isnan(nan.dy));
}

}  // namespace
