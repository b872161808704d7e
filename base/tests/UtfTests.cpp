// ctest-labels: model
#include "base/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts sequences at the limits of well-formed UTF-8 beside their neighbours just outside: ED 9F BF
// is U+D7FF and valid, while ED A0 80 would be U+D800 and is not. Rows that begin with ASCII or
// with a whole three-byte character check that a fault is still found after a good run.
TEST(Utf, ValidityTable) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* what;
    };
    const Case cases[] = {
        {"", true, "empty"},
        {"plain ASCII text that is longer than eight bytes", true, "ascii"},
        {"\xC3\xA9", true, "two-byte é"},
        {"\xE3\x81\x82", true, "three-byte あ"},
        {"\xF0\x9F\x98\x80", true, "four-byte emoji"},
        {"\xEF\xBF\xBF", true, "U+FFFF"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
        {"\xED\x9F\xBF", true, "U+D7FF just below the surrogates"},
        {"\xEE\x80\x80", true, "U+E000 just above the surrogates"},
        {"\xC0\xAF", false, "overlong '/' (two bytes)"},
        {"\xC1\xBF", false, "overlong two bytes"},
        {"\xE0\x80\xAF", false, "overlong '/' (three bytes)"},
        {"\xE0\x9F\xBF", false, "overlong U+07FF"},
        {"\xF0\x8F\xBF\xBF", false, "overlong U+FFFF"},
        {"\xED\xA0\x80", false, "surrogate U+D800"},
        {"\xED\xBF\xBF", false, "surrogate U+DFFF"},
        {"\xF4\x90\x80\x80", false, "U+110000"},
        {"\xF5\x80\x80\x80", false, "lead byte F5"},
        {"\xFF", false, "byte FF"},
        {"\x80", false, "lone continuation"},
        {"\xC3", false, "truncated two-byte"},
        {"\xE3\x81", false, "truncated three-byte"},
        {"\xF0\x9F\x98", false, "truncated four-byte"},
        {"abcdefgh\xE3\x81", false, "truncated after a fast ASCII run"},
        {"\xE3\x41\x82", false, "non-continuation inside"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true, "a run of three-byte kanji"},
        {"\xE3\x81\x82\xE3\x81", false, "truncated after a three-byte character"},
        {"\xE3\x81\x82\xE3\x81\x41", false, "third byte not a continuation after a three-byte character"},
        {"\xE3\x81\x82\xE3\x41\x82", false, "second byte not a continuation after a three-byte character"},
        {"\xE3\x81\x82\xED\xA0\x80", false, "surrogate after a three-byte character"},
        {"\xE3\x81\x82\xE0\x80\xAF", false, "overlong after a three-byte character"},
        {"\xE3\x81\x82\xE3\x81\x82\x80", false, "lone continuation after three-byte characters"},
        {"\xE1\x80\x80\xEC\xBF\xBF", true, "first and last of the lead bytes E1-EC"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::isValidUtf8(c.bytes), c.valid) << c.what;
}

TEST(Utf, ValidityReadsNothingPastTheEndOfTheText) {
    // Each text is a prefix of a buffer whose next bytes would complete the
    // last sequence: the check must see the cut, not the bytes behind it.
    const char* const buffer = "\xE3\x81\x82\xE6\x97\xA5";
    // The buffer holds two three-byte characters, so only the cuts at 0, 3 and 6 fall between
    // characters. Length 4 leaves E6 alone at the end and length 5 leaves E6 97, both invalid.
    for (size_t length = 0; length <= 6; ++length)
        EXPECT_EQ(base::isValidUtf8(std::string_view(buffer, length)), length % 3 == 0) << length;
}

TEST(Utf, SequenceLength) {
    // The characters take 1, 2, 3 and 4 bytes, so they start at 0, 1, 3 and 6. Offset 10 is the
    // stray continuation byte, where no sequence can start and the length is 0.
    std::string s = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(base::utf8SequenceLength(s, 0), 1u);
    EXPECT_EQ(base::utf8SequenceLength(s, 1), 2u);
    EXPECT_EQ(base::utf8SequenceLength(s, 3), 3u);
    EXPECT_EQ(base::utf8SequenceLength(s, 6), 4u);
    EXPECT_EQ(base::utf8SequenceLength(s, 10), 0u);
    // A sequence cut off by the end of the text is not well formed.
    EXPECT_EQ(base::utf8SequenceLength(std::string_view(s.data(), 5), 3), 0u);
}

TEST(Utf, DecodeReadsNothingPastTheEndOfTheText) {
    // Each text is a prefix of a longer buffer whose next bytes would complete
    // the sequence: the decoder must see the cut, not the bytes behind it.
    struct Case {
        // A pointer with a separate length lets the view end inside a sequence while the bytes
        // that would complete it still lie behind the end.
        const char* buffer;
        size_t length;
        std::vector<char32_t> scalars;
    };
    const Case cases[] = {
        {"\xE3\x81\x82", 3, {0x3042}},
        {"\xE3\x81\x82", 2, {0xFFFD, 0xFFFD}},  // fast three-byte path cut short
        {"\xE0\xA0\x80", 2, {0xFFFD, 0xFFFD}},
        {"\xC3\xA9", 1, {0xFFFD}},
        {"\xF0\x9F\x98\x80", 3, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"a\xF0\x9F\x98\x80", 5, {U'a', 0x1F600}},
        {"\xED\xA0\x80", 3, {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
        {"\xF4\x90\x80\x80", 4, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& c : cases) {
        const std::string_view s(c.buffer, c.length);
        std::vector<char32_t> got;
        // decodeUtf8 moves i on itself: past a whole sequence when it is well formed, past a
        // single byte when it is not. That is why E3 81, cut after two bytes, gives two
        // replacement characters.
        size_t i = 0;
        while (i < s.size()) got.push_back(base::decodeUtf8(s, i));
        // A decoder that stepped over a cut sequence at its full length would end beyond the text,
        // at 3 instead of 2 for the second row.
        EXPECT_EQ(i, s.size());
        EXPECT_EQ(got, c.scalars) << c.length;
    }
}

// The count of replacements follows the bytes, not the character they seem to spell: the surrogate
// ED A0 80 turns into three of them. Well-formed parts around the fault are kept as they are.
TEST(Utf, RepairReplacesEachBadByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The literal in the second row is split because a hex escape takes in every hex digit that
    // follows, and b is one.
    const Case cases[] = {
        {"ok", "ok"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"x\xE3\x81", "x" + fffd + fffd},
        {"\xE3\x81\x82\xE3", "\xE3\x81\x82" + fffd},
    };
    for (const auto& c : cases) {
        std::string r = base::repairUtf8(c.in);
        EXPECT_EQ(r, c.out);
        EXPECT_TRUE(base::isValidUtf8(r));
    }
}

TEST(Utf, Utf16RoundTripWithAstralCharacters) {
    const std::string text = "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xF4\x8F\xBF\xBF";
    std::u16string u = base::utf8ToUtf16(text);
    // Characters above U+FFFF become surrogate pairs. For U+1F600, subtracting 0x10000 leaves
    // 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00. The
    // last pair, DBFF DFFF, is the highest there is.
    EXPECT_EQ(u, (std::u16string{u'A', u'\u00E9', u'\u3042', 0xD83D, 0xDE00, 0xD842, 0xDFB7, 0xDBFF, 0xDFFF}));
    EXPECT_EQ(base::utf16ToUtf8(u), text);
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(base::utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a" + fffd + "b");
    // A low surrogate followed by a high one is no pair, so each is replaced by itself.
    EXPECT_EQ(base::utf16ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), fffd + fffd);
    EXPECT_EQ(base::utf16ToUtf8(std::u16string{char16_t(0xD83D)}), fffd);  // high surrogate at the end
    // Ill-formed UTF-8 going the other way is repaired too.
    EXPECT_EQ(base::utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(Utf, AppendUtf8) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    // The rows stand on both sides of the points where the encoding grows: 0x7FF is the last
    // two-byte value, 0x800 the first of three bytes, 0x10000 the first of four. A surrogate or a
    // value above 0x10FFFF is written as U+FFFD, so the output stays well formed.
    const Case cases[] = {
        {U'A', "A"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        base::appendUtf8(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << uint32_t(c.cp);
    }
}

TEST(Latin1, EachByteIsTheCodePointOfItsValue) {
    EXPECT_EQ(base::latin1ToUtf8("abc"), "abc");
    // Bytes from 0x80 up take two bytes in UTF-8: E9 splits into its top two bits, giving C3, and
    // its low six, giving A9.
    EXPECT_EQ(base::latin1ToUtf8(std::string_view("\xE9t\x80\xFF", 4)), "\xC3\xA9t\xC2\x80\xC3\xBF");
    // The explicit length keeps the zero byte, which would otherwise end the literal and leave an
    // empty view.
    EXPECT_EQ(base::latin1ToUtf8(std::string_view("\0", 1)), std::string(1, '\0'));
}

}  // namespace
