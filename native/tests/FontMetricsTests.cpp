// The flat font functions on the installed substitutes: advances, fallback to
// the CJK slot, characters beyond the BMP, ascent/descent, underline and raw
// table bytes. Expected numbers are worked out by hand from the fonts' tables
// (Liberation 2 and IPAPGothic, all with a 2048-unit em).
// ctest-labels: text

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "native/QVNative.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

constexpr uint32_t kKan = 0x6F22;        // 漢: only in the CJK slot
constexpr uint32_t kBitcoin = 0x20BF;    // ₿: in Liberation, not in IPAPGothic
constexpr uint32_t kExtB = 0x2000B;      // 𠀋: beyond the BMP, in IPAPGothic
constexpr uint32_t kNoFace = 0x3FFFD;    // unassigned: in no face (checked by fontconfig)

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FontAdvance, WidthOnA2048PixelEmScaledToTheSize) {
    struct Case {
        int32_t fam, bold, italic;
        uint32_t cp;
        double size;
        double expected;
    } cases[] = {
        {0, 0, 0, 'A', 16.0, 10.671875},               // 16 × 1366 / 2048
        {0, 1, 0, 'A', 16.0, 16.0 * 1479 / 2048},
        {0, 0, 1, 'A', 12.5, 12.5 * 1366 / 2048},
        {2, 0, 0, 'A', 16.0, 9.6015625},               // 16 × 1229 / 2048
        {-3, 0, 0, 'A', 16.0, 10.671875},              // acts as "Arial"
        {7, 0, 0, 'A', 16.0, 9.6015625},               // acts as "Courier New"
        {1, 0, 0, 'A', 16.0, 16.0 * 1305 / 2048},
        {0, 0, 0, ' ', 20.0, 20.0 * 569 / 2048},
        // A kanji missing from the Latin slots takes the CJK slot's width.
        {0, 0, 0, kKan, 16.0, 16.0},
        {2, 1, 1, kKan, 16.0, 16.0},
        {-3, 0, 0, kKan, 10.0, 10.0},
        {1, 0, 0, 0x3042, 16.0, 16.0 * 1884 / 2048},   // あ
        {0, 0, 0, kBitcoin, 16.0, 16.0 * 1516 / 2048},
        // Beyond the BMP: measured as the glyph that is drawn, never 0.
        {0, 0, 0, kExtB, 16.0, 16.0},
        {1, 0, 0, kExtB, 24.0, 24.0},
        {0, 0, 0, kNoFace, 16.0, 16.0},              // CJK slot's missing-glyph box (2048)
        {1, 0, 0, kNoFace, 16.0, 16.0},
        {2, 0, 0, kNoFace, 8.0, 8.0},
        {0, 0, 0, 'A', 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fam " << c.fam << " bold " << c.bold << " italic " << c.italic
                                        << " U+" << std::hex << c.cp << std::dec << " size " << c.size);
        EXPECT_EQ(qvFontCharAdvance(c.fam, c.bold, c.italic, c.cp, c.size), c.expected);
    }
}

TEST(FontAdvance, NonFiniteSizesMeasureZero) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double size : {std::nan(""), inf, -inf}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(qvFontCharAdvance(0, 0, 0, 'A', size), 0.0);
    }
}

TEST(FontAdvance, Width2048ReportsPresenceAndTheMissingGlyphBox) {
    struct Case {
        int32_t fam;
        uint32_t cp;
        int32_t width;
        int32_t present;
    } cases[] = {
        {0, 'A', 1366, 1},  {2, 'W', 1229, 1},      {1, kKan, 2048, 1},
        {0, kKan, 1536, 0},  // Liberation Sans' own missing-glyph box
        {2, kKan, 1229, 0},  {1, kBitcoin, 2048, 0}, {1, kExtB, 2048, 1},
        {0, kNoFace, 1536, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fam " << c.fam << " U+" << std::hex << c.cp);
        int32_t present = -1;
        EXPECT_EQ(qvFontCharWidth2048(c.fam, 0, 0, c.cp, &present), c.width);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(qvFontCharWidth2048(c.fam, 0, 0, c.cp, nullptr), c.width);
    }
}

// A family asked for by its own name measures in that face alone: the serif
// face metric-compatible with Times gives Times' advances (a 444, m 778,
// W 944 and the bold a 500 of a 1000 em), and a character it lacks or a
// family not installed gives nothing rather than another face's width.
TEST(FontAdvance, InstalledFamilyWidthsAreTheFacesOwnOrNothing) {
    struct Case {
        const char* family;
        int32_t bold, italic;
        uint32_t cp;
        int32_t width;
        int32_t present;
    } cases[] = {
        {"Liberation Serif", 0, 0, 'a', 909, 1},  {"Liberation Serif", 0, 0, 'm', 1593, 1},
        {"Liberation Serif", 0, 0, 'W', 1933, 1}, {"Liberation Serif", 1, 0, 'a', 1024, 1},
        {"Liberation Serif", 0, 1, 'm', 1479, 1}, {"liberation serif", 0, 0, ' ', 512, 1},
        {"Liberation Serif", 0, 0, kKan, 0, 0},   {"Nothing Like It Installed", 0, 0, 'a', 0, 0},
        {"", 0, 0, 'a', 0, 0},                    {nullptr, 0, 0, 'a', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.family ? c.family : "(null)") << " bold " << c.bold << " italic "
                                        << c.italic << " U+" << std::hex << c.cp);
        int32_t present = -1;
        EXPECT_EQ(qvInstalledFamilyCharWidth2048(c.family, c.bold, c.italic, c.cp, &present), c.width);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(qvInstalledFamilyCharWidth2048(c.family, c.bold, c.italic, c.cp, nullptr), c.width);
        int32_t width = -1;
        present = -1;
        qvInstalledFamilyCharWidths2048(c.family, c.bold, c.italic, &c.cp, 1, &width, &present);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(present, c.present);
    }
    // Many characters at once, present or not, each with its own width.
    const uint32_t cps[] = {'a', kKan, 'm', 'W', ' ', 'a'};
    int32_t widths[6], present[6];
    std::fill_n(widths, 6, -1);
    std::fill_n(present, 6, -1);
    qvInstalledFamilyCharWidths2048("Liberation Serif", 0, 0, cps, 6, widths, present);
    EXPECT_THAT(widths, testing::ElementsAre(909, 0, 1593, 1933, 512, 909));
    EXPECT_THAT(present, testing::ElementsAre(1, 0, 1, 1, 1, 1));
    std::fill_n(widths, 6, -1);
    std::fill_n(present, 6, -1);
    qvInstalledFamilyCharWidths2048("Nothing Like It Installed", 0, 0, cps, 6, widths, present);
    EXPECT_THAT(widths, testing::Each(0));
    EXPECT_THAT(present, testing::Each(0));
}

// The whole file of an installed family in a style is the file fontconfig
// names for it, byte for byte; a buffer too small gets nothing but the size,
// and a family not installed is an error.
TEST(InstalledFamilyData, IsTheFileFontconfigNamesForTheStyle) {
    const struct {
        int32_t bold, italic;
        const char* file;
    } cases[] = {
        {0, 0, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
        {1, 0, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf"},
        {0, 1, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"},
        {1, 1, "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file << " is missing";
        const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const uint32_t size = qvInstalledFamilyGetData("Liberation Serif", c.bold, c.italic, nullptr, 0);
        ASSERT_EQ(size, want.size());
        std::vector<uint8_t> small(16, 0xAB);
        EXPECT_EQ(qvInstalledFamilyGetData("Liberation Serif", c.bold, c.italic, small.data(), 16), size);
        EXPECT_EQ(small, std::vector<uint8_t>(16, 0xAB));
        std::vector<uint8_t> got(size);
        EXPECT_EQ(qvInstalledFamilyGetData("Liberation Serif", c.bold, c.italic, got.data(), int32_t(size)), size);
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(qvInstalledFamilyGetData("Nothing Like It Installed", 0, 0, nullptr, 0), QV_FONT_DATA_ERROR);
    EXPECT_EQ(qvInstalledFamilyGetData("", 0, 0, nullptr, 0), QV_FONT_DATA_ERROR);
    EXPECT_EQ(qvInstalledFamilyGetData(nullptr, 0, 0, nullptr, 0), QV_FONT_DATA_ERROR);
}

// fontconfig's own answer for a pattern (`fc-match PATTERN`): the first
// family of the face, its file and its format; empty when it gives none.
struct FcMatchAnswer {
    std::string family, file, format;
    int weight = -1, slant = -1;
};

FcMatchAnswer fcMatch(const std::string& pattern) {
    const testsupport::RunResult r =
        testsupport::runOnPath("fc-match", {"-f", "%{family[0]}|%{file}|%{fontformat}|%{weight}|%{slant}", pattern});
    EXPECT_EQ(r.exitCode, 0) << "fc-match " << pattern << ": " << r.both();
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t bar = r.out.find('|', from);
        fields.push_back(r.out.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    if (fields.size() != 5) return {};
    return {fields[0], fields[1], fields[2], std::atoi(fields[3].c_str()), std::atoi(fields[4].c_str())};
}

// A font asked for by a document's name for it gets the face fontconfig
// matches for that name and style (as `fc-match NAME:STYLE` lists it), of
// whatever family: on a machine with only tools/setup.sh's fonts the URW
// faces for the PostScript names, Liberation for the Windows ones; with
// more fonts installed, whatever fontconfig then prefers. The family it
// names is one the installed-family functions read that very file by (an
// OpenType or TrueType one). A
// family installed both as Type 1 files and as OpenType ones (the narrow URW
// faces, which fontconfig matches to the Type 1 files first) is given as its
// OpenType file, the one a document can carry. A name no family has still
// gets fontconfig's answer, of another family; buffers too small for the
// answers get nothing.
TEST(FontMatchName, GivesTheFamilyAndFileFontconfigMatches) {
    ORV_REQUIRE_PROGRAM("fc-match");
    const struct {
        const char* name;
        int32_t bold, italic;
    } cases[] = {
        {"Helvetica", 0, 0},
        {"Helvetica", 1, 1},
        {"Courier", 1, 0},
        {"Times", 0, 1},
        {"Arial", 1, 0},
        {"Times New Roman", 0, 0},
        {"Courier New", 0, 1},
        {"Arial Narrow", 1, 0},
        {"Helvetica Narrow", 0, 1},
        {"Nimbus Sans Narrow", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        const std::string style =
            std::string(":weight=") + (c.bold ? "200" : "80") + ":slant=" + (c.italic ? "100" : "0") + ":scalable=true";
        const FcMatchAnswer asked = fcMatch(c.name + style);
        ASSERT_FALSE(asked.file.empty());
        std::string wantFile = asked.file, wantFormat = asked.format;
        if (asked.format == "Type 1") {
            const FcMatchAnswer other = fcMatch(asked.family + style + ":fontformat=CFF");
            if (other.format == "CFF" && other.family == asked.family && other.weight == asked.weight &&
                other.slant == asked.slant) {
                wantFile = other.file;
                wantFormat = other.format;
            }
        }
        const std::vector<uint8_t> want = readFile(wantFile.c_str());
        ASSERT_FALSE(want.empty()) << wantFile << " cannot be read";
        char family[128], file[512];
        ASSERT_EQ(qvFontMatchName(c.name, c.bold, c.italic, family, int32_t(sizeof family), file, int32_t(sizeof file)),
                  1);
        EXPECT_STREQ(family, asked.family.c_str());
        EXPECT_STREQ(file, wantFile.c_str());
        // A Type 1 program only (a TeX installation's "Courier") is no file
        // the installed-family functions give bytes of.
        if (wantFormat == "Type 1") continue;
        const uint32_t size = qvInstalledFamilyGetData(family, c.bold, c.italic, nullptr, 0);
        ASSERT_EQ(size, want.size());
        std::vector<uint8_t> got(size);
        EXPECT_EQ(qvInstalledFamilyGetData(family, c.bold, c.italic, got.data(), int32_t(size)), size);
        EXPECT_EQ(got, want);
    }
    // The narrow URW family by its own name, which fontconfig gives as a
    // Type 1 file first: its OpenType file.
    const char* narrow = "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf";
    ASSERT_FALSE(readFile(narrow).empty()) << narrow << " is missing (tools/setup.sh installs fonts-urw-base35)";
    char file[512];
    ASSERT_EQ(qvFontMatchName("Nimbus Sans Narrow", 0, 0, nullptr, 0, file, int32_t(sizeof file)), 1);
    EXPECT_STREQ(file, narrow);
    char family[128] = "x";
    std::strcpy(file, "x");
    ASSERT_EQ(
        qvFontMatchName("Nothing Like It Installed", 0, 0, family, int32_t(sizeof family), file, int32_t(sizeof file)),
        1);
    EXPECT_STRNE(family, "Nothing Like It Installed");
    EXPECT_NE(family[0], '\0');
    EXPECT_EQ(qvFontMatchName("Helvetica", 0, 0, family, 5, file, int32_t(sizeof file)), 0);
    EXPECT_STREQ(family, "");
    EXPECT_STREQ(file, "");
    EXPECT_EQ(qvFontMatchName("Helvetica", 0, 0, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(qvFontMatchName("", 0, 0, family, int32_t(sizeof family), nullptr, 0), 0);
    EXPECT_EQ(qvFontMatchName(nullptr, 0, 0, family, int32_t(sizeof family), nullptr, 0), 0);
}

TEST(FontGlyphIndex, FallsBackToTheCjkSlotExceptFromItself) {
    ORV_REQUIRE_PROGRAM("fc-list");
    char charset[32];
    std::snprintf(charset, sizeof charset, ":charset=%x", unsigned(kNoFace));
    const testsupport::RunResult claimed = testsupport::runOnPath("fc-list", {charset, "file"});
    ASSERT_EQ(claimed.exitCode, 0) << claimed.both();
    ASSERT_EQ(claimed.out, "") << "U+3FFFD is no longer a character no face has";
    struct Case {
        int32_t fam;
        uint32_t cp;
        int32_t found;
        int32_t famUsed;
        uint16_t glyph;
    } cases[] = {
        {0, 'A', 1, 0, 36},          {7, 'A', 1, 2, 36},
        {0, kKan, 1, 1, 1288},       {-3, kKan, 1, 1, 1288},   {1, kKan, 1, 1, 1288},
        {2, kKan, 1, 1, 1288},       {0, kBitcoin, 1, 0, 2098},
        {0, kExtB, 1, 1, 8125},      {0, kNoFace, 0, 0, 0},   {1, kNoFace, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fam " << c.fam << " U+" << std::hex << c.cp);
        int32_t famUsed = -1;
        uint16_t glyph = 0xABCD;
        EXPECT_EQ(qvFontGlyphIndex(c.fam, 0, 0, c.cp, &famUsed, &glyph), c.found);
        EXPECT_EQ(famUsed, c.famUsed);
        EXPECT_EQ(glyph, c.glyph);
        EXPECT_EQ(qvFontGlyphIndex(c.fam, 0, 0, c.cp, nullptr, nullptr), c.found);
    }
}

TEST(FontTextMetrics, AscentAndDescentAtTheRoundedSize) {
    // Cell height and descent rounded from the Windows ascent/descent; the
    // ascent is the rest. Liberation Sans 1854/434, Mono 1705/615,
    // IPAPGothic 1802/401.
    struct Case {
        int32_t fam, bold;
        double size;
        double ascent, descent;
    } cases[] = {
        {0, 0, 16.0, 15, 3},   {0, 1, 16.0, 15, 3},   {0, 0, 0.3, 1, 0},    {0, 0, 10.5, 10, 2},
        {0, 0, 10.49, 9, 2},   {0, 0, 1000.0, 905, 212}, {2, 0, 16.0, 13, 5}, {7, 0, 16.0, 13, 5},
        {1, 0, 16.0, 14, 3},   {1, 1, 16.0, 14, 3},   {0, 0, -4.0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fam " << c.fam << " bold " << c.bold << " size " << c.size);
        double a = -1, d = -1;
        EXPECT_NE(qvFontTextMetrics(c.fam, c.bold, 0, c.size, &a, &d), 0);
        EXPECT_EQ(a, c.ascent);
        EXPECT_EQ(d, c.descent);
        a = -1;
        EXPECT_NE(qvFontTextMetrics(c.fam, c.bold, 0, c.size, &a, nullptr), 0);
        EXPECT_EQ(a, c.ascent);
    }
}

TEST(FontTextMetrics, SizesWithoutAWholePixelSizeFailWithZeros) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double size : {std::nan(""), inf, -inf, 1e300, 3e9}) {
        SCOPED_TRACE(size);
        double a = -1, d = -1, off = -1, th = -1;
        EXPECT_EQ(qvFontTextMetrics(0, 0, 0, size, &a, &d), 0);
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(qvFontOutlineMetrics(0, 0, 0, size, &off, &th), 0);
        EXPECT_EQ(off, 0.0);
        EXPECT_EQ(th, 0.0);
    }
}

TEST(FontOutlineMetrics, UnderlineFromThePostTable) {
    // post underlinePosition / underlineThickness: Sans -67/150, Sans Bold
    // -2/215, Mono -393/84, IPAPGothic -246/104.
    struct Case {
        int32_t fam, bold;
        double size;
        double offset, thickness;
    } cases[] = {
        {0, 0, 16.0, 1, 1},  {0, 0, 100.0, 3, 7},    {0, 1, 100.0, 0, 10},
        {2, 0, 100.0, 19, 4}, {1, 0, 100.0, 12, 5},  {0, 0, 0.2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fam " << c.fam << " bold " << c.bold << " size " << c.size);
        double off = -1, th = -1;
        EXPECT_NE(qvFontOutlineMetrics(c.fam, c.bold, 0, c.size, &off, &th), 0);
        EXPECT_EQ(off, c.offset);
        EXPECT_EQ(th, c.thickness);
    }
}

class FontData : public testing::Test {
protected:
    static constexpr uint32_t kHead = qvFontTableTag('h', 'e', 'a', 'd');
    static constexpr uint32_t kGlyf = qvFontTableTag('g', 'l', 'y', 'f');
    static constexpr uint32_t kVhea = qvFontTableTag('v', 'h', 'e', 'a');
};

TEST_F(FontData, TagsArePackedInFileOrderLittleEndian) {
    EXPECT_EQ(kHead, 0x64616568u);
}

TEST_F(FontData, TableSizesAndBytes) {
    EXPECT_EQ(qvFontGetData(0, 0, 0, kHead, nullptr, 0), 54u);
    EXPECT_EQ(qvFontGetData(0, 0, 0, kGlyf, nullptr, 0), 269356u);
    EXPECT_EQ(qvFontGetData(0, 1, 0, kGlyf, nullptr, 0), 273112u);

    std::vector<uint8_t> head(54, 0);
    ASSERT_EQ(qvFontGetData(0, 0, 0, kHead, head.data(), static_cast<int32_t>(head.size())), 54u);
    EXPECT_EQ((std::vector<uint8_t>(head.begin() + 12, head.begin() + 16)),
              (std::vector<uint8_t>{0x5F, 0x0F, 0x3C, 0xF5}));  // magic number
    EXPECT_EQ(head[18], 0x08);                                   // unitsPerEm 2048
    EXPECT_EQ(head[19], 0x00);

    std::vector<uint8_t> glyf(269356 + 10, 0);
    EXPECT_EQ(qvFontGetData(-3, 0, 0, kGlyf, glyf.data(), static_cast<int32_t>(glyf.size())), 269356u);
}

TEST_F(FontData, TagZeroIsTheWholeFontFile) {
    const auto file = readFile("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf");
    ASSERT_EQ(file.size(), 319508u);
    EXPECT_EQ(qvFontGetData(7, 0, 0, 0, nullptr, 0), 319508u);
    std::vector<uint8_t> buf(file.size());
    ASSERT_EQ(qvFontGetData(2, 0, 0, 0, buf.data(), static_cast<int32_t>(buf.size())), 319508u);
    EXPECT_EQ(buf, file);
}

TEST_F(FontData, TooSmallABufferGetsTheSizeAndNothingCopied) {
    for (int32_t capacity : {53, 0, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buf(64, 0xEE);
        EXPECT_EQ(qvFontGetData(0, 0, 0, kHead, buf.data(), capacity), 54u);
        EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xEE));
    }
}

TEST_F(FontData, MissingTablesAreAnError) {
    EXPECT_EQ(qvFontGetData(0, 0, 0, kVhea, nullptr, 0), QV_FONT_DATA_ERROR);
    EXPECT_EQ(qvFontGetData(0, 0, 0, qvFontTableTag('Z', 'Z', 'Z', 'Z'), nullptr, 0), QV_FONT_DATA_ERROR);
    // The CJK slot has vertical metrics.
    EXPECT_NE(qvFontGetData(1, 0, 0, kVhea, nullptr, 0), QV_FONT_DATA_ERROR);
}

}  // namespace
