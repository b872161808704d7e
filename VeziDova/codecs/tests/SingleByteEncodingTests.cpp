// ctest-labels: codecs
// The two code pages against ICU's converters, byte by byte: the tables were
// typed in by hand, and one wrong entry would misread or miswrite a character
// without failing anything else.
#include "VeziDova/codecs/MacRomanEncoding.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that refuses what it cannot map, so a gap in ICU's table shows
// as a failure rather than as U+FFFD.
Converter strictConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}

// ICU's reading of one byte, or nothing when it refuses the byte.
std::optional<char32_t> icuScalar(UConverter* c, int byte) {
    ucnv_resetToUnicode(c);
    const char b = static_cast<char>(byte);
    const char* at = &b;
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 s = ucnv_getNextUChar(c, &at, &b + 1, &status);
    if (U_FAILURE(status) || at != &b + 1) return std::nullopt;
    return static_cast<char32_t>(s);
}

// The text as UTF-8 by ICU's converter of that name, in one call.
std::string icuToUtf8(const char* name, std::string_view bytes) {
    std::string out(bytes.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("UTF-8", name, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name << ": " << u_errorName(status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

TEST(WinAnsiEncoding, EveryByteIsCodePage1252WithoutItsControls) {
    const Converter icu = strictConverter("windows-1252");
    ASSERT_TRUE(icu) << "ICU has no windows-1252 converter";
    // Where ICU reads a byte as a control, WinAnsi has no character: the C0
    // controls and DEL, and the five unassigned bytes, which ICU passes through
    // as the C1 controls of the same value.
    std::set<int> noCharacter = {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int b = 0; b < 0x20; ++b) noCharacter.insert(b);
    for (int b = 0; b < 256; ++b) {
        const std::optional<char32_t> expected = icuScalar(icu.get(), b);
        ASSERT_TRUE(expected) << "ICU refuses byte " << b;
        const std::optional<char32_t> got = WinAnsiEncoding::scalar(static_cast<uint8_t>(b));
        if (noCharacter.count(b)) {
            EXPECT_EQ(*expected, char32_t(b)) << "ICU's reading of byte " << b;
            EXPECT_FALSE(got) << "byte " << b;
        } else {
            EXPECT_EQ(got, expected) << "byte " << b;
        }
    }
}

TEST(WinAnsiEncoding, WritesExactlyTheCharactersItReads) {
    // byte() is scalar() inverted, over every scalar: nothing more is written
    // than can be read back, and each character comes back as itself.
    std::set<char32_t> readable;
    for (int b = 0; b < 256; ++b)
        if (const auto s = WinAnsiEncoding::scalar(static_cast<uint8_t>(b))) readable.insert(*s);
    EXPECT_EQ(readable.size(), 95u + 96u + 27u);
    for (char32_t s = 0; s <= 0x10FFFF; ++s) {
        const std::optional<uint8_t> b = WinAnsiEncoding::byte(s);
        ASSERT_EQ(b.has_value(), readable.count(s) == 1) << std::hex << uint32_t(s);
        if (b) {
            ASSERT_EQ(WinAnsiEncoding::scalar(*b), s) << std::hex << uint32_t(s);
        }
    }
    EXPECT_FALSE(WinAnsiEncoding::byte(0x110000));
}

TEST(MacRomanEncoding, EveryByteIsIcusMacintosh) {
    const Converter icu = strictConverter("macintosh");
    ASSERT_TRUE(icu) << "ICU has no macintosh converter";
    for (int b = 0; b < 256; ++b) {
        const std::optional<char32_t> expected = icuScalar(icu.get(), b);
        ASSERT_TRUE(expected) << "ICU refuses byte " << b;
        EXPECT_EQ(MacRomanEncoding::scalar(static_cast<uint8_t>(b)), *expected) << "byte " << b;
    }
    // The bytes where the Mac's own tables changed over the years: the euro
    // took the currency sign's place, Omega is the Greek letter (not the ohm
    // sign), and the Apple logo is a private use character.
    EXPECT_EQ(MacRomanEncoding::scalar(0xDB), U'\u20AC');
    EXPECT_EQ(MacRomanEncoding::scalar(0xBD), U'\u03A9');
    EXPECT_EQ(MacRomanEncoding::scalar(0xF0), U'\uF8FF');
}

TEST(MacRomanEncoding, TextReadsAsIcuReadsIt) {
    std::string text;
    for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
    text += "CD4 \xA5 \x8E\x74\r" + std::string(1, '\0') + "\xF0";
    EXPECT_EQ(MacRomanEncoding::toUtf8(text), icuToUtf8("macintosh", text));
    EXPECT_EQ(MacRomanEncoding::toUtf8(""), "");
}

}  // namespace
