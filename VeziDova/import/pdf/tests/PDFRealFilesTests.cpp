// ctest-labels: pdfimport
// Real PDF files from Debian packages, read in place: pages, boxes and
// rotation as pdfinfo reports them, and every stream whose filters are all
// ours decoded to the bytes qpdf decodes it to. gofpdf's reference files and
// the asymptote manual are installed by tools/setup.sh; the rest are unpacked
// by tools/testdata-pdf.sh into a cache outside the repository.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Base64.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Two kinds of failure come back differently: null when the file cannot be read, and a document
// whose openFailure() is set when it was read but could not be opened, as with the encrypted
// gofpdf file. Callers test the pointer first, then the failure.
std::shared_ptr<PDFDocument2> openFile(const fs::path& path) {
    std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return nullptr;
    return PDFDocument2::createDiagnosing(PDFBytes::copyOf(*bytes));
}

// A page pdfinfo prints no line for keeps these zeros, so a missing CropBox line shows as a box
// mismatch, while a missing rotation line passes for an upright page.
struct InfoPage {
    double box[4] = {0, 0, 0, 0};  // CropBox as x1 y1 x2 y2
    int rotation = 0;
};

// pdfinfo's page count and each page's crop box and rotation.
std::optional<std::vector<InfoPage>> pdfinfoPages(const fs::path& path) {
    // The program lookup is dereferenced unchecked, so a test must call
    // ORV_REQUIRE_PROGRAM("pdfinfo") before it gets here. pdfinfo runs twice because the second
    // run needs the page count from the first for its -l argument.
    const testsupport::RunResult pages = testsupport::run(*testsupport::findProgram("pdfinfo"), {path.string()});
    if (pages.exitCode != 0) return std::nullopt;
    std::istringstream head(pages.out);
    std::string line;
    // Starts at -1 so that output without a "Pages:" line is told apart from a file of no pages.
    int count = -1;
    while (std::getline(head, line))
        if (line.rfind("Pages:", 0) == 0) count = std::stoi(line.substr(6));
    if (count < 0) return std::nullopt;
    std::vector<InfoPage> result(static_cast<size_t>(count));
    if (count == 0) return result;
    const testsupport::RunResult boxes =
        testsupport::run(*testsupport::findProgram("pdfinfo"), {"-box", "-f", "1", "-l", std::to_string(count), path.string()});
    if (boxes.exitCode != 0) return std::nullopt;
    std::istringstream in(boxes.out);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, what;
        int page = 0;
        // Only lines of the form "Page 3 CropBox: 0.00 0.00 595.28 841.89" get through; that one
        // fills result[2]. Document lines such as the title fail to read as a word, a number and a
        // word, and the range check keeps the index inside the vector.
        if (!(fields >> word >> page >> what) || word != "Page" || page < 1 || page > count) continue;
        InfoPage& p = result[size_t(page - 1)];
        if (what == "rot:") {
            fields >> p.rotation;
        } else if (what == "CropBox:") {
            fields >> p.box[0] >> p.box[1] >> p.box[2] >> p.box[3];
        }
    }
    return result;
}

class PDFRealFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(PDFRealFile, PagesBoxesAndRotationAsPdfinfoReports) {
    const fs::path path = GetParam();
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
    ORV_REQUIRE_PROGRAM("pdfinfo");
    const std::shared_ptr<PDFDocument2> doc = openFile(path);
    ASSERT_TRUE(doc);
    // The one file expected to be refused: the test ends once the reason is confirmed, as there
    // are no pages to compare.
    if (path.filename() == "Fpdf_SetProtection.pdf") {
        ASSERT_TRUE(doc->openFailure());
        EXPECT_EQ(*doc->openFailure(), PDFOpenFailure::encrypted);
        return;
    }
    ASSERT_FALSE(doc->openFailure()) << toString(*doc->openFailure());
    const std::optional<std::vector<InfoPage>> info = pdfinfoPages(path);
    ASSERT_TRUE(info) << "pdfinfo failed on " << path;
    const std::vector<PDFDict> pages = doc->pages();
    // Must stop the test on a mismatch, since the loop indexes pdfinfo's pages by our page
    // numbers.
    ASSERT_EQ(pages.size(), info->size());
    for (size_t k = 0; k < pages.size(); ++k) {
        // Our box is an origin and a size, pdfinfo's two corners, so the size is added before the
        // far corner is compared. The tolerance is half of the last printed decimal and a little
        // more: a width of 595.276 is printed as 595.28, 0.004 off.
        const PDFPageBox box = doc->pageBox(pages[k]);
        const InfoPage& want = (*info)[k];
        SCOPED_TRACE("page " + std::to_string(k + 1));
        // pdfinfo prints two decimals.
        EXPECT_NEAR(box.x, want.box[0], 0.006);
        EXPECT_NEAR(box.y, want.box[1], 0.006);
        EXPECT_NEAR(box.x + box.width, want.box[2], 0.006);
        EXPECT_NEAR(box.y + box.height, want.box[3], 0.006);
        EXPECT_EQ(doc->pageRotation(pages[k]), want.rotation);
    }
}

TEST_P(PDFRealFile, StreamsDecodeToQpdfsBytes) {
    const fs::path path = GetParam();
    ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/setup.sh and tools/testdata-pdf.sh provide it)");
    ORV_REQUIRE_PROGRAM("qpdf");
    if (path.filename() == "Fpdf_SetProtection.pdf") return;  // encrypted: not opened
    const std::shared_ptr<PDFDocument2> doc = openFile(path);
    ASSERT_TRUE(doc && !doc->openFailure());

    // The generalized level has qpdf undo general-purpose filters such as Flate but not image
    // codecs such as DCT, and inline data puts each stream into the JSON as base64.
    const testsupport::RunResult q =
        testsupport::run(*testsupport::findProgram("qpdf"), {"--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                  "--decode-level=generalized", path.string()});
    // qpdf exits 3 for warnings about damage it repaired.
    ASSERT_TRUE(q.exitCode == 0 || q.exitCode == 3) << q.err;
    const JSONValue json = parseJSON(q.out);
    const JSONValue* top = json.ifObject() ? json.ifObject()->find("qpdf") : nullptr;
    // Version 2 of qpdf's JSON holds two elements under this key: a header, then the map of
    // objects.
    ASSERT_TRUE(top && top->ifArray() && top->ifArray()->size() == 2);
    const JSONObject* objects = (*top->ifArray())[1].ifObject();
    ASSERT_TRUE(objects);

    size_t compared = 0;
    for (const auto& [key, value] : *objects) {
        int64_t number = 0, generation = 0;
        // Object keys look like "obj:12 0 R"; the "trailer" key yields no numbers and is passed
        // over.
        if (std::sscanf(key.c_str(), "obj:%ld %ld R", &number, &generation) != 2) continue;
        const JSONObject* entry = value.ifObject();
        const JSONValue* streamValue = entry ? entry->find("stream") : nullptr;
        const JSONObject* stream = streamValue ? streamValue->ifObject() : nullptr;
        if (!stream) continue;
        const JSONValue* dict = stream->find("dict");
        const JSONValue* data = stream->find("data");
        // qpdf leaves a stream's filters in place when it does not decode it.
        if (!dict || !dict->ifObject() || dict->ifObject()->contains("/Filter") || !data || !data->ifString())
            continue;
        const PDFObj ours = doc->object(number);
        const std::vector<std::string> filters = doc->streamFilters(ours);
        // True for an empty filter list as well, so streams stored plain are compared too. One
        // filter we do not decode is enough to leave the stream out.
        if (!std::all_of(filters.begin(), filters.end(), [](const std::string& f) { return isDecodedFilter(f); }))
            continue;
        const std::optional<std::vector<uint8_t>> want = base::base64Decode(*data->ifString());
        ASSERT_TRUE(want);
        const std::optional<PDFBytes> got = doc->decodeStreamData(ours);
        ASSERT_TRUE(got) << "object " << number << " does not decode";
        EXPECT_TRUE(got->view() == std::string_view(reinterpret_cast<const char*>(want->data()), want->size()))
            << "object " << number << ": " << got->size() << " bytes against qpdf's " << want->size();
        ++compared;
    }
    // Without this the test would pass when every stream had been skipped.
    EXPECT_GT(compared, 0u);
}

TEST(PDFRealFiles, GofpdfReferenceFilesAreInstalled) {
    ORV_REQUIRE(fs::is_directory(kGofpdf), kGofpdf.string() + " is missing (tools/setup.sh installs gofpdf)");
    // realFiles() appends five fixed paths whether or not they exist, so 30 means at least 25 PDFs
    // found in gofpdf's directory.
    EXPECT_GE(realFiles().size(), 30u);
}

// The characters of a text, white space left out, with their counts.
std::map<char32_t, size_t> characterCounts(std::string_view text) {
    std::map<char32_t, size_t> counts;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        // The first comparison also drops control characters such as line ends, which the two
        // readers place differently.
        if (c > 0x20 && c != 0x3000 && c != 0xA0) ++counts[c];
    }
    return counts;
}

size_t total(const std::map<char32_t, size_t>& counts) {
    size_t n = 0;
    for (const auto& [c, k] : counts) n += k;
    return n;
}

// The Japanese manuals set their text in composite Identity-H fonts with
// ToUnicode maps: every page's shown text holds the characters pdftotext
// finds there (order aside, as line and column assembly come later).
TEST(PDFRealFiles, JapaneseManualsShowTheTextPdftotextFinds) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path cache = unpackedCache();
    for (const char* name : {"debian-edu-bookworm-manual.pdf", "debian-edu-bullseye-manual.pdf"}) {
        const fs::path path = cache / "usr/share/doc/debian-edu-doc-ja" / name;
        ORV_REQUIRE(fs::exists(path), path.string() + " is missing (tools/testdata-pdf.sh provides it)");
        const std::shared_ptr<PDFDocument2> doc = openFile(path);
        ASSERT_TRUE(doc && !doc->openFailure()) << path;
        const testsupport::RunResult checker =
            testsupport::run(*testsupport::findProgram("pdftotext"), {"-enc", "UTF-8", path.string(), "-"});
        ASSERT_EQ(checker.exitCode, 0) << checker.err;
        std::vector<std::string> wantPages;
        std::istringstream in(checker.out);
        // pdftotext ends each page with a form feed, so splitting there gives one entry per page,
        // blank ones included.
        for (std::string page; std::getline(in, page, '\f');) wantPages.push_back(page);
        const std::vector<PDFDict> pages = doc->pages();
        ASSERT_GE(wantPages.size(), pages.size());
        size_t kana = 0, shown = 0;
        for (size_t k = 0; k < pages.size(); ++k) {
            std::string ours;
            for (const JSONObject& o : convertPDFPageContent(*doc, pages[k]).annots)
                if (const JSONValue* t = o.find("text"); t && t->ifString()) ours += *t->ifString();
            const auto got = characterCounts(ours), want = characterCounts(wantPages[k]);
            size_t matched = 0;
            // Counts what both sides share: a character wanted three times and found twice adds 2.
            for (const auto& [c, n] : want)
                if (const auto it = got.find(c); it != got.end()) matched += std::min(n, it->second);
            for (const auto& [c, n] : got)
                if (c >= 0x3040 && c <= 0x30FF) kana += n;
            shown += total(got);
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(k + 1));
            // Of 200 characters pdftotext finds, at least 198 must be ours too. The second check
            // goes the other way and catches text we add or repeat.
            EXPECT_GE(double(matched), 0.99 * double(total(want)));
            // A few lines of file paths run past the page's right edge,
            // where pdftotext cuts them off and the import keeps them whole.
            EXPECT_GE(double(matched), 0.97 * double(total(got)));
        }
        // Pages empty on both sides satisfy the ratios above, so these totals over the whole
        // manual prove that text, and Japanese text, was really read.
        EXPECT_GT(kana, 10'000u) << name;
        EXPECT_GT(shown, 50'000u) << name;
    }
}

// The fixed paths are listed even when missing, so each reports its absence in its own tests.
// Names come from file stems with other characters turned into underscores, and gtest needs them
// unique: two files with the same stem would clash.
INSTANTIATE_TEST_SUITE_P(Files, PDFRealFile, ::testing::ValuesIn(realFiles()), realFileTestName);

}  // namespace
