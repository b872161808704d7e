// ctest-labels: pdfimport
// ctest-tools: orv-convert
// A font's character chart, as a font editor prints it: one glyph a cell,
// each shown by a text matrix of its own at the column's left edge, the
// columns a fixed pitch apart. A glyph wider than the pitch overruns its
// cell, and the page sets the next glyph back inside it. Joined into one
// line with it, the next glyph was drawn after the wide glyph's whole
// advance, and every glyph after it on the row as far past its column.
// Signs nearly as wide as their cells stand a little apart, too close for
// a space between them: joined, each was drawn where the one before it
// ends, every one further before its column.
// Chinese and Japanese runs the page sets a gap apart get no space between
// them either (a bold label, its full-width colon, then the text after it):
// joined, the text was drawn where the label ends and every glyph after it
// on the line as far before its place. So do the pieces of a justified
// line that its writer sets a few hundredths of an em closer or further on
// than the piece before them ends: joined, each glyph after them was drawn
// as far off, a piece's worth more on every piece.
// Judged on small pages made here beside where MuPDF reads each glyph of
// the page and of our export, and beside poppler's drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/Utf.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSize = 20;
// The column pitch: 1.2 em, narrower than the long arrows (1.434 em) the
// charts below hold, and more than half an em wider than every other glyph
// of them.
constexpr double kPitch = 24;

std::string hex4(unsigned v) {
    char out[8];
    std::snprintf(out, sizeof out, "%04X", v);
    return out;
}

// A chart of `rows` of DejaVu Sans, each glyph at its own cell's left edge,
// its width the face's own.
std::string chartPage(const SystemFace& face, const std::vector<std::u32string>& rows) {
    std::map<uint16_t, std::pair<char32_t, int>> used;  // glyph → its text, its width
    std::string content;
    double y = 760;
    for (const std::u32string& row : rows) {
        double x = 60;
        for (const char32_t c : row) {
            const uint16_t g = face.glyphs.at(c);
            content += "BT /F1 " + std::to_string(int(kSize)) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
                       std::to_string(y) + " Tm <" + hex4(g) + "> Tj ET\n";
            used[g] = {c, thousandthsOf(face.program, g).value_or(500)};
            x += kPitch;
        }
        y -= 30;
    }
    std::string cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(used.size()) + " beginbfchar\n";
    std::string widths = "/W [";
    for (const auto& [g, textAndWidth] : used) {
        cmap += "<" + hex4(g) + "> <" + hex4(unsigned(textAndWidth.first)) + ">\n";
        widths += " " + std::to_string(g) + " [" + std::to_string(textAndWidth.second) + "]";
    }
    cmap += "endbfchar\n";
    return dejaVuPagePDF(face.program, cmap, content, widths + "]", kA4MediaBox);
}

struct Placed {
    std::string c;
    double x = 0, y = 0;
};

// Where MuPDF reads each character of the first page of `pdf`, in rows from
// the top, each row from the left.
std::vector<Placed> placedCharacters(const fs::path& pdf) {
    const auto r = testsupport::runOnPath("mutool", {"draw", "-F", "stext", "-o", "-", pdf.string(), "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const std::regex ch(R"re(<char\b[^>]*?\bx="([-\d.]+)" y="([-\d.]+)"[^>]*?\bc="([^"]*)")re");
    std::vector<Placed> at;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), ch); it != std::sregex_iterator(); ++it)
        if ((*it)[3] != " ") at.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
    std::sort(at.begin(), at.end(),
              [](const Placed& a, const Placed& b) { return std::abs(a.y - b.y) > 2 ? a.y < b.y : a.x < b.x; });
    return at;
}

struct Chart {
    const char* name;
    std::vector<std::u32string> rows;
};

// Each chart's columns hold digits and letters in rows of their own too.
const std::u32string kDigits = U"01234567", kLetters = U"abcdefgh";
const std::vector<Chart> kCharts = {
    // One wide glyph, then glyphs that fit their cells.
    {"one arrow overruns its cell", {kDigits, kLetters, U"\u2200\u27F7\u2203\u2207\u2200\u2203\u2207\u2200"}},
    // Wide glyphs side by side: each is set back into the one before it.
    {"arrows overrun cell after cell", {kDigits, U"\u2200\u27F7\u27F9\u27F7\u2203\u2207\u2200\u2203", kLetters}},
    // Wide glyphs in several rows, in other columns, between letters and
    // digits.
    {"rows of letters, digits and arrows",
     {kDigits, U"abcd\u27F8fgh", kLetters, U"0123456\u27F9", U"\u27F8\u27F6cdefgh"}},
    // Signs that fill most of their cells (an em of 1.2), a fifth of an em
    // apart, too close for a space between them.
    {"signs nearly as wide as their cells",
     {kDigits, U"\u2601\u2601\u2601\u2601\u2601\u2601\u2601\u2601", kLetters,
      U"\u2318\u2601\u2318\u2601\u2318\u2601\u2318\u2601"}},
};

}  // namespace

// Every glyph of the chart is drawn in its own column, where the page sets
// it, as MuPDF reads the page.
TEST(PDFGlyphChart, GlyphsAfterOneThatOverrunsItsCellStayInTheirColumns) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    for (const Chart& chart : kCharts) {
        SCOPED_TRACE(chart.name);
        testsupport::ScratchDir dir("glyphchart");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.write("source.pdf", chartPage(*face, chart.rows));
        const fs::path ours = dir.path() / "ours.pdf";
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        const std::vector<Placed> theirs = placedCharacters(source), own = placedCharacters(ours);
        size_t glyphs = 0;
        for (const std::u32string& row : chart.rows) glyphs += row.size();
        ASSERT_EQ(theirs.size(), glyphs);
        ASSERT_EQ(own.size(), theirs.size());
        for (size_t k = 0; k < own.size(); ++k) {
            EXPECT_EQ(own[k].c, theirs[k].c) << "glyph " << k;
            EXPECT_NEAR(own[k].x, theirs[k].x, 0.5) << "glyph " << k << " (" << theirs[k].c << ")";
        }
    }
}

// The chart draws as poppler draws it, at least as near as MuPDF draws it
// (which draws these arrows a little apart from poppler); each glyph drawn
// past its column left a tenth of the ink off.
TEST(PDFGlyphChart, AChartWithGlyphsOverrunningTheirCellsDrawsAsTheReadersDrawIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    std::vector<std::u32string> rows;
    for (const Chart& chart : kCharts) rows.insert(rows.end(), chart.rows.begin(), chart.rows.end());
    testsupport::ScratchDir dir("glyphchartink");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.write("source.pdf", chartPage(*face, rows));
    const fs::path ours = dir.path() / "ours.pdf";
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    EXPECT_GT(judged->inked, 200u);
    EXPECT_GT(judged->mupdf, 0.75);
    EXPECT_GE(judged->ours, std::max(judged->mupdf - 0.02, 0.97))
        << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
}

namespace {

// Pieces of a line of Chinese drawn with DejaVu's Latin glyphs, each glyph
// read by the page's map as the character beside it, at the face's widths.
struct ChinesePieces {
    std::string cmap, widths;
    std::vector<std::string> codes;  // each piece's codes, as a hex string
    std::vector<double> width;       // each piece's width at kSize
};

ChinesePieces chinesePieces(const SystemFace& face,
                            const std::vector<std::vector<std::pair<char32_t, char32_t>>>& pieces) {
    ChinesePieces out;
    std::string entries;
    size_t count = 0;
    out.widths = "/W [";
    for (const auto& piece : pieces) {
        std::string codes;
        double width = 0;
        for (const auto& [drawn, read] : piece) {
            const uint16_t g = face.glyphs.at(drawn);
            const int w = thousandthsOf(face.program, g).value_or(500);
            entries += "<" + hex4(g) + "> <" + hex4(unsigned(read)) + ">\n";
            out.widths += " " + std::to_string(g) + " [" + std::to_string(w) + "]";
            codes += hex4(g);
            width += w * kSize / 1000;
            ++count;
        }
        out.codes.push_back("<" + codes + ">");
        out.width.push_back(width);
    }
    out.cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(count) +
               " beginbfchar\n" + entries + "endbfchar\n";
    out.widths += "]";
    return out;
}

// The source page and our export of it beside where MuPDF reads each of
// their characters, every character read from both.
void expectGlyphsWherePageSetsThem(const fs::path& source, const fs::path& dir, size_t characters, double within) {
    const fs::path ours = dir / "ours.pdf";
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir, &why);
    ASSERT_TRUE(judged) << why;
    const std::vector<Placed> theirs = placedCharacters(source), own = placedCharacters(ours);
    ASSERT_EQ(theirs.size(), characters);
    ASSERT_EQ(own.size(), theirs.size());
    for (size_t k = 0; k < own.size(); ++k) {
        EXPECT_EQ(own[k].c, theirs[k].c) << "glyph " << k;
        EXPECT_NEAR(own[k].x, theirs[k].x, within) << "glyph " << k << " (" << theirs[k].c << ")";
    }
}

// The text objects of the first page as the import converts it.
size_t importedTextObjects(const fs::path& pdf) {
    const std::optional<JSONValue::Array> objects = importedPageObjects(pdf);
    EXPECT_TRUE(objects) << pdf;
    size_t count = 0;
    for (const JSONValue& v : objects ? *objects : JSONValue::Array{})
        if (const JSONObject* o = v.ifObject())
            if (const JSONValue* type = o->find("type"); type && type->ifString() && *type->ifString() == "text")
                ++count;
    return count;
}

}  // namespace

// A label of Chinese set half an em before the text after it, in two text
// objects, the same face: the text starts where the page sets it, each glyph
// in its place, for gaps from a fifth of an em to a whole one.
TEST(PDFGlyphChart, ChineseTextSetAGapAfterALabelStartsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    // DejaVu's Latin glyphs, read by the page's map as the label "关键词：" and
    // the text "武功，心法".
    const ChinesePieces pieces =
        chinesePieces(*face, {{{U'A', U'\u5173'}, {U'B', U'\u952E'}, {U'C', U'\u8BCD'}, {U':', U'\uFF1A'}},
                              {{U'D', U'\u6B66'}, {U'E', U'\u529F'}, {U',', U'\uFF0C'}, {U'F', U'\u5FC3'}, {U'G', U'\u6CD5'}}});
    for (const double gapEm : {0.2, 0.5, 1.0}) {
        SCOPED_TRACE("a gap of " + std::to_string(gapEm) + " em");
        const double textAt = 60 + pieces.width[0] + gapEm * kSize;
        const std::string content = "BT /F1 20 Tf 1 0 0 1 60 700 Tm " + pieces.codes[0] + " Tj ET\nBT /F1 20 Tf 1 0 0 1 " +
                                    std::to_string(textAt) + " 700 Tm " + pieces.codes[1] + " Tj ET\n";
        testsupport::ScratchDir dir("unspacedgap");
        ASSERT_TRUE(dir.ok());
        const fs::path source =
            dir.write("source.pdf", dejaVuPagePDF(face->program, pieces.cmap, content, pieces.widths, kA4MediaBox));
        expectGlyphsWherePageSetsThem(source, dir.path(), 9, 0.5);
    }
}

// A justified line of Chinese whose writer sets each piece of it where its
// own moves put it, a few hundredths of an em from where the piece before
// it ends at the face's widths (the moves a face copy does not take in):
// each piece starts where the page sets it, every glyph within a tenth of a
// point of its place, whether the page sets it closer or further on. Where
// the pieces are off by no more than a writer's rounding, the line stays one
// object.
TEST(PDFGlyphChart, PiecesOfAJustifiedChineseLineSetOffByHundredthsOfAnEmStartWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> face = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(face);
    // "学位论文要求" and "对实验原理" in two pieces, then "方法" in a third.
    const ChinesePieces pieces = chinesePieces(
        *face, {{{U'H', U'\u5B66'}, {U'K', U'\u4F4D'}, {U'N', U'\u8BBA'}, {U'P', U'\u6587'}, {U'R', U'\u8981'},
                 {U'U', U'\u6C42'}},
                {{U'V', U'\u5BF9'}, {U'X', U'\u5B9E'}, {U'Z', U'\u9A8C'}, {U'b', U'\u539F'}, {U'd', U'\u7406'}},
                {{U'h', U'\u65B9'}, {U'k', U'\u6CD5'}}});
    struct Case {
        double offEm;  // each piece from where the one before it ends
        bool apart;
    };
    for (const Case c : {Case{-0.04, true}, Case{-0.03, true}, Case{0.04, true}, Case{-0.01, false}}) {
        SCOPED_TRACE("pieces set " + std::to_string(c.offEm) + " em off");
        const double second = 60 + pieces.width[0] + c.offEm * kSize;
        const double third = second + pieces.width[1] + c.offEm * kSize;
        std::string content;
        for (size_t k = 0; k < 3; ++k)
            content += "BT /F1 20 Tf 1 0 0 1 " + std::to_string(k == 0 ? 60 : k == 1 ? second : third) + " 700 Tm " +
                       pieces.codes[k] + " Tj ET\n";
        testsupport::ScratchDir dir("justifiedpieces");
        ASSERT_TRUE(dir.ok());
        const fs::path source =
            dir.write("source.pdf", dejaVuPagePDF(face->program, pieces.cmap, content, pieces.widths, kA4MediaBox));
        EXPECT_EQ(importedTextObjects(source), c.apart ? 3u : 1u);
        // Joined, the third piece is drawn both pieces' rounding off.
        expectGlyphsWherePageSetsThem(source, dir.path(), 13, c.apart ? 0.1 : 2 * std::abs(c.offEm) * kSize + 0.05);
    }
}
