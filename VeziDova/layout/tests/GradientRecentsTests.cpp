// Default gradients, normalisation and the recent list.
// ctest-labels: layoutops

#include "VeziDova/layout/GradientRecents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace GradientRecents;

// The tests check how a gradient is made, brought to normal form and kept in a list of recent
// ones. Defaults serve both as a starting gradient and as the values that normalisation fills in,
// so a default has to pass through normalisation unchanged. Adding to the list compares normalised
// gradients, which is why a sparse entry and its complete form count as one. This helper leaves
// angle, radius and centre unset, so the tests can see what gets filled in.
Gradient linearWith(std::vector<GradientStop> stops) {
    Gradient g;
    g.type = "linear";
    g.stops = std::move(stops);
    return g;
}

// A type that is neither known shape, here "conic", falls back to linear instead of failing.
TEST(GradientRecentsTest, Defaults) {
    const Gradient radial = defaultGradient("radial");
    EXPECT_EQ(radial.type, "radial");
    EXPECT_EQ(defaultGradient("conic").type, "linear");
    EXPECT_EQ(radial.angle, 90.0);
    EXPECT_EQ(radial.radius, 0.75);
    EXPECT_EQ(radial.aspect, 1.0);
    ASSERT_EQ(radial.stops->size(), 2u);
    EXPECT_EQ((*radial.stops)[0], (GradientStop{0.0, "#ffffff", 1.0, 0.5}));
    EXPECT_EQ((*radial.stops)[1], (GradientStop{1.0, "#1565c0", 1.0, 0.5}));
    EXPECT_TRUE(normalized(radial) == radial);  // the default is already normal
}

// Positions are clamped to 0–1 before the stops are sorted, so the stop given first at 1.5 ends
// last at 1.0. Colours are trimmed and put in lower case.
TEST(GradientRecentsTest, Normalisation) {
    Gradient g = linearWith({{1.5, "#FFF", std::nullopt, std::nullopt}, {-0.2, std::nullopt, 2.0, -1.0},
                             {0.5, " Red ", 0.5, 0.25}});
    // Unusable numbers are replaced by the default rather than clamped: radius 0 becomes 0.75 and
    // aspect -2 becomes 1.
    g.type = "conic";
    g.angle = std::numeric_limits<double>::infinity();
    g.radius = 0;
    g.aspect = -2;
    const Gradient n = normalized(g);
    EXPECT_EQ(n.type, "linear");
    EXPECT_EQ(n.angle, 90.0);
    EXPECT_EQ(n.radius, 0.75);
    EXPECT_EQ(n.aspect, 1.0);
    EXPECT_EQ(n.cx, 0.5);
    EXPECT_EQ(n.fx, 0.5);
    const std::vector<GradientStop> want{{0.0, "#000000", 1.0, 0.0}, {0.5, "red", 0.5, 0.25}, {1.0, "#ffffff", 1.0, 0.5}};
    EXPECT_EQ(*n.stops, want);
}

// A missing fx takes the centre after clamping, so cx 1.4 gives 1 for both. A given fx is clamped
// on its own.
TEST(GradientRecentsTest, FocusFollowsCentre) {
    struct Case {
        std::optional<double> cx, fx;
        double wantCx, wantFx;
    };
    const Case cases[] = {{0.3, std::nullopt, 0.3, 0.3}, {1.4, std::nullopt, 1, 1}, {0.3, 0.9, 0.3, 0.9},
                          {std::nullopt, std::nullopt, 0.5, 0.5}, {-1, 2, 0, 1}};
    for (const Case& c : cases) {
        Gradient g;
        g.type = "radial";
        g.cx = c.cx;
        g.fx = c.fx;
        const Gradient n = normalized(g);
        EXPECT_EQ(n.cx, c.wantCx);
        EXPECT_EQ(n.fx, c.wantFx);
        EXPECT_EQ(n.type, "radial");
    }
}

// A single stop is discarded with its colour, not completed by a second one.
TEST(GradientRecentsTest, OneStopGetsDefaultStops) {
    const Gradient n = normalized(linearWith({{0.3, "#123456", 1.0, 0.5}}));
    EXPECT_EQ(*n.stops, *defaultGradient("linear").stops);
}

// Sorting must be stable, since two stops at one position form a hard edge whose order decides the
// sides.
TEST(GradientRecentsTest, EqualPositionsKeepOrder) {
    const Gradient n = normalized(linearWith({{0.5, "#000001", 1.0, 0.5}, {0.5, "#000002", 1.0, 0.5}}));
    EXPECT_EQ((*n.stops)[0].color, "#000001");
    EXPECT_EQ((*n.stops)[1].color, "#000002");
}

TEST(GradientRecentsTest, RecentList) {
    std::vector<Gradient> list;
    // The angles 0 to 8 serve as labels; after nine additions 8 stands first and 0 is gone.
    for (int i = 0; i < 9; ++i) {
        Gradient g = defaultGradient("linear");
        g.angle = i;
        list = adding(list, g);
    }
    ASSERT_EQ(list.size(), maxCount);  // the ninth drops the oldest
    EXPECT_EQ(list.front().angle, 8.0);
    EXPECT_EQ(list.back().angle, 1.0);

    // Re-adding moves it to the front; an entry differing only in a field that
    // normalisation fills in counts as the same.
    Gradient sparse;
    // No type is set, yet this matches the stored linear entry with angle 4. The list stays full
    // and angle 1 is not pushed out.
    sparse.angle = 4;
    sparse.stops = defaultGradient("linear").stops;
    list = adding(list, sparse);
    ASSERT_EQ(list.size(), maxCount);
    EXPECT_EQ(list[0].angle, 4.0);
    EXPECT_EQ(list[1].angle, 8.0);
    EXPECT_EQ(list.back().angle, 1.0);

    // A stored list comes back normalised; only copies of the new entry go.
    const std::vector<Gradient> stored{sparse, defaultGradient("radial"), linearWith({})};
    // The radial entry moves from second to first place, and the gradient without stops comes back
    // as the linear default.
    const std::vector<Gradient> cleaned = adding(stored, defaultGradient("radial"));
    ASSERT_EQ(cleaned.size(), 3u);
    EXPECT_TRUE(cleaned[0] == defaultGradient("radial"));
    EXPECT_TRUE(cleaned[1] == normalized(sparse));
    EXPECT_TRUE(cleaned[2] == defaultGradient("linear"));
}

}  // namespace
