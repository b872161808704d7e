// ctest-labels: pdfcontent pdf-wild
// ctest-tools: orv-convert
// Type 3 fonts: glyph space maps into text space through the font's matrix,
// so widths and drawn glyphs come out at the size the page shows; codes whose
// glyph names (or ToUnicode map) give characters are text, every other glyph
// is drawn from its procedure as shapes, in the text's colour.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFType3Face.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "testsupport/JsonFields.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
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

// Bitmap fonts of DVI converters name their digits and punctuation by the
// characters themselves (/0, /., /#28 for the parenthesis), or by their
// numbers after a "#" (the name #29, written /#2329, for the other), as
// poppler reads them; a name of a control character (their ligatures' /#0B,
// /#230B) or of several characters that name nothing stays a glyph without
// text.
TEST(PDFType3Font, NamesThatAreOneCharacterReadAsIt) {
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
        "/CharProcs << /#0B 5 0 R /#230C 5 0 R /#28 5 0 R /#2329 5 0 R /. 5 0 R /0 5 0 R /A 5 0 R /ab 5 0 R >> "
        "/Encoding << /Differences [11 /#0B /#230C 40 /#28 /#2329 46 /. 48 /0 65 /A /ab] >> /FirstChar 0 "
        "/LastChar 255 "
        "/Widths [" + [] {
            std::string w;
            for (int k = 0; k < 256; ++k) w += "100 ";
            return w;
        }() + "] >>";
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>",
                                       {{"", "BT /T3 10 Tf 1 0 0 1 20 100 Tm <302E2829410B0C42> Tj ET"},
                                        {"", "100 0 0 0 100 100 d1 0 0 m 100 0 l 50 100 l h f"}},
                                       {font});
    ASSERT_TRUE(doc);
    const auto annots = convertPDFPageContent(*doc, doc->pages().at(0)).annots;
    ASSERT_EQ(annots.size(), 4u);
    EXPECT_EQ(str(annots[0], "text"), "0.()A");
    EXPECT_DOUBLE_EQ(num(annots[0], "w"), 50);
    for (size_t k : {1u, 2u, 3u}) {
        EXPECT_EQ(str(annots[k], "type"), "polygon");
        EXPECT_NEAR(pointBounds(annots[k]).minX, 20 + 10 * double(k + 4), 1e-9);
    }
}

// pdfTeX names every glyph of the bitmap fonts it embeds by its code (a65 at
// 65). In a text font (three of the five vowels have glyphs) the letters,
// digits and the punctuation TeX's two text encodings keep where ASCII has
// them read as those characters, as pdftotext reads them; its ligatures,
// which the two encodings place differently, stay glyphs. A font in the
// Cork encoding (ligatures at 27 to 31) or a typewriter font (every glyph as
// wide) reads as ASCII; a font in the old encoding keeps its ” (34) and its
// em dash (124) glyphs. A font with symbols at those codes (two vowels) or
// whose names are not its codes keeps every glyph a glyph.
TEST(PDFType3Font, BitmapGlyphsNamedByTheirCodesReadAsTextInTextFonts) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string names = "34 /a34 41 /a41 46 /a46 51 /a51 65 /a65 /a66 97 /a97 124 /a124 ";
    const struct {
        const char* what;
        std::string differences;
        const char* shown;
        bool mono;
        const char* text;  // the text runs of the page, joined; nullptr: glyphs only
        size_t glyphs;     // glyphs drawn from their procedures
    } cases[] = {
        {"old encoding", names + "11 /a11 101 /a101 105 /a105 111 /a111", "<41420B61656F69332E297C22>", false,
         "ABaeoi3.)", 3},
        {"Cork encoding", names + "27 /a27 101 /a101 105 /a105 111 /a111", "<41421B61656F69332E297C22>", false,
         "ABaeoi3.)|\"", 1},
        {"typewriter", names + "11 /a11 101 /a101 105 /a105 111 /a111", "<41420B61656F69332E297C22>", true,
         "ABaeoi3.)|\"", 1},
        {"symbols", names + "11 /a11 101 /a101 105 /.notdef 111 /.notdef", "<41420B6165332E297C22>", false, nullptr,
         10},
        {"names not codes", names + "11 /a11 101 /a102 105 /a105 111 /a111", "<41420B61656F69332E297C22>", false,
         nullptr, 12},
        // Codes above ASCII read as the Latin-1 characters of their values,
        // as both readers take them; the controls, the no-break space and
        // the soft hyphen stay glyphs.
        {"Cork encoding above ASCII", names + "27 /a27 101 /a101 105 /a105 111 /a111 161 /a161 192 /a192 233 /a233",
         "<41421B61656F69332E297C22E9C0A1>", false, "ABaeoi3.)|\"\u00E9\u00C0\u00A1", 1},
        {"old encoding above ASCII",
         names + "11 /a11 101 /a101 105 /a105 111 /a111 133 /a133 160 /a160 /a161 173 /a173 233 /a233 255 /a255",
         "<41420B6165E985A06FA1ADFF69>", false, "ABae\u00E9o\u00A1\u00FFi", 4},
        // A heading's own face, cut down to its letters: one vowel.
        {"a word's letters", "65 /a65 97 /a97 /a98 /a99 114 /a114 /a115 /a116", "(Abstract)", false, "Abstract", 0},
        {"three letters", "97 /a97 /a98 /a99", "(abc)", false, nullptr, 3},
        {"letters and a sign", "43 /a43 97 /a97 /a98 /a99 114 /a114 /a115 /a116", "(abc+rst)", false, nullptr, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string procs;
        const std::string d = c.differences;
        for (size_t at = d.find('/'); at != std::string::npos; at = d.find('/', at + 1)) {
            const std::string name = d.substr(at, d.find(' ', at) - at);
            if (name != "/.notdef" && procs.find(name + " ") == std::string::npos) procs += name + " 5 0 R ";
        }
        std::string widths;
        for (int k = 0; k < 256; ++k) widths += std::to_string(c.mono ? 100 : 60 + k % 5 * 10) + " ";
        const std::string font =
            "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
            "/CharProcs << " +
            procs + ">> /Encoding << /Type /Encoding /Differences [" + d + "] >> /FirstChar 0 /LastChar 255 /Widths [" +
            widths + "] >>";
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>"}))
            b.object(b.next(), body);
        b.stream(b.next(), "", std::string("BT /T3 10 Tf 1 0 0 1 20 100 Tm ") + c.shown + " Tj ET");
        b.stream(b.next(), "", "100 0 0 0 100 100 d1 0 0 100 100 re f");
        b.object(b.next(), font);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc);
        std::string text;
        size_t glyphs = 0;
        for (const JSONObject& a : convertPDFPageContent(*doc, doc->pages().at(0)).annots)
            if (str(a, "type") == "text")
                text += str(a, "text");
            else
                ++glyphs;
        EXPECT_EQ(glyphs, c.glyphs);
        if (!c.text) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(text, c.text);
        // pdftotext reads every code as its ASCII character (the ” and the
        // em dash of the old encoding too).
        if (c.glyphs > 1) continue;
        testsupport::ScratchDir dir("type3-codes");
        const auto path = dir.write("codes.pdf", b.bytes());
        const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-enc", "UTF-8", path.string(), "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string reference;
        for (const char ch : r.out)
            if (uint8_t(ch) > ' ') reference += ch;
        EXPECT_EQ(reference, c.text);
    }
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
        // A 2 × 2 mask as CCITT fax data (group 4), whose bottom row poppler
        // and MuPDF paint, as Ghostscript writes the bitmap glyphs of the
        // fonts it re-writes: it gave no face before.
        {"mask of CCITT fax data",
         box + "q 100 0 0 100 0 0 cm BI /IM true /W 2 /H 2 /F [/AHx /CCF] /DP [null << /K -1 /Columns 2 >>] "
               "ID 85001001> EI Q",
         true, 0, 0, 10, 5},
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

// A bitmap font as DVI converters write it: glyphs in device pixels, a
// matrix that turns them over and a text matrix (or a page matrix) that
// turns them back, each glyph an image mask placed by cm. Poppler and mupdf
// draw the two glyphs of this page, capital T's of 4 × 6 samples, upright
// from (72, 100) to (82.8, 107.2) with the bars on top (y up, 720 dpi); the
// third writer sets the same page with no turn at all.
TEST(PDFType3Font, TurnedOverBitmapGlyphsAreUprightTextOfTheirSize) {
    // The top row of samples paints (0 paints in a mask), the rest only the
    // middle two: a T whose bar is the glyph's top 10 of 60 units.
    const std::string glyph = "50 0 0 0 40 60 d1 q 40 0 0 60 0 0 cm BI /W 4 /H 6 /BPC 1 /IM true /F /AHx "
                              "ID 0F9F9F9F9F9F> EI Q";
    struct Case {
        const char* what;
        const char* fontMatrix;
        const char* placement;  // what comes before the text is shown
    } cases[] = {
        {"pixels turned over, text matrix turning back", "1 0 0 -1 0 0", "BT /T3 1 Tf 0.12 0 0 -0.12 72 100 Tm"},
        {"points turned over, text matrix turning back", "0.012 0 0 -0.012 0 0", "BT /T3 1 Tf 10 0 0 -10 72 100 Tm"},
        {"pixels turned over, page matrix turning back", "1 0 0 -1 0 0",
         "1 0 0 -1 0 200 cm BT /T3 1 Tf 0.12 0 0 0.12 72 100 Tm"},
        {"upright", "0.012 0 0 0.012 0 0", "BT /T3 1 Tf 10 0 0 10 72 100 Tm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string font = std::string("<< /Type /Font /Subtype /Type3 /FontMatrix [") + c.fontMatrix +
                                 "] /FontBBox [-5 -23 90 68] /CharProcs << /A 5 0 R >> "
                                 "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [50] "
                                 "/Resources << >> >>";
        const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>",
                                           {{"", std::string(c.placement) + " (AA) Tj ET"}, {"", glyph}}, {font});
        ASSERT_TRUE(doc);
        const auto page = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_EQ(page.annots.size(), 1u);
        const JSONObject& text = page.annots[0];
        EXPECT_EQ(str(text, "text"), "AA");
        EXPECT_NEAR(num(text, "rotation"), 0, 1e-9);
        EXPECT_NEAR(num(text, "baselineX"), 72, 1e-6);
        EXPECT_NEAR(num(text, "baselineY"), 100, 1e-6);
        // A capital 7.2 points tall is 0.72 of a 10-point size; two glyphs
        // of 50 pixels of 0.12 points.
        EXPECT_NEAR(num(text, "size"), 10, 1e-6);
        EXPECT_NEAR(num(text, "w"), 12, 1e-6);
        for (const auto& [contentId, data] : page.embeddedFonts)
            AnnotFontResolver::shared()->registerEmbeddedFont(contentId, data);
        const JSONValue* id = text.find("embeddedFontId");
        ASSERT_TRUE(id && id->ifString());
        const auto outline = ImportedFaceOutlines::glyph(*id->ifString(), U'A');
        ASSERT_TRUE(outline);
        const double size = num(text, "size");
        EXPECT_NEAR(outline->advanceEm * size, 6, 1e-3);
        // In points from the pen, y up: the T's box, and its bar (the only
        // ink left of the stem) at the top.
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9, barBottom = 1e9;
        for (const auto& g : outline->segments) {
            if (g.kind == ImportedFaceOutlines::Segment::Kind::close) continue;
            const double x = g.x * size, y = g.y * size;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            if (x < 1) barBottom = std::min(barBottom, y);
        }
        EXPECT_NEAR(minX, 0, 0.05);
        EXPECT_NEAR(maxX, 4.8, 0.05);
        EXPECT_NEAR(minY, 0, 0.05);
        EXPECT_NEAR(maxY, 7.2, 0.05);
        EXPECT_NEAR(barBottom, 6, 0.05);
    }

    // The same font shown through an upright text matrix: the page shows the
    // glyphs turned over, below the baseline (poppler: from y 92.8 to 100),
    // which upright text cannot; each is drawn as its procedure paints it.
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [-5 -23 90 68] "
                             "/CharProcs << /A 5 0 R >> /Encoding << /Differences [65 /A] >> /FirstChar 65 "
                             "/LastChar 65 /Widths [50] /Resources << >> >>";
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >>",
                                       {{"", "BT /T3 1 Tf 0.12 0 0 0.12 72 100 Tm (AA) Tj ET"}, {"", glyph}}, {font});
    ASSERT_TRUE(doc);
    const auto annots = convertPDFPageContent(*doc, doc->pages().at(0)).annots;
    ASSERT_EQ(annots.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(str(annots[k], "type"), "image");
        EXPECT_NEAR(num(annots[k], "x"), 72 + 6 * double(k), 1e-6);
        EXPECT_NEAR(num(annots[k], "y"), 100, 1e-6);  // the page's y runs down from its top, 200
        EXPECT_NEAR(num(annots[k], "w"), 4.8, 1e-6);
        EXPECT_NEAR(num(annots[k], "h"), 7.2, 1e-6);
    }
}

// A font as cairo writes the Type 3 fonts of a text shaper's output: glyph
// space turned over ([1 0 0 -1 0 0]), every glyph listed one em wide, and
// each glyph set by a move of its own back to its advance; the page's and
// the text's matrices turn the glyphs upright. A is half an em wide, B 0.6
// em and the space a quarter. Poppler and MuPDF draw the two lines' glyphs
// at those advances: "ABAB BABA" from x 10, each A 10 points on at 20
// points, each B 12 and the space 5. The face drew each glyph one em on, so
// that the layout set each word's glyphs further apart, the last of
// "BABA" 30 points off.
TEST(PDFType3Font, GlyphsEachSetByAMoveOfTheirOwnAreDrawnAtTheAdvancesThePageSets) {
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 -0.8 1 0.2] "
        "/CharProcs << /0 5 0 R /1 6 0 R /2 7 0 R >> /Encoding << /Type /Encoding /Differences [0 /0 /1 /2] >> "
        "/FirstChar 0 /LastChar 2 /Widths [1 1 1] /ToUnicode 8 0 R /Resources << >> >>";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n3 beginbfchar\n"
        "<00> <0020>\n<01> <0041>\n<02> <0042>\nendbfchar\nendcmap\n";
    struct Case {
        const char* what;
        std::string shown;
        double a, b, space;  // the advances of A, B and the space the page sets, in points
    } cases[] = {
        {"every glyph moved back to its advance",
         "[<01>500<02>400<01>500<02>400<00>750<02>400<01>500<02>400<01>] TJ 0 1.5 Td "
         "[<01>500<01>501<02>400<00>750<02>399<02>400<01>] TJ",
         10, 12, 5},
        // Glyphs set at their widths, a few pairs kerned: the widths stay.
        {"glyphs set at their widths",
         "[<01><02><01><02><00><02><01><02><01>] TJ 0 1.5 Td [<01><01>-20<02><00><02><02>30<01>] TJ", 20, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc =
            pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F 9 0 R >> >>",
                              {{"", "1 0 0 -1 0 200 cm BT 20 0 0 -20 10 100 Tm /F 1 Tf " + c.shown + " ET"},
                               {"", "1 0 0 0 0 0 d1 q Q"},
                               {"", "1 0 0 -0.7 0.5 0 d1 0.05 -0.7 0.4 0.7 re f"},
                               {"", "1 0 0 -0.7 0.6 0 d1 0.05 -0.7 0.5 0.7 re f"},
                               {"", toUnicode}},
                              {font});
        ASSERT_TRUE(doc);
        const auto page = convertPDFPageContent(*doc, doc->pages().at(0));
        for (const auto& [contentId, data] : page.embeddedFonts)
            AnnotFontResolver::shared()->registerEmbeddedFont(contentId, data);
        // Each glyph of the first line is a record of its own where the PDF
        // sets it, as wide as the advance it is set at, and drawn in a face
        // whose glyph advances as far.
        const std::string line = "ABAB BABA";
        std::vector<const JSONObject*> first;
        for (const JSONObject& o : page.annots)
            if (str(o, "type") == "text" && std::fabs(num(o, "baselineY") - 100) < 1e-6) first.push_back(&o);
        ASSERT_EQ(first.size(), 8u);
        double pen = 10;
        size_t k = 0;
        for (const char g : line) {
            const double advance = g == 'A' ? c.a : g == 'B' ? c.b : c.space;
            if (g != ' ') {
                SCOPED_TRACE(std::string("glyph ") + std::to_string(k));
                const JSONObject& o = *first[k++];
                EXPECT_EQ(str(o, "text"), std::string(1, g));
                EXPECT_NEAR(num(o, "baselineX"), pen, 1e-6);
                EXPECT_NEAR(num(o, "w"), advance, 1e-6);
                const JSONValue* id = o.find("embeddedFontId");
                ASSERT_TRUE(id && id->ifString());
                const auto outline = ImportedFaceOutlines::glyph(*id->ifString(), char32_t(g));
                ASSERT_TRUE(outline);
                EXPECT_NEAR(outline->advanceEm * num(o, "size"), advance, 1e-3);
            }
            pen += advance;
        }
    }
}

// The advances read from a font's moves: per code, the one its uses agree
// on, in a font whose glyphs are nearly all moved on.
TEST(PDFType3Font, SetAdvancesAreThoseAFontsMovesAgreeOn) {
    PDFCodeWidthMap widths;
    for (uint32_t code = 0; code < 4; ++code) widths.set(code, 1000);
    const auto movesOf = [](std::map<uint32_t, std::vector<double>> uses, size_t steps, size_t moved) {
        PDFType3Moves m;
        m.advancesOfCode = std::move(uses);
        m.steps = steps;
        m.moved = moved;
        return m;
    };
    struct Case {
        const char* what;
        PDFType3Moves moves;
        std::map<uint32_t, double> advances;
    } cases[] = {
        {"uses agreeing within rounding",
         movesOf({{1, {940, 939, 940, 940}}, {2, {484}}}, 20, 20),
         {{1, 940}, {2, 484}}},
        {"a code at its width keeps it", movesOf({{1, {940, 940}}, {3, {1000, 999}}}, 20, 20), {{1, 940}}},
        {"uses that disagree", movesOf({{1, {940, 700, 500, 940}}, {2, {484}}}, 20, 20), {{2, 484}}},
        // A glyph shown once and then moved on by a word space is no advance.
        {"one use wider than the width", movesOf({{1, {1300}}, {2, {484}}}, 20, 20), {{2, 484}}},
        {"glyphs mostly set at their widths", movesOf({{1, {940, 940}}, {2, {484}}}, 20, 10), {}},
        {"too few glyphs to tell", movesOf({{1, {940, 940}}}, 6, 6), {}},
        {"no advance above 0", movesOf({{1, {-20, -20}}}, 20, 20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pdfType3SetAdvancesOf(c.moves, widths), c.advances);
    }
}

// HarfBuzz's hb-view writes a shaped line as cairo's Type 3 font of the
// glyphs it drew: each glyph one em wide and moved to its place by a move of
// its own, the map giving each glyph the characters of its cluster. An
// Arabic line is set from right to left, each glyph moved back past its
// width, in the joining forms of its letters, so that several glyphs read as
// one letter; a Devanagari line draws conjuncts and vowel signs with glyphs
// whose characters the map gives as a cluster, or as U+FFFD. A face of the
// glyphs reaches one glyph per character and draws no clusters, so the
// Arabic line was laid out again from its letters (ink IoU 0.17 against
// poppler's drawing, where MuPDF's has 0.95) and the Devanagari one drawn from
// its parts, with the signs left out (0.62, MuPDF 0.76). Every glyph now stands where
// and as the page draws it. Korean, one glyph per character set from left
// to right, is a control.
TEST(PDFType3Font, ShapedLinesWrittenGlyphByGlyphAreDrawnAsThePageDrawsThem) {
    namespace fs = std::filesystem;
    ORV_REQUIRE_PROGRAM("hb-view");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const struct {
        const char* what;
        fs::path face;
        std::string line;
        bool asShapes;  // whether the line's glyphs are drawn as shapes
    } cases[] = {
        // Latin letters and digits in the line tell the size of its glyphs.
        {"Arabic, set from right to left", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "\u0635\u0648\u0631\u0629 PNG \u0627\u0644\u0645\u062D\u0648\u0644\u0629 \u0644\u0647\u0627 "
         "\u0639\u062F\u062F \u063A"
         "\u064A\u0631 \u0645\u062F\u0639\u0648\u0645\u060C \u064A\u062C\u0628 \u0623\u0646 \u062A\u0643\u0648\u0646 3 "
         "\u0623\u0648 4.",
         true},
        {"Devanagari, with conjuncts and vowel signs",
         "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
         "BMP \u092A\u094D\u0930\u0924\u0940\u092E\u0947\u092E\u0927\u094D\u092F\u0947 \u0905"
         "\u0902\u0924\u0930\u094D\u092D\u0942\u0924\u0940\u092F "
         "\u0905\u0927\u093F\u092A\u094D\u0930\u092E\u093E\u0923\u0928 \u0935\u093F\u092D\u093E\u0917",
         true},
        {"Korean, a control", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
         "\uBE54(Vim)\uC740 \uC774 \uAE38\uC7A1\uC774\uC5D0\uC11C \uB2E4 \uC124\uBA85\uD560", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ORV_REQUIRE(fs::exists(c.face), c.face.string() + " is missing");
        testsupport::ScratchDir dir("hb-view-type3");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
        const auto made = testsupport::runOnPath(
            "hb-view", {"--output-format=pdf", "--output-file=" + source.string(), "--font-size=24", "--margin=24",
                        "--font-file=" + c.face.string(), "--text=" + c.line});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // Our PDF export draws the page from its sheet's top-left corner, at
        // its own size on a sheet larger than it.
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        // Glyphs drawn as shapes keep no text: the report says so.
        EXPECT_EQ((converted.out + converted.err).find("text drawn as shapes") != std::string::npos, c.asShapes)
            << converted.out << converted.err;
        std::string why;
        const auto drawings = testsupport::drawnByReadersAt288Dpi(source, ours, dir.path(), &why);
        ASSERT_TRUE(drawings) << why;
        const testsupport::RgbPicture *a = &drawings->ours, *m = &drawings->mupdf, *p = &drawings->poppler;
        // The ink of two drawings from their top-left corners at 72 dpi, as
        // the import's page measure takes it: each 4 x 4 block of the 288 dpi
        // pictures averaged, grey below 200.
        const auto inkIoU = [](const testsupport::RgbPicture& u, const testsupport::RgbPicture& v) {
            const auto ink = [](const testsupport::RgbPicture& q, int64_t x, int64_t y) {
                int sum = 0;
                for (int64_t dy = 0; dy < 4; ++dy)
                    for (int64_t dx = 0; dx < 4; ++dx) {
                        const uint8_t* px = &q.rgb[size_t(((4 * y + dy) * q.width + 4 * x + dx) * 3)];
                        sum += px[0] + px[1] + px[2];
                    }
                return sum < 200 * 48;
            };
            size_t both = 0, either = 0;
            for (int64_t y = 0; y < std::min(u.height, v.height) / 4; ++y)
                for (int64_t x = 0; x < std::min(u.width, v.width) / 4; ++x) {
                    const bool inkU = ink(u, x, y), inkV = ink(v, x, y);
                    both += inkU && inkV;
                    either += inkU || inkV;
                }
            EXPECT_GT(either, 500u);
            return either ? double(both) / double(either) : 0.0;
        };
        // Against poppler's drawing of the source, our export drawn by
        // poppler is as close as MuPDF's drawing is.
        const double readers = inkIoU(*m, *p);
        EXPECT_GT(readers, 0.7);
        EXPECT_GE(inkIoU(*a, *p), readers - 0.05);
    }
}

}  // namespace
