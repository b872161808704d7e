// ctest-labels: pdfimport text
// ctest-tools: orv-convert
// A superscript or subscript the page raises or lowers from its line, by a
// move of the text matrix or by a text rise too small to read as a script,
// in the line's size or near it, in one text object or across several,
// shown by Tj or by TJ: the export draws it as far off the line's baseline
// as the page does. Joined to its line, it was drawn on the line's
// baseline. Judged on small pages made here beside pdftotext's word boxes
// of the source.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// A page of 300 × 200 pt showing `content` in Helvetica (not embedded) as F1.
std::string helveticaPage(const std::string& content) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next(), font = b.next();
    b.object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 " +
                       std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>");
    b.stream(contents, "", content);
    b.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

struct WordBox {
    std::string word;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<WordBox> pdftotextWords(const fs::path& path) {
    std::vector<WordBox> out;
    const auto r = testsupport::run(*testsupport::findProgram("pdftotext"), {"-bbox", path.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        WordBox b;
        char word[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax, word) == 5) {
            b.word = word;
            out.push_back(b);
        }
    }
    return out;
}

const WordBox* wordOf(const std::vector<WordBox>& words, const std::string& text) {
    for (const WordBox& w : words)
        if (w.word == text) return &w;
    return nullptr;
}

// Each page shows "x", then "2" raised or lowered, then " y" back on the
// line; pdftotext reads the script as a word of its own ("2") when it is
// smaller, else as part of "x2". Its box is judged against the box of "y"
// (on the line's baseline), in the source and in the export alike, so that
// the faces' own ascents and descents cancel out.
TEST(PDFRaisedRuns, AScriptIsDrawnAsFarOffItsLineAsThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    struct Case {
        const char* name;
        const char* content;
        const char* script;  // the word pdftotext reads the script in
    };
    const Case cases[] = {
        {"rise below a script's share", "BT /F1 12 Tf 50 100 Td (x) Tj 2 Ts (2) Tj 0 Ts ( y) Tj ET", "x2"},
        {"negative rise", "BT /F1 12 Tf 50 100 Td (x) Tj -1.5 Ts (2) Tj 0 Ts ( y) Tj ET", "x2"},
        {"rise, TJ", "BT /F1 12 Tf 50 100 Td [(x)] TJ 2 Ts [(2)] TJ 0 Ts [( y)] TJ ET", "x2"},
        {"text matrix",
         "BT /F1 12 Tf 1 0 0 1 50 100 Tm (x) Tj 1 0 0 1 56 104 Tm (2) Tj 1 0 0 1 62.672 100 Tm ( y) Tj ET", "x2"},
        {"line move", "BT /F1 12 Tf 50 100 Td (x) Tj 6 4 Td (2) Tj 6.672 -4 Td ( y) Tj ET", "x2"},
        {"line move, TJ", "BT /F1 12 Tf 50 100 Td [(x)] TJ 6 4 Td [(2)] TJ 6.672 -4 Td [( y)] TJ ET", "x2"},
        {"text objects of their own",
         "BT /F1 12 Tf 50 100 Td (x) Tj ET BT /F1 12 Tf 56 104 Td (2) Tj ET BT /F1 12 Tf 62.672 100 Td ( y) Tj ET",
         "x2"},
        {"smaller, line move", "BT /F1 12 Tf 50 100 Td (x) Tj /F1 10 Tf 6 3 Td (2) Tj /F1 12 Tf 5.56 -3 Td ( y) Tj ET",
         "2"},
    };
    testsupport::ScratchDir dir("raisedruns");
    ASSERT_TRUE(dir.ok());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = "case" + std::to_string(n++);
        const fs::path source = dir.write(stem + ".pdf", helveticaPage(c.content));
        const fs::path ours = dir.path() / (stem + "-ours.pdf");
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const std::vector<WordBox> theirs = pdftotextWords(source), mine = pdftotextWords(ours);
        const WordBox *theirScript = wordOf(theirs, c.script), *theirLine = wordOf(theirs, "y");
        ASSERT_TRUE(theirScript && theirLine) << "pdftotext reads the source's words otherwise";
        const WordBox *myScript = wordOf(mine, c.script), *myLine = wordOf(mine, "y");
        ASSERT_TRUE(myScript && myLine) << "the export reads otherwise than \"" << c.script << "\" and \"y\"";
        // The export may set the page at a scale of its own.
        const double scale = (myLine->xMax - myLine->xMin) / (theirLine->xMax - theirLine->xMin);
        ASSERT_GT(scale, 0.5);
        const auto off = [](const WordBox& w, const WordBox& line, double by) {
            return std::pair((w.yMin - line.yMin) / by, (w.yMax - line.yMax) / by);
        };
        const auto [theirTop, theirBottom] = off(*theirScript, *theirLine, 1);
        const auto [myTop, myBottom] = off(*myScript, *myLine, scale);
        EXPECT_NEAR(myTop, theirTop, 0.3) << "top of \"" << c.script << "\" from the line's";
        EXPECT_NEAR(myBottom, theirBottom, 0.3) << "bottom of \"" << c.script << "\" from the line's";
        EXPECT_NEAR(myScript->xMin / scale, theirScript->xMin, 0.3);
    }
}

}  // namespace
