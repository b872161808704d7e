// ctest-labels: pdfimport text
// Lines of code in man pages that groff set through Ghostscript, each line
// indented as deep as it nests: read from the gzipped pages of the corpus in
// place, every line starts where pdftotext -bbox finds its first word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

fs::path graphvizPage(const std::string& name) { return unpackedCache() / "usr/share/doc/graphviz/pdf" / name; }

// Where each line of the page's text objects starts, for the objects set
// left: a line of a paragraph starts at the paragraph's left edge.
struct LineStart {
    std::string text;
    double x;
};

std::vector<LineStart> lineStarts(const std::string& bytes, int64_t page) {
    std::vector<LineStart> out;
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(bytes));
    if (!doc) return out;
    const std::optional<OrvPDFPageDictionary> converted = doc->convertPage(page, 0, 0, {});
    const JSONValue* annots = converted ? converted->entries.find("annots") : nullptr;
    if (!annots || !annots->ifArray()) return out;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        if (!o) continue;
        const JSONValue* type = o->find("type");
        const JSONValue* text = o->find("text");
        const JSONValue* x = o->find("x");
        const JSONValue* align = o->find("textAlign");
        if (!type || !type->ifString() || *type->ifString() != "text" || !text || !text->ifString() || !x ||
            !x->ifNumber())
            continue;
        if (align && align->ifString() && *align->ifString() != "left") continue;
        std::istringstream lines(*text->ifString());
        for (std::string line; std::getline(lines, line);) out.push_back({line, *x->ifNumber()});
    }
    return out;
}

// Each case: a line by the words it starts with, and the x of its first
// word on the page as pdftotext -bbox gives it. Before, a line indented half
// an em from the line above it joined that line's paragraph, set left, and
// was drawn at its left edge, 5 pt before its place.
TEST(PDFIndentedLines, EveryLineOfCodeStartsWhereThePageSetsIt) {
    struct Case {
        const char* file;
        int page;
        const char* line;
        double x;
    };
    const Case cases[] = {
        {"gdtclft.3tcl.pdf.gz", 7, "if {$im_in", 108.0},
        {"gdtclft.3tcl.pdf.gz", 7, "set brush [gd create 8 8];", 113.0},
        {"gdtclft.3tcl.pdf.gz", 7, "gd brush $im_out", 113.0},
        {"gdtclft.3tcl.pdf.gz", 7, "proc gdshow", 108.0},
        {"gdtclft.3tcl.pdf.gz", 7, "catch {close", 113.0},
        {"prune.pdf.gz", 2, "digraph DG {", 144.0},
        {"prune.pdf.gz", 2, "B [color=red];", 149.0},
        {"xdot.3.pdf.gz", 2, "double x, y;", 113.0},
        {"xdot.3.pdf.gz", 2, "char* text;", 113.0},
    };
    std::string file;
    std::vector<LineStart> starts;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " p" + std::to_string(c.page) + ": " + c.line);
        if (file != std::string(c.file) + std::to_string(c.page)) {
            const fs::path path = graphvizPage(c.file);
            ASSERT_TRUE(fs::exists(path)) << path.string() << " is missing (tools/testdata-pdf.sh gathers the corpus)";
            const std::optional<std::string> bytes = readGzipped(path);
            ASSERT_TRUE(bytes.has_value()) << path.string() << " does not unpack";
            starts = lineStarts(*bytes, c.page - 1);
            file = std::string(c.file) + std::to_string(c.page);
        }
        const LineStart* found = nullptr;
        for (const LineStart& s : starts)
            if (s.text.rfind(c.line, 0) == 0) found = &s;
        ASSERT_TRUE(found) << "no line set left starts with it";
        EXPECT_NEAR(found->x, c.x, 0.5) << found->text;
    }
}

// Lines of code indented by space glyphs at the start of their strings (a
// style sheet that an office suite set in a monospaced face, each nested
// line shown from the block's left edge with eight spaces before it): every
// line starts where its first glyph does. Before, the spaces were kept as
// one of no known width, the line started at the block's edge, and the lines
// joined one paragraph set left there, every indent lost.
TEST(PDFIndentedLines, LinesIndentedBySpaceGlyphsStartAtTheirFirstGlyph) {
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += " 600";
    const struct {
        const char* shown;
        const char* line;
        double x;
    } cases[] = {
        {".tabSelected {color:red;", ".tabSelected {color:red;", 56},
        {"        background:white;", "background:white;", 56 + 8 * 6},
        {"        border-left:1px solid blue;", "border-left:1px solid blue;", 56 + 8 * 6},
        {"    top:0;", "top:0;", 56 + 4 * 6},
        {"}", "}", 56},
    };
    std::string content = "BT /F1 10 Tf 11.4 TL 56 700 Td\n";
    for (const auto& c : cases) content += std::string("(") + c.shown + ") Tj T*\n";
    content += "ET\n";
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5);
    b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding /FirstChar 32 "
                "/LastChar 126 /Widths [" + widths + "] >>");
    b.stream(5, "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::vector<LineStart> starts = lineStarts(b.bytes(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto it = std::find_if(starts.begin(), starts.end(), [&](const LineStart& s) { return s.text == c.line; });
        ASSERT_NE(it, starts.end());
        EXPECT_NEAR(it->x, c.x, 0.5);
    }
}

// A listing whose line labels are set flush right before its code, the
// labels' letters of other widths (old-style digits in a proportional face),
// each label joined to its code across a gap wider than the face's space:
// that space is sized to reach the code's column from the line's own start.
// Set left with the others at the earliest start, a line whose label is
// narrower was drawn, code and all, as much before its place (0.85 pt here;
// every other line of a symbol font's listing by one to two points). Every
// line starts where pdftotext finds its label.
TEST(PDFIndentedLines, LinesAfterLabelsSetFlushRightStartAtTheirLabels) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::string widths;
    for (char32_t c = 32; c <= 126; ++c)
        widths += " " + std::to_string(thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c)).value_or(0));
    const auto advance = [&](char32_t c) {
        return thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c)).value_or(0) / 100.0;
    };
    // Labels end at x 100, the code starts at 104, lines 12 pt apart.
    const struct {
        const char* label;
        const char* code;
    } cases[] = {
        {"c", "Decl(bigvee)"}, {"d", "Decl(bigwedgedot)"}, {"c", "Decl(bigveedot)"},
        {"d", "Decl(bigcap)"}, {"c", "Decl(bigcup)"},
    };
    std::string content;
    double y = 700;
    for (const auto& c : cases) {
        const double labelX = 100 - advance(char32_t(c.label[0]));
        content += "BT /F1 10 Tf " + std::to_string(labelX) + " " + std::to_string(y) + " Td (" + c.label +
                   ") Tj ET\nBT /F1 10 Tf 104 " + std::to_string(y) + " Td (" + c.code + ") Tj ET\n";
        y -= 12;
    }
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5);
    b.object(4,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding /WinAnsiEncoding "
             "/FirstChar 32 /LastChar 126 /Widths [" +
                 widths + "] /FontDescriptor 6 0 R >>");
    b.stream(5, "", content);
    b.object(6,
             "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
             "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    b.stream(7, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);

    testsupport::ScratchDir dir("labelled-lines");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, b.bytes()));
    const auto read = testsupport::runOnPath("pdftotext", {"-bbox", source.string(), "-"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // pdftotext's words in reading order: each label is the first of its line.
    std::vector<double> labelStarts;
    const std::regex word(R"re(<word xMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
        for (auto it = std::sregex_iterator(read.out.begin(), read.out.end(), word); it != std::sregex_iterator();
             ++it) if ((*it)[2].str().size() == 1) labelStarts.push_back(std::stod((*it)[1].str()));
    ASSERT_EQ(labelStarts.size(), std::size(cases)) << read.out;

    const std::vector<LineStart> starts = lineStarts(b.bytes(), 0);
    ASSERT_EQ(starts.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].code);
        EXPECT_EQ(starts[k].text, std::string(cases[k].label) + " " + cases[k].code);
        EXPECT_NEAR(starts[k].x, labelStarts[k], 0.2);
    }
}

}  // namespace
