// ctest-labels: rtl
#include "base/Bidi.h"

#include <gtest/gtest.h>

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
        // Persian letters from the extended block.
        {u"\u067E\u06AF", {0xFB58, 0xFB93}},
        {u"abc", u"abc"},
        {u"\u05E9\u05DC", u"\u05E9\u05DC"},
    };
    for (const Case& c : cases) {
        const std::u16string shaped = base::bidi::shapeArabic(c.text);
        EXPECT_EQ(shaped, c.shaped) << u8(c.text);
        EXPECT_EQ(shaped.size(), std::u16string_view(c.text).size());
    }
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(base::bidi::visualToLogical(u16(c.visual), c.paragraph)), c.logical) << c.visual;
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
