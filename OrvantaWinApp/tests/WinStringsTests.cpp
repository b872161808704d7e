#include <gtest/gtest.h>

#include <vector>

#include "OrvantaWinApp/WinStrings.h"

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

}  // namespace
