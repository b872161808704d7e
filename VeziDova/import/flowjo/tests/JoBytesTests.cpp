// ctest-labels: flowjo
// The big-endian readers every .jo structure is read with, and the text rule
// that reads names written in UTF-8 or in the classic Mac encoding.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/JoWorkspace.h"

namespace {

using namespace JoWorkspace;

TEST(JoBytes, NumbersAndRectangles) {
    Cursor c{std::string_view("\xFF\xFE\x00\x0A\x00\x05\x00\x14", 8), 0};
    EXPECT_EQ(readU16(c), 65534);
    c.pos = 0;
    // top -2, left 10, bottom 5, right 20
    EXPECT_EQ(readRect(c), (Rect{10, -2, 10, 7}));
    EXPECT_EQ(c.pos, 8);
    c.pos = 0;
    EXPECT_EQ(readU32(c), 0xFFFE000Aull);
}

TEST(JoBytes, ReadsPastTheEndFailWithTheirLabelAndKeepThePosition) {
    struct Case {
        const char* what;
        int64_t start;
        std::function<void(Cursor&)> read;
        std::string payload;
    };
    const std::string data("abc\x01\x02\x03", 6);
    const Case cases[] = {
        {"u32 with three bytes left", 3, [](Cursor& c) { readU32(c); }, "u32 @3"},
        {"u16 at the end", 6, [](Cursor& c) { readU16(c); }, "u16 @6"},
        {"rectangle cut short", 0, [](Cursor& c) { readRect(c); }, "u16 @6"},
        {"string without a carriage return", 0, [](Cursor& c) { readCString(c, 512); }, "cstr @0"},
        {"negative position", -1, [](Cursor& c) { readU16(c); }, "u16 @-1"},
    };
    for (const Case& k : cases) {
        Cursor c{data, k.start};
        try {
            k.read(c);
            ADD_FAILURE() << k.what << ": no error";
        } catch (const JoImportError& e) {
            EXPECT_EQ(e.kind(), JoImportError::Kind::truncated) << k.what;
            EXPECT_EQ(e.payload(), k.payload) << k.what;
            EXPECT_EQ(std::string(e.what()), "ファイルが途中で終わっています: " + k.payload) << k.what;
        }
        EXPECT_EQ(c.pos, k.start) << k.what;
    }
}

TEST(JoBytes, TruncationReachesTheCatcherOfTheCommonErrorBase) {
    Cursor c{std::string_view("\x01", 1), 0};
    try {
        readU16(c);
        FAIL() << "a two-byte read of one byte";
    } catch (const base::LocalizedError& e) {
        EXPECT_EQ(e.description(), "ファイルが途中で終わっています: u16 @0");
    }
}

TEST(JoBytes, StringsEndAtACarriageReturnWithinTheirMaximum) {
    Cursor c{"abc\rdef\r", 0};
    EXPECT_EQ(readCString(c, 512), "abc");
    EXPECT_EQ(c.pos, 4);
    Cursor empty{"\rx", 0};
    EXPECT_EQ(readCString(empty, 512), "");
    EXPECT_EQ(empty.pos, 1);
    // The return at position 3 is looked at with maximum 3, not with 2.
    Cursor exact{"abc\r", 0};
    EXPECT_EQ(readCString(exact, 3), "abc");
    Cursor tooLong{"abc\r", 0};
    EXPECT_THROW(readCString(tooLong, 2), JoImportError);
    // A line feed never ends a string.
    Cursor lf{"ab\ncd\r", 0};
    EXPECT_EQ(readCString(lf, 512), "ab\ncd");
}

TEST(JoBytes, TextIsUtf8ElseMacRoman) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"\x8E\x74", "\xC3\xA9t"},              // Mac Roman é t
        {"\xC3\xA9\x74", "\xC3\xA9t"},          // the same in UTF-8
        {"CD4 \xA5", "CD4 \xE2\x80\xA2"},       // Mac Roman bullet
        {"\xEF\xBF\xBD", "\xC3\x94\xC3\xB8\xCE\xA9"},  // U+FFFD spelled out is read as Mac Roman: "ÔøΩ"
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeText(c.bytes), c.text);
    EXPECT_TRUE(hasMagic("FlowJo"));
    EXPECT_FALSE(hasMagic("FlowJ"));
    EXPECT_FALSE(hasMagic("flowjo file"));
}

}  // namespace
