// ctest-labels: shell
// ctest-tools: orvanta
// Runs the program itself in its developer modes: the start-up lines in
// order, the hand cursor dumps, the workspace check on the bundled sample,
// the PDF import dump, and a plain launch, which makes its window set and
// stops before the loop for now.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("orvanta");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

class OrvantaProgram : public testsupport::ToolTestFixture {
protected:
    // Each test gets a data folder of its own inside `dir`, and the program finds it through
    // XDG_DATA_HOME. The tests look there for what a run did or did not store, and the user's own
    // data stays out of it.
    void SetUp() override {
        prepare(kTool);
        // A skip or a fatal failure inside `prepare` only returns from that function, so without
        // this check the set-up would carry on here.
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "data");
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    // Removing a variable that was not set does nothing, so this also holds after a `SetUp` that
    // returned early.
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
};

// Splits at line feeds. A final line feed adds no empty entry, so `a\nb\n` and `a\nb` both give
// two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Returns the first line that starts with the prefix, or `ls.size()` when there is none. Callers
// use that value both ways: less than the size means present, equal to it means absent. In a
// comparison of two positions a missing line counts as standing after all others.
size_t indexOfPrefix(const std::vector<std::string>& ls, const std::string& prefix) {
    for (size_t i = 0; i < ls.size(); ++i)
        if (ls[i].rfind(prefix, 0) == 0) return i;
    return ls.size();
}

TEST_F(OrvantaProgram, DumpCursorPrintsTheStartupLinesAndWritesBothHands) {
    fs::create_directories(dir / "out");
    const auto r = testsupport::run(kTool, {"--dumpcursor", (dir / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const auto ls = lines(r.out);
    // These are prefixes, in the order they must appear. Where a line goes on with something that
    // depends on the machine, such as the resource folder, the entry stops before it.
    const std::vector<std::string> order = {
        "STARTUP-0: entry, stdout unbuffered", "STARTUP-0b: resourceDir=", "STARTUP-1: locale + en.lproj OK",
        "STARTUP-2: gdiplus_startup OK",       "STARTUP-3: icon load block done",
        "STARTUP-3b: hand cursors setup done (open=true closed=true)",
        "STARTUP-4: dpi=96 hInstance=",        "DUMPCURSOR: wrote cursor_open.rgba",
        "DUMPCURSOR: wrote cursor_closed.rgba"};
    size_t last = 0;
    for (const auto& prefix : order) {
        const size_t at = indexOfPrefix(ls, prefix);
        // Fatal, because a missing line's index would become `last` and make the later order
        // checks fail for no reason of their own.
        ASSERT_LT(at, ls.size()) << "missing: " << prefix << "\n" << r.out;
        EXPECT_GE(at, last) << prefix;
        last = at;
    }
    // Indexing is fine here: the loop above has already asserted that a line with this prefix
    // exists.
    EXPECT_NE(ls[indexOfPrefix(ls, "STARTUP-0b")].find("OrvantaWin_OrvantaWinApp.resources"), std::string::npos);
    EXPECT_EQ(indexOfPrefix(ls, "OrvantaWinApp: app icon"), ls.size()) << r.out;  // the icon loads
    for (const char* name : {"cursor_open.rgba", "cursor_closed.rgba"}) {
        const auto bytes = base::readFile(dir / "out" / name);
        ASSERT_TRUE(bytes) << name;
        // An 8-byte header and 32 x 32 pixels of 4 bytes: 8 + 4096 = 4104.
        EXPECT_EQ(bytes->size(), 4104u);
        // Width and height, each 32 (0x20) as four bytes with the lowest first. The explicit
        // length 8 is needed because the text holds zero bytes, at which a plain C string would
        // end.
        EXPECT_EQ(bytes->substr(0, 8), std::string("\x20\0\0\0\x20\0\0\0", 8));
    }
    // A developer switch, and a program run from its build folder, leave
    // the desktop's file types alone.
    EXPECT_FALSE(fs::exists(dir / "data" / "applications")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "data" / "mime")) << r.out;
    EXPECT_EQ(r.out.find("の関連付けを登録しました"), std::string::npos);
}

// The dump does not create its output folder. The failure must show in the exit code as well as in
// the text, and no file may be reported as written.
TEST_F(OrvantaProgram, DumpCursorIntoAMissingFolderFails) {
    const auto r = testsupport::run(kTool, {"--dumpcursor", (dir / "no" / "such").string()});
    EXPECT_EQ(r.exitCode, 1) << r.both();
    EXPECT_NE(r.out.find("DUMPCURSOR: FAILED to write"), std::string::npos);
    EXPECT_EQ(r.out.find("DUMPCURSOR: wrote"), std::string::npos);
}

TEST_F(OrvantaProgram, CheckFawsOnTheBundledSample) {
    const auto r = testsupport::run(kTool, {"--checkfaws", (kSamples / "sample.orv").string(), kSamples.string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    EXPECT_NE(r.out.find("CHECKFAWS: samples(2)=[\"sample1.fcs\", \"sample2.fcs\"]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CHECKFAWS: matched=2 missing=0"), std::string::npos) << r.out;
    // The folder's first five file names in order, whatever else the bundle holds.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, so the names are sorted before the
    // first five are taken.
    std::sort(names.begin(), names.end());
    // The `min` keeps `resize` from growing the list with empty names when the folder holds fewer
    // than five files.
    names.resize(std::min<size_t>(names.size(), 5));
    std::string listed;
    // The first name gets only its opening quote and each later one a comma before it, giving
    // `"a", "b"` as the program prints it.
    for (const std::string& name : names) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
    EXPECT_NE(r.out.find("CHECKFAWS: disk names(先頭5件)=[" + listed + "]"), std::string::npos) << r.out;

    // A folder that does not exist is not an error for this check: it counts as holding no files,
    // both samples are reported missing, the line of disk names is left out and the exit code
    // stays 0.
    const auto none = testsupport::run(kTool, {"--checkfaws", (kSamples / "sample.orv").string(),
                                                (dir / "missing").string()});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.out.find("CHECKFAWS: diskFiles(0 in "), std::string::npos);
    EXPECT_NE(none.out.find("CHECKFAWS: matched=0 missing=2"), std::string::npos);
    EXPECT_NE(none.out.find("CHECKFAWS: missing names(先頭10件)=[\"sample1.fcs\", \"sample2.fcs\"]"),
              std::string::npos);
    EXPECT_EQ(none.out.find("disk names"), std::string::npos);

    // A workspace that cannot be decoded does end the check with 1, unlike a missing folder.
    write(dir / "bad.orv", "{not json");
    const auto bad = testsupport::run(kTool, {"--checkfaws", (dir / "bad.orv").string(), kSamples.string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("CHECKFAWS: decodeWorkspaceFile failed for "), std::string::npos);
}

TEST_F(OrvantaProgram, DumpHitsOnTheBundledSample) {
    const fs::path out = dir / "hits.txt";
    // The operand `abc` stands where the later runs pass 1400. A value that is not a number there
    // must not stop the dump.
    const auto r = testsupport::run(
        kTool, {"--dumphits", (kSamples / "sample.orv").string(), kSamples.string(), "abc", "700", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const auto printed = lines(r.out);
    EXPECT_LT(indexOfPrefix(printed, "PERF loadWorkspaceIntoShell: rebuildGateTree ("), printed.size()) << r.out;
    EXPECT_LT(indexOfPrefix(printed, "Shell: opened sample.orv — 1 layouts, 2 samples, layout[0] 2 items."),
              printed.size())
        << r.out;
    const auto text = base::readFile(out);
    ASSERT_TRUE(text);
    EXPECT_NE(text->back(), '\n');  // lines joined, no final line feed
    const auto ls = lines(*text);
    // The program's own line count has to agree with the file. `lines` counts the last line
    // although no line feed ends it, so the two numbers are comparable.
    EXPECT_LT(indexOfPrefix(printed, "DUMPHITS: wrote " + std::to_string(ls.size()) + " lines to " + out.string()),
              printed.size())
        << r.out;
    ASSERT_GE(ls.size(), 3u);
    EXPECT_EQ(ls[0], "gGroupNames=[\"Treated\"]");
    EXPECT_EQ(ls[1], "gSampleNames.count=2");
    EXPECT_EQ(ls[2], "gRegisteredSamples.count=2");
    // The all-samples pill, then the user group; then one area per tree row,
    // and the rows themselves: each sample with its gates below it.
    EXPECT_LT(indexOfPrefix(ls, "group:-1\t"), indexOfPrefix(ls, "group:0\t"));
    // The comparison above would also pass if `group:0` were missing, since its index would then
    // be `ls.size()`. This check rules that out, and the one for `row[1]` below does the same for
    // the rows.
    EXPECT_LT(indexOfPrefix(ls, "group:0\t"), ls.size());
    EXPECT_LT(indexOfPrefix(ls, "gaterow:0\t0.0\t"), ls.size());
    EXPECT_LT(indexOfPrefix(ls, "row[0]=sample:sample1.fcs registered=true"), indexOfPrefix(ls, "row[1]=gate:sample1.fcs/"));
    EXPECT_LT(indexOfPrefix(ls, "row[1]=gate:sample1.fcs/"), ls.size());
    EXPECT_LT(indexOfPrefix(ls, "row["), ls.size());
    size_t areas = 0, rows = 0;
    for (const std::string& l : ls) {
        // Each comparison adds 0 or 1, so the loop counts the lines of both kinds in one pass.
        areas += l.rfind("gaterow:", 0) == 0;
        rows += l.rfind("row[", 0) == 0;
    }
    // At least one row was found above, so this cannot pass as zero equal to zero.
    EXPECT_EQ(areas, rows);

    // FCS files that are not in the folder: the missing-files question gets
    // its cancel answer, so the workspace does not load: the dump says so,
    // ends with 1 and writes no hits of an empty window as if they were the
    // workspace's.
    fs::create_directories(dir / "empty");
    // The file from the successful run has to go first, or the check that the cancelled run wrote
    // nothing would find the old one.
    fs::remove(out);
    const auto cancelled = testsupport::run(kTool, {"--dumphits", (kSamples / "sample.orv").string(),
                                                     (dir / "empty").string(), "1400", "900", out.string()});
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.both();
    EXPECT_NE(cancelled.out.find("PERF loadWorkspaceIntoShell: cancelled by user"), std::string::npos) << cancelled.out;
    EXPECT_NE(cancelled.out.find("DUMPHITS: the workspace did not load: "), std::string::npos) << cancelled.out;
    EXPECT_FALSE(fs::exists(out));
    // --dump likewise.
    const auto dumped = testsupport::run(kTool, {"--dump", (dir / "dump").string(), "--ridu",
                                                  (kSamples / "sample.orv").string(), (dir / "empty").string()});
    EXPECT_EQ(dumped.exitCode, 1) << dumped.both();
    EXPECT_NE(dumped.out.find("DUMP: the workspace did not load: "), std::string::npos) << dumped.out;

    // Here the workspace loads and only the write fails, which must end with 1 as well.
    const auto unwritable = testsupport::run(kTool, {"--dumphits", (kSamples / "sample.orv").string(),
                                                      kSamples.string(), "1400", "900",
                                                      (dir / "no" / "such" / "hits.txt").string()});
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.both();
    EXPECT_NE(unwritable.out.find("DUMPHITS: FAILED to write"), std::string::npos) << unwritable.out;
    EXPECT_EQ(unwritable.out.find("DUMPHITS: wrote"), std::string::npos);
}

TEST_F(OrvantaProgram, DumpPdfPrintsTheImportAndThePageItsAskedFor) {
    // Page 1 holds two filled boxes, page 2 nothing; both US Letter.
    const std::string contents[] = {"0 0 1 rg 72 72 144 72 re f\n1 0 0 rg 300 500 100 200 re f\n", ""};
    testsupport::PDFFixtureBuilder b;
    std::vector<std::string> entries;
    // Objects are numbered in the order they are added: the tree of two pages takes 1 to 4, so the
    // content streams that follow become 5 and 6. Adding an object in between would break these
    // references and the `/Root 1 0 R` below needs the catalog to stay first.
    for (int k = 0; k < 2; ++k) entries.push_back("/MediaBox [0 0 612 792] /Contents " + std::to_string(5 + k) + " 0 R");
    for (const auto& [n, body] : testsupport::minimalPageTree(entries)) b.object(b.next(), body);
    for (const std::string& content : contents) b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    write(dir / "two.pdf", b.bytes());
    const std::string pdf = (dir / "two.pdf").string(), out = (dir / "out").string();
    fs::create_directories(out);
    const fs::path dump = fs::path(out) / "dump_pdf.rgba";

    struct Case {
        std::vector<std::string> page;
        std::string diagnostic;  // empty: not a page of the file
        std::string shown;       // the page line's start
    };
    // Both boxes where the page has them, 4/3 pixels per point: from
    // (72, 92) to (400, 720) points, y measured down from the top.
    const std::string first = "  診断: sheet 816x1056, 注釈bbox (96,122)-(";
    // The page operand counts from zero and the printed page from one: `1` gives PAGE 2, `99`
    // gives PAGE 100 and `-1` gives PAGE 0. No operand, or one that is not a number, means the
    // first page. The sheet is 612 x 792 points times 4/3, which is 816 x 1056 pixels.
    const Case cases[] = {{{}, first, "PAGE 1: 2 注釈 → geometry 24 verts + 0 glyphs = "},
                          {{"0"}, first, "PAGE 1: 2 注釈 → geometry 24 verts + 0 glyphs = "},
                          {{"abc"}, first, "PAGE 1: 2 注釈 → geometry 24 verts + 0 glyphs = "},
                          {{"1"}, "  診断: sheet 816x1056, 注釈bbox (none), types []",
                           "PAGE 2: 0 注釈 → geometry 0 verts + 0 glyphs = "},
                          {{"99"}, "", "PAGE 100: 0 注釈 → geometry 0 verts + 0 glyphs = "},
                          {{"-1"}, "", "PAGE 0: 0 注釈 → geometry 0 verts + 0 glyphs = "}};
    for (const Case& c : cases) {
        // An image left by the case before would satisfy the checks of this one, or fail the check
        // that nothing was rendered.
        fs::remove(dump);
        std::vector<std::string> args = {"--dumppdf", out, pdf};
        args.insert(args.end(), c.page.begin(), c.page.end());
        const auto r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 0) << r.both();
        const auto ls = lines(r.out);
        // `at` walks down the output from the import line. Each `++at` below steps to the very
        // next line, so nothing else may be printed in between.
        size_t at = indexOfPrefix(ls, "IMPORT: 2 pages, 2 annots, ");
        ASSERT_LT(at, ls.size()) << r.out;
        // For a page outside the file there is no diagnostic line, and the page line follows the
        // import line directly.
        if (!c.diagnostic.empty()) {
            ASSERT_LT(++at, ls.size()) << r.out;
            EXPECT_EQ(ls[at].rfind(c.diagnostic, 0), 0u) << r.out;
        }
        ASSERT_LT(++at, ls.size()) << r.out;
        EXPECT_EQ(ls[at].rfind(c.shown, 0), 0u) << r.out;
        ASSERT_LT(++at, ls.size()) << r.out;
        EXPECT_EQ(ls[at], "  画像タイル 0個: ") << r.out;
        if (c.diagnostic.empty()) {
            // Not a page of the file: nothing is rendered.
            EXPECT_EQ(at + 1, ls.size()) << r.out;
            EXPECT_FALSE(fs::exists(dump));
            continue;
        }
        // Exactly two lines may follow the tile line: the picture count and the render time.
        ASSERT_EQ(at + 3, ls.size()) << r.out;
        EXPECT_EQ(ls[at + 1], "  画像注釈(全体) 0個 / dataUrl付 0個") << r.out;
        // The first 8 characters are `PAGE 1: ` or `PAGE 2: `. This cut fits page numbers of one
        // digit, which all rendered cases have.
        EXPECT_EQ(ls[at + 2].rfind(c.shown.substr(0, 8) + "render ", 0), 0u) << r.out;
        EXPECT_NE(ls[at + 2].find("s → 表示合計(geometry+render) ≈ "), std::string::npos) << r.out;
        // The window-sized image: its size, the layout chrome's clear colour at
        // the bottom corner, and the white sheet in the middle.
        const auto bytes = base::readFile(dump.string());
        ASSERT_TRUE(bytes);
        // Fatal, because the pixel reads below index into these bytes. The size is an 8-byte
        // header and 1240 x 1754 pixels of 4 bytes, 8,699,848 in all.
        ASSERT_EQ(bytes->size(), 8u + 1240u * 1754u * 4u);
        // The two sizes with their lowest byte first: 0x04D8 is 1240 and 0x06DA is 1754.
        EXPECT_EQ(bytes->substr(0, 8), std::string("\xd8\x04\x00\x00\xda\x06\x00\x00", 8));
        // Pixels lie row by row from the top, after the header. `pixel(2, 1750)` reads the 4 bytes
        // from 8 + (1750 * 1240 + 2) * 4 = 8,680,016.
        const auto pixel = [&](size_t x, size_t y) { return bytes->substr(8 + (y * 1240 + x) * 4, 4); };
        EXPECT_EQ(pixel(2, 1750), std::string("\xe9\xed\xf1\xff", 4));
        EXPECT_EQ(pixel(620, 1000), std::string("\xff\xff\xff\xff", 4));
    }
    const auto r = testsupport::run(kTool, {"--dumppdf", out, pdf, "0"});
    // The far corner of both boxes: 400 points across is 533.3 pixels and 720 points down is 960.
    // The fraction is dropped, as for the near corner, where 92 points down is 122.7 and prints as
    // 122.
    EXPECT_NE(r.out.find(first + "533,960), types [(\"rect\", 2)]"), std::string::npos) << r.out;
    // An output folder that cannot take the image is reported, not passed over.
    const auto unwritable = testsupport::run(kTool, {"--dumppdf", (dir / "no" / "such").string(), pdf, "0"});
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.both();
    EXPECT_EQ(lines(unwritable.out).back().rfind("DUMPPDF: FAILED to write ", 0), 0u) << unwritable.out;

    const auto missing = testsupport::run(kTool, {"--dumppdf", out, (dir / "none.pdf").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(lines(missing.out).back(), "cannot read pdf") << missing.out;
    // A file that can be read but is no PDF counts as an import of no pages and exits 0, whereas a
    // file that cannot be read exits 1.
    write(dir / "junk.pdf", "not a pdf at all");
    const auto junk = testsupport::run(kTool, {"--dumppdf", out, (dir / "junk.pdf").string(), "0"});
    EXPECT_EQ(junk.exitCode, 0) << junk.both();
    EXPECT_NE(junk.out.find("IMPORT: 0 pages, 0 annots, "), std::string::npos) << junk.out;
    EXPECT_EQ(junk.out.find("診断"), std::string::npos) << junk.out;
    EXPECT_EQ(lines(junk.out).back(), "  画像タイル 0個: ") << junk.out;
}

TEST_F(OrvantaProgram, PlainLaunchStopsAfterTheDeveloperSwitches) {
    // With one operand too few the switch is not carried out. The program starts up past its last
    // start-up line, prints nothing of the check and still ends with 1.
    const auto r = testsupport::run(kTool, {"--checkfaws", "only-one-operand"});
    EXPECT_EQ(r.exitCode, 1) << r.both();
    EXPECT_NE(r.out.find("STARTUP-4: dpi="), std::string::npos);
    EXPECT_EQ(r.out.find("CHECKFAWS"), std::string::npos);
}

TEST_F(OrvantaProgram, PlainLaunchOpensTheCommandLineThenSaysItHasNoDisplay) {
    const std::string ready =
        "OrvantaWinApp: workspace + layout windows ready (D3D11). WS読込/📥 で .ridu を開く。閉じるまで実行。";
    const std::string noDisplay = "OrvantaWinApp: no interactive display (none could be opened";
    // Whatever display the test itself may have, the program finds none.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string workspace = (kSamples / "sample.orv").string();
    // `opened` is only looked for when it is not empty, while `remembered` is checked in both
    // directions, so a run that opens no workspace must also leave no recent file.
    struct Case {
        std::vector<std::string> args;
        std::string opened;  // a line the opening prints, empty when nothing is opened
        bool remembered;     // the workspace became the first recent file
    };
    const Case cases[] = {
        {{}, "", false},
        {{"--ridu", workspace, kSamples.string(), "0"}, "Shell: opened sample.orv", true},
        {{workspace, (kSamples / "sample1.fcs").string()}, "Shell: opened sample.orv", true},
        {{(kSamples / "sample1.fcs").string(), "B.FCS"}, "FCS: registered 1 new sample(s) (skipped 1)", false}};
    for (const Case& c : cases) {
        // The recent files outlive a run, so without a fresh folder the last case would find the
        // list written by the one before it.
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        const auto r = testsupport::run(kTool, c.args);
        EXPECT_EQ(r.exitCode, 1) << r.both();
        const auto ls = lines(r.out);
        // Fatal, because `ls.size() - 2` below is unsigned and would wrap around for a shorter
        // output.
        ASSERT_GE(ls.size(), 2u) << r.both();
        EXPECT_EQ(ls.back().rfind(noDisplay, 0), 0u) << r.out;
        EXPECT_EQ(ls[ls.size() - 2], ready) << r.out;
        // The window set was made: its creation failing prints its own line.
        EXPECT_EQ(r.out.find("CreateWindowExW FAILED"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("swapchain creation failed"), std::string::npos) << r.out;
        if (!c.opened.empty()) {
            EXPECT_NE(r.out.find(c.opened), std::string::npos) << r.out;
        }
        const fs::path recent = dir / "data" / "Orvanta" / "recent_files.txt";
        EXPECT_EQ(fs::exists(recent), c.remembered) << r.out;
        if (c.remembered) {
            std::ifstream in(recent);
            std::string first;
            std::getline(in, first);
            EXPECT_EQ(first, workspace);
        }
    }
}

TEST_F(OrvantaProgram, HelpPrintsTheUsageAndAnUnknownSwitchStopsBeforeStartUp) {
    for (const char* help : {"--help", "-h"}) {
        const auto r = testsupport::run(kTool, {help});
        EXPECT_EQ(r.exitCode, 0) << help << "\n" << r.both();
        // Found at position 0, so nothing may be printed before the usage line.
        EXPECT_EQ(r.out.rfind("usage: orvanta [WORKSPACE | FCS files…]\n", 0), 0u) << help << "\n" << r.out;
        for (const char* named : {"--ridu WORKSPACE FCSFOLDER", "--force-locale", "--dumpcursor OUTDIR", "--selftest"})
            EXPECT_NE(r.out.find(named), std::string::npos) << help << ": " << named;
        EXPECT_EQ(r.out.find("STARTUP-0"), std::string::npos) << help;
        EXPECT_TRUE(r.err.empty()) << help << "\n" << r.err;
    }
    // The unknown switch is refused wherever it stands: alone, after a workspace, or before a
    // switch the program does know, which must then not run either.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--foo"}, {(kSamples / "sample.orv").string(), "--foo"}, {"--foo", "--dumpcursor", dir.string()}}) {
        const auto r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << r.both();
        // Compared whole, so this line is all that may appear on the error output.
        EXPECT_EQ(r.err, "orvanta: unknown switch --foo; try --help\n");
        EXPECT_TRUE(r.out.empty()) << r.out;  // not even the first start-up line
    }
    // Nothing was started: no settings were written.
    EXPECT_TRUE(fs::is_empty(dir / "data"));
}

// A path typed relative to the folder the program starts in is remembered
// whole, so that the recent files open it from anywhere later.
TEST_F(OrvantaProgram, ACommandLineWorkspaceIsRememberedByItsAbsolutePath) {
    // The runs start in the folder that holds `samples`, which is what makes the relative paths
    // below resolve.
    const fs::path sourceTree = kSamples.parent_path();
    const std::string absolute = (kSamples / "sample.orv").string();
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"samples/sample.orv"}},
        {{"./samples/sample.orv", "samples/sample1.fcs"}},
        {{"--ridu", "samples/sample.orv", "samples", "0"}},
    };
    for (const Case& c : cases) {
        // Each case must write the list itself; an entry left by the case before would be the same
        // path and hide a failure.
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        const auto r = testsupport::run(kTool, c.args, {.workingDirectory = sourceTree});
        EXPECT_NE(r.out.find("Shell: opened sample.orv"), std::string::npos) << c.args[0] << "\n" << r.out;
        std::ifstream in(dir / "data" / "Orvanta" / "recent_files.txt");
        std::string first;
        // If the list was not written, the read leaves `first` empty and the comparison fails with
        // a clear message.
        std::getline(in, first);
        EXPECT_EQ(first, absolute) << c.args[0];
    }
}

TEST_F(OrvantaProgram, SelfTestReportsEachCheckAndWritesItsCapture) {
    fs::create_directories(dir / "out");
    const auto r = testsupport::run(kTool, {"--selftest", (dir / "out").string()});
    EXPECT_EQ(r.exitCode, 0) << r.both();
    // Whole lines in the order they must appear. Other output may stand between them.
    const std::vector<std::string> expected = {
        "SELFTEST swapchain created: true",
        "SELFTEST created 12 field controls",
        "SELFTEST W SetText->GetText round-trip: '12.5' (expect '12.5')",
        "SELFTEST after SetFocus(W): GetFocus()==hwnd? true  gFieldEditingId=Optional(4002) (expect 4002)",
        "SELFTEST after simulated typing '7.5': GetText='7.5' (expect '7.5')",
        "SELFTEST after Enter: GetFocus()==stHwnd? true gFieldEditingId=nil (expect nil, Enterでparentへ戻りcommit)",
        "SELFTEST PrintWindow -> true",
        "SELFTEST-EMBED: created 12 field controls",
        "SELFTEST-TAB: タブ中心=(50.5,102.5) first(where:contains)=ltab:0 (expect ltab:0)",
        "SELFTEST-TAB: WM_LBUTTONDBLCLK後 gTabRenameHwnd!=nil=true index=0 (expect true, 0)",
        "SELFTEST-TAB: 右クリックでタブと判定される=true (expect true)"};
    size_t from = 0;
    for (const std::string& line : expected) {
        const size_t at = r.out.find(line + "\n", from);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
        // The next search starts behind this match, so a line printed too early does not count.
        // The first line has 32 characters: found at 0, it moves the search to 32.
        from = at + line.size();
    }
    EXPECT_NE(r.out.find("'150' (expect '150'"), std::string::npos) << r.out;
    // The capture: the 8-byte size header and the client area's pixels.
    const fs::path capture = dir / "out" / "selftest.rgba";
    ASSERT_TRUE(fs::exists(capture)) << r.out;
    EXPECT_NE(r.out.find("SELFTEST wrote " + capture.string() + " ("), std::string::npos) << r.out;
    // A file of 8 bytes would be the size header alone, without any pixels.
    EXPECT_GT(fs::file_size(capture), 8u);
}

}  // namespace
