// ctest-labels: pdfcontent pdf-wild
// Type 3 fonts: glyph space maps into text space through the font's matrix,
// so widths and drawn glyphs come out at the size the page shows; codes whose
// glyph names (or ToUnicode map) give characters are text, every other glyph
// is drawn from its procedure as shapes, in the text's colour.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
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

// Glyphs with characters that fill paths or place one-bit image masks make
// a face of their own, in which the text is drawn as the page draws it: the
// outline of A, read back from that face, spans the text points the
// procedure paints (the text is 10 points; its size is the larger one its
// capitals' boxes tell). A procedure that strokes, paints in a colour of its
// own or fills by the even-odd rule gives no face: its text stays in a
// system face as before.
TEST(PDFType3Font, GlyphsWithCharactersBecomeAFaceOfTheirOwn) {
    const std::string box = "100 0 0 0 100 100 d1 ";
    // A 2 × 2 mask, one byte a row: the top row's samples 0, the bottom's 1.
    const std::string mask = "q 100 0 0 100 0 0 cm BI /IM true /W 2 /H 2 /F /AHx ";
    struct Case {
        const char* what;
        std::string glyph;
        bool face;
        double minX, minY, maxX, maxY;  // in text points from the pen, y up
    } cases[] = {
        {"filled rectangle", box + "0 0 100 50 re f", true, 0, 0, 10, 5},
        {"filled curves", box + "0 0 m 100 0 l 100 50 50 80 50 80 c 50 80 0 80 v h f", true, 0, 0, 10, 8},
        {"mask painting its zeros", box + mask + "ID 00C0> EI Q", true, 0, 5, 10, 10},
        {"mask painting its ones", box + mask + "/D [1 0] ID 00C0> EI Q", true, 0, 0, 10, 5},
        {"stroke", box + "0 0 m 100 100 l S", false, 0, 0, 0, 0},
        {"even-odd fill", box + "0 0 100 50 re f*", false, 0, 0, 0, 0},
        {"colour of its own", "100 0 d0 1 0 0 rg 0 0 100 50 re f", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string font =
            "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
            "/CharProcs << /A 5 0 R >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
            "/Widths [100] >>";
        const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>",
                                           {{"", "BT /T3 10 Tf 1 0 0 1 20 100 Tm (AA) Tj ET"}, {"", c.glyph}}, {font});
        ASSERT_TRUE(doc);
        const auto page = convertPDFPageContent(*doc, doc->pages().at(0));
        const auto& annots = page.annots;
        ASSERT_EQ(annots.size(), 1u);
        EXPECT_EQ(str(annots[0], "text"), "AA");
        for (const auto& [contentId, data] : page.embeddedFonts)
            AnnotFontResolver::shared()->registerEmbeddedFont(contentId, data);
        const JSONValue* id = annots[0].find("embeddedFontId");
        ASSERT_EQ(id != nullptr, c.face);
        if (!c.face) continue;
        ASSERT_TRUE(id->ifString());
        const auto glyph = ImportedFaceOutlines::glyph(*id->ifString(), U'A');
        ASSERT_TRUE(glyph);
        const double size = num(annots[0], "size");
        EXPECT_NEAR(glyph->advanceEm * size, 10, 1e-3);
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (const auto& g : glyph->segments) {
            if (g.kind == ImportedFaceOutlines::Segment::Kind::close) continue;
            minX = std::min(minX, g.x * size), maxX = std::max(maxX, g.x * size);
            minY = std::min(minY, g.y * size), maxY = std::max(maxY, g.y * size);
        }
        EXPECT_NEAR(minX, c.minX, 0.05);
        EXPECT_NEAR(minY, c.minY, 0.05);
        EXPECT_NEAR(maxX, c.maxX, 0.05);
        EXPECT_NEAR(maxY, c.maxY, 0.05);
    }
}

}  // namespace
