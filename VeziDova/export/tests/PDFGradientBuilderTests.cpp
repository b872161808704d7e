// ctest-labels: export
// Gradients in PDF output: the exact function, shading, pattern and
// soft-mask objects written for a resolved gradient.
#include "VeziDova/export/PDFGradientBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/annot/tests/ResolvedGradientTestSupport.h"
#include "VeziDova/export/tests/PDFSinkTestSupport.h"

namespace {

using gradienttest::linear;
using gradienttest::resolved;
using gradienttest::RG;
using gradienttest::stop;
using pdftest::text;

// A horizontal axis from x = 0 to x = 100 at y = 175. Each stop is position, red, green, blue,
// opacity, so white runs to half green. The first stop stays opaque, so secondOpacity alone
// decides whether a soft mask is written.
RG twoStops(double secondOpacity = 1) {
    RG g;
    g.geometry = RG::Linear{0, 175, 100, 175};
    g.stops = {{0, 1, 1, 1, 1}, {1, 0, 0.5, 0, secondOpacity}};
    return g;
}

TEST(PDFGradientPattern, TwoOpaqueStopsAreThreeObjects) {
    PDFWriter w;
    // The writer is fresh, so ids count from 1 in the order of writing, and both text(w, n) and
    // the "n 0 R" references below rely on that order: each object comes after those it refers to.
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
    // Three stops give two functions, one for each gap, then the stitching function, the shading
    // and the pattern: 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(PDFGradientBuilder::writePattern(r, 1, 1, w).pattern, 5);
    EXPECT_EQ(w.objects().size(), 5u);
    EXPECT_EQ(text(w, 1), "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >>");
    EXPECT_EQ(text(w, 2), "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 0] /N 1 >>");
    // Bounds holds one number fewer than Functions, and Encode one "0 1" pair for each function.
    // The outer positions 0.2 and 0.8 appear in none of the objects.
    EXPECT_EQ(text(w, 3),
              "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
    EXPECT_EQ(text(w, 4),
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 175 100 175] /Function 3 0 R "
              "/Extend [true true] >>");
}

TEST(PDFGradientPattern, TranslucentStopAddsAGreyLuminositySoftMask) {
    RG g = twoStops();
    // Inserted at index 1 so that the positions stay in ascending order. Both outer stops are
    // opaque: one translucent stop between them is enough to need a mask.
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
    // The sh operator paints everything inside the current clip, which here is the form's BBox, so
    // the box must reach far past the page's edges. In a luminosity mask grey 1 shows the paint
    // fully and grey 0 hides it.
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
    // Coords takes the first five numbers with a starting radius of 0 put in third place: a point
    // at (10, 20) growing to radius 40 about (30, 100). The 2 is the stretch.
    g.geometry = RG::Radial{10, 20, 30, 100, 40, 2, 45};
    PDFWriter w;
    PDFGradientBuilder::writePattern(g, 0.75, 0.5, w);
    EXPECT_EQ(text(w, 2),
              "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 20 0 30 100 40] /Function 1 0 R "
              "/Extend [true true] >>");
    // The stretch scales y by 2 about y = 100, then the page scale follows.
    EXPECT_EQ(text(w, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 1 0 -50] >>");
    // The form carries the stretch without the page scale. A soft mask is placed by the
    // transformation in force when its state is set, which already holds that scale, while a
    // pattern's matrix ignores cm operators in the page's content.
    EXPECT_EQ(text(w, 6),
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [-10000000 -10000000 10000000 10000000] "
              "/Group << /Type /Group /S /Transparency /CS /DeviceGray /I true >> "
              "/Resources << /Shading << /ShA 5 0 R >> >> /Matrix [1 0 0 2 0 -100] >>");

    // A stretch this close to 1 counts as none. The second stop is still at opacity 0.5, so object
    // 6 is again the mask form.
    g.geometry = RG::Radial{10, 20, 30, 100, 40, 1.0000005, 0};
    PDFWriter circle;
    PDFGradientBuilder::writePattern(g, 0.75, 0.5, circle);
    EXPECT_EQ(text(circle, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 0.5 0 0] >>");
    EXPECT_EQ(text(circle, 6).find("/Matrix"), std::string::npos) << "no stretch, no form matrix";
}

TEST(PDFGradientPattern, TooFewStopsStillMakeAValidPattern) {
    RG one = twoStops();
    // A single stop becomes a function with equal ends, one flat colour, so the shading still has
    // a function to refer to.
    one.stops = {{0.3, 0.2, 0.4, 0.6, 1}};
    PDFWriter w;
    EXPECT_EQ(PDFGradientBuilder::writePattern(one, 1, 1, w), (PDFGradientBuilder::PatternObjects{3, std::nullopt}));
    EXPECT_EQ(text(w, 1), "<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.4 0.6] /C1 [0.2 0.4 0.6] /N 1 >>");

    RG none = twoStops();
    none.stops.clear();
    PDFWriter invisible;
    const auto ids = PDFGradientBuilder::writePattern(none, 1, 1, invisible);
    // Object 4 exists only if a mask was written, so the test stops here without one. With no
    // stops the opacity is 0 throughout, and the paint is invisible.
    ASSERT_TRUE(ids.softMaskState);
    EXPECT_EQ(text(invisible, 4), "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>");
}

}  // namespace
