// ctest-labels: pdfimport
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/PostScriptNames.h"
#include "base/Dispatch.h"
#include "base/Utf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A page whose Font resources name F1 → object 4, F2 → object 5 and so on,
// over the font objects given.
std::shared_ptr<PDFDocument2> fontDoc(const std::vector<std::string>& fonts,
                                      const std::vector<std::pair<std::string, std::string>>& streams = {}) {
    std::string entries = "/MediaBox [0 0 612 792] /Resources << /Font << ";
    const size_t first = 4 + streams.size();
    for (size_t k = 0; k < fonts.size(); ++k)
        entries += "/F" + std::to_string(k + 1) + " " + std::to_string(first + k) + " 0 R ";
    entries += ">> >>";
    return pdfContentFixture(entries, streams, fonts);
}

PDFFontTables load(const std::shared_ptr<PDFDocument2>& doc) {
    const PDFDict page = doc->pages().at(0);
    const PDFObj resources = doc->resolve(page.get("Resources"));
    return loadPDFFont(*doc, *resources.dictionary());
}

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string text(const PDFFontTables& t, std::string_view bytes, const std::string& font = "F1") {
    return decodePDFTextString(bytesOf(bytes), font, t).value_or("<none>");
}

const PDFCodeTextMap& unicodeMap(const PDFFontTables& t, const std::string& font = "F1") {
    return *t.fontUnicodeMaps.at(font);
}

TEST(PDFFont, EncodingSourcesInOrder) {
    auto doc = fontDoc({
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Subtype /Type1 /Encoding << /Differences [39 /quotesingle /grave 96 /A 120 /a /g7 /b] >> >>",
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-H >>",
        "<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H >>",
        "<< /Subtype /Type0 /Encoding /90ms-RKSJ-H >>",
        "<< /Subtype /Type1 /Encoding /MacRomanEncoding >>",
        "<< /Subtype /Type1 /Encoding /StandardEncoding >>",
        "(not a font)",
    });
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    // WinAnsi: the Euro at 0x80, the bullet at 0x7F and at the unassigned
    // 0x81, ASCII as itself, control codes unmapped.
    const auto& win = unicodeMap(t, "F1");
    EXPECT_EQ(*win.find(0x80), "\u20AC");
    EXPECT_EQ(*win.find(0x81), "\u2022");
    EXPECT_EQ(*win.find(0x41), "A");
    EXPECT_EQ(win.find(0x1F), nullptr);
    EXPECT_EQ(*win.find(0x7F), "\u2022");
    // Differences over ASCII; an unknown name still advances the code.
    const auto& diff = unicodeMap(t, "F2");
    EXPECT_EQ(*diff.find(39), "'");
    EXPECT_EQ(*diff.find(40), "`");
    EXPECT_EQ(*diff.find(96), "A");
    EXPECT_EQ(*diff.find(120), "a");
    EXPECT_EQ(*diff.find(121), "y");  // g7 is unknown: the ASCII entry stays
    EXPECT_EQ(*diff.find(122), "b");
    EXPECT_EQ(*diff.find(65), "A");
    // Identity without a table: two-byte, no text.
    EXPECT_TRUE(t.fontTwoByte.count("F3"));
    EXPECT_TRUE(t.fontTwoByteWithoutToUnicode.count("F3"));
    EXPECT_EQ(t.fontBaseFontName.at("F3"), "Mincho");
    EXPECT_EQ(text(t, "\x00\x41", "F3"), "<none>");
    EXPECT_EQ(t.fontPredefinedCMap.at("F4"), PDFPredefinedCMap::utf16BE);
    EXPECT_EQ(t.fontPredefinedCMap.at("F5"), PDFPredefinedCMap::shiftJIS);
    EXPECT_EQ(text(t, "\x87\x40", "F5"), "\u2460");
    EXPECT_FALSE(t.fontTwoByteWithoutToUnicode.count("F4"));
    EXPECT_EQ(*unicodeMap(t, "F6").find(0xDB), "\u20AC");
    EXPECT_EQ(*unicodeMap(t, "F6").find(0xF0), "\uF8FF");
    // A name no rule knows: bytes decode one per character.
    EXPECT_FALSE(t.fontUnicodeMaps.count("F7"));
    EXPECT_EQ(text(t, "\xE9", "F7"), "\u00E9");
    // A value that is no dictionary gives no entry in any table.
    EXPECT_FALSE(t.fontStyle.count("F8"));
    EXPECT_FALSE(t.fontIsMono.count("F8"));
    EXPECT_TRUE(t.fontStyle.count("F7"));
}

// The standard Symbol font, named and not embedded, without an Encoding of
// its own (as groff's equations and gnuplot's Greek set it): its codes read
// as the font's own encoding gives them, not as Latin letters. An Encoding
// the page names, an embedded program and the other standard fonts keep
// their own readings.
TEST(PDFFont, StandardSymbolFontReadsItsOwnEncoding) {
    auto doc = fontDoc({
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Symbol,Bold >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [97 /beta] >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /FontFile3 9 0 R >> >>",
    });
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    const struct {
        const char* font;
        const char* bytes;
        const char* want;
    } cases[] = {
        {"F1", "a", "\u03B1"},
        {"F1", "\xC7 \xC8", "\u2229 \u222A"},
        {"F1", "\xA3\xD6S", "\u2264\u221A\u03A3"},
        {"F1", "x=1", "\u03BE=1"},
        {"F1", "\xE6", "\uF8EB"},  // a piece of a tall parenthesis, filed where poppler files it
        {"F2", "DW", "\u2206\u2126"},
        {"F3", "a\xC7", "a\u00C7"},
        {"F4", "ab", "ab"},
        {"F5", "ab", "\u03B2\u03B2"},  // Differences over the font's own encoding
        {"F6", "a", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(t, c.bytes, c.font), c.want) << c.font << " " << c.bytes;
}

TEST(PDFFont, GlyphNames) {
    const struct {
        const char* name;
        const char* want;  // nullptr: no text
    } cases[] = {
        {"uni00E9", "\u00E9"}, {"uni00e9", "\u00E9"}, {"uni00E", nullptr}, {"uniD800", nullptr}, {"x", "x"},
        {"7", nullptr},        {"seven", "7"},        {"hyphen", "-"},     {"fi", "\uFB01"},    {"minus", "\u2212"},
        {"macron", "\u00AF"},  {"mu", "\u00B5"},      {"periodcentered", "\u00B7"}, {"ydieresis", "\u00FF"},
        {"exclamdown", "\u00A1"}, {"Ydieresis", "\u0178"}, {"space", " "}, {"asciitilde", "~"},
        {"g12", nullptr},      {"a1", nullptr},       {"", nullptr},
        // Greek and the symbols of TeX's math fonts, named as the glyph list
        // or the fonts themselves name them.
        {"Alpha", "\u0391"},   {"pi", "\u03C0"},      {"sigma1", "\u03C2"}, {"approxequal", "\u2248"},
        {"multiply", "\u00D7"}, {"similar", "\u223C"}, {"lessequal", "\u2264"}, {"radical", "\u221A"},
        {"arrowright", "\u2192"}, {"integraldisplay", "\u222B"}, {"summationtext", "\u2211"},
        {"epsilon1", "\u03F5"}, {"element", "\u2208"}, {"infinity", "\u221E"}, {"Pi", "\u03A0"},
        {"guilsinglleft", "\u2039"}, {"guilsinglright", "\u203A"}, {"fraction", "\u2044"},
    };
    for (const auto& c : cases) {
        const auto got = pdfGlyphNameToText(c.name);
        if (c.want) {
            EXPECT_EQ(got.value_or("<none>"), c.want) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
        }
    }
}

// Every glyph name of the standard Latin character set (the first 228
// standard strings of a CFF program, which the standard, WinAnsi and Mac
// encodings name their codes with) reads as one character.
TEST(PDFFont, EveryStandardLatinGlyphNameHasItsCharacter) {
    for (uint32_t sid = 1; sid <= 228; ++sid) {
        const std::string name(*PostScriptNames::cffStandardString(sid));
        const auto got = pdfGlyphNameToText(name);
        if (!got) {
            ADD_FAILURE() << name << " reads as no character";
            continue;
        }
        EXPECT_EQ(base::utf8Step(*got, 0).length, got->size()) << name;
    }
}

// The clear-text part of a TeX math font as pdfTeX embeds it, cut short.
constexpr std::string_view kMathItalicClearText =
    "%!PS-AdobeFont-1.0: CMMI10 003.002\n/FontInfo 10 dict dup begin\n/Weight (Medium) readonly def\n"
    "end readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /A put\ndup 58 /period put\ndup 25 /pi put\ndup 0 /Gamma put\nreadonly def\n"
    "currentdict end\ncurrentfile eexec\n";

TEST(PDFFont, Type1BuiltInEncoding) {
    const std::string math(kMathItalicClearText);
    const std::string pfb = std::string("\x80\x01\x00\x10\x00\x00", 6) + math;
    const std::string afterEexec = "/Encoding StandardEncoding def\ncurrentfile eexec\ndup 33 /exclam put\n";
    const std::string standard = "%!FontType1\n/FontName /Times def\n/Encoding StandardEncoding def\neexec";
    const size_t beforeGamma = math.find("dup 0 /Gamma");
    const struct {
        const char* what;
        std::string program;
        std::optional<int64_t> clearTextLength;
        std::map<uint32_t, std::string> want;
    } cases[] = {
        {"own array", math, std::nullopt, {{0, "Gamma"}, {25, "pi"}, {58, "period"}, {65, "A"}}},
        {"PFB segments", pfb, std::nullopt, {{0, "Gamma"}, {25, "pi"}, {58, "period"}, {65, "A"}}},
        {"Length1 ends the clear text", math, int64_t(beforeGamma), {{25, "pi"}, {58, "period"}, {65, "A"}}},
        {"standard encoding", standard, std::nullopt, {}},
        {"nothing read past eexec", afterEexec, std::nullopt, {}},
        {"codes beyond a byte", "/Encoding 256 array dup 300 /a put dup 7 /b put def", std::nullopt, {{7, "b"}}},
        {"no encoding", "%!PS-AdobeFont-1.0\n", std::nullopt, {}},
        {"cut inside an entry", "/Encoding 256 array dup 65 /A", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto got = pdfType1BuiltInEncoding(
            {reinterpret_cast<const uint8_t*>(c.program.data()), c.program.size()}, c.clearTextLength);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(PDFFont, StyleAndNames) {
    EXPECT_EQ(stripPDFSubsetPrefix("ABCDEF+Arial-BoldMT").value_or(""), "Arial BoldMT");
    EXPECT_EQ(stripPDFSubsetPrefix(" Times,Italic ").value_or(""), "Times Italic");
    EXPECT_EQ(stripPDFSubsetPrefix("abcdef+Arial").value_or(""), "abcdef+Arial");
    EXPECT_FALSE(stripPDFSubsetPrefix("  "));

    const struct {
        const char* name;
        std::optional<int64_t> flags;
        std::optional<double> italicAngle, stemV;
        bool bold, italic;
    } cases[] = {
        {"ABCDEF+Arial-BoldMT", {}, {}, {}, true, false},
        {"Times-Italic", {}, {}, {}, false, true},
        {"Helvetica", 0x40, {}, {}, false, true},
        {"Helvetica", 0x40000, {}, {}, true, false},
        {"Helvetica", {}, {}, 140, true, false},
        {"Helvetica", {}, {}, 139.9, false, false},
        {"Helvetica", {}, -12, {}, false, true},
        {"Helvetica", {}, -1, {}, false, false},
        {"Helvetica", {}, 1.0, {}, false, false},
        {"Demi Sans", {}, {}, {}, true, false},
        {"DemiSans", {}, {}, {}, false, false},
    };
    for (const auto& c : cases) {
        const PDFFontStyle s = resolvePDFFontStyle(c.name, c.flags, c.italicAngle, c.stemV);
        EXPECT_EQ(s.bold, c.bold) << c.name;
        EXPECT_EQ(s.italic, c.italic) << c.name;
    }
    // The looser name rule text showing falls back on.
    EXPECT_TRUE(pdfFontNameIsBold("DemiSans"));
    EXPECT_TRUE(pdfFontNameIsItalic("FooOblique"));
}

TEST(PDFFont, WidthsAndMonospace) {
    auto doc = fontDoc({
        "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /Widths [500 500 505] >>",
        "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /Widths [500 500] >>",
        "<< /Subtype /Type0 /BaseFont /X /DescendantFonts [9 0 R] >>",  // F6
        "<< /Subtype /TrueType /BaseFont /QOCRAB+Arial /FirstChar 32 /Widths [200 600 900] >>",
        "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /Widths [200 600 900] /FontDescriptor << /Flags 33 >> >>",
        "<< /Subtype /CIDFontType2 /W [1 [500 /n 600] 10 20 700 30 40 (x) 50 [800]] /DW 1000 >>",
        "<< /Subtype /TrueType /BaseFont /Courier /FontDescriptor << /Flags 32 >> >>",
    });
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    EXPECT_TRUE(t.fontIsMono.at("F1"));  // spread 5 within 0.02 × 500
    EXPECT_FALSE(t.fontIsMono.at("F2"));  // fewer than three widths
    EXPECT_TRUE(t.fontIsMono.at("F4"));  // the subset tag's letters spell OCR
    EXPECT_TRUE(t.fontIsMono.at("F5"));  // fixed-pitch flag
    EXPECT_TRUE(t.fontIsMono.at("F7"));  // the name wins over the flag
    const PDFCodeWidthMap& w = *t.fontWidthMaps.at("F3");
    std::vector<uint32_t> codes;
    for (const auto& [code, width] : w.codes) codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    // The name in the list is skipped but counted; a range without its
    // width ends the walk at the next element.
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(*w.find(3), 600);
    EXPECT_EQ(*w.find(15), 700);
}

// Ranges and codes the file gives beyond 0–65535 enter only the codes a
// string can hold, but the table they fill stays filled.
TEST(PDFFont, HugeCodeRangesFillOnlyReachableCodes) {
    auto doc = fontDoc({
        "<< /Subtype /Type0 /DescendantFonts [<< /W [0 4294967295 500 0 4611686018427387904 400] >>] >>",
        "<< /Subtype /Type0 /DescendantFonts [<< /W [70000 80000 500] >>] >>",
        "<< /Subtype /Type1 /FirstChar 65535 /Widths [1 2 3] /Encoding << /Differences [65535 /A /B /C] >> >>",
    });
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    const PDFCodeWidthMap& all = *t.fontWidthMaps.at("F1");
    EXPECT_EQ(all.codes.size(), 65536u);
    EXPECT_EQ(*all.find(65535), 400);
    const PDFCodeWidthMap& beyond = *t.fontWidthMaps.at("F2");
    EXPECT_TRUE(beyond.codes.empty());
    EXPECT_FALSE(beyond.empty());
    // A table that holds only unreachable codes still measures: 600 per unknown byte.
    const auto advance = pdfTextAdvanceWidth(bytesOf("a"), "a", "F2", t, {10, 0, 0, 1});
    ASSERT_TRUE(advance);
    EXPECT_DOUBLE_EQ(*advance, 6);
    EXPECT_EQ(*t.fontWidthMaps.at("F3")->find(65535), 1);
    EXPECT_EQ(t.fontWidthMaps.at("F3")->codes.size(), 1u);
    EXPECT_EQ(*unicodeMap(t, "F3").find(65535), "A");
}

TEST(PDFFont, AdvanceWidth) {
    PDFFontTables t;
    auto widths = std::make_shared<PDFCodeWidthMap>();
    for (int c = 0; c < 256; ++c) widths->set(c, 500);
    t.fontWidthMaps["F1"] = widths;
    auto sparse = std::make_shared<PDFCodeWidthMap>();
    sparse->set(0x41, 400);
    sparse->set(0x4142, 700);
    t.fontWidthMaps["F2"] = sparse;
    auto map = std::make_shared<PDFCodeTextMap>();
    map->set(0x0102, "x");
    t.fontUnicodeMaps["F2"] = map;

    const struct {
        const char* font;
        std::string bytes, text;
        PDFTextParameters p;
        std::optional<double> want;
    } cases[] = {
        {"F1", "a b", "a b", {10, 0, 0, 1}, 15},
        {"F1", "a b", "a b", {10, 1, 2, 0.5}, (15 + 2 * 1 + 2) * 0.5},
        {"F1", "", "", {10, 0, 0, 1}, std::nullopt},
        {"F3", "a", "a", {10, 0, 0, 1}, std::nullopt},
        {"F2", "C", "C", {10, 0, 0, 1}, 6},             // one-byte code without a width
        {"F2", "AB", "AB", {10, 0, 0, 1}, 7},           // the pair has a width
        {"F2", "\x01\x02", "x", {10, 0, 0, 1}, 10},      // in the text table, no width: 1000
        {"F2", std::string("\x01\x41", 2), "A", {10, 0, 0, 1}, 10},  // unknown pair: 600 + 400
        // Character spacing follows every code shown, however many letters
        // the codes read as: three codes of one letter take two gaps, one
        // code read as two letters (a ligature) none.
        {"F1", "e\xCC\x81", "e\xCC\x81", {10, 3, 0, 1}, 21},
        {"F1", "\x01", "fi", {10, 3, 0, 1}, 5},
    };
    for (const auto& c : cases) {
        const auto got = pdfTextAdvanceWidth(bytesOf(c.bytes), c.text, c.font, t, c.p);
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.font << " " << c.bytes;
        if (got && c.want) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.font << " " << c.bytes;
        }
    }
}

// A font used by every page is read once for the document, also when pages
// are converted on several threads at once.
TEST(PDFFont, FontObjectsAreReadOncePerDocument) {
    auto doc = fontDoc({"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 65 "
                        "/Widths [500] >>",
                        "<< /Subtype /Type1 /BaseFont /Times-Bold >>"});
    ASSERT_TRUE(doc);
    const PDFDict page = doc->pages().at(0);
    const PDFDict resources = *doc->resolve(page.get("Resources")).dictionary();
    std::vector<PDFFontTables> results(16);
    base::concurrentFor(results.size(), [&](size_t k) { results[k] = loadPDFFont(*doc, resources); });
    EXPECT_EQ(doc->fontCache().size(), 2u);
    for (const auto& r : results) {
        EXPECT_EQ(r.fontWidthMaps.at("F1"), results[0].fontWidthMaps.at("F1"));  // one shared table
        EXPECT_TRUE(r.fontStyle.at("F2").bold);
    }
}

EmbeddedFontImport::SfntTableList smallTrueTypeTables() {
    return {{"head", std::vector<uint8_t>(54, 1)},
            {"maxp", {0, 0, 0x50, 0, 0, 3}},
            {"name", {0, 0, 0, 0, 0, 6}}};
}

TEST(PDFFont, EmbeddedProgramComesFromTheDescendantsDescriptor) {
    const auto font = EmbeddedFontImport::assembleSfnt(std::vector<uint8_t>{0, 1, 0, 0}, smallTrueTypeTables());
    ASSERT_TRUE(font);
    const std::string program(font->begin(), font->end());
    auto doc = fontDoc({"<< /Subtype /Type0 /DescendantFonts [<< /FontDescriptor << /FontFile2 4 0 R >> >>] >>",
                        "<< /Subtype /TrueType /FontDescriptor << /FontFile 4 0 R >> >>",
                        "<< /Subtype /TrueType /FontDescriptor << /FontFile2 4 0 R >> >>"},
                       {{"", program}});
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    ASSERT_TRUE(t.fontEmbeddedFont.count("F1"));
    EXPECT_EQ(t.fontEmbeddedFont.at("F1")->numGlyphs, 3);
    EXPECT_EQ(t.fontEmbeddedFont.at("F1")->contentId, EmbeddedFontImport::makeContentId(*font));
    EXPECT_FALSE(t.fontEmbeddedFont.count("F2"));  // Type 1 programs are not read
    EXPECT_EQ(t.fontEmbeddedFont.at("F3")->contentId, t.fontEmbeddedFont.at("F1")->contentId);
}

// A symbol font's codes as TeX and symbol TrueType fonts leave them: no
// Encoding, no ToUnicode map. The program's own encoding names the Type 1
// symbols; a code whose glyph has no name keeps that glyph through a
// private-use character the rebuilt face maps to it.
TEST(PDFFont, SymbolCodesWithoutUnicode) {
    // A Windows symbol `cmap` (format 4): code 1 → glyph 1, code 0x41 → glyph 2.
    std::vector<uint8_t> cmap = {0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 12};
    const std::vector<uint16_t> subtable = {4, 40, 0, 6, 4, 1, 2,          // format, length, language, segments
                                            0xF001, 0xF041, 0xFFFF, 0,     // end codes, pad
                                            0xF001, 0xF041, 0xFFFF,        // start codes
                                            0x1000, 0x0FC1, 1, 0, 0, 0};   // deltas, range offsets
    for (uint16_t v : subtable) cmap.insert(cmap.end(), {uint8_t(v >> 8), uint8_t(v)});
    auto tables = smallTrueTypeTables();
    tables.push_back({"cmap", cmap});
    const auto font = EmbeddedFontImport::assembleSfnt(std::vector<uint8_t>{0, 1, 0, 0}, tables);
    ASSERT_TRUE(font);
    const std::string program(font->begin(), font->end());
    const std::string type1 = std::string(kMathItalicClearText) + "binary part";
    auto doc = fontDoc({"<< /Subtype /TrueType /FontDescriptor << /FontFile2 4 0 R >> >>",
                        "<< /Subtype /Type1 /FontDescriptor << /FontFile 5 0 R >> >>",
                        "<< /Subtype /Type1 /Encoding << /Differences [66 /pi] >> "
                        "/FontDescriptor << /FontFile 5 0 R >> >>"},
                       {{"", program}, {"/Length1 " + std::to_string(kMathItalicClearText.size()), type1}});
    ASSERT_TRUE(doc);
    const PDFFontTables t = load(doc);
    std::string pua;
    base::appendUtf8(pua, kPDFUnmappedGlyphBase + 1);
    EXPECT_EQ(text(t, "\x01" "A", "F1"), pua + "A");
    EXPECT_EQ(text(t, "\x02" "A", "F1"), "A");  // no glyph: left out
    ASSERT_TRUE(t.fontEmbeddedFont.count("F1"));
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(t.fontEmbeddedFont.at("F1")->data);
    ASSERT_TRUE(glyphs);
    EXPECT_EQ(glyphs->count(kPDFUnmappedGlyphBase + 1) ? glyphs->at(kPDFUnmappedGlyphBase + 1) : 0, 1);

    EXPECT_EQ(text(t, std::string("\x00\x19:A", 4), "F2"), "\u0393\u03C0.A");
    // Differences without a BaseEncoding apply to the program's encoding.
    EXPECT_EQ(text(t, std::string("\x00\x19:B", 4), "F3"), "\u0393\u03C0.\u03C0");
}

}  // namespace

// A code table answers as a plain map of its writes would, before and after
// it holds enough codes to change its layout, whatever the write order.
TEST(PDFCodeTable, AnswersAsAMapOfItsWrites) {
    struct Case {
        const char* name;
        size_t writes;
        uint32_t codeSpan;
        size_t reserved;  // announced before the writes
    };
    const std::vector<Case> cases = {
        {"few codes", 300, 1000, 0},
        {"past the switch", 3 * PDFCodeTable<std::string>::kSlotsFrom, 65536, 0},
        {"every code, repeated", 140'000, 65536, 0},
        {"room announced for many, few written", 50, 65536, 65536},
    };
    for (const Case& c : cases) {
        PDFCodeTextMap table;
        std::map<uint32_t, std::string> expected;
        table.codes.reserve(c.reserved);
        uint32_t state = 12345;
        for (size_t k = 0; k < c.writes; ++k) {
            state = state * 1103515245u + 12345u;
            const uint32_t code = (state >> 8) % c.codeSpan;
            const std::string text = std::to_string(k);
            table.set(code, text);
            expected[code] = text;
        }
        table.set(70000, "beyond");
        EXPECT_EQ(table.codes.size(), expected.size()) << c.name;
        EXPECT_EQ((std::map<uint32_t, std::string>(table.codes.begin(), table.codes.end())), expected) << c.name;
        size_t found = 0;
        for (uint32_t code = 0; code <= 65536; ++code) {
            const std::string* text = table.find(code);
            const auto it = expected.find(code);
            ASSERT_EQ(text != nullptr, it != expected.end()) << c.name << " " << code;
            if (text) {
                EXPECT_EQ(*text, it->second) << c.name << " " << code;
                ++found;
            }
        }
        EXPECT_EQ(found, expected.size()) << c.name;
        EXPECT_TRUE(table.filledBeyond) << c.name;
    }
}
