// ctest-labels: pdfimport
// ctest-tools: orv-convert
// A path filled and stroked in one go (B, B*) is filled as if each subpath
// were closed and stroked as each stands. Where the fill is cut into the
// regions it covers (a curve whose closing edge crosses it, a compound path
// with a hole), the strokes were written closed, and an edge the page never
// strokes was drawn (a dashed line across a PHP report's curve). Judged on
// small pages made here beside poppler's and MuPDF's drawings.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// A one-page A4 file (the sheet the export keeps) drawing `content`.
std::string pagePDF(const std::string& content) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 595.276 841.89] /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

}  // namespace

// Thick dark strokes over pale fills (too pale to count as ink), so that the
// ink is the strokes'.
TEST(PDFOpenStrokesInk, OpenSubpathsOfAFilledAndStrokedPathAreStrokedOpen) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"an S curve across its chord", "0.9 g 0 G 6 w 100 600 m 250 800 350 400 500 600 c B"},
        {"a square with an open triangle in it",
         "0.9 g 0 G 6 w 100 300 m 500 300 l 500 700 l 100 700 l h 150 350 m 450 350 l 300 650 l B*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("openstrokes");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.write("source.pdf", pagePDF(c.content));
        const fs::path ours = dir.path() / "ours.pdf";
        std::string why;
        const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
        ASSERT_TRUE(judged) << why;
        EXPECT_GT(judged->inked, 100u);
        EXPECT_GT(judged->mupdf, 0.8);
        EXPECT_GE(judged->ours, judged->mupdf - 0.05) << "ours " << judged->ours << ", MuPDF " << judged->mupdf;
    }
}
