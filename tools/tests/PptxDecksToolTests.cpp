// ctest-labels: tools pptx pptx-wild
// ctest-tools: orv-convert
// Decks others wrote (unpacked and converted by tools/testdata-pptx.sh),
// through the program and back out: tools/pptx-recall.py finds at least 97 %
// of the words of the slides' own text in the PDF the program exports, and a
// deck the program exports breaks its lines in LibreOffice where the
// program's own pages break them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

fs::path deckCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

// The lines of a PDF's text as pdftotext lays them out, runs of blanks made
// one and empty lines left out.
std::vector<std::string> textLines(const fs::path& pdf) {
    const testsupport::RunResult r = testsupport::run("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
    std::vector<std::string> lines;
    std::string line;
    bool blank = false;
    for (const char c : r.out + "\n") {
        if (c == '\n') {
            if (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
            blank = false;
        } else if (c == ' ' || c == '\f') {
            blank = !line.empty();
        } else {
            if (blank) line += ' ';
            blank = false;
            line += c;
        }
    }
    return lines;
}

TEST(PptxDecksTool, ExportedPagesHoldTheSlidesWords) {
    ORV_REQUIRE_PROGRAM("python3");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path cache = deckCache();
    const std::vector<fs::path> decks = {
        cache / "usr/lib/R/site-library/officer/doc_examples/example.pptx",
        cache / "pandoc-reference-deflated.pptx",
        cache / "libreoffice/backgrounds-tables-charts.pptx",
        cache / "libreoffice/wrapped-text.pptx",
        cache / "libreoffice/masters-pictures-charts.pptx",
    };
    std::vector<std::string> args = {fs::path(ORV_SOURCE_DIR) / "tools/pptx-recall.py", "--orv-convert",
                                     testsupport::toolPath("orv-convert").string(), "--min", "0.97"};
    for (const fs::path& deck : decks) {
        ORV_REQUIRE(fs::exists(deck), deck.string() + " is missing (run tools/testdata-pptx.sh)");
        args.push_back(deck.string());
    }
    const testsupport::RunResult r = testsupport::run("/usr/bin/python3", args);
    EXPECT_EQ(r.exitCode, 0) << r.both();
    EXPECT_NE(r.out.find("total: "), std::string::npos) << r.both();
    // Every deck is read, and each on its own keeps its words too.
    for (const fs::path& deck : decks) {
        const size_t line = r.out.find(deck.filename().string() + ": ");
        ASSERT_NE(line, std::string::npos) << deck << "\n" << r.out;
        const size_t at = r.out.find("recall ", line);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_GE(std::stod(r.out.substr(at + 7, 6)), 0.97) << deck << "\n" << r.out;
    }
}

TEST(PptxDecksTool, ExportedTextBreaksInLibreOfficeWhereTheProgramBreaksIt) {
    ORV_REQUIRE_PROGRAM("soffice");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path deck = deckCache() / "libreoffice/wrapped-text.pptx";
    ORV_REQUIRE(fs::exists(deck), deck.string() + " is missing (run tools/testdata-pptx.sh)");
    testsupport::ScratchDir scratch("pptx-wrap");
    const fs::path ours = scratch.path() / "ours.pdf", back = scratch.path() / "back.pptx";
    for (const fs::path& out : {ours, back}) {
        const testsupport::RunResult r = testsupport::run(testsupport::toolPath("orv-convert"), {deck.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.both();
    }
    const testsupport::RunResult lo = testsupport::run(
        "/usr/bin/soffice", {"--headless", "-env:UserInstallation=file://" + (scratch.path() / "profile").string(),
                             "--convert-to", "pdf", "--outdir", scratch.path().string(), back.string()});
    ASSERT_EQ(lo.exitCode, 0) << lo.both();
    const std::vector<std::string> programLines = textLines(ours);
    ASSERT_GE(programLines.size(), 3u);
    // Two narrow boxes side by side: the same words on every line.
    EXPECT_EQ(textLines(scratch.path() / "back.pdf"), programLines);
}

}  // namespace
