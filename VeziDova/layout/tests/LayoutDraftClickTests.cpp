// Reading clicks of the polygon and Bézier tools: begin, add, close on the
// first point, finish on a double-click, axis locking; the clock is handed in.
// ctest-labels: shapes

#include "VeziDova/layout/LayoutDraftClick.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using LayoutDraftClick::Action;
using Kind = LayoutDraftClick::Action::Kind;

constexpr double kNow = 1'700'000'000.0;

TEST(LayoutDraftClick, WithoutADraftBeginUnlessOnAPlotOrImage) {
    EXPECT_EQ(LayoutDraftClick::classify("polygon", 5, 5, false, 1, false, 0, std::nullopt, std::nullopt, true,
                                         std::nullopt, kNow),
              Action::of(Kind::ignore));
    EXPECT_EQ(LayoutDraftClick::classify("bezier", 5, 5, false, 1, false, 0, std::nullopt, std::nullopt, false,
                                         std::nullopt, kNow),
              Action::of(Kind::begin));
}

TEST(LayoutDraftClick, ClosingNeedsThreePointsAndTwelveScreenPixels) {
    const CGPoint first{0, 0}, last{50, 50};
    const auto click = [&](double x, int64_t count, double zoom) {
        return LayoutDraftClick::classify("polygon", x, 0, false, zoom, true, count, first, last, false, std::nullopt,
                                          kNow);
    };
    EXPECT_EQ(click(5.9, 3, 2), Action::of(Kind::finishClosed));  // 11.8 screen pixels
    EXPECT_EQ(click(6, 3, 2), Action::addPoint(6, 0));             // 12 is not less than 12
    EXPECT_EQ(click(0, 2, 2), Action::addPoint(0, 0));             // two points cannot close
    // A zoom below 0.01 (or NaN) counts as 0.01: 1200 design pixels.
    EXPECT_EQ(click(1199, 3, 0.001), Action::of(Kind::finishClosed));
    EXPECT_EQ(click(1199, 3, std::numeric_limits<double>::quiet_NaN()), Action::of(Kind::finishClosed));
}

TEST(LayoutDraftClick, DoubleClickFinishesOpen) {
    // Times a clock might give, where the differences are exact.
    const DraftClickInfo previous{"bezier", 100, 100, 0};
    const auto click = [&](double zoom, const DraftClickInfo& prev, int64_t count, double now) {
        return LayoutDraftClick::classify("bezier", 110, 100, false, zoom, true, count, CGPoint{0, 0},
                                          CGPoint{100, 100}, false, prev, now);
    };
    EXPECT_EQ(click(1.5, previous, 2, 0.30), Action::addPoint(110, 100));  // 15 screen pixels
    EXPECT_EQ(click(1, previous, 2, 0.30), Action::of(Kind::finishOpen));   // 10 screen pixels
    EXPECT_EQ(click(1, previous, 2, 0.36), Action::of(Kind::finishOpen));   // 0.36 s still counts
    EXPECT_EQ(click(1, previous, 2, 0.37), Action::addPoint(110, 100));
    EXPECT_EQ(click(1, previous, 1, 0.30), Action::addPoint(110, 100));     // one point is not enough
    EXPECT_EQ(click(1, DraftClickInfo{"polygon", 100, 100, 0}, 2, 0.30), Action::addPoint(110, 100));
}

TEST(LayoutDraftClick, AxisLockingComesFirst) {
    EXPECT_EQ(LayoutDraftClick::axisLockedPoint(30, 14, true, CGPoint{10, 10}), (CGPoint{30, 10}));
    EXPECT_EQ(LayoutDraftClick::axisLockedPoint(12, 40, true, CGPoint{10, 10}), (CGPoint{10, 40}));
    EXPECT_EQ(LayoutDraftClick::axisLockedPoint(15, 15, true, CGPoint{10, 10}), (CGPoint{15, 10}));
    EXPECT_EQ(LayoutDraftClick::axisLockedPoint(30, 14, false, CGPoint{10, 10}), (CGPoint{30, 14}));
    EXPECT_EQ(LayoutDraftClick::axisLockedPoint(30, 14, true, std::nullopt), (CGPoint{30, 14}));

    // The closing test uses the locked point: the raw click is 20 away from
    // the first point, the locked one on it.
    EXPECT_EQ(LayoutDraftClick::classify("polygon", 2, 20, true, 1, true, 3, CGPoint{0, 0}, CGPoint{100, 0}, false,
                                         std::nullopt, kNow),
              Action::of(Kind::finishClosed));
    EXPECT_EQ(LayoutDraftClick::classify("polygon", 30, 14, true, 1, true, 1, CGPoint{0, 0}, CGPoint{10, 10}, false,
                                         std::nullopt, kNow),
              Action::addPoint(30, 10));
}

TEST(LayoutDraftClick, ActionEqualityLooksAtThePointOnlyForAddPoint) {
    EXPECT_EQ(Action::of(Kind::begin), (Action{Kind::begin, 1, 2}));
    EXPECT_NE(Action::addPoint(1, 2), Action::addPoint(1, 3));
    EXPECT_NE(Action::of(Kind::finishOpen), Action::of(Kind::finishClosed));
}

}  // namespace
