// ctest-labels: pdfimport text
// ctest-tools: orv-convert
// The characters and glyphs of simple fonts as a reader of the PDF finds
// them, on small files made here and read beside pdftotext: TeX symbols named
// only by a bare CFF program's own encoding, ToUnicode maps written with
// spaces inside their numbers, destinations beyond the basic plane and arrays
// over several lines, glyph names made of parts, TrueType fonts that reach
// their glyphs through glyph names and the Unicode subtable, and the standard
// symbol fonts that the PDF does not embed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFGlyphNames.h"
#include "VeziDova/import/pdf/PDFJoinedForms.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// symbols.cff: a bare CFF program with an encoding of its own, eight glyphs
// named and placed as TeX's symbol font has them; em256.cff one in units of
// 1/256 of the em. sans.ttf: a TrueType font
// with a Unicode and a Macintosh subtable, whose glyphs for ä ö ü ß and for
// the Mac Roman characters at the same codes (‰ ˆ ¸ ﬂ) are different ones;
// symbol.ttf: the same with a Windows symbol subtable that has the Mac Roman
// glyphs at U+F000 and the codes.
const char* kFontScript = R"PY(
import io, os, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_6

out = sys.argv[1]

enc = {0x12: "reflexsubset", 0x14: "lessequal", 0x21: "arrowright", 0x38: "universal", 0x39: "existential",
       0x3B: "emptyset", 0x5B: "union", 0x5C: "intersection"}
names = [".notdef"] + list(enc.values())
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
css = {}
for i, nm in enumerate(names):
    pen = T2CharStringPen(600, None)
    pen.moveTo((50, 0)); pen.lineTo((550, 0)); pen.lineTo((300, 300 + 40 * i)); pen.closePath()
    css[nm] = pen.getCharString()
fb.setupCFF("FixtureSY10", {"FullName": "Fixture SY10"}, css, {})
top = fb.font["CFF "].cff.topDictIndex[0]
e = [".notdef"] * 256
for code, nm in enc.items(): e[code] = nm
top.Encoding = e
fb.setupHorizontalMetrics({nm: (600, 50) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "FixtureSY10", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
buf = io.BytesIO()
fb.font["CFF "].cff.compile(buf, fb.font)
open(os.path.join(out, "symbols.cff"), "wb").write(buf.getvalue())

# em256.cff: a bare CFF program in units of 1/256 of the em (its FontMatrix
# says so), as converters of TrueType outlines write them: A is a block 200
# units (0.78 em) high.
fb = FontBuilder(256, isTTF=False)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({})
pen = T2CharStringPen(256, None)
pen.moveTo((20, 0)); pen.lineTo((236, 0)); pen.lineTo((236, 200)); pen.lineTo((20, 200)); pen.closePath()
css = {".notdef": T2CharStringPen(256, None).getCharString(), "A": pen.getCharString()}
fb.setupCFF("FixtureEm256", {"FullName": "Fixture Em256"}, css, {})
e = [".notdef"] * 256
e[0x41] = "A"
fb.font["CFF "].cff.topDictIndex[0].Encoding = e
fb.setupHorizontalMetrics({".notdef": (256, 0), "A": (256, 20)})
fb.setupHorizontalHeader(ascent=220, descent=-30)
fb.setupNameTable({"familyName": "FixtureEm256", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
buf = io.BytesIO()
fb.font["CFF "].cff.compile(buf, fb.font)
open(os.path.join(out, "em256.cff"), "wb").write(buf.getvalue())

letters = {"A": 0x41, "adieresis": 0xE4, "odieresis": 0xF6, "udieresis": 0xFC, "germandbls": 0xDF,
           "perthousand": 0x2030, "circumflex": 0x2C6, "cedilla": 0xB8, "fl": 0xFB02}
names = [".notdef"] + list(letters)
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({u: nm for nm, u in letters.items()})
glyphs = {}
for i, nm in enumerate(names):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((450, 0)); pen.lineTo((250, 100 + 60 * i)); pen.closePath()
    glyphs[nm] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (500, 50) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "FixtureSans", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
mac = cmap_format_6(6)
mac.platformID, mac.platEncID, mac.language = 1, 0, 0
byChar = {chr(u): nm for nm, u in letters.items()}
mac.cmap = {c: byChar[bytes([c]).decode("mac_roman")] for c in range(256)
            if bytes([c]).decode("mac_roman") in byChar}
fb.font["cmap"].tables.append(mac)
fb.font.save(os.path.join(out, "sans.ttf"))
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
sym = cmap_format_4(4)
sym.platformID, sym.platEncID, sym.language = 3, 0, 0
sym.cmap = {0xF000 + c: nm for c, nm in mac.cmap.items()}
fb.font["cmap"].tables.append(sym)
fb.font.save(os.path.join(out, "symbol.ttf"))

# glyphs.ttf: a font whose codes are its glyph ids, reached only through a
# Windows symbol subtable and named nowhere; every glyph draws.
names = [".notdef"] + ["g%d" % i for i in range(1, 0x30)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
glyphs = {}
for i, nm in enumerate(names):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((450, 0)); pen.lineTo((250, 600)); pen.closePath()
    glyphs[nm] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (500, 50) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "FixtureGlyphs", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost(keepGlyphNames=False)
sym = cmap_format_4(4)
sym.platformID, sym.platEncID, sym.language = 3, 0, 0
sym.cmap = {0xF000 + i: nm for i, nm in enumerate(names) if i}
fb.font["cmap"].tables = [sym]
fb.font.save(os.path.join(out, "glyphs.ttf"))

# signs.ttf: letters (codes 1 to 3) and two signs as a chart sets them, a
# sign of no advance (code 0x21) and a narrow one of a tenth of an em (0x28), reached
# only through a Windows symbol subtable.
names = [".notdef", "A", "B", "ra", "sign", "paren"]
advances = {".notdef": 500, "A": 500, "B": 500, "ra": 500, "sign": 0, "paren": 100}
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
glyphs = {}
for nm in names:
    left, right = (20, 80) if nm == "paren" else (50, 450)
    pen = TTGlyphPen(None)
    pen.moveTo((left, 0)); pen.lineTo((right, 0)); pen.lineTo(((left + right) // 2, 600)); pen.closePath()
    glyphs[nm] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (advances[nm], 50) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "FixtureSigns", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost(keepGlyphNames=False)
sym = cmap_format_4(4)
sym.platformID, sym.platEncID, sym.language = 3, 0, 0
sym.cmap = {0xF001: "A", 0xF002: "B", 0xF003: "ra", 0xF021: "sign", 0xF028: "paren"}
fb.font["cmap"].tables = [sym]
fb.font.save(os.path.join(out, "signs.ttf"))
print("ok")
)PY";

// Glyph ids of sans.ttf, in the order the script gives them.
constexpr uint16_t kGlyphA = 1, kGlyphAdieresis = 2, kGlyphOdieresis = 3, kGlyphUdieresis = 4, kGlyphGermandbls = 5,
                   kGlyphPerthousand = 6;

const std::map<std::string, std::string>& fixtureFonts() {
    static const std::map<std::string, std::string> fonts = [] {
        std::map<std::string, std::string> out;
        if (fonttest::pythonWithFontTools().empty()) return out;
        testsupport::ScratchDir dir("fonttext");
        const auto r = fonttest::runPython(dir, "fonts.py", kFontScript, {dir.path().string()});
        if (r.exitCode != 0) {
            ADD_FAILURE() << "fontTools could not make the fixture fonts:\n" << r.output;
            return out;
        }
        for (const char* name : {"symbols.cff", "em256.cff", "sans.ttf", "symbol.ttf", "glyphs.ttf", "signs.ttf"})
            if (auto b = base::readFile(dir.path() / name)) out[name] = std::move(*b);
        return out;
    }();
    return fonts;
}

#define REQUIRE_FIXTURE_FONTS()                                                                  \
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed"); \
    ASSERT_EQ(fixtureFonts().size(), 6u)

// A one-page file: the page shows `content` with the fonts F1, F2, ... given
// as dictionaries; "FILE" in a font stands for the number of the stream that
// holds `program` (written once, before the fonts), "TOUNICODE" for the one
// that holds `toUnicode`.
std::string pagePDF(const std::string& content, const std::vector<std::string>& fonts, const std::string& program = {},
                    const std::string& programEntries = {}, const std::string& toUnicode = {}) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
    const int64_t file = b.next(), cmap = b.next();
    std::string fontEntries;
    std::vector<int64_t> numbers;
    for (size_t k = 0; k < fonts.size(); ++k) {
        numbers.push_back(b.next());
        fontEntries += "/F" + std::to_string(k + 1) + " " + std::to_string(numbers.back()) + " 0 R ";
    }
    b.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] /Resources << /Font << " +
                       fontEntries + ">> >> /Contents " + std::to_string(contents) + " 0 R >>");
    b.stream(contents, "", content);
    b.stream(file, programEntries, program);
    b.stream(cmap, "", toUnicode);
    for (size_t k = 0; k < fonts.size(); ++k) {
        std::string body = fonts[k];
        for (const auto& [key, number] : {std::pair<std::string, int64_t>{"FILE", file}, {"TOUNICODE", cmap}})
            for (size_t at; (at = body.find(key)) != std::string::npos;)
                body.replace(at, key.size(), std::to_string(number) + " 0 R");
        b.object(numbers[k], body);
    }
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The text a code of a font that gives its glyph no character reads as.
std::string standInOf(int64_t code) {
    std::string out;
    base::appendUtf8(out, kPDFUnmappedGlyphBase + char32_t(code));
    return out;
}

std::string withoutWhiteSpace(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t') out += c;
    return out;
}

// UTF-16 code units in hexadecimal, as a ToUnicode destination writes them.
std::string utf16Hex(std::u16string_view units) {
    std::string out;
    char hex[8];
    for (const char16_t u : units) {
        std::snprintf(hex, sizeof hex, "%04X", unsigned(u));
        out += hex;
    }
    return out;
}

std::string pdftotext(const fs::path& path) {
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-enc", "UTF-8", path.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

PDFLoadedFont loadedFont(const std::string& pdf, int64_t object) {
    auto doc = PDFDocument2::create(PDFBytes::copyOf(pdf));
    EXPECT_TRUE(doc);
    if (!doc) return {};
    const PDFObj font = doc->object(object);
    EXPECT_TRUE(font.dictionary());
    if (!font.dictionary()) return {};
    return readPDFFont(*doc, *font.dictionary());
}

constexpr const char* kDescriptor =
    "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+Fixture /Flags FLAGS /FontBBox [0 -200 1000 900] "
    "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /KEY FILE >>";

std::string descriptor(const std::string& key, int flags) {
    std::string d = kDescriptor;
    d.replace(d.find("FLAGS"), 5, std::to_string(flags));
    d.replace(d.find("KEY"), 3, key);
    return d;
}

std::string widths(int count, int width) {
    std::string w = "/FirstChar 0 /LastChar " + std::to_string(count - 1) + " /Widths [";
    for (int k = 0; k < count; ++k) w += " " + std::to_string(width);
    return w + "]";
}

// TeX's symbol and math italic fonts, embedded as bare CFF programs with no
// Encoding and no ToUnicode map, name their symbols only in the program's own
// encoding: code 0x38 is ∀, not the digit 8. A Differences array without a
// base encoding changes some codes and leaves the others as the program has them.
TEST(PDFFontText, SymbolsOfABareCFFProgramReadAsItsOwnEncodingNamesThem) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdffonts");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureSY10 " + widths(128, 600) + " " +
                             descriptor("FontFile3", 4);
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td <1214213839 3B5B5C> Tj ET\n"
                                    "BT /F2 24 Tf 72 600 Td (A8B) Tj ET",
                                    {font + " >>", font + " /Encoding << /Differences [65 /union] >> >>"},
                                    fixtureFonts().at("symbols.cff"), "/Subtype /Type1C");
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("symbols.pdf", pdf);
    const auto fonts = testsupport::run(*testsupport::findProgram("pdffonts"), {path.string()});
    ASSERT_NE(fonts.out.find("Builtin"), std::string::npos) << "pdffonts does not see the program's own encoding:\n"
                                                           << fonts.out;
    const std::string reference = withoutWhiteSpace(pdftotext(path));
    ASSERT_EQ(reference, "⊆≤→∀∃∅∪∩∪∀B");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), reference);
}

// ToUnicode maps as writers make them: spaces inside a destination's digits
// (as Quartz writes them), a range whose destination is a surrogate pair, a
// range's array of destinations over several lines.
TEST(PDFFontText, ToUnicodeMapsReadAsPdftotextReadsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<00> <FF>\n"
        "endcodespacerange\n2 beginbfchar\n<24>< 0020 >\n<41> < 00 58 >\nendbfchar\n2 beginbfrange\n"
        "<42> <43> <D835DC00>\n<44> <46> [<0061>\n<0078>\n<0063>]\nendbfrange\nendcmap\nend\nend\n";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (A$BCDEF) Tj ET",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                                     "/ToUnicode TOUNICODE >>"},
                                    {}, {}, cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("tounicode.pdf", pdf);
    const std::string reference = pdftotext(path);
    // The array's letters do not count up from its first: read as a range
    // from "a" they would give "abc".
    ASSERT_EQ(withoutWhiteSpace(reference), "X\U0001D400\U0001D401axc");
    ASSERT_NE(reference.find("X "), std::string::npos) << reference;  // the dollar sign is a space
    const std::string ours = importedPageText(path, 0);
    EXPECT_EQ(withoutWhiteSpace(ours), withoutWhiteSpace(reference));
    EXPECT_NE(ours.find("X "), std::string::npos) << ours;
}

// A writer that gives a whole word to the first glyph it is drawn with gives
// the word's other glyphs empty destinations (WeasyPrint): those glyphs have
// no characters. Read as codes the map leaves out, they took their letters
// from the encoding, and the word came out with its letters twice.
TEST(PDFFontText, EmptyToUnicodeDestinationsGiveTheirGlyphsNoCharacters) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string cmap = "1 beginbfchar\n<41> <004800690067006800200074006900640065>\nendbfchar\n"
                             "2 beginbfchar\n<42> <>\n<43> < >\nendbfchar\n1 beginbfchar\n<44> <0021>\nendbfchar\n";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (ABCD) Tj ET",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                                     "/ToUnicode TOUNICODE >>"},
                                    {}, {}, cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("empty-destinations.pdf", pdf);
    const std::string reference = pdftotext(path);
    ASSERT_EQ(withoutWhiteSpace(reference), "Hightide!");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), "Hightide!");
}

// The same writer draws right-to-left words glyph after glyph as they are
// seen and gives the whole word, in reading order, to the first glyph drawn.
// The words are read as written (as mutool reads them), never turned round a
// second time with the line, and the line reads from right to left.
TEST(PDFFontText, AWordGivenToOneGlyphOfARightToLeftLineIsReadAsWritten) {
    ORV_REQUIRE_PROGRAM("mutool");
    const std::string salam = "\u0633\u0644\u0627\u0645", shams = "\u0634\u0645\u0633";
    const std::string cmap = "2 beginbfchar\n<41> <0633064406270645>\n<44> <063406450633>\nendbfchar\n"
                             "4 beginbfchar\n<42> <>\n<43> <>\n<45> <>\n<46> <>\nendbfchar\n"
                             "1 beginbfchar\n<68> <0068>\nendbfchar\n";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (ABC) Tj ( h ) Tj (DEF) Tj ET",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                                     "/ToUnicode TOUNICODE >>"},
                                    {}, {}, cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("word-on-one-glyph.pdf", pdf);
    const auto mutool =
        testsupport::run(*testsupport::findProgram("mutool"), {"draw", "-F", "txt", "-o", "-", path.string(), "1"});
    ASSERT_EQ(mutool.exitCode, 0) << mutool.err;
    ASSERT_NE(mutool.out.find(salam), std::string::npos) << mutool.out;
    ASSERT_NE(mutool.out.find(shams), std::string::npos) << mutool.out;
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), shams + "h" + salam);
}

// WeasyPrint maps runs of text, not glyphs: each run's text goes to the first
// glyph it draws, the run's other glyphs get empty destinations, and the map
// is one per glyph, so a glyph drawn first in a later run reads as that run
// wherever it stands. Here the glyph of the final meem starts both lines, and
// the map gives it the second line's two words: read so, the first line draws
// them again (mutool reads them there). The glyphs' own characters, as the
// embedded program names them, are what the page draws: each line reads as
// its glyphs, once.
TEST(PDFFontText, AToUnicodeMapOfRunsGivesWayToTheGlyphsOwnCharacters) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::string* program = &dejaVu->program;
    const auto code = [&](char32_t c) { return dejaVu->code(c); };
    // Left to right as they are seen: salam (seen, lam-alef, meem), and
    // shams (sheen, meem, seen) drawn from its end.
    const std::string salam = code(0xFEE1) + code(0xFEFC) + code(0xFEB3);
    const std::string shams = code(0xFEB2) + code(0xFEE4) + code(0xFEB7);
    std::string cmap = "7 beginbfchar\n<" + code(0xFEE1) + "> <06340645063300200633064406270645>\n";
    for (const char32_t c : {char32_t(0xFEFC), char32_t(0xFEB3), char32_t(0x20), char32_t(0xFEB2), char32_t(0xFEE4),
                             char32_t(0xFEB7)})
        cmap += "<" + code(c) + "> <>\n";
    cmap += "endbfchar\n";
    const std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H /ToUnicode TOUNICODE "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 600 "
        "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 FILE >> >>] >>";
    const std::string pdf = pagePDF("BT /F1 20 Tf 72 700 Td <" + salam + "> Tj ET\nBT /F1 20 Tf 72 670 Td <" + salam +
                                        code(0x20) + shams + "> Tj ET",
                                    {font}, *program, " /Length1 " + std::to_string(program->size()), cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("runs-tounicode.pdf", pdf);
    const auto mutool =
        testsupport::run(*testsupport::findProgram("mutool"), {"draw", "-F", "txt", "-o", "-", path.string(), "1"});
    ASSERT_EQ(mutool.exitCode, 0) << mutool.err;
    const std::string words = "\u0634\u0645\u0633 \u0633\u0644\u0627\u0645";
    // mutool reads the two words on both lines.
    ASSERT_NE(mutool.out.find(words), std::string::npos) << mutool.out;
    ASSERT_NE(mutool.out.find(words), mutool.out.rfind(words)) << mutool.out;
    // Stored as letters: joined again, they reach the glyphs drawn.
    const std::string salamText = "\u0633\u0644\u0627\u0645", shamsText = "\u0634\u0645\u0633";
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), salamText + shamsText + salamText);
}

// The same writer's words in veh (ڤ), whose joined forms the letters'
// shaping must give as Unicode has them: the page's glyphs are read by their
// presentation forms, and a line holding such a word was stored in forms
// throughout (copied, searched and exported so). Each line is stored in
// letters, and the face it is drawn in reaches the page's glyph for every
// form joining gives them.
TEST(PDFFontText, WordsInVehOfARunMappedPageAreStoredInLetters) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    struct Case {
        const char* what;
        std::u32string drawn;  // the forms the page draws, left to right
        std::string text;      // the line as written
    };
    const Case cases[] = {
        {"video, veh initial", U"\uFEEE\uFEF3\uFEAA\uFEF4\uFB6C", "\u06A4\u064A\u062F\u064A\u0648"},
        {"the video, veh medial, beside a word of basic letters",
         U"\uFEEE\uFEF3\uFEAA\uFEF4\uFB6D\uFEDF\uFE8D\u0020\uFEE6\uFEDC\uFEDF\uFEED",
         "\u0648\u0644\u0643\u0646 \u0627\u0644\u06A4\u064A\u062F\u064A\u0648"},
        {"veh final and alone", U"\u06A4\u0020\uFB6B\uFE91", "\u0628\u06A4 \u06A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The run's text on the glyph drawn first, empty destinations on the others.
        std::string cmap = "1 beginbfchar\n<" + dejaVu->code(c.drawn[0]) + "> <" + utf16Hex(base::utf8ToUtf16(c.text)) +
                           ">\nendbfchar\n";
        std::set<char32_t> rest(c.drawn.begin() + 1, c.drawn.end());
        rest.erase(c.drawn[0]);
        cmap += std::to_string(rest.size()) + " beginbfchar\n";
        for (const char32_t g : rest) cmap += "<" + dejaVu->code(g) + "> <>\n";
        cmap += "endbfchar\n";
        const std::string pdf =
            dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 20 Tf 72 700 Td " + dejaVu->shown(c.drawn) + " Tj ET");
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::string texts;
        std::optional<std::map<char32_t, uint16_t>> reached;
        for (const Annotation& a : page->annots) {
            if (!a.text || !a.embeddedFontId) continue;
            texts += *a.text;
            for (const auto& [id, bytes] : page->embeddedFonts)
                if (id == *a.embeddedFontId) reached = EmbeddedFontImport::unicodeGlyphs(bytes);
        }
        EXPECT_EQ(texts, c.text);
        ASSERT_TRUE(reached);
        const std::u16string forms = base::bidi::shapeArabic(base::utf8ToUtf16(c.text));
        for (const char16_t f : forms) {
            if (!base::bidi::isPresentationForm(f)) continue;
            SCOPED_TRACE(int(f));
            ASSERT_TRUE(reached->count(f));
            EXPECT_EQ(reached->at(f), dejaVu->glyphs.at(f));
        }
    }
}

// The same writer with one word to each first glyph: kataba, its fatha a
// glyph of its own drawn before its letter, and salam, its lam and alef the
// one ligature glyph, each drawn left to right from its end. The face the words
// are drawn in must reach, for every form the layout joins their letters
// into, the glyph the PDF drew at that letter; it reached none, and the
// words were drawn in a system face.
TEST(PDFFontText, AWordGivenToItsFirstGlyphIsDrawnWithTheGlyphsThatFollow) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::string* program = &dejaVu->program;
    const std::map<char32_t, uint16_t>* glyphs = &dejaVu->glyphs;
    const auto code = [&](char32_t c) { return dejaVu->code(c); };
    // Left to right as drawn: final beh, medial teh, fatha, initial kaf;
    // isolated meem, lam-alef, initial seen.
    const std::vector<char32_t> kataba = {0xFE90, 0xFE98, 0x064E, 0xFEDB}, salam = {0xFEE1, 0xFEFC, 0xFEB3};
    std::string cmap = "2 beginbfchar\n<" + code(kataba[0]) + "> <0643064E062A0628>\n<" + code(salam[0]) +
                       "> <0633064406270645>\nendbfchar\n5 beginbfchar\n";
    for (const char32_t c : {kataba[1], kataba[2], kataba[3], salam[1], salam[2]}) cmap += "<" + code(c) + "> <>\n";
    cmap += "endbfchar\n";
    const auto shown = [&](const std::vector<char32_t>& word) {
        std::string hex;
        for (const char32_t c : word) hex += code(c);
        return "<" + hex + ">";
    };
    const std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H /ToUnicode TOUNICODE "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 600 "
        "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 FILE >> >>] >>";
    const std::string pdf = pagePDF("BT /F1 20 Tf 72 700 Td " + shown(kataba) + " Tj ET\nBT /F1 20 Tf 72 670 Td " +
                                        shown(salam) + " Tj ET",
                                    {font}, *program, " /Length1 " + std::to_string(program->size()), cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("word-glyphs.pdf", pdf);
    const auto mutool =
        testsupport::run(*testsupport::findProgram("mutool"), {"draw", "-F", "txt", "-o", "-", path.string(), "1"});
    ASSERT_EQ(mutool.exitCode, 0) << mutool.err;
    const std::string katabaText = "\u0643\u064E\u062A\u0628", salamText = "\u0633\u0644\u0627\u0645";
    ASSERT_NE(mutool.out.find(katabaText), std::string::npos) << mutool.out;
    ASSERT_NE(mutool.out.find(salamText), std::string::npos) << mutool.out;

    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::string texts;
    std::optional<std::map<char32_t, uint16_t>> reached;
    for (const Annotation& a : page->annots) {
        if (!a.text || !a.embeddedFontId) continue;
        texts += *a.text + " ";
        for (const auto& [id, bytes] : page->embeddedFonts)
            if (id == *a.embeddedFontId) reached = EmbeddedFontImport::unicodeGlyphs(bytes);
    }
    EXPECT_EQ(withoutWhiteSpace(texts), katabaText + salamText);
    ASSERT_TRUE(reached);
    for (const auto& word : {kataba, salam})
        for (const char32_t c : word) {
            SCOPED_TRACE(int(c));
            ASSERT_TRUE(reached->count(c));
            EXPECT_EQ(reached->at(c), glyphs->at(c));
        }
}

// A page WeasyPrint wrote from Arabic paragraphs (tools/testdata-sources/
// pdf-wild/arabic.html): its ToUnicode map gives each run's text to the run's
// first glyph, one entry per glyph, so pdftotext and mutool read the first
// sentence again where its glyphs start later runs. Read by the glyphs'
// own characters, each paragraph comes out as it was written and once.
TEST(PDFFontText, WeasyPrintArabicReadsAsItWasWritten) {
    const fs::path path = unpackedCache() / "made/weasyprint/arabic.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh makes it with weasyprint)");
    std::string ours;
    const std::string shown = withoutWhiteSpace(importedPageText(path, 0));
    for (size_t i = 0; i < shown.size();) {
        const char32_t c = base::decodeUtf8(shown, i);
        if (base::bidi::isPresentationForm(c)) ours += base::utf16ToUtf8(base::bidi::presentationFormLetters(c));
        else base::appendUtf8(ours, c);
    }
    const std::string written = withoutWhiteSpace(
        "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060C \u0647\u0630\u0627 "
        "\u0646\u0635 \u0639\u0631\u0628\u064A \u0644\u0644\u062A\u062C\u0631\u0628\u0629."
        "\u062D\u064E\u0628\u064A\u0628\u064A h \u0643\u062A\u0627\u0628 \u0645\u062F\u064A\u0646\u0629 "
        "\u0634\u0645\u0633 \u0633\u0644\u0627\u0645"
        "\u0627\u0644\u0644\u063A\u0629 \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0644\u063A\u0629 "
        "\u062C\u0645\u064A\u0644\u0629 2024 \u0648\u0641\u064A\u0647\u0627 PDF \u0648 HTML."
        "Latin line with \u0639\u0631\u0628\u064A inside it.");
    EXPECT_EQ(ours, written);
}

// A ToUnicode destination that is a control character takes the text of the
// glyph the page draws there away; the glyph stays, reached through the
// character that stands for a glyph without text in the embedded face, or
// as the encoding names the code when nothing is embedded.
TEST(PDFFontText, ControlCharacterDestinationsKeepTheirGlyphs) {
    REQUIRE_FIXTURE_FONTS();
    const std::string cmap = "1 beginbfchar\n<41> <0000>\nendbfchar\n1 beginbfchar\n<42> <000D>\nendbfchar\n";
    const std::string embedded = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSans " + widths(256, 500) +
                                 " /ToUnicode TOUNICODE " + descriptor("FontFile2", 4) + " >>";
    const std::string system = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                               "/ToUnicode TOUNICODE >>";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (AB) Tj ET", {embedded, system},
                                    fixtureFonts().at("sans.ttf"), {}, cmap);
    const PDFLoadedFont ours = loadedFont(pdf, 7);
    ASSERT_TRUE(ours.unicodeMap && ours.embedded);
    ASSERT_TRUE(ours.unicodeMap->find(0x41));
    EXPECT_EQ(*ours.unicodeMap->find(0x41), standInOf(0x41));
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(ours.embedded->data);
    ASSERT_TRUE(glyphs);
    ASSERT_TRUE(glyphs->count(kPDFUnmappedGlyphBase + 0x41));
    EXPECT_EQ(glyphs->at(kPDFUnmappedGlyphBase + 0x41), kGlyphA);
    // The fixture has no glyph at code 0x42: its control destination stays
    // what it was, and no character is made up for it.
    EXPECT_EQ(*ours.unicodeMap->find(0x42), "\r");

    const PDFLoadedFont named = loadedFont(pdf, 8);
    ASSERT_TRUE(named.unicodeMap);
    EXPECT_EQ(*named.unicodeMap->find(0x41), "A");
    EXPECT_EQ(*named.unicodeMap->find(0x42), "B");
}

// A re-writer that has no character for a glyph may give it the code it
// had in the font it read it from as its text: Ghostscript's re-write of a
// shaped Arabic page gives marks and ligatures U+00A0 among others, and
// poppler and MuPDF draw them. A code whose text is only white space keeps
// its glyph when the glyph draws something, reached through a private-use
// character in the embedded face; the face's own space stays a space. Before,
// "A" and "B" came out as gaps, their glyphs lost.
TEST(PDFFontText, WhiteSpaceDestinationsOfDrawnGlyphsKeepTheirGlyphs) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        char32_t glyph;       // the character whose glyph the code draws
        const char* text;     // its ToUnicode destination
        bool drawn;           // whether the glyph draws something
    } cases[] = {
        {U'A', "00A0", true},
        {U'B', "0020", true},
        {U'C', "3000", true},
        {U' ', "0020", false},
        {U'\u00A0', "00A0", false},
    };
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                       std::to_string(std::size(cases)) + " beginbfchar\n";
    for (const auto& c : cases) cmap += "<" + dejaVu->code(c.glyph) + "> <" + c.text + ">\n";
    cmap += "endbfchar\n";
    const std::string pdf = dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 24 Tf 72 700 Td <0024> Tj ET");
    const PDFLoadedFont font = loadedFont(pdf, 7);
    ASSERT_TRUE(font.unicodeMap && font.embedded);
    const auto reached = EmbeddedFontImport::unicodeGlyphs(font.embedded->data);
    ASSERT_TRUE(reached);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("destination ") + c.text + " of the glyph of U+" + std::to_string(uint32_t(c.glyph)));
        const uint16_t glyph = dejaVu->glyphs.at(c.glyph);
        const std::string* text = font.unicodeMap->find(glyph);
        ASSERT_TRUE(text);
        size_t at = 0;
        const char32_t read = base::decodeUtf8(*text, at);
        if (!c.drawn) {
            EXPECT_EQ(base::trimWhiteSpaceAndNewlines(*text), "");
            continue;
        }
        EXPECT_EQ(at, text->size());
        ASSERT_TRUE(reached->count(read)) << "the face does not reach the character read";
        EXPECT_EQ(reached->at(read), glyph);
    }
}

// A writer with no characters for a font's glyphs may file every glyph
// under the control character of its own number (a re-write of a page whose
// fonts had no cmap: pdftotext reads U+0001, U+0002, ...), the space glyph
// among them. A glyph that draws something keeps its glyph through a
// private-use character; a glyph that draws nothing and moves the pen on
// parts the words as a space does, so the line's words stand where the page
// sets them. Before, the space came out as a private-use character too and
// the whole line was one word, drawn at the face's advances.
TEST(PDFFontText, ControlDestinationsOfBlankGlyphsReadAsSpaces) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const uint16_t space = dejaVu->glyphs.at(U' '), a = dejaVu->glyphs.at(U'A'), nbsp = dejaVu->glyphs.at(U'\u00A0');
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             dejaVu->code(U' ') + "> <0003>\n<" + dejaVu->code(U'A') + "> <0004>\n<" +
                             dejaVu->code(U'\u00A0') + "> <0005>\nendbfchar\n";
    // The no-break space's glyph draws nothing either, but is set at no width.
    const std::string widths = "/W [" + std::to_string(space) + " [318] " + std::to_string(a) + " [684] " +
                               std::to_string(nbsp) + " [0]]";
    const std::string line = "<" + dejaVu->code(U'A') + dejaVu->code(U'A') + dejaVu->code(U' ') + dejaVu->code(U'A') +
                             dejaVu->code(U'A') + ">";
    const std::string pdf = dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 24 Tf 72 700 Td " + line + " Tj ET", widths);

    const PDFLoadedFont font = loadedFont(pdf, 7);
    ASSERT_TRUE(font.unicodeMap && font.embedded);
    const std::string* spaceText = font.unicodeMap->find(space);
    ASSERT_TRUE(spaceText);
    EXPECT_EQ(*spaceText, " ");
    const auto reached = EmbeddedFontImport::unicodeGlyphs(font.embedded->data);
    ASSERT_TRUE(reached);
    for (const uint16_t glyph : {a, nbsp}) {
        SCOPED_TRACE("glyph " + std::to_string(glyph));
        const std::string* text = font.unicodeMap->find(glyph);
        ASSERT_TRUE(text);
        size_t at = 0;
        const char32_t read = base::decodeUtf8(*text, at);
        EXPECT_EQ(at, text->size());
        EXPECT_FALSE(base::isWhiteSpaceOrNewline(read));
        ASSERT_TRUE(reached->count(read)) << "the face does not reach the character read";
        EXPECT_EQ(reached->at(read), glyph);
    }

    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::vector<std::string> texts;
    for (const Annotation& an : page->annots)
        if (an.text) texts.push_back(*an.text);
    ASSERT_EQ(texts.size(), 1u);
    const std::string* aText = font.unicodeMap->find(a);
    ASSERT_TRUE(aText);
    EXPECT_EQ(texts[0], *aText + *aText + " " + *aText + *aText);
}

// The text of an imported page with the characters that stand for glyphs
// without text left out, and each text object's face.
struct ImportedTexts {
    std::vector<std::string> texts;
    std::vector<std::string> faces;
};
ImportedTexts importedTexts(const std::string& pdf) {
    ImportedTexts out;
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    if (!doc) return out;
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    if (!page) return out;
    for (const Annotation& a : page->annots) {
        if (!a.text) continue;
        std::string text;
        for (size_t i = 0; i < a.text->size();) {
            const char32_t c = base::decodeUtf8(*a.text, i);
            if (!EmbeddedFontImport::isGlyphWithoutText(c)) base::appendUtf8(text, c);
        }
        out.texts.push_back(text);
        out.faces.push_back(a.embeddedFontId.value_or(""));
    }
    return out;
}

// WeasyPrint shapes Devanagari itself and gives a cluster's whole text to
// the glyph of its consonant ("कि" to the glyph of क) and nothing (<>) to
// the vowel sign i it draws left of it. The sign's glyph is drawn where the
// page has it, through the character that stands for a glyph without text,
// and the sign in the consonant's text draws nothing of no advance: the
// face draws the page's two glyphs in the page's order and the text reads
// "कि". Before, the sign's glyph was not drawn where the page has it and
// the sign's character drew it again right of its consonant.
TEST(PDFFontText, ClusterSignsDrawnBeforeTheirConsonantStandWhereThePageDrawsThem) {
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const char32_t ka = U'\u0915', sign = U'\u093F', la = U'\u0932';
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             lohit->code(sign) + "> <>\n<" + lohit->code(ka) + "> <0915093F>\n<" + lohit->code(la) +
                             "> <0932>\nendbfchar\n";
    // The font is filed under DejaVu's name by the helper; only its program counts here.
    const std::string pdf = dejaVuPagePDF(lohit->program, cmap,
                                          "BT /F1 24 Tf 72 700 Td " + lohit->shown(std::u32string{sign, ka, la}) + " Tj ET");
    const PDFLoadedFont font = loadedFont(pdf, 7);
    ASSERT_TRUE(font.unicodeMap && font.embedded);
    const uint16_t signGlyph = lohit->glyphs.at(sign);
    const std::string* signText = font.unicodeMap->find(signGlyph);
    ASSERT_TRUE(signText);
    size_t at = 0;
    const char32_t standIn = base::decodeUtf8(*signText, at);
    EXPECT_TRUE(EmbeddedFontImport::isGlyphWithoutText(standIn)) << *signText;
    const auto reached = EmbeddedFontImport::unicodeGlyphs(font.embedded->data);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(reached->count(standIn));
    EXPECT_EQ(reached->at(standIn), signGlyph);
    ASSERT_TRUE(reached->count(ka));
    EXPECT_EQ(reached->at(ka), lohit->glyphs.at(ka));
    // The sign's character draws a glyph of the face's own that draws nothing.
    ASSERT_TRUE(reached->count(sign));
    EXPECT_GE(reached->at(sign), font.embedded->numGlyphs - 1);
    EXPECT_NE(reached->at(sign), signGlyph);

    const ImportedTexts page = importedTexts(pdf);
    ASSERT_EQ(page.texts.size(), 1u);
    EXPECT_EQ(page.texts[0], "\u0915\u093F\u0932");
}

// The same writer sets a vowel sign of no advance back over its consonant
// and moves on past it again ([<के> 246 <े> -246]): the move after the sign
// only takes the pen back to where the consonant ended, and is no space
// between words. Before, "पॅकेजमधील" read as "पॅके जमधील". A move as far
// that does not follow a sign set back still parts the words.
TEST(PDFFontText, SignSetBackOverItsLetterPartsNoWords) {
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const char32_t ka = U'\u0915', e = U'\u0947', ja = U'\u091C';
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             lohit->code(ka) + "> <0915>\n<" + lohit->code(e) + "> <0947>\n<" + lohit->code(ja) +
                             "> <091C>\nendbfchar\n";
    const std::string widths = "/W [" + std::to_string(lohit->glyphs.at(ka)) + " [600] " +
                               std::to_string(lohit->glyphs.at(e)) + " [0] " + std::to_string(lohit->glyphs.at(ja)) +
                               " [600]]";
    const struct {
        const char* array;
        const char* text;
    } cases[] = {
        {"[KA 246 E -246 JA]", "\u0915\u0947\u091C"},
        {"[KA E -400 JA]", "\u0915\u0947 \u091C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        std::string array = c.array;
        for (const auto& [name, ch] : {std::pair<std::string, char32_t>{"KA", ka}, {"JA", ja}, {"E", e}})
            array.replace(array.find(name), name.size(), lohit->shown(std::u32string(1, ch)));
        const std::string pdf =
            dejaVuPagePDF(lohit->program, cmap, "BT /F1 24 Tf 72 700 Td " + array + " TJ ET", widths);
        const ImportedTexts page = importedTexts(pdf);
        ASSERT_EQ(page.texts.size(), 1u);
        EXPECT_EQ(page.texts[0], c.text);
    }
}

// A re-writer that has no character for a sign leaves it out of its
// ToUnicode map, and a chart of signs shows each on a dotted circle, set
// back over the circle's end, then a space in a string of its own and the
// next letter (Ghostscript's Padauk type sample). The sign's glyph, of no
// advance, is drawn through a character that stands for a glyph without
// text. Taken to be as wide as a letter, it took up the space after it: the
// letter joined the sign, and it and every letter after it on the line were
// drawn 5 to 7 pt left of where the page sets them. The space stays, and the
// letter is drawn where the page sets it, with the moves before it as they
// are and with a wider one.
TEST(PDFFontText, ASpaceAfterASignGivenNoTextPartsTheNextLetter) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    // DejaVu's capital acute: a glyph of no advance no character reaches.
    constexpr uint16_t kAcute = 5923;
    const std::optional<int> acuteWidth = thousandthsOf(dejaVu->program, kAcute);
    ASSERT_TRUE(acuteWidth);
    ASSERT_EQ(*acuteWidth, 0);
    for (const auto& [c, glyph] : dejaVu->glyphs) ASSERT_NE(glyph, kAcute) << "U+" << std::hex << uint32_t(c);
    const char32_t circle = U'\u25CC', space = U' ', letter = U'A';
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<" +
                             dejaVu->code(circle) + "> <25CC>\n<" + dejaVu->code(space) + "> <0020>\n<" +
                             dejaVu->code(letter) + "> <0041>\nendbfchar\n";
    std::string widths = "/W [";
    for (const uint16_t glyph : {dejaVu->glyphs.at(circle), dejaVu->glyphs.at(space), dejaVu->glyphs.at(letter), kAcute})
        widths += std::to_string(glyph) + " [" + std::to_string(thousandthsOf(dejaVu->program, glyph).value_or(0)) + "] ";
    widths += "]";
    char acute[8];
    std::snprintf(acute, sizeof acute, "<%04X>", unsigned(kAcute));
    // The circle ends 20.95 pt after 72; the sign is set 2 pt back over it.
    for (const double letterAt : {100.0, 104.0}) {
        SCOPED_TRACE(::testing::Message() << "the letter at " << letterAt);
        std::ostringstream content;
        content << "BT /F1 24 Tf 1 0 0 1 72 700 Tm " << dejaVu->shown(std::u32string(1, circle)) << " Tj "
                << "1 0 0 1 90.95 700 Tm " << acute << " Tj 1 0 0 1 93 700 Tm "
                << dejaVu->shown(std::u32string(1, space)) << " Tj 1 0 0 1 " << letterAt << " 700 Tm "
                << dejaVu->shown(std::u32string(1, letter)) << " Tj ET";
        const std::string pdf = dejaVuPagePDF(dejaVu->program, cmap, content.str(), widths);
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::vector<const Annotation*> texts;
        for (const Annotation& a : page->annots)
            if (a.type == "text" && a.text) texts.push_back(&a);
        ASSERT_EQ(texts.size(), 1u);
        const std::string& text = *texts[0]->text;
        // The circle, the sign's stand-in, a space, the letter.
        std::u32string read;
        for (size_t i = 0; i < text.size();) read += base::decodeUtf8(text, i);
        ASSERT_EQ(read.size(), 4u) << text;
        EXPECT_EQ(read[0], circle);
        EXPECT_TRUE(EmbeddedFontImport::isGlyphWithoutText(read[1]) || (read[1] >= 0xE000 && read[1] <= 0xF8FF))
            << "U+" << std::hex << uint32_t(read[1]);
        EXPECT_EQ(read[2], U' ') << text;
        EXPECT_EQ(read[3], letter);
        // Laid out as the layout draws it, the letter starts where the page
        // sets it.
        Annotation placed = *texts[0];
        ASSERT_TRUE(placed.w && placed.x);
        *placed.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(placed));
        const auto extents = TextLayout::logicalRangeExtents(laid, 0, int64_t(text.size() - 1), int64_t(text.size()));
        ASSERT_EQ(extents.size(), 1u);
        EXPECT_NEAR(*placed.x + extents[0].first * TextLayout::ptPerPx, letterAt, 0.3);
    }
}

// An office writer's no-break space (U+00A0 in its ToUnicode map) whose
// glyph is made of the space glyph: it draws nothing, so it stays a space
// and the heading "2.6. Debuginfod" keeps its word apart.
TEST(PDFFontText, ANoBreakSpaceMadeOfTheSpaceGlyphStaysASpace) {
    const fs::path liberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf";
    ORV_REQUIRE(fs::exists(liberation), liberation.string() + " is missing (fonts-liberation2 provides it)");
    const std::optional<SystemFace> face = readSystemFace(liberation);
    ASSERT_TRUE(face);
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n<" +
                             face->code(U'\u00A0') + "> <00A0>\n<" + face->code(U'D') + "> <0044>\nendbfchar\n";
    const std::string pdf = dejaVuPagePDF(face->program, cmap, "BT /F1 24 Tf 72 700 Td <0024> Tj ET");
    const PDFLoadedFont font = loadedFont(pdf, 7);
    ASSERT_TRUE(font.unicodeMap && font.embedded);
    const std::string* text = font.unicodeMap->find(face->glyphs.at(U'\u00A0'));
    ASSERT_TRUE(text);
    EXPECT_EQ(base::trimWhiteSpaceAndNewlines(*text), "");
}

TEST(PDFFontText, GlyphNamesOfSeveralPartsAndVariants) {
    const struct {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"f_f_i", "ffi"},         {"a.sc", "a"},
        {"one.oldstyle", "1"},    {"uni0066006C", "fl"},
        {"uni00660069.alt", "fi"}, {"u1F600", "\U0001F600"},
        {"u00E9", "\u00E9"},      {"T_h", "Th"},
        {"uniD800", std::nullopt}, {"uni00E", std::nullopt},
        {".notdef", std::nullopt}, {"g12", std::nullopt},
        {"u110000", std::nullopt}, {"uniDC00DC00", std::nullopt},
        {"7", std::nullopt},      {"universal", "\u2200"},
    };
    for (const auto& c : cases) EXPECT_EQ(pdfGlyphNameToText(c.name), c.text) << c.name;
}

TEST(PDFFontText, GlyphNamesOfDifferencesReadAsPdftotextReadsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string pdf = pagePDF(
        "BT /F1 24 Tf 72 700 Td <8081828384> Tj ET",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [128 /f_f_i /a.sc /uni0066006C /u1F600 /one.oldstyle] >> >>"});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("names.pdf", pdf);
    const std::string reference = withoutWhiteSpace(pdftotext(path));
    ASSERT_EQ(reference, "ffiafl\U0001F6001");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), reference);
}

// The letters of Central European text (LilyPond's subsets of C059 name the
// Č of a Czech title Ccaron) read as the glyph list names them, under the
// older names it keeps for some of them too.
TEST(PDFFontText, LatinExtendedGlyphNamesReadAsPdftotextReadsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string pdf = pagePDF(
        "BT /F1 24 Tf 72 700 Td <808182838485868788> Tj ET",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [128 /Ccaron /ccaron /ohungarumlaut /Lcaron /zdotaccent /Tcedilla /gcommaaccent /Amacron "
         "/uring] >> >>"});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("latin-extended.pdf", pdf);
    const std::string reference = withoutWhiteSpace(pdftotext(path));
    ASSERT_EQ(reference, "\u010C\u010D\u0151\u013D\u017C\u0162\u0123\u0100\u016F");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), reference);
}

// A TrueType font with an Encoding reaches the glyph of a code through the
// glyph name its encoding gives the code and the Unicode subtable: 0xE4 of
// WinAnsiEncoding is ä, where the Macintosh subtable has ‰. Only a font that
// says it is symbolic and has the Windows symbol subtable goes by the code.
// pdftoppm and mutool draw the ä (22 of 100 px tall, where ‰ is 46) for the
// first three; mutool draws ‰ for the last, pdftoppm ä.
TEST(PDFFontText, TrueTypeFontsWithAnEncodingReachTheirGlyphsByName) {
    REQUIRE_FIXTURE_FONTS();
    const struct {
        const char* program;  // a file of encodedPrograms(), else the face a font without one names
        int flags;
        bool byName;
    } cases[] = {
        {"sans.ttf", 32, true},
        {"sans.ttf", 4, true},  // symbolic, but without the symbol subtable
        {"symbol.ttf", 32, true},
        {"symbol.ttf", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " flags " + std::to_string(c.flags));
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSans /Encoding "
                                 "/WinAnsiEncoding " + widths(256, 500) + " " + descriptor("FontFile2", c.flags) + " >>";
        const std::string pdf =
            pagePDF("BT /F1 24 Tf 72 700 Td (A\xE4\xF6\xFC\xDF) Tj ET", {font}, fixtureFonts().at(c.program));
        const PDFLoadedFont loaded = loadedFont(pdf, 7);
        ASSERT_TRUE(loaded.embedded);
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
        ASSERT_TRUE(glyphs);
        const std::map<char32_t, uint16_t> want =
            c.byName ? std::map<char32_t, uint16_t>{{U'A', kGlyphA},
                                                    {U'\u00E4', kGlyphAdieresis},
                                                    {U'\u00F6', kGlyphOdieresis},
                                                    {U'\u00FC', kGlyphUdieresis},
                                                    {U'\u00DF', kGlyphGermandbls}}
                     : std::map<char32_t, uint16_t>{{U'A', kGlyphA}, {U'\u00E4', kGlyphPerthousand}};
        for (const auto& [scalar, glyph] : want) {
            ASSERT_TRUE(glyphs->count(scalar)) << uint32_t(scalar);
            EXPECT_EQ(glyphs->at(scalar), glyph) << uint32_t(scalar);
        }
    }
}

// A symbolic TrueType font without an Encoding (what a PostScript round trip
// makes of a subset) reaches its glyphs by the raw code through the Windows
// symbol subtable, and its codes read as their bytes' characters. One of its
// codes is a control character (0x8A), which reads as a character standing
// for its glyph; the face still draws every other code's character with the
// glyph the code reaches, not in another face.
TEST(PDFFontText, SymbolicTrueTypeWithoutAnEncodingDrawsEveryCodeItsSubtableReaches) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSymbol " + widths(256, 500) +
                             " " + descriptor("FontFile2", 4) + " >>";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (A\x8A\xE4) Tj ET", {font}, fixtureFonts().at("symbol.ttf"));
    const PDFLoadedFont loaded = loadedFont(pdf, 7);
    ASSERT_TRUE(loaded.embedded);
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
    ASSERT_TRUE(glyphs);
    // The glyphs the Macintosh codes 0x41, 0x8A and 0xE4 stand for: A, ä and ‰.
    const std::map<char32_t, uint16_t> want{
        {U'A', kGlyphA}, {kPDFUnmappedGlyphBase + 0x8A, kGlyphAdieresis}, {U'\u00E4', kGlyphPerthousand}};
    for (const auto& [scalar, glyph] : want) {
        ASSERT_TRUE(glyphs->count(scalar)) << std::hex << uint32_t(scalar);
        EXPECT_EQ(glyphs->at(scalar), glyph) << std::hex << uint32_t(scalar);
    }
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("symbolic.pdf", pdf);
    const std::string reference = withoutWhiteSpace(pdftotext(path));
    ASSERT_EQ(reference.substr(0, 1), "A");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)).substr(0, 1), "A");
}

// An identity CMap on a simple TrueType font names no codes: its strings are
// one byte per code, as pdftotext reads them.
TEST(PDFFontText, SimpleFontWithAnIdentityEncodingReadsOneByteCodes) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (AA) Tj ET",
                                    {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSans /Encoding "
                                     "/Identity-H " + widths(256, 500) + " " + descriptor("FontFile2", 32) + " >>"},
                                    fixtureFonts().at("sans.ttf"));
    const PDFLoadedFont font = loadedFont(pdf, 7);
    EXPECT_FALSE(font.twoByte);
    EXPECT_FALSE(font.twoByteWithoutToUnicode);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("identity.pdf", pdf);
    const std::string reference = withoutWhiteSpace(pdftotext(path));
    ASSERT_EQ(reference, "AA");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), reference);
}

}  // namespace

namespace {

struct ShownText {
    std::string text;
    double x = 0, y = 0, w = 0, size = 0, rotation = 0;
    std::string align;
};

std::vector<ShownText> importedTexts(const fs::path& path) {
    std::vector<ShownText> out;
    const std::optional<JSONValue::Array> annots = importedPageObjects(path);
    if (!annots) return out;
    for (const JSONValue& a : *annots) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        if (!type || !type->ifString() || *type->ifString() != "text") continue;
        const auto number = [&](const char* key) {
            const JSONValue* v = o->find(key);
            return v && v->ifNumber() ? *v->ifNumber() : 0.0;
        };
        const JSONValue* t = o->find("text");
        const JSONValue* align = o->find("textAlign");
        out.push_back({t && t->ifString() ? *t->ifString() : "", number("x"), number("y"), number("w"), number("size"),
                       number("rotation"), align && align->ifString() ? *align->ifString() : ""});
    }
    return out;
}

struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// pdftotext's box of each word on the page, by the word.
std::map<std::string, WordBox> pdftotextWords(const fs::path& path) {
    std::map<std::string, WordBox> out;
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-bbox", path.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        WordBox b;
        char word[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax, word) == 5)
            out[word] = b;
    }
    return out;
}

// The two standard symbol fonts, not embedded and given no Encoding, read
// their codes by their own encodings, as pdftotext reads them, and set them
// at the widths of the faces that stand in for them. Read as ASCII, Symbol's
// Greek came out as Latin letters and the ornaments as punctuation, and
// without widths each string's glyphs all stood at its start.
TEST(PDFFontText, StandardSymbolFontsReadAndAdvanceByTheirOwnEncodings) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    struct Case {
        const char* font;
        const char* shown;  // the string's bytes
        const char* text;   // what pdftotext reads, white space left out
    };
    const Case cases[] = {
        {"Symbol", "abgW \"$", "\u03B1\u03B2\u03B3\u2126\u2200\u2203"},
        {"ZapfDingbats", "3nH \\250\\254\\325", "\u2713\u25A0\u2605\u2663\u2460\u2192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const std::string pdf = pagePDF(std::string("BT /F1 24 Tf 72 700 Td (") + c.shown + ") Tj ET",
                                        {std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.font + " >>"});
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write("symbols.pdf", pdf);
        ASSERT_EQ(withoutWhiteSpace(pdftotext(path)), c.text);
        EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), c.text);
        // The string ends where pdftotext's last word ends.
        double right = 0;
        for (const auto& [word, box] : pdftotextWords(path)) right = std::max(right, box.xMax);
        const auto ours = importedTexts(path);
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_NEAR(ours[0].x, 72, 0.5);
        EXPECT_NEAR(ours[0].x + ours[0].w, right, 0.5);
        // The face it is drawn in draws each character with a glyph of its
        // own (a face reached by character alone drew none of them).
        const PDFLoadedFont loaded = loadedFont(pdf, 7);
        ASSERT_TRUE(loaded.embedded);
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
        ASSERT_TRUE(glyphs);
        std::set<uint16_t> drawn;
        size_t characters = 0;
        for (size_t i = 0; i < std::string_view(c.text).size(); ++characters) {
            const base::Utf8Step step = base::utf8Step(c.text, i);
            ASSERT_GT(step.length, 0u);
            i += step.length;
            const auto glyph = glyphs->find(step.scalar);
            ASSERT_NE(glyph, glyphs->end()) << "U+" << std::hex << uint32_t(step.scalar);
            EXPECT_NE(glyph->second, 0) << "U+" << std::hex << uint32_t(step.scalar);
            drawn.insert(glyph->second);
        }
        EXPECT_EQ(drawn.size(), characters);
    }
}

// Quartz gives its space glyph two characters, a space and a no-break space
// ("<0020 00a0>"). The glyph is one space wide: drawn as both, every gap of
// a line came out twice as wide and the line ran a tenth past its end.
TEST(PDFFontText, ASpaceGlyphOfSeveralSpacesIsOneSpace) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string cmap = "2 beginbfchar\n<20>< 0020 00a0 >\n<2D> <2002 0020>\nendbfchar\n"
                             "1 beginbfchar\n<5F> <0020 0041>\nendbfchar\n";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (quick over the-lazy_dog) Tj ET",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                                     "/ToUnicode TOUNICODE >>"},
                                    {}, {}, cmap);
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("space-glyph.pdf", pdf);
    const std::string reference = pdftotext(path);
    ASSERT_NE(reference.find("quick"), std::string::npos) << reference;
    ASSERT_NE(reference.find("\u00A0"), std::string::npos) << reference;  // pdftotext keeps both characters
    const auto ours = importedTexts(path);
    ASSERT_EQ(ours.size(), 1u);
    // Each space glyph is its first space; a glyph with a letter beside its
    // space keeps both.
    EXPECT_EQ(ours[0].text, "quick over the\u2002lazy Adog");

    // In an embedded face the glyph is what draws that space, with its own width.
    REQUIRE_FIXTURE_FONTS();
    const std::string embedded = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSans " + widths(256, 500) +
                                 " /ToUnicode TOUNICODE " + descriptor("FontFile2", 4) + " >>";
    const PDFLoadedFont face = loadedFont(pagePDF("BT /F1 24 Tf 72 700 Td (A) Tj ET", {embedded},
                                                  fixtureFonts().at("sans.ttf"), {},
                                                  "1 beginbfchar\n<41>< 0020 00a0 >\nendbfchar\n"),
                                          7);
    ASSERT_TRUE(face.embedded);
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(face.embedded->data);
    ASSERT_TRUE(glyphs);
    ASSERT_TRUE(glyphs->count(U' '));
    EXPECT_EQ(glyphs->at(U' '), kGlyphA);
}

// Quartz lists every character a glyph may be read as: its space glyph
// "< 0009 000d 0020 00a0 >" (tab, line end, space, no-break space), its
// hyphen "< 002d 00ad 2010 >". The glyph draws one of them: drawn as a space
// and a no-break space, every gap of a line Word printed through Quartz came
// out twice as wide and its lines ran up to a third past their column, and
// each hyphen was drawn twice. Characters that are not such a list keep all
// of theirs.
TEST(PDFFontText, AGlyphListedAsSeveralSpacesOrHyphensDrawsOne) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const struct {
        const char* what;
        const char* cmap;
        const char* text;
    } cases[] = {
        {"a space with its tab and line end", "2 beginbfchar\n<20>< 0009 000d 0020 00a0 >\n<2D> <002D>\nendbfchar\n",
         "quick over the-lazy dog"},
        {"a hyphen with its soft hyphen and hyphen", "2 beginbfchar\n<20> <0020>\n<2D>< 002d 00ad 2010 >\nendbfchar\n",
         "quick over the-lazy dog"},
        {"two hyphens alike are two", "2 beginbfchar\n<20> <0020>\n<2D> <002D 002D>\nendbfchar\n",
         "quick over the--lazy dog"},
        {"a hyphen and a letter", "2 beginbfchar\n<20> <0020>\n<2D> <002D 0041>\nendbfchar\n",
         "quick over the-Alazy dog"},
    };
    testsupport::ScratchDir dir("alternatives");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (quick over the-lazy dog) Tj ET",
                                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                                         "/WinAnsiEncoding /ToUnicode TOUNICODE >>"},
                                        {}, {}, c.cmap);
        const fs::path path = dir.write("alternatives.pdf", pdf);
        ASSERT_NE(pdftotext(path).find("quick"), std::string::npos) << "pdftotext reads the page";
        const auto ours = importedTexts(path);
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_EQ(ours[0].text, c.text);
    }
}

// Where text lands: a standard font without widths moves on by the widths of
// the face it is measured with; a text matrix wider than tall keeps the
// glyphs as tall as its vertical axis makes them; a negative size turns the
// text half round. Each is where pdftotext finds the words, and the size is
// the height pdftotext gives them over Helvetica's 0.925 em of ascent and descent.
TEST(PDFFontText, TextLandsWherePdftotextFindsIt) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string pdf = pagePDF(
        "BT /F1 20 Tf 72 700 Td (Hello ) Tj (World) Tj ET\n"
        "BT 3 0 0 1 72 400 Tm /F1 20 Tf (Wide) Tj ET\n"
        "BT 1 0 0 1 300 500 Tm /F1 -20 Tf (Flip) Tj ET",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("geometry.pdf", pdf);
    const auto words = pdftotextWords(path);
    ASSERT_EQ(words.size(), 4u);
    const auto ours = importedTexts(path);
    std::map<std::string, ShownText> byText;
    for (const auto& t : ours) byText[t.text] = t;
    ASSERT_TRUE(byText.count("Hello World")) << ours.size();
    ASSERT_TRUE(byText.count("Wide"));
    ASSERT_TRUE(byText.count("Flip"));

    const ShownText& hello = byText["Hello World"];
    EXPECT_NEAR(hello.x, words.at("Hello").xMin, 0.5);
    EXPECT_NEAR(hello.x + hello.w, words.at("World").xMax, 0.5);

    const ShownText& wide = byText["Wide"];
    EXPECT_NEAR(wide.x + wide.w, words.at("Wide").xMax, 0.5);
    EXPECT_NEAR(wide.size * 0.925, words.at("Wide").yMax - words.at("Wide").yMin, 0.5);

    const ShownText& flip = byText["Flip"];
    EXPECT_NEAR(flip.rotation, 180, 1e-6);
    // Turned half round about its top left corner, the box runs leftwards and up.
    EXPECT_NEAR(flip.x, words.at("Flip").xMax, 0.5);
    EXPECT_NEAR(flip.x - flip.w, words.at("Flip").xMin, 0.5);
    EXPECT_NEAR(flip.size, 20, 1e-6);
    EXPECT_GT(flip.y, words.at("Flip").yMax - 1);
}

// A standard font without widths of its own moves on by the standard
// metrics, whole thousandths, which its metric-compatible face gives read
// back to the nearest one (Helvetica's period 278, not 277.83). A contents
// page re-written by Ghostscript shows each entry's leader and page number
// first and moves back by a number to the entry's start: with the faces'
// unrounded widths every entry of a Helvetica contents page lay 0.13 pt left
// of where pdftotext finds it.
TEST(PDFFontText, StandardFontsWithoutWidthsMoveOnByTheStandardMetrics) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const struct {
        const char* font;
        std::map<char, double> widths;
    } cases[] = {
        {"Helvetica", {{' ', 278}, {'.', 278}, {'A', 667}, {'W', 944}, {'a', 556}, {'i', 222}, {'m', 833}}},
        {"Times-Roman", {{' ', 250}, {'.', 250}, {'A', 722}, {'W', 944}, {'a', 444}, {'i', 278}, {'m', 778}}},
        {"Courier", {{' ', 600}, {'.', 600}, {'A', 600}, {'m', 600}}},
    };
    std::vector<std::string> fonts;
    for (const auto& c : cases)
        fonts.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.font +
                        " /Encoding /WinAnsiEncoding >>");
    std::string leader;
    for (int k = 0; k < 21; ++k) leader += " . ";
    const std::string pdf =
        pagePDF("BT /F1 12 Tf 1 0 0 1 293.764 700 Tm [(" + leader + " 49)34939.6(3.3 Using fonts)] TJ ET", fonts);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].font);
        const PDFLoadedFont f = loadedFont(pdf, 7 + int64_t(k));
        ASSERT_TRUE(f.widths);
        for (const auto& [c, w] : cases[k].widths) {
            const double* got = f.widths->find(uint8_t(c));
            ASSERT_TRUE(got) << c;
            EXPECT_EQ(*got, w) << c;
        }
    }
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("contents.pdf", pdf);
    const auto words = pdftotextWords(path);
    ASSERT_TRUE(words.count("3.3"));
    const auto ours = importedTexts(path);
    const ShownText* entry = nullptr;
    for (const ShownText& t : ours)
        if (t.text.rfind("3.3", 0) == 0) entry = &t;
    ASSERT_TRUE(entry) << ours.size() << " texts";
    EXPECT_NEAR(entry->x, words.at("3.3").xMin, 0.02);
}

}  // namespace

namespace {

// The page pdftoppm draws at 72 dpi in grey, written beside `stem`: a byte a
// pixel, row by row; nothing when it draws none.
struct GreyPage {
    int width = 0, height = 0;
    std::string pixels;
    bool inked(int x, int y) const { return uint8_t(pixels[size_t(y) * size_t(width) + size_t(x)]) < 128; }
};
std::optional<GreyPage> greyPGM(const fs::path& file);
std::optional<GreyPage> greyPage(const fs::path& path, const fs::path& stem) {
    const auto r = testsupport::run(*testsupport::findProgram("pdftoppm"),
                                    {"-r", "72", "-gray", "-singlefile", path.string(), stem.string()});
    if (r.exitCode != 0) return std::nullopt;
    return greyPGM(stem.string() + ".pgm");
}
// A grey picture of 8 bits a pixel (P5).
std::optional<GreyPage> greyPGM(const fs::path& file) {
    const auto pgm = base::readFile(file);
    if (!pgm) return std::nullopt;
    std::istringstream in(*pgm);
    std::string magic;
    GreyPage page;
    int maxValue = 0;
    in >> magic >> page.width >> page.height >> maxValue;
    in.get();
    const size_t start = size_t(in.tellg());
    if (magic != "P5" || page.width <= 0 || page.height <= 0 ||
        pgm->size() < start + size_t(page.width) * size_t(page.height))
        return std::nullopt;
    page.pixels = pgm->substr(start, size_t(page.width) * size_t(page.height));
    return page;
}

// The height in points of the ink pdftoppm draws for the page at 72 dpi.
std::optional<int> inkHeight(const fs::path& path, const testsupport::ScratchDir& dir) {
    const auto page = greyPage(path, dir.path() / "ink");
    if (!page) return std::nullopt;
    int top = -1, bottom = -1;
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x)
            if (page->inked(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    if (top < 0) return 0;
    return bottom - top + 1;
}

// A Type 3 font whose matrix is not 1/1000: 1000-unit glyphs under the
// identity matrix and a tiny Tf, small glyphs under a matrix of 1/100. The
// text is as large as pdftoppm draws the glyphs (capitals 0.72 of the size in
// the face it is drawn with); a font whose boxes say nothing has its glyphs
// drawn from their procedures.
TEST(PDFFontText, Type3TextIsAsLargeAsItsGlyphs) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const struct {
        const char* what;
        const char* matrix;
        const char* box;
        const char* glyph;  // the procedure of A
        int width;
        const char* size;
        bool text;
    } cases[] = {
        {"identity matrix", "1 0 0 1 0 0", "0 0 1000 1000", "700 0 50 0 650 700 d1 50 0 600 700 re f", 700, "0.02", true},
        {"matrix of 1/100", "0.01 0 0 0.01 0 0", "0 0 30 30", "22 0 1 0 21 21 d1 1 0 20 21 re f", 22, "60", true},
        // Glyph space upside down (as dvips sets bitmap fonts): the box's top
        // in text space is its lowest corner in glyph space.
        {"flipped matrix", "0.01 0 0 -0.01 0 0", "0 -30 30 0", "22 0 1 -21 21 0 d1 1 -21 20 21 re f", 22, "60", true},
        // A font box of nothing: the glyphs' own boxes tell their size, and
        // without them (d0) nothing does.
        {"glyph box only", "1 0 0 1 0 0", "0 0 0 0", "700 0 50 0 650 700 d1 50 0 600 700 re f", 700, "0.02", true},
        {"box of nothing", "1 0 0 1 0 0", "0 0 0 0", "700 0 d0 50 0 600 700 re f", 700, "0.02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R"}))
            b.object(n, body);
        b.stream(4, "", std::string("BT /F1 ") + c.size + " Tf 72 700 Td (AAA) Tj ET");
        b.object(5, std::string("<< /Type /Font /Subtype /Type3 /FontMatrix [") + c.matrix + "] /FontBBox [" + c.box +
                        "] /CharProcs << /A 6 0 R >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
                        "/Widths [" + std::to_string(c.width) + "] >>");
        b.stream(6, "", c.glyph);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write("type3.pdf", b.bytes());
        const auto ink = inkHeight(path, dir);
        ASSERT_TRUE(ink);
        ASSERT_GT(*ink, 10);
        const auto texts = importedTexts(path);
        if (!c.text) {
            EXPECT_TRUE(texts.empty()) << texts.front().text << " " << texts.front().size;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "AAA");
        EXPECT_NEAR(texts[0].size * 0.72, double(*ink), 0.25 * double(*ink)) << texts[0].size;
    }
}

// The rows of the page pdftoppm draws at 72 dpi that hold ink, as bands of
// consecutive rows (first, last).
std::vector<std::pair<int, int>> inkBands(const fs::path& path, const testsupport::ScratchDir& dir) {
    std::vector<std::pair<int, int>> bands;
    const auto page = greyPage(path, dir.path() / "bands");
    EXPECT_TRUE(page) << "pdftoppm drew no page of " << path;
    if (!page) return bands;
    for (int y = 0; y < page->height; ++y) {
        bool ink = false;
        for (int x = 0; x < page->width && !ink; ++x) ink = page->inked(x, y);
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

// A bare CFF program whose FontMatrix puts 256 units to the em (a title's
// font converted from TrueType outlines) draws its glyphs as large as the
// page does, in the export too: wrapped as a face of a thousand units to the
// em, they came out a quarter as large. The block A (0.78 em) is as tall as
// the bar drawn below it.
TEST(PDFFontText, AProgramInUnitsOfItsOwnIsDrawnAsLargeAsThePageDrawsIt) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureEm256 " + widths(128, 1000) +
                             " " + descriptor("FontFile3", 4) + " >>";
    const std::string pdf = pagePDF("BT /F1 48 Tf 72 700 Td (AAA) Tj ET 72 500 144 37.5 re f", {font},
                                    fixtureFonts().at("em256.cff"), "/Subtype /Type1C");
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("em256.pdf", pdf), ours = dir.path() / "ours.pdf";
    const auto heights = [&](const fs::path& file) {
        std::vector<int> out;
        for (const auto& [top, bottom] : inkBands(file, dir)) out.push_back(bottom - top + 1);
        return out;
    };
    const std::vector<int> source = heights(path);
    ASSERT_EQ(source.size(), 2u) << "pdftoppm draws the source otherwise";
    ASSERT_NEAR(source[0], source[1], 2) << "pdftoppm draws the source otherwise";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::vector<int> drawn = heights(ours);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(double(drawn[0]) / double(drawn[1]), 1, 0.1) << drawn[0] << " " << drawn[1];
}

// Ghostscript's bitmap fonts: Type 3 glyphs that are 8 × 8 image masks in a
// glyph space of 8 units a text unit, each declaring its cell with d1, and a
// ToUnicode map. The text keeps its characters and is as large as poppler
// draws the bitmaps (capitals of 0.72 em as tall as the cells' ink); a word
// after a space drawn as a glyph starts where poppler finds it, not at the
// space.
TEST(PDFFontText, BitmapType3TextIsAsLargeAndWherePopplerDrawsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path path = unpackedCache() / "made/ghostscript/bitmap-font.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh makes it)");
    testsupport::ScratchDir dir("fonttext");
    const auto bands = inkBands(path, dir);
    const auto ours = importedTexts(path);
    const auto find = [&](const std::string& text) -> const ShownText* {
        for (const ShownText& t : ours)
            if (t.text == text) return &t;
        return nullptr;
    };
    const ShownText* title = find("Hello World");
    const ShownText* hello = find("Hello");
    ASSERT_TRUE(title && hello) << ours.size() << " texts";
    // The band of poppler's ink that holds each text's baseline.
    const auto bandOf = [&](const ShownText& t) -> std::optional<std::pair<int, int>> {
        const double baseline = t.y + 0.85 * t.size;
        for (const auto& b : bands)
            if (baseline >= b.first && baseline <= b.second + 1.5) return b;
        return std::nullopt;
    };
    for (const ShownText* t : {title, hello}) {
        SCOPED_TRACE(t->text);
        const auto band = bandOf(*t);
        ASSERT_TRUE(band);
        const double ink = band->second - band->first + 1;
        EXPECT_NEAR(t->size * 0.72, ink, 0.1 * ink) << t->size;
    }
    // pdftotext's boxes of "Hello": the one about the ring glyphs' baseline.
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-bbox", path.string(), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::optional<double> xMin;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        WordBox b;
        char word[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax, word) == 5 &&
            std::string(word) == "Hello" && hello->y + 0.85 * hello->size > b.yMin &&
            hello->y + 0.85 * hello->size < b.yMax)
            xMin = b.xMin;
    }
    ASSERT_TRUE(xMin) << r.out;
    EXPECT_NEAR(hello->x, *xMin, 1.5);
}

// The same page drawn: its ink where poppler's is (mupdf's lies on it
// exactly), not the letters of a system face that is neither as wide nor as
// blocky; drawn in the system face the page kept a quarter of poppler's ink.
// Its texts stay text, in the face made of the font's own glyphs.
TEST(PDFFontText, Type3TextIsDrawnWithTheFontsOwnGlyphs) {
    for (const char* tool : {"pdftoppm", "rsvg-convert"}) ORV_REQUIRE_PROGRAM(tool);
    const fs::path path = unpackedCache() / "made/ghostscript/bitmap-font.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh makes it)");
    testsupport::ScratchDir dir("fonttext");
    const fs::path svg = dir.path() / "page.svg", ours = dir.path() / "ours.png", theirs = dir.path() / "poppler";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), svg.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // The SVG is in design pixels, 4/3 of a point.
    const auto drawn = testsupport::run(*testsupport::findProgram("rsvg-convert"),
                                        {"-z", "0.75", "-o", ours.string(), svg.string()});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const auto rendered = testsupport::run(*testsupport::findProgram("pdftoppm"),
                                           {"-r", "72", "-png", "-singlefile", path.string(), theirs.string()});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const auto a = testsupport::readPNGOverWhite(ours), b = testsupport::readPNGOverWhite(theirs.string() + ".png");
    ASSERT_TRUE(a && b);
    const auto ink = [](const testsupport::RgbPicture& p, int64_t x, int64_t y) {
        const uint8_t* c = p.rgb.data() + size_t(y * p.width + x) * 3;
        return (77 * c[0] + 151 * c[1] + 28 * c[2]) >> 8 < 200;
    };
    size_t both = 0, either = 0;
    for (int64_t y = 0; y < std::min(a->height, b->height); ++y)
        for (int64_t x = 0; x < std::min(a->width, b->width); ++x) {
            const bool p = ink(*a, x, y), q = ink(*b, x, y);
            both += p && q;
            either += p || q;
        }
    ASSERT_GT(either, 0u);
    EXPECT_GT(double(both) / double(either), 0.8) << both << " of " << either;

    const std::optional<JSONValue::Array> annots = importedPageObjects(path);
    ASSERT_TRUE(annots) << path;
    std::vector<std::string> faced;
    for (const JSONValue& v : *annots) {
        const JSONObject* o = v.ifObject();
        const JSONValue* text = o ? o->find("text") : nullptr;
        if (text && text->ifString() && o->find("embeddedFontId")) faced.push_back(*text->ifString());
    }
    // The bitmap font's texts, and the letter its outline font fills.
    for (const char* expected : {"Hello World", "Hello", "A"})
        EXPECT_NE(std::find(faced.begin(), faced.end(), expected), faced.end()) << expected << ": " << faced.size();
}

}  // namespace

namespace {

// The bench page of WeasyPrint-like Arabic (tools/convert-bench-set.py): 44
// lines that read from right to left, each drawn from x 60 as five words
// with " h " after each, so that every line ends with a blank. The line is
// laid out against the right end of its box, and its last glyph, the "h" at
// its right end, is where poppler finds it: the blank after it gives its
// room up with the text.
TEST(PDFFontText, RightToLeftLinesEndWherePopplerFindsTheirLastWord) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path path = unpackedCache() / "bench-set/weasy-arabic.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/convert-bench-set.py makes it)");
    // pdftotext's right end of each line: its rightmost "h", by baseline.
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-bbox", path.string(), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<WordBox> ends;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        WordBox b;
        char word[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax, word) != 5 ||
            std::string(word) != "h")
            continue;
        const auto same =
            std::find_if(ends.begin(), ends.end(), [&](const WordBox& e) { return std::abs(e.yMin - b.yMin) < 1; });
        if (same == ends.end()) ends.push_back(b);
        else if (b.xMax > same->xMax) *same = b;
    }
    ASSERT_EQ(ends.size(), 44u) << r.out.substr(0, 2000);
    const auto ours = importedTexts(path);
    ASSERT_EQ(ours.size(), 44u);
    for (const ShownText& t : ours) {
        SCOPED_TRACE(t.text);
        const double baseline = t.y + 0.85 * t.size;
        const auto end = std::find_if(ends.begin(), ends.end(),
                                      [&](const WordBox& e) { return baseline > e.yMin && baseline < e.yMax; });
        ASSERT_NE(end, ends.end()) << baseline;
        EXPECT_NEAR(t.x + t.w, end->xMax, 0.5);
    }
}

// A justified paragraph whose first line is indented: every line ends at one
// right edge and the first starts 15 pt further in. It stays a left-aligned
// paragraph, its first line where pdftotext finds it.
TEST(PDFFontText, IndentedFirstLinesKeepTheirPlace) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    std::string content = "BT /F1 10 Tf 87 700 Td (Indented first line of the para) Tj ET\n";
    const char* rest[] = {"second line of the paragraph here", "third line of this paragraph then",
                          "fourth line of the paragraph ends"};
    for (int k = 0; k < 3; ++k)
        content += "BT /F1 10 Tf 72 " + std::to_string(688 - 12 * k) + " Td (" + rest[k] + ") Tj ET\n";
    const std::string pdf =
        pagePDF(content, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths(128, 500) + " >>"});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("indent.pdf", pdf);
    const auto words = pdftotextWords(path);
    ASSERT_TRUE(words.count("Indented") && words.count("second"));
    const auto ours = importedTexts(path);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].text, "Indented first line of the para");
    EXPECT_NEAR(ours[0].x, words.at("Indented").xMin, 0.5);
    EXPECT_EQ(ours[1].text, std::string(rest[0]) + "\n" + rest[1] + "\n" + rest[2]);
    EXPECT_EQ(ours[1].align, "left");
    EXPECT_NEAR(ours[1].x, words.at("second").xMin, 0.5);
}

}  // namespace

namespace {

// A line in a proportional font the PDF does not embed, whose widths are
// narrower than those of the sans face it is drawn in: it keeps to the width
// pdftotext finds it set in, on its baseline, in the export as well.
TEST(PDFFontText, TextInFontsNotEmbeddedKeepsToItsRecordedWidth) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    const std::string line = "pack my box with five dozen liquor jugs";
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) w += c == 32 ? " 250" : " 470";
    const std::string pdf = pagePDF("BT /F1 12 Tf 72 700 Td (" + line + ") Tj ET",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Palatino-Roman " + w + "] >>"});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("narrow.pdf", pdf);
    const auto words = pdftotextWords(path);
    ASSERT_TRUE(words.count("pack") && words.count("jugs"));
    const double left = words.at("pack").xMin, right = words.at("jugs").xMax;
    const auto resolver = AnnotFontResolver::shared();
    // The sans face sets the line wider than the PDF did, by less than a fifth.
    const double natural = resolver->textWidth(line, 0, false, false, 12);
    ASSERT_GT(natural, 1.02 * (right - left));
    ASSERT_LT(natural, 1.2 * (right - left));

    const auto ours = importedTexts(path);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].text, line);
    EXPECT_NEAR(ours[0].x, left, 0.5);
    EXPECT_LE(ours[0].size, 12);
    EXPECT_NEAR(ours[0].x + ours[0].w, right, 0.5);
    EXPECT_NEAR(ours[0].y + 0.85 * ours[0].size, 792 - 700, 1e-6);  // the baseline stays
    // Drawn in the export, the line ends where the page's widths end it.
    const fs::path exported = dir.path() / "ours.pdf";
    const auto converted =
        testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), exported.string(), "--layout", "1"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // The export places the page on its sheet by its first cm.
    const auto stream = testsupport::runOnPath("mutool", {"show", "-b", exported.string(), "pages/1/Contents"});
    std::smatch m;
    static const std::regex firstCm(R"(^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+[-\d.]+\s+([-\d.]+)\s+[-\d.]+\s+cm)");
    ASSERT_TRUE(stream.exitCode == 0 && std::regex_search(stream.out, m, firstCm)) << stream.out.substr(0, 200);
    const double scale = std::stod(m[1]) * 4 / 3, shift = std::stod(m[2]);
    const auto drawn = pdftotextWords(exported);
    ASSERT_TRUE(drawn.count("pack") && drawn.count("jugs"));
    EXPECT_NEAR((drawn.at("jugs").xMax - drawn.at("pack").xMin) / scale, right - left, 0.5) << shift;
}

}  // namespace

namespace {

// A table cell clips its text at its edge (gofpdf's and spreadsheets'
// cells): the glyphs that reach into the cell are drawn, those beyond it
// are not, and a text the clip hides whole is no record at all. Drawn
// whole, a cell's text ran over the next cell's. Helvetica's widths: "4"
// and "3" 556, ":" 278, "A" 667.
TEST(PDFFontText, TextIsCutWhereItsClipEnds) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string as(24, 'A');
    const struct {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, double>> texts;  // text and left edge
    } cases[] = {
        // The cell spans 72-172: "43:" ends at 88.68 and each A is 8.004
        // wide, so the eleventh A is the last to start inside.
        {"cut at the cell's right edge", "q 72 600 100 20 re W n BT /F1 12 Tf 72 605 Td (43:" + as + ") Tj ET Q",
         {{"43:" + std::string(11, 'A'), 72}}},
        // The cell spans 120-172: the glyphs start at the first A that
        // reaches into it (the sixth, from 128.70), at its own place.
        {"cut at both edges", "q 130 600 42 20 re W n BT /F1 12 Tf 72 605 Td (43:" + as + ") Tj ET Q",
         {{std::string(6, 'A'), 88.68 + 5 * 8.004}}},
        {"hidden whole, shown by Tj", "q 300 600 50 20 re W n BT /F1 12 Tf 72 605 Td (43:AAA) Tj ET Q", {}},
        {"hidden whole, shown by TJ", "q 300 600 50 20 re W n BT /F1 12 Tf 72 605 Td [(43:) -20 (AAA)] TJ ET Q", {}},
        {"inside", "q 60 600 300 20 re W n BT /F1 12 Tf 72 605 Td (43:AAA) Tj ET Q", {{"43:AAA", 72}}},
        // The pen moves on over the hidden glyphs: the next string stands
        // where the PDF sets it.
        {"text after a cut", "q 72 600 40 20 re W n BT /F1 12 Tf 72 605 Td (43:AAAAAAAA) Tj ET Q "
                             "BT /F1 12 Tf 72 500 Td (next) Tj ET",
         {{"43:AAA", 72}, {"next", 72}}},
    };
    testsupport::ScratchDir dir("fonttext");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.write("clipped.pdf", pagePDF(c.content, {helvetica}));
        const auto ours = importedTexts(path);
        ASSERT_EQ(ours.size(), c.texts.size());
        for (size_t k = 0; k < ours.size(); ++k) {
            EXPECT_EQ(ours[k].text, c.texts[k].first);
            EXPECT_NEAR(ours[k].x, c.texts[k].second, 0.05);
        }
    }
}

// A word space set as a kerning number at the end of a TJ array, before text
// shown in another font (TeX's math symbols among letters): the space stands
// between the two runs, where pdftotext finds it, and neither run's width
// reaches over it.
TEST(PDFFontText, KerningAfterTheLastStringOfAnArraySetsTheNextTextApart) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>";
    const std::string pdf = pagePDF("BT /F1 10 Tf 72 700 Td [(sets) -300] TJ /F2 10 Tf [(apart) -300] TJ "
                                    "/F1 10 Tf [(and) -40] TJ /F2 10 Tf (joins) Tj ET",
                                    {helvetica, times});
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("trailing-kerning.pdf", pdf);
    const auto words = pdftotextWords(path);
    ASSERT_TRUE(words.count("sets") && words.count("apart") && words.count("andjoins")) << pdftotext(path);
    const auto ours = importedTexts(path);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].text, "sets apart andjoins");
}

// A closing mark a word space from the words either side of it stands
// apart from both, as pdftotext reads it; one kerned up to the word before
// it still closes that word.
TEST(PDFFontText, AClosingMarkAWordSpaceFromBothSidesIsAWordOfItsOwn) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    struct Case {
        const char* shown;
        const char* want;
    };
    const Case cases[] = {
        {"[(pakietu) -318 (]) -318 (pliku)] TJ", "pakietu ] pliku"},
        {"[(f\\( a) -278 (\\)) -278 (b)] TJ", "f( a ) b"},
        {"[(end) -30 (\\))] TJ", "end)"},
        {"[(word) -30 (,) -318 (next)] TJ", "word, next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string pdf = pagePDF("BT /F1 10 Tf 72 700 Td " + std::string(c.shown) + " ET", {helvetica});
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write("mark.pdf", pdf);
        const auto ours = importedTexts(path);
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_EQ(ours[0].text, c.want);
        std::string reference = pdftotext(path);
        while (!reference.empty() && (reference.back() == '\n' || reference.back() == '\f')) reference.pop_back();
        EXPECT_EQ(reference, c.want);
    }
}

}  // namespace

// A glyph whose Differences name no rule knows has no text, but the page
// draws it (pdftoppm draws the ‰ glyph the symbol subtable gives its code):
// it is reached through the character that stands for a glyph without text,
// as a control destination's glyph is. Codes the encoding names keep their text.
TEST(PDFFontText, GlyphsWithoutTextAreStillDrawn) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSans /Encoding "
                             "<< /Differences [228 /g12] >> " + widths(256, 500) + " " + descriptor("FontFile2", 4) +
                             " >>";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td (\344) Tj ET", {font}, fixtureFonts().at("symbol.ttf"));
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("unnamed.pdf", pdf);
    const auto ink = inkHeight(path, dir);
    ASSERT_TRUE(ink);
    EXPECT_GT(*ink, 0) << "poppler draws the glyph";

    const PDFLoadedFont loaded = loadedFont(pdf, 7);
    ASSERT_TRUE(loaded.unicodeMap && loaded.embedded);
    ASSERT_TRUE(loaded.unicodeMap->find(0xE4));
    EXPECT_EQ(*loaded.unicodeMap->find(0xE4), standInOf(0xE4));
    ASSERT_TRUE(loaded.unicodeMap->find(0x41));
    EXPECT_EQ(*loaded.unicodeMap->find(0x41), "A");
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
    ASSERT_TRUE(glyphs);
    ASSERT_TRUE(glyphs->count(kPDFUnmappedGlyphBase + 0xE4));
    EXPECT_EQ(glyphs->at(kPDFUnmappedGlyphBase + 0xE4), kGlyphPerthousand);
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), standInOf(0xE4));
}

// A PostScript round trip writes a simple TrueType font without an Encoding
// and may leave codes out of its ToUnicode map (Ghostscript leaves out the
// Myanmar signs it sets after a dotted circle). Readers show such a code as
// WinAnsiEncoding names it (0x8A as "Š", where the Macintosh code reaches the
// glyph of ä) and draw the glyph the code reaches. So does the import, in its
// own text and in the text of its export, and it names no glyphs without text.
TEST(PDFFontText, CodesAToUnicodeMapLeavesOutReadAsWinAnsiNamesThem) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftotext");
    // 0x41 is mapped; 0x8A, 0xE4 and 0xA7 are left out.
    const std::string cmap = "1 beginbfchar\n<41> <1000>\nendbfchar\n";
    const std::string shown = "BT /F1 24 Tf 72 700 Td (A\212\344\247) Tj ET";
    const struct {
        int flags;
        bool glyphsByCode;  // the code reaches its glyph through the symbol subtable
    } cases[] = {{4, true}, {32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSymbol /ToUnicode "
                                 "TOUNICODE " + widths(256, 500) + " " + descriptor("FontFile2", c.flags) + " >>";
        const std::string pdf = pagePDF(shown, {font}, fixtureFonts().at("symbol.ttf"), {}, cmap);
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write("left-out.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = withoutWhiteSpace(pdftotext(path));
        ASSERT_EQ(reference, "\u1000\u0160\u00E4\u00A7");
        EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), reference);
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), reference);

        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        for (const auto& e : page->omissions.entries())
            EXPECT_NE(e.kind, ImportOmissionKind::textWithoutCharacters) << e.detail << " x" << e.count;
        if (!c.glyphsByCode) continue;
        const PDFLoadedFont loaded = loadedFont(pdf, 7);
        ASSERT_TRUE(loaded.embedded);
        const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
        ASSERT_TRUE(glyphs);
        // The glyphs the Macintosh codes 0x8A and 0xE4 stand for: ä and ‰.
        const std::map<char32_t, uint16_t> want{{U'\u0160', kGlyphAdieresis}, {U'\u00E4', kGlyphPerthousand}};
        for (const auto& [scalar, glyph] : want) {
            ASSERT_TRUE(glyphs->count(scalar)) << std::hex << uint32_t(scalar);
            EXPECT_EQ(glyphs->at(scalar), glyph) << std::hex << uint32_t(scalar);
        }
    }
}

// A glyph the font gives no character, by a glyph name no rule knows or by a
// code its ToUnicode map leaves out and its encoding names nothing, is drawn
// and reads as no letter: the page's report names the font with the number
// of such codes shown, and the page exported as PDF gives the glyph no text
// (it read as a private-use character there, which pdftotext found among the
// letters round it).
TEST(PDFFontText, GlyphsWithoutTextAreReportedAndWrittenWithoutText) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftotext");
    struct Case {
        const char* name;
        const char* entries;  // how the font leaves the code shown between A and B without text
        const char* toUnicode;
        const char* program;  // a file of encodedPrograms(), else the face a font without one names
        const char* content;
    };
    const Case cases[] = {
        {"unnamed", "/Encoding << /Differences [228 /g12] >>", "", "symbol.ttf",
         "BT /F1 24 Tf 72 700 Td (A\344B) Tj (\344) Tj ET"},
        // Code 0x1F, a control character, has no name in WinAnsiEncoding.
        {"unmapped", "/ToUnicode TOUNICODE", "1 beginbfrange\n<21> <22> <0041>\nendbfrange\n", "glyphs.ttf",
         "BT /F1 24 Tf 72 700 Td (!\037\") Tj (\037) Tj ET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSymbol " +
                                 std::string(c.entries) + " " + widths(256, 500) + " " + descriptor("FontFile2", 4) +
                                 " >>";
        const std::string pdf = pagePDF(c.content, {font}, fixtureFonts().at(c.program), {}, c.toUnicode);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const auto& entries = page->omissions.entries();
        const auto named = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
            return e.kind == ImportOmissionKind::textWithoutCharacters;
        });
        ASSERT_NE(named, entries.end()) << "no report of the glyphs without text";
        EXPECT_EQ(named->detail, "FixtureSymbol");
        EXPECT_EQ(named->count, 2);

        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write(std::string(c.name) + ".pdf", pdf), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), "AB");
    }
}

// Programs that carry their encodings: Type 1 (clear text, then the
// eexec-encrypted part, as PDFs embed it) and bare CFF, each in the standard
// encoding and in one of its own; a symbolic TrueType font whose codes reach
// their glyphs through a Windows symbol subtable, named nowhere; and a bare
// CFF program whose codes 1 to 0x1F draw glyphs with names no rule knows
// (g65 ... g95), at glyph ids 0x41 to 0x5F.
// A Type 1 program writer for the scripts below: Type 1 charstring numbers,
// the eexec and charstring encryption, and the program of a font name, an
// encoding (None for the standard encoding, else code -> glyph name), a
// bounding box and (glyph name, charstring) pairs.
const std::string kType1WriterPython = R"PY(
def num(v):
    if -107 <= v <= 107: return bytes([v + 139])
    if 108 <= v <= 1131: v -= 108; return bytes([(v >> 8) + 247, v & 255])
    v = -v - 108; return bytes([(v >> 8) + 251, v & 255])
def crypt(data, r):
    o = bytearray()
    for p in data:
        c = p ^ (r >> 8); r = ((c + r) * 52845 + 22719) & 0xffff; o.append(c)
    return bytes(o)
def type1Program(fontName, encoding, bbox, charstrings):
    if encoding is None:
        e = b"/Encoding StandardEncoding def\n"
    else:
        e = (b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" +
             b"".join(b"dup %d /%s put\n" % (c, n.encode()) for c, n in sorted(encoding.items())) +
             b"readonly def\n")
    clear = (b"%!PS-AdobeFont-1.0: " + fontName + b" 001.000\n11 dict begin\n/FontName /" + fontName +
             b" def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" + e +
             b"/FontBBox {" + bbox + b"} readonly def\ncurrentdict end\ncurrentfile eexec\n")
    priv = (b"dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
            b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 4 def\n"
            b"/Subrs 0 array\nND\n2 index /CharStrings %d dict dup begin\n" % len(charstrings))
    for nm, charstring in charstrings:
        cs = crypt(b"\0" * 4 + charstring, 4330)
        priv += b"/%s %d RD " % (nm.encode(), len(cs)) + cs + b" ND\n"
    priv += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    return clear + crypt(b"\0" * 4 + priv, 55665)
)PY";

// Both forms of one small face, from glyph outlines drawn by
// outline(name, index, move, line, close): a bare CFF program with its
// Encoding (STEM.cff) and a Type 1 program (STEM.t1).
const std::string kTwoProgramsWriterPython = kType1WriterPython + R"PY(
import io, os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

def writeBothPrograms(out, stem, name, fullName, enc, adv, outline, bbox):
    names = [".notdef"] + list(enc.values())
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    css = {}
    for i, nm in enumerate(names):
        pen = T2CharStringPen(adv[nm], None)
        outline(nm, i, pen.moveTo, pen.lineTo, pen.closePath)
        css[nm] = pen.getCharString()
    fb.setupCFF(name, {"FullName": fullName}, css, {})
    top = fb.font["CFF "].cff.topDictIndex[0]
    e = [".notdef"] * 256
    for code, nm in enc.items(): e[code] = nm
    top.Encoding = e
    fb.setupHorizontalMetrics({nm: (adv[nm], 0) for nm in names})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2(); fb.setupPost()
    buf = io.BytesIO()
    fb.font["CFF "].cff.compile(buf, fb.font)
    open(os.path.join(out, stem + ".cff"), "wb").write(buf.getvalue())

    def charstring(nm, i):
        cs = [num(0), num(adv[nm]), b"\x0d"]  # hsbw
        at = [0, 0]
        def move(p): cs.extend([num(p[0] - at[0]), num(p[1] - at[1]), b"\x15"]); at[:] = p
        def line(p): cs.extend([num(p[0] - at[0]), num(p[1] - at[1]), b"\x05"]); at[:] = p
        def close(): cs.append(b"\x09")
        outline(nm, i, move, line, close)
        return b"".join(cs) + b"\x0e"
    program = type1Program(name.encode(), enc, bbox, [(nm, charstring(nm, i)) for i, nm in enumerate(names)])
    open(os.path.join(out, stem + ".t1"), "wb").write(program)
)PY";

const std::string kEncodedProgramsScript = kType1WriterPython + R"PY(
import io, os, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

out = sys.argv[1]
own = {0x01: "minus", 0x27: "quoteright", 0x41: "A", 0x42: "B", 0x43: "C", 0x60: "quoteleft", 0x7F: "bullet",
       0x81: "dagger", 0x90: "g12", 0x91: "uni2200"}
names = [".notdef"] + sorted(set(own.values()))

def cff(glyphNames, encoding, family):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphNames)
    fb.setupCharacterMap({})
    css = {}
    for i, nm in enumerate(glyphNames):
        pen = T2CharStringPen(600, None)
        pen.moveTo((50, 0)); pen.lineTo((550, 0)); pen.lineTo((300, 300 + 5 * i)); pen.closePath()
        css[nm] = pen.getCharString()
    fb.setupCFF(family, {"FullName": family}, css, {})
    top = fb.font["CFF "].cff.topDictIndex[0]
    if encoding is None:
        top.Encoding = "StandardEncoding"
    else:
        e = [".notdef"] * 256
        for code, nm in encoding.items(): e[code] = nm
        top.Encoding = e
    fb.setupHorizontalMetrics({nm: (600, 50) for nm in glyphNames})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(); fb.setupPost()
    buf = io.BytesIO()
    fb.font["CFF "].cff.compile(buf, fb.font)
    return buf.getvalue()

open(os.path.join(out, "own.cff"), "wb").write(cff(names, own, "FixtureOwn"))
open(os.path.join(out, "standard.cff"), "wb").write(cff(names, None, "FixtureStandard"))
unnamed = [".notdef"] + ["g%d" % i for i in range(1, 0x60)]
open(os.path.join(out, "unnamed.cff"), "wb").write(
    cff(unnamed, {c: "g%d" % (c + 0x40) for c in range(1, 0x20)}, "FixtureUnnamed"))

def type1(encoding):
    # hsbw, rmoveto, rlineto, rlineto, closepath, endchar
    glyph = lambda i: b"".join([num(50), num(600), b"\x0d", num(0), num(0), b"\x15", num(500), num(0), b"\x05",
                                num(-250), num(300 + 5 * i), b"\x05", b"\x09", b"\x0e"])
    return type1Program(b"FixtureT1", encoding, b"0 -10 700 800", [(nm, glyph(i)) for i, nm in enumerate(names)])

open(os.path.join(out, "own.t1"), "wb").write(type1(own))
open(os.path.join(out, "standard.t1"), "wb").write(type1(None))

codes = sorted(own)
ttNames = [".notdef"] + ["g%d" % i for i in range(1, len(codes) + 1)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(ttNames)
fb.setupCharacterMap({})
glyphs = {}
for i, nm in enumerate(ttNames):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((450, 0)); pen.lineTo((250, 100 + 40 * i)); pen.closePath()
    glyphs[nm] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (500, 50) for nm in ttNames})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "FixtureSymbolCodes", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost(keepGlyphNames=False)
sym = cmap_format_4(4)
sym.platformID, sym.platEncID, sym.language = 3, 0, 0
sym.cmap = {0xF000 + c: ttNames[i + 1] for i, c in enumerate(codes)}
fb.font["cmap"].tables = [sym]
fb.font.save(os.path.join(out, "symbol-codes.ttf"))
print("ok")
)PY";

const std::map<std::string, std::string>& encodedPrograms() {
    static const std::map<std::string, std::string> programs = [] {
        std::map<std::string, std::string> out;
        if (fonttest::pythonWithFontTools().empty()) return out;
        testsupport::ScratchDir dir("fonttext");
        const auto r = fonttest::runPython(dir, "programs.py", kEncodedProgramsScript, {dir.path().string()});
        if (r.exitCode != 0) {
            ADD_FAILURE() << "fontTools could not make the programs:\n" << r.output;
            return out;
        }
        for (const char* name : {"own.cff", "standard.cff", "unnamed.cff", "own.t1", "standard.t1", "symbol-codes.ttf"})
            if (auto b = base::readFile(dir.path() / name)) out[name] = std::move(*b);
        return out;
    }();
    return programs;
}

std::string mutoolText(const fs::path& path) {
    const auto r = testsupport::run(*testsupport::findProgram("mutool"),
                                    {"draw", "-q", "-F", "txt", "-o", "-", path.string(), "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// A code the ToUnicode map leaves out, or every code of a font without one,
// reads through the font's encoding: the Encoding's base (WinAnsiEncoding
// names the bullet at 0x7F and at the codes code page 1252 leaves
// unassigned), else the program's own encoding, the standard one included
// (0x27 is the right quotation mark there, 0x60 the left one), with the
// Differences over it. Both readers agree on every case; the codes in each
// are ones they read alike. A code read as no character came out as a
// character that stands for a glyph without text, and the export read
// nothing there.
TEST(PDFFontText, CodesReadThroughTheEncodingOfTheFontAsBothReadersReadThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    ASSERT_EQ(encodedPrograms().size(), 6u);
    // 0x41 is mapped to X where there is a map; the other codes are left out.
    const std::string map = "1 beginbfchar\n<41> <0058>\nendbfchar\n";
    struct Case {
        const char* name;
        const char* program;  // a file of encodedPrograms(), else the face a font without one names
        const char* encoding;
        bool toUnicode;
        const char* codes;  // shown between 0x41 and 0x42 (0x43 under the Differences)
        const char* reads;
    };
    const Case cases[] = {
        {"Type 1, standard, no Encoding", "standard.t1", "", false, "2760", "A\u2019\u2018B"},
        {"Type 1, standard, Differences", "standard.t1", "/Encoding << /Differences [66 /C] >>", true, "2760",
         "X\u2019\u2018C"},
        {"CFF, standard, no Encoding", "standard.cff", "", false, "2760", "A\u2019\u2018B"},
        {"CFF, standard, Differences", "standard.cff", "/Encoding << /Differences [66 /C] >>", true, "2760",
         "X\u2019\u2018C"},
        {"Type 1, standard, WinAnsi", "standard.t1", "/Encoding /WinAnsiEncoding", false, "7F81", "A\u2022\u2022B"},
        {"Type 1, own, WinAnsi", "own.t1", "/Encoding /WinAnsiEncoding", true, "7F8190", "X\u2022\u2022\u2022B"},
        {"CFF, own, WinAnsi", "own.cff", "/Encoding /WinAnsiEncoding", true, "7F8190", "X\u2022\u2022\u2022B"},
        {"TrueType, symbolic, no Encoding", "symbol-codes.ttf", "", true, "7F", "X\u2022B"},
        {"TrueType, symbolic, no Encoding, no map", "symbol-codes.ttf", "", false, "7F91", "A\u2022\u2018B"},
        // Fonts that embed no program (named by their face) read in the
        // standard encoding.
        {"Helvetica, no Encoding", "Helvetica", "", false, "2760D0", "A\u2019\u2018\u2014B"},
        {"Helvetica, Differences", "Helvetica", "/Encoding << /Differences [66 /C] >>", true, "2760D0",
         "X\u2019\u2018\u2014C"},
        {"Arial, no Encoding", "Arial", "", true, "2760D0", "X\u2019\u2018\u2014B"},
        // Controls, read so before: the program's own encoding names them.
        {"CFF, own, no Encoding", "own.cff", "", true, "0191277F", "X\u2212\u2200\u2019\u2022B"},
        {"Type 1, own, no Encoding", "own.t1", "", false, "0191", "A\u2212\u2200B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.program;
        const bool embedded = name.find('.') != std::string::npos;
        const std::string program = embedded ? encodedPrograms().at(name) : std::string();
        const bool trueType = name.ends_with(".ttf") || name == "Arial";
        const bool type1 = name.ends_with(".t1");
        const std::string differences = std::string(c.encoding).find("Differences") != std::string::npos ? "43" : "42";
        const std::string file = trueType ? "FontFile2" : type1 ? "FontFile" : "FontFile3";
        const std::string font = "<< /Type /Font /Subtype /" + std::string(trueType ? "TrueType" : "Type1") +
                                 " /BaseFont /" + (embedded ? "ABCDEF+Fixture" : name) + " " + c.encoding +
                                 (c.toUnicode ? " /ToUnicode TOUNICODE " : " ") +
                                 (embedded ? widths(256, 600) + " " + descriptor(file, 4) : std::string()) + " >>";
        const std::string entries = trueType ? " /Length1 " + std::to_string(program.size())
                                    : type1
                                        ? " /Length1 " + std::to_string(program.find("eexec") + 6) + " /Length2 " +
                                              std::to_string(program.size() - program.find("eexec") - 6) + " /Length3 0"
                                        : "/Subtype /Type1C";
        const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td <41" + std::string(c.codes) + differences + "> Tj ET",
                                        {font}, program, entries, c.toUnicode ? map : "");
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write("encoded.pdf", pdf), ours = dir.path() / "ours.pdf";
        ASSERT_EQ(withoutWhiteSpace(pdftotext(path)), c.reads);
        ASSERT_EQ(withoutWhiteSpace(mutoolText(path)), c.reads);
        EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), c.reads);
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), c.reads);
        EXPECT_EQ(withoutWhiteSpace(mutoolText(ours)), c.reads);
    }
}

// A bare CFF program in the standard encoding under a Differences array that
// names a glyph at a code the standard encoding leaves empty, by a name no
// rule gives text (a TeX symbol font's delimiter pieces, "arrowvert" at
// 0xF6), its ToUnicode map leaving the code out: poppler draws that glyph.
// The code read as its byte's Latin-1 letter ("ö", as pdftotext reads it),
// which the face has no glyph for: the page drew a letter of another face
// where it has a bar. It reads as a glyph without text, which the face draws
// with the glyph the Differences name.
TEST(PDFFontText, ACodeOnlyTheDifferencesNameDrawsItsGlyph) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    ASSERT_EQ(encodedPrograms().size(), 6u);
    // The glyph ids of standard.cff: .notdef, then its names in sorted order.
    constexpr uint16_t kGlyphG12 = 6;
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureStandard /Encoding << "
        "/Differences [66 /C 246 /g12] >> /ToUnicode TOUNICODE " +
        widths(256, 600) + " " + descriptor("FontFile3", 4) + " >>";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td <F6> Tj ET", {font}, encodedPrograms().at("standard.cff"),
                                    "/Subtype /Type1C", "1 beginbfchar\n<41> <0058>\nendbfchar\n");
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("difference.pdf", pdf);
    const auto ink = inkHeight(path, dir);
    ASSERT_TRUE(ink);
    EXPECT_GT(*ink, 0) << "poppler draws the glyph";

    const PDFLoadedFont loaded = loadedFont(pdf, 7);
    ASSERT_TRUE(loaded.unicodeMap && loaded.embedded);
    ASSERT_TRUE(loaded.unicodeMap->find(0xF6));
    EXPECT_EQ(*loaded.unicodeMap->find(0xF6), standInOf(0xF6));
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(loaded.embedded->data);
    ASSERT_TRUE(glyphs);
    ASSERT_TRUE(glyphs->count(kPDFUnmappedGlyphBase + 0xF6));
    EXPECT_EQ(glyphs->at(kPDFUnmappedGlyphBase + 0xF6), kGlyphG12);
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), standInOf(0xF6));
}

// A face whose every glyph the page draws has no text (control codes whose
// glyph names no rule knows, no ToUnicode map) is exported with a ToUnicode
// map that gives its glyphs nothing. Without one, readers took the glyph ids
// for characters: glyphs 0x41 to 0x43 read as "ABC".
TEST(PDFFontText, AFaceWhoseGlyphsAllHaveNoTextExportsThemAsNoText) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    ASSERT_EQ(encodedPrograms().size(), 6u);
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureUnnamed " + widths(256, 600) +
                             " " + descriptor("FontFile3", 4) + " >>";
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td <010203> Tj ET\nBT /F2 24 Tf 72 600 Td (Hi) Tj ET",
                                    {font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                    encodedPrograms().at("unnamed.cff"), "/Subtype /Type1C");
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("unnamed.pdf", pdf), ours = dir.path() / "ours.pdf";
    // The source reads no letter of the first line in MuPDF.
    ASSERT_EQ(withoutWhiteSpace(mutoolText(path)), "\uFFFD\uFFFD\uFFFDHi");
    EXPECT_EQ(withoutWhiteSpace(importedPageText(path, 0)), standInOf(1) + standInOf(2) + standInOf(3) + "Hi");
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), "Hi");
    EXPECT_EQ(withoutWhiteSpace(mutoolText(ours)), "\uFFFD\uFFFD\uFFFDHi");
}

// A re-writer with no characters for a font's glyphs files them under
// control characters (mutool files each glyph of a subset under the control
// character of its own number; Ghostscript gives some shaped Arabic forms
// U+007F or U+009E). Such a glyph is a glyph without text as any other: it
// is drawn, the page's report names its font with the number of codes
// shown, and neither the text the import keeps nor the page exported as
// PDF holds a private-use character for it. Before, each read as one
// (U+E013...), which the export wrote as text, "\uE013\uE014\uE015" for
// a word of three such glyphs.
TEST(PDFFontText, ControlDestinationsAreGlyphsWithoutText) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    // The digits' glyphs come before code 0x20 in DejaVu Sans, so a map of
    // each glyph to its own number gives them control characters; the
    // capital A's (0x24) reads as "$", as both other readers read it.
    for (const char32_t c : std::u32string_view(U"012")) ASSERT_LT(dejaVu->glyphs.at(c), 0x20) << "DejaVu Sans's glyph ids moved";
    const std::string byNumber = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                 "1 beginbfrange\n<0000> <00FF> <0000>\nendbfrange\n";
    const auto simple = [](const std::string& toUnicode, const std::string& content) {
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSymbol /ToUnicode "
                                 "TOUNICODE " + widths(256, 500) + " " + descriptor("FontFile2", 4) + " >>";
        return pagePDF(content, {font}, fixtureFonts().at("symbol.ttf"), {},
                       toUnicode + "1 beginbfrange\n<41> <42> <0041>\nendbfrange\n");
    };
    struct Case {
        const char* name;
        std::string pdf;         // the page
        std::string alone;       // a page that shows only the glyphs without text
        const char* font;        // the font the report names
        int64_t count;           // codes shown without text
        const char* exported;    // pdftotext of our export, without white space
    };
    const Case cases[] = {
        {"simple, one control", simple("1 beginbfchar\n<E4> <001F>\nendbfchar\n", "BT /F1 24 Tf 72 700 Td (A\344B) Tj ET"),
         simple("1 beginbfchar\n<E4> <001F>\nendbfchar\n", "BT /F1 24 Tf 72 700 Td (\344) Tj ET"), "FixtureSymbol", 1,
         "AB"},
        {"simple, two controls", simple("1 beginbfchar\n<E4> <000D000A>\nendbfchar\n", "BT /F1 24 Tf 72 700 Td (A\344\344B) Tj ET"),
         simple("1 beginbfchar\n<E4> <000D000A>\nendbfchar\n", "BT /F1 24 Tf 72 700 Td (\344) Tj ET"), "FixtureSymbol", 2,
         "AB"},
        {"composite, each glyph by its number",
         dejaVuPagePDF(dejaVu->program, byNumber, "BT /F1 24 Tf 72 700 Td " + dejaVu->shown(U"A012A") + " Tj ET"),
         dejaVuPagePDF(dejaVu->program, byNumber, "BT /F1 24 Tf 72 700 Td " + dejaVu->shown(U"012") + " Tj ET"),
         "DejaVuSans", 3, "$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(c.pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const auto& entries = page->omissions.entries();
        const auto named = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
            return e.kind == ImportOmissionKind::textWithoutCharacters;
        });
        ASSERT_NE(named, entries.end()) << "no report of the glyphs without text";
        EXPECT_EQ(named->detail, c.font);
        EXPECT_EQ(named->count, c.count);
        for (const Annotation& an : page->annots) {
            if (!an.text) continue;
            for (size_t i = 0; i < an.text->size();) {
                const char32_t ch = base::decodeUtf8(*an.text, i);
                EXPECT_FALSE(ch >= 0xE000 && ch <= 0xF8FF) << "U+" << std::hex << uint32_t(ch) << " in the text";
                EXPECT_FALSE(pdfIsControlCharacter(ch) && ch != U'\n') << "U+" << std::hex << uint32_t(ch);
            }
        }

        testsupport::ScratchDir dir("fonttext");
        const std::string stem = std::string(c.name).substr(0, 6);
        const fs::path path = dir.write(stem + ".pdf", c.pdf), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), c.exported);
        // The glyphs without text are drawn: the export of a page of them
        // alone has ink, as poppler's drawing of the page has.
        const fs::path alone = dir.write(stem + "-alone.pdf", c.alone), oursAlone = dir.path() / "ours-alone.pdf";
        const auto source = inkHeight(alone, dir);
        ASSERT_TRUE(source);
        ASSERT_GT(*source, 0) << "poppler draws the glyphs";
        const auto again = testsupport::run(testsupport::toolPath("orv-convert"), {alone.string(), oursAlone.string()});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        const auto drawn = inkHeight(oursAlone, dir);
        ASSERT_TRUE(drawn);
        EXPECT_GT(*drawn, 0) << "the export does not draw the glyphs";
    }
}

// The columns of a page drawn at 72 dpi (points from its left edge) that
// hold ink between `top` and `bottom` (points from its top).
std::optional<std::vector<bool>> inkedColumns(const fs::path& path, const fs::path& stem, int top, int bottom) {
    const auto page = greyPage(path, stem);
    if (!page || page->height <= bottom) return std::nullopt;
    std::vector<bool> out(size_t(page->width), false);
    for (int y = std::max(top, 0); y <= bottom; ++y)
        for (int x = 0; x < page->width; ++x)
            if (page->inked(x, y)) out[size_t(x)] = true;
    return out;
}

// The glyphs of a line as runs of inked columns, first and last, and the
// runs listed for a message.
std::vector<std::pair<int, int>> glyphRunsOf(const std::vector<bool>& columns) {
    std::vector<std::pair<int, int>> out;
    for (size_t x = 0; x < columns.size(); ++x)
        if (columns[x] && (x == 0 || !columns[x - 1]))
            out.push_back({int(x), int(x)});
        else if (columns[x])
            out.back().second = int(x);
    return out;
}

std::string listedRuns(const std::vector<std::pair<int, int>>& runs) {
    std::string out;
    for (const auto& [a, b] : runs) out += " " + std::to_string(a) + "-" + std::to_string(b);
    return out;
}

// Glyphs a ToUnicode map leaves out read as their codes: a chart's signs
// (shown without advance after the glyph they are drawn over) read as "!"
// or "(" after a round trip through PostScript. Read so, the sign of no
// advance was taken to be as wide as a letter and the space shown after it
// was lost, and the bracket leaned on the sign after it as on a word: the
// next letter was drawn 8 to 16 pt left of where the page sets it. Every
// glyph is drawn where poppler draws it, and the words read as pdftotext
// reads the page.
TEST(PDFFontText, SignsReadAsTheirCodesKeepTheGapsAfterThem) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdftotext");
    // Codes 1, 2 and 3 read as A, B and the medial ra U+103C; "!" is a sign
    // of no advance, "(" one of a tenth of an em.
    const std::string cmap = "1 beginbfrange\n<01> <02> <0041>\nendbfrange\n1 beginbfchar\n<03> <103C>\nendbfchar\n";
    std::string w = "/FirstChar 0 /LastChar 47 /Widths [";
    for (int code = 0; code < 48; ++code) w += code == '!' ? " 0" : code == '(' ? " 100" : " 500";
    w += "]";
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureSigns /ToUnicode TOUNICODE " +
                             w + " " + descriptor("FontFile2", 4) + " >>";
    const struct {
        const char* name;
        const char* shown;  // 24 pt: a glyph of 500 advances 12 pt
        size_t glyphs;
    } cases[] = {
        {"sign", "(\001) Tj 12 0 Td (!) Tj 16 0 Td (\002) Tj", 3},
        {"bracket", "(\001) Tj 12 0 Td (\\050) Tj 10.4 0 Td (\003\002) Tj", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pagePDF(std::string("BT /F1 24 Tf 72 700 Td ") + c.shown + " ET", {font},
                                        fixtureFonts().at("signs.ttf"), {}, cmap);
        testsupport::ScratchDir dir("fonttext");
        const fs::path path = dir.write(std::string(c.name) + ".pdf", pdf), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto words = [](const std::string& text) {
            std::istringstream in(text);
            std::vector<std::string> out;
            for (std::string word; in >> word;) out.push_back(word);
            return out;
        };
        const auto reference = words(pdftotext(path));
        ASSERT_EQ(reference.size(), 2u) << pdftotext(path);
        EXPECT_EQ(words(pdftotext(ours)), reference);

        const auto theirs = inkedColumns(path, dir.path() / "theirs", 76, 92);
        const auto mine = inkedColumns(ours, dir.path() / "mine", 76, 92);
        ASSERT_TRUE(theirs && mine);
        const auto page = glyphRunsOf(*theirs), drawn = glyphRunsOf(*mine);
        ASSERT_EQ(page.size(), c.glyphs) << listedRuns(page);
        ASSERT_EQ(drawn.size(), page.size()) << "poppler:" << listedRuns(page) << "\nours:" << listedRuns(drawn);
        // Each glyph drawn where poppler draws it, within a point, on a
        // sheet the export fits the page's width to.
        const double scale = double(mine->size()) / double(theirs->size());
        for (size_t k = 0; k < page.size(); ++k)
            EXPECT_TRUE(std::abs(drawn[k].first - page[k].first * scale) <= 1.5 &&
                        std::abs(drawn[k].second - page[k].second * scale) <= 1.5)
                << k << " at scale " << scale << " poppler:" << listedRuns(page) << "\nours:" << listedRuns(drawn);
    }
}

// A font whose codes are its glyph ids (no Encoding, no ToUnicode, a symbol
// subtable only) shows a letter by code 0x20, which reads as a space: the
// word space the import puts where the page moves on by a word's gap was
// drawn with that glyph, a mark in every gap between words that poppler
// leaves blank, and the code's own glyph was trimmed off the ends of the
// line as white space. Such a code is a glyph without text: the gaps stay
// blank and its glyph is drawn where the page shows it.
TEST(PDFFontText, ACodeThatReadsAsASpaceButDrawsIsNoSpace) {
    REQUIRE_FIXTURE_FONTS();
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FixtureGlyphs " + widths(256, 500) +
                             " " + descriptor("FontFile2", 4) + " >>";
    // 12 pt a glyph: the words end at 96 and 127.2, the gaps 7.2 wide.
    const std::string pdf = pagePDF("BT /F1 24 Tf 72 700 Td [<2021> -300 <2223> -300 <2420>] TJ ET", {font},
                                    fixtureFonts().at("glyphs.ttf"));
    testsupport::ScratchDir dir("fonttext");
    const fs::path path = dir.write("glyph-codes.pdf", pdf), ours = dir.path() / "ours.pdf";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto theirs = inkedColumns(path, dir.path() / "theirs", 76, 92);
    const auto mine = inkedColumns(ours, dir.path() / "mine", 76, 92);
    ASSERT_TRUE(theirs && mine);
    // The glyphs as runs of inked columns, first and last.
    const auto glyphRuns = [](const std::vector<bool>& c) {
        std::vector<std::pair<int, int>> out;
        for (size_t x = 0; x < c.size(); ++x)
            if (c[x] && (x == 0 || !c[x - 1]))
                out.push_back({int(x), int(x)});
            else if (c[x])
                out.back().second = int(x);
        return out;
    };
    const auto page = glyphRuns(*theirs), drawn = glyphRuns(*mine);
    const auto listed = [](const std::vector<std::pair<int, int>>& runs) {
        std::string out;
        for (const auto& [a, b] : runs) out += " " + std::to_string(a) + "-" + std::to_string(b);
        return out;
    };
    ASSERT_EQ(page.size(), 6u) << listed(page);
    ASSERT_EQ(drawn.size(), page.size()) << "poppler:" << listed(page) << "\nours:" << listed(drawn);
    // Each glyph drawn over the one poppler draws, none in a gap.
    for (size_t k = 0; k < page.size(); ++k)
        EXPECT_TRUE(drawn[k].first <= page[k].second && drawn[k].second >= page[k].first)
            << k << " poppler:" << listed(page) << "\nours:" << listed(drawn);
}

namespace {

// The share of inked pixels two grey pictures of one page have in common
// (intersection over union, over the area both cover).
double inkOverlap(const GreyPage& a, const GreyPage& b) {
    size_t both = 0, either = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x) {
            const bool p = a.inked(x, y), q = b.inked(x, y);
            both += p && q;
            either += p || q;
        }
    return either == 0 ? 1.0 : double(both) / double(either);
}

// The export of a page as orv-convert writes it, drawn by pdftoppm at 72
// dpi of the source page: the export sets the page's objects from the top
// left corner of its sheet at the scale its first `cm` gives, in design
// pixels (4/3 of a point), so the sheet is drawn at the resolution that
// puts the source page on the same grid, cut to `width` x `height` pixels.
// The resolution is given as it is, not as a sheet size rounded to whole
// pixels: that rounding draws the page up to half a pixel smaller, which
// moves a glyph whose origin then falls just short of a pixel edge a whole
// pixel early wherever poppler sets glyphs on whole pixels (it does so for
// a face whose bounding box reads as very large).
std::optional<GreyPage> exportedGreyPage(const fs::path& exported, const fs::path& stem, int width, int height) {
    const fs::path mutool = *testsupport::findProgram("mutool");
    const auto contents = testsupport::run(mutool, {"show", "-b", exported.string(), "pages/1/Contents"});
    const auto box = testsupport::run(mutool, {"show", exported.string(), "pages/1/MediaBox"});
    if (contents.exitCode != 0 || box.exitCode != 0) return std::nullopt;
    std::istringstream cm(contents.out), sheet(box.out);
    double a = 0, b = 0, c = 0, d = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string op, bracket;
    if (!(cm >> a >> b >> c >> d >> x0 >> y0 >> op) || op != "cm" || !(a > 0) || !(d > 0)) return std::nullopt;
    if (!(sheet >> bracket >> x0 >> y0 >> x1 >> y1) || bracket != "[") return std::nullopt;
    const double sx = a * 4 / 3, sy = d * 4 / 3;
    const auto resolution = [](double scale) {
        char out[32];
        std::snprintf(out, sizeof out, "%.9g", 72 / scale);
        return std::string(out);
    };
    const auto r =
        testsupport::run(*testsupport::findProgram("pdftoppm"),
                         {"-gray", "-singlefile", "-rx", resolution(sx), "-ry", resolution(sy), "-x", "0", "-y", "0",
                          "-W", std::to_string(width), "-H", std::to_string(height), exported.string(), stem.string()});
    if (r.exitCode != 0) return std::nullopt;
    return greyPGM(stem.string() + ".pgm");
}

// The glyphs of a made page's first line (rows 64 to 98 at 72 dpi) as runs
// of inked columns, in poppler's drawing of the source and of our export.
struct FirstLineRuns {
    std::vector<std::pair<int, int>> poppler, ours;
};

std::optional<FirstLineRuns> firstLineRuns(const fs::path& source, const fs::path& exported, const fs::path& dir) {
    const auto poppler = greyPage(source, dir / "poppler");
    if (!poppler) return std::nullopt;
    const auto mine = exportedGreyPage(exported, dir / "ours", poppler->width, poppler->height);
    if (!mine) return std::nullopt;
    const auto columnsOf = [](const GreyPage& page) {
        std::vector<bool> out(size_t(page.width), false);
        for (int y = 64; y <= std::min(98, page.height - 1); ++y)
            for (int x = 0; x < page.width; ++x)
                if (page.inked(x, y)) out[size_t(x)] = true;
        return out;
    };
    return FirstLineRuns{glyphRunsOf(columnsOf(*poppler)), glyphRunsOf(columnsOf(*mine))};
}

// The last `count` glyphs of the first line (all of them where the two
// lists are as long), each of ours within a pixel of poppler's.
void expectLastRunsWithinAPixel(const FirstLineRuns& runs, size_t count) {
    const auto &popplerRuns = runs.poppler, &ourRuns = runs.ours;
    ASSERT_GE(popplerRuns.size(), count) << listedRuns(popplerRuns);
    ASSERT_GE(ourRuns.size(), count) << listedRuns(ourRuns) << " against" << listedRuns(popplerRuns);
    for (size_t k = 1; k <= count; ++k) {
        const auto& theirs = popplerRuns[popplerRuns.size() - k];
        const auto& drawn = ourRuns[ourRuns.size() - k];
        EXPECT_LE(std::abs(drawn.first - theirs.first), 1)
            << "glyph " << k << " from the right:" << listedRuns(ourRuns) << " against" << listedRuns(popplerRuns);
        EXPECT_LE(std::abs(drawn.second - theirs.second), 1)
            << "glyph " << k << " from the right:" << listedRuns(ourRuns) << " against" << listedRuns(popplerRuns);
    }
}

// The /Widths of a simple font whose codes 0 to 127 have the advances
// given (0 for the others).
std::string widthsOfCodes(const std::map<int, int>& advances) {
    std::string list = "/FirstChar 0 /LastChar 127 /Widths [";
    for (int code = 0; code < 128; ++code) list += " " + std::to_string(advances.count(code) ? advances.at(code) : 0);
    return list + "]";
}

// The stream entries of a font program as a face script writes it: a
// Type 1 program's clear and encrypted lengths, or a bare CFF's subtype.
std::string programEntries(const std::string& program, bool type1) {
    if (!type1) return "/Subtype /Type1C";
    const size_t clear = program.find("eexec") + 6;
    return " /Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) +
           " /Length3 0";
}

// Our export `ours` of the page `source`, at 72 dpi against poppler's
// drawing of the source, meets it at least as well as MuPDF's less 0.05, on a
// page the two readers draw nearly alike.
void expectInkAsMupdfDrawsIt(const fs::path& source, const fs::path& ours, const fs::path& dir) {
    const fs::path mupdfFile = dir / "mupdf.pgm";
    const auto drawnByMupdf =
        testsupport::run(*testsupport::findProgram("mutool"),
                         {"draw", "-q", "-r", "72", "-c", "gray", "-o", mupdfFile.string(), source.string(), "1"});
    ASSERT_EQ(drawnByMupdf.exitCode, 0) << drawnByMupdf.err;
    const auto poppler = greyPage(source, dir / "poppler"), mupdf = greyPGM(mupdfFile),
               mine = poppler ? exportedGreyPage(ours, dir / "ours", poppler->width, poppler->height) : std::nullopt;
    ASSERT_TRUE(poppler && mupdf && mine);
    const double theirs = inkOverlap(*mupdf, *poppler), own = inkOverlap(*mine, *poppler);
    EXPECT_GT(theirs, 0.8);
    EXPECT_GE(own, theirs - 0.05) << "ours " << own << ", MuPDF " << theirs;
}

// Ghostscript writes a half form's ToUnicode text as its consonant and a
// character made of the bytes of the consonant and the virama (स् as
// <0938384D>, "स⡍"), and the same for the vowel signs it draws with a
// glyph of their own. Drawn by its characters the glyph showed the
// consonant where it was reached and a .notdef box for the stray
// character, and the rest of the word moved right by the box. Each such
// code is drawn with its own glyph, as poppler and MuPDF draw it: the
// export's ink matches poppler's as closely as MuPDF's does, every
// character of every run reaches a glyph of its face, and the glyphs drawn
// are the page's.
TEST(PDFFontText, GlyphsGivenAStrayCharacterAreDrawnWithTheirOwnGlyphs) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto halfSa = namedGlyph(lohit->program, "sadeva_viramadeva");
    const auto halfNa = namedGlyph(lohit->program, "nadeva_viramadeva");
    ASSERT_TRUE(halfSa && halfNa) << "Lohit Devanagari names no half forms of sa and na";
    const auto hex = [](uint16_t g) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(g));
        return std::string(out);
    };
    const uint16_t sa = lohit->glyphs.at(U'\u0938'), na = lohit->glyphs.at(U'\u0928'), ta = lohit->glyphs.at(U'\u091F');
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n5 beginbfrange\n<" +
                             hex(halfSa->glyph) + "><" + hex(halfSa->glyph) + "><0938384d>\n<" + hex(halfNa->glyph) +
                             "><" + hex(halfNa->glyph) + "><0928284d>\n<" + hex(sa) + "><" + hex(sa) + "><0938>\n<" +
                             hex(na) + "><" + hex(na) + "><0928>\n<" + hex(ta) + "><" + hex(ta) +
                             "><091f>\nendbfrange\n";
    std::string widths = "/W [";
    for (const uint16_t g : {halfSa->glyph, halfNa->glyph, sa, na, ta})
        widths += std::to_string(g) + " [" + std::to_string(*thousandthsOf(lohit->program, g)) + "] ";
    widths += "]";
    const auto numGlyphs = [&] {
        const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(lohit->program.data()),
                                            lohit->program.size());
        const auto maxp = EmbeddedFontImport::tableData(font, "maxp");
        return maxp && maxp->size() >= 6 ? int((*maxp)[4] << 8 | (*maxp)[5]) : 0;
    }();
    ASSERT_GT(numGlyphs, 0);
    struct Case {
        const char* name;
        std::vector<uint16_t> glyphs;  // the glyphs each line shows
    };
    const Case cases[] = {
        // नमस्ते-like words whose half forms' consonants no code shows alone.
        {"half forms alone", {halfNa->glyph, ta, halfSa->glyph, ta, halfNa->glyph, halfSa->glyph, ta}},
        // The consonants shown alone as well, on either side.
        {"half forms beside their consonants", {sa, halfNa->glyph, na, halfSa->glyph, sa, ta, na}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        for (const uint16_t g : c.glyphs) shown += hex(g);
        std::string content = "BT /F1 40 Tf 60 700 Td";
        for (int line = 0; line < 3; ++line) content += " <" + shown + "> Tj 0 -60 Td";
        content += " ET";
        const std::string pdf = dejaVuPagePDF(lohit->program, cmap, content, widths);
        testsupport::ScratchDir dir("strayglyphs");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";

        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const PageRunGlyphs runs = pageRunGlyphs(*page, true, {}, [&](uint16_t g) { return g < numGlyphs; });
        EXPECT_EQ(runs.missing, "");
        EXPECT_EQ(runs.notEmbedded, "");
        std::vector<uint16_t> expected;
        for (int line = 0; line < 3; ++line) expected.insert(expected.end(), c.glyphs.begin(), c.glyphs.end());
        EXPECT_EQ(runs.drawn, expected);

        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        expectInkAsMupdfDrawsIt(path, ours, dir.path());
    }
}

// The same on pages Ghostscript re-writes: a Hindi reference card made
// smaller (-dPDFSETTINGS=/screen; a composite TrueType font, Nakula) and a
// Myanmar chart (simple TrueType subsets of Padauk). Every character of every
// run reaches a glyph of its run's face; before, 55 and 96 characters of
// the page reached none and were drawn as .notdef boxes.
TEST(PDFFontText, GhostscriptsStrayToUnicodeCharactersAreNotDrawnAsBoxes) {
    ORV_REQUIRE_PROGRAM("gs");
    struct Case {
        const char* source;
        int page;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"usr/share/doc/debian-refcard/refcard-hi-a4.pdf", 1, {"-dPDFSETTINGS=/screen"}},
        {"usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const fs::path source = unpackedCache() / c.source;
        ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
        testsupport::ScratchDir dir("gsrewrite");
        ASSERT_TRUE(dir.ok());
        const fs::path rewritten = dir.path() / "rewritten.pdf";
        std::vector<std::string> args{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string page = std::to_string(c.page);
        for (const std::string& a :
             {"-dFirstPage=" + page, "-dLastPage=" + page, "-sOutputFile=" + rewritten.string(), source.string()})
            args.push_back(a);
        const auto r = testsupport::run(*testsupport::findProgram("gs"), args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto bytes = base::readFile(rewritten);
        ASSERT_TRUE(bytes);
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
        ASSERT_TRUE(doc);
        const auto imported = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(imported);
        const PageRunGlyphs runs =
            pageRunGlyphs(*imported, false, [](char32_t ch) { return base::isWhiteSpaceOrNewline(ch); });
        EXPECT_GT(runs.drawn.size(), 500u);
        EXPECT_EQ(runs.missing, "");
    }
}

// A writer that sets every piece of a line where it belongs (Ghostscript
// starts a piece at each change of subset) may show a piece narrower than
// the 2 units a text record is held to on its own: the apostrophe of a
// plural's possessive at 10 pt. The gap after it, to the next word, reads as
// wide as the page sets it, whether the space is shown as a piece of its own
// or left to the move: the word keeps its space and its place. Before, the
// piece was taken as wide as a letter, the gap after it read as none, and
// each word after it was drawn a space early, the line drifting left.
TEST(PDFFontText, WordsAfterAPieceNarrowerThanARecordKeepTheirSpace) {
    const fs::path liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    ORV_REQUIRE(fs::exists(liberation), liberation.string() + " is missing (fonts-liberation2 provides it)");
    const std::optional<SystemFace> face = readSystemFace(liberation);
    ASSERT_TRUE(face);
    const std::u32string used = U"abcdefghijklmnopqrstuvwxyz' ";
    std::string cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(used.size()) + " beginbfchar\n";
    std::string widths = "/W [";
    std::map<char32_t, int> width;
    for (const char32_t c : used) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", unsigned(c));
        cmap += "<" + face->code(c) + "> <" + text + ">\n";
        const std::optional<int> w = thousandthsOf(face->program, face->glyphs.at(c));
        ASSERT_TRUE(w);
        width[c] = *w;
        widths += std::to_string(face->glyphs.at(c)) + " [" + std::to_string(*w) + "] ";
    }
    cmap += "endbfchar\n";
    widths += "]";
    const double size = 10;
    ASSERT_LT(width[U'\''] * size / 1000, 2.0) << "the apostrophe is no narrower than a record";
    const std::vector<std::u32string> lines[] = {
        {U"players", U"teams", U"clubs", U"fans", U"coaches", U"owners", U"guards", U"drivers"},
        {U"bankers", U"lawyers", U"doctors", U"nurses", U"writers", U"farmers", U"sailors", U"bakers"},
    };
    const auto utf8 = [](std::u32string_view s) {
        std::string out;
        for (const char32_t c : s) base::appendUtf8(out, c);
        return out;
    };
    for (const bool spaceShown : {true, false}) {
        SCOPED_TRACE(spaceShown ? "the space shown on its own" : "the space left to the move");
        std::ostringstream content;
        content << "BT /F1 " << size << " Tf";
        std::vector<std::string> expected;
        double y = 700;
        for (const auto& words : lines) {
            double x = 72;
            std::string line;
            const auto show = [&](std::u32string_view piece) {
                content << " 1 0 0 1 " << x << " " << y << " Tm " << face->shown(piece) << " Tj";
                for (const char32_t c : piece) x += width[c] * size / 1000;
            };
            for (const std::u32string& word : words) {
                show(word);
                show(U"'");
                if (spaceShown)
                    show(U" ");
                else
                    x += width[U' '] * size / 1000;
                line += (line.empty() ? "" : " ") + utf8(word) + "'";
            }
            expected.push_back(line);
            y -= 40;
        }
        content << " ET";
        const std::string pdf = dejaVuPagePDF(face->program, cmap, content.str(), widths);

        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::vector<std::string> texts;
        for (const Annotation& an : page->annots)
            if (an.text) texts.push_back(*an.text);
        EXPECT_EQ(texts, expected);

        testsupport::ScratchDir dir("narrowpiece");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        expectInkAsMupdfDrawsIt(path, ours, dir.path());
    }
}

// Ghostscript re-writes a Myanmar chart in simple TrueType subsets of its
// faces and sets every piece of a line where it belongs, the marks inside a
// piece moved by the numbers of its TJ array (a vowel sign of no advance
// set back 1.75 pt under its consonant, then on again), in faces whose map
// reads the marks as punctuation and Latin letters. The layout draws a
// piece at its glyphs' advances, so each mark stood at the end of its
// consonant and every piece after it on the line drifted by the moves
// (3.5 pt after the first word). A mark the array moves more than rounding
// from its letter, and the letter moved on from a mark, are set where the
// page sets them, and so is a piece after one the layout draws half a
// point off from where the page sets the next. Drawn at 72 dpi, our ink
// met poppler's 0.33 of the way before, MuPDF's 0.50 (its thin strokes
// part the two readers too); ours is within 0.05 of MuPDF's.
TEST(PDFFontText, GhostscriptsMyanmarPiecesStandWhereThePageSetsThem) {
    for (const char* tool : {"gs", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-sil-padauk/documentation/Padauk-typesample.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("gsmyanmar");
    ASSERT_TRUE(dir.ok());
    const fs::path path = dir.path() / "rewritten.pdf", ours = dir.path() / "ours.pdf";
    const auto r = testsupport::run(*testsupport::findProgram("gs"),
                                    {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dFirstPage=3",
                                     "-dLastPage=3", "-sOutputFile=" + path.string(), source.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const fs::path mupdfFile = dir.path() / "mupdf.pgm";
    const auto drawnByMupdf =
        testsupport::run(*testsupport::findProgram("mutool"),
                         {"draw", "-q", "-r", "72", "-c", "gray", "-o", mupdfFile.string(), path.string(), "1"});
    ASSERT_EQ(drawnByMupdf.exitCode, 0) << drawnByMupdf.err;
    const auto poppler = greyPage(path, dir.path() / "poppler"), mupdf = greyPGM(mupdfFile),
               mine = poppler ? exportedGreyPage(ours, dir.path() / "ours", poppler->width, poppler->height)
                              : std::nullopt;
    ASSERT_TRUE(poppler && mupdf && mine);
    const double theirs = inkOverlap(*mupdf, *poppler), own = inkOverlap(*mine, *poppler);
    EXPECT_GT(theirs, 0.4);
    EXPECT_GE(own, theirs - 0.05) << "ours " << own << ", MuPDF " << theirs;
}

// A code whose text holds a character its face reaches no glyph for, and
// which cannot be drawn with its own glyph (no character of its text occurs
// in it once), is drawn with the face's .notdef box there: the page's report
// names the font ("glyphs drawn as .notdef in ...") with the number of such
// codes shown. Before, the boxes were drawn without a word. A code drawn
// with its own glyph is not named.
TEST(PDFFontText, GlyphsDrawnAsBoxesAreNamedInTheReport) {
    ORV_REQUIRE(fs::exists(kLohitDevanagari), kLohitDevanagari.string() + " is missing (fonts-lohit-deva provides it)");
    const std::optional<SystemFace> lohit = readSystemFace(kLohitDevanagari);
    ASSERT_TRUE(lohit);
    const auto halfSa = namedGlyph(lohit->program, "sadeva_viramadeva");
    ASSERT_TRUE(halfSa) << "Lohit Devanagari names no half form of sa";
    char code[8];
    std::snprintf(code, sizeof code, "%04X", unsigned(halfSa->glyph));
    const uint16_t ta = lohit->glyphs.at(U'\u091F');
    struct Case {
        const char* name;
        const char* text;  // the half form's ToUnicode destination
        int64_t boxes;     // codes the report names as drawn as .notdef
    };
    const Case cases[] = {
        {"a stray character after the consonant", "0938384d", 0},
        {"the pair twice", "0938384d0938384d", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n<" +
                                 std::string(code) + "> <" + c.text + ">\n<" + lohit->code(U'\u091F') +
                                 "> <091F>\nendbfchar\n";
        const std::string shown = "<" + std::string(code) + lohit->code(U'\u091F') + code + code + ">";
        const std::string pdf =
            dejaVuPagePDF(lohit->program, cmap, "BT /F1 24 Tf 72 700 Td " + shown + " Tj ET",
                          "/W [" + std::to_string(halfSa->glyph) + " [" +
                              std::to_string(*thousandthsOf(lohit->program, halfSa->glyph)) + "] " +
                              std::to_string(ta) + " [" + std::to_string(*thousandthsOf(lohit->program, ta)) + "]]");
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        int64_t named = 0;
        std::string others;
        for (const auto& e : page->omissions.entries()) {
            if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "glyphs drawn as .notdef in DejaVuSans")
                named += e.count;
            else
                others += std::string(importOmissionKindName(e.kind)) + " " + e.detail + "; ";
        }
        EXPECT_EQ(named, c.boxes) << others;
        const PageRunGlyphs runs = pageRunGlyphs(*page, false);
        EXPECT_EQ(runs.missing.empty(), c.boxes == 0) << runs.missing;
    }
}

// ligature.t1 and ligature.cff: a TeX-like italic subset, as a Type 1
// program (clear text, then the eexec-encrypted part) and as a bare CFF
// program, each with an encoding of its own. It holds the ff and fi
// ligatures at their OT1 codes (0x0B, 0x0C) and the letters a c e l m n o,
// but neither f nor i; its .notdef draws nothing, as TeX's does.
const std::string kLigatureScript = kTwoProgramsWriterPython + R"PY(
import sys

out = sys.argv[1]
# A TeX-like subset: the fi ligature at its OT1 code, some letters, no f and no i.
enc = {0x0B: "ff", 0x0C: "fi", 0x61: "a", 0x63: "c", 0x65: "e", 0x6C: "l", 0x6D: "m", 0x6E: "n", 0x6F: "o"}
adv = {".notdef": 500, "ff": 800, "fi": 900, "a": 500, "c": 450, "e": 500, "l": 300, "m": 800, "n": 550, "o": 500}
def outline(nm, i, move, line, close):
    if nm == ".notdef": return
    w = adv[nm]
    if nm == "fi":
        # two posts under a bar
        for x0, x1 in ((60, 200), (620, 760)):
            move((x0, 0)); line((x1, 0)); line((x1, 700)); line((x0, 700)); close()
        move((60, 700)); line((840, 700)); line((840, 780)); line((60, 780)); close()
        return
    if nm == "ff":
        # two posts under a bar, wider apart
        for x0, x1 in ((60, 200), (540, 680)):
            move((x0, 0)); line((x1, 0)); line((x1, 700)); line((x0, 700)); close()
        move((60, 700)); line((760, 700)); line((760, 780)); line((60, 780)); close()
        return
    move((40, 0)); line((w - 40, 0)); line((w // 2, 250 + 60 * i)); close()

writeBothPrograms(out, "ligature", "FixtureTI10", "Fixture TI10", enc, adv, outline, b"0 -10 900 800")
print("ok")
)PY";

// The text of every imported text object of a page, and the report lines
// that name glyphs drawn as .notdef.
struct ImportedLigatures {
    std::string text, boxes;
};
ImportedLigatures importedLigatures(const OrvPDFPageResult& page) {
    ImportedLigatures out;
    for (const Annotation& a : page.annots)
        if (a.type == "text" && a.text) out.text += *a.text;
    for (const auto& e : page.omissions.entries())
        if (e.detail.starts_with("glyphs drawn as .notdef"))
            out.boxes += e.detail + " x" + std::to_string(e.count) + "; ";
    return out;
}

// A made page (`pdf`, written at `path`) whose text pdftotext reads as
// `reference`, white space aside: the import's text objects read so, no
// glyph is drawn as .notdef and every character reaches a glyph; our export
// `ours` reads the same and is inked as MuPDF draws the page.
void expectLigaturePageKeptAsRead(const std::string& pdf, const fs::path& path, const fs::path& ours,
                                  const fs::path& dir, const std::string& reference) {
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    const ImportedLigatures imported = importedLigatures(*page);
    EXPECT_EQ(withoutWhiteSpace(imported.text), reference);
    EXPECT_EQ(imported.boxes, "");
    EXPECT_EQ(pageRunGlyphs(*page, true).missing, "");

    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), reference);
    expectInkAsMupdfDrawsIt(path, ours, dir);
}

// A Type 1 or CFF subset that holds a ligature but not its letters, whose
// ToUnicode map gives the ligature's code the letters (as TeX's maps give
// fi): the code is drawn with the ligature's own glyph and keeps its text.
// Before, its f reached no glyph and drew the program's .notdef (nothing
// here, as in TeX's fonts), so "filename" showed as "lename" with the rest
// of the word moved back, and the report named the font.
TEST(PDFFontText, ALigatureWhoseLettersASubsetLacksIsDrawnWithItsOwnGlyph) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdffonts");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("ligature");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "ligature.py", kLigatureScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    const std::map<int, int> advances{{0x0C, 900}, {0x61, 500}, {0x65, 500}, {0x6C, 300}, {0x6D, 800}, {0x6E, 550}};
    std::string widthList = "/FirstChar 0 /LastChar 127 /Widths [";
    for (int code = 0; code < 128; ++code)
        widthList += " " + std::to_string(advances.count(code) ? advances.at(code) : 0);
    widthList += "]";
    const std::string cmap =
        "6 beginbfchar\n<0C> <00660069>\n<61> <0061>\n<65> <0065>\n<6C> <006C>\n<6D> <006D>\n"
        "<6E> <006E>\nendbfchar\n";
    struct Case {
        const char* name;
        const char* program;  // the file the script writes
        const char* listed;   // the type pdffonts gives the font
    };
    const Case cases[] = {
        {"Type 1", "ligature.t1", "Type 1"},
        {"CFF", "ligature.cff", "Type 1C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = base::readFile(scripts.path() / c.program);
        ASSERT_TRUE(program);
        const bool type1 = std::string_view(c.program).ends_with(".t1");
        const size_t clear = program->find("eexec") + 6;
        const std::string entries = type1 ? " /Length1 " + std::to_string(clear) + " /Length2 " +
                                                std::to_string(program->size() - clear) + " /Length3 0"
                                          : "/Subtype /Type1C";
        const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureTI10 " + widthList +
                                 " /ToUnicode TOUNICODE " + descriptor(type1 ? "FontFile" : "FontFile3", 4) + " >>";
        std::string content = "BT /F1 40 Tf 60 700 Td";
        for (int line = 0; line < 3; ++line) content += " (\\014lename) Tj 0 -60 Td";
        content += " ET";
        const std::string pdf = pagePDF(content, {font}, *program, entries, cmap);
        testsupport::ScratchDir dir("ligature");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const auto fonts = testsupport::run(*testsupport::findProgram("pdffonts"), {path.string()});
        // The font's line: its name, its type, then its encoding.
        const size_t line = fonts.out.find("ABCDEF+FixtureTI10");
        ASSERT_NE(line, std::string::npos) << fonts.out;
        std::istringstream listed(fonts.out.substr(line + 18, fonts.out.find('\n', line) - line - 18));
        std::string word, type;
        while (listed >> word && word != "Builtin") type += (type.empty() ? "" : " ") + word;
        ASSERT_EQ(type, c.listed) << fonts.out;
        ASSERT_EQ(word, "Builtin") << fonts.out;
        const std::string reference = withoutWhiteSpace(pdftotext(path));
        ASSERT_EQ(reference, "filenamefilenamefilename");

        expectLigaturePageKeptAsRead(pdf, path, ours, dir.path(), reference);
    }
}

// So is a ligature of one letter twice over: the ff of a subset without
// f, in "coffee", whose text is "ff". Its first f draws the ligature's glyph
// at the code's width and the second, in a run of its own, draws nothing.
// Before, both f drew the program's .notdef (nothing), and the report named
// the font.
TEST(PDFFontText, ALigatureOfOneLetterTwiceOverThatASubsetLacksIsDrawnWithItsOwnGlyph) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("ligature-twice");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "ligature.py", kLigatureScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    const std::map<int, int> advances{{0x0B, 800}, {0x63, 450}, {0x65, 500}, {0x6F, 500}};
    std::string widthList = "/FirstChar 0 /LastChar 127 /Widths [";
    for (int code = 0; code < 128; ++code)
        widthList += " " + std::to_string(advances.count(code) ? advances.at(code) : 0);
    widthList += "]";
    const std::string cmap = "4 beginbfchar\n<0B> <00660066>\n<63> <0063>\n<65> <0065>\n<6F> <006F>\nendbfchar\n";
    for (const bool type1 : {true, false}) {
        SCOPED_TRACE(type1 ? "Type 1" : "CFF");
        const auto program = base::readFile(scripts.path() / (type1 ? "ligature.t1" : "ligature.cff"));
        ASSERT_TRUE(program);
        const size_t clear = program->find("eexec") + 6;
        const std::string entries = type1 ? " /Length1 " + std::to_string(clear) + " /Length2 " +
                                                std::to_string(program->size() - clear) + " /Length3 0"
                                          : "/Subtype /Type1C";
        const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureTI10 " + widthList +
                                 " /ToUnicode TOUNICODE " + descriptor(type1 ? "FontFile" : "FontFile3", 4) + " >>";
        // "offce" (the subset has no i) on three lines, and "coffee".
        std::string content = "BT /F1 40 Tf 60 700 Td";
        for (int line = 0; line < 3; ++line) content += " (o\\013ce) Tj 0 -60 Td";
        content += " (co\\013ee) Tj ET";
        const std::string pdf = pagePDF(content, {font}, *program, entries, cmap);
        testsupport::ScratchDir dir("ligature-twice");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = withoutWhiteSpace(pdftotext(path));
        ASSERT_EQ(reference, "offceoffceoffcecoffee");

        expectLigaturePageKeptAsRead(pdf, path, ours, dir.path(), reference);
    }
}

// The page the fault was found on: the italic subset of a pdfTeX page
// (CMTI10 in asy-latex.pdf p2, a Type 1 program) holds the fi ligature but
// no f, and its ToUnicode map gives the ligature "fi". The word "filename"
// keeps its text and draws the ligature's glyph (the program names it fi),
// its i drawing nothing; before, its f drew the program's .notdef (which
// draws nothing), its i the plain letter, and the report named CMTI10.
TEST(PDFFontText, TheLigatureOfATeXSubsetWithoutItsLettersIsDrawnOnTheRealPage) {
    const fs::path path = "/usr/share/doc/asymptote/asy-latex.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (asymptote-doc provides it)");
    const auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 1, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(importedLigatures(*page).boxes, "");
    // Each character the page's text objects draw, and the glyph it draws
    // by its name in the program, or "(nothing)" for one that draws
    // nothing. Each run draws in a face of its own (a copy for a run that
    // draws a ligature).
    std::u32string characters;
    std::vector<std::string> glyphNames;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text) continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const auto face =
                run.embeddedFontId ? page->embeddedFonts.find(*run.embeddedFontId) : page->embeddedFonts.end();
            std::optional<std::vector<uint8_t>> cff;
            std::map<char32_t, uint16_t> glyphs;
            if (face != page->embeddedFonts.end()) {
                cff = EmbeddedFontImport::tableData(std::span<const uint8_t>(face->second), "CFF ");
                glyphs = EmbeddedFontImport::unicodeGlyphs(face->second).value_or(std::map<char32_t, uint16_t>{});
            }
            const auto names = cff ? EmbeddedFontImport::cffGlyphNames(*cff) : std::nullopt;
            const auto boxes = cff ? EmbeddedFontImport::cffGlyphBoxes(*cff) : std::nullopt;
            for (size_t i = 0; i < run.text.size();) {
                const char32_t ch = base::decodeUtf8(run.text, i);
                characters.push_back(ch);
                const auto g = glyphs.find(ch);
                if (!names || !boxes || g == glyphs.end()) {
                    glyphNames.push_back("?");
                    continue;
                }
                uint16_t glyph = drawnGlyph(face->second, g->second);
                // A copy the import added to a CFF program (at an advance
                // or a place of its own) goes by no name: it counts as the
                // named glyph whose outline it draws.
                if (glyph > 0 && glyph < names->size() && glyph < boxes->size() && (*boxes)[glyph] &&
                    (*names)[glyph] == ".notdef")
                    for (size_t k = 1; k < boxes->size() && k < names->size(); ++k)
                        if (const auto& b = (*boxes)[k]; b && (*names)[k] != ".notdef" &&
                                                         b->xMax - b->xMin == (*boxes)[glyph]->xMax - (*boxes)[glyph]->xMin &&
                                                         b->yMin == (*boxes)[glyph]->yMin && b->yMax == (*boxes)[glyph]->yMax) {
                            glyph = uint16_t(k);
                            break;
                        }
                glyphNames.push_back(glyph >= boxes->size() || !(*boxes)[glyph] ? "(nothing)"
                                     : glyph < names->size()                    ? (*names)[glyph]
                                                                                : "?");
            }
        }
    }
    const size_t at = characters.find(U"filename");
    ASSERT_NE(at, std::u32string::npos);
    EXPECT_EQ(characters.find(U"filename", at + 1), std::u32string::npos);
    std::string drawn;
    for (size_t k = at; k < at + 8; ++k) drawn += (drawn.empty() ? "" : " ") + glyphNames[k];
    EXPECT_EQ(drawn, "fi (nothing) l e n a m e");
}

// The same in a composite font whose program is a CID-keyed CFF subset
// (LMSans10 in the Debian Edu manual, p9): the ToUnicode map gives the ffi
// ligature "ﬀi", and the face reaches no glyph for ﬀ. The word keeps its
// text and every character of it reaches a glyph; before, ﬀ reached none
// and the report named the font.
TEST(PDFFontText, ALigatureOfACIDKeyedSubsetWithoutItsLettersIsDrawnOnTheRealPage) {
    const fs::path path = unpackedCache() / "usr/share/doc/debian-edu-doc-ja/debian-edu-bookworm-manual.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 8, {});
    ASSERT_TRUE(page);
    const ImportedLigatures imported = importedLigatures(*page);
    EXPECT_EQ(imported.boxes, "");
    EXPECT_NE(imported.text.find("posto\uFB00ice"), std::string::npos) << imported.text;
    EXPECT_EQ(pageRunGlyphs(*page, true, [](char32_t ch) { return base::isWhiteSpaceOrNewline(ch); }).missing, "");
}

// Two TeX-like subsets, an italic one holding the letters of "word" and an
// upright one holding the brackets and the letters a and n, each as a Type 1
// program, as a bare CFF program (STEM.cff), as a bare CID-keyed CFF program
// whose CID k draws the k-th glyph of the face's encoding (STEM.cid) and as
// a TrueType font whose (3,1) cmap reaches the glyphs (STEM.ttf), each glyph
// a bar or a wedge of its own.
const std::string kItalicCorrectionScript = kTwoProgramsWriterPython + R"PY(
import sys
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect
from fontTools.pens.ttGlyphPen import TTGlyphPen

out = sys.argv[1]
faces = {
    "FixtureTI10": {0x64: "d", 0x6F: "o", 0x72: "r", 0x77: "w"},
    "FixtureR10": {0x28: "parenleft", 0x29: "parenright", 0x61: "a", 0x6E: "n"},
}
adv = {".notdef": 500, "d": 600, "o": 600, "r": 600, "w": 600, "parenleft": 400, "parenright": 400,
       "a": 500, "n": 500}
def outline(nm, i, move, line, close):
    if nm == ".notdef": return
    if nm.startswith("paren"):
        # a bar, further right in the closing bracket
        x0 = 100 if nm == "parenleft" else 200
        move((x0, -100)); line((x0 + 100, -100)); line((x0 + 100, 750)); line((x0, 750)); close()
        return
    w = adv[nm]
    move((60, 0)); line((w - 60, 0)); line((w // 2, 300 + 50 * i)); close()

def finish(fb, name, metrics):
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2(); fb.setupPost()

def writeCIDAndTrueType(out, name, enc, adv, outline):
    source = [".notdef"] + list(enc.values())
    cids = [".notdef"] + ["cid%05d" % k for k in range(1, len(source))]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(cids)
    fb.setupCharacterMap({})
    css = {}
    for i, nm in enumerate(cids):
        pen = T2CharStringPen(adv[source[i]], None)
        outline(source[i], i, pen.moveTo, pen.lineTo, pen.closePath)
        css[nm] = pen.getCharString()
    fb.setupCFF(name, {"FullName": name}, css, {})
    finish(fb, name, {nm: (adv[source[i]], 0) for i, nm in enumerate(cids)})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    fds = FDArrayIndex()
    fd = FontDict()
    fd.Private = top.Private
    fd.FontName = name
    fds.append(fd)
    top.FDArray = fds
    select = FDSelect()
    select.format = 3
    select.gidArray = [0] * len(cids)
    top.FDSelect = select
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = len(cids)
    top.rawDict.pop("Private", None)
    del top.Private
    top.charset = cids
    buf = io.BytesIO()
    cff.compile(buf, fb.font)
    open(os.path.join(out, name + ".cid"), "wb").write(buf.getvalue())

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(source)
    fb.setupCharacterMap({code: nm for code, nm in enc.items()})
    glyphs = {}
    for i, nm in enumerate(source):
        pen = TTGlyphPen(None)
        outline(nm, i, pen.moveTo, pen.lineTo, pen.closePath)
        glyphs[nm] = pen.glyph()
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    for nm in source: glyf[nm].recalcBounds(glyf)
    finish(fb, name, {nm: (adv[nm], getattr(glyf[nm], "xMin", 0)) for nm in source})
    fb.save(os.path.join(out, name + ".ttf"))

for name, enc in faces.items():
    writeBothPrograms(out, name, name, name, enc, adv, outline, b"0 -100 600 800")
    writeCIDAndTrueType(out, name, enc, adv, outline)
print("ok")
)PY";

// A one-page file showing `content` with the fonts F1, F2, ...: in the font
// dictionary k, "FILE" stands for the stream holding programs[k] (with
// entries[k] in its dictionary) and "TOUNICODE" for the one holding
// toUnicode[k].
std::string facesPagePDF(const std::string& content, const std::vector<std::string>& fonts,
                         const std::vector<std::string>& programs, const std::vector<std::string>& entries,
                         const std::vector<std::string>& toUnicode) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
    std::string fontEntries;
    std::vector<int64_t> numbers, files, maps;
    for (size_t k = 0; k < fonts.size(); ++k) {
        numbers.push_back(b.next());
        files.push_back(b.next());
        maps.push_back(b.next());
        fontEntries += "/F" + std::to_string(k + 1) + " " + std::to_string(numbers.back()) + " 0 R ";
    }
    b.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                       " 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fontEntries + ">> >> /Contents " +
                       std::to_string(contents) + " 0 R >>");
    b.stream(contents, "", content);
    for (size_t k = 0; k < fonts.size(); ++k) {
        b.stream(files[k], entries[k], programs[k]);
        b.stream(maps[k], "", toUnicode[k]);
        std::string body = fonts[k];
        for (const auto& [key, number] : {std::pair<std::string, int64_t>{"FILE", files[k]}, {"TOUNICODE", maps[k]}})
            for (size_t at; (at = body.find(key)) != std::string::npos;)
                body.replace(at, key.size(), std::to_string(number) + " 0 R");
        b.object(numbers[k], body);
    }
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// TeX sets an italic correction between an italic word and the upright
// bracket after it: "(word) word" with the bracket 0.08 em after the word's
// last glyph, no space between, and a word space before the next word. The
// bracket is drawn where poppler draws it, and so is every other glyph of
// the line; the text reads as pdftotext reads it. Before, the bracket was
// drawn where the word ends, 3.2 pt early at this size, the gap taken up by
// the space after it. So it is when the bracket's run goes on with words of
// its face ("(word) an na", the words set apart by the array's kerning), and
// in faces drawn by CID-keyed CFF programs and by TrueType fonts.
TEST(PDFFontText, AnItalicCorrectionBeforeABracketInAnotherFaceIsKept) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("italic-correction");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "faces.py", kItalicCorrectionScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    // Each face's characters in the order of its encoding, which is the
    // order of the CIDs of its CID-keyed program, and their advances.
    const std::vector<std::pair<char, int>> italicGlyphs{{'d', 600}, {'o', 600}, {'r', 600}, {'w', 600}};
    const std::vector<std::pair<char, int>> uprightGlyphs{{'(', 400}, {')', 400}, {'a', 500}, {'n', 500}};
    enum class Kind { type1, cff, cid, trueType };
    struct Case {
        const char* name;
        Kind kind;
        bool words;  // the bracket's run goes on with words
    };
    const Case cases[] = {
        {"Type 1", Kind::type1, false},
        {"CFF", Kind::cff, false},
        {"Type 1, words after the bracket", Kind::type1, true},
        {"CFF, words after the bracket", Kind::cff, true},
        {"CID-keyed CFF", Kind::cid, false},
        {"TrueType", Kind::trueType, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* suffix = c.kind == Kind::type1 ? ".t1"
                             : c.kind == Kind::cff ? ".cff"
                             : c.kind == Kind::cid ? ".cid"
                                                   : ".ttf";
        std::vector<std::string> programs, entries;
        for (const char* face : {"FixtureTI10", "FixtureR10"}) {
            const auto program = base::readFile(scripts.path() / (std::string(face) + suffix));
            ASSERT_TRUE(program);
            const size_t clear = program->find("eexec") + 6;
            entries.push_back(c.kind == Kind::type1 ? " /Length1 " + std::to_string(clear) + " /Length2 " +
                                                          std::to_string(program->size() - clear) + " /Length3 0"
                              : c.kind == Kind::cff ? "/Subtype /Type1C"
                              : c.kind == Kind::cid ? "/Subtype /CIDFontType0C"
                                                    : " /Length1 " + std::to_string(program->size()));
            programs.push_back(*program);
        }
        const std::string key = c.kind == Kind::type1      ? "FontFile"
                                : c.kind == Kind::trueType ? "FontFile2"
                                                           : "FontFile3";
        // A CID font shows two-byte codes, CID k for the k-th character.
        const auto mapOf = [&](const std::vector<std::pair<char, int>>& glyphs) {
            std::string map = c.kind == Kind::cid ? "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" : "";
            map += std::to_string(glyphs.size()) + " beginbfchar\n";
            for (size_t k = 0; k < glyphs.size(); ++k) {
                char line[32];
                if (c.kind == Kind::cid)
                    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", unsigned(k + 1), unsigned(glyphs[k].first));
                else
                    std::snprintf(line, sizeof line, "<%02X> <%04X>\n", unsigned(glyphs[k].first),
                                  unsigned(glyphs[k].first));
                map += line;
            }
            return map + "endbfchar\n";
        };
        const auto fontOf = [&](const std::string& name, const std::vector<std::pair<char, int>>& glyphs, bool italic) {
            std::string d = descriptor(key, c.kind == Kind::trueType ? (italic ? 96 : 32) : (italic ? 64 : 4));
            if (italic) d.replace(d.find("/ItalicAngle 0"), 14, "/ItalicAngle -14");
            if (c.kind == Kind::cid) {
                std::string w = "/W [1 [";
                for (const auto& g : glyphs) w += " " + std::to_string(g.second);
                return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                       " /Encoding /Identity-H /ToUnicode TOUNICODE /DescendantFonts [<< /Type /Font /Subtype "
                       "/CIDFontType0 /BaseFont /" +
                       name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " + w +
                       "] ] /DW 0 " + d + " >>] >>";
            }
            std::map<int, int> advances;
            for (const auto& g : glyphs) advances[int(g.first)] = g.second;
            return "<< /Type /Font /Subtype /" + std::string(c.kind == Kind::trueType ? "TrueType" : "Type1") +
                   " /BaseFont /" + name + " " + widthsOfCodes(advances) +
                   (c.kind == Kind::trueType ? " /Encoding /WinAnsiEncoding" : "") + " /ToUnicode TOUNICODE " + d +
                   " >>";
        };
        // A shown string of the face's characters.
        const auto shown = [&](const std::vector<std::pair<char, int>>& glyphs, const std::string& text) {
            std::string out = "<";
            for (const char ch : text) {
                size_t k = 0;
                while (k < glyphs.size() && glyphs[k].first != ch) ++k;
                char code[8];
                if (c.kind == Kind::cid)
                    std::snprintf(code, sizeof code, "%04X", unsigned(k + 1));
                else
                    std::snprintf(code, sizeof code, "%02X", unsigned(ch));
                out += code;
            }
            return out + ">";
        };
        const std::string italic = fontOf("ABCDEF+FixtureTI10", italicGlyphs, true);
        const std::string upright = fontOf("ABCDEG+FixtureR10", uprightGlyphs, false);
        const std::string italicMap = mapOf(italicGlyphs), uprightMap = mapOf(uprightGlyphs);
        // Three lines as TeX sets them: the bracket after the italic word
        // moved on by the italic correction, then a word space and an
        // italic word again, or words of the bracket's face.
        std::string content = "BT";
        for (int line = 0; line < 3; ++line) {
            content += " /F2 40 Tf 1 0 0 1 60 " + std::to_string(700 - 60 * line) + " Tm [" +
                       shown(uprightGlyphs, "(") + "] TJ /F1 40 Tf [" + shown(italicGlyphs, "word") +
                       "] TJ /F2 40 Tf [-80 " + shown(uprightGlyphs, ")");
            content += c.words ? " -333 " + shown(uprightGlyphs, "an") + " -333 " + shown(uprightGlyphs, "na") + "] TJ"
                               : "] TJ /F1 40 Tf [-333 " + shown(italicGlyphs, "word") + "] TJ";
        }
        content += " ET";
        const std::string pdf = facesPagePDF(content, {italic, upright}, programs, entries, {italicMap, uprightMap});
        testsupport::ScratchDir dir("italic-correction");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = pdftotext(path);
        ASSERT_EQ(withoutWhiteSpace(reference),
                  c.words ? "(word)anna(word)anna(word)anna" : "(word)word(word)word(word)word")
            << reference;
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(pdftotext(ours), reference);
        // The glyphs of the first line, as runs of inked columns at 72 dpi:
        // each of ours within a pixel of poppler's.
        const auto runs = firstLineRuns(path, ours, dir.path());
        ASSERT_TRUE(runs);
        const auto &popplerRuns = runs->poppler, &ourRuns = runs->ours;
        ASSERT_EQ(popplerRuns.size(), 10u) << listedRuns(popplerRuns);
        ASSERT_EQ(ourRuns.size(), popplerRuns.size()) << listedRuns(ourRuns) << " against" << listedRuns(popplerRuns);
        expectLastRunsWithinAPixel(*runs, ourRuns.size());
        expectInkAsMupdfDrawsIt(path, ours, dir.path());
    }
}

// A slanted TeX-like subset holding the fl ligature at its OT1 code (0x0D)
// and its letters f and l, with a s g (FixtureSL10), and an upright one
// holding the colon and a n (FixtureR10), as Type 1 and bare CFF programs
// (STEM.t1, STEM.cff). The ligature is 80 thousandths narrower than its
// letters; each glyph is a wedge of its own.
const std::string kLigatureLettersScript = kTwoProgramsWriterPython + R"PY(
import sys

out = sys.argv[1]
faces = {
    "FixtureSL10": {0x0D: "fl", 0x61: "a", 0x66: "f", 0x67: "g", 0x6C: "l", 0x73: "s"},
    "FixtureR10": {0x3A: "colon", 0x61: "a", 0x6E: "n"},
}
adv = {".notdef": 500, "fl": 520, "f": 330, "l": 270, "a": 500, "g": 500, "s": 450, "colon": 300, "n": 500}
def outline(nm, i, move, line, close):
    if nm == ".notdef": return
    if nm == "colon":
        move((100, 0)); line((200, 0)); line((200, 400)); line((100, 400)); close()
        return
    if nm == "fl":
        # two posts under a bar
        for x0, x1 in ((40, 140), (360, 460)):
            move((x0, 0)); line((x1, 0)); line((x1, 600)); line((x0, 600)); close()
        move((40, 600)); line((500, 600)); line((500, 660)); line((40, 660)); close()
        return
    w = adv[nm]
    move((60, 0)); line((w - 60, 0)); line((w // 2, 250 + 60 * i)); close()

for name, enc in faces.items():
    writeBothPrograms(out, name, name, name, enc, adv, outline, b"0 -100 600 800")
print("ok")
)PY";

// A page of two faces a face script writes as Type 1 and as bare CFF
// programs (a slanted or italic one holding a ligature, then an upright
// one), drawn by `content` at the advances and ToUnicode maps given: in
// each form the export reads as the source (`words`, white space aside,
// and the same text exactly where `sameText`), and the last `after` glyphs
// of the first line stand within a pixel of poppler's at 72 dpi.
struct TwoFaceLigaturePage {
    const char* scratch;
    const std::string& script;
    std::array<const char*, 2> faces;
    std::array<std::map<int, int>, 2> advances;
    std::array<std::string, 2> maps;
    std::string content, words;
    bool sameText;
    size_t after;
};

void expectTwoFaceLigaturePageAsPopplerDrawsIt(const TwoFaceLigaturePage& page) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts(page.scratch);
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "faces.py", page.script, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    struct Case {
        const char* name;
        bool type1;
    };
    for (const Case& c : {Case{"Type 1", true}, Case{"CFF", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> programs, entries, fonts;
        for (size_t k = 0; k < 2; ++k) {
            const auto program =
                base::readFile(scripts.path() / (std::string(page.faces[k]) + (c.type1 ? ".t1" : ".cff")));
            ASSERT_TRUE(program);
            entries.push_back(programEntries(*program, c.type1));
            programs.push_back(*program);
            fonts.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDE" + std::string(k ? "G" : "F") + "+" +
                            page.faces[k] + " " + widthsOfCodes(page.advances[k]) + " /ToUnicode TOUNICODE " +
                            descriptor(c.type1 ? "FontFile" : "FontFile3", k ? 4 : 68) + " >>");
        }
        const std::string pdf =
            facesPagePDF(page.content, fonts, programs, entries, {page.maps[0], page.maps[1]});
        testsupport::ScratchDir dir(page.scratch);
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = pdftotext(path);
        ASSERT_EQ(withoutWhiteSpace(reference), page.words) << reference;
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        if (page.sameText)
            EXPECT_EQ(pdftotext(ours), reference);
        else
            EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), withoutWhiteSpace(reference));
        const auto runs = firstLineRuns(path, ours, dir.path());
        ASSERT_TRUE(runs);
        expectLastRunsWithinAPixel(*runs, page.after);
    }
}

// TeX's ligatures are narrower than their letters (CMR10's and CMSL10's fl
// by 28 thousandths of an em), and a subset that holds the letters too has
// the ligature's code, whose ToUnicode text is "fl", drawn by the letters'
// glyphs. They stand where the PDF sets them all the same: the word's
// letters after the ligature, the colon TeX sets after it in an upright
// face, and the words after that, each within a pixel of poppler's at
// 72 dpi; the text reads as pdftotext reads the page. Before, the letters
// were drawn at their own advances added up, and everything after the
// ligature up to the next word stood 3.2 pt late at this size.
TEST(PDFFontText, TheLettersOfALigatureAreDrawnAtTheLigaturesWidth) {
    // Three lines as TeX sets them: "flags: an", the colon and the word
    // after it upright; checked are the glyphs after the ligature (a g s,
    // the colon, a n).
    std::string content = "BT";
    for (int line = 0; line < 3; ++line)
        content += " /F1 40 Tf 1 0 0 1 60 " + std::to_string(700 - 60 * line) +
                   " Tm [<0D616773>] TJ /F2 40 Tf [<3A> -333 <616E>] TJ";
    content += " ET";
    expectTwoFaceLigaturePageAsPopplerDrawsIt({
        "ligature-letters",
        kLigatureLettersScript,
        {"FixtureSL10", "FixtureR10"},
        {{{{0x0D, 520}, {0x61, 500}, {0x66, 330}, {0x67, 500}, {0x6C, 270}, {0x73, 450}},
          {{0x3A, 300}, {0x61, 500}, {0x6E, 500}}}},
        {"6 beginbfchar\n<0D> <0066006C>\n<61> <0061>\n<66> <0066>\n<67> <0067>\n<6C> <006C>\n<73> <0073>\n"
         "endbfchar\n",
         "3 beginbfchar\n<3A> <003A>\n<61> <0061>\n<6E> <006E>\nendbfchar\n"},
        content,
        "flags:anflags:anflags:an",
        true,
        6,
    });
}

// An italic subset holding the ffi ligature at a code of its own (0x1F)
// and its letters f and i, with a g s, but no ff or fi ligature
// (FixtureItalic), and a space; and an upright one holding a n (FixtureRoman), as Type 1
// and bare CFF programs. The ligature is 130 thousandths narrower than its
// letters; each glyph is a wedge of its own.
const std::string kThreeLetterLigatureScript = kTwoProgramsWriterPython + R"PY(
import sys

out = sys.argv[1]
faces = {
    "FixtureItalic": {0x1F: "f_f_i", 0x20: "space", 0x61: "a", 0x66: "f", 0x67: "g", 0x69: "i", 0x73: "s"},
    "FixtureRoman": {0x61: "a", 0x6E: "n"},
}
adv = {".notdef": 500, "space": 250, "f_f_i": 800, "f": 330, "i": 270, "a": 500, "g": 500, "s": 450, "n": 500}
def outline(nm, i, move, line, close):
    if nm in (".notdef", "space"): return
    if nm == "f_f_i":
        # three posts under a bar
        for x0, x1 in ((40, 140), (330, 430), (640, 740)):
            move((x0, 0)); line((x1, 0)); line((x1, 600)); line((x0, 600)); close()
        move((40, 600)); line((740, 600)); line((740, 660)); line((40, 660)); close()
        return
    w = adv[nm]
    move((60, 0)); line((w - 60, 0)); line((w // 2, 250 + 60 * i)); close()

for name, enc in faces.items():
    writeBothPrograms(out, name, name, name, enc, adv, outline, b"0 -100 900 800")
print("ok")
)PY";

// The pages of the italic face with ffi and the upright one: `content`
// drawn in them, the export read as `words`, the last five glyphs of the
// first line judged.
TwoFaceLigaturePage threeLetterLigaturePage(const char* scratch, std::string content, std::string words) {
    return {scratch,
            kThreeLetterLigatureScript,
            {"FixtureItalic", "FixtureRoman"},
            {{{{0x1F, 800}, {0x20, 250}, {0x61, 500}, {0x66, 330}, {0x67, 500}, {0x69, 270}, {0x73, 450}},
              {{0x61, 500}, {0x6E, 500}}}},
            {"7 beginbfchar\n<1F> <006600660069>\n<20> <0020>\n<61> <0061>\n<66> <0066>\n<67> <0067>\n<69> <0069>\n"
             "<73> <0073>\nendbfchar\n",
             "2 beginbfchar\n<61> <0061>\n<6E> <006E>\nendbfchar\n"},
            std::move(content),
            std::move(words),
            false,
            5};
}

// A ligature of three letters whose face has no ligature of two of them
// (a specimen's italic ffi, its subset without ff and fi) has its letters
// drawn at the ligature's width too: the letters after it, and the upright
// word another text object sets after a space, stand within a pixel of
// poppler's at 72 dpi. Before, the letters were drawn at their own advances
// added up, and everything after the ligature stood 5.2 pt late at this size.
TEST(PDFFontText, TheLettersOfALigatureOfThreeAreDrawnAtItsWidthWithoutLigaturesOfTwo) {
    // "ffiags an" on each of three lines, the upright word set by a text
    // object of its own after the italic one's space; checked are the
    // glyphs after the ligature (a g s, a n).
    std::string content = "BT";
    for (int line = 0; line < 3; ++line) {
        const std::string y = std::to_string(700 - 60 * line);
        content += " /F1 40 Tf 1 0 0 1 60 " + y + " Tm (\x1F" "ags ) Tj /F2 40 Tf 1 0 0 1 " +
                   std::to_string(60 + 40 * (800 + 500 + 500 + 450 + 250) / 1000) + " " + y + " Tm (an) Tj";
    }
    content += " ET";
    expectTwoFaceLigaturePageAsPopplerDrawsIt(
        threeLetterLigaturePage("three-letter-ligature", std::move(content), "ffiagsanffiagsanffiagsan"));
}

// Letters of a face with a ligature at a code of its own, spaced apart by
// the character spacing and one pair kerned open by the array (a
// specimen's display letters), on a page that draws a soft hyphen with the
// face's space (a span saying what it reads as): the face is rebuilt to
// draw that character, and the rebuilt face draws the page's kerning of it
// too, so the spaced letters, and the upright word after them, stand
// within a pixel of poppler's at 72 dpi. Before, the rebuilt face was made
// from the program as the PDF embeds it, without that kerning: "g" was
// drawn 2.8 pt early and "s" 4.8 pt at this size.
TEST(PDFFontText, LettersSpacedAndKernedInAFaceWithALigatureStandWhereThePageSetsThem) {
    // On each of three lines "ffi" and its space, then "ags" spaced by 2 pt
    // with "a" kerned 20 thousandths further from "g", then "an" upright
    // where the PDF sets it; checked are a g s, a n.
    std::string content = "BT";
    for (int line = 0; line < 3; ++line) {
        const std::string y = std::to_string(700 - 60 * line);
        content += " /F1 40 Tf 0 Tc 1 0 0 1 60 " + y + " Tm (\x1F ) Tj 2 Tc 1 0 0 1 102 " + y +
                   " Tm [(a) -20 (gs)] TJ 0 Tc /F2 40 Tf 1 0 0 1 " +
                   std::to_string(102 + 40 * (500 + 20 + 500 + 450) / 1000.0 + 3 * 2 + 20) + " " + y + " Tm (an) Tj";
    }
    content += " /F1 40 Tf 1 0 0 1 60 400 Tm /Span << /ActualText <FEFF00AD> >> BDC ( ) Tj EMC";
    content += " ET";
    expectTwoFaceLigaturePageAsPopplerDrawsIt(
        threeLetterLigaturePage("spaced-kerned-letters", std::move(content), "ffiagsanffiagsanffiagsan\u00AD"));
}

// A word of one face set by a text object of its own inside the advance of
// the space another object ends with (a specimen's large upright letter
// after an italic word and its space) narrows that space: the word, and the
// next object along the line, stand within a pixel of poppler's at 72 dpi,
// and the text reads as the source's. Before, the word was drawn where that
// space ends, up to 5 pt late at this size.
TEST(PDFFontText, AWordSetBackIntoTheSpaceBeforeItNarrowsThatSpace) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("set-back-into-space");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "faces.py", kThreeLetterLigatureScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    const std::map<int, int> italic{{0x20, 250}, {0x61, 500}, {0x67, 500}, {0x73, 450}};
    const std::map<int, int> upright{{0x61, 500}, {0x6E, 500}};
    const std::string italicMap = "4 beginbfchar\n<20> <0020>\n<61> <0061>\n<67> <0067>\n<73> <0073>\nendbfchar\n";
    const std::string uprightMap = "2 beginbfchar\n<61> <0061>\n<6E> <006E>\nendbfchar\n";
    std::vector<std::string> programs;
    for (const char* face : {"FixtureItalic", "FixtureRoman"}) {
        const auto program = base::readFile(scripts.path() / (std::string(face) + ".cff"));
        ASSERT_TRUE(program);
        programs.push_back(*program);
    }
    const auto fontOf = [&](const std::string& name, const std::map<int, int>& advances, int flags) {
        return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + widthsOfCodes(advances) +
               " /ToUnicode TOUNICODE " + descriptor("FontFile3", flags) + " >>";
    };
    // "sag " in italic at 40 pt, its space 10 pt wide; "an" upright, set
    // back into that space by a share of it; then "as" in italic again,
    // 12 pt after "an" ends.
    for (const double share : {0.2, 0.45, 0.7}) {
        SCOPED_TRACE(share);
        const double upright0 = 60 + 40 * (450 + 500 + 500 + 250) / 1000.0 - share * 10;
        char content[512];
        std::snprintf(content, sizeof content,
                      "BT /F1 40 Tf 1 0 0 1 60 700 Tm (sag ) Tj ET BT /F2 40 Tf 1 0 0 1 %.3f 700 Tm (an) Tj ET "
                      "BT /F1 40 Tf 1 0 0 1 %.3f 700 Tm (as) Tj ET",
                      upright0, upright0 + 40 + 12);
        const std::string pdf =
            facesPagePDF(content, {fontOf("ABCDEF+FixtureItalic", italic, 68), fontOf("ABCDEG+FixtureRoman", upright, 4)},
                         programs, {"/Subtype /Type1C", "/Subtype /Type1C"}, {italicMap, uprightMap});
        testsupport::ScratchDir dir("set-back-into-space");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = pdftotext(path);
        ASSERT_EQ(withoutWhiteSpace(reference), "saganas") << reference;
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(pdftotext(ours), reference);
        const auto runs = firstLineRuns(path, ours, dir.path());
        ASSERT_TRUE(runs);
        ASSERT_EQ(runs->poppler.size(), 7u) << listedRuns(runs->poppler);
        ASSERT_EQ(runs->ours.size(), 7u) << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
        expectLastRunsWithinAPixel(*runs, 7);
    }
}

// A program whose own encoding puts its letters at codes of its own (its
// "u" at 0x55, a centred dot at 0x75), re-encoded by Differences that name
// the letters at their ASCII codes, with widths listed for every code as a
// TeX encoding has them: 0x55 as wide as a "U". Both forms of the program.
const std::string kPermutedEncodingScript = kTwoProgramsWriterPython + R"PY(
import sys

out = sys.argv[1]
enc = {0x55: "u", 0x56: "v", 0x61: "a", 0x6E: "n", 0x75: "periodcentered", 0x76: "cedilla"}
adv = {".notdef": 500, "u": 509, "v": 472, "a": 500, "n": 520, "periodcentered": 250, "cedilla": 300}
def outline(nm, i, move, line, close):
    if nm == ".notdef": return
    w = adv[nm]
    move((60, 0)); line((w - 60, 0)); line((w // 2, 250 + 60 * i)); close()

writeBothPrograms(out, "permuted", "FixtureRoman", "Fixture Roman", enc, adv, outline, b"0 -100 600 800")
print("ok")
)PY";

// Such a font's "u" and "v" are shown by the codes the Differences name,
// and drawn at those codes' widths, as poppler draws them. Before, the
// width listed for the code the program's own encoding gives the glyph
// (0x55, never shown) was taken for it: every "u" was drawn 197
// thousandths of an em wide and every "v" 151, and the letters after them
// in their words stood 7.9 and 6 pt late at this size (a type family's
// manual, re-encoded so by its writer, drifted up to 2 pt inside words).
TEST(PDFFontText, LettersDifferencesNameAreAsWideAsTheCodesTheyAreShownBy) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("permuted-encoding");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "faces.py", kPermutedEncodingScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the programs:\n" << made.output;
    const std::map<int, int> advances{{0x55, 706}, {0x56, 623}, {0x61, 500}, {0x6E, 520}, {0x75, 509}, {0x76, 472}};
    const std::string widthList = widthsOfCodes(advances);
    const std::string map =
        "6 beginbfchar\n<55> <0055>\n<56> <0056>\n<61> <0061>\n<6E> <006E>\n<75> <0075>\n<76> <0076>\nendbfchar\n";
    struct Case {
        const char* name;
        bool type1;
    };
    for (const Case& c : {Case{"Type 1", true}, Case{"CFF", false}}) {
        SCOPED_TRACE(c.name);
        const auto program = base::readFile(scripts.path() / (std::string("permuted") + (c.type1 ? ".t1" : ".cff")));
        ASSERT_TRUE(program);
        const std::string entries = programEntries(*program, c.type1);
        const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureRoman " + widthList +
                                 " /Encoding << /Type /Encoding /Differences [97 /a 110 /n 117 /u /v] >>"
                                 " /ToUnicode TOUNICODE " +
                                 descriptor(c.type1 ? "FontFile" : "FontFile3", 4) + " >>";
        // "vanu nuvan", the first line as the runs below read it.
        const std::string content = "BT /F1 40 Tf 1 0 0 1 60 700 Tm [<76616E75> -333 <6E7576616E>] TJ ET";
        const std::string pdf = facesPagePDF(content, {font}, {*program}, {entries}, {map});
        testsupport::ScratchDir dir("permuted-encoding");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        const std::string reference = pdftotext(path);
        ASSERT_EQ(withoutWhiteSpace(reference), "vanunuvan") << reference;
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), "vanunuvan");
        // Every glyph of the line, as runs of inked columns at 72 dpi.
        const auto runs = firstLineRuns(path, ours, dir.path());
        ASSERT_TRUE(runs);
        ASSERT_EQ(runs->poppler.size(), 9u) << listedRuns(runs->poppler);
        ASSERT_EQ(runs->ours.size(), 9u) << listedRuns(runs->ours);
        expectLastRunsWithinAPixel(*runs, 9);
    }
}

// Small capitals a layout program gives no text: its ToUnicode map reads
// every one of them as U+FFFD, each drawn by a glyph of its own at a width
// of its own.
const std::string kUnknownTextCapitalsScript = kTwoProgramsWriterPython + R"PY(
import sys

out = sys.argv[1]
enc = {0x18 + k: "sc%d" % k for k in range(8)}
adv = {".notdef": 500}
for k in range(8): adv["sc%d" % k] = 420 + 70 * k
def outline(nm, i, move, line, close):
    if nm == ".notdef": return
    w = adv[nm]
    move((60, 0)); line((w - 60, 0)); line((w - 60, 600)); line((60, 600)); close()

writeBothPrograms(out, "capitals", "FixtureCaps", "Fixture Caps", enc, adv, outline, b"0 -100 1000 800")
print("ok")
)PY";

// Each such capital is drawn with its own glyph where the page sets it, as
// poppler draws it, and the page exported reads each as U+FFFD, as the
// source does. Read as that one character, they reached one glyph of the
// face between them: each was drawn through a copy of the face of its own,
// and the copies did not keep the moves of the text array, so the capital
// after a move stood up to 3 pt off (a type specimen's "IMPRENTA REAL"
// drifted so, and words after it along its line).
TEST(PDFFontText, CapitalsReadAsTheReplacementCharacterAreDrawnWithTheirGlyphsAndReadSo) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir scripts("unknown-text-capitals");
    ASSERT_TRUE(scripts.ok());
    const auto made = fonttest::runPython(scripts, "faces.py", kUnknownTextCapitalsScript, {scripts.path().string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the program:\n" << made.output;
    const auto program = base::readFile(scripts.path() / "capitals.cff");
    ASSERT_TRUE(program);
    std::string widthList = "/FirstChar 24 /LastChar 31 /Widths [";
    std::string map = "8 beginbfchar\n";
    for (int k = 0; k < 8; ++k) {
        widthList += " " + std::to_string(420 + 70 * k);
        char entry[32];
        std::snprintf(entry, sizeof entry, "<%02X> <FFFD>\n", 0x18 + k);
        map += entry;
    }
    widthList += "]";
    map += "endbfchar\n";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FixtureCaps " + widthList +
                             " /ToUnicode TOUNICODE " + descriptor("FontFile3", 4) + " >>";
    const struct {
        const char* name;
        std::string content;
        size_t glyphs;
    } cases[] = {
        {"moved by the array", "BT /F1 30 Tf 1 0 0 1 40 700 Tm [<1F> 17 <1E> 30 <1D1C> -40 <1B> 60 <1A> -50 <19>] TJ ET", 7},
        {"moved apart and together", "BT /F1 30 Tf 1 0 0 1 40 700 Tm [<18> -40 <19> 60 <1A> -90 <1B1C>] TJ ET", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = facesPagePDF(c.content, {font}, {*program}, {"/Subtype /Type1C"}, {map});
        testsupport::ScratchDir dir("unknown-text-capitals");
        ASSERT_TRUE(dir.ok());
        const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
        std::string unknown;
        for (size_t k = 0; k < c.glyphs; ++k) unknown += "\uFFFD";
        ASSERT_EQ(withoutWhiteSpace(pdftotext(path)), unknown);
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), unknown);
        EXPECT_EQ(withoutWhiteSpace(mutoolText(ours)), unknown);
        const auto runs = firstLineRuns(path, ours, dir.path());
        ASSERT_TRUE(runs);
        ASSERT_EQ(runs->poppler.size(), c.glyphs) << listedRuns(runs->poppler);
        ASSERT_EQ(runs->ours.size(), c.glyphs) << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
        for (size_t k = 0; k < c.glyphs; ++k) {
            EXPECT_LE(std::abs(runs->ours[k].first - runs->poppler[k].first), 1)
                << "glyph " << k << ":" << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
            EXPECT_LE(std::abs(runs->ours[k].second - runs->poppler[k].second), 1)
                << "glyph " << k << ":" << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
        }
    }
}

// A TeX paper through Distiller lists its typewriter font by name and widths
// alone, every code 525 thousandths of an em wide, not embedded and not
// flagged fixed-pitch. Poppler draws a font whose widths are all one in the
// system's monospaced face, narrowed to the font's "m"; so is it drawn here,
// in the mono slot's face at those widths, narrowed alike. Drawn in the sans
// slot's face, "i" and "l" were thin stems standing at the left of their
// cells, a quarter as wide as poppler draws them and their centres up to
// 5 pt off (a code listing of a journal's guide, 0.61 of poppler's ink
// against MuPDF's 0.70).
TEST(PDFFontText, AFontNotEmbeddedWhoseWidthsAreAllOneIsDrawnInTheMonoFace) {
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) w += c == 32 ? " 0" : " 525";
    const std::string pdf =
        pagePDF("BT /F1 40 Tf 1 0 0 1 60 700 Tm (illi{l}) Tj ET",
                {"<< /Type /Font /Subtype /TrueType /BaseFont /Cmtt10 /Encoding /WinAnsiEncoding " + w +
                 "] /FontDescriptor << /Type /FontDescriptor /FontName /Cmtt10 /Flags 32 /FontBBox [-6 -233 625 698]"
                 " /ItalicAngle 0 /Ascent 623 /Descent -238 /CapHeight 609 /StemV 74 >> >>"});
    testsupport::ScratchDir dir("mono-widths");
    ASSERT_TRUE(dir.ok());
    const fs::path path = dir.write("source.pdf", pdf), ours = dir.path() / "ours.pdf";
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(withoutWhiteSpace(pdftotext(ours)), "illi{l}");
    const auto runs = firstLineRuns(path, ours, dir.path());
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->poppler.size(), 7u) << listedRuns(runs->poppler);
    ASSERT_EQ(runs->ours.size(), 7u) << listedRuns(runs->ours);
    for (size_t k = 0; k < 7; ++k) {
        const auto& [a, b] = runs->poppler[k];
        const auto& [c, d] = runs->ours[k];
        // The two monospaced faces are not the same one (their "l" is
        // drawn a few pixels wider here): each glyph is as wide as
        // poppler's within three fifths, centred within 3 pixels of it.
        EXPECT_GE(double(d - c + 1), 0.6 * double(b - a + 1))
            << "glyph " << k << ":" << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
        EXPECT_LE(double(d - c + 1), 1.6 * double(b - a + 1))
            << "glyph " << k << ":" << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
        EXPECT_LE(std::abs((c + d) - (a + b)), 6)
            << "glyph " << k << ":" << listedRuns(runs->ours) << " against" << listedRuns(runs->poppler);
    }
}

// Words read as presentation forms are stored in letters where the layout,
// joining the letters, asks the face for those very forms; elsewhere they
// keep their forms: a stand-in for a glyph no character names breaks the
// joining of the letters around it, a form alone is not what its letter
// alone joins into, and Hebrew letters with points are drawn precomposed.
// The layout draws the forms a text holds as they are and joins the letters
// around them, so the other words of a line holding such a word are spelt
// in letters all the same. Markup keeps its tags.
TEST(PDFFontText, JoinedFormsAreSpeltInLettersWhereJoiningTheLettersDrawsThem) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const std::string standIn = base::utf16ToUtf8(std::u16string{0xDBC5, 0xDF84});  // U+101784
    const Case cases[] = {
        {"a word", "\uFEE3\uFED4\uFE98\uFE8E\u062D", "\u0645\u0641\u062A\u0627\u062D"},
        {"lam-alef", "\uFEFB \uFEF3\uFEA8\uFE98\uFE8E\u0631", "\u0644\u0627 \u064A\u062E\u062A\u0627\u0631"},
        {"a mark among the forms", "\uFEE3\u064F\uFED0\uFEF4\uFEAE", "\u0645\u064F\u063A\u064A\u0631"},
        // A stand-in (the marks over the yeh) is passed over by joining, as
        // a mark is; forms parted around it are not what joining gives.
        {"a stand-in among the forms", "\uFEE3\uFED0\uFEF4" + standIn + "\uFEAE\u0627\u062A",
         "\u0645\u063A\u064A" + standIn + "\u0631\u0627\u062A"},
        {"forms parted around a stand-in", "\uFEE3\uFED0\uFEF2" + standIn + "\uFEAD\u0627\u062A",
         "\uFEE3\uFED0\uFEF2" + standIn + "\uFEAD\u0627\u062A"},
        {"an initial form alone", "\uFEE3 \uFEE3\uFED4\uFE98\uFE8E\u062D", "\uFEE3 \u0645\u0641\u062A\u0627\u062D"},
        {"a line after it", "\uFEE3\n\uFEE3\uFED4\uFE98\uFE8E\u062D", "\uFEE3\n\u0645\u0641\u062A\u0627\u062D"},
        {"Hebrew shin with its dot", "\uFB2A\u05DC\u05D5\u05DD", "\uFB2A\u05DC\u05D5\u05DD"},
        // Veh's forms (a letter ICU's joining leaves as it is) among words
        // whose alone waw and alef the page reads as letters.
        {"veh initial", "\uFB6C\uFEF4\uFEAA\uFEF3\uFEEE\u060C \u0648\uFEDF\uFEDC\uFEE6",
         "\u06A4\u064A\u062F\u064A\u0648\u060C \u0648\u0644\u0643\u0646"},
        {"veh medial", "\uFEE3\uFED8\uFE8E\uFEC3\uFECA \u0627\uFEDF\uFB6D\uFEF4\uFEAA\uFEF3\uFEEE.",
         "\u0645\u0642\u0627\u0637\u0639 \u0627\u0644\u06A4\u064A\u062F\u064A\u0648."},
        {"punctuation and entities", "\uFEE3\uFED4\uFE98\uFE8E\u062D \"&lt;\" \uFEE3\uFED4\uFE98\uFE8E\u062D\u060C",
         "\u0645\u0641\u062A\u0627\u062D \"&lt;\" \u0645\u0641\u062A\u0627\u062D\u060C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfLettersOfJoinedForms(c.text), c.expected);
        EXPECT_EQ(pdfHtmlLettersOfJoinedForms("<span data-face=\"a\">" + c.text + "</span>"),
                  "<span data-face=\"a\">" + c.expected + "</span>");
    }
    // A line break ends a word: the initial form before it stays.
    EXPECT_EQ(pdfHtmlLettersOfJoinedForms("\uFEE3<br>\uFEE3\uFED4\uFE98\uFE8E\u062D"),
              "\uFEE3<br>\u0645\u0641\u062A\u0627\u062D");
    // The stand-in drawn in a face of its own, as the import writes it, with
    // forms parted around it: that word keeps its forms in the markup and in
    // the text, the rest of its line and the next line are spelt in letters
    // in both.
    const std::string kept = "\uFEE3\uFED0\uFEF2" + standIn + "\uFEAD\u0627\u062A";
    const std::string keptHtml = "\uFEE3\uFED0\uFEF2<span data-face=\"b\">" + standIn + "</span>\uFEAD\u0627\u062A";
    const std::string marked = kept + " \uFEFB", html = keptHtml + " \uFEFB";
    const std::string next = "<span data-face=\"c\">\uFEE3\uFED4\uFE98</span>\uFE8E\u062D \uFEFB";
    ImportDictList records(1);
    records[0].set("type", JSONValue("text"));
    records[0].set("text", JSONValue(marked + "\n\uFEE3\uFED4\uFE98\uFE8E\u062D \uFEFB"));
    records[0].set("html", JSONValue(html + "<br>" + next));
    spellPDFJoinedFormsAsLetters(records);
    EXPECT_EQ(*importDictString(records[0], "text"),
              kept + " \u0644\u0627\n\u0645\u0641\u062A\u0627\u062D \u0644\u0627");
    EXPECT_EQ(*importDictString(records[0], "html"),
              keptHtml + " \u0644\u0627<br><span data-face=\"c\">\u0645\u0641\u062A</span>\u0627\u062D \u0644\u0627");
}

// WeasyPrint's ToUnicode map gives runs of text, not glyphs, so its page is
// read by the characters the embedded face maps to the glyphs drawn, and a
// joined letter reads as its presentation form (ﻣﻔﺘﺎح). The text copied,
// searched and exported must be the letters, and the glyphs the same: each
// line is stored in letters where the layout, joining them, reaches the
// glyphs the page drew. DejaVu draws fatha over shadda with one glyph that no
// character names; the stand-in for it is passed over by joining, as the
// marks are, so its line is stored in letters too. The ink stays as close to
// poppler's as MuPDF's.
TEST(PDFFontText, WeasyPrintsJoinedArabicIsStoredAsLettersDrawingTheSameGlyphs) {
    for (const char* tool : {"weasyprint", "pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    testsupport::ScratchDir dir("joinedforms");
    ASSERT_TRUE(dir.ok());
    const std::vector<std::string> words = {"\u0645\u0641\u062A\u0627\u062D",
                                            "\u0644\u0627",
                                            "\u064A\u062E\u062A\u0627\u0631",
                                            "\u0627\u0644\u0645\u0633\u062A\u0648\u0649",
                                            "\u0627\u0644\u062E\u0627\u0645\u0633",
                                            "\u0627\u0644\u0645\u062D\u0644\u064A\u0651\u0629",
                                            "\u0636\u0628\u0637"};
    const std::string markedLine = "\u0636\u0628\u0637 \u0645\u063A\u064A\u064E\u0651\u0631\u0627\u062A";
    std::string paragraphs;
    for (size_t k = 0; k < words.size(); ++k) paragraphs += (k == 5 ? "</p><p>" : "") + words[k] + " ";
    const fs::path html =
        dir.write("arabic.html",
                  "<html><head><meta charset=\"utf-8\"><style>@page{size:1000px 450px;margin:30px} "
                  "body{font-family:\"DejaVu Sans\";font-size:60px}</style></head><body dir=\"rtl\"><p>" +
                      paragraphs + "</p><p>" + markedLine + "</p></body></html>");
    const fs::path path = dir.path() / "arabic.pdf", ours = dir.path() / "ours.pdf";
    const auto written = testsupport::run(*testsupport::findProgram("weasyprint"), {html.string(), path.string()});
    ASSERT_EQ(written.exitCode, 0) << written.err;

    const auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(pageRunGlyphs(*page, true).notEmbedded, "");
    std::string text = "\n";
    for (const Annotation& a : page->annots)
        if (a.text) text += *a.text + "\n";
    for (const std::string& w : words) {
        const size_t at = text.find(w);
        EXPECT_TRUE(at != std::string::npos && base::isWhiteSpaceOrNewline(uint8_t(text[at - 1])) &&
                    base::isWhiteSpaceOrNewline(uint8_t(text[at + w.size()])))
            << w << " in " << text;
    }
    // No forms are left, also on the line where a stand-in draws the marks
    // over the yeh of the last word: its letters join across the stand-in.
    size_t standIns = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t forms = 0, here = 0;
        for (size_t i = 0; i < line.size();) {
            const char32_t c = base::decodeUtf8(line, i);
            forms += base::bidi::isPresentationForm(c);
            here += EmbeddedFontImport::isGlyphWithoutText(c);
        }
        standIns += here;
        EXPECT_EQ(forms, 0u) << line;
        if (here) {
            EXPECT_NE(line.find("\u0636\u0628\u0637 \u0645\u063A\u064A"), std::string::npos) << line;
            EXPECT_NE(line.find("\u0631\u0627\u062A"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(standIns, 1u) << text;
    // Judged as the page sweep judges pages; the letters joined as a whole
    // line would draw other glyphs than the page's and fall far below.
    std::string why;
    const auto judged = testsupport::inkOfOurExport(path, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    const testsupport::InkBesideReaders& ink = *judged;
    EXPECT_GT(ink.inked, 1000u);
    EXPECT_GT(ink.mupdf, 0.8);
    EXPECT_GE(ink.ours, std::max(ink.mupdf - 0.05, 0.9)) << "ours " << ink.ours << ", MuPDF " << ink.mupdf;
}

const char* kSerifWidthsScript = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
units = font["head"].unitsPerEm
names = font.getBestCmap()
print(" ".join(str(round(font["hmtx"][names[c]][0] * 1000 / units)) for c in range(32, 127)))
)PY";

// A table of contents as a writer that places every leader dot by itself
// sets it: the title, then each period at its own text matrix, three points
// on from the last (a twentieth of an em more than the face's period), then
// the page number; indented lines share the right edge of the others. The
// dots are drawn a space apart, the spaces narrowed to fill their row, and
// every word and page number starts where poppler reads it in the source,
// and every row of dots starts and ends where the page has it. Before, the
// dots were drawn packed, the row ended short, the lines were
// taken as a paragraph aligned right and every title moved that far right of
// its place, and the last word of a title ran into the dots
// ("Versions......"); and later the first dot followed its title at the
// face's space, not the page's gap, the gap's rest went to the space before
// the page number, and each row was drawn early, by a whole dot at its end.
TEST(PDFFontText, LeaderDotsPlacedOneByOneKeepTheirRowsWidth) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    const std::string serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    const std::optional<std::string> serifFile = base::readFile(serif);
    ORV_REQUIRE(serifFile.has_value(), serif + " is missing (tools/setup.sh installs fonts-liberation2)");
    testsupport::ScratchDir dir("leadersonebyone");
    ASSERT_TRUE(dir.ok());
    const auto measured = fonttest::runPython(dir, "widths.py", kSerifWidthsScript, {serif});
    ASSERT_EQ(measured.exitCode, 0) << measured.output;
    std::istringstream in(measured.output);
    std::vector<int> widths;
    for (int w = 0; in >> w;) widths.push_back(w);
    ASSERT_EQ(widths.size(), 95u) << measured.output;
    const auto advance = [&](const std::string& s) {
        double w = 0;
        for (const char c : s) w += widths[size_t(uint8_t(c) - 32)] * 0.01;
        return w;
    };
    const struct {
        const char* title;
        double left;
        const char* page;
    } lines[] = {{"Module Versions", 40, "3"},
                 {"Releases and Branches", 40, "3"},
                 {"Development Branch", 64, "3"},
                 {"Stable Branch", 64, "4"},
                 {"Finding the Version", 40, "4"}};
    std::string content = "BT /F1 10 Tf\n";
    double y = 110;
    for (const auto& l : lines) {
        content += "1 0 0 1 " + std::to_string(l.left) + " " + std::to_string(y) + " Tm (" + l.title + ") Tj\n";
        for (double x = l.left + advance(l.title) + 3; x < 240; x += 3)
            content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (.) Tj\n";
        content += "1 0 0 1 245 " + std::to_string(y) + " Tm (" + l.page + ") Tj\n";
        y -= 12;
    }
    content += "ET\n";
    std::string widthList;
    for (const int w : widths) widthList += std::to_string(w) + " ";
    testsupport::PDFFixtureBuilder b;
    b.object(b.next(), "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(b.next(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(b.next(),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 280 140] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R >>");
    b.stream(b.next(), "", content);
    b.object(b.next(),
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSerif /Encoding /WinAnsiEncoding "
             "/FirstChar 32 /LastChar 126 /Widths [" +
                 widthList + "] /FontDescriptor 6 0 R >>");
    b.object(b.next(),
             "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSerif /Flags 34 /FontBBox [-177 -303 1006 "
             "981] /ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 7 0 R >>");
    b.stream(b.next(), "", *serifFile);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path path = dir.write("contents.pdf", b.bytes()), ours = dir.path() / "ours.pdf";

    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {path.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // The words poppler reads, with where each starts, in reading order:
    // the titles' words and the page numbers (not the dots).
    const auto wordsOf = [](const fs::path& pdf) {
        std::vector<std::pair<std::string, double>> out;
        const auto read = testsupport::runOnPath("pdftotext", {"-bbox", pdf.string(), "-"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        for (size_t at = read.out.find("<word xMin=\""); at != std::string::npos;
             at = read.out.find("<word xMin=\"", at + 1)) {
            const double x = std::atof(read.out.c_str() + at + 12);
            const size_t from = read.out.find('>', at) + 1, to = read.out.find("</word>", from);
            const std::string word = read.out.substr(from, to - from);
            if (std::any_of(word.begin(), word.end(), [](char c) { return std::isalnum(uint8_t(c)); }))
                out.emplace_back(word, x);
        }
        return out;
    };
    const auto source = wordsOf(path), exported = wordsOf(ours);
    ASSERT_EQ(exported.size(), source.size());
    ASSERT_GE(source.size(), 12u);
    // The export draws the page at its print scale: the first title word and
    // the first page number give it.
    const size_t number = 2;
    ASSERT_EQ(source[number].first, "3");
    const double scale = (exported[number].second - exported[0].second) / (source[number].second - source[0].second);
    ASSERT_GT(scale, 0.5);
    for (size_t k = 0; k < source.size(); ++k) {
        EXPECT_EQ(exported[k].first, source[k].first) << k;
        EXPECT_NEAR(exported[k].second, exported[0].second + scale * (source[k].second - source[0].second), 1.5 * scale)
            << source[k].first << " (word " << k << ")";
    }
    // Each row of dots starts and ends where the page has it: the first dot
    // as far on from its title as the page sets it, the rest at the page's
    // pitch. poppler reads the source's row as one word, ours, its dots a
    // space apart, as one word a dot: a row runs from its first dot's start
    // to its last dot's end.
    const auto dotRows = [](const fs::path& pdf) {
        std::map<long, std::pair<double, double>> rows;
        const auto read = testsupport::runOnPath("pdftotext", {"-bbox", pdf.string(), "-"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        std::istringstream in(read.out);
        for (std::string line; std::getline(in, line);) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            char word[512] = {};
            if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &x0,
                            &y0, &x1, &y1, word) != 5 ||
                std::string_view(word).find_first_not_of('.') != std::string_view::npos)
                continue;
            const auto [row, fresh] = rows.try_emplace(std::lround(y0), x0, x1);
            if (!fresh) row->second = {std::min(row->second.first, x0), std::max(row->second.second, x1)};
        }
        std::vector<std::pair<double, double>> out;
        for (const auto& [y, row] : rows) out.push_back(row);
        return out;
    };
    const auto sourceRows = dotRows(path), exportedRows = dotRows(ours);
    ASSERT_EQ(sourceRows.size(), std::size(lines));
    ASSERT_EQ(exportedRows.size(), sourceRows.size());
    const auto placed = [&](double x) { return exported[0].second + scale * (x - source[0].second); };
    for (size_t k = 0; k < sourceRows.size(); ++k) {
        EXPECT_NEAR(exportedRows[k].first, placed(sourceRows[k].first), 0.25 * scale)
            << lines[k].title << ": first dot";
        EXPECT_NEAR(exportedRows[k].second, placed(sourceRows[k].second), 0.25 * scale)
            << lines[k].title << ": last dot";
    }
}

// The Arabic manual of a typeface that picks each letter's glyph by the
// letters around it, as xdvipdfmx writes it: a line is one text array, and
// one form of a letter is drawn with other glyphs in other words of that
// line. Every page imports and exports; the second, where most lines draw
// a form two ways, meets poppler's drawing of the source at 72 dpi at least
// as well as MuPDF's does (0.83 and 0.50 of the ink in common). Before, each
// line's form was drawn with one glyph, which shifted its words (0.45), and
// a line parted into words whose spaces have no widths crashed the text
// assembly.
TEST(PDFFontText, AnArabicManualWhoseWordsDrawOneFormWithOtherGlyphsIsDrawnAsThePageDrawsIt) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const fs::path source = unpackedCache() / "usr/share/doc/fonts-hosny-amiri/Documentation-Arabic.pdf";
    ORV_REQUIRE(fs::exists(source), source.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    testsupport::ScratchDir dir("arabic-manual");
    ASSERT_TRUE(dir.ok());
    for (int page = 1; page <= 8; ++page) {
        SCOPED_TRACE(page);
        const fs::path ours = dir.path() / ("ours-" + std::to_string(page) + ".pdf");
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"),
                                                {source.string(), ours.string(), "--layout", std::to_string(page)});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
    }
    // The eighth page shows some words in pieces, a letter of each set a
    // little lower as the face attaches it, each piece in a copy of the face
    // of its own: the letters still join where the line is drawn, and the
    // words are measured so. Before, such a word was measured as its pieces
    // drawn alone, far wider, the spaces beside it were drawn as narrow as a
    // space is, and each line holding one ended short of its left margin
    // (0.58 of the ink in common; now 0.70, MuPDF 0.55).
    const struct {
        int page;
        double over;  // how far over MuPDF's overlap ours is at least
    } pages[] = {{2, 0}, {8, 0.1}};
    for (const auto& [page, over] : pages) {
        SCOPED_TRACE(page);
        const std::string n = std::to_string(page);
        const fs::path popplerBase = dir.path() / ("poppler-" + n), mupdfFile = dir.path() / ("mupdf-" + n + ".pgm");
        const auto drawnByPoppler =
            testsupport::run(*testsupport::findProgram("pdftoppm"),
                             {"-r", "72", "-gray", "-singlefile", "-f", n, "-l", n, source.string(), popplerBase.string()});
        ASSERT_EQ(drawnByPoppler.exitCode, 0) << drawnByPoppler.err;
        const auto drawnByMupdf = testsupport::run(
            *testsupport::findProgram("mutool"),
            {"draw", "-q", "-r", "72", "-c", "gray", "-o", mupdfFile.string(), source.string(), n});
        ASSERT_EQ(drawnByMupdf.exitCode, 0) << drawnByMupdf.err;
        const auto poppler = greyPGM(fs::path(popplerBase.string() + ".pgm")), mupdf = greyPGM(mupdfFile);
        ASSERT_TRUE(poppler && mupdf);
        const auto mine = exportedGreyPage(dir.path() / ("ours-" + n + ".pdf"), dir.path() / ("ours-" + n),
                                           poppler->width, poppler->height);
        ASSERT_TRUE(mine);
        const double theirs = inkOverlap(*mupdf, *poppler), own = inkOverlap(*mine, *poppler);
        EXPECT_GE(own, theirs + over) << "ours " << own << ", MuPDF " << theirs;
    }
}

}  // namespace
