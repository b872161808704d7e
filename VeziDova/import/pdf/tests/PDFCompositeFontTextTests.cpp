// ctest-labels: pdfimport pdf-wild
// Composite fonts whose codes are CIDs (Identity-H and -V) give their text
// without a ToUnicode map: from the program's own `cmap` read back through
// CIDToGIDMap, or from the character collection their CIDSystemInfo names;
// what still has no character is named in the page's report.
#include "VeziDova/import/pdf/PDFCIDCMap.h"
#include "VeziDova/import/pdf/PDFCharacterCollection.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string twoBytes(uint32_t code) { return {char(code >> 8), char(code & 0xFF)}; }

// A page whose font F1 is object 4 + streams: a Type0 font with the given
// entries over the descendant that follows it.
struct FontPage {
    std::shared_ptr<PDFDocument2> doc;
    PDFFontTables fonts;
};

FontPage fontPage(const std::string& type0, const std::string& descendant,
                  const std::vector<std::pair<std::string, std::string>>& streams = {},
                  const std::vector<std::string>& more = {}, const std::string& content = "") {
    const size_t font = 4 + streams.size() + (content.empty() ? 0 : 1);
    std::vector<std::pair<std::string, std::string>> all;
    std::string entries = "/MediaBox [0 0 200 200] /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
    if (!content.empty()) {
        all.push_back({"", content});
        entries += " /Contents 4 0 R";
    }
    all.insert(all.end(), streams.begin(), streams.end());
    std::vector<std::string> objects{"<< /Type /Font /Subtype /Type0 " + type0 + " /DescendantFonts [" +
                                         std::to_string(font + 1) + " 0 R] >>",
                                     "<< /Type /Font " + descendant + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    FontPage p;
    p.doc = pdfContentFixture(entries, all, objects);
    if (!p.doc) return p;
    const PDFObj resources = p.doc->resolve(p.doc->pages().at(0).get("Resources"));
    p.fonts = loadPDFFont(*p.doc, *resources.dictionary());
    return p;
}

std::string decoded(const PDFFontTables& fonts, const std::string& bytes, size_t* unmapped = nullptr) {
    return decodePDFTextString(bytesOf(bytes), "F1", fonts, unmapped).value_or("<none>");
}

// Each collection's CIDs stand for their characters, through Adobe's table;
// Identity-V reads the same codes.
TEST(PDFCompositeFontText, CharacterCollectionGivesTheText) {
    const struct {
        const char* ordering;
        uint32_t cid;
        const char* text;
    } cases[] = {
        {"Japan1", 843, "\u3042"}, {"Japan1", 34, "A"},       {"GB1", 4559, "\u4E2D"},
        {"CNS1", 661, "\u4E2D"},   {"Korea1", 1086, "\uAC00"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("Adobe-") + c.ordering;
        ORV_REQUIRE(std::filesystem::exists(kPDFCMapFolder / name / (name + "-UCS2")),
                    "the " + name + " table of poppler-data is missing (tools/setup.sh installs it)");
        for (const char* encoding : {"/Identity-H", "/Identity-V"}) {
            const FontPage p = fontPage(std::string("/BaseFont /Ryumin-Light /Encoding ") + encoding,
                                        std::string("/Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo "
                                                    "<< /Registry (Adobe) /Ordering (") +
                                            c.ordering + ") /Supplement 2 >>");
            EXPECT_EQ(decoded(p.fonts, twoBytes(c.cid) + twoBytes(c.cid)), std::string(c.text) + c.text)
                << c.ordering << " " << encoding;
        }
    }
}

// An embedded TrueType subset without ToUnicode: the CIDs go to glyphs
// through CIDToGIDMap and the glyphs back to characters through the
// program's own Unicode `cmap`. A ToUnicode map wins where it has the code.
TEST(PDFCompositeFontText, EmbeddedTrueTypeProgramGivesTheText) {
    const auto program = base::readFile(kSans);
    ORV_REQUIRE(program.has_value(), kSans.string() + " is missing (tools/setup.sh installs fonts-liberation2)");
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(bytesOf(*program));
    ASSERT_TRUE(glyphs);
    const uint16_t h = glyphs->at(U'H'), i = glyphs->at(U'i');
    // CID 1 draws H, CID 2 draws i.
    const std::string cidToGid = twoBytes(0) + twoBytes(h) + twoBytes(i);
    const std::vector<std::pair<std::string, std::string>> streams{{"", *program}, {"", cidToGid}};
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontFile2 4 0 R >>";
    const std::string descendant = "/Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDToGIDMap 5 0 R "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                   "/FontDescriptor 8 0 R";
    const FontPage p = fontPage("/BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H", descendant, streams,
                                {descriptor});
    EXPECT_EQ(decoded(p.fonts, twoBytes(1) + twoBytes(2) + twoBytes(1)), "HiH");

    const std::string toUnicode = "1 beginbfchar\n<0001> <0058>\nendbfchar\n";
    const FontPage q = fontPage("/BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H /ToUnicode 6 0 R",
                                descendant.substr(0, descendant.size() - 5) + "9 0 R",
                                {{"", *program}, {"", cidToGid}, {"", toUnicode}}, {descriptor});
    EXPECT_EQ(decoded(q.fonts, twoBytes(1) + twoBytes(2)), "Xi");
    // The face the text is drawn in reaches the glyphs by those characters.
    ASSERT_TRUE(p.fonts.fontEmbeddedFont.count("F1"));
    const auto face = EmbeddedFontImport::unicodeGlyphs(p.fonts.fontEmbeddedFont.at("F1")->data);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->at(U'H'), h);
    EXPECT_EQ(face->at(U'i'), i);
}

// A name-keyed CFF program under a CID font: its glyph ids are its CIDs,
// and its glyph names say which character each draws.
TEST(PDFCompositeFontText, NameKeyedCFFProgramGivesTheText) {
    ORV_REQUIRE(std::filesystem::exists(kNimbusSansOTF),
                kNimbusSansOTF.string() + " is missing (tools/setup.sh installs ghostscript and its fonts)");
    const std::optional<CFFFace> face = readCFFFace(kNimbusSansOTF);
    ASSERT_TRUE(face);
    const auto glyphOf = [&](const std::string& name) { return face->glyphOf(name); };
    const std::string program(face->cff.begin(), face->cff.end());
    const FontPage p = fontPage(
        "/BaseFont /ABCDEF+NimbusSans-Regular /Encoding /Identity-H",
        "/Subtype /CIDFontType0 /BaseFont /ABCDEF+NimbusSans-Regular "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R",
        {{"/Subtype /CIDFontType0C", program}},
        {"<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 /FontFile3 4 0 R >>"});
    EXPECT_EQ(decoded(p.fonts, twoBytes(glyphOf("A")) + twoBytes(glyphOf("g")) + twoBytes(glyphOf("eacute"))),
              "Ag\u00E9");
}

// Adobe-Identity has no table of its own: text of a font that is not
// embedded stays without characters, and the page names the font in its
// report, once with the number of codes it could not read.
TEST(PDFCompositeFontText, TextWithoutCharactersIsReported) {
    const FontPage p = fontPage("/BaseFont /ABCDEF+Meiryo /Encoding /Identity-H",
                                "/Subtype /CIDFontType2 /BaseFont /ABCDEF+Meiryo "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
                                {}, {}, "BT /F1 12 Tf 10 10 Td <00010002> Tj <0003> Tj ET");
    size_t unmapped = 0;
    EXPECT_EQ(decoded(p.fonts, twoBytes(1), &unmapped), "<none>");
    EXPECT_EQ(unmapped, 1u);
    const PDFPageContentResult r = convertPDFPageContent(*p.doc, p.doc->pages().at(0));
    EXPECT_TRUE(r.annots.empty());
    ASSERT_EQ(r.report.entries().size(), 1u);
    EXPECT_EQ(r.report.entries()[0].kind, ImportOmissionKind::textWithoutCharacters);
    EXPECT_EQ(r.report.entries()[0].detail, "Meiryo");
    EXPECT_EQ(r.report.entries()[0].count, 3);
}

// Codes that go to CIDs through a CMap of their own: a predefined one with
// one- and two-byte codes (GBK-EUC-H: ASCII and GBK), and one embedded as
// the font's Encoding that uses it and overrides one code. Widths are the
// CIDs'.
TEST(PDFCompositeFontText, OtherCMapsGiveTheText) {
    ORV_REQUIRE(std::filesystem::exists(kPDFCMapFolder / "Adobe-GB1/GBK-EUC-H"),
                "the GBK-EUC-H CMap of poppler-data is missing (tools/setup.sh installs it)");
    const std::string gb1 = "/Subtype /CIDFontType0 /BaseFont /SimSun "
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /W [846 [600]]";
    const FontPage p = fontPage("/BaseFont /SimSun /Encoding /GBK-EUC-H", gb1);
    EXPECT_EQ(decoded(p.fonts, "A\xD6\xD0" "A"), "A中A");
    const std::string bytes = "A\xD6\xD0";
    const auto advance = pdfTextAdvanceWidth(bytesOf(bytes), "A中", "F1", p.fonts, {10, 0, 0, 1});
    ASSERT_TRUE(advance);
    EXPECT_DOUBLE_EQ(*advance, 6 + 10);  // 600 for A's CID, 1000 for a two-byte code without a width

    const std::string cmap = "%!PS-Adobe-3.0 Resource-CMap\n/GBK-EUC-H usecmap\n"
                             "1 begincidchar\n<41> 4559\nendcidchar\n";
    const FontPage q = fontPage("/BaseFont /SimSun /Encoding 4 0 R", gb1, {{"", cmap}});
    EXPECT_EQ(decoded(q.fonts, "AB\xD6\xD0"), "中B中");
}

TEST(PDFCompositeFontText, CMapParsing) {
    const PDFCIDCMap m = parsePDFCIDCMap(
        "%comment <00>\n/WMode 1 def\n2 begincodespacerange <00> <7f> <8140> <fefe> endcodespacerange\n"
        "2 begincidrange <20> <7e> 1 <8140> <8142> 500 endcidrange\n"
        "3 begincidchar\n<8141> 7\n<123456> 9\n<7g> 3\nendcidchar\n<30> <31> 2\n");
    EXPECT_TRUE(m.oneByteCodes);
    EXPECT_TRUE(m.twoByteCodes);
    EXPECT_TRUE(m.vertical);
    ASSERT_EQ(m.ranges.size(), 3u);  // three-byte and malformed codes, and entries outside sections, are left out
    EXPECT_EQ(m.ranges[0].low, 0x20u);
    EXPECT_EQ(m.ranges[1].cid, 500u);
    EXPECT_EQ(m.ranges[1].bytes, 2);
    EXPECT_EQ(m.ranges[2].low, 0x8141u);
    EXPECT_EQ(m.ranges[2].cid, 7u);
    // A name from a PDF never reaches outside the CMap folders.
    for (const char* name : {"../../../../etc/passwd", "/etc/passwd", "..", "", "GBK-EUC-H/../GBK-EUC-H"})
        EXPECT_FALSE(pdfPredefinedCIDCMap(name)) << name;
}

// The collection table: a CID Adobe's file sends to U+FFFD has no
// character; ranges and surrogate pairs read as a ToUnicode map does.
TEST(PDFCompositeFontText, CollectionTableParsing) {
    const PDFCodeTextMap t = parsePDFCollectionCMap(
        "2 beginbfchar\n<0000> <fffd>\n<0001> <d840dc0b>\nendbfchar\n1 beginbfrange\n<0010> <0012> <0041>\nendbfrange\n");
    EXPECT_FALSE(t.find(0));
    EXPECT_EQ(*t.find(1), "\U0002000B");
    EXPECT_EQ(*t.find(0x12), "C");
    EXPECT_TRUE(pdfCharacterCollectionText("Adobe", "Identity") == nullptr);
    EXPECT_TRUE(pdfCharacterCollectionText("Other", "Japan1") == nullptr);
}

// The program with the data of glyph `g` and of the glyph after it stored
// the other way round, as a subsetter that writes its glyphs in the order
// it meets them leaves them: the first's offset is past the second's.
// Nothing when the tables do not read or `g` has no glyph after it.
std::optional<std::string> withTwoGlyphsSwapped(std::string font, uint16_t g) {
    const auto u16 = [&](size_t at) { return uint32_t(uint8_t(font[at]) << 8 | uint8_t(font[at + 1])); };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::map<std::string, size_t> tables;
    for (size_t k = 0, n = u16(4); k < n && 12 + 16 * k + 16 <= font.size(); ++k)
        tables[font.substr(12 + 16 * k, 4)] = u32(12 + 16 * k + 8);
    for (const char* tag : {"head", "loca", "glyf", "maxp"})
        if (!tables.count(tag)) return std::nullopt;
    if (u16(tables["head"] + 50) != 1 || uint32_t(g) + 2 > u16(tables["maxp"] + 4)) return std::nullopt;
    const size_t loca = tables["loca"], glyf = tables["glyf"];
    const uint32_t from = u32(loca + 4 * g), middle = u32(loca + 4 * (g + 1)), to = u32(loca + 4 * (g + 2));
    if (!(from < middle && middle < to) || glyf + to > font.size()) return std::nullopt;
    const std::string first = font.substr(glyf + from, middle - from), second = font.substr(glyf + middle, to - middle);
    font.replace(glyf + from, second.size(), second);
    font.replace(glyf + from + second.size(), first.size(), first);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) font[at + size_t(b)] = char(v >> (24 - 8 * b) & 0xFF);
    };
    put32(loca + 4 * g, from + uint32_t(second.size()));
    put32(loca + 4 * (g + 1), from);
    return font;
}

// A TrueType subset kept without its `cmap` under a CID font without a
// ToUnicode map, its codes its glyph ids (through Identity-H, or through a
// CMap of its own that sends every code to the CID of its number, as an
// XSL formatter writes one), and a collection no table gives: no reader
// knows what the glyphs read as, but poppler and MuPDF draw them. Their
// ink was lost; it must be drawn as theirs is, and the page's report still
// names the font, once with the number of codes it could not read. The
// formatter's subset stores its glyphs out of their order: the glyph of o
// stored after that of p here, which the export's subset left out.
TEST(PDFCompositeFontText, GlyphsOfAFontWithoutAnyTextAreDrawn) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(std::filesystem::exists(kDejaVuSans),
                kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> inOrder = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(inOrder);
    const std::optional<std::string> swapped = withTwoGlyphsSwapped(*inOrder, dejaVu->glyphs.at(U'o'));
    ASSERT_TRUE(swapped) << "the glyph of o has no glyph after it";
    const std::string* program = &*inOrder;
    const std::u32string line = U"Colorado Springs";
    std::string widths = "/W [";
    for (const char32_t c : std::u32string(U"Colorad Spings")) {
        const std::optional<int> w = thousandthsOf(*program, dejaVu->glyphs.at(c));
        ASSERT_TRUE(w);
        widths += " " + std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*w) + "]";
    }
    widths += " ]";
    const std::string identityCMap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> def\n/CMapName /ucs-H def /CMapType 1 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 begincidrange\n<0000> <FFFF> 0\nendcidrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const struct {
        const char* name;
        bool ownCMap, swapped;
    } cases[] = {{"Identity-H", false, false},
                 {"a CMap of its own", true, false},
                 {"a CMap of its own, glyphs out of order", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program = c.swapped ? &*swapped : &*inOrder;
        testsupport::PDFFixtureBuilder b;
        const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
        const int64_t file = b.next(), cmap = b.next(), font = b.next();
        const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
        writeOneFontPage(b, catalog, pages, page, font, contents, kA4MediaBox);
        b.stream(
            contents, "",
            "BT /F1 24 Tf 72 700 Td " + dejaVu->shown(line) + " Tj 0 -40 Td " + dejaVu->shown(U"Colorado") + " Tj ET");
        b.stream(file, " /Length1 " + std::to_string(program->size()), *program);
        b.stream(cmap, "", identityCMap);
        b.object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding " +
                           (c.ownCMap ? ref(cmap) : std::string("/Identity-H")) +
                           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans "
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> " +
                           widths +
                           " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 "
                           "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                           "/CapHeight 700 /StemV 80 /FontFile2 " +
                           ref(file) + " >> >>] >>");
        b.trailerEntries("/Root " + ref(catalog));
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        testsupport::ScratchDir dir("withoutanytext-" + std::to_string(&c - cases));
        ASSERT_TRUE(dir.ok());
        const std::filesystem::path source = dir.write("source.pdf", b.bytes()), ours = dir.path() / "ours.pdf";
        std::string why;
        const auto ink = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(ink) << why;
        EXPECT_GT(ink->inked, 500u);
        EXPECT_GT(ink->mupdf, 0.75);
        EXPECT_GE(ink->ours, ink->mupdf - 0.05) << "ours " << ink->ours << ", MuPDF " << ink->mupdf;
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc);
        const PDFPageContentResult r = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_EQ(r.report.entries().size(), 1u);
        EXPECT_EQ(r.report.entries()[0].kind, ImportOmissionKind::textWithoutCharacters);
        EXPECT_EQ(r.report.entries()[0].detail, "DejaVuSans");
        EXPECT_EQ(r.report.entries()[0].count, int64_t(line.size() - 1 + 8));
    }
}

// A bare CID-keyed CFF program of four glyphs, CIDs 1 to 4, each a bar of
// its own height and place, written to the file named by the argument.
constexpr const char* kFourCIDsProgram = R"PY(
import io, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect
names = [".notdef", "cid00001", "cid00002", "cid00003", "cid00004"]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
css = {}
for i, nm in enumerate(names):
    pen = T2CharStringPen(900, None)
    if i:
        x = 60 + 90 * i
        pen.moveTo((x, 0)); pen.lineTo((x + 260, 0)); pen.lineTo((x + 260, 150 + 150 * i)); pen.lineTo((x, 150 + 150 * i)); pen.closePath()
    css[nm] = pen.getCharString()
fb.setupCFF("Bars", {"FullName": "Bars"}, css, {})
fb.setupHorizontalMetrics({nm: (900, 0) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "Bars", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
cff = fb.font["CFF "].cff
top = cff.topDictIndex[0]
fds = FDArrayIndex(); fd = FontDict(); fd.Private = top.Private; fd.FontName = "Bars"; fds.append(fd)
top.FDArray = fds
select = FDSelect(); select.format = 3; select.gidArray = [0] * len(names); top.FDSelect = select
top.ROS = ("Adobe", "Identity", 0); top.CIDCount = len(names)
top.rawDict.pop("Private", None); del top.Private
top.charset = names
buf = io.BytesIO(); cff.compile(buf, fb.font)
open(sys.argv[1], "wb").write(buf.getvalue())
)PY";

// Text for glyph 1 of the bars programs only ("A"); the other glyphs have none.
constexpr const char* kBarsToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /Bars-UTF16 def /CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfchar\n<0001> <0041>\nendbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// One page setting `shown` at 60 pt in a composite font over a bars program
// (CID-keyed CFF, or TrueType under CIDFontType2 with `glyphMap` written as a
// stream of its own and named as its CIDToGIDMap when `ownGlyphMap`), with
// `widths` as the descendant's width entries. Judges the ink of our export
// against poppler beside MuPDF's, then the text read, glyphs without text as
// their stand-ins; `withoutText`, when given, is the count the page's report
// must give for the face.
struct BarsPage {
    bool trueType;
    const std::string& program;
    const std::string* glyphMap;
    bool ownGlyphMap;
    const char* widths;
    const char* shown;
    const std::u32string& text;
    std::optional<int64_t> withoutText;
};

void expectBarsDrawnAndRead(const BarsPage& p, const std::string& scratch) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
    const int64_t file = b.next(), cmap = b.next(), font = b.next();
    const int64_t glyphMap = p.glyphMap ? b.next() : 0;
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    writeOneFontPage(b, catalog, pages, page, font, contents, kA4MediaBox);
    b.stream(contents, "", std::string("BT /F1 60 Tf 72 600 Td ") + p.shown + " ET");
    b.stream(file, p.trueType ? " /Length1 " + std::to_string(p.program.size()) : " /Subtype /CIDFontType0C",
             p.program);
    b.stream(cmap, "", kBarsToUnicode);
    if (p.glyphMap) b.stream(glyphMap, "", *p.glyphMap);
    b.object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Bars /Encoding /Identity-H /ToUnicode " +
                       ref(cmap) + " /DescendantFonts [<< /Type /Font /Subtype " +
                       (p.trueType ? "/CIDFontType2" : "/CIDFontType0") +
                       " /BaseFont /ABCDEF+Bars "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
                       p.widths + (p.ownGlyphMap ? " /CIDToGIDMap " + ref(glyphMap) : std::string()) +
                       " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+Bars /Flags 4 "
                       "/FontBBox [0 0 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                       "/CapHeight 700 /StemV 80 " +
                       (p.trueType ? "/FontFile2 " : "/FontFile3 ") + ref(file) + " >> >>] >>");
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    testsupport::ScratchDir out(scratch);
    ASSERT_TRUE(out.ok());
    const std::filesystem::path source = out.write("source.pdf", b.bytes()), ours = out.path() / "ours.pdf";
    std::string why;
    const auto ink = testsupport::inkOfOurExport(source, ours, out.path(), &why);
    ASSERT_TRUE(ink) << why;
    EXPECT_GT(ink->inked, 200u);
    EXPECT_GT(ink->mupdf, 0.9);
    EXPECT_GE(ink->ours, ink->mupdf - 0.05) << "ours " << ink->ours << ", MuPDF " << ink->mupdf;
    const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const PDFPageContentResult r = convertPDFPageContent(*doc, doc->pages().at(0));
    std::string read;
    for (const auto& a : r.annots)
        if (const JSONValue* t = a.find("text"))
            if (const std::string* text = t->ifString()) read += *text;
    std::string want;
    for (const char32_t ch : p.text) base::appendUtf8(want, ch);
    EXPECT_EQ(read, want);
    if (!p.withoutText) return;
    ASSERT_EQ(r.report.entries().size(), 1u);
    EXPECT_EQ(r.report.entries()[0].kind, ImportOmissionKind::textWithoutCharacters);
    EXPECT_EQ(r.report.entries()[0].detail, "Bars");
    EXPECT_EQ(r.report.entries()[0].count, *p.withoutText);
}

// A composite font of a CID-keyed CFF program whose ToUnicode map gives text
// to some glyphs only, and whose widths list some of the others: the glyphs
// the widths leave out are set at the default width (a heading face's
// letters the writer knows no text for), and poppler and MuPDF draw them as
// they draw the rest. Each is drawn where the page sets it, in the order
// shown; before, only the glyphs the widths list were drawn, and one left
// out vanished from its string with the ink it drew.
TEST(PDFCompositeFontText, GlyphsWithoutTextAtTheDefaultWidthAreDrawn) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir dir("defaultwidthglyphs");
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path cffPath = dir.path() / "bars.cid";
    const auto made = fonttest::runPython(dir, "bars.py", kFourCIDsProgram, {cffPath.string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the program:\n" << made.output;
    const auto program = base::readFile(cffPath);
    ASSERT_TRUE(program);
    const std::string& cff = *program;
    const struct {
        const char* name;
        const char* widths;
        const char* shown;
        std::u32string text;  // as read, glyphs without text as their stand-ins
    } cases[] = {
        {"one listed, two at the default width", "/W [1 [700 700]] /DW 900", "<00030002> Tj <00010004> Tj",
         U"\U00100003\U00100002A\U00100004"},
        {"no widths listed", "/DW 800", "<000400030002> Tj", U"\U00100004\U00100003\U00100002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBarsDrawnAndRead({false, cff, nullptr, false, c.widths, c.shown, c.text, std::nullopt},
                               "defaultwidthglyphs-" + std::to_string(&c - cases));
        if (HasFatalFailure()) return;
    }
}

// A bare TrueType program of five glyphs without a `cmap`: glyphs 1 to 4
// each a bar of its own height and place, glyph 5 emptied as a subset
// empties the glyphs its page does not draw. Written to the file named by
// the argument.
constexpr const char* kFourBarsTrueType = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
names = [".notdef", "g1", "g2", "g3", "g4", "g5"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
glyphs = {}
for i, nm in enumerate(names):
    pen = TTGlyphPen(None)
    if 1 <= i <= 4:
        x = 60 + 90 * i
        pen.moveTo((x, 0)); pen.lineTo((x, 150 + 150 * i)); pen.lineTo((x + 260, 150 + 150 * i)); pen.lineTo((x + 260, 0)); pen.closePath()
    glyphs[nm] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (900, 0) for nm in names})
fb.setupHorizontalHeader(ascent=880, descent=-120)
fb.setupNameTable({"familyName": "Bars", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
del fb.font["cmap"]
fb.save(sys.argv[1])
)PY";

// The same with a TrueType subset under a CIDFontType2 font (as XeTeX
// writes its CJK faces: a ToUnicode map that leaves glyph variants out, no
// W at all, only DW): the glyphs with an outline that no text names are
// drawn at the default width as poppler and MuPDF draw them, in the order
// shown, read as their stand-ins and still counted in the page's report.
// Before, each vanished from its string with the ink it drew.
TEST(PDFCompositeFontText, TrueTypeGlyphsWithoutTextAtTheDefaultWidthAreDrawn) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(!fonttest::pythonWithFontTools().empty(), "python3-fonttools is not installed");
    testsupport::ScratchDir dir("truetypedefaultwidthglyphs");
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path ttfPath = dir.path() / "bars.ttf";
    const auto made = fonttest::runPython(dir, "bars.py", kFourBarsTrueType, {ttfPath.string()});
    ASSERT_EQ(made.exitCode, 0) << "fontTools could not make the program:\n" << made.output;
    const auto program = base::readFile(ttfPath);
    ASSERT_TRUE(program);
    const std::string& ttf = *program;
    // CIDs 1 to 4 drawn by glyphs 4 to 1; CID 5 by no glyph at all.
    const std::string reversed("\x00\x00\x00\x04\x00\x03\x00\x02\x00\x01\x00\x00", 12);
    const struct {
        const char* name;
        const char* widths;
        bool ownGlyphMap;
        const char* shown;
        std::u32string text;  // as read, glyphs without text as their stand-ins
        int64_t withoutText;
    } cases[] = {
        {"only a default width, narrower than the program's", "/DW 700", false, "<0003000200010004> Tj", U"\U00100003\U00100002A\U00100004", 3},
        {"one listed, the others at the default width", "/W [1 [900]] /DW 700", false, "<00040001> Tj <0002> Tj",
         U"\U00100004A\U00100002", 2},
        {"glyphs through a map of their own", "/DW 900", true, "<000200030001> Tj", U"\U00100002\U00100003A", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBarsDrawnAndRead({true, ttf, &reversed, c.ownGlyphMap, c.widths, c.shown, c.text, c.withoutText},
                               "truetypedefaultwidthglyphs-" + std::to_string(&c - cases));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
