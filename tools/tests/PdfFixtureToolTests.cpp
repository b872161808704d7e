// ctest-labels: shell pdf
// ctest-tools: pdf-fixture pdfimport
// Runs pdf-fixture and reads its two files back through our PDF import: one
// image object, and one arrow of the right colour with its head at the end.

#include <gtest/gtest.h>

#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("pdf-fixture");
const fs::path kImport = testsupport::toolPath("pdfimport");

class PdfFixtureTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kImport);
        if (IsSkipped() || HasFatalFailure()) return;
        prepare(kTool);
    }

    std::string importedPage(const std::string& file) {
        const auto r = testsupport::run(kImport, {(dir / file).string(), "--page", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return r.out;
    }
};

TEST_F(PdfFixtureTool, FilesImportAsOneImageAndOneArrow) {
    const auto r = testsupport::run(kTool, {dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const std::string image = importedPage("jpeg-image.pdf");
    EXPECT_NE(image.find(R"("type":"image")"), std::string::npos) << image.substr(0, 400);
    EXPECT_EQ(image.find(R"("type":"image")"), image.rfind(R"("type":"image")"));
    const std::string arrow = importedPage("diagonal-arrow.pdf");
    EXPECT_NE(arrow.find(R"("annots":[{"type":"arrow","color":"#4472C4")"), std::string::npos) << arrow;
    EXPECT_NE(arrow.find(R"("arrowHead":"end")"), std::string::npos) << arrow;
}

TEST_F(PdfFixtureTool, WrongArgumentsAndAnUnwritableFolder) {
    EXPECT_EQ(testsupport::run(kTool, {}).exitCode, 2);
    EXPECT_EQ(testsupport::run(kTool, {"a", "b"}).exitCode, 2);
    EXPECT_EQ(testsupport::run(kTool, {(dir / "missing" / "deeper").string()}).exitCode, 1);
}

}  // namespace
