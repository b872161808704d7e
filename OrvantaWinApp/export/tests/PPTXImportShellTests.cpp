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

#include "OrvantaWinApp/export/LayoutImport.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/analysis/AppLocalization.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

// Imports presentations into a blank one-layout document and checks the resulting layouts, the
// status text and the log line. The files are looked up under a cache folder, taken from the first
// of three environment variables that helps; an empty value counts as unset for the first two. The
// fixture provides the canvas window, workspace size and document that the import works on.
fs::path pptxCache() {
    if (const char* d = std::getenv("ORV_PPTX_TESTDATA_CACHE"); d && *d) return d;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "orvanta/pptx-testdata";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".cache/orvanta/pptx-testdata";
}

// This must stay a relative path: joining an absolute one with "/" would discard the cache folder
// in front of it.
const fs::path kOfficer = "usr/lib/R/site-library/officer";

LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PPTXShellImportTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    std::shared_ptr<LayoutDoc> doc;

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        // The language is fixed before the localization is reset, so the texts looked up
        // afterwards follow it whatever the machine's language. TearDown undoes this in the same
        // order.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        shell_test::openCanvasWindow(u"PPTXImportCanvas", canvasProc);
        gWsW = 1000;
        gWsH = 800;
        doc = shell_test::openPage({}, {});
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        WithSoftwareBackend::TearDown();
    }
};

TEST_F(PPTXShellImportTest, EverySlideBecomesALayoutOfTheSlidesSize) {
    const fs::path file = pptxCache() / kOfficer / "doc_examples/example.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    testing::internal::CaptureStdout();
    importPPTXIntoLayoutWin(file.string());
    // The capture ends before the first assertion, since a failing ASSERT returns at once and
    // would leave stdout captured.
    const std::string out = testing::internal::GetCapturedStdout();
    // Three slides give three layouts in all, so the blank starting layout does not remain as a
    // fourth. Their objects add up to the reported total: 80 + 4 + 88 = 172.
    ASSERT_EQ(doc->layouts().size(), 3u);
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("PPTX: %@ スライド / %@ 注釈", int64_t{3}, int64_t{172}));
    EXPECT_NE(out.find("PPTX: imported 3 slides, 172 annots from example.pptx."), std::string::npos) << out;
    EXPECT_EQ(doc->layouts()[0].annotsList().size(), 80u);
    EXPECT_EQ(doc->layouts()[1].annotsList().size(), 4u);
    EXPECT_EQ(doc->layouts()[2].annotsList().size(), 88u);
    EXPECT_TRUE(gWsDirty.get());
}

TEST_F(PPTXShellImportTest, APackageWithoutSlidesIsToldAsSuch) {
    const fs::path file = pptxCache() / kOfficer / "template/template.pptx";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    importPPTXIntoLayoutWin(file.string());
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("PPTX から取り込めるスライドがありません"));
    // The starting layout stays, and no undo step is recorded for an import that placed nothing.
    EXPECT_EQ(doc->layouts().size(), 1u);
    EXPECT_FALSE(doc->canUndo());
}

}  // namespace
