// ctest-labels: rtl
#include "base/Bidi.h"

#include <gtest/gtest.h>

#include <unicode/utf16.h>

#include "base/Utf.h"

namespace {

using base::bidi::Direction;
using base::bidi::VisualRun;

std::u16string u16(const char* utf8) { return base::utf8ToUtf16(utf8); }
std::string u8(std::u16string_view s) { return base::utf16ToUtf8(s); }

TEST(Bidi, RightToLeftScalarsAreFound) {
    struct Case {
        const char* text;
        bool rtl;
    };
    const Case cases[] = {
        {"", false},
        {"plain ASCII, 123 (x)", false},
        {"日本語とEnglish", false},
        {"café ñ Ж", false},
        {"a שלום", true},
        {"سلام", true},
        {"a\u200Fb", true},      // RLM
        {"x\u202Ey", true},      // RLO
        {"\uFEFB", true},        // lam-alef ligature
        {"\xF0\x90\xA4\x80", true},  // Phoenician U+10900
        {"\xD6", false},         // a lone lead byte reads as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::bidi::hasRightToLeft(std::string_view(c.text)), c.rtl) << c.text;
        EXPECT_EQ(base::bidi::hasRightToLeft(std::u16string_view(u16(c.text))), c.rtl) << c.text;
    }
}

TEST(Bidi, FirstStrongCharacterSetsTheDirection) {
    struct Case {
        const char* text;
        std::optional<Direction> direction;
    };
    const Case cases[] = {
        {"123 שלום abc", Direction::rtl},
        {"(abc) שלום", Direction::ltr},
        {"«سلام» hi", Direction::rtl},
        {"123 ... !", std::nullopt},
        {"", std::nullopt},
        {"日本", Direction::ltr},
        // A stand-in for a glyph drawn without text is neither.
        {"􀊗􀌽 سلام abc", Direction::rtl},
        {"􀊗 abc سلام", Direction::ltr},
        {"􀊗􀌽", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::bidi::firstStrongDirection(std::string_view(c.text)), c.direction) << c.text;
        EXPECT_EQ(base::bidi::firstStrongDirection(std::u16string_view(u16(c.text))), c.direction) << c.text;
    }
}

TEST(Bidi, VisualRunsOfMixedLines) {
    struct Case {
        const char* line;
        Direction paragraph;
        std::vector<VisualRun> runs;
    };
    const Case cases[] = {
        {"abc", Direction::ltr, {{0, 3, false}}},
        {"abc שלום def", Direction::ltr, {{0, 4, false}, {4, 4, true}, {8, 4, false}}},
        // The "!" at the end of a right-to-left paragraph stays at its end,
        // on the left; the Latin word keeps its own order.
        {"שלום abc!", Direction::rtl, {{8, 1, true}, {5, 3, false}, {0, 5, true}}},
        // Numbers inside right-to-left text read left to right.
        {"שלום 123", Direction::rtl, {{5, 3, false}, {0, 5, true}}},
        {"abc", Direction::rtl, {{0, 3, false}}},
        {"", Direction::ltr, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(base::bidi::visualRuns(u16(c.line), c.paragraph), c.runs) << c.line;
}

TEST(Bidi, RightToLeftRunsAreReversedWithMirroredBracketsAndMarksOnTheirBase) {
    EXPECT_EQ(u8(base::bidi::reverseForDisplay(u16("שלום"))), "םולש");
    // Reversed, ")" stands first and is drawn as its mirror image "(".
    EXPECT_EQ(u8(base::bidi::reverseForDisplay(u16("(אב) <ג>"))), "<ג> (בא)");
    // Bet with dagesh, and beh with fatha and shadda: each mark comes before
    // its base, drawn from the base's left edge over it.
    EXPECT_EQ(u8(base::bidi::reverseForDisplay(u16("אבּ"))), "\u05BC\u05D1\u05D0");
    EXPECT_EQ(u8(base::bidi::reverseForDisplay(u16("\u0628\u064E\u0651\u0627"))), "\u0627\u0651\u064E\u0628");
    EXPECT_EQ(base::bidi::reverseForDisplay(u""), u"");
}

TEST(Bidi, ArabicLettersTakeTheirJoinedFormsInPlace) {
    struct Case {
        const char16_t* text;
        std::u16string shaped;
    };
    constexpr char16_t F = base::bidi::kLigatureFiller;
    const Case cases[] = {
        // seen initial, lam-alef final ligature (the alef's place a filler), meem isolated
        {u"\u0633\u0644\u0627\u0645", {0xFEB3, 0xFEFC, F, 0xFEE1}},
        {u"\u0644\u0627", {0xFEFB, F}},
        // A space is a space; letters on either side stand alone or join within their word.
        {u"\u0628 \u0628\u0628", {0xFE8F, u' ', 0xFE91, 0xFE90}},
        // Marks stay combining marks, also between lam and alef.
        {u"\u0644\u064E\u0627", {0xFEFB, 0x064E, F}},
        {u"\u0628\u0650\u0633", {0xFE91, 0x0650, 0xFEB2}},
        // A plane B stand-in (a glyph an imported page drew without text, a
        // mark over the beh) is passed over like a mark and stays as it is.
        {u"\u0628\U00101786\u062A", {0xFE91, 0xDBC5, 0xDF86, 0xFE96}},
        {u"\u0644\U00101786\u0627", {0xFEFB, 0xDBC5, 0xDF86, F}},
        // Other characters beyond the letters still part them.
        {u"\u0628\U000F1786\u062A", {0xFE8F, 0xDB85, 0xDF86, 0xFE95}},
        // A lam-alef ligature already in the text stays, and leaves the
        // letters around it shaped: alef alone, seen initial, teh final.
        {u"\u0627\uFEFB\u0633\u062A", {0xFE8D, 0xFEFB, 0xFEB3, 0xFE96}},
        {u"\u0647\u0644 \uFEF7", {0xFEEB, 0xFEDE, u' ', 0xFEF7}},
        // So do other forms, those ICU would join otherwise too: an initial
        // meem alone, a medial yeh after veh's initial form.
        {u"\uFEE3 \u0628\u0628", {0xFEE3, u' ', 0xFE91, 0xFE90}},
        {u"\uFEFC \u0628\u0628", {0xFEFC, u' ', 0xFE91, 0xFE90}},
        {u"\uFB6C\uFEF4\uFEAA \u0648", {0xFB6C, 0xFEF4, 0xFEAA, u' ', 0xFEED}},
        // Persian letters from the extended block.
        {u"\u067E\u06AF", {0xFB58, 0xFB93}},
        // Letters whose forms ICU's shaping does not give, though it joins
        // their neighbours to them: veh initial in video, medial after
        // alef-lam, final, alone; dyeh and ng the same.
        {u"\u06A4\u064A\u062F\u064A\u0648", {0xFB6C, 0xFEF4, 0xFEAA, 0xFEF3, 0xFEEE}},
        {u"\u0627\u0644\u06A4\u064A", {0xFE8D, 0xFEDF, 0xFB6D, 0xFEF2}},
        {u"\u0628\u06A4 \u06A4", {0xFE91, 0xFB6B, u' ', 0x06A4}},
        {u"\u0628\u0684\u06AD", {0xFE91, 0xFB75, 0xFBD4}},
        {u"abc", u"abc"},
        {u"\u05E9\u05DC", u"\u05E9\u05DC"},
    };
    for (const Case& c : cases) {
        const std::u16string shaped = base::bidi::shapeArabic(c.text);
        EXPECT_EQ(shaped, c.shaped) << u8(c.text);
        EXPECT_EQ(shaped.size(), std::u16string_view(c.text).size());
    }
}

// Letters without presentation forms of their own (ݥ U+0765, ࢯ U+08AF, the
// right-joining ݙ U+0759) take the private form of their place in the word,
// by their joining types: marks are passed over, a right-joining letter ends
// a join, a letter that shaping gave a presentation form gets none.
TEST(Bidi, LettersWithoutPresentationFormsTakeThePrivateFormOfTheirPlace) {
    using base::bidi::JoinedForm;
    const auto p = [](char32_t letter, JoinedForm form) { return base::bidi::privateJoinedForm(letter, form); };
    struct Case {
        const char16_t* text;
        std::vector<char32_t> forms;
    };
    const Case cases[] = {
        {u"\u0765\u0765\u0765",
         {p(0x0765, JoinedForm::initial), p(0x0765, JoinedForm::medial), p(0x0765, JoinedForm::final)}},
        {u"\u0765", {0}},
        {u"\u0765 \u0765\u0765", {0, 0, p(0x0765, JoinedForm::initial), p(0x0765, JoinedForm::final)}},
        // A superscript alef between two letters does not part them.
        {u"\u08AF\u0670\u08AF", {p(0x08AF, JoinedForm::initial), 0, p(0x08AF, JoinedForm::final)}},
        // Nor does a stand-in for a glyph drawn without text.
        {u"\u08AF\U00101784\u08AF", {p(0x08AF, JoinedForm::initial), 0, 0, p(0x08AF, JoinedForm::final)}},
        // A right-joining letter joins the letter before it and not the one after.
        {u"\u0765\u0759\u0765", {p(0x0765, JoinedForm::initial), p(0x0759, JoinedForm::final), 0}},
        // Beside a letter that has presentation forms: only the one without takes a private form.
        {u"\u0645\u0765", {0, p(0x0765, JoinedForm::final)}},
        {u"abc", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::u16string shaped = base::bidi::shapeArabic(c.text);
        EXPECT_EQ(base::bidi::privateJoinedForms(c.text, shaped), c.forms) << u8(c.text);
    }
    // Each private form stands for its letter and nothing else does.
    for (const char32_t letter : {char32_t{0x0620}, char32_t{0x0765}, char32_t{0x08FF}})
        for (const JoinedForm form : {JoinedForm::final, JoinedForm::initial, JoinedForm::medial}) {
            const char32_t code = p(letter, form);
            EXPECT_GE(code, 0xF0000u);
            EXPECT_EQ(base::bidi::letterOfPrivateJoinedForm(code), std::optional<char32_t>(letter));
        }
    EXPECT_EQ(p(0x0041, JoinedForm::final), 0u);
    EXPECT_EQ(base::bidi::letterOfPrivateJoinedForm(0xF0000 + (0x0765 - 0x0600) * 4), std::nullopt);
    EXPECT_EQ(base::bidi::letterOfPrivateJoinedForm(0x0765), std::nullopt);
    EXPECT_EQ(base::bidi::letterOfPrivateJoinedForm(0xF1900), std::nullopt);
}

// Drawn in private joined forms, a word still reads right to left: the forms
// take the bidi class of their letters, not the left-to-right class of
// private-use characters.
TEST(Bidi, PrivateJoinedFormsReadRightToLeft) {
    using base::bidi::JoinedForm;
    std::u16string word;
    for (const JoinedForm form : {JoinedForm::initial, JoinedForm::medial, JoinedForm::final}) {
        const char32_t c = base::bidi::privateJoinedForm(0x0765, form) - 0x10000;
        word.push_back(char16_t(0xD800 + (c >> 10)));
        word.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
    EXPECT_EQ(base::bidi::firstStrongDirection(word), std::optional<Direction>(Direction::rtl));
    EXPECT_EQ(base::bidi::firstStrongDirection(u8(word)), std::optional<Direction>(Direction::rtl));
    EXPECT_TRUE(base::bidi::hasRightToLeft(word));
    const std::vector<base::bidi::VisualRun> inLtr = base::bidi::visualRuns(u"ab " + word, Direction::ltr);
    ASSERT_EQ(inLtr.size(), 2u);
    EXPECT_EQ(inLtr[1], (base::bidi::VisualRun{3, word.size(), true}));
    EXPECT_TRUE(base::bidi::hasArabic(u"\u0765"));
    EXPECT_TRUE(base::bidi::hasArabic(std::string_view("\u08AF")));
    EXPECT_TRUE(base::bidi::hasArabic(std::string_view("\u0765")));
    EXPECT_FALSE(base::bidi::hasArabic(std::string_view("\u0740\u089F")));
}

TEST(Bidi, VisualOrderReadsBackInLogicalOrder) {
    struct Case {
        const char* visual;
        Direction paragraph;
        const char* logical;
    };
    const Case cases[] = {
        {"םלוע םולש", Direction::rtl, "שלום עולם"},
        {"abc םולש", Direction::ltr, "abc שלום"},
        {"(םולש)", Direction::rtl, "(שלום)"},
        {"123 םולש", Direction::rtl, "שלום 123"},
        {"plain", Direction::ltr, "plain"},
        // Characters beyond the BMP side by side keep their order and their
        // surrogate pairs, in left-to-right and in right-to-left runs.
        {"𝐀𝐁 םולש", Direction::ltr, "𝐀𝐁 שלום"},
        {"םולש 𝐀𝐁𝐂", Direction::rtl, "𝐀𝐁𝐂 שלום"},
        {"􀊗􀌽 􀆫 ۻۻۻ ࢯࢯ", Direction::rtl, "ࢯࢯ ۻۻۻ 􀆫 􀌽􀊗"},
        // Stand-ins for glyphs drawn without text read in the direction of
        // the letters around them, in a line of either direction.
        {"abc ب􀊗ش def", Direction::ltr, "abc ش􀊗ب def"},
        {"􀊗ب􀌽 􀆫", Direction::rtl, "􀆫 􀌽ب􀊗"},
        {"abc 􀊗􀌽 def", Direction::ltr, "abc 􀊗􀌽 def"},
        {"𐤀𐤁𐤂 abc", Direction::ltr, "𐤂𐤁𐤀 abc"},
    };
    for (const Case& c : cases) {
        std::vector<size_t> from;
        const std::u16string visual = u16(c.visual), read = base::bidi::visualToLogical(visual, c.paragraph, &from);
        EXPECT_EQ(u8(read), c.logical) << c.visual;
        // Each unit of a pair read back names the unit it came from.
        ASSERT_EQ(from.size(), read.size()) << c.visual;
        for (size_t k = 0; k < read.size(); ++k) {
            if (!U16_IS_SURROGATE(read[k])) continue;
            EXPECT_EQ(visual.at(from[k]), read[k]) << c.visual << " unit " << k;
        }
        // Reordering the logical text gives the visual text back.
        std::u16string drawn;
        const std::u16string logical = u16(c.logical);
        for (const VisualRun& run : base::bidi::visualRuns(logical, c.paragraph)) {
            const std::u16string_view piece = std::u16string_view(logical).substr(run.start, run.length);
            drawn += run.rtl ? base::bidi::reverseForDisplay(piece) : std::u16string(piece);
        }
        EXPECT_EQ(u8(drawn), c.visual);
    }
}

}  // namespace
