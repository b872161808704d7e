// ctest-labels: export
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VeziDova/export/PDFGradientBuilder.h"
#include "VeziDova/export/SVGExport.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/tests/SVGTestSupport.h"

namespace {

using svgtest::attribute;

// Each call draws into a fresh context and hands back the body alone, so one result never holds
// elements from an earlier call. The colour is fixed, which lets the tests compare whole elements
// literally.
std::string textElement(double x, double y, double size, std::string_view text, double rotation,
                        const SvgCtx::TextOpts& options = {}) {
    SvgCtx ctx(100, 100);
    ctx.text(x, y, size, "#123456", text, rotation, options);
    return ctx.body;
}

// An omitted opacity or midpoint stays nullopt instead of becoming a number, so the tests can tell
// a stop that leaves it out from one that sets it, for example to an out-of-range 2.0.
GradientStop stop(double pos, std::string color, std::optional<double> opacity = std::nullopt,
                  std::optional<double> mid = std::nullopt) {
    return {pos, std::move(color), opacity, mid};
}

TEST(SVGExportTextElement, PlainTextSitsBelowItsTopByEightTenthsOfTheSize) {
    // The y passed in is the top of the text, while SVG places text by its baseline: 20 + 0.8 × 12
    // = 29.60.
    EXPECT_EQ(textElement(10, 20, 12, "Hello", 0),
              "<text x=\"10.00\" y=\"29.60\" font-size=\"12.00\" font-family=\"Arial,Helvetica,sans-serif\" "
              "fill=\"#123456\">Hello</text>\n");
}

TEST(SVGExportTextElement, TransformsAndOptions) {
    struct Case {
        const char* what;
        double rotation;
        SvgCtx::TextOpts options;
        std::string want;
    };
    SvgCtx::TextOpts flipH;
    flipH.flipH = true;
    SvgCtx::TextOpts both;
    both.flipH = true;
    both.flipV = true;
    // An offset of 0 is different from leaving it unset: y itself becomes the baseline, so this
    // case turns and flips about (10, 20) and not about (10, 29.60).
    both.baselineOffset = 0;
    SvgCtx::TextOpts styled;
    styled.mono = true;
    styled.bold = true;
    styled.italic = true;
    styled.baselineOffset = 2;
    // The drop from top to baseline turns with the text. At 90° the offset (0, 9.6) becomes (−9.6,
    // 0), so the anchor moves from (10, 20) to (0.40, 20.00). A flip alone leaves the anchor at
    // (10, 29.60) and mirrors about that point. NaN compares unequal to 0, hence a rotation is
    // still written for it.
    const Case cases[] = {
        {"rotated", 90, {},
         "<text x=\"0.40\" y=\"20.00\" font-size=\"12.00\" font-family=\"Arial,Helvetica,sans-serif\" fill=\"#123456\" "
         "transform=\"rotate(90.00 0.40 20.00)\">t</text>\n"},
        {"not a number counts as rotated", std::nan(""), {}, "rotate(nan "},
        {"flipped", 0, flipH,
         "<text x=\"10.00\" y=\"29.60\" font-size=\"12.00\" font-family=\"Arial,Helvetica,sans-serif\" fill=\"#123456\" "
         "transform=\"translate(10.00 29.60) scale(-1.00 1.00) translate(-10.00 -29.60)\">t</text>\n"},
        {"flipped and rotated", 30, both, "transform=\"translate(10.00 20.00) rotate(30.00) scale(-1.00 -1.00) "
                                          "translate(-10.00 -20.00)\""},
        {"styled", 0, styled,
         "<text x=\"10.00\" y=\"22.00\" font-size=\"12.00\" font-family=\"'Courier New',Courier,monospace\" "
         "font-weight=\"bold\" font-style=\"italic\" fill=\"#123456\">t</text>\n"},
    };
    for (const Case& c : cases) {
        const std::string got = textElement(10, 20, 12, "t", c.rotation, c.options);
        // An expectation that opens with the tag is the complete element and must match exactly.
        // The others are fragments looked up inside the output, which suits the NaN case, where
        // only the start of the transform matters.
        if (c.want.starts_with("<text"))
            EXPECT_EQ(got, c.want) << c.what;
        else
            EXPECT_NE(got.find(c.want), std::string::npos) << c.what << ": " << got;
    }
}

TEST(SVGExportTextElement, HaloStrokeOpacityOnlyBelowOne) {
    SvgCtx::TextOpts options;
    // The halo is a stroke in its own colour, and paint-order puts it under the fill, so a wide
    // stroke does not eat into the letters. The expected fragment ends with the closing bracket,
    // which proves that no stroke-opacity follows at full opacity.
    options.gloss = SvgCtx::TextOpts::Gloss{"#ffffff", 3, 1.0};
    std::string got = textElement(0, 0, 10, "t", 0, options);
    EXPECT_NE(got.find(" fill=\"#123456\" stroke=\"#ffffff\" stroke-width=\"3.00\" stroke-linejoin=\"round\" "
                       "paint-order=\"stroke\">"),
              std::string::npos)
        << got;
    options.gloss->opacity = 0.5;
    got = textElement(0, 0, 10, "t", 0, options);
    EXPECT_EQ(attribute(got, "stroke-opacity"), "0.50");
}

// By default SVG collapses runs of blanks and trims the ends, which would shift or narrow such
// text. The attribute is written just for the texts that need it; a single inner blank or an empty
// string does without.
TEST(SVGExportTextElement, SpacesAtTheEndsOrInRunsArePreserved) {
    const struct {
        const char* text;
        bool preserved;
    } cases[] = {{" lead", true}, {"trail ", true}, {"in  side", true}, {"one space", false}, {"", false}};
    for (const auto& c : cases) {
        const std::string got = textElement(10, 20, 12, c.text, 0);
        EXPECT_EQ(got.find(" xml:space=\"preserve\">") != std::string::npos, c.preserved) << got;
    }
}

TEST(SVGExportTextElement, ContentIsEscaped) {
    // Quotes stay as they are because this is element content, where just the markup characters
    // need replacing; inside an attribute value a double quote would end the value.
    EXPECT_NE(textElement(0, 0, 10, "a<b&c>\"d'", 0).find(">a&lt;b&amp;c&gt;\"d'</text>"), std::string::npos);
    // Characters XML cannot carry are left out; tab and line feed stay.
    EXPECT_EQ(SVGExport::escapeText(std::string("x\x01y\tz\n\x1f", 7)), "xy\tz\n");
    // Where char is signed, the UTF-8 bytes of these characters are negative. A control character
    // check that compared plain char with 0x20 would drop them, so this guards multi-byte text.
    EXPECT_EQ(SVGExport::escapeText("日本語"), "日本語");
}

// Rotation and flips work about the centre of the image, here (10 + 20/2, 20 + 20/2) = (20, 30). A
// rotation alone uses the three-argument rotate; any flip switches to the translate, rotate,
// scale, translate chain. Opacity below 0 is held to 0, and at 1 the attribute is left out.
TEST(SVGExportImage, OpacityAndTransform) {
    struct Case {
        double opacity;
        double rotation;
        bool flipH, flipV;
        std::string opacityAttr;
        std::string transform;
    } cases[] = {
        {1, 0, false, false, "", ""},
        {-0.2, 0, false, false, "0.00", ""},
        {0.5, 45, false, false, "0.50", "rotate(45.00 20.00 30.00)"},
        {1, 0, false, true, "", "translate(20.00 30.00) scale(1.00 -1.00) translate(-20.00 -30.00)"},
        {1, 90, true, false, "", "translate(20.00 30.00) rotate(90.00) scale(-1.00 1.00) translate(-20.00 -30.00)"},
    };
    for (const Case& c : cases) {
        SvgCtx ctx(100, 100);
        ctx.image("data:image/png;base64,AA==", 10, 20, 20, 20, c.opacity, c.rotation, c.flipH, c.flipV);
        EXPECT_TRUE(ctx.body.starts_with("<image x=\"10.00\" y=\"20.00\" width=\"20.00\" height=\"20.00\" "
                                         "href=\"data:image/png;base64,AA==\" preserveAspectRatio=\"none\""))
            << ctx.body;
        EXPECT_TRUE(ctx.body.ends_with("/>\n"));
        // The helper returns an empty string for a missing attribute, so an empty expectation in
        // the table means that the attribute must not be written.
        EXPECT_EQ(attribute(ctx.body, "opacity"), c.opacityAttr) << ctx.body;
        EXPECT_EQ(attribute(ctx.body, "transform"), c.transform) << ctx.body;
        EXPECT_EQ(ctx.body.find("xlink:href"), std::string::npos);
    }
}

TEST(SVGExportGradient, LinearRunsAcrossTheBoxAtItsAngle) {
    Gradient g;
    g.stops = std::vector<GradientStop>{stop(0, "#ffffff"), stop(1, "#000000")};
    // The last four numbers are two opposite corners, not a corner and a size. No angle is set
    // here, and the default runs from top to bottom through the middle, x = 50.
    EXPECT_EQ(SVGExport::gradientElement(g, 0, 0, 100, 50, "fg1"),
              "<linearGradient id=\"fg1\" gradientUnits=\"userSpaceOnUse\" x1=\"50.00\" y1=\"0.00\" x2=\"50.00\" "
              "y2=\"50.00\"><stop offset=\"0.00%\" stop-color=\"rgb(255,255,255)\"/>"
              "<stop offset=\"100.00%\" stop-color=\"rgb(0,0,0)\"/></linearGradient>");
    // Angle 0 runs from left to right. The box from (10, 10) to (110, 60) has its middle at y =
    // (10 + 60) / 2 = 35.
    g.angle = 0;
    const std::string horizontal = SVGExport::gradientElement(g, 10, 10, 110, 60, "fg2");
    EXPECT_NE(horizontal.find("x1=\"10.00\" y1=\"35.00\" x2=\"110.00\" y2=\"35.00\""), std::string::npos)
        << horizontal;
    // A box of no size is measured as a tiny one, never divided by.
    const std::string point = SVGExport::gradientElement(g, 5, 5, 5, 5, "fg3");
    EXPECT_NE(point.find("x1=\"5.00\" y1=\"5.00\" x2=\"5.00\" y2=\"5.00\""), std::string::npos) << point;
}

TEST(SVGExportGradient, RadialDefaultsAndAspect) {
    Gradient g;
    g.type = "radial";
    g.stops = std::vector<GradientStop>{stop(0, "#ffffff"), stop(1, "#000000")};
    std::string got = SVGExport::gradientElement(g, 0, 0, 100, 50, "sg2");
    // With nothing but the stops set, the centre falls in the middle of the box, the radius is
    // 0.75 × 50 = 37.50 and the focus coincides with the centre.
    EXPECT_TRUE(got.starts_with("<radialGradient id=\"sg2\" gradientUnits=\"userSpaceOnUse\" cx=\"50.00\" "
                                "cy=\"25.00\" r=\"37.50\" fx=\"50.00\" fy=\"25.00\"><stop "))
        << got;
    EXPECT_TRUE(got.ends_with("</radialGradient>"));
    // An aspect this close to 1 counts as round, so no transform is written.
    g.aspect = 1.005;
    EXPECT_EQ(SVGExport::gradientElement(g, 0, 0, 100, 50, "a").find("gradientTransform"), std::string::npos);
    // The vertical stretch is done about the gradient's centre by a transform. As fx is unset it
    // follows the centre after that has been held to the box, hence 100.00 for both cx and fx,
    // while fy is held by itself.
    g.aspect = 2;
    g.cx = 2;     // held to 1
    g.fy = -1;    // held to 0
    g.radius = 0;  // not above 0: 0.75
    got = SVGExport::gradientElement(g, 0, 0, 100, 50, "b");
    EXPECT_NE(got.find("cx=\"100.00\" cy=\"25.00\" r=\"37.50\" fx=\"100.00\" fy=\"0.00\" "
                       "gradientTransform=\"translate(100.00 25.00) scale(1 2.00) translate(-100.00 -25.00)\">"),
              std::string::npos)
        << got;
}

TEST(SVGExportGradient, StopsAreSanitisedSortedAndDefaulted) {
    EXPECT_EQ(SVGExport::gradientStop(0.25, "#ff8000", 1), "<stop offset=\"25.00%\" stop-color=\"rgb(255,128,0)\"/>");
    EXPECT_EQ(SVGExport::gradientStop(1, "#000000", 0.5),
              "<stop offset=\"100.00%\" stop-color=\"rgb(0,0,0)\" stop-opacity=\"0.500\"/>");

    Gradient g;
    // The input is out of order and out of range: position −1 becomes 0%, opacity 2.0 becomes 1
    // and is not written, −1.0 becomes 0.000. The two stops at 0.5 keep their given order, green
    // before white, as swapping them would reverse the hard edge.
    g.stops = std::vector<GradientStop>{stop(1, "#0000ff"), stop(0.5, "#00ff00", 2.0), stop(-1, "#ff0000"),
                                        stop(0.5, "#ffffff", -1.0)};
    std::string got = SVGExport::gradientElement(g, 0, 0, 10, 10, "g");
    const std::string want = "<stop offset=\"0.00%\" stop-color=\"rgb(255,0,0)\"/>"
                             "<stop offset=\"50.00%\" stop-color=\"rgb(0,255,0)\"/>"
                             "<stop offset=\"50.00%\" stop-color=\"rgb(255,255,255)\" stop-opacity=\"0.000\"/>"
                             "<stop offset=\"100.00%\" stop-color=\"rgb(0,0,255)\"/>";
    EXPECT_NE(got.find(want), std::string::npos) << got;

    // One stop is not a gradient: the default white-to-blue pair stands in.
    g.stops = std::vector<GradientStop>{stop(0.3, "#ff0000")};
    got = SVGExport::gradientElement(g, 0, 0, 10, 10, "g");
    EXPECT_NE(got.find("<stop offset=\"0.00%\" stop-color=\"rgb(255,255,255)\"/><stop offset=\"100.00%\" "
                       "stop-color=\"rgb(21,101,192)\"/></linearGradient>"),
              std::string::npos)
        << got;

    // A midpoint away from the middle adds the eased stops in between.
    g.stops = std::vector<GradientStop>{stop(0, "#000000", std::nullopt, 0.2), stop(1, "#ffffff")};
    got = SVGExport::gradientElement(g, 0, 0, 10, 10, "g");
    size_t count = 0;
    // The first stop's midpoint of 0.2 yields nine stops: the two ends plus seven in between.
    // Without a midpoint the same kind of pair stays at two.
    for (size_t at = got.find("<stop "); at != std::string::npos; at = got.find("<stop ", at + 1)) ++count;
    EXPECT_EQ(count, 9u);
}

TEST(SVGExportGradient, SortKeepsEqualPositionsInOrder) {
    // The colours are mere letters that trace where each entry lands: e at 0, then b and d at 0.2,
    // then a and c at 0.5, each pair in input order. An unstable sort could swap within a pair.
    const std::vector<ResolvedGradientStop> sorted = PDFGradientBuilder::sortStops(
        {{0.5, "a", 1, 0.5}, {0.2, "b", 1, 0.5}, {0.5, "c", 1, 0.5}, {0.2, "d", 1, 0.5}, {0, "e", 1, 0.5}});
    std::string order;
    for (const ResolvedGradientStop& s : sorted) order += s.color;
    EXPECT_EQ(order, "ebdac");
}

TEST(SVGExportPaint, GradientsGetFreshIdsPerUse) {
    SvgCtx ctx(10, 10);
    Gradient g;
    g.stops = std::vector<GradientStop>{stop(0, "#ffffff"), stop(1, "#000000")};
    // Fill and stroke share one counter and differ just in the prefix, so the ids run fg1, sg2,
    // fg3. The same gradient and box are defined again on each use rather than looked up.
    ctx.applyFillPaint("#ff0000", 0.5, g, 0, 0, 10, 10);
    EXPECT_EQ(ctx.fillColor, "url(#fg1)");
    EXPECT_EQ(ctx.fillOpacity, 0.5);
    // An opacity that is not a number counts as 1, and one above 1 is held to 1, as the next fill
    // shows.
    ctx.applyStrokePaint(std::nullopt, std::nan(""), g, 0, 0, 10, 10);
    EXPECT_EQ(ctx.strokeColor, "url(#sg2)");
    EXPECT_EQ(ctx.strokeOpacity, 1);
    ctx.applyFillPaint("#ff0000", 2, g, 0, 0, 10, 10);
    EXPECT_EQ(ctx.fillColor, "url(#fg3)");
    EXPECT_EQ(ctx.fillOpacity, 1);
    EXPECT_EQ(ctx.nextGradSeq, 3);
    const auto defs = svgtest::lines(ctx.defs);
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_TRUE(defs[1].starts_with("<linearGradient id=\"sg2\" "));

    // An empty stop list means no gradient at all, so the plain colour is used, and a missing
    // stroke colour becomes black. Neither this call nor the plain fill after it takes a number
    // from the counter.
    g.stops->clear();
    ctx.applyStrokePaint(std::nullopt, 1, g, 0, 0, 10, 10);
    EXPECT_EQ(ctx.strokeColor, "#000");
    ctx.applyFillPaint("none", 1, std::nullopt, 0, 0, 10, 10);
    EXPECT_EQ(ctx.fillColor, "none");
    EXPECT_EQ(ctx.nextGradSeq, 3);
}

}  // namespace
