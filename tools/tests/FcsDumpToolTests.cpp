// ctest-labels: fcs
// ctest-tools: fcsdump
// Runs the fcsdump developer tool: the header lines and the CSV of the first
// events of the bundled sample, exact values and quoted names of a file made
// here, and the exit codes of bad arguments and unreadable files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Runs fcsdump as a separate process and compares its text with what is known about the input. For
// the bundled sample the header is written out here, and the event rows are checked against the
// program's own reader, called in this process. A small file made with the synthetic writer covers
// number formatting and CSV quoting. Bad arguments have to end with 2 and files that cannot be
// read with 1, both with nothing on standard output.
const fs::path kTool = testsupport::toolPath("fcsdump");
const fs::path kSample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample1.fcs";

class FcsDumpTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
};

// A newline at the end adds no empty entry, and a last line without one still counts, so these
// counts do not show whether the output ends in a newline.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(FcsDumpTool, BundledSampleHeaderAndFirstRows) {
    const testsupport::RunResult r = testsupport::run(kTool, {kSample.string(), "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::vector<std::string> out = lines(r.out);
    // Fourteen lines, the last being the CSV header. The list is used again below for other event
    // counts, because this part does not depend on how many events are asked for.
    const std::vector<std::string> head = {
        "version: FCS3.1",
        "$PAR: 7",
        "$TOT: 20000",
        "$DATATYPE: F",
        "channels: 7 kept of 7",
        "  P1\tname=FSC-A\tlabel=\tbits=32\trange=262144",
        "  P2\tname=SSC-A\tlabel=\tbits=32\trange=262144",
        "  P3\tname=FL1-A\tlabel=CD3\tbits=32\trange=262144",
        "  P4\tname=FL2-A\tlabel=CD4\tbits=32\trange=262144",
        "  P5\tname=FL3-A\tlabel=CD8\tbits=32\trange=262144",
        "  P6\tname=FL4-A\tlabel=CD19\tbits=32\trange=262144",
        "  P7\tname=Time\tlabel=\tbits=32\trange=262144",
        "spillover: FL1-A, FL2-A",
        "FSC-A,SSC-A,FL1-A,FL2-A,FL3-A,FL4-A,Time",
    };
    // Stops the test on a wrong count, since the loops below index into the output: 14 header
    // lines and 3 events make 17.
    ASSERT_EQ(out.size(), head.size() + 3) << r.out;
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(out[i], head[i]);

    // Each printed value reads back as the very float the reader holds.
    const ParsedFCS parsed = FCSParser::parseFile(kSample);
    // The reader's data is indexed by channel first and event second, whereas a CSV row holds one
    // event across the channels.
    for (size_t e = 0; e < 3; ++e) {
        std::istringstream row(out[head.size() + e]);
        std::string field;
        size_t k = 0;
        for (; std::getline(row, field, ','); ++k) {
            // Too many fields would index past the channels, so this ends the test first; the
            // check after the loop catches too few.
            ASSERT_LT(k, parsed.data.size()) << out[head.size() + e];
            // Exact equality is meant: the printed digits must be enough for strtof to give back
            // the same float.
            EXPECT_EQ(std::strtof(field.c_str(), nullptr), parsed.data[k][e]) << "event " << e << " channel " << k;
        }
        EXPECT_EQ(k, parsed.data.size()) << out[head.size() + e];
    }

    // Ten events by default; none asked, the CSV header alone.
    EXPECT_EQ(lines(testsupport::run(kTool, {kSample.string()}).out).size(), head.size() + 10);
    EXPECT_EQ(lines(testsupport::run(kTool, {kSample.string(), "0"}).out), head);
}

TEST_F(FcsDumpTool, ValuesAreShortestAndNamesAreQuotedWhereCsvNeedsIt) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "a,b"}, {.name = "q\"x"}};
    // The values run event by event, so six of them over three channels make two events. 0.1 has
    // no exact binary form and must still print as 0.1, without a tail of further digits.
    f.values = {0.1, 1.5, -3, 262144, 0, 1e-7};
    write(dir / "s.fcs", SyntheticFCSWriter::write(f));
    const testsupport::RunResult r = testsupport::run(kTool, {(dir / "s.fcs").string(), "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("spillover: none\n"
                         "FSC-A,\"a,b\",\"q\"\"x\"\n"
                         "0.1,1.5,-3\n"
                         "262144,0,1e-07\n"),
              std::string::npos)
        << r.out;
    // Five events were asked for and the file has two: the output ends after the second, with no
    // error and no filler rows.
    EXPECT_TRUE(r.out.ends_with("262144,0,1e-07\n")) << r.out;
}

TEST_F(FcsDumpTool, BadArgumentsAndFilesTheReaderRefuses) {
    // In turn: no file, a negative count, a word, a fraction, and an argument too many. The first
    // element spells out its type so that the braced list has one to loop over.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {kSample.string(), "-1"}, {kSample.string(), "x"}, {kSample.string(), "1.5"},
          {kSample.string(), "3", "4"}}) {
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_NE(r.err.find("usage: fcsdump FILE [N]"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // It starts like an FCS file but is shorter than the 58 bytes of a header. The other file of
    // the loop is not written at all.
    write(dir / "broken.fcs", "FCS3.1    not really");
    for (const fs::path& file : {dir / "broken.fcs", dir / "missing.fcs"}) {
        const testsupport::RunResult r = testsupport::run(kTool, {file.string()});
        EXPECT_EQ(r.exitCode, 1) << file;
        EXPECT_NE(r.err.find("fcsdump: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The message has to contain the path as given, so that a person can tell which file was
    // refused.
    EXPECT_NE(testsupport::run(kTool, {(dir / "broken.fcs").string()}).err.find((dir / "broken.fcs").string()),
              std::string::npos);
}

}  // namespace
