/*
 * Checks digit values, strict parsing of whole texts and zero-padded output in hexadecimal. The
 * digit test walks through all 256 char values, the other two run over tables. The output test
 * also feeds its expected texts back to the parser, so both directions have to agree.
 */
#include "base/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Hex, DigitValues) {
    // Where char is signed, values from 128 up arrive as negative numbers, which must be answered
    // with -1 like other non-digits.
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        int want = -1;
        if (c >= '0' && c <= '9') want = c - '0';
        if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
        EXPECT_EQ(base::hexDigitValue(ch), want) << c;
        EXPECT_EQ(base::isHexDigit(ch), want >= 0) << c;
    }
}

TEST(Hex, ParsesWholeTextsOfDigitsOnly) {
    struct Case {
        std::string text;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"fF", 255},
        {"00D800", 0xD800},
        {"FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"0000000000000000001", 1},  // leading zeros do not overflow
        {"10000000000000000", std::nullopt},  // 2^64
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"0x1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"g", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    // The case with an embedded zero byte is built with an explicit length; a plain literal would
    // end at the zero and become the valid text "1".
    for (const auto& c : cases) EXPECT_EQ(base::parseHex(c.text), c.value) << c.text;
}

TEST(Hex, AppendsAtLeastTheDigitsAsked) {
    struct Case {
        uint64_t value;
        int minDigits;
        base::HexCase letters;
        std::string text;
    };
    const Case cases[] = {
        {0, 1, base::HexCase::upper, "0"},
        {0, 2, base::HexCase::upper, "00"},
        {0xAB, 2, base::HexCase::lower, "ab"},
        {0x7, 2, base::HexCase::upper, "07"},
        {0x3042, 4, base::HexCase::upper, "3042"},
        {0x12345, 4, base::HexCase::upper, "12345"},  // more digits when the value needs them
        {0xABC, 6, base::HexCase::upper, "000ABC"},
        {UINT64_MAX, 6, base::HexCase::lower, "ffffffffffffffff"},
        {0x1, 18, base::HexCase::upper, "000000000000000001"},
        {0x1, 0, base::HexCase::upper, "1"},
    };
    for (const auto& c : cases) {
        // The "#" already in the string shows that digits are appended and that earlier contents
        // stay.
        std::string out = "#";
        base::appendHex(out, c.value, c.minDigits, c.letters);
        EXPECT_EQ(out, "#" + c.text) << c.value;
        if (c.minDigits <= 16) {
            EXPECT_EQ(base::parseHex(c.text), c.value);
        }
    }
}

}  // namespace
