/*
 * Checks how a model's text becomes lines and where those lines are placed, with expected values
 * worked out from the fake font's fixed advances. Markup goes through runLines, which gives styled
 * runs, and plain text through plainLines, which gives strings; both also give paraOf, the source
 * paragraph of each line. The later tests turn sizes, spacing and paraOf into line tops and block
 * heights. Widths and tops are in pixels, font sizes in points.
 */
#include "VeziDova/text/LineBreaking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::Model;
using TextLayout::StyledRun;

// With the fake fonts every character is half its pixel size wide: at 12 pt
// (16 px) 8 pixels, at 9 pt (12 px) 6 pixels.
class LineBreakingTest : public testsupport::FakeFontTest {};

Model markupModel(std::string html, double w, double size = 12) {
    Model m;
    m.html = std::move(html);
    m.autoWidth = false;
    m.w = w;
    m.sizePt = size;
    return m;
}

Model plainModel(std::string text, double w, double size = 12) {
    Model m;
    m.text = std::move(text);
    m.autoWidth = false;
    m.w = w;
    m.sizePt = size;
    return m;
}

// Puts a bar after each run, so that run borders are compared as well as line borders: runs "ab"
// and "c" give "ab|c|". A line without runs gives "", while one empty run would give "|".
std::vector<std::string> texts(const TextLayout::WrappedRunLines& wrapped) {
    std::vector<std::string> out;
    for (const auto& line : wrapped.lines) {
        std::string s;
        for (const auto& run : line) s += run.text + "|";
        out.push_back(s);
    }
    return out;
}

TEST_F(LineBreakingTest, WhitespaceChunks) {
    // Joined together, the chunks give back the input. The ideographic and the no-break space
    // count as whitespace and share one chunk; empty input gives no chunk at all.
    EXPECT_EQ(TextLayout::whitespaceChunks("  ab c\u3000\u00A0d\t"),
              (std::vector<std::string>{"  ", "ab", " ", "c", "\u3000\u00A0", "d", "\t"}));
    EXPECT_TRUE(TextLayout::whitespaceChunks("").empty());
    // A combining mark stays with its base character.
    EXPECT_EQ(TextLayout::whitespaceChunks("e\u0301 x"), (std::vector<std::string>{"e\u0301", " ", "x"}));
}

// 5 and NaN both end at the 12 px minimum, so the three widths give the same lines. The whole text
// is 18 px wide and stays together at 300.
TEST_F(LineBreakingTest, MarkupWrapsAtLeastAtTwelvePixels) {
    // "a b" at 9 pt: 6 + 6 fit 12, "b" does not.
    for (double w : {5.0, 12.0, std::nan("")}) {
        const auto lines = TextLayout::runLines(markupModel("<b>a b</b>", w, 9));
        ASSERT_TRUE(lines);
        EXPECT_EQ(texts(*lines), (std::vector<std::string>{"a|", "b|"})) << w;
    }
    const auto wide = TextLayout::runLines(markupModel("<b>a b</b>", 300, 9));
    EXPECT_EQ(texts(*wide), (std::vector<std::string>{"a b|"}));
}

// The space belongs to the plain run " word", yet it goes at the break and the second line starts
// with the word itself. Wrapping starts no new paragraph, so both lines keep index 0.
TEST_F(LineBreakingTest, BreakDropsTheSpaceBetweenWords) {
    // "bold" 32 px, " " 8, "word" 32: 72 exceed 60.
    const auto lines = TextLayout::runLines(markupModel("<b>bold</b> word", 60));
    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(*lines), (std::vector<std::string>{"bold|", "word|"}));
    EXPECT_TRUE(lines->lines[0][0].bold);
    EXPECT_FALSE(lines->lines[1][0].bold);
    EXPECT_EQ(lines->paraOf, (std::vector<int64_t>{0, 0}));
}

TEST_F(LineBreakingTest, LongWordsStayWholeInMarkupButSplitInPlainText) {
    const auto rich = TextLayout::runLines(markupModel("<i>abcdefghijklmnop</i>", 50));
    EXPECT_EQ(texts(*rich), (std::vector<std::string>{"abcdefghijklmnop|"}));
    // Six letters take 48 of the 50 px and a seventh would make 56, so 16 letters split into 6, 6
    // and 4.
    const auto plain = TextLayout::plainLines(plainModel("abcdefghijklmnop", 50), 12);
    EXPECT_EQ(plain.lines, (std::vector<std::string>{"abcdef", "ghijkl", "mnop"}));
    // A single character wider than the limit keeps a line of its own.
    const auto wide = TextLayout::plainLines(plainModel("\u6F22\u5B57", 12), 12);
    EXPECT_EQ(wide.lines, (std::vector<std::string>{"\u6F22", "\u5B57"}));
}

TEST_F(LineBreakingTest, ParagraphsOfOnlySpaces) {
    // A middle paragraph of spaces gives no line but still counts, so "b" keeps paragraph index 2.
    // A first paragraph of spaces, or one with nothing in it, gives an empty line. Line numbers
    // and paragraph numbers are therefore not interchangeable.
    const auto between = TextLayout::runLines(markupModel("<b>a</b><br>   <br>b", 300));
    EXPECT_EQ(texts(*between), (std::vector<std::string>{"a|", "b|"}));
    EXPECT_EQ(between->paraOf, (std::vector<int64_t>{0, 2}));
    const auto first = TextLayout::runLines(markupModel("<b> </b><br>b", 300));
    EXPECT_EQ(texts(*first), (std::vector<std::string>{"", "b|"}));
    const auto bare = TextLayout::runLines(markupModel("<b>a</b><br><br>b", 300));
    EXPECT_EQ(texts(*bare), (std::vector<std::string>{"a|", "", "b|"}));
    EXPECT_EQ(bare->paraOf, (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(LineBreakingTest, MergingKeepsStylesApart) {
    const auto lines = TextLayout::runLines(markupModel("<u>ab cd</u>ef gh", 300));
    ASSERT_EQ(lines->lines.size(), 1u);
    ASSERT_EQ(lines->lines[0].size(), 2u);
    EXPECT_EQ(lines->lines[0][0].text, "ab cd");
    EXPECT_EQ(lines->lines[0][0].underline, "single");
    EXPECT_EQ(lines->lines[0][1].text, "ef gh");

    StyledRun a{"x", "#000", false, false, std::nullopt, 12, std::nullopt};
    StyledRun b = a;
    b.underline = "single";
    // The text comes from the first member of each pair and the style from the second: b still
    // holds the "x" copied from a, yet the merged run reads "yz".
    const auto merged = TextLayout::mergeChunkRuns({{"x", a}, {" ", a}, {"y", b}, {"z", b}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].text, "x ");
    EXPECT_EQ(merged[1].text, "yz");
    StyledRun c = a;
    // Merging compares sizes exactly, so a difference of 1e-7 pt already keeps two runs apart.
    c.sizePt = 12.0000001;
    EXPECT_EQ(TextLayout::mergeChunkRuns({{"x", a}, {"y", c}}).size(), 2u);
}

TEST_F(LineBreakingTest, NoWrapAndAutoWidthKeepParagraphs) {
    Model m = markupModel("<b>aaaa aaaa aaaa</b><br>b", 20);
    m.noWrap = true;
    auto lines = TextLayout::runLines(m);
    EXPECT_EQ(texts(*lines), (std::vector<std::string>{"aaaa aaaa aaaa|", "b|"}));
    EXPECT_EQ(lines->paraOf, (std::vector<int64_t>{0, 1}));
    // noWrap goes off first, so autoWidth alone has to keep the 112 px paragraph whole at w = 20.
    m.noWrap = false;
    m.autoWidth = true;
    lines = TextLayout::runLines(m);
    EXPECT_EQ(lines->paraOf, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(lines->lines.size(), 2u);
}

TEST_F(LineBreakingTest, PlainWrapTable) {
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
        std::vector<int64_t> paraOf;
    };
    // At 80 px a line holds ten characters: "The quick" takes 72 and " brown" no longer fits.
    // Leading spaces go while inner and trailing ones stay, an empty text still gives one line,
    // and "\r\n" is a single break.
    const Case cases[] = {
        {"The quick brown fox", 80, {"The quick", "brown fox"}, {0, 0}},
        {"  word  second  ", 300, {"word  second  "}, {0}},
        {"a\n\nb", 300, {"a", "", "b"}, {0, 1, 2}},
        {"", 300, {""}, {0}},
        // Widths below 12 wrap at 12, so every 8-pixel letter gets a line of its own.
        {"ab cd", 5, {"a", "b", "c", "d"}, {0, 0, 0, 0}},
        {"one two\r\nthree", 60, {"one two", "three"}, {0, 1}},
    };
    for (const auto& c : cases) {
        const auto got = TextLayout::plainLines(plainModel(c.text, c.width), 12);
        EXPECT_EQ(got.lines, c.lines) << c.text;
        EXPECT_EQ(got.paraOf, c.paraOf) << c.text;
    }
    // A lone carriage return ends a paragraph too, and noWrap holds even at a width of 1.
    Model noWrap = plainModel("a b c\rd", 1);
    noWrap.noWrap = true;
    EXPECT_EQ(TextLayout::plainLines(noWrap, 12).lines, (std::vector<std::string>{"a b c", "d"}));
}

TEST_F(LineBreakingTest, PlainLinesMayEndAfterAHyphenInsideAWord) {
    // 8 pixels a character: the widths below hold whole characters.
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    // A line may be exactly as wide as the limit: at 48 px six characters fit, and "and -5" fills
    // them. "well--known" breaks after the second hyphen, with both kept on the upper line.
    const Case cases[] = {
        // The word's first part still fits on the line it starts on.
        {"see directly-applied", 120, {"see directly-", "applied"}},
        {"(directly-applied) is", 100, {"(directly-", "applied) is"}},
        {"Well-known state-of-the-art", 80, {"Well-known", "state-of-", "the-art"}},
        // No break before a digit, after a leading hyphen or inside "--".
        {"range 10-20 and -5", 48, {"range", "10-20", "and -5"}},
        {"well--known", 64, {"well--", "known"}},
        // A part wider than the line is still cut between characters.
        {"ab-cdefghijklmnop", 64, {"ab-", "cdefghij", "klmnop"}},
        {"U\u2010turns ahead", 48, {"U\u2010", "turns", "ahead"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextLayout::plainLines(plainModel(c.text, c.width), 12).lines, c.lines) << c.text;
        // Markup breaks there too, but keeps a part wider than the line whole.
        if (c.text.starts_with("ab-")) continue;
        std::vector<std::string> runs;
        for (const std::string& line : c.lines) runs.push_back(line.substr(0, line.find_last_not_of(' ') + 1) + "|");
        EXPECT_EQ(texts(*TextLayout::runLines(markupModel("<i>" + c.text + "</i>", c.width))), runs) << c.text;
    }
}

TEST_F(LineBreakingTest, WrappingByCharacterMatchesMeasuringWholeStrings) {
    // Growing candidates are summed from per-character advances; they must
    // agree with measuring the whole line at once.
    const Model m = plainModel("x", 0, 10.3);
    // 10.3 pt is 13.73 px, so a character takes 6.87 px and ten fit in 70 (68.67). The word of 18
    // letters is cut after ten, and its other eight share a line with " f". Text and width come
    // from the arguments, not from the model's "x" and 0.
    const auto pieces = TextLayout::wrapPlainParagraph(m, "aaa bbbb ccccc dd eeeeeeeeeeeeeeeeee f", 10.3, 70);
    auto resolver = AnnotFontResolver::shared();
    for (const auto& piece : pieces) {
        EXPECT_LE(resolver->textWidth(piece, 0, false, false, 10.3 * 4 / 3), 70) << piece;
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"aaa bbbb", "ccccc dd", "eeeeeeeeee", "eeeeeeee f"}));
}

TEST_F(LineBreakingTest, SizesAndWidths) {
    Model plain = plainModel("abc\nabcdef", 0, 12);
    plain.autoWidth = true;
    auto sw = TextLayout::sizeAndWidth(plain);
    EXPECT_EQ(sw.size, 12);
    EXPECT_EQ(sw.width, 48);  // the wider paragraph, 6 × 8
    plain.sizePt = 0;
    EXPECT_EQ(TextLayout::sizeAndWidth(plain).size, 16);  // size 0 lays out at 16 pt
    plain.sizePt = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TextLayout::sizeAndWidth(plain).size, 16);
    // Now the model's own w counts, and both NaN and 1 come out as the minimum of 2.
    plain.autoWidth = false;
    plain.w = std::nan("");
    EXPECT_EQ(TextLayout::sizeAndWidth(plain).width, 2);
    plain.w = 1;
    EXPECT_EQ(TextLayout::sizeAndWidth(plain).width, 2);

    // Mixed sizes are kept; the widest line is "ab" at 20 pt (13.33 each), rounded up.
    Model rich = markupModel("<span style='font-size:20pt'>ab</span><br>c", 0);
    rich.autoWidth = true;
    // The size is that of the largest run, 20, and not the model's 12. Without runs, maxRunSize
    // gives 1.
    sw = TextLayout::sizeAndWidth(rich);
    EXPECT_EQ(sw.size, 20);
    EXPECT_EQ(sw.width, 27);
    EXPECT_EQ(TextLayout::maxRunSize({}), 1);
}

TEST_F(LineBreakingTest, LineSpacingResolution) {
    Model m;
    m.sizePt = 10;
    m.lineSpacingMode = "pt";
    // Without lineSpacingPt the value is 1.2 times the size: 10 gives 12, and size 0 counts as 16
    // and gives 19.2. A given value below 1 is raised to 1. The mode is case-sensitive, so "PT"
    // below falls to the factor.
    EXPECT_EQ(TextLayout::effectiveLineSpacing(m), (TextLayout::LineSpacing{"pt", 12}));
    m.lineSpacingPt = 0.5;
    EXPECT_EQ(TextLayout::effectiveLineSpacing(m), (TextLayout::LineSpacing{"pt", 1}));
    m.sizePt = 0;
    m.lineSpacingPt.reset();
    EXPECT_EQ(TextLayout::effectiveLineSpacing(m).value, 19.2);
    m.lineSpacingMode = "PT";
    EXPECT_EQ(TextLayout::effectiveLineSpacing(m), (TextLayout::LineSpacing{"mult", 1}));
    m.lineSpacing = 1.5;
    EXPECT_EQ(TextLayout::effectiveLineSpacing(m), (TextLayout::LineSpacing{"mult", 1.5}));
    // A paragraph's entry is returned as it stands, so 0.5 is not raised to 1 here. With an empty
    // mode the entry is passed over: its 9 is ignored and the model's 1.5 applies.
    m.paraLineSpacing = std::map<int64_t, TextLayout::LineSpacing>{{1, {"pt", 0.5}}, {2, {"", 9}}};
    EXPECT_EQ(TextLayout::paragraphLineSpacing(m, 1), (TextLayout::LineSpacing{"pt", 0.5}));
    EXPECT_EQ(TextLayout::paragraphLineSpacing(m, 2), (TextLayout::LineSpacing{"mult", 1.5}));
}

TEST_F(LineBreakingTest, PitchTable) {
    // Fake metrics: natural line height equals the pixel size.
    struct Case {
        std::string label;
        Model model;
        double size;
        std::vector<int64_t> paraOf;
        std::vector<double> tops;
    };
    Model ptDefault;
    ptDefault.sizePt = 10;
    ptDefault.lineSpacingMode = "pt";
    Model perPara;
    perPara.paraLineSpacing = std::map<int64_t, TextLayout::LineSpacing>{{1, {"pt", 0.5}}};
    Model tiny;
    tiny.lineSpacing = 0.05;
    Model spaced;
    spaced.paraSpaceAfter = std::map<int64_t, double>{{0, 5}};
    spaced.paraSpaceBefore = std::map<int64_t, double>{{1, 7}, {2, -3}};
    Model nanPt;
    nanPt.lineSpacingMode = "pt";
    nanPt.paraLineSpacing = std::map<int64_t, TextLayout::LineSpacing>{{1, {"pt", std::nan("")}}};
    const Case cases[] = {
        {"pt default", ptDefault, 10, {0, 1}, {0, 16}},
        {"per paragraph 0.5pt", perPara, 12, {0, 1, 1}, {0, 2, 4}},
        {"factor 0.05 uses 0.1", tiny, 12, {0, 0}, {0, 1.6}},
        {"paragraph space", spaced, 12, {0, 0, 1, 2}, {0, 16, 16 + 16 + 12, 16 + 16 + 12 + 16}},
        {"missing paraOf entries count lines", Model{}, 12, {}, {0, 16, 32}},
        {"NaN pt value", nanPt, 12, {0, 1}, {0, 2}},
    };
    for (const auto& c : cases) {
        const auto rec = TextLayout::lineTops(c.model, c.size, c.tops.size(), c.paraOf);
        ASSERT_EQ(rec.lineTops.size(), c.tops.size()) << c.label;
        for (size_t i = 0; i < c.tops.size(); ++i) EXPECT_NEAR(rec.lineTops[i], c.tops[i], 1e-9) << c.label << i;
    }
}

TEST_F(LineBreakingTest, OneLineAndNoLines) {
    const Model m;
    // A block without lines is still as high as one: 12 pt gives 16 px in both calls.
    auto rec = TextLayout::lineTops(m, 12, 1, {0});
    EXPECT_EQ(rec.lineTops, (std::vector<double>{0}));
    EXPECT_EQ(rec.blockHeight, 16);
    rec = TextLayout::lineTops(m, 12, 0, {});
    EXPECT_EQ(rec.blockHeight, 16);
    EXPECT_EQ(rec.topInset, 0);
}

// Installs metrics of its own instead of using the fixture, so each change to f is followed by
// resetForTesting(f) before the next layout.
TEST(LineBreakingMetricsTest, FactorOfNaturalHeightAndFallbackMetrics) {
    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.textMetrics = [](int32_t, bool, bool, double) { return AscentDescent{15, 5}; };
    AnnotFontResolver::resetForTesting(f);
    Model m;
    m.lineSpacing = 1.5;
    // px 16, natural 20: the base pitch is max(20, 13.12) = 20.
    auto rec = TextLayout::lineTops(m, 12, 2, {0, 0});
    EXPECT_EQ(rec.lineTops[1], 30);
    EXPECT_EQ(rec.topInset, 0);

    f.textMetrics = [](int32_t, bool, bool, double) { return AscentDescent{0, 0}; };
    AnnotFontResolver::resetForTesting(f);
    // Ascent and descent of 0 bring in fixed shares of the pixel size, 0.78 and 0.22: 20 px gives
    // 15.6 and 4.4. Together they make the full size, so 15 pt (20 px) gives a block 20 px high.
    const auto ad = TextLayout::fontMetrics(Model{}, 20);
    EXPECT_DOUBLE_EQ(ad.ascent, 15.6);
    EXPECT_DOUBLE_EQ(ad.descent, 4.4);
    rec = TextLayout::lineTops(Model{}, 15, 1, {0});
    EXPECT_DOUBLE_EQ(rec.blockHeight, 20);
    EXPECT_EQ(rec.topInset, 0);
    // Replaces the resolver built on zero metrics, which would otherwise stay shared with tests
    // that run later in this process.
    AnnotFontResolver::resetForTesting();
}

}  // namespace
