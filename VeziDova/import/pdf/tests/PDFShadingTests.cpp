// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFShading.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Objects from 4 on: the test's streams, then its objects.
std::shared_ptr<PDFDocument2> docWith(const std::vector<std::pair<std::string, std::string>>& streams,
                                      const std::vector<std::string>& objects) {
    // Numbers follow the argument order, so a test must count its streams first: with one stream
    // and two objects, the stream is 4 and the objects are 5 and 6. Adding a stream shifts every
    // "N 0 R" written in the test.
    return pdfContentFixture("/MediaBox [0 0 100 100]", streams, objects);
}

// The text must hold a dictionary, as the parse result is dereferenced unchecked. The dictionary
// is returned by value, so it outlives the lexer and parser made here.
PDFDict dictOf(const std::string& text) {
    PDFLexer lexer(PDFBytes::copyOf(text));
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser p(lexer, {}, options);
    return *p.parseObject()->asDict();
}

// With /N 1 the blend is linear: at 0.5 it gives (0.5, 0, 0.5). Its two end colours therefore
// describe it completely.
const char* kRedToBlue = "<< /FunctionType 2 /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

TEST(PDFShading, AxialStops) {
    // Object 4 is the plain ramp, 5 joins three copies of it at 0.3 and 0.7, and 6 names three
    // pieces but only one of the two bounds they need.
    auto doc = docWith({}, {kRedToBlue,
                            "<< /FunctionType 3 /Bounds [0.3 0.7] /Encode [0 1 0 1 0 1] /Functions [4 0 R 4 0 R 4 0 R] >>",
                            "<< /FunctionType 3 /Bounds [0.3] /Functions [4 0 R 4 0 R 4 0 R] >>"});
    ASSERT_TRUE(doc);
    const auto sh = dictOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 4 0 R >>");
    const auto two = readPDFShading(*doc, sh, CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->stops.size(), 2u);
    EXPECT_EQ(two->stops[0].color, (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(two->stops[1].color, (RGBAColor{0, 0, 1, 1}));
    // The last argument asks for even sampling, even of a ramp that two stops describe: 33 stops
    // make 32 steps, the layout maskOf builds by hand.
    EXPECT_EQ(readPDFShading(*doc, sh, CGAffineTransform::identity, {}, true)->stops.size(), 33u);
    const auto stitched = readPDFShading(
        *doc, dictOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R >>"),
        CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(stitched);
    // Two ends and two inner bounds make four stops. The bounds must come through exactly:
    // sampling in steps of 1/32 would miss 0.3, which falls between 9/32 and 10/32.
    ASSERT_EQ(stitched->stops.size(), 4u);
    EXPECT_EQ(stitched->stops[1].pos, 0.3);
    EXPECT_EQ(stitched->stops[2].pos, 0.7);
    // Bounds that do not match the pieces: sampled and reduced instead.
    const auto mismatch = readPDFShading(
        *doc, dictOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>"),
        CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(mismatch);
    // How many stops survive the reduction is left open; only the ends are pinned, so that the
    // gradient still covers the whole range from 0 to 1.
    EXPECT_GE(mismatch->stops.size(), 2u);
    EXPECT_EQ(mismatch->stops.front().pos, 0);
    EXPECT_EQ(mismatch->stops.back().pos, 1);
}

// A gradient given as a table of two samples (an office writer's page
// band) runs from the first colour to the second, as poppler and MuPDF draw
// it, not a hard step from one to the other halfway.
TEST(PDFShading, TwoSampleTablesGiveSmoothGradients) {
    // The length 6 is passed because the third byte is zero: built from the bare literal, the
    // string would end after two bytes and the table would lack its second colour.
    auto doc = docWith({{"/FunctionType 0 /Domain [0 1] /Order 3 /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                         std::string("\xAE\xCF\x00\xFF\xFF\xFF", 6)}},
                       {});
    ASSERT_TRUE(doc);
    const auto g = readPDFShading(
        *doc, dictOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [-133 706 232 75] /Function 4 0 R >>"),
        CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->stops.size(), 2u);
    EXPECT_EQ(g->stops[0].pos, 0);
    // Eight-bit samples scale by 255, so 0xAE (174) becomes about 0.682 and 0xCF (207) about
    // 0.812.
    EXPECT_NEAR(g->stops[0].color.r, 0xAE / 255.0, 1e-9);
    EXPECT_NEAR(g->stops[0].color.g, 0xCF / 255.0, 1e-9);
    EXPECT_NEAR(g->stops[0].color.b, 0, 1e-9);
    EXPECT_EQ(g->stops[1].pos, 1);
    EXPECT_EQ(g->stops[1].color, (RGBAColor{1, 1, 1, 1}));
}

TEST(PDFShading, RadialMeshAndFallbacks) {
    auto doc = docWith({}, {kRedToBlue, "<< /FunctionType 2 /C0 [0] /C1 [1] >>"});
    ASSERT_TRUE(doc);
    const auto radial = readPDFShading(
        *doc, dictOf("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 10 0 0 20] /Function 4 0 R >>"),
        CGAffineTransform{2, 0, 0, 1, 0, 0}, {}, false);
    ASSERT_TRUE(radial);
    // The transform stretches x by 2 and leaves y alone. A circle has one radius here, so it takes
    // the mean scale of 1.5: 10 becomes 15 and 20 becomes 30. The root of the determinant would
    // give about 14.1 instead.
    EXPECT_EQ(radial->r0, 15);
    EXPECT_EQ(radial->r1, 30);
    const auto shortCoords = readPDFShading(
        *doc, dictOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5] /Function 4 0 R >>"),
        CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(shortCoords);
    // Only the first of four coordinates is given. Both numbers of the end point are absent, and
    // it falls to the origin instead of the shading being refused.
    EXPECT_EQ(shortCoords->p1, CGPoint(0, 0));
    const auto grey = readPDFShading(
        *doc, dictOf("<< /ShadingType 2 /ColorSpace /Missing /Coords [0 0 1 0] /Function 5 0 R >>"),
        CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(grey);
    // The colour space name resolves to nothing, and the function yields a single component. That
    // component is read as grey, so its end value 1 is white.
    EXPECT_EQ(grey->stops.back().color, (RGBAColor{1, 1, 1, 1}));
    // The mesh has no vertex data here; what comes back is a two-stop gradient ending at (1, 1) in
    // the /Background colour.
    const auto mesh = readPDFShading(*doc, dictOf("<< /ShadingType 4 /ColorSpace /DeviceRGB /Background [1 0 0] >>"),
                                     CGAffineTransform::identity, {}, false);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->stops.size(), 2u);
    EXPECT_EQ(mesh->stops[1].color, (RGBAColor{1, 0, 0, 1}));
    EXPECT_EQ(mesh->p1, CGPoint(1, 1));
    // Unlike the damaged shadings above, an unknown type yields no gradient at all.
    EXPECT_FALSE(readPDFShading(*doc, dictOf("<< /ShadingType 9 >>"), CGAffineTransform::identity, {}, false));
}

TEST(PDFShading, SimplifyKeepsCorners) {
    std::vector<ImportedGradient::Stop> stops;
    // An even number of steps puts a sample exactly on the corner: 24 / 48 is 0.5. Red climbs to 1
    // before it and green climbs after it, each in a straight line, so only the ends and the
    // corner are needed.
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0;
        stops.push_back({t, t < 0.5 ? RGBAColor{2 * t, 0, 0, 1} : RGBAColor{1, 2 * (t - 0.5), 0, 1}});
    }
    const auto s = simplifyGradientStops(stops, 0.035);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].pos, 0.5);
}

// The grey copy a mask is sampled from: 33 stops of alpha along one axis.
ImportedGradient maskOf(ImportedGradient::Kind kind, double (*alpha)(double)) {
    // The axis and the radius of 50 must match the gradients the masking test builds, or its
    // accepted cases would be refused. Steps of 1/32 are exact in binary, so a stop lies at
    // precisely 0.5.
    ImportedGradient m;
    m.kind = kind;
    m.p0 = {10, 10};
    m.p1 = {110, 10};
    m.r1 = kind == ImportedGradient::Kind::radial ? 50 : 0;
    for (int i = 0; i <= 32; ++i) m.stops.push_back({i / 32.0, {1, 1, 1, alpha(i / 32.0)}});
    return m;
}

TEST(PDFShading, MaskedGradientTakesTheMasksAlphas) {
    ImportedGradient colour;
    colour.p0 = {10, 10};
    colour.p1 = {110, 10};
    colour.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    using Kind = ImportedGradient::Kind;

    // A straight mask adds no stops; the colours stay and take its alphas.
    const auto straight = maskedPDFGradient(colour, maskOf(Kind::linear, [](double t) { return 0.8 - 0.6 * t; }));
    ASSERT_TRUE(straight);
    ASSERT_EQ(straight->stops.size(), 2u);
    EXPECT_EQ(straight->stops[0].color, (RGBAColor{1, 0, 0, 0.8}));
    // 0.8 - 0.6 is not exactly 0.2 in floating point, hence the tolerance; the alpha at 0 needs
    // none.
    EXPECT_NEAR(straight->stops[1].color.a, 0.2, 1e-12);
    EXPECT_EQ(straight->p1, colour.p1);

    // A mask that rises and falls keeps its turn, with the colour between.
    const auto peak = maskedPDFGradient(colour, maskOf(Kind::linear, [](double t) { return 1 - std::abs(2 * t - 1); }));
    ASSERT_TRUE(peak);
    // The alphas run 0, 1, 0, so the ends alone would make the mask vanish. The stop kept at 0.5
    // takes the colour halfway from red to blue.
    ASSERT_EQ(peak->stops.size(), 3u);
    EXPECT_EQ(peak->stops[1].pos, 0.5);
    EXPECT_EQ(peak->stops[1].color, (RGBAColor{0.5, 0, 0.5, 1}));
    EXPECT_EQ(peak->stops[2].color.a, 0);

    // Masks that do not lie on the shading's axis or circles leave it alone.
    ImportedGradient across = maskOf(Kind::linear, [](double) { return 0.5; });
    // Same start and same length, but running up instead of right: the direction alone is enough
    // for a refusal.
    across.p1 = {10, 110};
    EXPECT_FALSE(maskedPDFGradient(colour, across));
    EXPECT_FALSE(maskedPDFGradient(colour, maskOf(Kind::radial, [](double) { return 0.5; })));
    ImportedGradient circles = colour;
    circles.kind = Kind::radial;
    // The points are the same in both cases below, so the outer radius decides: 50 equals the
    // mask's, 60 does not.
    circles.r1 = 50;
    EXPECT_TRUE(maskedPDFGradient(circles, maskOf(Kind::radial, [](double) { return 0.5; })));
    circles.r1 = 60;
    EXPECT_FALSE(maskedPDFGradient(circles, maskOf(Kind::radial, [](double) { return 0.5; })));
}

TEST(PDFShading, TilingPatternsAverageTheirCell) {
    auto doc = docWith({{"/PatternType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "0 g 0 0 5 10 re f"},
                        {"/PatternType 1 /BBox [0 0 10 10]", "1 0 0 RG 0 0 m 10 0 l S"},
                        {"/PatternType 1 /BBox [0 0 10 10] /Resources << /Pattern << /P 6 0 R >> >>",
                         "/Pattern cs /P scn 0 0 5 10 re f"}},
                       {});
    ASSERT_TRUE(doc);
    PDFDict patterns;
    // The third stream is object 6, and its own resources name 6 again, which closes the loop.
    patterns.set("Half", PDFObj::makeRef(4, 0));
    patterns.set("Self", PDFObj::makeRef(6, 0));
    const auto grey = readPDFTilingPattern(*doc, "Half", patterns, CGRect(0, 0, 100, 100), 0);
    ASSERT_TRUE(grey);
    EXPECT_NEAR(grey->r, 0.5, 1e-12);
    // The half of the cell left unpainted counts as white paper, not as transparency: black over
    // half gives grey 0.5 at full alpha.
    EXPECT_EQ(grey->a, 1);
    // A pattern that fills with itself ends at the depth bound; its innermost
    // cell paints in the colour it started with.
    const auto self = readPDFTilingPattern(*doc, "Self", patterns, CGRect(0, 0, 100, 100), 0);
    ASSERT_TRUE(self);
    // Half the cell takes the inner value and half stays white, so starting from black the levels
    // run 0.5, 0.75, 0.875. A value above 0.5 shows that nesting was followed, and one below 1
    // that it stopped.
    EXPECT_GT(self->r, 0.5);  // each level lightens the one inside it
    EXPECT_LT(self->r, 1.0);
    // The last argument is the nesting depth; at 4 even a pattern that does not nest is refused.
    EXPECT_FALSE(readPDFTilingPattern(*doc, "Half", patterns, CGRect(0, 0, 100, 100), 4));
}

TEST(PDFShading, InterpreterUsesPatternsAndShadings) {
    auto doc = docWith({{"/PatternType 1 /BBox [0 0 10 10]", "0 g 0 0 5 10 re f"}},
                       {kRedToBlue, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                                    "/Coords [0 0 10 0] /Function 5 0 R >> >>"});
    ASSERT_TRUE(doc);
    VecState state(CGRect(0, 0, 100, 100), 0);
    // The resources go straight into the state, so each run can pass empty dictionaries.
    state.patternResources.set("T", PDFObj::makeRef(4, 0));
    state.patternResources.set("S", PDFObj::makeRef(6, 0));
    state.shadingResources.set("Sh", PDFObj::makeDict(dictOf(
                                         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function 5 0 R >>")));
    PDFDict none;
    // Each call scans its own content but shares the state, so the fill colour, shading and
    // annotations carry over from one run to the next.
    auto run = [&](const std::string& content) {
        ContentScanner sc(PDFBytes::copyOf(content));
        runPDFContentStream(PDFRun{sc, state, *doc, 0, none, none});
    };
    run("/Pattern cs /T scn");
    EXPECT_NEAR(state.gstate.fillColor.r, 0.5, 1e-12);
    // A tiling pattern is flattened to its average colour and leaves no shading behind.
    EXPECT_FALSE(state.gstate.fillShading);
    run("/Pattern cs /S scn");
    ASSERT_TRUE(state.gstate.fillShading);
    // A shading pattern also sets a flat fill colour, here the red of its first stop.
    EXPECT_EQ(state.gstate.fillColor, (RGBAColor{1, 0, 0, 1}));
    run("0 0 10 10 re W n /Sh sh");
    // The rectangle only sets the clip, since "n" ends the path unpainted, and the earlier runs
    // only chose colours. The single annotation therefore comes from "sh".
    ASSERT_EQ(state.annots.size(), 1u);
    EXPECT_TRUE(state.annots[0].contains("fillGradient"));
}

}  // namespace
