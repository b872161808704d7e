#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OrvantaWinApp/startup/WinStrings.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

TEST(Utf16Buffer, TextBeforeTheFirstZero) {
    std::vector<char16_t> big(32768, 0);
    const std::u16string path = u"/opt/Orvanta 試験/bin/orvanta";
    std::copy(path.begin(), path.end(), big.begin());
    EXPECT_EQ(utf16ZeroTerminatedWin(big), std::optional<std::string>("/opt/Orvanta 試験/bin/orvanta"));
    EXPECT_EQ(utf16ZeroTerminatedWin(std::vector<char16_t>{0, u'a'}), std::optional<std::string>(""));
    EXPECT_EQ(utf16ZeroTerminatedWin(std::vector<char16_t>{}), std::optional<std::string>(""));
    EXPECT_EQ(utf16ZeroTerminatedWin(std::vector<char16_t>{u'a', u'b'}), std::optional<std::string>("ab"));
}

TEST(Utf16Buffer, InvalidSequences) {
    const std::vector<char16_t> lone = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(utf16ZeroTerminatedWin(lone), std::optional<std::string>("a\xEF\xBF\xBD" "b"));
    EXPECT_EQ(utf16ZeroTerminatedWin(lone, false), std::nullopt);
    const std::vector<char16_t> pair = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(utf16ZeroTerminatedWin(pair, false), std::optional<std::string>("\xF0\x9F\x98\x80"));
    EXPECT_EQ(utf16ZeroTerminatedWin(std::vector<char16_t>{0xDC00}, false), std::nullopt);
}

TEST(DecimalText, WholeTextWithOneOptionalSign) {
    struct Case {
        std::string text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {{"0", 0},
                          {"+5", 5},
                          {"-12", -12},
                          {"007", 7},
                          {"9223372036854775807", INT64_MAX},
                          {"-9223372036854775808", INT64_MIN},
                          {"9223372036854775808", std::nullopt},
                          {"-9223372036854775809", std::nullopt},
                          {"99999999999999999999999", std::nullopt},
                          {"", std::nullopt},
                          {"+", std::nullopt},
                          {"+-1", std::nullopt},
                          {"--1", std::nullopt},
                          {" 1", std::nullopt},
                          {"1 ", std::nullopt},
                          {"2x", std::nullopt},
                          {"0x10", std::nullopt},
                          {"1.0", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(signedDecimalWin(c.text), c.value) << c.text;
}

TEST(IndexBounds, AtLeastOnePixelEachWay) {
    Annotation flat;  // 10 wide, 0.25 high
    flat.type = "bezier";
    flat.commands = std::vector<BezierCmd2>{{std::string("M"), 3.0, 7.0, {}, {}, {}, {}},
                                            {std::string("L"), 13.0, 7.25, {}, {}, {}, {}}};
    EXPECT_EQ(annotationIndexBoundsWin(flat), (IndexBoundsWin{3, 7, 10, 1}));

    Annotation vertical;
    vertical.type = "line";
    vertical.x = 5;
    vertical.y = 2;
    vertical.x2 = 5;
    vertical.y2 = 42;
    EXPECT_EQ(annotationIndexBoundsWin(vertical), (IndexBoundsWin{5, 2, 1, 40}));
    vertical.y2 = 2;  // a point
    EXPECT_EQ(annotationIndexBoundsWin(vertical), (IndexBoundsWin{5, 2, 1, 1}));

    Annotation box = layoutdoc_test::rect("r", 10, 20, 30, 40);
    box.size = 3;  // a 4 px stroke adds 2 px all round
    EXPECT_EQ(annotationIndexBoundsWin(box), (IndexBoundsWin{8, 18, 34, 44}));

    Annotation unknown;
    unknown.type = "widget";
    EXPECT_EQ(annotationIndexBoundsWin(unknown), std::nullopt);
    EXPECT_EQ(annotationIndexBoundsWin(Annotation{}), std::nullopt);
}

}  // namespace
