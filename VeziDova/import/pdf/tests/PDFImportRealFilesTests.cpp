// ctest-labels: pdfimport
// Every page of the real files imports: the PDF found inside the file opens
// with pages and each page converts, with a positive, finite size. A page set
// by TeX reads with its words apart, as pdftotext reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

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

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// pdfTeX writes the space between words as kerning inside one TJ array.
TEST(PDFImportTeXPage, WordsComeApartAsPdftotextReadsThem) {
    const fs::path path = "/usr/share/doc/asymptote/asymptote.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh provides it)");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("pdfinfo");
    const testsupport::RunResult info = testsupport::run(*testsupport::findProgram("pdfinfo"), {path.string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    ASSERT_NE(info.out.find("pdfTeX"), std::string::npos) << "not written by pdfTeX:\n" << info.out;
    const testsupport::RunResult reference = testsupport::run(
        *testsupport::findProgram("pdftotext"), {"-f", "12", "-l", "12", "-enc", "UTF-8", path.string(), "-"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    const std::vector<std::string> ours = words(importedPageText(path, 11));
    ASSERT_FALSE(ours.empty());
    std::string oursJoined;
    for (const std::string& w : ours) oursJoined += w + " ";

    // A handful of phrases, read alike by both.
    const char* phrases[] = {
        "in the directory doc and repeat the command make all.",
        "the last command should be done as the root user.",
        "The FFTW library is only required if you want Asymptote to be able to take Fourier",
        "required if you require the special functions that it supports.",
        "Software Foundation package two-mode-mode:",
    };
    std::string referenceJoined;
    for (const std::string& w : words(reference.out)) referenceJoined += w + " ";
    for (const char* phrase : phrases) {
        EXPECT_NE(referenceJoined.find(phrase), std::string::npos) << "pdftotext: " << phrase;
        EXPECT_NE(oursJoined.find(phrase), std::string::npos) << phrase << "\nimported: " << oursJoined;
    }

    // Neighbouring plain words of every line of pdftotext's reading are
    // neighbours in ours too; a run of words read as one would lose them.
    const std::regex plainWord("[A-Za-z]+");
    std::set<std::pair<std::string, std::string>> ourPairs;
    for (size_t k = 1; k < ours.size(); ++k) ourPairs.emplace(ours[k - 1], ours[k]);
    size_t pairs = 0, found = 0;
    std::istringstream lines(reference.out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = words(line);
        for (size_t k = 1; k < w.size(); ++k) {
            if (!std::regex_match(w[k - 1], plainWord) || !std::regex_match(w[k], plainWord)) continue;
            ++pairs;
            if (ourPairs.count({w[k - 1], w[k]})) ++found;
        }
    }
    ASSERT_GT(pairs, 200u);
    EXPECT_GE(double(found), 0.95 * double(pairs)) << found << " of " << pairs << " word pairs";
}

// The manual's logo: a green disc with a hole (an even-odd clip) under the
// logo's strokes, painted first on its page and covering a third of it. It is
// a drawing of the page and stays, with nothing said of a dropped polygon.
TEST(PDFImportTeXPage, ALargeDiscWithAHoleStays) {
    const fs::path path = "/usr/share/doc/asymptote/asymptote.pdf";
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh provides it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(25, 0, 0, {});
    ASSERT_TRUE(page);
    const JSONValue* annots = page->entries.find("annots");
    ASSERT_TRUE(annots && annots->ifArray());
    size_t discs = 0;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        const JSONValue* fill = o ? o->find("fillColor") : nullptr;
        if (fill && fill->ifString() && *fill->ifString() == "#7CCD7C") ++discs;
    }
    EXPECT_EQ(discs, 1u);
    const JSONValue* leftOut = page->entries.find(kImportReportKey);
    const std::string said = leftOut ? writeJSON(*leftOut) : "";
    EXPECT_EQ(said.find("large polygon"), std::string::npos) << said;
}

}  // namespace
