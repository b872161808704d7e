// ctest-labels: tools pptx pptx-wild
// ctest-tools: orv-convert
// tools/pptx-recall.py over the decks others wrote (unpacked and converted by
// tools/testdata-pptx.sh): the PDF the program exports from each imported
// deck must hold at least 97 % of the words of its slides' own text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

TEST(PptxRecallTool, ExportedPagesHoldTheSlidesWords) {
    ORV_REQUIRE_PROGRAM("python3");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path cache = testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata");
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

}  // namespace
