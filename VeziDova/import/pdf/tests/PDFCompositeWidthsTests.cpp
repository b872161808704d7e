// ctest-labels: pdfimport text
// ctest-tools: orv-convert
// The widths of a composite font's codes: a CID its descendant's W leaves
// out is as wide as the descendant's DW, 1000 without one. Measured at 1000,
// the glyphs of a subset whose W lists only its odd widths ran a run far
// past where the page ends it, and the next run started late. Judged on
// small files made here beside pdftotext's boxes, and on a Devanagari
// reference card whose font gives DW 500.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Codes 0x0101 to 0x0105 read as a to e; the descendant's entries as given,
// and objects after it from 7 on.
PDFFontTables compositeFont(const std::string& descendantEntries, const std::vector<std::string>& more = {}) {
    const std::string cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "1 beginbfrange\n<0101> <0105> <0061>\nendbfrange\n";
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Fixture /Encoding /Identity-H "
        "/ToUnicode 4 0 R /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fixture /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
            descendantEntries + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    const auto doc =
        pdfContentFixture("/MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >>", {{"", cmap}}, objects);
    if (!doc) return {};
    const PDFObj resources = doc->resolve(doc->pages().at(0).get("Resources"));
    return loadPDFFont(*doc, *resources.dictionary());
}

// Every code the descendant's W does not list takes its DW (a number of at
// least 0), else 1000; the codes W lists keep their widths.
TEST(PDFCompositeWidths, CodesWLeavesOutTakeTheDefaultWidth) {
    struct Case {
        const char* entries;
        double abcde;  // the advance of a b c d e at size 1
    };
    const std::vector<Case> cases = {
        {"/W [257 [300] 260 260 700] /DW 500", 0.3 + 0.5 + 0.5 + 0.7 + 0.5},
        {"/DW 600", 3.0},
        {"/DW 0 /W [259 [450]]", 0.45},
        {"/W [257 [300]]", 0.3 + 4.0},
        {"/W [257 [300]] /DW -20", 0.3 + 4.0},
        {"/W [257 [300]] /DW /Half", 0.3 + 4.0},
        {"/W [257 [300]] /DW 7 0 R", 0.3 + 4 * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const PDFFontTables fonts = compositeFont(c.entries, {"250"});
        PDFTextParameters p;
        p.fontSize = 1;
        const auto advance =
            pdfTextAdvanceWidth(bytesOf("\x01\x01\x01\x02\x01\x03\x01\x04\x01\x05"), "abcde", "F1", fonts, p);
        ASSERT_TRUE(advance);
        EXPECT_NEAR(*advance, c.abcde, 1e-9);
    }
    // A simple font keeps its own rule for codes its Widths leave out.
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >>", {},
                                       {"<< /Type /Font /Subtype /TrueType /BaseFont /Fixture /FirstChar 97 "
                                        "/Widths [300] /DW 500 /Encoding /WinAnsiEncoding >>"});
    ASSERT_TRUE(doc);
    const PDFObj resources = doc->resolve(doc->pages().at(0).get("Resources"));
    const PDFFontTables simple = loadPDFFont(*doc, *resources.dictionary());
    PDFTextParameters p;
    p.fontSize = 1;
    const auto advance = pdfTextAdvanceWidth(bytesOf("ab"), "ab", "F1", simple, p);
    ASSERT_TRUE(advance);
    EXPECT_NEAR(*advance, 0.3 + 0.6, 1e-9);
}

struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string word;
};

// pdftotext's word boxes of a page, in reading order.
std::vector<WordBox> pdftotextWords(const fs::path& path, int page) {
    std::vector<WordBox> out;
    const auto r =
        testsupport::run(*testsupport::findProgram("pdftotext"),
                         {"-f", std::to_string(page), "-l", std::to_string(page), "-bbox", path.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        WordBox b;
        char word[512] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax, word) == 5) {
            b.word = word;
            out.push_back(b);
        }
    }
    return out;
}

struct ShownText {
    std::string text;
    double x = 0, y = 0, w = 0, size = 0;
};

std::vector<ShownText> importedTexts(const fs::path& path, int pageIndex) {
    std::vector<ShownText> out;
    const auto bytes = base::readFile(path);
    if (!bytes) return out;
    const auto doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    if (!doc) return out;
    const auto page = doc->convertPage(pageIndex, 0, 0, {});
    const JSONValue* annots = page ? page->entries.find("annots") : nullptr;
    if (!annots || !annots->ifArray()) return out;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        if (!type || !type->ifString() || *type->ifString() != "text") continue;
        const auto number = [&](const char* key) {
            const JSONValue* v = o->find(key);
            return v && v->ifNumber() ? *v->ifNumber() : 0.0;
        };
        const JSONValue* t = o->find("text");
        out.push_back(
            {t && t->ifString() ? *t->ifString() : "", number("x"), number("y"), number("w"), number("size")});
    }
    return out;
}

// A subset as writers embed it: the whole program, codes its glyph numbers,
// W listing only the capitals, DW (when given) the width of the rest. Two
// strings shown one after the other: the second starts where the first's
// widths end it, and the line ends where pdftotext ends its last word.
TEST(PDFCompositeWidths, RunsOfAFontWithADefaultWidthEndWherePdftotextEndsThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::string* program = &dejaVu->program;
    const std::map<char32_t, uint16_t>* glyphs = &dejaVu->glyphs;
    const auto code = [&](char32_t c) { return dejaVu->code(c); };
    const auto shown = [&](const std::u32string& s) { return dejaVu->shown(s); };
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::u32string letters = U"RemovpackgsDin ";
    cmap += std::to_string(letters.size()) + " beginbfchar\n";
    for (const char32_t c : letters) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
        cmap += "<" + code(c) + "> <" + hex + ">\n";
    }
    cmap += "endbfchar\n";
    struct Case {
        const char* name;
        std::string widths;
    };
    const std::vector<Case> cases = {
        {"DW 500, W for the capitals",
         "/DW 500 /W [" + std::to_string(glyphs->at(U'R')) + " [695] " + std::to_string(glyphs->at(U'D')) + " [770]]"},
        {"DW 612 alone", "/DW 612"},
        {"no DW, W for the lower case",
         "/W [" + std::to_string(glyphs->at(U'e')) + " [615] " + std::to_string(glyphs->at(U'a')) + " [613]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("compositewidths");
        const fs::path path = dir.write(
            "default-width.pdf", dejaVuPagePDF(*program, cmap,
                                               "BT /F1 20 Tf 72 700 Td " + shown(U"Remove ") + " Tj " +
                                                   shown(U"packages ") + " Tj " + shown(U"Doing") + " Tj ET",
                                               c.widths));

        const auto words = pdftotextWords(path, 1);
        ASSERT_EQ(words.size(), 3u);
        ASSERT_EQ(words[0].word, "Remove");
        ASSERT_EQ(words[2].word, "Doing");
        const auto ours = importedTexts(path, 0);
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_EQ(ours[0].text, "Remove packages Doing");
        EXPECT_NEAR(ours[0].x, words[0].xMin, 0.5);
        EXPECT_NEAR(ours[0].x + ours[0].w, words[2].xMax, 0.5);
    }
}

// A bare CFF program under a CID font (as Ghostscript writes a subset):
// the face made for it has no widths of its own, so the export draws its
// glyphs at the widths the page measures them at, those W leaves out at DW.
// Drawn at the 1000 units of the face's placeholder metrics, the letters of
// a run ran past its end into the next run, and pdftotext read the export's
// words run together or cut off at the page's edge ("suggestio").
TEST(PDFCompositeWidths, TheExportDrawsGlyphsOfABareCFFProgramAtTheDefaultWidth) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kNimbusSansOTF),
                kNimbusSansOTF.string() + " is missing (tools/setup.sh installs ghostscript and its fonts)");
    const std::optional<CFFFace> face = readCFFFace(kNimbusSansOTF);
    ASSERT_TRUE(face);
    // The CFF's glyph ids are the CIDs the page shows.
    const auto glyphOf = [&](const std::string& name) { return int(face->glyphOf(name)); };
    const std::vector<std::pair<std::string, const char*>> letters = {
        {"R", "0052"}, {"e", "0065"}, {"m", "006D"}, {"o", "006F"}, {"v", "0076"}, {"p", "0070"}, {"a", "0061"},
        {"c", "0063"}, {"k", "006B"}, {"g", "0067"}, {"s", "0073"}, {"D", "0044"}, {"i", "0069"}, {"n", "006E"}};
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                       std::to_string(letters.size()) + " beginbfchar\n";
    std::map<char, std::string> codeOf;
    for (const auto& [name, unicode] : letters) {
        const int glyph = glyphOf(name);
        ASSERT_GT(glyph, 0) << name;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(glyph));
        codeOf[name[0]] = hex;
        cmap += std::string("<") + hex + "> <" + unicode + ">\n";
    }
    cmap += "endbfchar\n";
    const auto shown = [&](const std::string& word) {
        std::string hex = "<";
        for (const char c : word) hex += codeOf.at(c);
        return hex + ">";
    };
    struct Case {
        const char* name;
        std::string widths;
    };
    const std::vector<Case> cases = {
        {"DW 400, W for the capitals",
         "/DW 400 /W [" + std::to_string(glyphOf("R")) + " [722] " + std::to_string(glyphOf("D")) + " [722]]"},
        {"DW 556 alone", "/DW 556"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PDFFixtureBuilder b;
        const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next();
        const int64_t program = b.next(), toUnicode = b.next(), font = b.next();
        const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
        writeOneFontPage(b, catalog, pages, page, font, contents);
        // Each word shown on its own, so that the export keeps the page's
        // place of each and only the widths inside a word can move letters.
        b.stream(contents, "",
                 "BT /F1 20 Tf 72 700 Td " + shown("Remove") + " Tj 1 0 0 1 72 660 Tm " + shown("packages") +
                     " Tj 1 0 0 1 72 620 Tm " + shown("Doing") + " Tj ET");
        b.stream(program, " /Subtype /CIDFontType0C", std::string(face->cff.begin(), face->cff.end()));
        b.stream(toUnicode, "", cmap);
        b.object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NimbusSans-Regular /Encoding /Identity-H "
                       "/ToUnicode " + ref(toUnicode) +
                           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont "
                           "/ABCDEF+NimbusSans-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                           "/Supplement 0 >> " + c.widths +
                           " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 4 "
                           "/FontBBox [-210 -300 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 "
                           "/StemV 80 /FontFile3 " + ref(program) + " >> >>] >>");
        b.trailerEntries("/Root " + ref(catalog));
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        testsupport::ScratchDir dir("compositewidthsexport");
        const fs::path source = dir.write("default-width.pdf", b.bytes());
        const fs::path ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        // The export's page may be scaled to its sheet: its first cm says by
        // how much (from the export's units of 3/4 point).
        const auto stream = testsupport::runOnPath("mutool", {"show", "-b", ours.string(), "pages/1/Contents"});
        std::smatch m;
        static const std::regex firstCm(R"(^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+[-\d.]+\s+[-\d.]+\s+cm)");
        ASSERT_TRUE(stream.exitCode == 0 && std::regex_search(stream.out, m, firstCm)) << stream.out.substr(0, 200);
        const double scale = std::stod(m[1]) * 4 / 3;
        const auto theirs = pdftotextWords(source, 1), mine = pdftotextWords(ours, 1);
        ASSERT_EQ(theirs.size(), 3u);
        ASSERT_EQ(mine.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(theirs[i].word);
            EXPECT_EQ(mine[i].word, theirs[i].word);
            EXPECT_NEAR((mine[i].xMax - mine[i].xMin) / scale, theirs[i].xMax - theirs[i].xMin, 0.5);
        }
    }
}

struct DrawnChar {
    std::string c;
    double x = 0, y = 0;
};

// Where MuPDF sets each character of a page: its origin, in points. The
// spaces it adds where it finds a gap between glyphs are left out.
std::vector<DrawnChar> mupdfChars(const fs::path& path) {
    std::vector<DrawnChar> out;
    const auto r = testsupport::runOnPath("mutool", {"draw", "-q", "-F", "stext", "-o", "-", path.string(), "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const std::regex glyph(R"re(<char [^>]*\bx="([-\d.]+)" y="([-\d.]+)"[^>]*\bc="([^"]*)")re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), glyph); it != std::sregex_iterator(); ++it)
        if ((*it)[3] != " ") out.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
}

// The scale of the export's page against the source's: its first cm says by
// how much (from the export's units of 3/4 point).
double exportScale(const fs::path& ours) {
    const auto stream = testsupport::runOnPath("mutool", {"show", "-b", ours.string(), "pages/1/Contents"});
    std::smatch m;
    static const std::regex firstCm(R"(^\s*(?:q\s+)?([-\d.]+)\s+0\s+0\s+([-\d.]+)\s+[-\d.]+\s+[-\d.]+\s+cm)");
    EXPECT_TRUE(stream.exitCode == 0 && std::regex_search(stream.out, m, firstCm)) << stream.out.substr(0, 200);
    return m.empty() ? 0 : std::stod(m[1]) * 4 / 3;
}

// A TrueType program under a CID font, whole, its codes its glyph numbers:
// W lists only some glyphs and DW gives the rest their width, which is not
// the program's own. Readers set every glyph W leaves out at DW; the export
// drew them at the program's own advances, so the letters of each word
// drifted from where MuPDF sets them in the source, by up to 8 pt a word at
// 20 pt (DejaVu's "m" is 974 units wide, DW 500).
TEST(PDFCompositeWidths, TheExportDrawsGlyphsOfATrueTypeProgramThatWLeavesOutAtTheDefaultWidth) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::u32string letters = U"RemovpackgsDin";
    cmap += std::to_string(letters.size()) + " beginbfchar\n";
    for (const char32_t c : letters) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
        cmap += "<" + dejaVu->code(c) + "> <" + hex + ">\n";
    }
    cmap += "endbfchar\n";
    const auto glyph = [&](char32_t c) { return std::to_string(dejaVu->glyphs.at(c)); };
    struct Case {
        const char* name;
        std::string widths;
    };
    const std::vector<Case> cases = {
        {"DW 500, W for the capitals", "/DW 500 /W [" + glyph(U'R') + " [695] " + glyph(U'D') + " [770]]"},
        {"DW 700, W for the capitals and two letters", "/DW 700 /W [" + glyph(U'R') + " [695] " + glyph(U'D') +
                                                           " [770] " + glyph(U'i') + " [278] " + glyph(U'm') +
                                                           " [974]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("compositewidthstruetype");
        // Each word shown on its own, so that the export keeps the page's
        // place of each and only the widths inside a word can move letters.
        const fs::path source = dir.write(
            "default-width.pdf", dejaVuPagePDF(dejaVu->program, cmap,
                                               "BT /F1 20 Tf 1 0 0 1 72 700 Tm " + dejaVu->shown(U"Remove") +
                                                   " Tj 1 0 0 1 72 660 Tm " + dejaVu->shown(U"packages") +
                                                   " Tj 1 0 0 1 72 620 Tm " + dejaVu->shown(U"Doing") + " Tj ET",
                                               c.widths));
        const fs::path ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const double scale = exportScale(ours);
        ASSERT_GT(scale, 0);
        const auto theirs = mupdfChars(source), mine = mupdfChars(ours);
        const auto read = [](const std::vector<DrawnChar>& chars) {
            std::string s;
            for (const DrawnChar& d : chars) s += d.c;
            return s;
        };
        ASSERT_EQ(read(theirs), "RemovepackagesDoing");
        ASSERT_EQ(read(mine), read(theirs));
        // Each letter's place from the start of its word.
        size_t start = 0;
        for (size_t i = 0; i < theirs.size(); ++i) {
            if (i == 6 || i == 14) start = i;
            SCOPED_TRACE(std::to_string(i) + " " + theirs[i].c);
            EXPECT_EQ(mine[i].c, theirs[i].c);
            EXPECT_NEAR((mine[i].x - mine[start].x) / scale, theirs[i].x - theirs[start].x, 0.3);
        }
    }
}

// The words of `line` as pdftotext reads them one after the other on a line
// at `x` (its first word) within `reach` of the height `y`: the box of the
// last, if any.
std::optional<WordBox> lineEnd(const std::vector<WordBox>& words, const std::string& line, double x, double y,
                               double reach) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string t; in >> t;) tokens.push_back(t);
    if (tokens.empty()) return std::nullopt;
    for (size_t i = 0; i + tokens.size() <= words.size(); ++i) {
        if (std::fabs(words[i].xMin - x) > 1 || std::fabs(words[i].yMin - y) > reach) continue;
        bool all = true;
        for (size_t k = 0; all && k < tokens.size(); ++k) all = words[i + k].word == tokens[k];
        if (all) return words[i + tokens.size() - 1];
    }
    return std::nullopt;
}

// The Devanagari reference card embeds a subset whose W lists few glyphs
// and whose DW is 500: most of its Latin letters and many Devanagari ones
// are of DW's width. A paragraph of the card is as wide as its widest line
// as pdftotext finds it; measured at 1000 units, "Compare version numbers;
// view" came out 40 pt wider and ran off the page.
TEST(PDFCompositeWidths, ReferenceCardParagraphsAreAsWideAsTheirLines) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path path = unpackedCache() / "usr/share/doc/debian-refcard/refcard-hi-a4.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh gathers the corpus)");
    struct Paragraph {
        int page;
        const char* firstLine;
    };
    const std::vector<Paragraph> paragraphs = {
        {2, "Compare version numbers; view"},
        {1, "\u0915\u0949\u092A\u0940\u0930\u093E\u0907\u091F \u00A9 2004, 2010 W. Martin Borgert"},
    };
    for (const Paragraph& paragraph : paragraphs) {
        SCOPED_TRACE(paragraph.firstLine);
        const auto words = pdftotextWords(path, paragraph.page);
        const auto ours = importedTexts(path, paragraph.page - 1);
        const ShownText* found = nullptr;
        for (const ShownText& t : ours)
            if (t.text.rfind(paragraph.firstLine, 0) == 0) found = &t;
        ASSERT_TRUE(found) << "no paragraph starts with the line on page " << paragraph.page;
        std::istringstream lines(found->text);
        double right = 0;
        size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            const auto end = lineEnd(words, line, found->x, found->y + double(count) * found->size, 2.5 * found->size);
            ASSERT_TRUE(end) << "pdftotext does not read the line \"" << line << "\" there";
            right = std::max(right, end->xMax);
        }
        EXPECT_NEAR(found->x + found->w, right, 1.0) << found->text;
    }
}

}  // namespace
