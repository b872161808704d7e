// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFTextShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

VecState page() {
    VecState s(CGRect(0, 0, 612, 792), 0);
    s.gstate.fillColor = {0, 0, 0, 1};
    s.gstate.textMatrix = {1, 0, 0, 1, 100, 700};
    return s;
}

std::string str(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifString() ? *v->ifString() : "";
}
double num(const JSONObject& o, const char* key) { return *o.find(key)->ifNumber(); }

TEST(PDFTextShow, GlyphRunRecord) {
    auto s = page();
    s.gstate.textFontName = "ABCDEF+Helvetica-Bold";
    s.gstate.textFontSize = 10;
    showPDFText("Hello", 20.0, s);
    ASSERT_EQ(s.annots.size(), 1u);
    const auto& o = s.annots[0];
    EXPECT_EQ(str(o, "text"), "Hello");
    EXPECT_EQ(str(o, "fontName"), "Helvetica Bold");
    EXPECT_EQ(*o.find("bold")->ifBool(), true);
    EXPECT_FALSE(o.contains("italic"));
    EXPECT_EQ(num(o, "baselineX"), 100);
    EXPECT_EQ(num(o, "baselineY"), 92);
    EXPECT_NEAR(num(o, "y"), 92 - 8.5, 1e-12);
    EXPECT_EQ(num(o, "w"), 20);
    EXPECT_EQ(*o.find("fitWidthExact")->ifBool(), true);
    EXPECT_EQ(s.gstate.textMatrix.tx, 120);
    const std::vector<std::string> keys{"type",   "x",        "y",         "baselineX", "baselineY", "text",
                                        "size",   "fontName", "mono",      "color",     "rotation",  "fillColor",
                                        "textAlign", "bold",  "w",         "autoWidth", "fitWidth",  "fitWidthExact",
                                        "noWrap"};
    std::vector<std::string> got;
    for (const auto& [k, v] : o) got.push_back(k);
    EXPECT_EQ(got, keys);
}

TEST(PDFTextShow, InvisibleAndBlankTextOnlyMoves) {
    for (int mode : {3, 7}) {
        auto s = page();
        s.gstate.textRenderMode = mode;
        showPDFText("Hi", 5.0, s);
        EXPECT_TRUE(s.annots.empty());
        EXPECT_EQ(s.gstate.textMatrix.tx, 105);
    }
    auto blank = page();
    showPDFText("   ", 3.0, blank);
    EXPECT_TRUE(blank.annots.empty());
    EXPECT_EQ(blank.gstate.textMatrix.tx, 103);
    auto noWidth = page();
    showPDFText("Hi", std::nullopt, noWidth);
    EXPECT_EQ(num(noWidth.annots[0], "w"), 2);
    EXPECT_EQ(*noWidth.annots[0].find("autoWidth")->ifBool(), true);
    EXPECT_EQ(noWidth.gstate.textMatrix.tx, 100);
}

// An exclamation mark is a star only in symbol fonts; in other fonts a lone
// "!" at a small size stays what it is.
TEST(PDFTextShow, ExclamationMarksBecomeStarsInSymbolFontsOnly) {
    const struct {
        const char* font;
        const char* text;
        const char* want;
    } cases[] = {
        {"Helvetica", "!!!", "!!!"},
        {"Helvetica", "!", "!"},
        {"MySymbolFont", "!!!!!!!", "\xE2\x9C\xB1\xE2\x9C\xB1\xE2\x9C\xB1\xE2\x9C\xB1\xE2\x9C\xB1\xE2\x9C\xB1\xE2\x9C\xB1"},
        {"ZapfDingbats", "!", "\xE2\x9C\xB1"},
        {"symbol", "!?", "!?"},
    };
    for (const auto& c : cases) {
        auto s = page();
        s.gstate.textFontName = c.font;
        showPDFText(c.text, std::nullopt, s);
        ASSERT_EQ(s.annots.size(), 1u);
        EXPECT_EQ(str(s.annots[0], "text"), c.want) << c.font << " " << c.text;
    }
}

TEST(PDFTextShow, SpacesScriptsRotationAndColour) {
    auto s = page();
    showPDFText("  word  ", std::nullopt, s);
    EXPECT_EQ(str(s.annots[0], "text"), " word ");
    s.annots.clear();
    showPDFText("\tword", std::nullopt, s);
    EXPECT_EQ(str(s.annots[0], "text"), " word");

    const struct {
        double rise;
        const char* script;
    } rises[] = {{4, "sup"}, {-2, "sub"}, {3, ""}};
    for (const auto& r : rises) {
        auto t = page();
        t.gstate.textRise = r.rise;
        showPDFText("x", std::nullopt, t);
        EXPECT_EQ(str(t.annots[0], "script"), r.script) << r.rise;
        EXPECT_EQ(num(t.annots[0], "size"), 12);
    }

    auto turned = page();
    turned.gstate.textMatrix = {0, 1, -1, 0, 100, 100};
    showPDFText("x", std::nullopt, turned);
    EXPECT_NEAR(num(turned.annots[0], "rotation"), -90, 1e-9);
    EXPECT_NEAR(num(turned.annots[0], "x"), 100 - 0.85 * 12, 1e-9);

    auto half = page();
    half.gstate.fillAlpha = 0.5;
    showPDFText("x", std::nullopt, half);
    EXPECT_EQ(str(half.annots[0], "color"), "#7F7F7F");
    auto almost = page();
    almost.gstate.fillAlpha = 0.9995;
    showPDFText("x", std::nullopt, almost);
    EXPECT_EQ(str(almost.annots[0], "color"), "#000000");
}

// A colour is the nearest of the 256 steps, as readers draw it: a grey
// written to three places (0.784 for 200/255) is not put a step darker.
TEST(PDFTextShow, ColourIsTheNearestStep) {
    const struct {
        double grey;
        const char* colour;
    } cases[] = {{0.784, "#C8C8C8"}, {0.392, "#646464"}, {0.5, "#7F7F7F"}, {0.999, "#FFFFFF"}, {1.2, "#FFFFFF"},
                 {-0.1, "#000000"}};
    for (const auto& c : cases) {
        auto s = page();
        s.gstate.fillColor = {c.grey, c.grey, c.grey, 1};
        showPDFText("x", std::nullopt, s);
        EXPECT_EQ(str(s.annots[0], "color"), c.colour) << c.grey;
    }
}

// Text the page mirrors (one axis of its matrices turned over) is drawn
// mirrored: the record reads from the run's far end back, turned the way the
// run goes from there, and flipped left to right, so that its first letter
// stands at the page's origin, mirrored as the page draws it (mirrored top to
// bottom is that flip turned half round). The page's run goes 20 units from
// the origin along its x axis; its glyphs stand on its y axis. Before, the
// mirrored runs were drawn upright, unflipped.
TEST(PDFTextShow, MirroredTextIsDrawnMirroredOverItsSpan) {
    const struct {
        CGAffineTransform ctm;
        double baselineX, baselineY, rotation;
        bool flipH;
    } cases[] = {
        // Upright and half turned: as they are.
        {{1, 0, 0, 1, 0, 0}, 100, 92, 0, false},
        {{-1, 0, 0, -1, 300, 800}, 200, 692, 180, false},
        // Mirrored left to right: the run goes left of the origin, letters
        // above; the record starts at its left end and is flipped.
        {{-1, 0, 0, 1, 300, 0}, 180, 92, 0, true},
        // Mirrored top to bottom: the run goes right, letters hang below; the
        // record starts at its right end, turned half round, and is flipped.
        {{1, 0, 0, -1, 0, 800}, 120, 692, 180, true},
    };
    for (const auto& c : cases) {
        auto s = page();
        s.gstate.textFontSize = 10;
        s.gstate.ctm = c.ctm;
        showPDFText("Mirror", 20.0, s, nullptr);
        ASSERT_EQ(s.annots.size(), 1u);
        const auto& o = s.annots[0];
        EXPECT_NEAR(num(o, "baselineX"), c.baselineX, 1e-9) << c.ctm.a << " " << c.ctm.d;
        EXPECT_NEAR(num(o, "baselineY"), c.baselineY, 1e-9) << c.ctm.a << " " << c.ctm.d;
        EXPECT_NEAR(num(o, "rotation"), c.rotation, 1e-9) << c.ctm.a << " " << c.ctm.d;
        EXPECT_NEAR(num(o, "w"), 20, 1e-9);
        const JSONValue* flip = o.find("flipH");
        EXPECT_EQ(flip && flip->ifBool() && *flip->ifBool(), c.flipH) << c.ctm.a << " " << c.ctm.d;
        EXPECT_FALSE(o.contains("flipV"));
        // The top-left corner is the ascent above the drawn baseline.
        const double theta = c.rotation * std::numbers::pi / 180;
        EXPECT_NEAR(num(o, "y"), c.baselineY - std::cos(theta) * 8.5, 1e-9);
        // The text matrix moves on along the page's run either way.
        EXPECT_EQ(s.gstate.textMatrix.tx, 120);
    }
}

// Outlined text: the record fills its glyphs whatever the render mode (the
// outline is a path of its own), so text only outlined (1, and 5 that also
// clips) takes its outline's colour and alpha, as poppler draws its letters.
// Fill red, stroke blue at half alpha.
TEST(PDFTextShow, TextOnlyOutlinedTakesItsOutlineColour) {
    const struct {
        int mode;
        const char* colour;
    } cases[] = {{0, "#FF0000"}, {1, "#7F7FFF"}, {2, "#FF0000"}, {4, "#FF0000"}, {5, "#7F7FFF"}, {6, "#FF0000"}};
    for (const auto& c : cases) {
        auto s = page();
        s.gstate.fillColor = {1, 0, 0, 1};
        s.gstate.strokeColor = {0, 0, 1, 1};
        s.gstate.strokeAlpha = 0.5;
        s.gstate.textRenderMode = c.mode;
        showPDFText("Hi", 5.0, s);
        ASSERT_EQ(s.annots.size(), 1u) << c.mode;
        EXPECT_EQ(str(s.annots[0], "color"), c.colour) << c.mode;
        // Letters the page shows hollow are drawn solid, and the report says so.
        const auto& entries = s.caches->report.entries();
        const bool hollow = c.mode == 1 || c.mode == 5;
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const ImportOmission& e) { return e.detail == "hollow text"; }),
                  hollow ? 1 : 0)
            << c.mode;
    }
}

TEST(PDFTextShow, FontTablesWin) {
    auto s = page();
    s.gstate.textFontName = "Plain";
    s.gstate.textFontResource = "F1";
    auto tables = std::make_shared<PDFFontTables>();
    tables->fontStyle["F1"] = {false, true};
    tables->fontBaseFontName["F1"] = "Courier";
    tables->fontIsMono["F1"] = true;
    auto program = std::make_shared<EmbeddedFontImport::Extracted>();
    program->contentId = "font-1";
    tables->fontEmbeddedFont["F1"] = program;
    s.useFonts(tables);
    showPDFText("x", std::nullopt, s);
    const auto& o = s.annots[0];
    EXPECT_EQ(str(o, "fontName"), "Courier");
    EXPECT_EQ(*o.find("mono")->ifBool(), true);
    EXPECT_EQ(*o.find("italic")->ifBool(), true);
    EXPECT_EQ(str(o, "embeddedFontId"), "font-1");
}

}  // namespace
