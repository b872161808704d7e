// How an object's gradient resolves into page coordinates and plain stops:
// clamping, sorting, eased midpoints, the linear axis and the radial
// fractions, turned and flipped.
#include "VeziDova/annot/ResolvedGradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "VeziDova/annot/tests/ResolvedGradientTestSupport.h"

namespace {

using namespace gradienttest;

std::vector<double> positions(const RG& g) {
    std::vector<double> out;
    for (const auto& s : g.stops) out.push_back(s.pos);
    return out;
}

// Colours come through single-precision parsing.
void expectNear(double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-6); }

void expectLinear(const RG& g, double x1, double y1, double x2, double y2) {
    const auto* l = std::get_if<RG::Linear>(&g.geometry);
    ASSERT_NE(l, nullptr);
    expectNear(l->x1, x1);
    expectNear(l->y1, y1);
    expectNear(l->x2, x2);
    expectNear(l->y2, y2);
}

TEST(PDFGradientResolve, MissingOrSingleStopsGiveWhiteToBlue) {
    for (size_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        Gradient g;
        if (count) g.stops = std::vector<GradientStop>{stop(0.3, "#ff0000")};
        const RG r = resolved(g);
        ASSERT_EQ(r.stops.size(), 2u);
        EXPECT_EQ(positions(r), (std::vector<double>{0, 1}));
        EXPECT_EQ(r.stops[0].r, 1);
        EXPECT_EQ(r.stops[0].g, 1);
        EXPECT_EQ(r.stops[0].b, 1);
        expectNear(r.stops[1].r, 0x15 / 255.0);
        expectNear(r.stops[1].g, 0x65 / 255.0);
        expectNear(r.stops[1].b, 0xc0 / 255.0);
        EXPECT_TRUE(r.isOpaque());
    }
}

TEST(PDFGradientResolve, StopsAreClampedAndSortedStably) {
    const RG r = resolved(linear({stop(1.7, "#000000", -0.2), stop(0.2, "#ff0000"), stop(0.2, "#00ff00"),
                                  stop(0.5, "#0000ff", 0.5)}));
    EXPECT_EQ(positions(r), (std::vector<double>{0.2, 0.2, 0.5, 1}));
    EXPECT_EQ(r.stops[0].r, 1) << "equal positions keep their given order";
    EXPECT_EQ(r.stops[1].g, 1);
    EXPECT_EQ(r.stops[2].opacity, 0.5);
    EXPECT_EQ(r.stops[3].opacity, 0);

    const auto sorted = PDFGradientBuilder::sortStops({{0.8, "a", 1, 0.5}, {0.2, "b", 1, 0.5}, {0.8, "c", 1, 0.5}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].color + sorted[1].color + sorted[2].color, "bac");
}

TEST(PDFGradientResolve, OffCentreMidpointAddsEasedStops) {
    GradientStop first = stop(0, "#000000");
    first.mid = 0.25;
    const RG r = resolved(linear({first, stop(1, "#ffffff")}));
    EXPECT_EQ(r.stops.size(), 9u) << "seven stops between the two";
}

TEST(PDFGradientResolve, LinearAxisRunsAcrossTheBoxAndIsFlipped) {
    const std::vector<GradientStop> stops{stop(0, "#000000"), stop(1, "#ffffff")};
    // Angle 0 from the left edge to the right at mid height, on a page 200 high.
    expectLinear(resolved(linear(stops)), 0, 175, 100, 175);
    // 90 from the top edge to the bottom edge.
    expectLinear(resolved(linear(stops, 90)), 50, 200, 50, 150);
    // Turned by 90° about the centre (50, 25): the left end goes to the top.
    expectLinear(resolved(linear(stops), 90), 50, 225, 50, 125);
    // A rotation that is not a number turns nothing.
    expectLinear(resolved(linear(stops), std::nan("")), 0, 175, 100, 175);

    Gradient radialInCaps = linear(stops);
    radialInCaps.type = "Radial";
    EXPECT_TRUE(std::holds_alternative<RG::Linear>(resolved(radialInCaps).geometry));
}

TEST(PDFGradientResolve, RadialUsesTheBoxFractions) {
    Gradient g = linear({stop(0, "#000000"), stop(1, "#ffffff")});
    g.type = "radial";
    g.fx = 0.25;
    g.aspect = 2;
    const RG r = resolved(g, 30);
    const auto* rad = std::get_if<RG::Radial>(&r.geometry);
    ASSERT_NE(rad, nullptr);
    // The centre does not move under rotation; the focus turns about it.
    expectNear(rad->cx, 50);
    expectNear(rad->cy, 175);
    expectNear(rad->fx, 50 - 25 * std::cos(std::numbers::pi / 6));
    expectNear(rad->fy, 200 - (25 - 25 * std::sin(std::numbers::pi / 6)));
    expectNear(rad->r, 0.75 * 50 / 2);
    EXPECT_EQ(rad->aspect, 2);
    EXPECT_EQ(rad->aspectRotationDeg, 30);
}

}  // namespace
