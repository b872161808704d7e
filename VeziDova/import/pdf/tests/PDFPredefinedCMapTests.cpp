// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFPredefinedCMap.h"

#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "base/Utf.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::optional<std::string> decode(std::vector<unsigned char> bytes, PDFPredefinedCMap cmap) {
    return decodePredefinedCMap(bytes, cmap);
}

TEST(PDFPredefinedCMap, EncodingNamesChooseTheFamily) {
    const struct {
        const char* name;
        std::optional<PDFPredefinedCMap> want;
    } cases[] = {
        {"Identity-H", std::nullopt},
        {"Identity-UTF8", std::nullopt},
        {"UniJIS-UTF8-H", PDFPredefinedCMap::utf8},
        {"UniJIS-UCS2-HW-H", PDFPredefinedCMap::utf16BE},
        {"UniGB-UTF16-H", PDFPredefinedCMap::utf16BE},
        {"90ms-RKSJ-H", PDFPredefinedCMap::shiftJIS},
        {"83pv-RKSJ-H", PDFPredefinedCMap::shiftJIS},
        {"GBK-EUC-H", std::nullopt},
        {"unijis-utf8-h", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(predefinedCMapForEncoding(c.name), c.want) << c.name;
}

TEST(PDFPredefinedCMap, Utf16AndUtf8) {
    EXPECT_EQ(decode({0x00, 0x41, 0x00}, PDFPredefinedCMap::utf16BE), "A");
    EXPECT_EQ(decode({0xD8, 0x00}, PDFPredefinedCMap::utf16BE), std::nullopt);
    EXPECT_EQ(decode({0xD8, 0x00, 0x00, 0x41}, PDFPredefinedCMap::utf16BE), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(decode({0x41}, PDFPredefinedCMap::utf16BE), std::nullopt);
    EXPECT_EQ(decode({0xD8, 0x3D, 0xDE, 0x00}, PDFPredefinedCMap::utf16BE), "\xF0\x9F\x98\x80");
    EXPECT_EQ(decode({0xC3, 0xA9}, PDFPredefinedCMap::utf8), "\xC3\xA9");
    EXPECT_EQ(decode({0xC3}, PDFPredefinedCMap::utf8), std::nullopt);
    EXPECT_EQ(decode({}, PDFPredefinedCMap::utf8), "");
}

TEST(PDFPredefinedCMap, ShiftJISWalk) {
    const struct {
        std::vector<unsigned char> bytes;
        std::optional<std::string> want;
    } cases[] = {
        {{0x82, 0xA0}, "\xE3\x81\x82"},            // U+3042
        {{0x81, 0x40}, "\xE3\x80\x80"},            // U+3000
        {{0x85, 0x40}, "\xE2\x91\xA0"},            // U+2460, an extension row
        {{0x87, 0x40}, "\xE2\x91\xA0"},            // U+2460, the code page's own row
        {{0xB1}, "\xEF\xBD\xB1"},                  // U+FF71
        {{0x81, 0x20}, " "},                       // lead dropped, 0x20 read alone
        {{0x81, 0x7F, 0x41}, "\x7F" "A"},          // 0x7F is no trail byte
        {{0x41, 0x82}, "A"},                       // final lead dropped
        {{0x80, 0xA0}, std::nullopt},
        {{0x85, 0x3F}, "?"},
        {{0x86, 0x45}, std::nullopt},              // undefined: both bytes dropped
        {{0xEB, 0x51}, "\xEF\xB8\xB3"},            // U+FE33
        {{0xF0, 0x40}, "\xEE\x80\x80"},            // U+E000, private use
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, PDFPredefinedCMap::shiftJIS), c.want);
}

// The whole grid against an independent decoder: every code page 932 code
// decodes as Python's codec does, plus the 223 extension codes.
TEST(PDFPredefinedCMap, ShiftJISGridMatchesCodePage932PlusExtensions) {
    ORV_REQUIRE_PROGRAM("python3");
    const auto r = testsupport::run("/usr/bin/env", {"python3", "-c", R"(
for l in list(range(0x81,0xA0))+list(range(0xE0,0xFD)):
    for t in list(range(0x40,0x7F))+list(range(0x80,0xFD)):
        try: print(l, t, ord(bytes([l,t]).decode('cp932')))
        except UnicodeDecodeError: print(l, t, 0)
)"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    int lead = 0, trail = 0;
    long cp = 0;
    int defined = 0, extension = 0, lines = 0;
    while (in >> lead >> trail >> cp) {
        ++lines;
        const unsigned char bytes[] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        const auto got = decodeShiftJIS(bytes);
        if (got) ++defined;
        if (cp == 0) {
            if (got) ++extension;
            continue;
        }
        std::string want;
        base::appendUtf8(want, char32_t(cp));
        EXPECT_EQ(got, want) << lead << " " << trail;
    }
    EXPECT_EQ(lines, 60 * 188);
    EXPECT_EQ(extension, 223);
    EXPECT_EQ(defined, 9827);
}

}  // namespace
