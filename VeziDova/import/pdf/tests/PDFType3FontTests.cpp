// ctest-labels: pdfcontent pdf-wild
// Type 3 fonts: glyph space maps into text space through the font's matrix,
// so widths and drawn glyphs come out at the size the page shows; codes whose
// glyph names (or ToUnicode map) give characters are text, every other glyph
// is drawn from its procedure as shapes, in the text's colour.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "testsupport/JsonFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double num(const JSONObject& o, const char* key) { return testsupport::numberAt(o, key); }
std::string str(const JSONObject& o, const char* key) { return testsupport::stringAt(o, key); }

struct Bounds {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
};
Bounds pointBounds(const JSONObject& o) {
    Bounds b;
    const JSONValue* pts = o.find("points");
    if (!pts || !pts->ifArray()) return b;
    for (const JSONValue& p : *pts->ifArray()) {
        const double x = *(*p.ifArray())[0].ifNumber(), y = *(*p.ifArray())[1].ifNumber();
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    }
    return b;
}

// A 200 × 200 page with font T3 (object 7): glyph A draws a square, glyph g1
// (a name that is no character) a triangle, both in a 100-unit glyph space
// that the matrix makes one text unit; each is 100 units wide.
std::vector<JSONObject> run(const std::string& text, const std::string& glyphStart = "100 0 0 0 100 100 d1",
                            const std::string& differences = "65 /A /g1") {
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
        "/CharProcs << /A 5 0 R /g1 6 0 R >> /Encoding << /Differences [" + differences +
        "] >> /FirstChar 65 /LastChar 66 /Widths [100 100] >>";
    const auto doc = pdfContentFixture(
        "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 7 0 R >> >>",
        {{"", "0 0 1 rg BT /T3 10 Tf 1 0 0 1 20 100 Tm " + text + " ET"},
         {"", glyphStart + " 0 0 100 100 re f"},
         {"", glyphStart + " 1 0 0 rg 0 0 m 100 0 l 50 100 l h f"}},
        {font});
    EXPECT_TRUE(doc);
    if (!doc) return {};
    return convertPDFPageContent(*doc, doc->pages().at(0)).annots;
}

TEST(PDFType3Font, NamedGlyphsAreTextAndOthersShapes) {
    const auto annots = run("(AAB) Tj");
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(str(annots[0], "type"), "text");
    EXPECT_EQ(str(annots[0], "text"), "AA");
    // Glyph A declares a box a whole text unit tall: the text's capitals are
    // as tall, 0.72 of its size.
    EXPECT_DOUBLE_EQ(num(annots[0], "size"), 10 / 0.72);
    EXPECT_DOUBLE_EQ(num(annots[0], "w"), 20);  // two glyphs of 100 × 0.01 at 10 points
    // The triangle at the pen after the two squares, 10 points high, blue:
    // after d1 the glyph's own colour operator does nothing.
    EXPECT_EQ(str(annots[1], "type"), "polygon");
    EXPECT_EQ(str(annots[1], "fillColor"), "#0000FF");
    const Bounds b = pointBounds(annots[1]);
    EXPECT_NEAR(b.minX, 40, 1e-9);
    EXPECT_NEAR(b.maxX, 50, 1e-9);
    EXPECT_NEAR(b.minY, 90, 1e-9);
    EXPECT_NEAR(b.maxY, 100, 1e-9);
}

// The pen moves by each drawn glyph's width and by kerning numbers; after d0
// the glyph keeps its own colours.
TEST(PDFType3Font, GlyphsMoveThePenAndColouredGlyphsKeepTheirColour) {
    const auto annots = run("[(B) -1000 (B)] TJ (A) Tj", "100 0 d0");
    ASSERT_EQ(annots.size(), 3u);
    EXPECT_EQ(str(annots[0], "fillColor"), "#FF0000");
    EXPECT_NEAR(pointBounds(annots[0]).minX, 20, 1e-9);
    EXPECT_NEAR(pointBounds(annots[1]).minX, 40, 1e-9);  // 10 for the glyph, 10 for the kerning
    EXPECT_EQ(str(annots[2], "text"), "A");
    EXPECT_NEAR(num(annots[2], "baselineX"), 50, 1e-9);
}

// Codes whose names mean nothing are no characters, whatever their code: a
// glyph named g1 at code 65 is drawn, never read as the letter A.
TEST(PDFType3Font, CodesWithoutNamesAreDrawnNotRead) {
    const auto annots = run("(AB) Tj", "100 0 0 0 100 100 d1", "65 /g1 /g1");
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(str(annots[0], "type"), "polygon");
    EXPECT_EQ(str(annots[1], "type"), "polygon");
    // Invisible text draws nothing.
    EXPECT_TRUE(run("3 Tr (AB) Tj").empty());
}

}  // namespace
