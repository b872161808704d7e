// ctest-labels: pdfcontent pdf-wild
// Text in the clipping render modes 4 to 7 adds its glyph outlines to the
// clip at the end of the text object: a fill painted after it shows through
// the letters, not as the solid bar it would be unclipped.
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/model/Annotation.h"
#include "base/FileIO.h"
#include "testsupport/JsonFields.h"
#include "testsupport/StrictTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string str(const JSONObject& o, const char* key) { return testsupport::stringAt(o, key); }
double num(const JSONObject& o, const char* key) { return testsupport::numberAt(o, key); }

struct Bounds {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    int shapes = 0;
};

// The blue fill's pieces, wherever they went: their union's bounds.
Bounds blueBounds(const std::vector<JSONObject>& annots) {
    Bounds b;
    for (const JSONObject& o : annots) {
        if (str(o, "fillColor") != "#0000FF") continue;
        ++b.shapes;
        if (const JSONValue* pts = o.find("points"); pts && pts->ifArray()) {
            for (const JSONValue& p : *pts->ifArray()) {
                const double x = *(*p.ifArray())[0].ifNumber(), y = *(*p.ifArray())[1].ifNumber();
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
            }
        } else {
            b.minX = std::min(b.minX, num(o, "x")), b.maxX = std::max(b.maxX, num(o, "x") + num(o, "w"));
            b.minY = std::min(b.minY, num(o, "y")), b.maxY = std::max(b.maxY, num(o, "y") + num(o, "h"));
        }
    }
    return b;
}

size_t textRuns(const std::vector<JSONObject>& annots) {
    return size_t(std::count_if(annots.begin(), annots.end(), [](const JSONObject& o) { return str(o, "type") == "text"; }));
}

// 40-point "I" at (10, 10) of a 200 × 200 page, then a blue fill of the whole
// page. F1 is a sans font that is not embedded and is none of the standard
// fonts (Frutiger): its outlines come from the proportional slot's face that
// stands in for it, Liberation Sans, whose I (as fontTools reads the file)
// is a stem from 0.092 to 0.186 em, 0.688 em high, advancing 0.278 em.
std::vector<JSONObject> page(const std::string& text, const std::string& font) {
    const auto doc = pdfContentFixture(
        "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >>",
        {{"", "BT /F1 40 Tf 10 10 Td " + text + " ET 0 0 1 rg 0 0 200 200 re f"}, {"", *base::readFile(kSans)}},
        {font, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 5 0 R >>"});
    EXPECT_TRUE(doc);
    return doc ? convertPDFPageContent(*doc, doc->pages().at(0)).annots : std::vector<JSONObject>{};
}

const std::string kNotEmbedded =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Frutiger /Encoding /WinAnsiEncoding /FirstChar 73 /LastChar 73 "
    "/Widths [278] >>";
const std::string kEmbedded =
    "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
    "/FirstChar 73 /LastChar 73 /Widths [278] /FontDescriptor 7 0 R >>";

TEST(PDFTextClip, ClippingModesCutTheFillToTheLetters) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const struct {
        const char* mode;
        size_t runs;
        bool clipped;
    } cases[] = {{"0 Tr", 1, false}, {"3 Tr", 0, false}, {"4 Tr", 1, true}, {"5 Tr", 1, true},
                 {"6 Tr", 1, true},  {"7 Tr", 0, true}};
    for (const std::string& font : {kNotEmbedded, kEmbedded}) {
        for (const auto& c : cases) {
            const auto annots = page(std::string(c.mode) + " (I) Tj", font);
            EXPECT_EQ(textRuns(annots), c.runs) << c.mode;
            const Bounds b = blueBounds(annots);
            ASSERT_GE(b.shapes, 1) << c.mode;
            if (!c.clipped) {
                EXPECT_NEAR(b.maxX - b.minX, 200, 1e-6) << c.mode;
                continue;
            }
            EXPECT_NEAR(b.minX, 10 + 40 * 0.092, 0.3) << c.mode << " " << font;
            EXPECT_NEAR(b.maxX, 10 + 40 * 0.186, 0.3) << c.mode;
            EXPECT_NEAR(b.minY, 200 - 10 - 40 * 0.688, 0.3) << c.mode;
            EXPECT_NEAR(b.maxY, 190, 0.3) << c.mode;
        }
    }
}

// Every string of the text object adds to the clip, kerning included; the
// clip takes effect at ET and ends with the graphics state that holds it.
TEST(PDFTextClip, OutlinesGatherOverTheTextObject) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const auto two = page("7 Tr (I) Tj 40 0 Td [(I) -1000 (I)] TJ", kNotEmbedded);
    const Bounds b = blueBounds(two);
    EXPECT_EQ(b.shapes, 3);
    EXPECT_NEAR(b.minX, 10 + 40 * 0.092, 0.3);
    EXPECT_NEAR(b.maxX, 10 + 40 + 40 * (0.278 + 1 + 0.186), 0.3);

    const auto doc =
        pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>",
                          {{"", "q BT /F1 40 Tf 7 Tr 10 10 Td (I) Tj ET Q 0 0 1 rg 0 0 200 200 re f"}}, {kNotEmbedded});
    ASSERT_TRUE(doc);
    EXPECT_NEAR(blueBounds(convertPDFPageContent(*doc, doc->pages().at(0)).annots).maxX, 200, 1e-6);
}

// The area of the blue fill's pieces (their rings' shoelace sums).
double blueArea(const std::vector<JSONObject>& annots) {
    double area = 0;
    for (const JSONObject& o : annots) {
        const JSONValue* pts = o.find("points");
        if (str(o, "fillColor") != "#0000FF" || !pts || !pts->ifArray()) continue;
        const auto& ring = *pts->ifArray();
        double twice = 0;
        for (size_t k = 0; k < ring.size(); ++k) {
            const auto& p = *ring[k].ifArray();
            const auto& q = *ring[(k + 1) % ring.size()].ifArray();
            twice += *p[0].ifNumber() * *q[1].ifNumber() - *q[0].ifNumber() * *p[1].ifNumber();
        }
        area += std::abs(twice) / 2;
    }
    return area;
}

// A letter's counter is a hole in the clip its outline makes, also where a
// later clip narrows it: the fill shows through the O's ring, not through
// the disc inside it. Liberation Sans's O: 0.778 em wide; its ring, as
// fontTools reads the file, covers 0.17 em² of the 0.39 em² its outer
// contour holds.
TEST(PDFTextClip, ACounterIsAHoleInTheClip) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const std::string font =
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding /WinAnsiEncoding "
        "/FirstChar 79 /LastChar 79 /Widths [778] /FontDescriptor 7 0 R >>";
    for (const char* narrower : {"", "0 0 200 200 re W n "}) {
        const auto doc = pdfContentFixture(
            "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >>",
            {{"", std::string("BT /F1 100 Tf 7 Tr 10 10 Td (O) Tj ET ") + narrower + "0 0 1 rg 0 0 200 200 re f"},
             {"", *base::readFile(kSans)}},
            {font, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 5 0 R >>"});
        ASSERT_TRUE(doc);
        const double area = blueArea(convertPDFPageContent(*doc, doc->pages().at(0)).annots);
        EXPECT_NEAR(area / (100 * 100), 0.17, 0.02) << narrower;
    }
}

// Text in a stroking render mode (1, 2, 5, 6) is a text record, filled, and
// its glyphs' outlines stroked over it in the stroke colour and width, as
// poppler draws them (a 1.2 pt outline round 36 pt letters is most of the
// ink a title loses without it). The I of Liberation Sans is one closed
// outline: its stem from 0.092 to 0.186 em, 0.688 em high.
TEST(PDFTextClip, StrokingModesDrawTheOutlines) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const struct {
        const char* shown;
        size_t outlines;
        const char* textColour;
    } cases[] = {
        {"0 Tr (I) Tj", 0, "#0000FF"},        {"1 Tr (I) Tj", 1, "#FF0000"}, {"2 Tr (I) Tj", 1, "#0000FF"},
        {"3 Tr (I) Tj", 0, ""},               {"5 Tr (I) Tj", 1, "#FF0000"}, {"6 Tr (I) Tj", 1, "#0000FF"},
        {"7 Tr (I) Tj", 0, ""},               {"2 Tr [(I) -1000 (I)] TJ", 2, "#0000FF"},
    };
    for (const std::string& font : {kNotEmbedded, kEmbedded}) {
        for (const auto& c : cases) {
            const auto doc = pdfContentFixture(
                "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >>",
                {{"", std::string("BT /F1 40 Tf 3 w 1 0 0 RG 0 0 1 rg 10 10 Td ") + c.shown + " ET"},
                 {"", *base::readFile(kSans)}},
                {font, "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 5 0 R >>"});
            ASSERT_TRUE(doc);
            const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
            std::vector<JSONObject> outlines;
            std::string textColour;
            for (const JSONObject& o : r.annots) {
                if (str(o, "type") == "text") textColour = str(o, "color");
                else outlines.push_back(o);
            }
            EXPECT_EQ(textColour, c.textColour) << c.shown;
            ASSERT_EQ(outlines.size(), c.outlines) << c.shown << " " << font;
            for (size_t k = 0; k < outlines.size(); ++k) {
                const JSONObject& o = outlines[k];
                EXPECT_EQ(str(o, "color"), "#FF0000") << c.shown;
                EXPECT_EQ(str(o, "fillColor"), "transparent") << c.shown;
                EXPECT_NEAR(num(o, "size"), 3, 1e-9) << c.shown;
                // The outline's own bounds, the stroke's middle.
                Bounds b;
                for (const JSONValue& p : *o.find("points")->ifArray()) {
                    const double x = *(*p.ifArray())[0].ifNumber(), y = *(*p.ifArray())[1].ifNumber();
                    b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                    b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
                }
                const double x0 = 10 + 40.0 * (1.278 * double(k)) + 40 * 0.092;
                EXPECT_NEAR(b.minX, x0, 0.3) << c.shown;
                EXPECT_NEAR(b.maxX, x0 + 40 * (0.186 - 0.092), 0.3) << c.shown;
                EXPECT_NEAR(b.minY, 190 - 40 * 0.688, 0.3) << c.shown;
                EXPECT_NEAR(b.maxY, 190, 0.3) << c.shown;
            }
            // Only letters shown hollow (1 and 5) are named: they are drawn
            // solid; and invisible ones (3 and 7), whose words are lost.
            const bool hollow = std::string_view(c.shown).starts_with("1 Tr") ||
                                std::string_view(c.shown).starts_with("5 Tr");
            const bool invisible =
                std::string_view(c.shown).starts_with("3 Tr") || std::string_view(c.shown).starts_with("7 Tr");
            bool namedInvisible = false;
            for (const ImportOmission& e : r.report.entries()) {
                if (invisible && e.detail == "invisible text not imported")
                    namedInvisible = true;
                else if (!(hollow && e.detail == "hollow text"))
                    ADD_FAILURE() << c.shown << ": " << e.detail;
            }
            EXPECT_EQ(namedInvisible, invisible) << c.shown;
        }
    }
}

// The stroke of letters in a stroking mode widens them beyond what the text
// fills (a writer's fake bold: fill and stroke in one colour): the placed
// page keeps it, dark as it is and lying on the text, where a glyph outline
// that only copies the text goes. Before, the clean-up took the stroke for
// such a copy and the letters came out as thin as unstroked ones.
TEST(PDFTextClip, ThePlacedPageKeepsTheStrokeRoundTheLetters) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const struct {
        const char* shown;
        size_t strokes;
    } cases[] = {
        {"0 Tr (I) Tj", 0},
        {"2 Tr (I) Tj", 1},
        {"1 Tr (I) Tj", 1},
        {"6 Tr [(I) -1000 (I)] TJ", 2},
    };
    for (const auto& c : cases) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >>"}))
            b.object(b.next(), body);
        b.stream(b.next(), "", std::string("BT /F1 40 Tf 0 0 1 rg 0 0 1 RG 1.5 w 10 10 Td ") + c.shown + " ET");
        b.stream(b.next(), "", *base::readFile(kSans));
        b.object(b.next(), kEmbedded);
        b.object(b.next(), "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 5 0 R >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc);
        const std::optional<OrvPDFPageResult> page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page) << c.shown;
        size_t texts = 0, strokes = 0;
        for (const Annotation& a : page->annots) {
            if (a.type == "text") {
                ++texts;
                continue;
            }
            ++strokes;
            EXPECT_EQ(a.color.value_or(""), "#0000FF") << c.shown;
            EXPECT_NEAR(a.size.value_or(0), 1.5, 1e-9) << c.shown;
        }
        EXPECT_EQ(texts, 1u) << c.shown;
        EXPECT_EQ(strokes, c.strokes) << c.shown;
    }
}

// A page that outlines its body text (6,000 letters, each one outline, to
// embolden them) keeps its text and strokes the outlines of the first 5,000
// only, naming the rest, rather than become shapes by the thousand.
TEST(PDFTextClip, OutlinesStrokedAPageAreBounded) {
    ORV_REQUIRE(std::filesystem::exists(kSans), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    std::string content = "BT /F1 4 Tf 2 Tr 0.2 w 10 190 Td 5 TL\n";
    for (int line = 0; line < 60; ++line) content += "(" + std::string(100, 'I') + ") '\n";
    content += "ET";
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>",
                                       {{"", content}}, {kNotEmbedded});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    size_t outlines = 0, texts = 0;
    for (const JSONObject& o : r.annots) (str(o, "type") == "text" ? texts : outlines) += 1;
    EXPECT_GT(texts, 0u);
    EXPECT_GE(outlines, 4900u);
    EXPECT_LE(outlines, 5000u);
    bool named = false;
    for (const ImportOmission& e : r.report.entries())
        named = named || (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "text outline");
    EXPECT_TRUE(named);
}

// A code with no character has no glyph to outline: its outline is named.
// (WinAnsiEncoding names nothing at 0x1F.)
TEST(PDFTextClip, AnOutlineWithoutAGlyphIsNamed) {
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>",
                                       {{"", "BT /F1 40 Tf 2 Tr 10 10 Td (I\037) Tj ET"}}, {kNotEmbedded});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    bool named = false;
    for (const ImportOmission& e : r.report.entries())
        named = named || (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "text outline");
    EXPECT_TRUE(named);
}

}  // namespace
