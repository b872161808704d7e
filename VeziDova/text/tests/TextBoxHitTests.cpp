/*
 * Checks the geometry of pointing at a text box: a point is first brought into the box's own
 * unrotated coordinates, then tested against its interior or its border band.
 */
#include "VeziDova/text/TextBoxHit.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBoxHitTest, LocalPoint) {
    const CGPoint plain = TextBoxHit::localPoint(15, 27, 10, 20, 0);
    EXPECT_DOUBLE_EQ(plain.x, 5);
    EXPECT_DOUBLE_EQ(plain.y, 7);
    // The offset (0, 1) from the corner is turned back by 90 degrees and becomes (1, 0), within
    // rounding.
    const CGPoint turned = TextBoxHit::localPoint(10, 21, 10, 20, 90);
    EXPECT_NEAR(turned.x, 1, 1e-12);
    EXPECT_NEAR(turned.y, 0, 1e-12);
}

TEST(TextBoxHitTest, Interior) {
    struct Case {
        double x, y, w, h, m;
        bool inside;
    };
    const Case cases[] = {
        {-50, 900, 10, 10, 5, true},  // a box not larger than twice the margin: everything
        {4, 4, 100, 40, 4, true},      {96, 36, 100, 40, 4, true}, {3.9, 20, 100, 40, 4, false},
        {50, 36.1, 100, 40, 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TextBoxHit::isInInterior(c.x, c.y, c.w, c.h, c.m), c.inside) << c.x << "," << c.y;
}

TEST(TextBoxHitTest, Border) {
    struct Case {
        double x, y, w, h, b;
        bool onBorder;
    };
    // Points outside the box count as border too, whatever the band: -1 does even with a band of
    // -3, which covers nothing inside.
    const Case cases[] = {
        {5, 20, 100, 40, 8, true},    {50, 20, 100, 40, 8, false}, {50, 35, 100, 40, 8, true},
        {6, 10, 20, 20, 8, false},    // the band shrinks to a quarter, 5
        {4.9, 10, 20, 20, 8, true},   {50, 20, 100, 40, -3, false}, {-1, 20, 100, 40, -3, true},
        {101, 20, 100, 40, 8, true},
    };
    for (const auto& c : cases) EXPECT_EQ(TextBoxHit::isOnBorder(c.x, c.y, c.w, c.h, c.b), c.onBorder) << c.x << "," << c.y;
}

}  // namespace
