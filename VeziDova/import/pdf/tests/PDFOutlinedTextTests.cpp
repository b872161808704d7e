// ctest-labels: pdfimport
// Text recognised in a page's filled outlines: which shapes are markers, which
// recognised lines are accepted and where they land, the raster handed to the
// recogniser, and the longest-first choice between overlapping lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFOutlinedText.h"
#include "VeziDova/model/JSONIO.h"

namespace {

ImportDict obj(const std::string& json) { return *parseJSON(json).ifObject(); }

ImportDict circle(double x, double y, double d, const std::string& fill, const std::string& stroke) {
    return obj(R"({"type":"ellipse","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"w":)" +
               std::to_string(d) + R"(,"h":)" + std::to_string(d) + R"(,"fillColor":")" + fill + R"(","color":")" +
               stroke + R"(","size":1})");
}

// A black square polygon with its top-left corner at (x, y).
ImportDict blackSquare(double x, double y, double side) {
    auto p = [](double a, double b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; };
    return obj(R"({"type":"polygon","points":[)" + p(x, y) + "," + p(x + side, y) + "," + p(x + side, y + side) +
               "," + p(x, y + side) + R"(],"closed":true,"fillColor":"#000000","color":"transparent","size":0})");
}

// A recogniser that answers with fixed lines and remembers what it saw.
struct FakeRecogniser {
    std::vector<PDFRecognisedLine> lines;
    int calls = 0;
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;

    PDFTextRecogniser callback() {
        return [this](const std::vector<uint8_t>& image, int64_t w, int64_t h) {
            ++calls;
            rgba = image;
            width = w;
            height = h;
            return lines;
        };
    }
    bool blackAt(int64_t x, int64_t y) const {
        const size_t at = size_t((y * width + x) * 4);
        return rgba[at] == 0 && rgba[at + 1] == 0 && rgba[at + 2] == 0 && rgba[at + 3] == 255;
    }
};

const CGRect kPage(0, 0, 200, 100);

std::vector<std::string> textsOf(const RecognizedTexts& found) {
    std::vector<std::string> out;
    for (const ImportDict& t : found.texts) out.push_back(*importDictString(t, "text"));
    return out;
}

TEST(FindMarkerCandidates, LightCirclesWithDarkOutlinesOfMarkerSize) {
    struct Case {
        const char* name;
        ImportDict shape;
        bool marker;
    };
    const std::vector<Case> cases = {
        {"circle 50 by 50 (area 2500)", circle(0, 0, 50, "#FFFFFF", "#000000"), true},
        {"circle 60 by 60 (area 3600)", circle(0, 0, 60, "#FFFFFF", "#000000"), false},
        {"too small", circle(0, 0, 2.9, "#FFFFFF", "#000000"), false},
        {"dark fill", circle(0, 0, 10, "#000000", "#000000"), false},
        {"light outline", circle(0, 0, 10, "#FFFFFF", "#EEEEEE"), false},
        {"no outline colour", obj(R"({"type":"ellipse","x":0,"y":0,"w":10,"h":10,"fillColor":"#FFFFFF"})"), false},
        {"rect", obj(R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"fillColor":"#FFFFFF","color":"#000000"})"), false},
        {"too wide", obj(R"({"type":"ellipse","x":0,"y":0,"w":16,"h":10,"fillColor":"#FFFFFF","color":"#000000"})"),
         false},
        {"wide at the limit",
         obj(R"({"type":"ellipse","x":0,"y":0,"w":15.5,"h":10,"fillColor":"#FFFFFF","color":"#000000"})"), true},
        {"polygon", obj(R"({"type":"polygon","points":[[0,0],[10,0],[10,10],[0,10]],"fillColor":"#F8F8F8",)"
                        R"("color":"#202020"})"),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findMarkerCandidates({c.shape}).size(), c.marker ? 1u : 0u) << c.name;
}

TEST(FindMarkerCandidates, GrowsEachSideByAFractionOrOneUnit) {
    const std::vector<CGRect> markers = findMarkerCandidates(
        {circle(100, 50, 10, "#FFFFFF", "#000000"), circle(0, 0, 40, "#FFFFFF", "#000000")});
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], CGRect(98.5, 48.5, 13, 13));
    EXPECT_EQ(markers[1], CGRect(-6, -6, 52, 52));
    // At 4 by 4 a fraction would be less than one unit.
    EXPECT_EQ(findMarkerCandidates({circle(0, 0, 4, "#FFFFFF", "#000000")}).front(), CGRect(-1, -1, 6, 6));
}

TEST(IsAcceptedRecognizedText, LettersOfAnyScriptDigitsAndTheFixedPunctuation) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"CD4+ T cells (%)", true},
        {"\u00B1" "5 \u00B0C", true},
        {"日本語のラベル", true},
        {"a_b/c:d;e[f]g#h&i'j\"k<l>m=n*o@p,q.r-s", true},
        {"e\u0301", true},  // a combining mark
        {"\u2192", false},  // right arrow
        {"x \u2192 y", false},
        {"~", false},
        {"|", false},
        {"$5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAcceptedRecognizedText(c.text), c.accepted) << c.text;
}

TEST(CleanUpImportedTexts, RecogniserIsCalledOnlyWhenSomethingIsFilled) {
    FakeRecogniser fake;
    fake.lines = {{"Label", 0.1, 0.1, 0.2, 0.1}};
    const ImportDictList unfilled = {
        obj(R"({"type":"polygon","points":[[0,0],[10,0],[10,10]],"fillColor":"transparent","color":"#000000"})"),
        obj(R"({"type":"rect","x":0,"y":0,"w":10,"h":10,"color":"#000000"})"),
    };
    EXPECT_TRUE(cleanUpImportedTexts(unfilled, kPage, {}, fake.callback()).texts.empty());
    EXPECT_TRUE(cleanUpImportedTexts({}, kPage, {}, fake.callback()).texts.empty());
    EXPECT_TRUE(cleanUpImportedTexts({blackSquare(1, 1, 5)}, CGRect(0, 0, 0, 100), {}, fake.callback()).texts.empty());
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(cleanUpImportedTexts({blackSquare(1, 1, 5)}, kPage, {}, fake.callback()).texts.size(), 1u);
    EXPECT_EQ(fake.calls, 1);
}

// The objects' frame has the page's corner at (0, 0) whatever the page box's
// origin, so the raster is laid over that frame at four pixels a unit.
TEST(CleanUpImportedTexts, RasterCoversTheObjectsFrame) {
    FakeRecogniser fake;
    cleanUpImportedTexts({blackSquare(10, 20, 5)}, CGRect(300, 400, 200, 100), {}, fake.callback());
    ASSERT_EQ(fake.width, 800);
    ASSERT_EQ(fake.height, 400);
    ASSERT_EQ(fake.rgba.size(), size_t(800 * 400 * 4));
    EXPECT_TRUE(fake.blackAt(50, 90));
    EXPECT_FALSE(fake.blackAt(30, 90));
    EXPECT_FALSE(fake.blackAt(50, 70));
}

// A page too large for the pixel bound is drawn at a coarser scale; the
// recogniser's fractions still place the lines on the whole page.
TEST(CleanUpImportedTexts, PictureStaysWithinThePixelBound) {
    struct Case {
        uint64_t maxPixels;
        int64_t width, height;  // of the picture
    };
    const std::vector<Case> cases = {
        {PDFLimits{}.maxRecognitionPixels, 800, 400},
        {320'000, 800, 400},
        {20'000, 200, 100},
        {319'999, 799, 400},
        {2, 2, 1},
    };
    for (const Case& c : cases) {
        FakeRecogniser fake;
        fake.lines = {{"Label", 0.25, 0.5, 0.1, 0.05}};
        const RecognizedTexts found =
            cleanUpImportedTexts({blackSquare(100, 0, 100)}, kPage, {}, fake.callback(), c.maxPixels);
        ASSERT_EQ(fake.calls, 1) << c.maxPixels;
        EXPECT_LE(uint64_t(fake.width * fake.height), c.maxPixels);
        EXPECT_EQ(fake.width, c.width) << c.maxPixels;
        EXPECT_EQ(fake.height, c.height) << c.maxPixels;
        ASSERT_EQ(fake.rgba.size(), size_t(fake.width * fake.height * 4));
        // The square fills the right half of the page at every scale.
        EXPECT_TRUE(fake.blackAt(fake.width * 3 / 4, fake.height / 2)) << c.maxPixels;
        EXPECT_FALSE(fake.blackAt(fake.width / 4, fake.height / 2)) << c.maxPixels;
        ASSERT_EQ(found.rects.size(), 1u);
        EXPECT_EQ(found.rects[0], CGRect(50, 50, 20, 5)) << c.maxPixels;
    }
}

TEST(CleanUpImportedTexts, LinesBecomeFittedTextObjectsInPageUnits) {
    FakeRecogniser fake;
    fake.lines = {
        {"  Gate 1 \n", 0.25, 0.5, 0.1, 0.05},
        {"", 0, 0, 1, 1},
        {"   ", 0, 0, 1, 1},
        {"a \u2192 b", 0.5, 0.5, 0.1, 0.1},
        {"x", 0.9, 0.001 / 100, 0.001, 0.001 / 100},
    };
    const RecognizedTexts found = cleanUpImportedTexts({blackSquare(1, 1, 5)}, kPage, {}, fake.callback());
    ASSERT_EQ(textsOf(found), (std::vector<std::string>{"Gate 1", "x"}));
    EXPECT_EQ(writeJSON(JSONValue(found.texts[0])),
              R"({"type":"text","x":50,"y":50,"w":20,"h":5,"autoWidth":false,"fitWidth":true,)"
              R"("fitWidthExact":true,"noWrap":true,"text":"Gate 1","size":6,"color":"#000000",)"
              R"("rotation":0,"fillColor":"transparent","textAlign":"left"})");
    EXPECT_EQ(found.rects[0], CGRect(50, 50, 20, 5));
    // Too small a line still gets two units each way and the smallest size.
    EXPECT_EQ(found.rects[1].origin.x, 180);
    EXPECT_EQ(found.rects[1].size, CGSize(2, 2));
    EXPECT_EQ(importDictNumber(found.texts[1], "size"), 6.0);
    const RecognizedTexts tall =
        cleanUpImportedTexts({blackSquare(1, 1, 5)}, kPage, {}, [](auto&&...) {
            return std::vector<PDFRecognisedLine>{{"Tall", 0, 0, 0.5, 0.2}};
        });
    EXPECT_EQ(importDictNumber(tall.texts[0], "size"), 20 * 0.85);
}

TEST(CleanUpImportedTexts, ARecogniserRectangleThatIsNoNumberIsNoLine) {
    const RecognizedTexts found = cleanUpImportedTexts({blackSquare(1, 1, 5)}, kPage, {}, [](auto&&...) {
        return std::vector<PDFRecognisedLine>{{"nan", std::nan(""), 0, 0.1, 0.1}, {"inf", 0, 0, std::numeric_limits<double>::infinity(), 0.1}};
    });
    EXPECT_TRUE(found.texts.empty());
}

TEST(CleanUpImportedTexts, ALoneZeroOrOOnAMarkerIsTheMarker) {
    // A light circle 10 across with a dark outline at (100, 50): its marker
    // rectangle is (98.5, 48.5)–(111.5, 61.5).
    const ImportDictList shapes = {circle(100, 50, 10, "#FFFFFF", "#000000"), blackSquare(0, 0, 3)};
    const std::vector<CGRect> markers = findMarkerCandidates(shapes);
    ASSERT_EQ(markers.size(), 1u);
    struct Case {
        const char* text;
        double x, y, w, h;  // page units
        bool kept;
    };
    const std::vector<Case> cases = {
        {"O", 101, 51, 8, 8, false},
        {"o", 101, 51, 8, 8, false},
        {"0", 101, 51, 8, 8, false},
        {"O", 150, 20, 8, 8, true},
        {"00", 101, 51, 8, 8, true},   // only a lone character is tested
        {"Q", 101, 51, 8, 8, true},
        // Covering the whole marker.
        {"O", 80, 30, 60, 60, false},
        // A long thin line over the marker's middle: a small share of either
        // area, but its centre lies inside.
        {"O", 0, 54, 210, 2, false},
        // A small share and the centre outside.
        {"O", 111.5 - 1.9, 48.5, 8, 3, true},
    };
    for (const Case& c : cases) {
        const RecognizedTexts found = cleanUpImportedTexts(shapes, kPage, markers, [&](auto&&...) {
            return std::vector<PDFRecognisedLine>{{c.text, c.x / 200, c.y / 100, c.w / 200, c.h / 100}};
        });
        EXPECT_EQ(found.texts.size(), c.kept ? 1u : 0u) << c.text << " at " << c.x << "," << c.y;
    }
}

TEST(CleanUpImportedTexts, LongerLinesWinOverlapsAndComeFirst) {
    FakeRecogniser fake;
    fake.lines = {
        {"I", 0.1, 0.1, 0.05, 0.1},          // inside the long line below
        {"Long one", 0.1, 0.1, 0.3, 0.1},
        {"Abc", 0.6, 0.6, 0.1, 0.1},
        {"Xyz", 0.62, 0.6, 0.1, 0.1},         // same length, mostly over Abc
        {"日本", 0.6, 0.8, 0.1, 0.1},        // two characters, separate
        {"Half", 0.125, 0.375, 0.125, 0.125},
        {"Edge", 0.1875, 0.375, 0.125, 0.125},  // overlaps Half by exactly half
    };
    const RecognizedTexts found = cleanUpImportedTexts({blackSquare(1, 1, 5)}, kPage, {}, fake.callback());
    EXPECT_EQ(textsOf(found), (std::vector<std::string>{"Long one", "Half", "Edge", "Abc", "日本"}));
    ASSERT_EQ(found.rects.size(), found.texts.size());
    EXPECT_EQ(found.rects[0], CGRect(20, 10, 60, 10));
}

}  // namespace
