// ctest-labels: pdfimport
// Every page of the real files imports: the PDF found inside the file opens
// with pages and each page converts, with a positive, finite size.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

class PDFImportRealFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(PDFImportRealFile, EveryPageImports) {
    const fs::path path = GetParam();
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const PDFBytes file = PDFBytes::copyOf(*bytes);
    if (path.filename() == "Fpdf_SetProtection.pdf") {
        EXPECT_EQ(OrvPDFImport::openFailure(file), PDFOpenFailure::encrypted);
        EXPECT_TRUE(OrvPDFImport::importAllPages(file).empty());
        return;
    }
    if (path.extension() == ".ai") {
        EXPECT_EQ(OrvPDFImport::illustratorFileKind(file.view()), OrvPDFImport::AIFileKind::pdfCompatible);
    }
    const PDFBytes data = OrvPDFImport::extractPDFData(file).value_or(file);
    EXPECT_EQ(OrvPDFImport::openFailure(file), std::nullopt);
    const size_t count = OrvPDFImport::pageCount(data);
    ASSERT_GT(count, 0u);

    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(data);
    ASSERT_EQ(pages.size(), count);
    size_t embedded = 0;
    for (size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        EXPECT_TRUE(std::isfinite(pages[k].width) && pages[k].width > 0);
        EXPECT_TRUE(std::isfinite(pages[k].height) && pages[k].height > 0);
        EXPECT_EQ(pages[k].unitScale, 4.0 / 3.0);
        for (const auto& [id, program] : pages[k].embeddedFonts) EXPECT_FALSE(program.empty()) << id;
        embedded += pages[k].embeddedFonts.size();
    }
    // The Japanese manuals carry their fonts: the pages hand them on.
    if (GetParam().filename().string().starts_with("debian-edu")) {
        EXPECT_GT(embedded, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PDFImportRealFile, ::testing::ValuesIn(realFiles()), realFileTestName);

}  // namespace
