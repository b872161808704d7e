/*
 * Checks text splitting, character classification and width sharing against fixed inputs and exact
 * expected results. The cases share no state, so each can fail or run alone.
 */
#include "VeziDova/text/FlexShrink.h"

#include <gtest/gtest.h>

namespace {

TEST(FlexShrinkTest, Tokens) {
    // Whitespace separates tokens and is dropped, and a CJK character is a token by itself even
    // inside a word: "CD4" with two ideographs behind it gives three tokens.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Group A", {"Group", "A"}},
        {"  a  b ", {"a", "b"}},
        {"\u7D30\u80DE\u7FA4", {"\u7D30", "\u80DE", "\u7FA4"}},
        {"CD4\u967D\u6027", {"CD4", "\u967D", "\u6027"}},
        {"T\u7D30\u80DE gate", {"T", "\u7D30", "\u80DE", "gate"}},
        {"\uC138\uD3EC", {"\uC138", "\uD3EC"}},
        {"\uFF10\uFF21x", {"\uFF10\uFF21x"}},
        {"a\u304B\u3099b", {"a\u304B\u3099b"}},   // decomposed kana: one character, not CJK
        {"a\u304Cb", {"a", "\u304C", "b"}},        // precomposed
        {"a\U00020B9Fb", {"a\U00020B9Fb"}},       // plane 2 alone is not CJK
        {"a\U00020B9F\uFE00b", {"a", "\U00020B9F\uFE00", "b"}},
        {"x\r\ny\u3000z", {"x", "y", "z"}},
        {" \t ", {}},
        {"", {}},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(FlexShrink::tokenize(text), tokens) << text;
}

TEST(FlexShrinkTest, CJKCharacters) {
    EXPECT_TRUE(FlexShrink::isCJK("\u3042"));
    EXPECT_TRUE(FlexShrink::isCJK("\u31F0"));
    // U+D7A3 is the last precomposed Hangul syllable, so this line and the next pin both sides of
    // that edge.
    EXPECT_TRUE(FlexShrink::isCJK("\uD7A3"));
    EXPECT_FALSE(FlexShrink::isCJK("\uD7A4"));
    EXPECT_FALSE(FlexShrink::isCJK("a"));
    EXPECT_FALSE(FlexShrink::isCJK("\U00020B9F"));
    EXPECT_TRUE(FlexShrink::isCJK("\U00020B9F\u0301"));
    EXPECT_TRUE(FlexShrink::hasPlane2or3Scalar("\U00030000"));
    EXPECT_FALSE(FlexShrink::hasPlane2or3Scalar("\U00040000"));
}

TEST(FlexShrinkTest, Distribute) {
    struct Case {
        std::vector<double> preferred, minimums;
        double available;
        std::vector<double> widths;
    };
    // In the first row equal shares of 150 would be 75 and 75, but the first column may not go
    // below 90, so it is held there and the second gets 60. Minimums win even when they overflow
    // the space: three columns of 50 stay at 50 with 90 available.
    const Case cases[] = {
        {{100, 100}, {90, 0}, 150, {90, 60}},
        {{100, 100}, {0, 0}, 150, {75, 75}},
        {{100, 50}, {120, 0}, 100, {120, 0}},
        {{100, 50}, {0, 0}, 150, {100, 50}},
        {{}, {}, 10, {}},
        {{60, 60, 60}, {50, 50, 50}, 90, {50, 50, 50}},
        {{0, 0}, {0, 0}, -5, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto got = FlexShrink::distribute(c.preferred, c.minimums, c.available);
        ASSERT_EQ(got.size(), c.widths.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.widths[i], 1e-9) << i;
    }
}

}  // namespace
