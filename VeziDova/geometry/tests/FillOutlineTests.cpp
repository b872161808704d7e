// Rings that cross themselves, and the outline of what they fill: a figure
// eight, a bow tie, a star drawn in one stroke, under both fill rules, with
// areas and the absence of crossings checked on the outline.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "VeziDova/geometry/FillOutline.h"
#include "VeziDova/geometry/PathFillRegions.h"

namespace {

using FillOutline::Ring;

// Five points of a star joined every second one: a pentagram in one ring.
Ring pentagram(double r) {
    Ring ring;
    for (int k = 0; k < 5; ++k) {
        const double a = std::numbers::pi / 2 + 2 * std::numbers::pi * (2 * k % 5) / 5;
        ring.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return ring;
}

Ring circle(double cx, double cy, double r, int n) {
    Ring ring;
    for (int k = 0; k < n; ++k)
        ring.push_back({cx + r * std::cos(2 * std::numbers::pi * k / n), cy + r * std::sin(2 * std::numbers::pi * k / n)});
    return ring;
}

double area(const std::vector<Ring>& rings) {
    double sum = 0;
    for (const Ring& r : rings) sum += PathFillRegions::signedArea(r);
    return std::abs(sum);
}

TEST(FillOutline, CrossingsAreFound) {
    const struct {
        const char* name;
        Ring ring;
        bool crosses;
    } cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
        {"square closed by its first point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, false},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"triangle", {{0, 0}, {10, 0}, {5, 8}}, false},
        {"touching at a corner", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}, false},
        {"pentagram", pentagram(10), true},
        {"circle of 200 points", circle(0, 0, 10, 200), false},
        {"star of 41 points going round twice",
         [] {
             Ring r;
             for (int k = 0; k < 41; ++k)
                 r.push_back(
                     {10 * std::cos(4 * std::numbers::pi * k / 41), 10 * std::sin(4 * std::numbers::pi * k / 41)});
             return r;
         }(),
         true},
        {"wavy ring of 120 points",
         [] {
             Ring r;
             for (int k = 0; k < 120; ++k) {
                 const double t = 2 * std::numbers::pi * k / 120, rad = 10 + 2 * std::sin(6 * t);
                 r.push_back({rad * std::cos(t), rad * std::sin(t)});
             }
             return r;
         }(),
         false},
        {"circle of 200 points with a spike across it",
         [] {
             Ring r = circle(0, 0, 10, 200);
             r[100] = {20, 0};
             return r;
         }(),
         true},
        {"figure eight of 200 points",
         [] {
             Ring r;
             for (int k = 0; k < 200; ++k) {
                 const double t = 2 * std::numbers::pi * k / 200;
                 r.push_back({10 * std::sin(t), 10 * std::sin(t) * std::cos(t)});
             }
             return r;
         }(),
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(FillOutline::crossesItself(c.ring), std::optional<bool>(c.crosses)) << c.name;
    // Past its budget the question stays open.
    EXPECT_EQ(FillOutline::crossesItself(circle(0, 0, 10, 2000), 10), std::nullopt);
}

TEST(FillOutline, OutlineOfTheFilledRegion) {
    // A pentagram fills its centre under the nonzero rule and leaves it
    // under the even-odd rule: the inner pentagon's area is the difference.
    const std::vector<Ring> star{pentagram(10)};
    const std::vector<Ring> nonzero = FillOutline::filledRegionOutline(star, false);
    const std::vector<Ring> evenOdd = FillOutline::filledRegionOutline(star, true);
    ASSERT_FALSE(nonzero.empty());
    ASSERT_FALSE(evenOdd.empty());
    const double inner = 5 * 0.5 * std::pow(10 * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5), 2) *
                         std::sin(2 * std::numbers::pi / 5);
    EXPECT_NEAR(area(nonzero) - area(evenOdd), inner, 1e-6);
    for (const auto* outline : {&nonzero, &evenOdd})
        for (const Ring& r : *outline) EXPECT_EQ(FillOutline::crossesItself(r), std::optional<bool>(false));
    // A bow tie fills its two triangles either way.
    const std::vector<Ring> tie = FillOutline::filledRegionOutline({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false);
    EXPECT_EQ(tie.size(), 2u);
    EXPECT_NEAR(area(tie), 50, 1e-9);
    // Two rings: a disc with a disc inside it, the same way round (nonzero:
    // filled) or not (even-odd: a ring with a hole), and nothing at all.
    const std::vector<Ring> discs{circle(0, 0, 10, 64), circle(0, 0, 5, 64)};
    EXPECT_NEAR(area(FillOutline::filledRegionOutline(discs, false)), PathFillRegions::signedArea(discs[0]), 1e-6);
    EXPECT_NEAR(area(FillOutline::filledRegionOutline(discs, true)),
                PathFillRegions::signedArea(discs[0]) - PathFillRegions::signedArea(discs[1]), 1e-6);
    EXPECT_TRUE(FillOutline::filledRegionOutline({}, false).empty());
    EXPECT_TRUE(FillOutline::filledRegionOutline({{{0, 0}, {NAN, 1}, {1, 1}}}, false).empty());
}

}  // namespace
