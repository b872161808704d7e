// ctest-labels: pdfimport rtl
// ctest-tools: orv-convert
// A word processor's print to PDF may set its word spaces with a blank glyph
// of the font that its ToUnicode map leaves out, every glyph placed by its
// own text matrix (each letter of a type sample apart, a label before its
// value). Such a glyph draws nothing and moves the pen on: it parts the
// words of its line as a space does. Read as a glyph without text, it joined
// the words either side into one, and the letters of an Arabic line either
// side of it were joined again by the layout and drawn in forms the page
// never drew. Judged on small pages made here beside pdftotext's words and
// poppler's drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr double kSize = 24;
// DejaVu Sans's glyph 2 (nonmarkingreturn): blank, and in no cmap entry.
constexpr uint16_t kBlankGlyph = 2;
// The width the page gives that glyph, as a Windows print gives its own.
constexpr int kBlankWidth = 70;

std::string hex4(unsigned v) {
    char out[8];
    std::snprintf(out, sizeof out, "%04X", v);
    return out;
}

// A line as the print sets it: from its left end, each glyph (a character of
// the face's cmap, or 0 for the blank glyph) shown by a text matrix of its
// own, the glyph after a blank one a word space (`wordSpace` em, a fifth by
// default, the face's own space) after the blank's place, which stands `setBack` points
// back inside the glyph before it (the print rounds its places to the
// device's pixels). The page's ToUnicode map gives each character's glyph
// that character, where `reads` (character → text) says nothing else, and
// leaves the blank glyph out.
std::string printedPage(const SystemFace& face, const std::u32string& glyphs, const std::map<char32_t, char32_t>& reads,
                        double setBack = 0, double wordSpace = 0.2) {
    std::map<uint16_t, std::pair<char32_t, int>> used;  // glyph → its text, its width
    std::string content;
    double x = 72;
    for (const char32_t c : glyphs) {
        const uint16_t g = c == 0 ? kBlankGlyph : face.glyphs.at(c);
        if (c == 0) x -= setBack;
        content += "BT /F1 " + std::to_string(int(kSize)) + " Tf 1 0 0 1 " + std::to_string(x) + " 700 Tm <" + hex4(g) +
                   "> Tj ET\n";
        if (c == 0) {
            x += wordSpace * kSize;
            continue;
        }
        const int w = thousandthsOf(face.program, g).value_or(500);
        const auto read = reads.find(c);
        used[g] = {read == reads.end() ? c : read->second, w};
        x += w * kSize / 1000;
    }
    std::string cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(used.size()) + " beginbfchar\n";
    std::string widths = "/W [" + std::to_string(kBlankGlyph) + " [" + std::to_string(kBlankWidth) + "]";
    for (const auto& [g, textAndWidth] : used) {
        cmap += "<" + hex4(g) + "> <" + hex4(unsigned(textAndWidth.first)) + ">\n";
        widths += " " + std::to_string(g) + " [" + std::to_string(textAndWidth.second) + "]";
    }
    cmap += "endbfchar\n";
    return dejaVuPagePDF(face.program, cmap, content, widths + "]", kA4MediaBox);
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The words pdftotext finds on the one page of `path` (its word boxes: its
// plain text runs a right-to-left line's words together).
std::vector<std::string> pdftotextWords(const fs::path& path) {
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-bbox", path.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find("<word "), from = line.find('>', open), to = line.find("</word>");
        if (open != std::string::npos && from != std::string::npos && to != std::string::npos && to > from)
            out.push_back(line.substr(from + 1, to - from - 1));
    }
    return out;
}

// The words of the imported page's text objects, read as an export writes
// them (characters that stand for glyphs without text read as nothing).
std::vector<std::string> importedWords(const fs::path& path) {
    std::vector<std::string> out;
    const std::optional<JSONValue::Array> annots = importedPageObjects(path);
    if (!annots) return out;
    for (const JSONValue& a : *annots) {
        const JSONObject* o = a.ifObject();
        const JSONValue* t = o ? o->find("text") : nullptr;
        if (!t || !t->ifString()) continue;
        std::string readable;
        for (size_t i = 0; i < t->ifString()->size();) {
            const char32_t c = base::decodeUtf8(*t->ifString(), i);
            if (!EmbeddedFontImport::isGlyphWithoutText(c)) base::appendUtf8(readable, c);
        }
        for (std::string& w : wordsOf(readable)) out.push_back(std::move(w));
    }
    return out;
}

struct Line {
    const char* name;
    std::u32string glyphs;  // 0: the blank glyph
    std::map<char32_t, char32_t> reads;
    double setBack = 0;  // how far each blank glyph stands back inside the glyph before it
    double wordSpace = 0.2;  // em from a blank glyph's place to the next glyph's
};

// Arabic letters of a type sample, each in its isolated form, read as its
// letter, in the order the page sets them from the left: beh, teh, theh
// read right to left.
const Line kArabicSample{
    "isolated Arabic letters", U"\uFE9B\0\uFE95\0\uFE8F"s, {{0xFE9B, 0x062B}, {0xFE95, 0x062A}, {0xFE8F, 0x0628}}};

}  // namespace

// The words either side of a blank glyph are read apart, as pdftotext reads
// them.
TEST(PDFBlankGlyphSpaces, WordsEitherSideOfABlankGlyphStayApart) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    const std::vector<Line> lines = {
        {"words of letters", U"one\0two\0three"s, {}},
        // A type sample's line: a label, then signs each a word space
        // apart, the blanks set back a little into the glyph before them.
        {"a label and its signs", U"Regular:\0\u03C0\0\u2010\0-\0\u2013\0\u20AC"s, {}, 0.2},
        {"words of letters, blanks set back", U"one\0two\0three"s, {}, 0.2},
        // The signs each a sixth of an em on from its blank: narrower than
        // any word space is between a colon or a sign and what follows it.
        {"signs a sixth of an em after their blanks", U"Regular:\0\u03C0\0\u2013\0\u2020"s, {}, 0, 0.17},
        kArabicSample,
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        testsupport::ScratchDir dir("blankglyphs");
        ASSERT_TRUE(dir.ok());
        const fs::path path =
            dir.write("printed.pdf", printedPage(*face, line.glyphs, line.reads, line.setBack, line.wordSpace));
        const std::vector<std::string> theirs = pdftotextWords(path);
        ASSERT_GE(theirs.size(), 2u) << "pdftotext reads the made page's words as one";
        std::vector<std::string> ours = importedWords(path), expected = theirs;
        std::sort(ours.begin(), ours.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ours, expected);
    }
}

// A line of Arabic letters set apart by blank glyphs is drawn in the forms
// the page draws them in, each letter alone, as poppler and MuPDF draw it.
TEST(PDFBlankGlyphSpaces, LettersSetApartByBlankGlyphsAreDrawnApart) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    // A longer line, so that the forms weigh in the ink: the three letters
    // twice over and lam, meem between them.
    Line line = kArabicSample;
    line.glyphs += U"\0\uFEDD\0\uFEE1\0"s + kArabicSample.glyphs;
    line.reads.emplace(0xFEDD, 0x0644);
    line.reads.emplace(0xFEE1, 0x0645);
    testsupport::ScratchDir dir("blankglyphink");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("source.pdf", printedPage(*face, line.glyphs, line.reads));
    const fs::path ours = dir.path() / "ours.pdf";
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    EXPECT_GT(judged->inked, 40u);
    EXPECT_GT(judged->mupdf, 0.75);
    EXPECT_GE(judged->ours, judged->mupdf - 0.05) << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
}

// Signs set a narrow space apart after a label are drawn where the page sets
// them, each after its space, as poppler and MuPDF draw them.
TEST(PDFBlankGlyphSpaces, SignsAfterANarrowBlankAreDrawnWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    testsupport::ScratchDir dir("narrowblankink");
    ASSERT_TRUE(dir.ok());
    const std::u32string signs =
        U"Signs:\0\u03C0\0\u2013\0\u2020\0\u2021\0\u2022\0\u2030\0\u2039\0\u203A\0\u2044\0\u00A7"s;
    const fs::path source = dir.write("source.pdf", printedPage(*face, signs, {}, 0, 0.17));
    const fs::path ours = dir.path() / "ours.pdf";
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    EXPECT_GT(judged->inked, 40u);
    EXPECT_GT(judged->mupdf, 0.75);
    EXPECT_GE(judged->ours, judged->mupdf - 0.05) << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
}
