// ctest-labels: layoutops
// The toolbar's lines about the selection, in both interface languages.

#include <gtest/gtest.h>

#include <limits>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LanguageFixture.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Lines = LayoutDoc::SelectionInfoLines;

// Supplies useLanguage to the tests below. Each of them calls it first, since the expected strings
// exist in one language only: true gives the Japanese lines, false the English ones.
class SelectionStatusTest : public layouttest::LanguageTest {};

// The box of 384 x 256 is chosen for the image cases: 1200 px over 384 units and 800 px over 256
// units both come to 300 dpi at 96 units per inch.
Annotation typed(std::string id, std::optional<std::string> type) {
    Annotation a = rect(std::move(id), 0, 0, 384, 256);
    a.type = std::move(type);
    return a;
}

// Puts the object alone on a page, selects it and returns the lines by value, so they outlive the
// local document. The object must have an id, because the optional is dereferenced without a
// check.
Lines linesFor(Annotation a) {
    const std::string id = *a.id;
    LayoutDoc doc({page({a})}, 0);
    doc.setSel(id);
    return doc.selectionInfoLines();
}

TEST_F(SelectionStatusTest, MainLineByKind) {
    useLanguage(true);
    Annotation line = typed("l", "line");
    // A width of zero is shown as the default 1.0 pt, not as 0.0.
    line.size = 0;
    Annotation text = typed("t", "text");
    Annotation sized = typed("s", "text");
    sized.size = 12.34;
    Annotation unreadable = typed("u", "text");
    // NaN falls back to 14.0 pt, the same value as a text with no size.
    unreadable.size = std::numeric_limits<double>::quiet_NaN();
    Annotation img = typed("i", "image");
    img.imgPxW = 1200;
    img.imgPxH = 800;
    Annotation narrow = img;
    // Only the height changes, so the two resolutions differ: 800 / 200 * 96 = 384 dpi down
    // against 300 dpi across. The line then shows both.
    narrow.h = 200;
    // No pixel size is set, which selects the line saying that the resolution is still loading.
    Annotation pending = typed("p", "image");
    Annotation pdf = typed("d", "pdf");
    Annotation odd = typed("o", "hexagon");
    struct Case {
        Annotation a;
        std::string main;
    };
    const std::vector<Case> cases = {
        {line, "線 | 線 1.0 pt"},
        {text, "テキスト | 14.0 pt"},
        {sized, "テキスト | 12.3 pt"},
        {unreadable, "テキスト | 14.0 pt"},
        {img, "画像 | 1200 x 800 px | 300 dpi"},
        {narrow, "画像 | 1200 x 800 px | 300 x 384 dpi"},
        {pending, "画像 | 解像度を読込中"},
        {pdf, "PDF | 線 1.0 pt"},
        {odd, "オブジェクト | 線 1.0 pt"},
    };
    for (const Case& c : cases) EXPECT_EQ(linesFor(c.a).main, c.main) << *c.a.id;
}

TEST_F(SelectionStatusTest, CountsPlotsAndNothing) {
    useLanguage(false);
    PlotItem p = item("p", 0, 0, 400, 0);
    // A plot without a height still gets a line, with the missing value printed as 0.0.
    p.h.reset();
    LayoutDoc doc({page({rect("a"), rect("b"), rect("c")}, {p})}, 0);
    EXPECT_EQ(doc.selectionInfoLines(), Lines{});
    doc.setSelection({"a", "b", "c"}, false);
    EXPECT_EQ(doc.selectionInfoLines(), (Lines{"3 objects selected", {}, {}}));
    doc.setSelection({"p"}, false);
    EXPECT_EQ(doc.selectionInfoLines(), (Lines{"Plot | 400.0 x 0.0", {}, {}}));
    // An id that is not on the page counts as no selection, so all lines are empty.
    doc.setSelection({"gone"}, false);
    EXPECT_EQ(doc.selectionInfoLines(), Lines{});
}

TEST_F(SelectionStatusTest, ColourLines) {
    useLanguage(false);
    Annotation clear = typed("r", "rect");
    // The word "transparent" yields an explicit "none" line, while the three-digit "#FFF" below
    // cannot be read and yields no line.
    clear.fillColor = "transparent";
    clear.color = "#FFF";
    Annotation coloured = typed("r", "rect");
    coloured.fillColor = "#ff8000";
    coloured.color = "#0A0b0C";
    coloured.size = 2;
    Annotation text = typed("t", "text");
    text.color = "#000000";
    // Right length but not hexadecimal: the background line is left out.
    text.fillColor = "#zz0000";
    EXPECT_EQ(linesFor(clear), (Lines{"Rectangle | Stroke 1.0 pt", std::nullopt, "Background: none"}));
    EXPECT_EQ(linesFor(coloured), (Lines{"Rectangle | Stroke 2.0 pt", "Line: 10r 11g 12b", "Background: 255r 128g 0b"}));
    EXPECT_EQ(linesFor(text), (Lines{"Text | 14.0 pt", "Text: 0r 0g 0b", std::nullopt}));
    EXPECT_EQ(linesFor(typed("d", "pdf")).main, "PDF | Stroke 1.0 pt");
}

TEST(SelectionStatusHelpers, ColourComponentsAndHexPairs) {
    EXPECT_EQ(LayoutDoc::colorComponentsText(std::string("#ff8000")), "255r 128g 0b");
    EXPECT_EQ(LayoutDoc::colorComponentsText(std::string("ff8000")), "255r 128g 0b");
    for (const char* bad : {"#FFF", "transparent", "#ff80001", "#gg8000", "##ff800", ""})
        EXPECT_EQ(LayoutDoc::colorComponentsText(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(LayoutDoc::colorComponentsText(std::nullopt), std::nullopt);
    // The first argument is an offset into the string. Offset 4 reads "Ab" in either case, offset
    // 5 has one character left and offset 7 lies past the end.
    EXPECT_EQ(LayoutDoc::hexPairValue(4, "ff80Ab"), 0xab);
    EXPECT_EQ(LayoutDoc::hexPairValue(5, "ff80Ab"), std::nullopt);
    EXPECT_EQ(LayoutDoc::hexPairValue(7, "ff80Ab"), std::nullopt);

    Annotation huge;
    huge.type = "image";
    // Finite, but far beyond any integer type, so a plain conversion to a pixel count would be
    // undefined.
    huge.imgPxW = 1e300;
    huge.imgPxH = 10;
    huge.w = 10;
    huge.h = 10;
    EXPECT_EQ(LayoutDoc::selectionImagePixelSize(huge), std::nullopt);
    EXPECT_EQ(LayoutDoc::selectionImageInfo(huge), "");
}

}  // namespace
