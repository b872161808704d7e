// ctest-labels: pdfimport
#include "VeziDova/import/pdf/PDFToUnicode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Copying into an ordered map lets a whole table be compared with a literal and prints a failure
// in code order.
std::map<uint32_t, std::string> entries(const PDFCodeTextMap& m) { return {m.codes.begin(), m.codes.end()}; }

// The span owns nothing, so the string behind it must outlive the call that reads it.
std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(PDFToUnicode, HexTokens) {
    // Only digits inside a closed pair of angle brackets count: the square brackets and the x are
    // passed over, and the last "<" yields no token.
    EXPECT_EQ(pdfCMapHexTokens("<01> [<0041> <42>] x <"), (std::vector<std::string_view>{"01", "0041", "42"}));
    EXPECT_EQ(*pdfCMapHexCode("<00ff>"), 255);
    // An opening bracket is dropped and a minus sign is honoured, so hex 10 comes out as -16.
    EXPECT_EQ(*pdfCMapHexCode("[-10"), -16);
    EXPECT_FALSE(pdfCMapHexCode("<>"));
    EXPECT_FALSE(pdfCMapHexCode("0x1"));
    EXPECT_FALSE(pdfCMapHexCode("FFFFFFFFFFFFFFFFF"));
    // The result is a signed 64-bit number: this is the largest that fits, and one more gives no
    // value instead of wrapping round to a negative.
    EXPECT_EQ(*pdfCMapHexCode("7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_FALSE(pdfCMapHexCode("8000000000000000"));
    EXPECT_EQ(*pdfCMapHexText("00410042"), "AB");
    // Digits are read in fours as UTF-16, and two halves join: (D835 - D800) * 400 + 10000 is
    // 1D400 in hex.
    EXPECT_EQ(*pdfCMapHexText("D835DC00"), "\U0001D400");
    EXPECT_EQ(*pdfCMapHexText("41"), "A");
    EXPECT_EQ(*pdfCMapHexText("004142"), "AB");  // a last chunk of two digits
    // A half without its partner becomes the replacement character, whereas the malformed digits
    // below give no value at all.
    EXPECT_EQ(*pdfCMapHexText("D835"), "\uFFFD");
    EXPECT_FALSE(pdfCMapHexText("041"));
    EXPECT_FALSE(pdfCMapHexText("00G1"));
    // No digits is a failure here, although a bfchar entry with an empty destination still gets an
    // entry, with empty text, in the Sections cases.
    EXPECT_FALSE(pdfCMapHexText(""));
}

TEST(PDFToUnicode, Sections) {
    const struct {
        const char* what;
        std::string cmap;
        // The whole table is compared, so a surplus entry fails too. A code with empty text
        // differs from a code that is absent.
        std::map<uint32_t, std::string> want;
    } cases[] = {
        {"bfchar", "2 beginbfchar\n<01> <0041>\n<02> <00660069>\nendbfchar", {{1, "A"}, {2, "fi"}}},
        {"two pairs on a line", "1 beginbfchar\r\n<01> <0041> <02> <0042>\r\nendbfchar", {{1, "A"}}},
        {"reversed range", "1 beginbfrange\n<7E> <20> <0020>\nendbfrange", {}},
        {"array shorter than the range", "1 beginbfrange\n<0001> <0003> [<0041> <0042>]\nendbfrange",
         {{1, "A"}, {2, "B"}}},
        {"surrogate destination in a range", "beginbfrange\n<0001> <0002> <D835DC00>\nendbfrange",
         {{1, "\U0001D400"}, {2, "\U0001D401"}}},
        {"range of two-character destinations", "beginbfrange\n<01> <02> <00660069>\nendbfrange",
         {{1, "fi"}, {2, "fj"}}},
        {"spaces inside numbers", "beginbfchar\n<24>< 0020 >\n< 4 1 > <00\t41>\nendbfchar", {{0x24, " "}, {0x41, "A"}}},
        {"array over several lines", "beginbfrange\n<01> <03> [<0061>\n<0062>\n  <0063> ]\n<04> <04> <0064>\nendbfrange",
         {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
        {"unclosed array ends at the section's end",
         "beginbfrange\n<01> <03> [<0061>\n<0062>\nendbfrange\nbeginbfchar\n<05> <0065>\nendbfchar",
         {{1, "a"}, {2, "b"}, {5, "e"}}},
        {"empty destinations give no characters", "beginbfchar\n<01> <>\n<02> <0041>\nendbfchar",
         {{1, ""}, {2, "A"}}},
        {"empty destination in an array", "beginbfrange\n<01> <02> [<> <0042>]\nendbfrange", {{1, ""}, {2, "B"}}},
        {"surrogate destination in bfchar", "beginbfchar\n<0001> <D835DC00>\nendbfchar", {{1, "\U0001D400"}}},
        {"odd destination", "beginbfchar\n<01> <041>\nendbfchar", {}},
        {"outside sections", "<01> <0041>\n1 begincodespacerange\n<00> <FF>\nendcodespacerange", {}},
        {"unterminated section", "beginbfchar\n  <05> <0045>  \u2028<06> <0046>", {{5, "E"}, {6, "F"}}},
        {"later entry wins", "beginbfchar\n<05> <0045>\nendbfchar\nbeginbfchar\n<0005> <0046>\nendbfchar",
         {{5, "F"}}},
        {"range then chars", "beginbfrange\n<41> <42> <0061>\nendbfrange\nbeginbfchar\n<43> <0063>\nendbfchar",
         {{0x41, "a"}, {0x42, "b"}, {0x43, "c"}}},
        // Windows printing writes the whole CMap on one line.
        {"a whole CMap on one line",
         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(UCS) /Supplement 0 >> def 1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0003> "
         "<0020> <0024> <0041> endbfchar 1 beginbfrange <0030> <0031> <0061> endbfrange 1 beginbfrange <0040> "
         "<0041> [<0078> <00660069>] endbfrange endcmap CMapName currentdict /CMap defineresource pop end end",
         {{3, " "}, {0x24, "A"}, {0x30, "a"}, {0x31, "b"}, {0x40, "x"}, {0x41, "fi"}}},
        {"a section opened amid a line",
         "1 beginbfchar <01> <0041>\n<02>\t<0042> endbfchar 1 beginbfchar <03> <0043>",
         {{1, "A"}, {2, "B"}, {3, "C"}}},
    };
    // In the range cases the last character of the destination counts up with the code: from "fi"
    // at 1 follows "fj" at 2, and from U+1D400 follows U+1D401.
    for (const auto& c : cases) EXPECT_EQ(entries(parseToUnicodeCMap(c.cmap)), c.want) << c.what;

    // Both ends belong to the range: 7E - 20 + 1 in hex is 95 codes, and the last one lands on 20
    // + 5E = 7E, the tilde.
    const PDFCodeTextMap ascii = parseToUnicodeCMap("1 beginbfrange\n<20> <7E> <0020>\nendbfrange");
    ASSERT_EQ(ascii.codes.size(), 95u);
    EXPECT_EQ(*ascii.find(0x7E), "~");
}

// A range's codes beyond what a string can hold are not entered one by one;
// the table still counts as filled when they would have been.
TEST(PDFToUnicode, HugeRangesStayLinear) {
    const PDFCodeTextMap huge =
        parseToUnicodeCMap("beginbfrange\n<0000> <3FFFFFFFFFFFFFFF> <0041>\n<FFFFFF00> <FFFFFFFF> <0041>\nendbfrange");
    // 65536 less 2048 leaves 63488 entries, so the second range, which starts above FFFF, adds
    // none.
    EXPECT_EQ(huge.codes.size(), 65536u - 0x800u);  // the surrogate block is skipped
    EXPECT_EQ(*huge.find(0), "A");
    const PDFCodeTextMap beyond = parseToUnicodeCMap("beginbfrange\n<10000> <10005> <0041>\nendbfrange");
    EXPECT_TRUE(beyond.codes.empty());
    // The two kinds of emptiness differ on purpose: no code is stored, yet the table reports
    // itself filled. Decoding treats an empty table as no table, so the distinction decides how a
    // font's bytes are read.
    EXPECT_FALSE(beyond.empty());
    // The destination is one past the last Unicode code point, 10FFFF, so these codes would not
    // have given text and the table stays empty.
    const PDFCodeTextMap nothing = parseToUnicodeCMap("beginbfrange\n<10000> <10005> <110000>\nendbfrange");
    EXPECT_TRUE(nothing.empty());
}

TEST(PDFToUnicode, DecodingShownStrings) {
    PDFFontTables t;
    auto two = std::make_shared<PDFCodeTextMap>();
    two->set(0x0041, "A");
    t.fontUnicodeMaps["T"] = two;
    // Being listed here makes unknown codes drop out as pairs: 12 34 00 41 loses its first two
    // bytes and still reads "A". The one-byte font below falls back to single bytes instead.
    t.fontTwoByte.insert("T");
    auto one = std::make_shared<PDFCodeTextMap>();
    one->set(0x41, "A");
    one->set(0x42, "B");
    t.fontUnicodeMaps["O"] = one;
    t.fontUnicodeMaps["E"] = std::make_shared<PDFCodeTextMap>();
    t.fontTwoByteWithoutToUnicode.insert("I");
    t.fontPredefinedCMap["U"] = PDFPredefinedCMap::utf8;
    // The predefined encodings need no map of their own. In Shift JIS 7F cannot end a pair, so 81
    // 7F is dropped whole and the 41 after it still reads "A".
    t.fontPredefinedCMap["S"] = PDFPredefinedCMap::shiftJIS;
    // A math font whose code 0 is a symbol, and a table that maps a code to
    // a control character.
    auto symbols = std::make_shared<PDFCodeTextMap>();
    // Keys are plain numbers, so the pair 00 78 would equal the code of "x" and swallow the minus
    // sign. A mapping for code 0 has to stop that pairing, while a font without one reads 00 41 as
    // "A".
    symbols->set(0x00, "\u2212");
    symbols->set(0x78, "x");
    t.fontUnicodeMaps["M"] = symbols;
    auto controls = std::make_shared<PDFCodeTextMap>();
    // The explicit length keeps the zero byte, since a bare literal would end before it and map
    // the code to empty text.
    controls->set(0x41, std::string("\x00", 1));
    // Control characters are removed from mapped text one at a time: this entry keeps its "B" and
    // loses the escape, and the entry above vanishes, so "AB" decodes to "B".
    controls->set(0x42, "B\x1B");
    t.fontUnicodeMaps["C"] = controls;

    const struct {
        const char* font;
        std::string bytes;
        // No value means that nothing was decoded, which is not the same as empty text: an empty
        // string gives no value in a font without tables but "" under the predefined UTF-8
        // encoding.
        std::optional<std::string> want;
    } cases[] = {
        {"T", std::string("\x00\x41", 2), "A"},
        {"O", std::string("\x00\x41", 2), "A"},  // the pair is tried first, also in a one-byte font
        {"T", "\x12\x34\x00", std::nullopt},     // unknown pair and a lone last byte dropped
        {"T", std::string("\x12\x34\x00\x41", 4), "A"},
        {"O", "AB\xE9", "AB\u00E9"},
        {"O", "", std::nullopt},
        {"E", "\xE9", "\u00E9"},  // an empty table counts as none
        {"none", "\xE9", "\u00E9"},
        {"none", "", std::nullopt},
        {"I", "\x00\x41", std::nullopt},
        {"U", "", ""},
        {"U", "\xE2\x91\xA0", "\u2460"},
        {"S", "\x87\x40", "\u2460"},
        {"S", "\x81\x7F\x41", "A"},
        {"M", std::string("\x00x", 2), "\u2212x"},  // the symbol at code 0 is no first half of a pair
        {"M", std::string("x\x00", 2), "x\u2212"},
        {"none", "\x01" "A\x85\x7F", "A"},          // codes no table maps never become control characters
        {"none", "\x19", std::nullopt},
        {"O", "A\x19" "B", "AB"},
        {"C", "AB", "B"},
    };
    // In a font without tables a byte stands for the character of its own value, so E9 reads as é,
    // but 01, 7F and 85 are controls and are left out.
    for (const auto& c : cases) {
        const auto got = decodePDFTextString(bytesOf(c.bytes), c.font, t);
        EXPECT_EQ(got, c.want) << c.font << " " << c.bytes;
    }
}

}  // namespace
