// ctest-labels: rtl
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/RichMarkup.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::Model;
using TextLayout::ParagraphDirection;


// Fake fonts: every character advances 8 pixels at 12 points (16 px).
class TextBidiLayoutTest : public testsupport::FakeFontTest {};

Model box(std::string text, double w = 200) {
    Model m;
    m.text = std::move(text);
    m.autoWidth = false;
    m.w = w;
    return m;
}

Model markupBox(std::string html, double w = 200) {
    Model m = box("", w);
    m.html = std::move(html);
    return m;
}

struct Expected {
    std::string text;
    double lx;
    bool rtl;
    int64_t logicalBegin;
    int64_t logicalEnd;
};

void expectRuns(const TextLayout::Result& r, const std::vector<Expected>& expected, const std::string& what) {
    ASSERT_EQ(r.runsLocal.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TextLayout::Run& run = r.runsLocal[i];
        const Expected& e = expected[i];
        EXPECT_EQ(run.text, e.text) << what << " run " << i;
        EXPECT_DOUBLE_EQ(run.lx, e.lx) << what << " run " << i;
        EXPECT_EQ(run.rtl, e.rtl) << what << " run " << i;
        EXPECT_EQ(run.logicalBegin, e.logicalBegin) << what << " run " << i;
        EXPECT_EQ(run.logicalEnd, e.logicalEnd) << what << " run " << i;
    }
}

TEST_F(TextBidiLayoutTest, LinesAreDrawnInVisualOrderFromTheirStartEdge) {
    struct Case {
        const char* what;
        Model model;
        std::vector<Expected> runs;
    };
    const std::vector<Case> cases = {
        // A Hebrew paragraph reads right to left and starts at the right edge.
        {"hebrew", box("שלום עולם"), {{"םלוע םולש", 200 - 9 * 8, true, 0, 17}}},
        // Hebrew inside a left-to-right paragraph: the word alone is reversed.
        {"mixed ltr", box("abc שלום def"),
         {{"abc ", 0, false, 0, 4}, {"םולש", 32, true, 4, 12}, {" def", 64, false, 12, 16}}},
        // Latin inside a right-to-left paragraph keeps its order; the "!"
        // that ends the paragraph stands at its end, on the left.
        {"mixed rtl", box("שלום abc!"),
         {{"!", 128, true, 12, 13}, {"abc", 136, false, 9, 12}, {" םולש", 160, true, 0, 9}}},
        // Paired brackets are mirrored in right-to-left text.
        {"brackets", box("(שלום)"), {{"(םולש)", 200 - 6 * 8, true, 0, 10}}},
        {"centred", [] {
             Model m = box("שלום");
             m.align = "center";
             return m;
         }(),
         {{"םולש", 84, true, 0, 8}}},
        {"right", [] {
             Model m = box("abc");
             m.align = "right";
             return m;
         }(),
         {{"abc", 176, false, 0, 3}}},
    };
    for (const Case& c : cases) {
        const TextLayout::Result r = TextLayout::layoutCore(c.model);
        expectRuns(r, c.runs, c.what);
        EXPECT_EQ(TextLayout::storedLineText(r, 0), c.model.text) << c.what;
    }
}

TEST_F(TextBidiLayoutTest, ASetDirectionWinsOverTheFirstStrongCharacter) {
    Model latin = box("abc.");
    latin.paraDirection = std::map<int64_t, ParagraphDirection>{{0, ParagraphDirection::rtl}};
    // The full stop ends the right-to-left paragraph on its left.
    expectRuns(TextLayout::layoutCore(latin), {{".", 168, true, 3, 4}, {"abc", 176, false, 0, 3}}, "latin rtl");

    Model hebrew = box("שלום");
    hebrew.paraDirection = std::map<int64_t, ParagraphDirection>{{0, ParagraphDirection::ltr}};
    expectRuns(TextLayout::layoutCore(hebrew), {{"םולש", 0, true, 0, 8}}, "hebrew ltr");

    // Stored with the object, by paragraph.
    Annotation a;
    a.type = "text";
    a.text = "abc\nabc";
    a.autoWidth = false;
    a.w = 100;
    a.paraDirection = std::vector<std::string>{"", "rtl"};
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    ASSERT_EQ(r.runsLocal.size(), 2u);
    EXPECT_EQ(r.runsLocal[0].lx, 0);
    EXPECT_EQ(r.runsLocal[1].lx, 100 - 24);
}

TEST_F(TextBidiLayoutTest, TheMarkupGivesItsParagraphsTheirDirection) {
    // The dir of the first paragraph's p; the stored list's direction for it
    // gives way, and still sets the paragraph the markup leaves alone.
    Model m = markupBox("<p dir=\"rtl\"><span>abc.</span></p><br><span>abc</span>", 200);
    m.paraDirection = std::map<int64_t, ParagraphDirection>{{0, ParagraphDirection::ltr}, {1, ParagraphDirection::rtl}};
    const TextLayout::Result r = TextLayout::layoutCore(m);
    ASSERT_EQ(r.runsLocal.size(), 3u);
    EXPECT_EQ(r.runsLocal[0].text, ".");
    EXPECT_DOUBLE_EQ(r.runsLocal[0].lx, 168);
    EXPECT_DOUBLE_EQ(r.runsLocal[1].lx, 176);
    EXPECT_DOUBLE_EQ(r.runsLocal[2].lx, 200 - 24);

    // "ltr" on a Hebrew paragraph keeps it at the left edge.
    expectRuns(TextLayout::layoutCore(markupBox("<p dir=\"ltr\">שלום</p>")), {{"םולש", 0, true, 0, 8}}, "hebrew ltr");
}

TEST_F(TextBidiLayoutTest, ArabicIsShapedBeforeItIsMeasured) {
    // seen, lam, alef, meem: seen initial, the lam-alef ligature final, and
    // meem alone (alef joins nothing after it); the ligature stands for two
    // letters and takes one advance.
    const TextLayout::Result r = TextLayout::layoutCore(box("سلام"));
    ASSERT_EQ(r.runsLocal.size(), 1u);
    const TextLayout::Run& run = r.runsLocal[0];
    EXPECT_EQ(run.text, "\uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(run.lx, 200 - 3 * 8);
    EXPECT_TRUE(run.rtl);
    EXPECT_EQ(TextLayout::storedText(run), "سلام");
    EXPECT_EQ(run.logicalBegin, 0);
    EXPECT_EQ(run.logicalEnd, 8);
    EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{4}));

    // Two words take 7 advances shaped (9 letters stored): they share a line
    // 60 pixels wide, which the unshaped letters would not fit.
    const TextLayout::Result two = TextLayout::layoutCore(box("سلام سلام", 60));
    EXPECT_EQ(two.lineTops.size(), 1u);
    // The lines come back as stored.
    EXPECT_EQ(TextLayout::plainLines(box("سلام سلام", 60), 12).lines, (std::vector<std::string>{"سلام سلام"}));
    const auto wrapped = TextLayout::runLines(markupBox("<b>سلام</b> سلام", 60));
    ASSERT_TRUE(wrapped);
    ASSERT_EQ(wrapped->lines.size(), 1u);
    EXPECT_EQ(wrapped->lines[0].front().text, "سلام");
    Model natural;
    natural.text = "سلام سلام";
    EXPECT_EQ(TextLayout::layoutCore(natural).w, 7 * 8);
    EXPECT_EQ(TextLayout::naturalPlainWidth(natural, 12), 7 * 8);
}

TEST_F(TextBidiLayoutTest, WrappedRightToLeftLinesKeepTheirLogicalOrder) {
    // Three words of two letters; two fit on a line of 50 pixels.
    const TextLayout::Result r = TextLayout::layoutCore(box("אב גד הו", 50));
    ASSERT_EQ(r.runsLocal.size(), 2u);
    EXPECT_EQ(r.runsLocal[0].text, "דג בא");
    EXPECT_EQ(r.runsLocal[0].lx, 50 - 40);
    EXPECT_EQ(r.runsLocal[1].text, "וה");
    EXPECT_EQ(r.runsLocal[1].lx, 50 - 16);
    EXPECT_GT(r.runsLocal[1].ly, r.runsLocal[0].ly);
    EXPECT_EQ(r.runsLocal[1].line, 1);
    EXPECT_EQ(TextLayout::storedLineText(r, 1), "הו");
    EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{5, 2}));
}

TEST_F(TextBidiLayoutTest, StyledRunsOfRightToLeftTextAreDrawnRightToLeft) {
    // "<b>שלום</b> עולם": the bold word comes first in reading order, so it
    // is drawn rightmost.
    const TextLayout::Result r = TextLayout::layoutCore(markupBox("<b>שלום</b> עולם"));
    ASSERT_EQ(r.runsLocal.size(), 2u);
    EXPECT_EQ(r.runsLocal[0].text, "םלוע ");
    EXPECT_FALSE(r.runsLocal[0].bold);
    EXPECT_EQ(r.runsLocal[0].lx, 200 - 72);
    EXPECT_EQ(r.runsLocal[1].text, "םולש");
    EXPECT_TRUE(r.runsLocal[1].bold);
    EXPECT_EQ(r.runsLocal[1].lx, 200 - 32);
    EXPECT_EQ(TextLayout::storedLineText(r, 0), "שלום עולם");

    // Each paragraph has its own direction.
    const TextLayout::Result p = TextLayout::layoutCore(markupBox("<p>abc</p><p>שלום</p>"));
    ASSERT_EQ(p.runsLocal.size(), 2u);
    EXPECT_EQ(p.runsLocal[0].lx, 0);
    EXPECT_EQ(p.runsLocal[1].lx, 200 - 32);

    // Letters join across a change of style within a word; the ligature
    // stands in the first style's run for both letters.
    const TextLayout::Result lamAlef = TextLayout::layoutCore(markupBox("<b>ل</b>ا"));
    ASSERT_EQ(lamAlef.runsLocal.size(), 1u);
    EXPECT_EQ(lamAlef.runsLocal[0].text, "\uFEFB");
    EXPECT_EQ(TextLayout::storedText(lamAlef.runsLocal[0]), "لا");
    EXPECT_EQ(lamAlef.lineCharCounts, (std::vector<int64_t>{2}));
}

TEST_F(TextBidiLayoutTest, LeftToRightTextCarriesItsPlaceInTheLine) {
    const TextLayout::Result r = TextLayout::layoutCore(markupBox("<b>ab</b>c 日本"));
    ASSERT_EQ(r.runsLocal.size(), 2u);
    expectRuns(r, {{"ab", 0, false, 0, 2}, {"c 日本", 16, false, 2, 10}}, "ltr");
    for (const TextLayout::Run& run : r.runsLocal) EXPECT_FALSE(run.logicalText) << run.text;
}

TEST_F(TextBidiLayoutTest, ALogicalRangeCoversTheVisualPiecesItIsDrawnIn) {
    // "abc שלום def": "abc " at 0…32, "שלום" drawn at 32…64 from its right.
    const TextLayout::Result r = TextLayout::layoutCore(box("abc שלום def"));
    struct Case {
        int64_t begin, end;
        std::vector<std::pair<double, double>> pieces;
    };
    const Case cases[] = {
        {0, 4, {{0, 32}}},
        // "c " and the first two Hebrew letters: apart on the screen.
        {2, 8, {{16, 32}, {48, 64}}},
        // The whole Hebrew word and the space after it meet.
        {4, 13, {{32, 72}}},
        {5, 5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLayout::logicalRangeExtents(r, 0, c.begin, c.end), c.pieces) << c.begin << "-" << c.end;

    // In Arabic the lam-alef ligature stands for both letters: seen is drawn
    // at the right end, then the ligature.
    const TextLayout::Result a = TextLayout::layoutCore(box("سلام"));
    EXPECT_EQ(TextLayout::logicalRangeExtents(a, 0, 0, 2), (std::vector<std::pair<double, double>>{{192, 200}}));
    EXPECT_EQ(TextLayout::logicalRangeExtents(a, 0, 2, 6), (std::vector<std::pair<double, double>>{{184, 192}}));
}

using TextLayout::FlatRun;

const std::string DQ = "\"";

FlatRun redBoldRun(std::string text) { return {std::move(text), "#ff0000", true, false, std::nullopt, 12, std::nullopt}; }

TEST(RichTextCodecDirectionTest, ParagraphDirectionsTravelWithTheirParagraphs) {
    using TextLayout::ParagraphDirection;
    const auto in = [](FlatRun r, ParagraphDirection d) {
        r.direction = d;
        return r;
    };
    // A right-to-left paragraph (its break is part of it), an empty
    // left-to-right one, and one of the first strong character.
    const std::vector<FlatRun> runs = {in(redBoldRun("abc"), ParagraphDirection::rtl),
                                       in(redBoldRun("\n"), ParagraphDirection::rtl),
                                       in(redBoldRun("\n"), ParagraphDirection::ltr), redBoldRun("def")};
    const std::string abc = RichTextCodec::html({redBoldRun("abc")});
    const std::string def = RichTextCodec::html({redBoldRun("def")});
    const std::string html = RichTextCodec::html(runs);
    EXPECT_EQ(html, "<p dir=" + DQ + "rtl" + DQ + ">" + abc + "</p><br><p dir=" + DQ + "ltr" + DQ + "></p><br>" + def);
    const std::vector<ParagraphDirection> expected = {ParagraphDirection::rtl, ParagraphDirection::ltr,
                                                      ParagraphDirection::automatic};
    EXPECT_EQ(RichTextCodec::paragraphDirections(runs), expected);
    EXPECT_EQ(RichTextCodec::storedDirections(runs), (std::vector<std::string>{"rtl", "ltr"}));
    EXPECT_FALSE(RichTextCodec::storedDirections({redBoldRun("abc"), redBoldRun("\n"), redBoldRun("def")}));

    // The markup reads back into the same paragraphs with the same directions.
    TextLayout::Model model;
    model.html = html;
    const auto back = TextLayout::styledRunsFromHTML(model);
    ASSERT_TRUE(back);
    EXPECT_EQ(RichTextCodec::plainText(*back), "abc\n\ndef");
    EXPECT_EQ(RichTextCodec::paragraphDirections(*back), expected);
    // A reader that knows no direction finds the same lines in it.
    EXPECT_EQ(TextLayout::parseMarkupRuns(model, html),
              TextLayout::parseMarkupRuns(model, abc + "<br><br>" + def));

    // Directions stored beside the text reach paragraphs that name none.
    std::vector<FlatRun> plain = RichTextCodec::runsFromPlainText("a\n\nb", redBoldRun(""));
    RichTextCodec::fillDirections(plain, std::map<int64_t, ParagraphDirection>{{1, ParagraphDirection::rtl},
                                                                               {2, ParagraphDirection::ltr}});
    EXPECT_EQ(RichTextCodec::paragraphDirections(plain),
              (std::vector<ParagraphDirection>{ParagraphDirection::automatic, ParagraphDirection::rtl,
                                               ParagraphDirection::ltr}));
}

}  // namespace
