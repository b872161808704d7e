/*
 * Pins down the value-level rules of text layout: splitting text into paragraphs, converting
 * units, mapping character offsets to lines, turning an Annotation into a layout Model and hashing
 * a finished Result. These tests feed hand-built values to free functions and compare exact
 * answers. The last two run on a fixture with fake fonts, and one of them lays out a whole model.
 * Each test builds its own input.
 */
#include "VeziDova/text/TextLayout.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::FlatRun;

// Breaks separate paragraphs instead of ending them, so n breaks give n + 1 entries: empty text
// still has one paragraph, and the final break in "b\n" leaves an empty one behind it. A CR LF
// pair counts as one break.
TEST(TextLayoutModelTest, Paragraphs) {
    EXPECT_EQ(TextLayout::paragraphs(""), (std::vector<std::string>{""}));
    EXPECT_EQ(TextLayout::paragraphs("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TextLayout::paragraphs("a\n\nb\n"), (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(TextLayoutModelTest, Units) {
    // An inch is 72 pt or 96 px, so 12 pt is 12 * 96 / 72 = 16 px.
    EXPECT_DOUBLE_EQ(TextLayout::ptToPx(12), 16);
    EXPECT_DOUBLE_EQ(TextLayout::pxToPt(16), 12);
    // Raster sizes are held to 4 through 256. Values outside, negative ones included, go to the
    // nearer bound.
    const std::pair<int, int> raster[] = {{3, 4}, {4, 4}, {256, 256}, {300, 256}, {-7, 4}, {100, 100}};
    for (const auto& [in, out] : raster) EXPECT_EQ(TextLayout::clampRasterPx(in), out) << in;
}

TEST(TextLayoutModelTest, LineIndex) {
    struct Case {
        std::vector<int64_t> counts;
        // The paragraph number of each line; the step from one line to the next gives the breaks
        // between them.
        std::vector<int64_t> paraOf;
        std::vector<std::pair<int64_t, int64_t>> offsetToLine;
    };
    const Case cases[] = {
        {{3, 2}, {0, 1}, {{0, 0}, {3, 0}, {4, 1}, {99, 1}, {-1, 0}}},
        {{2, 0, 2}, {0, 2, 2}, {{0, 0}, {3, 0}, {4, 1}, {5, 2}, {50, 2}}},
        {{7}, {0}, {{0, 0}, {100, 0}}},
        {{}, {}, {{5, 0}}},
        // Without paragraph entries every gap counts one.
        {{2, 2, 2}, {}, {{2, 0}, {3, 1}, {6, 2}}},
        // Absurd counts saturate instead of overflowing.
        {{INT64_MAX, 1}, {0, INT64_MIN}, {{INT64_MAX - 1, 0}, {INT64_MAX, 1}}},
    };
    for (const auto& c : cases) {
        for (const auto& [offset, line] : c.offsetToLine) {
            EXPECT_EQ(TextLayout::lineIndex(offset, c.counts, c.paraOf), line) << offset;
        }
    }
}

TEST(TextLayoutModelTest, FlatRunsCompareSizesExactly) {
    const FlatRun a{"x", "#000", false, false, std::nullopt, 12, std::nullopt};
    FlatRun b = a;
    EXPECT_EQ(a, b);
    // Equality has no tolerance: a difference of a millionth of a point already makes two runs
    // distinct.
    b.sizePt = 12.000001;
    EXPECT_NE(a, b);
}

TEST(TextLayoutModelTest, ModelOfATextObjectDefaults) {
    Annotation a;
    a.type = "text";
    const TextLayout::Model m = TextLayout::makeTextLayoutModel(a);
    EXPECT_EQ(m.text, "");
    EXPECT_FALSE(m.html);
    EXPECT_EQ(m.sizePt, 12);
    EXPECT_EQ(m.color, "#000000");
    EXPECT_EQ(m.align, "left");
    EXPECT_TRUE(m.autoWidth);
    EXPECT_EQ(m.w, 0);
    EXPECT_EQ(m.opacity, 1);
    // Absent settings stay unset; they do not become empty maps.
    EXPECT_FALSE(m.gloss);
    EXPECT_FALSE(m.paraLineSpacing);
    EXPECT_FALSE(m.paraSpaceBefore);
}

TEST(TextLayoutModelTest, ModelOfATextObjectFields) {
    Annotation a;
    a.type = "text";
    a.text = "t";
    a.size = 20;
    // Underline styles are trimmed and lower-cased on the way into the model.
    a.underline = " Dotted ";
    a.textAlign = "center";
    a.autoWidth = false;
    a.w = 150;
    // An empty gloss colour falls back to "#fff", while the missing second value stays missing.
    a.gloss = Gloss{std::string(""), std::nullopt, 50.0};
    // Entry 1 has no mode and is dropped. The map keeps the paragraph numbers 0 and 2, so later
    // entries do not move up.
    a.paraLineSpacing = std::vector<ParaSpacing>{{std::string("pt"), 14.0}, {std::nullopt, 2.0}, {std::string("mult"), 1.5}};
    // Space before is converted to pixels, 6 pt becoming 8, and a zero entry is left out. The line
    // spacing above keeps its 14 pt as given.
    a.paraSpaceBefore = std::vector<ParaSpacing>{{std::nullopt, 0.0}, {std::nullopt, 6.0}};
    // A negative space is dropped too, and as nothing else remains the whole map is unset.
    a.paraSpaceAfter = std::vector<ParaSpacing>{{std::nullopt, -3.0}};
    a.textSize = 99;  // shape text settings do not enter
    a.embeddedFontId = "f";
    const TextLayout::Model m = TextLayout::makeTextLayoutModel(a);
    EXPECT_EQ(m.sizePt, 20);
    EXPECT_EQ(m.underline, "dotted");
    EXPECT_EQ(m.align, "center");
    EXPECT_FALSE(m.autoWidth);
    EXPECT_EQ(m.w, 150);
    EXPECT_EQ(m.gloss, (TextLayout::GlossSpec{"#fff", std::nullopt, 50.0}));
    const std::map<int64_t, TextLayout::LineSpacing> spacing{{0, {"pt", 14}}, {2, {"mult", 1.5}}};
    EXPECT_EQ(m.paraLineSpacing, spacing);
    EXPECT_EQ(m.paraSpaceBefore, (std::map<int64_t, double>{{1, 8.0}}));
    EXPECT_FALSE(m.paraSpaceAfter);
    EXPECT_EQ(m.embeddedFontId, "f");
}

TEST(TextLayoutModelTest, ParagraphDirections) {
    using TextLayout::ParagraphDirection;
    EXPECT_FALSE(TextLayout::paraDirections(std::nullopt));
    // Words other than "rtl" and "ltr" set no direction. When no entry is left the result is
    // nullopt, not an empty map.
    EXPECT_FALSE(TextLayout::paraDirections(std::vector<std::string>{"auto", "", "sideways"}));
    EXPECT_EQ(TextLayout::paraDirections(std::vector<std::string>{"auto", "rtl", "x", "ltr"}),
              (std::map<int64_t, ParagraphDirection>{{1, ParagraphDirection::rtl}, {3, ParagraphDirection::ltr}}));
    Annotation a;
    a.type = "text";
    a.paraDirection = std::vector<std::string>{"rtl"};
    EXPECT_EQ(TextLayout::makeTextLayoutModel(a).paraDirection,
              (std::map<int64_t, ParagraphDirection>{{0, ParagraphDirection::rtl}}));
}

TEST(TextLayoutModelTest, ContentSignatureGolden) {
    TextLayout::Result r;
    TextLayout::Run hi;
    hi.text = "Hi";
    hi.lx = 0;
    hi.ly = 12;
    hi.px = 16;
    hi.fam = 0;
    hi.bold = true;
    hi.color = {1, 0, 0, 1};
    hi.underline = "double";  // does not enter the hash
    TextLayout::Run kana;
    kana.text = "\u3042";
    kana.lx = 10.5;
    kana.ly = 9.5;
    kana.px = 12.48;
    kana.fam = 2;
    kana.italic = true;
    kana.color = {0, 0.5f, 0.25f, 0.75f};
    kana.embeddedFontId = "abc";  // does not enter the hash
    r.runsLocal = {hi, kana};
    r.gloss = TextLayout::Gloss{{1, 1, 1, 1}, 4, 0.4};
    r.w = 123;  // nor do the box fields
    r.lineTops = {0, 5};
    // A change in which fields are hashed, or in how they are fed in, alters this value; the
    // comparison after the moved run uses the same constant and must be updated with it.
    EXPECT_EQ(TextLayout::contentSignature(r, 1, 2, 0.5f, 7, -1, true, false), 0x4ac6a03d57f1a0e8ull);
    EXPECT_EQ(TextLayout::contentSignature(TextLayout::Result{}, 0, 0, 0, 0, 0, false, false), 0xa549698a800a4066ull);
    // A moved run changes it.
    r.runsLocal[1].lx = 10.75;
    EXPECT_NE(TextLayout::contentSignature(r, 1, 2, 0.5f, 7, -1, true, false), 0x4ac6a03d57f1a0e8ull);
}

TEST(TextLayoutModelTest, CacheKeysHashByAllFields) {
    const TextGlyphBufferCacheKey a{1, 0x3f800000, 42};
    // Three keys differ from the first in one field each, so equality must look at all three
    // fields for the set to hold four. The last check demands that equal keys hash alike, which
    // unordered_set relies on.
    std::unordered_set<TextGlyphBufferCacheKey> set{a, {2, 0x3f800000, 42}, {1, 0x40000000, 42}, {1, 0x3f800000, 43}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(set.count(a), 1u);
    EXPECT_EQ(std::hash<TextGlyphBufferCacheKey>()(a), std::hash<TextGlyphBufferCacheKey>()(TextGlyphBufferCacheKey{a}));
}

class TextLayoutEntryTest : public testsupport::FakeFontTest {};

TEST_F(TextLayoutEntryTest, FitWidthDoesNotChangeTheLayout) {
    TextLayout::Model m;
    m.html = "<b>fit</b> me please";
    m.autoWidth = false;
    m.w = 40;
    const TextLayout::Result plain = TextLayout::layout(m);
    // Both flags are switched on in the same model, so any difference between the two results
    // would come from them.
    m.fitWidth = true;
    m.fitWidthExact = true;
    EXPECT_EQ(TextLayout::layout(m), plain);
}

TEST_F(TextLayoutEntryTest, AnnotationLineSpacing) {
    Annotation a;
    a.type = "text";
    a.lineSpacingMode = "pt";
    a.lineSpacingPt = 20;
    a.paraLineSpacing = std::vector<ParaSpacing>{{}, {std::string("mult"), 1.5}, {std::string(""), 3.0}};
    // With the last argument true the annotation's own spacing wins over the entry for paragraph
    // 1; with false that entry wins. Paragraphs 0 and 2 have a missing and an empty mode, so they
    // fall back to the annotation's 20 pt, and the 3.0 is ignored.
    EXPECT_EQ(TextLayout::annotationLineSpacing(a, 1, true), (TextLayout::LineSpacing{"pt", 20}));
    EXPECT_EQ(TextLayout::annotationLineSpacing(a, 1, false), (TextLayout::LineSpacing{"mult", 1.5}));
    EXPECT_EQ(TextLayout::annotationLineSpacing(a, 2, false), (TextLayout::LineSpacing{"pt", 20}));
    EXPECT_EQ(TextLayout::annotationLineSpacing(a, 0, false), (TextLayout::LineSpacing{"pt", 20}));
}

}  // namespace
