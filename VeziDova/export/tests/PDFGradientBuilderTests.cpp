// ctest-labels: export
// Gradients in PDF output: how an object's gradient resolves into page
// coordinates and stops, and the exact function, shading, pattern and
// soft-mask objects written for it.
#include "VeziDova/export/PDFGradientBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/export/tests/PDFSinkTestSupport.h"

namespace {

using pdftest::text;
using RG = PDFGradientBuilder::ResolvedGradient;

GradientStop stop(double pos, const char* color, std::optional<double> opacity = std::nullopt) {
    GradientStop s;
    s.pos = pos;
    s.color = color;
    s.opacity = opacity;
    return s;
}

Gradient linear(std::vector<GradientStop> stops, std::optional<double> angle = std::nullopt) {
    Gradient g;
    g.angle = angle;
    g.stops = std::move(stops);
    return g;
}

RG resolved(const Gradient& g, double rotation = 0) {
    auto r = PDFGradientBuilder::resolve(g, 0, 0, 100, 50, rotation, 200);
    EXPECT_TRUE(r.has_value());
    return r.value_or(RG{});
}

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

RG twoStops(double secondOpacity = 1) {
    RG g;
    g.geometry = RG::Linear{0, 175, 100, 175};
    g.stops = {{0, 1, 1, 1, 1}, {1, 0, 0.5, 0, secondOpacity}};
    return g;
}

TEST(PDFGradientPattern, TwoOpaqueStopsAreThreeObjects) {
    PDFWriter w;
    const auto ids = PDFGradientBuilder::writePattern(twoStops(), 0.75, 0.5, w);
    EXPECT_EQ(ids, (PDFGradientBuilder::PatternObjects{3, std::nullopt}));
    EXPECT_EQ(w.objects().size(), 3u);
    EXPECT_EQ(text(w, 1), "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 0] /N 1 >>");
    EXPECT_EQ(text(w, 2),
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 175 100 175] /Function 1 0 R "
              "/Extend [true true] >>");
    EXPECT_EQ(text(w, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 0.5 0 0] >>");
}

TEST(PDFGradientPattern, ThreeStopsAreStitchedAtTheInnerPositions) {
    // Given as 0.8, 0.2, 0.5: sorted, the inner stop is at 0.5.
    const RG r = resolved(linear({stop(0.8, "#000000"), stop(0.2, "#ff0000"), stop(0.5, "#00ff00")}));
    PDFWriter w;
    EXPECT_EQ(PDFGradientBuilder::writePattern(r, 1, 1, w).pattern, 5);
    EXPECT_EQ(w.objects().size(), 5u);
    EXPECT_EQ(text(w, 1), "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >>");
    EXPECT_EQ(text(w, 2), "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 0] /N 1 >>");
    EXPECT_EQ(text(w, 3),
              "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
    EXPECT_EQ(text(w, 4),
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 175 100 175] /Function 3 0 R "
              "/Extend [true true] >>");
}

TEST(PDFGradientPattern, TranslucentStopAddsAGreyLuminositySoftMask) {
    RG g = twoStops();
    g.stops.insert(g.stops.begin() + 1, RG::Stop{0.4, 0, 0, 0, 0.5});
    PDFWriter w;
    const auto ids = PDFGradientBuilder::writePattern(g, 0.75, 0.75, w);
    // Five colour objects, then two opacity functions, their stitching, the
    // grey shading, the mask form and the state.
    EXPECT_EQ(ids, (PDFGradientBuilder::PatternObjects{5, 11}));
    EXPECT_EQ(w.objects().size(), 11u);
    EXPECT_EQ(text(w, 6), "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.5] /N 1 >>");
    EXPECT_EQ(text(w, 7), "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>");
    EXPECT_EQ(text(w, 8),
              "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] /Bounds [0.4] /Encode [0 1 0 1] >>");
    EXPECT_EQ(text(w, 9),
              "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 175 100 175] /Function 8 0 R "
              "/Extend [true true] >>");
    EXPECT_EQ(text(w, 10),
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [-10000000 -10000000 10000000 10000000] "
              "/Group << /Type /Group /S /Transparency /CS /DeviceGray /I true >> "
              "/Resources << /Shading << /ShA 9 0 R >> >> >>");
    EXPECT_EQ(pdftest::str(pdftest::stream(w, 10)->bytes), "/ShA sh\n");
    EXPECT_FALSE(pdftest::stream(w, 10)->filter);
    EXPECT_EQ(text(w, 11), "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> >>");
}

TEST(PDFGradientPattern, SoftMaskThresholdIsJustBelow0999) {
    struct Case {
        double opacity;
        bool mask;
    };
    for (const Case c : {Case{0.999, false}, Case{0.9989, true}, Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.opacity);
        PDFWriter w;
        const auto ids = PDFGradientBuilder::writePattern(twoStops(c.opacity), 1, 1, w);
        EXPECT_EQ(ids.softMaskState.has_value(), c.mask);
        EXPECT_EQ(w.objects().size(), c.mask ? 7u : 3u) << "a soft mask adds four objects for two stops";
    }
}

TEST(PDFGradientPattern, EllipticRadialIsStretchedAboutTheCentre) {
    RG g = twoStops(0.5);
    g.geometry = RG::Radial{10, 20, 30, 100, 40, 2, 45};
    PDFWriter w;
    PDFGradientBuilder::writePattern(g, 0.75, 0.5, w);
    EXPECT_EQ(text(w, 2),
              "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 20 0 30 100 40] /Function 1 0 R "
              "/Extend [true true] >>");
    // The stretch scales y by 2 about y = 100, then the page scale follows.
    EXPECT_EQ(text(w, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 1 0 -50] >>");
    EXPECT_EQ(text(w, 6),
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [-10000000 -10000000 10000000 10000000] "
              "/Group << /Type /Group /S /Transparency /CS /DeviceGray /I true >> "
              "/Resources << /Shading << /ShA 5 0 R >> >> /Matrix [1 0 0 2 0 -100] >>");

    g.geometry = RG::Radial{10, 20, 30, 100, 40, 1.0000005, 0};
    PDFWriter circle;
    PDFGradientBuilder::writePattern(g, 0.75, 0.5, circle);
    EXPECT_EQ(text(circle, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 0.5 0 0] >>");
    EXPECT_EQ(text(circle, 6).find("/Matrix"), std::string::npos) << "no stretch, no form matrix";
}

TEST(PDFGradientPattern, TooFewStopsStillMakeAValidPattern) {
    RG one = twoStops();
    one.stops = {{0.3, 0.2, 0.4, 0.6, 1}};
    PDFWriter w;
    EXPECT_EQ(PDFGradientBuilder::writePattern(one, 1, 1, w), (PDFGradientBuilder::PatternObjects{3, std::nullopt}));
    EXPECT_EQ(text(w, 1), "<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.4 0.6] /C1 [0.2 0.4 0.6] /N 1 >>");

    RG none = twoStops();
    none.stops.clear();
    PDFWriter invisible;
    const auto ids = PDFGradientBuilder::writePattern(none, 1, 1, invisible);
    ASSERT_TRUE(ids.softMaskState);
    EXPECT_EQ(text(invisible, 4), "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>");
}

}  // namespace
