// ctest-labels: pptx
// PowerPoint presentations through the shell's import: one layout per slide,
// each layout's paper turned to the slide, the objects scaled to design
// pixels, and the status line telling what was placed, or that a package
// holds no slide. The presentations are read in place from the cache
// tools/testdata-pptx.sh unpacks them into.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/import/tests/ImportTestSupport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace fs = std::filesystem;

namespace {

fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

const fs::path kOfficer = "usr/lib/R/site-library/officer";

class PPTXShellImportTest : public shell_test::ImportCanvasTest {
protected:
    PPTXShellImportTest() : ImportCanvasTest(u"PPTXImportCanvas") {}
};

TEST_F(PPTXShellImportTest, EverySlideBecomesALayoutOfTheSlidesSize) {
    const fs::path file = pptxCache() / kOfficer / "doc_examples/example.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    testing::internal::CaptureStdout();
    importPPTXIntoLayoutWin(file.string());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(doc->layouts().size(), 3u);
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("PPTX: %@ スライド / %@ 注釈", int64_t{3}, int64_t{219}));
    EXPECT_NE(out.find("PPTX: imported 3 slides, 219 annots from example.pptx."), std::string::npos) << out;
    // Table cells carry their table style's fills, bodies their master's
    // bullets (each list level's paragraphs one object at their own margin),
    // and the picture placeholder its picture.
    EXPECT_EQ(doc->layouts()[0].annotsList().size(), 99u);
    EXPECT_EQ(doc->layouts()[1].annotsList().size(), 11u);
    EXPECT_EQ(doc->layouts()[2].annotsList().size(), 109u);
    EXPECT_TRUE(gWsDirty.get());
}

TEST_F(PPTXShellImportTest, APackageWithoutSlidesIsToldAsSuch) {
    const fs::path file = pptxCache() / kOfficer / "template/template.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    importPPTXIntoLayoutWin(file.string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PPTX から取り込めるスライドがありません"));
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_FALSE(doc->canUndo());
}

}  // namespace
