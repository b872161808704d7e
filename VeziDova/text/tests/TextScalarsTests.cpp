/*
 * Checks the UTF-8 scalar helpers against slower or independent sources: a plain decoder built on
 * base::utf8SequenceLength, ICU's property functions and the grapheme count of repaired text.
 * Decoding is compared over a large grid of byte strings and the character properties over the
 * whole Basic Multilingual Plane. Trimming and counting use tables of cases that include malformed
 * bytes.
 */
#include "VeziDova/text/TextScalars.h"

#include <gtest/gtest.h>

#include <string>
#include <unicode/uchar.h>
#include <vector>

#include "base/Unicode.h"
#include "base/Utf.h"

namespace {

// What decode must give: the sequence base::utf8SequenceLength accepts, else
// one byte of U+FFFD.
char32_t referenceDecode(std::string_view s, size_t& i) {
    // A length of 0 means that no valid sequence starts here. Stepping over one byte keeps the
    // caller's loop moving, and a cut sequence gives one U+FFFD per byte.
    const size_t len = base::utf8SequenceLength(s, i);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    // Read as unsigned, since a negative char would spread its sign bits through the shifts below.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    i += len;
    // The accepted length guarantees that the bytes read here exist. E3 81 82 gives 0x3000 | 0x40
    // | 0x02 = U+3042.
    switch (len) {
        case 1: return p[0];
        case 2: return (char32_t(p[0] & 0x1F) << 6) | char32_t(p[1] & 0x3F);
        case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                   char32_t(p[3] & 0x3F);
    }
}

TEST(TextScalarsTest, DecodeAgreesWithTheStrictReaderOnEveryLeadByte) {
    // Every lead byte, followed by bytes from the edges of the continuation
    // range and beyond, and cut short at every length.
    const unsigned char followers[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xFF};
    size_t compared = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (unsigned char a : followers) {
            for (unsigned char b : followers) {
                for (unsigned char c : followers) {
                    const std::string full{static_cast<char>(lead), static_cast<char>(a), static_cast<char>(b),
                                           static_cast<char>(c)};
                    for (size_t length = 1; length <= full.size(); ++length) {
                        // The view carries its own length, so zero bytes in the middle count as
                        // data and short lengths cut a sequence off.
                        const std::string_view s(full.data(), length);
                        size_t i = 0;
                        size_t j = 0;
                        while (i < s.size()) {
                            const char32_t got = TextScalars::decode(s, i);
                            const char32_t want = referenceDecode(s, j);
                            ASSERT_EQ(got, want) << "lead " << lead << " length " << length;
                            // Both decoders must also consume the same number of bytes; otherwise
                            // the next round would compare different positions.
                            ASSERT_EQ(i, j) << "lead " << lead << " length " << length;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // 256 lead bytes times 12 * 12 * 12 followers times 4 lengths make 1,769,472 views, each
    // decoded at least once. The bound fails if the loops stop covering that grid.
    EXPECT_GT(compared, 1000000u);
}

TEST(TextScalarsTest, RememberedPropertiesAreIcusForTheWholePlane) {
    for (char32_t c = 0; c < 0x10000; ++c) {
        const auto code = static_cast<uint32_t>(c);
        ASSERT_EQ(TextScalars::isWhiteSpace(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << std::hex << code;
        const int gcb = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
        // Below U+0300 the answer must be false. Above it, any break class other than Other,
        // Control, CR or LF may join a neighbour, as the combining accent U+0301 does.
        const bool clusters = c >= 0x300 && gcb != U_GCB_OTHER && gcb != U_GCB_CONTROL && gcb != U_GCB_LF && gcb != U_GCB_CR;
        ASSERT_EQ(TextScalars::mayCluster(c), clusters) << std::hex << code;
    }
    // Beyond the plane ICU answers directly.
    EXPECT_FALSE(TextScalars::isWhiteSpace(0x1F600));
    EXPECT_TRUE(TextScalars::mayCluster(0x1F3FB));  // skin tone modifier
}

TEST(TextScalarsTest, TrimWhiteSpace) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a"},
        {"  a b  ", "a b"},
        {"\t\r\na\v\f", "a"},
        {"\u3000a\u00A0", "a"},
        {"a\u3000", "a"},
        {"\u3000", ""},
        {"   ", ""},
        {"\xff a \xff", "\xff a \xff"},
        {"\u6F22 \u5B57", "\u6F22 \u5B57"},
    };
    // Wide and no-break spaces are trimmed like ASCII ones, and inner spaces stay. An invalid byte
    // is not white space, so it shields the spaces behind it.
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(TextScalars::trimWhiteSpace(text), trimmed) << text;
}

TEST(TextScalarsTest, CharacterCounts) {
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"a\rb", 3},
        {"\u3042\u3044", 2},
        {"e\u0301x", 2},
        {"\xff\xfe", 2},
        {"\xe3\x81", 2},
        {"\U0001F1EF\U0001F1F5", 1},
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(TextScalars::characterCount(text), count) << text;
        // A character is a grapheme cluster: CR LF, a letter with its accent and a pair of flag
        // letters count as one each. Malformed text must count as it would after repair, so the
        // two bytes E3 81 make two.
        EXPECT_EQ(TextScalars::characterCount(text), base::graphemeCount(base::repairUtf8(text))) << text;
        // The scalar count is held to the character count just where the predicate says that the
        // two agree.
        if (TextScalars::scalarsAreCharacters(text)) {
            EXPECT_EQ(TextScalars::scalarCharacterCount(text), count) << text;
        }
    }
    for (const std::string text : {"", "abc", "\u3042\u3044\u3046 and more text", "\U0001F600\u00e9\u6F22xyz0123456789"}) {
        // These strings are well-formed and mix sequences of one to four bytes, so there is one
        // lead byte per scalar.
        EXPECT_EQ(TextScalars::leadByteCount(text), TextScalars::scalarCharacterCount(text)) << text;
    }
    EXPECT_TRUE(TextScalars::isOneCharPerByte("plain text"));
    // ASCII alone is not enough: CR LF is two bytes but one character.
    EXPECT_FALSE(TextScalars::isOneCharPerByte("a\r\nb"));
    EXPECT_FALSE(TextScalars::isOneCharPerByte("caf\u00e9"));
}

}  // namespace
