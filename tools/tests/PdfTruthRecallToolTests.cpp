// ctest-labels: pdfimport
// ctest-tools: orv-convert pdfimport
// The readers' words of a page against the text it was written from
// (tools/pdf-truth-recall.py): where each page's share of the text ends, the
// recall of each reader in it, words read backwards (a reading in visual
// order), presentation forms, and a missing reader named as an error.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPython = "/usr/bin/python3";
const std::string kTool = ORV_SOURCE_DIR "/tools/pdf-truth-recall.py";

// Loads the tool as a module and judges one case: the text, then the pages'
// readers' texts; prints each page's share of the text and, for each reader
// given, its recall, its share of words read backwards and its presentation
// forms, then each given reader's recall of the whole text.
constexpr const char* kDriver = R"PY(
import importlib.util, json, sys
spec = importlib.util.spec_from_file_location("truth", sys.argv[1])
truth = importlib.util.module_from_spec(spec)
spec.loader.exec_module(truth)
show = lambda v: "-" if v is None else "%.3f" % v
text, pages = json.loads(sys.argv[2])
out = truth.judge_pages(text, pages)
given = [r for r in truth.READERS if any(r in p for p in pages)]
for row in out["pageRows"]:
    cells = ["%s %s %s %d" % (r, show(row["readers"][r]["recall"]), show(row["readers"][r]["backwards"]),
                              row["readers"][r]["presentationForms"]) for r in given]
    print("p%d %d: %s" % (row["page"], row["truthWords"], "; ".join(cells)))
print("all %d: %s" % (out["truthWords"], "; ".join("%s %s" % (r, show(out["recall"][r])) for r in given)))
)PY";

TEST(PdfTruthRecallTool, PagesAreJudgedAgainstTheirShareOfTheText) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    const struct {
        const char* what;
        const char* input;  // [text, [page, ...]] with each page {reader: text}
        const char* expected;
    } cases[] = {
        {"pages part the text where their words end, repeated words too",
         R"(["alpha beta gamma alpha beta delta", [{"our-import": "alpha beta gamma"},
             {"our-import": "alpha beta delta"}]])",
         "p1 3: our-import 1.000 0.000 0\np2 3: our-import 1.000 0.000 0\nall 6: our-import 1.000\n"},
        {"a word one reader loses counts against it alone",
         R"(["one two three four", [{"our-import": "one two four", "src-mutool": "one two three four"}]])",
         "p1 4: src-mutool 1.000 0.000 0; our-import 0.750 0.000 0\nall 4: src-mutool 1.000; our-import 0.750\n"},
        {"words read in visual order are read backwards",
         R"(["\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", [{"src-pdftotext":
             "\u05dd\u05d5\u05dc\u05e9 \u05dd\u05dc\u05d5\u05e2", "our-import":
             "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"}]])",
         "p1 2: src-pdftotext 0.000 1.000 0; our-import 1.000 0.000 0\nall 2: src-pdftotext 0.000; our-import "
         "1.000\n"},
        {"presentation forms read as their letters and are counted",
         R"(["\u0633\u0644\u0627\u0645", [{"our-import": "\ufeb3\ufefc\ufee1"}]])",
         "p1 1: our-import 1.000 0.000 3\nall 1: our-import 1.000\n"},
        {"a page no reader reads has no share", R"(["one two", [{"our-import": "one two"}, {"our-import": "zzz"}]])",
         "p1 2: our-import 1.000 0.000 0\np2 0: our-import - 0.000 0\nall 2: our-import 1.000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::RunResult r = testsupport::run(kPython, {"-c", kDriver, kTool, c.input});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

// Without mutool the tool stops before it reads a file and names what is
// missing.
TEST(PdfTruthRecallTool, AMissingReaderIsAnErrorThatNamesIt) {
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    for (const char* program : {"pdftotext", "pdfinfo"}) ORV_REQUIRE_PROGRAM(program);
    const testsupport::ScratchDir scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    for (const char* program : {"pdftotext", "pdfinfo"})
        fs::create_symlink(*testsupport::findProgram(program), bin / program);
    const testsupport::ShellRun r = testsupport::runShell("PATH=" + testsupport::shellQuoted(bin.string()) + " " +
                                                          kPython.string() + " " + testsupport::shellQuoted(kTool) +
                                                          " --build " + testsupport::shellQuoted(ORV_BIN_DIR "/..") +
                                                          " " + testsupport::shellQuoted(scratch.path().string()));
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("pdf-truth-recall: missing mutool"), std::string::npos) << r.output;
}

}  // namespace
