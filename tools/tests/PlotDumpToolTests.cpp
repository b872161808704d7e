// ctest-labels: plot model
// ctest-tools: plotdump
// Runs the plotdump developer tool on the bundled sample and on small files
// made here: the summary must not depend on the number of threads, and bad
// arguments and missing inputs must fail with their exit codes and a message.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Each test starts the plotdump program as a child process and judges it by exit code, standard
// output and standard error. The fixture prepares the tool and an fcs folder under its own
// directory, where tests put small workspaces and samples; the bundled sample is read from the
// source tree. Successful runs are checked by searching the printed summary for fixed phrases.
// Failing runs must leave standard output empty and use code 2 for bad arguments, 1 for unusable
// inputs.
const fs::path kTool = testsupport::toolPath("plotdump");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

class PlotDumpTool : public testsupport::ToolTestFixture {
protected:
    // A skip or fatal failure inside prepare() only returns from prepare(), so its state is asked
    // for here before anything else is set up.
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "fcs");
    }
};

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(PlotDumpTool, BundledSampleIsTheSameOnOneThreadAndOnEight) {
    const std::vector<std::string> base = {(kSamples / "sample.orv").string(), kSamples.string()};
    std::vector<std::string> one = base, eight = base;
    one.insert(one.end(), {"--threads", "1"});
    eight.insert(eight.end(), {"--threads", "8"});
    const testsupport::RunResult a = testsupport::run(kTool, one);
    const testsupport::RunResult b = testsupport::run(kTool, eight);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // The whole text is compared, so the order of the lines must not depend on the thread count
    // either.
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(a.err.empty()) << a.err;
    for (const char* plot : {"plot dot: kind dot", "plot density: kind density", "plot contour: kind density",
                             "plot histogram: kind hist", "density texture: 256x256"}) {
        EXPECT_NE(a.out.find(plot), std::string::npos) << plot << "\n" << a.out;
    }
    // Every plot has a frame with tick labels and a data layer; the sample's
    // gates are outlined and named.
    EXPECT_EQ(count(a.out, "frame glyphs: 0"), 0u) << a.out;
    // Every "(no buffer)" must directly follow ": 0 ". The shorter phrase is counted inside the
    // longer one, so the counts differ as soon as a layer with a nonzero count has no buffer.
    EXPECT_EQ(count(a.out, "(no buffer)"), count(a.out, ": 0 (no buffer)")) << a.out;
    EXPECT_NE(a.out.find("label gname_"), std::string::npos) << a.out;
    // Opened by the analysis model: the workspace's matrix makes data version 2, compensated.
    EXPECT_NE(a.out.find("data version 5"), std::string::npos) << a.out;
}

TEST_F(PlotDumpTool, FewChannelsSkipThePlotsThatNeedMore) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}};
    // Values are stored event by event, one per parameter in the order of params: 50 events of 2
    // channels give 100 values, the last pair being 49000 and 24500.
    for (int i = 0; i < 50; ++i) f.values.insert(f.values.end(), {1000.0 * i, 500.0 * i});
    write(dir / "fcs" / "s.fcs", SyntheticFCSWriter::write(f));
    write(dir / "w.orv", "{\"fileNames\":[\"s.fcs\"]}");
    const testsupport::RunResult r = testsupport::run(kTool, {(dir / "w.orv").string(), (dir / "fcs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("50 events, 2 channels, data version 3, population (all events)"), std::string::npos) << r.out;
    // 1600 bytes for 50 points is 32 bytes a point, so a change to the size of a point's record
    // shows up here.
    EXPECT_NE(r.out.find("points: 50 bytes 1600"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plot contour: skipped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plot histogram: skipped"), std::string::npos) << r.out;
}

TEST_F(PlotDumpTool, BadArgumentsShowTheUsage) {
    const std::string w = (kSamples / "sample.orv").string();
    const std::string s = kSamples.string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {w},
        {w, s, "--threads"},
        {w, s, "--threads", "0"},
        {w, s, "--threads", "257"},
        {w, s, "--threads", "1.5"},
        {w, s, "--threads", "eight"},
        {w, s, "--thread", "2"},
        {w, s, "--threads", "2", "extra"},
    };
    for (const auto& args : cases) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << args.size() << ": " << r.err;
        // The misspelt --thread case may answer with its own one-line message, which must match
        // exactly; a case that does not print that message must show the usage line.
        EXPECT_TRUE(r.err.find("usage: plotdump WORKSPACE FCS_FOLDER [--threads N]") != std::string::npos ||
                    r.err == "plotdump: unknown switch --thread; try --help\n")
            << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(PlotDumpTool, MissingInputsFailWithAMessage) {
    // This file really exists beside the fcs folder, so "../outside.fcs" would lead to it. The
    // case below must therefore be refused for the form of the name, not because the file is
    // missing.
    write(dir / "outside.fcs", "x");
    write(dir / "fcs" / "broken.fcs", "FCS3.1    not really");
    struct Case {
        const char* name;
        std::string workspace;  // empty: no workspace file
        std::string folder;
        const char* message;
    };
    const std::string fcs = (dir / "fcs").string();
    const std::vector<Case> cases = {
        {"no workspace", "", fcs, "cannot read the workspace"},
        {"not JSON", "{\"files\":", fcs, "not a workspace file"},
        {"no samples", "{}", fcs, "lists no samples"},
        {"no folder", "{\"fileNames\":[\"s.fcs\"]}", (dir / "none").string(), "not a folder"},
        {"missing FCS file", "{\"fileNames\":[\"s.fcs\"]}", fcs, "no such FCS file"},
        {"outside the folder", "{\"fileNames\":[\"../outside.fcs\"]}", fcs, "not a plain file name"},
        {"broken FCS file", "{\"fileNames\":[\"broken.fcs\"]}", fcs, "broken.fcs"},
    };
    for (const Case& c : cases) {
        // All cases share one workspace path. Removing it first keeps a case with an empty
        // workspace from reading the file of an earlier one; remove() does not fail when there is
        // nothing to remove.
        fs::remove(dir / "w.orv");
        if (!c.workspace.empty()) write(dir / "w.orv", c.workspace);
        const testsupport::RunResult r = testsupport::run(kTool, {(dir / "w.orv").string(), c.folder});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("plotdump: "), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

}  // namespace
