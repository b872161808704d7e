// ctest-labels: pdfimport
// ctest-tools: orv-convert pdfimport
// The import's page sweep (tools/pdf-sweep.py) reads each source page's text
// twice, with pdftotext and with MuPDF: the words it counts, how far the two
// readers agree on a page, which pages it lists as disputed, and the figures
// it gives against MuPDF's text beside pdftotext's. A missing reader is an
// error that names it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/JsonFields.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPython = "/usr/bin/python3";
const std::string kSweep = ORV_SOURCE_DIR "/tools/pdf-sweep.py";

// Loads the sweep as a module and runs one of its functions on each case of
// a JSON list, printing one line per case.
constexpr const char* kDriver = R"PY(
import importlib.util, json, sys
spec = importlib.util.spec_from_file_location("sweep", sys.argv[1])
sweep = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sweep)
show = lambda v: "-" if v is None else "%.3f" % v
cases = json.loads(sys.argv[3])
if sys.argv[2] == "recall":
    for reference, ours in cases:
        print(*sweep.recall(sweep.words(reference), sweep.words(ours)))
elif sys.argv[2] == "agreement":
    for first, second in cases:
        print(*map(show, sweep.agreement(sweep.words(first), sweep.words(second))))
else:
    s = sweep.summarise(cases)
    print(json.dumps({k: s[k] for k in ("pagesWithWordsMupdf", "recallMupdfMedian", "recallMupdfP10",
                                         "sourceTextDisputed", "mupdfTextErrors", "recallMedian", "lowRecall")}))
    print(sweep.summary_text(s))
)PY";

testsupport::RunResult drive(const std::string& mode, const std::string& casesJSON) {
    return testsupport::run(kPython, {"-c", kDriver, kSweep, mode, casesJSON});
}

TEST(PdfSweepTool, WordsAreCountedWithTheirRepeatsAndOnlyWithALetterOrDigit) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    const struct {
        const char* reference;
        const char* ours;
        const char* totalAndFound;
    } cases[] = {
        {"\uFB01ne \uFB02ow", "fine flow", "2 2"},                                    // a ligature reads as its letters
        {"\u202B\u05E9\u05DC\u05D5\u05DD\u202C", "\u05E9\u05DC\u05D5\u05DD", "1 1"},  // direction marks are no letters
        {"the the the cat", "the cat", "4 2"},                                        // each repeat counts
        {"\u2014 \u2022 . ( ) 3.14 x2", "3.14", "2 1"},                               // punctuation is no word
        {"\uFFFD\uFFFD \uFFFDula-id", "ula-id", "1 0"},                               // a U+FFFD stays in its word
        {"", "anything", "0 0"},
    };
    std::string json = "[", expected;
    for (const auto& c : cases) {
        json += std::string(json.size() > 1 ? "," : "") + "[\"" + c.reference + "\",\"" + c.ours + "\"]";
        expected += std::string(c.totalAndFound) + "\n";
    }
    const testsupport::RunResult r = drive("recall", json + "]");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// Agreement: the share of the first reader's words the second reads, the
// share of the second's the first reads, and the smaller of the two.
TEST(PdfSweepTool, ReadersAgreeByTheSmallerShareOfEachOthersWords) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    const struct {
        const char* first;
        const char* second;
        const char* shares;
    } cases[] = {
        {"one two three", "three two one", "1.000 1.000 1.000"},
        {"alpha bravo", "alpha\uFFFD bravo\uFFFD", "0.000 0.000 0.000"},  // a glyph one reader gives no text
        {"w1 w2 w3 w4", "w1", "0.250 1.000 0.250"},                       // one reads a quarter of the other
        {"a a a b", "a b", "0.500 1.000 0.500"},                          // repeats the other does not read
        {"words here", "\uFFFD\uFFFD", "0.000 - 0.000"},                  // one reader reads no word
        {"", "", "- - -"},                                                // neither does: no agreement to judge
    };
    std::string json = "[", expected;
    for (const auto& c : cases) {
        json += std::string(json.size() > 1 ? "," : "") + "[\"" + c.first + "\",\"" + c.second + "\"]";
        expected += std::string(c.shares) + "\n";
    }
    const testsupport::RunResult r = drive("agreement", json + "]");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// A page is disputed when the readers agree below 0.8 on at least 20 words
// by either reader; the figures against MuPDF's text are judged on pages
// where MuPDF reads at least 20 words. pdftotext's figures stay as they were.
TEST(PdfSweepTool, SummaryListsThePagesWhoseSourceTextTheReadersDispute) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    const struct {
        int words, wordsMupdf;
        double recall, recallMupdf, agreement;  // agreement < 0: MuPDF read no text
        bool disputed;
    } cases[] = {
        {689, 7, 0.0, 0.0, 0.0, true},                                      // pdftotext's many words, MuPDF's few
        {26, 20, 0.731, 0.7, 0.538, true},  {5, 25, 1.0, 0.96, 0.2, true},  // MuPDF alone reads 20 words
        {19, 19, 0.9, 0.9, 0.1, false},                                     // too few words by either
        {100, 100, 0.99, 0.98, 0.8, false},                                 // at the bound
        {100, 100, 0.97, 1.0, 0.799, true}, {300, 0, 1.0, 0.0, -1, false},  // MuPDF's reading failed
    };
    std::string json = "[";
    int page = 0;
    for (const auto& c : cases) {
        ++page;
        json += std::string(json.size() > 1 ? "," : "") + "{\"file\":\"f.pdf\",\"page\":" + std::to_string(page) +
                ",\"iou\":1,\"iouMupdf\":1,\"iouDeficit\":0,\"inkFail\":false,\"tooWide\":false,\"widest\":null" +
                ",\"words\":" + std::to_string(c.words) + ",\"recall\":" + std::to_string(c.recall);
        if (c.agreement < 0) {
            json += ",\"mupdfTextError\":\"mutool draw -F txt: exit 1\"}";
            continue;
        }
        json += ",\"wordsMupdf\":" + std::to_string(c.wordsMupdf) +
                ",\"recallMupdf\":" + std::to_string(c.recallMupdf) +
                ",\"sourceAgreement\":" + std::to_string(c.agreement) + "}";
    }
    const testsupport::RunResult r = drive("summary", json + "]");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t end = r.out.find('\n');
    ASSERT_NE(end, std::string::npos) << r.out;
    const JSONValue parsed = parseJSON(r.out.substr(0, end));
    const JSONObject* s = parsed.ifObject();
    ASSERT_TRUE(s) << r.out;
    // Listed lowest agreement first, each with both recalls and both counts.
    const JSONValue* listed = s->find("sourceTextDisputed");
    ASSERT_TRUE(listed && listed->ifArray()) << r.out;
    std::vector<std::string> names;
    for (const JSONValue& row : *listed->ifArray()) {
        ASSERT_TRUE(row.ifArray() && row.ifArray()->size() == 6) << r.out;
        names.push_back(row.ifArray()->front().ifString() ? *row.ifArray()->front().ifString() : "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"f.pdf p1", "f.pdf p3", "f.pdf p2", "f.pdf p6"})) << r.out;
    EXPECT_NE(r.out.find("[\"f.pdf p2\", 0.538, 0.731, 0.7, 26, 20]"), std::string::npos) << r.out;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const std::string name = "f.pdf p" + std::to_string(k + 1);
        EXPECT_EQ(std::find(names.begin(), names.end(), name) != names.end(), cases[k].disputed) << name;
    }
    // MuPDF's recalls of pages 2, 3, 5 and 6 (MuPDF reads 20 words or more).
    EXPECT_EQ(testsupport::numberAt(*s, "pagesWithWordsMupdf"), 4);
    EXPECT_NEAR(testsupport::numberAt(*s, "recallMupdfMedian"), 0.97, 1e-9);
    EXPECT_NEAR(testsupport::numberAt(*s, "recallMupdfP10"), 0.7 + 0.3 * 0.26, 1e-9);
    EXPECT_NE(r.out.find("\"mupdfTextErrors\": [\"f.pdf p7: mutool draw -F txt: exit 1\"]"), std::string::npos)
        << r.out;
    // pdftotext's median over its five pages of 20 words or more.
    EXPECT_NEAR(testsupport::numberAt(*s, "recallMedian"), 0.97, 1e-9);
    // The report says the same in its own lines.
    const std::string text = r.out.substr(end + 1);
    EXPECT_NE(text.find("against MuPDF's text of the source, over 4 pages of at least 20 words: median 0.970, "
                        "10th percentile 0.778; pdftotext and MuPDF agree below 0.8 on 4 pages"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("disputed: f.pdf p2 agree 0.538; recall 0.731 of 26 words, against MuPDF 0.700 of 20"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MuPDF reads no text: f.pdf p7"), std::string::npos) << text;
}

// Two pages swept end to end: a page of standard text both readers read
// alike, and one whose ToUnicode gives each word to its first glyph and no
// text to the glyph after it, as WeasyPrint writes its shaped words:
// pdftotext reads the words, MuPDF each with a U+FFFD glued on.
TEST(PdfSweepTool, SweepReadsEachSourcePageWithMupdfToo) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "pdftotext", "pdfinfo", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    const testsupport::ScratchDir scratch;
    const std::vector<std::string> words{"alpha",  "bravo",  "charlie", "delta",  "echo",   "foxtrot", "golf",
                                         "hotel",  "india",  "juliet",  "kilo",   "lima",   "mike",    "november",
                                         "oscar",  "papa",   "quebec",  "romeo",  "sierra", "tango",   "uniform",
                                         "victor", "whisky", "xray",    "yankee", "zulu"};

    std::string plain = "BT /F1 12 Tf 40 780 Td 14 TL\n", shaped = "BT /F1 12 Tf 40 780 Td 14 TL\n";
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
        std::to_string(words.size() + 1) + " beginbfchar\n<0100> <>\n";
    for (size_t k = 0; k < words.size(); ++k) {
        plain += "(" + words[k] + ") ' ";
        char code[16];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(k + 1));
        shaped += std::string("<") + code + "0100> ' ";
        std::string utf16;
        for (const char c : words[k]) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
            utf16 += hex;
        }
        cmap += std::string("<") + code + "> <" + utf16 + ">\n";
    }
    plain += "\nET\n";
    shaped += "\nET\n";
    cmap += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";

    const auto write = [&](const std::string& name, const std::string& content, bool type0) {
        const auto tree = testsupport::minimalPageTree(
            {"/MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R"});
        testsupport::PDFFixtureBuilder b;
        for (const auto& [number, body] : tree) b.object(number, body);
        b.stream(4, "", content);
        if (!type0) {
            b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        } else {
            b.object(5,
                     "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
                     "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>");
            b.object(6,
                     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) "
                     "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 500 /CIDToGIDMap /Identity >>");
            b.stream(7, "", cmap);
            b.object(8,
                     "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
                     "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
        }
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const fs::path file = scratch.path() / name;
        std::ofstream(file, std::ios::binary) << b.bytes();
        return file;
    };
    const fs::path plainPDF = write("plain.pdf", plain, false), shapedPDF = write("shaped.pdf", shaped, true);

    const fs::path json = scratch.path() / "sweep.json";
    const testsupport::RunResult r =
        testsupport::run(kPython, {kSweep, "--jobs", "2", "--build", ORV_BIN_DIR "/..", "--json", json.string(),
                                   plainPDF.string(), shapedPDF.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::optional<std::string> stored = base::readFile(json);
    ASSERT_TRUE(stored);
    const JSONValue all = parseJSON(*stored);
    const JSONObject* root = all.ifObject();
    ASSERT_TRUE(root);
    const JSONValue* pages = root->find("pages");
    ASSERT_TRUE(pages && pages->ifArray() && pages->ifArray()->size() == 2) << *stored;
    const struct {
        fs::path file;
        double agreement;
        double recallMupdfAtLeast;   // our export of the plain page reads as MuPDF reads its source
        double iouOursMupdfAtLeast;  // and is drawn near where MuPDF draws its source (faces differ)
    } cases[] = {{plainPDF, 1.0, 0.95, 0.6}, {shapedPDF, 0.0, 0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const JSONObject* page = nullptr;
        for (const JSONValue& p : *pages->ifArray())
            if (p.ifObject() && testsupport::stringAt(*p.ifObject(), "file") == c.file.string()) page = p.ifObject();
        ASSERT_TRUE(page) << *stored;
        EXPECT_EQ(testsupport::numberAt(*page, "words"), 26);
        EXPECT_EQ(testsupport::numberAt(*page, "wordsMupdf"), 26);
        EXPECT_EQ(testsupport::numberAt(*page, "sourceAgreement"), c.agreement);
        EXPECT_EQ(testsupport::numberAt(*page, "sourcePdftotextInMupdf"), c.agreement);
        EXPECT_EQ(testsupport::numberAt(*page, "sourceMupdfInPdftotext"), c.agreement);
        EXPECT_GE(testsupport::numberAt(*page, "recallMupdf"), c.recallMupdfAtLeast);
        const double oursMupdf = testsupport::numberAt(*page, "iouOursMupdf");
        EXPECT_GE(oursMupdf, c.iouOursMupdfAtLeast);
        EXPECT_LE(oursMupdf, 1.0);
    }
    // Only the shaped page is disputed, in the summary and on its own line.
    const JSONObject* summary = root->find("summary")->ifObject();
    ASSERT_TRUE(summary);
    const JSONValue* listed = summary->find("sourceTextDisputed");
    ASSERT_TRUE(listed && listed->ifArray() && listed->ifArray()->size() == 1) << *stored;
    const JSONValue& row = listed->ifArray()->front();
    ASSERT_TRUE(row.ifArray() && row.ifArray()->size() == 6 && row.ifArray()->front().ifString()) << *stored;
    EXPECT_EQ(*row.ifArray()->front().ifString(), shapedPDF.string() + " p1");
    EXPECT_NE(r.out.find("readers agree 0.000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("disputed: " + shapedPDF.string() + " p1 agree 0.000; recall "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("disputed: " + plainPDF.string()), std::string::npos) << r.out;
    // The figures pdftotext gives are still there under their names.
    for (const char* key : {"files", "pages", "errors", "inkFailures", "tooWide", "lowRecall", "pagesWithWords",
                            "recallMedian", "recallP10", "worstDeficits", "holds"})
        EXPECT_TRUE(summary->find(key)) << key;
    EXPECT_EQ(testsupport::numberAt(*summary, "pagesWithWordsMupdf"), 2);
}

// Without mutool the sweep stops before it reads a page and names what is
// missing.
TEST(PdfSweepTool, AMissingReaderIsAnErrorThatNamesIt) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftoppm", "pdftotext", "pdfinfo"}) ORV_REQUIRE_PROGRAM(program);
    const testsupport::ScratchDir scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    for (const char* program : {"pdftoppm", "pdftotext", "pdfinfo"})
        fs::create_symlink(*testsupport::findProgram(program), bin / program);
    const testsupport::ShellRun r = testsupport::runShell(
        "PATH=" + testsupport::shellQuoted(bin.string()) + " " + kPython.string() + " " +
        testsupport::shellQuoted(kSweep) + " --build " + testsupport::shellQuoted(ORV_BIN_DIR "/..") + " nothing.pdf");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("pdf-sweep: missing mutool"), std::string::npos) << r.output;
}

}  // namespace
