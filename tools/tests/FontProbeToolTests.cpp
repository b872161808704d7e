// ctest-labels: text
// ctest-tools: fontprobe
// Runs the fontprobe developer tool against the installed fonts: the file each
// slot resolves to, the advances it reports, and its refusal of bad arguments.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("fontprobe");

RunResult runTool(const std::vector<std::string>& args) { return testsupport::run(kTool, args); }

class FontProbeTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
};

TEST_F(FontProbeTool, ArialSlotIsLiberationSans) {
    // 'A' is 1366 units of Liberation Sans' 2048-unit em: 10.671875 px at 16 px.
    for (const std::string slot : {"0", "Arial", "liberation sans"}) {
        const RunResult r = runTool({slot, "0", "0", "16", "A"});
        EXPECT_EQ(r.exitCode, 0) << slot << "\n" << r.both();
        EXPECT_NE(r.both().find("font: Liberation Sans "), std::string::npos) << slot << "\n" << r.both();
        EXPECT_NE(r.both().find("LiberationSans-Regular.ttf"), std::string::npos) << r.both();
        EXPECT_NE(r.both().find("U+0041 A 10.671875\n"), std::string::npos) << slot << "\n" << r.both();
    }
}

TEST_F(FontProbeTool, SlotsAndStylesAsTheFontLayerNumbersThem) {
    struct Case {
        std::vector<std::string> args;
        std::string family;
        std::string line;
    };
    const Case cases[] = {
        // Slot 1 is "Yu Gothic UI": IPAPGothic, whose 'A' is 1305 units.
        {{"1", "0", "0", "16", "A"}, "font: IPAPGothic ", "U+0041 A 10.1953125\n"},
        {{"Courier New", "0", "0", "16", "A"}, "font: Liberation Mono ", "U+0041 A 9.6015625\n"},
        {{"0", "1", "0", "16", "A"}, "LiberationSans-Bold.ttf", "U+0041 A 11.5546875\n"},
        // Kana are not in Liberation Sans: measured in slot 1, as layout measures them.
        {{"0", "0", "0", "16", "\xE3\x81\x82"}, "font: Liberation Sans ",
         "U+3042 \xE3\x81\x82 14.71875 (from slot 1, IPAPGothic)\n"},
        // An ill-formed byte reads as U+FFFD, one per byte.
        {{"0", "0", "0", "16", "\xFF"}, "font: Liberation Sans ", "U+FFFD "},
    };
    for (const Case& c : cases) {
        const RunResult r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << "\n" << r.both();
        EXPECT_NE(r.both().find(c.family), std::string::npos) << c.args[0] << "\n" << r.both();
        EXPECT_NE(r.both().find(c.line), std::string::npos) << c.args[0] << "\n" << r.both();
    }
}

TEST_F(FontProbeTool, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"0", "0", "0", "16"},
        {"0", "0", "0", "16", "A", "extra"},
        {"3", "0", "0", "16", "A"},
        {"-1", "0", "0", "16", "A"},
        {"Helvetica", "0", "0", "16", "A"},
        {"0", "2", "0", "16", "A"},
        {"0", "0", "yes", "16", "A"},
        {"0", "0", "0", "nan", "A"},
        {"0", "0", "0", "inf", "A"},
        {"0", "0", "0", "1e999", "A"},
        {"0", "0", "0", "0", "A"},
        {"0", "0", "0", "-16", "A"},
        {"0", "0", "0", "16px", "A"},
        {"0", "0", "0", "1e6", "A"},
    };
    for (const auto& args : cases) {
        const RunResult r = runTool(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exitCode, 2) << joined << "\n" << r.both();
        EXPECT_NE(r.both().find("usage: fontprobe"), std::string::npos) << joined;
    }
}

}  // namespace
