// ctest-labels: pdfimport
// ctest-tools: pdfimport
// The pdfimport tool's page mode on small built files: the page entries and
// the objects in workspace keys, one page or all, the same output on 1 and 8
// threads apart from the timings, and its exit statuses (files that do not
// open are tested with the object view).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;
using testsupport::PDFFixtureBuilder;

namespace {

const fs::path kTool = testsupport::toolPath("pdfimport");

const JSONValue* at(const JSONValue& v, std::string_view key) {
    return v.ifObject() ? v.ifObject()->find(key) : nullptr;
}

// The last line of the output: the JSON (diagnostic lines may come first).
JSONValue lastJSONLine(const std::string& out) {
    const size_t end = out.find_last_not_of('\n');
    const size_t start = out.rfind('\n', end);
    return parseJSON(out.substr(start == std::string::npos ? 0 : start + 1));
}

// Every "ms" entry set to 0.
void clearTimings(JSONValue& v) {
    if (JSONObject* o = v.ifObject()) {
        if (o->find("ms")) o->set("ms", JSONValue(0));
        for (auto& [key, value] : *o) clearTimings(value);
    } else if (JSONValue::Array* a = v.ifArray()) {
        for (JSONValue& e : *a) clearTimings(e);
    }
}

class PdfImportPagesTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // Two pages: a blue box at (10, 20)–(60, 60) in page space on a
    // 200 by 100 page, and a quarter-turned, cropped page with a red box.
    fs::path writeSample() {
        std::vector<std::string> entries = {"/MediaBox [0 0 200 100] /Contents 5 0 R",
                                            "/MediaBox [0 0 612 792] /CropBox [0 0 612 780] /Rotate 90 /Contents 6 0 R"};
        PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(entries)) b.object(b.next(), body);
        b.stream(b.next(), "", "0 0 1 rg 10 20 50 40 re f");
        b.stream(b.next(), "", "1 0 0 rg 100 700 10 8 re f");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        const fs::path file = dir / "pages.pdf";
        write(file, b.bytes());
        return file;
    }
};

TEST_F(PdfImportPagesTool, PagesWithTheirObjectsInWorkspaceKeys) {
    const fs::path file = writeSample();
    const testsupport::RunResult r = testsupport::run(kTool, {file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JSONValue out = lastJSONLine(r.out);
    ASSERT_TRUE(at(out, "openFailure") && at(out, "openFailure")->isNull());
    const JSONValue* pages = at(out, "pages");
    ASSERT_TRUE(pages && pages->ifArray() && pages->ifArray()->size() == 2);

    const JSONValue& first = (*pages->ifArray())[0];
    EXPECT_EQ(at(first, "page")->intValue(), 1);
    EXPECT_EQ(at(first, "width")->doubleValue(), 200);
    EXPECT_EQ(at(first, "height")->doubleValue(), 100);
    EXPECT_EQ(at(first, "unitScale")->doubleValue(), 4.0 / 3.0);
    EXPECT_TRUE(at(first, "ms")->isNumber());
    EXPECT_EQ(writeJSON(*at(first, "embeddedFonts")), "{}");
    EXPECT_EQ(writeJSON(*at(first, "bounds")), "[10,40,50,40]");
    const JSONValue* annots = at(first, "annots");
    ASSERT_TRUE(annots && annots->ifArray() && annots->ifArray()->size() == 1);
    EXPECT_EQ(at((*annots->ifArray())[0], "fillColor")->stringValue(), "#0000FF");

    // On its side: 780 wide, the box at x 700 kept.
    const JSONValue& second = (*pages->ifArray())[1];
    EXPECT_EQ(at(second, "width")->doubleValue(), 780);
    EXPECT_EQ(at(second, "height")->doubleValue(), 612);
    ASSERT_TRUE(at(second, "bounds")->ifArray());
    EXPECT_EQ((*at(second, "bounds")->ifArray())[0].doubleValue(), 700);
}

TEST_F(PdfImportPagesTool, OnePageAndTheSameOutputOnOneAndEightThreads) {
    const fs::path file = writeSample();
    const testsupport::RunResult page = testsupport::run(kTool, {file.string(), "--page", "2"});
    ASSERT_EQ(page.exitCode, 0) << page.err;
    const JSONValue only = lastJSONLine(page.out);
    ASSERT_EQ(at(only, "pages")->ifArray()->size(), 1u);
    EXPECT_EQ(at((*at(only, "pages")->ifArray())[0], "page")->intValue(), 2);

    std::vector<std::string> outputs;
    for (const char* threads : {"1", "8"}) {
        const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--threads", threads, "--ocr"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        JSONValue out = lastJSONLine(r.out);
        clearTimings(out);
        outputs.push_back(writeJSON(out));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(PdfImportPagesTool, WrongArgumentsExitTwo) {
    const std::string file = writeSample().string();
    const std::vector<std::vector<std::string>> cases = {
        {file, "--page", "0"},     {file, "--page", "3"},     {file, "--page", "1.5"}, {file, "--page", "x"},
        {file, "--threads", "0"},  {file, "--page"},          {file, "--ocr", "--x"},
    };
    for (const auto& args : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << args[1] << " " << (args.size() > 2 ? args[2] : "");
    }
    // A file that cannot be read is no argument error.
    EXPECT_EQ(testsupport::run(kTool, {(dir / "missing.pdf").string()}).exitCode, 1);
}

}  // namespace
