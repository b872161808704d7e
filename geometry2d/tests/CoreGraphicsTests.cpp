/*
 * Checks the conventions of the 2-D value types: the order in which transforms combine, the
 * inverse and its fallback, IEEE equality and the reading of flipped rectangles. Composition is
 * tested by sending a point through the combined transform and through its parts in turn, and the
 * two results must agree. Points whose coordinates may carry rounding errors are compared through
 * expectNear.
 */
#include "geometry2d/CoreGraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectNear(const CGPoint& actual, const CGPoint& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(CoreGraphicsTest, ConstructorsAndConstants) {
    EXPECT_EQ(CGAffineTransform::identity, CGAffineTransform(1, 0, 0, 1, 0, 0));
    EXPECT_EQ(CGAffineTransform::makeIdentity(), CGAffineTransform::identity);
    EXPECT_EQ(CGAffineTransform::translation(3, 4), CGAffineTransform(1, 0, 0, 1, 3, 4));
    EXPECT_EQ(CGAffineTransform::scale(2, 5), CGAffineTransform(2, 0, 0, 5, 0, 0));
    const CGAffineTransform quarter = CGAffineTransform::rotation(std::numbers::pi / 2);
    // The double nearest to pi/2 is slightly off, so the cosine is a tiny number and not 0, while
    // the sine still rounds to exactly 1.
    EXPECT_NEAR(quarter.a, 0, 1e-15);
    EXPECT_EQ(quarter.b, 1);
    EXPECT_EQ(quarter.c, -1);
    EXPECT_EQ(CGVector(1.5, -2).dy, -2);
}

TEST(CoreGraphicsTest, InvertedUndoesOrFallsBackToIdentity) {
    EXPECT_EQ(CGAffineTransform(2, 0, 0, 2, 10, 0).inverted(), CGAffineTransform(0.5, 0, 0, 0.5, -5, 0));
    // Singular: the identity, not the receiver.
    EXPECT_EQ(CGAffineTransform(1, 2, 2, 4, 5, 6).inverted(), CGAffineTransform::identity);

    const CGAffineTransform t(1, 2, 3, 4, 5, 6);
    // The determinant is 1 * 4 - 2 * 3 = -2, so t can be undone: it maps p to (3, 8), and the
    // inverse has to bring that back to (7, -3).
    const CGPoint p(7, -3);
    expectNear(p.applying(t).applying(t.inverted()), p);

    // A NaN determinant is not zero: the division runs and NaN spreads.
    const CGAffineTransform broken = CGAffineTransform(kNaN, 0, 0, 1, 0, 0).inverted();
    EXPECT_TRUE(std::isnan(broken.a));
    EXPECT_TRUE(std::isnan(broken.d));
}

TEST(CoreGraphicsTest, ConcatenationOrderMatters) {
    const auto translate = CGAffineTransform::translation(3, 4);
    const auto scale = CGAffineTransform::scale(2, 2);
    // The receiver acts first. Moving the origin to (3, 4) and then doubling gives (6, 8); in the
    // other order the scale leaves the origin in place and only the move shows.
    EXPECT_EQ(CGPoint(0, 0).applying(translate.concatenating(scale)), CGPoint(6, 8));
    EXPECT_EQ(CGPoint(0, 0).applying(scale.concatenating(translate)), CGPoint(3, 4));

    // t1 then t2 equals applying t1, then t2.
    const CGAffineTransform t1(1, 2, 3, 4, 5, 6), t2(-2, 0.5, 1, 3, -1, 2);
    const CGPoint p(1.5, -2);
    expectNear(p.applying(t1.concatenating(t2)), p.applying(t1).applying(t2));
}

TEST(CoreGraphicsTest, TranslatedAndRotatedApplyBeforeTheReceiver) {
    // The call written last acts first on a point: the rotation takes (1, 0) to (0, 1), then the
    // translation gives (5, 1). The opposite order would end at (0, 6).
    const auto t = CGAffineTransform::identity.translatedBy(5, 0).rotatedBy(std::numbers::pi / 2);
    expectNear(CGPoint(1, 0).applying(t), CGPoint(5, 1));

    const CGAffineTransform base(2, 1, -1, 3, 4, -2);
    const CGPoint p(0.25, 7);
    expectNear(p.applying(base.translatedBy(3, -1)), p.applying(CGAffineTransform::translation(3, -1).concatenating(base)));
    expectNear(p.applying(base.rotatedBy(0.3)), p.applying(CGAffineTransform::rotation(0.3).concatenating(base)));
}

TEST(CoreGraphicsTest, EqualityIsIeee) {
    EXPECT_EQ(CGAffineTransform(1, 0.0, 0, 1, 0, 0), CGAffineTransform(1, -0.0, 0, 1, 0, 0));
    const CGAffineTransform withNaN(1, 0, 0, 1, kNaN, 0);
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_FALSE(CGVector(kNaN, 0) == CGVector(kNaN, 0));
    EXPECT_EQ(CGPoint(-0.0, 0), CGPoint(0, -0.0));
}

TEST(CoreGraphicsTest, RectangleReadsAsTheAreaItSpans) {
    // The origin is the far corner here: x spans 10 - 4 = 6 to 10 and y spans 20 - 6 = 14 to 20.
    const CGRect flipped(10, 20, -4, -6);
    EXPECT_EQ(flipped.minX(), 6);
    EXPECT_EQ(flipped.maxX(), 10);
    EXPECT_EQ(flipped.minY(), 14);
    EXPECT_EQ(flipped.maxY(), 20);
    EXPECT_EQ(flipped.width(), 4);
    EXPECT_EQ(flipped.height(), 6);
    EXPECT_TRUE(flipped.contains(CGPoint(6, 14)));
    // x = 10 is the origin's own coordinate but also the maximum edge, which is left out.
    EXPECT_FALSE(flipped.contains(CGPoint(10, 15)));

    EXPECT_TRUE(CGRect(0, 0, 0, 5).isEmpty());
    EXPECT_TRUE(CGRect(0, 0, kNaN, 5).isEmpty());
    EXPECT_FALSE(CGRect(0, 0, 0, 5).contains(CGPoint(0, 1)));
    EXPECT_FALSE(CGRect(0, 0, 1, 1).isEmpty());
}

}  // namespace
