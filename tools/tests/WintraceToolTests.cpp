// ctest-labels: shell
// ctest-tools: wintrace
// Runs wintrace scripts: the delivered messages in the window system's order
// with their delivery kind, answers and unanswered requests, captures, and
// the line of a script error.

#include <gtest/gtest.h>

#include <sstream>

#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("wintrace");

class WintraceTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
    // The fixed name matters: error messages begin with the script's name and line, and the tests
    // look for "s.txt:1:".
    testsupport::RunResult runScript(const std::string& script) {
        write(dir / "s.txt", script);
        return testsupport::run(kTool, {(dir / "s.txt").string()});
    }
};

// The position of each needle in order, failing when one is missing or out of order.
void expectInOrder(const std::string& text, const std::vector<std::string>& needles) {
    // The search resumes just behind the last match, so repeated needles such as "= 0" each need
    // an occurrence of their own. Other output may stand between two needles.
    size_t at = 0;
    for (const auto& n : needles) {
        const size_t found = text.find(n, at);
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << n << "\n" << text;
        at = found + n.size();
    }
}

TEST_F(WintraceTool, MessagesInTheSystemsOrder) {
    // Focus ends on b, so the chord goes there while the clicks go to a. The post, the input and
    // the timer are all waiting when the last pump runs, which is what makes their order visible.
    // The second click comes 100 later and 2 pixels away, close enough to count as a double click
    // for a class with dblclks.
    const auto r = runScript(
        "class Rec dblclks\n"
        "window top Rec 10 10 300 200 - visible\n"
        "window a Rec 0 0 100 100 top visible\n"
        "window b Rec 150 0 100 100 top visible\n"
        "pump\n"
        "focus a\n"
        "focus b\n"
        "chord ctrl y\n"
        "post a WM_APP+3 7 0\n"
        "click a 5 5\n"
        "advance 100\n"
        "click a 7 5\n"
        "timer a 9 50\n"
        "advance 60\n"
        "pump\n"
        "send a WM_USER 1 2\n"
        "destroy a\n"
        "post a WM_APP 0 0\n");
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // "= a" after the focus change is the window that had the focus before. Key 17 is the Control
    // key, and character 25 is what Control makes of Y, the 25th letter. The final "= 0" is a post
    // to a window that has already been destroyed.
    expectInOrder(r.out, {"> focus b", "a WM_KILLFOCUS", "b WM_SETFOCUS", "= a",
                          // posted first, then input, timers last
                          "> pump", "a WM_APP+3 7 0 posted", "b WM_KEYDOWN 17", "input", "b WM_CHAR 25 1 posted",
                          "a WM_LBUTTONDOWN", "a WM_LBUTTONDBLCLK 1", "input", "a WM_TIMER 9 0 posted",
                          "> send a WM_USER 1 2", "a WM_USER+0 1 2 sent", "-> 0", "= 0", "> destroy a", "a WM_DESTROY",
                          "= 1", "> post a WM_APP 0 0", "= 0"});
}

TEST_F(WintraceTool, AnswersUnansweredRequestsAndCaptures) {
    const auto r = runScript(
        "window top Rec 0 0 200 100 - visible\n");  // no class yet: an error naming the line
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("s.txt:1: CreateWindowExW failed"), std::string::npos) << r.err;

    // An answer serves one request: the first popup takes 12 and the second finds none left.
    // Likewise the first message box ends with 2 (cancel), and the second takes the 1 given just
    // before it.
    const auto ok = runScript(
        "class Rec\n"
        "window top Rec 0 0 200 100 - visible\n"
        "update top\n"
        "answer menu 12\n"
        "popup top 20 20 11:One 12:Two\n"
        "popup top 20 20 11:One\n"
        "msgbox top Really?\n"
        "answer button 1\n"
        "msgbox top Sure?\n"
        "capture top " + (dir / "top.rgba").string() + "\n");
    ASSERT_EQ(ok.exitCode, 0) << ok.both();
    expectInOrder(ok.out, {"top WM_INITMENUPOPUP", "modal menu owner top -> 12", "= 12",
                           "modal menu owner top -> 0", "= 0",                             // unanswered: none
                           "modal messageBox owner top text \"Really?\" -> 2", "= 2",      // cancel
                           "modal messageBox owner top text \"Sure?\" -> 1", "= 1"});
    const auto bytes = base::readFile(dir / "top.rgba");
    ASSERT_TRUE(bytes);
    // The capture starts with 8 bytes of sizes, which must be there before they are indexed.
    ASSERT_GE(bytes->size(), 8u);
    // The width starts at byte 0 and the height at byte 4, low byte first. Only the lower 16 bits
    // are read. The cast to uint8_t comes first because char may be signed, and 0xC8 would then
    // count as -56 instead of 200.
    const int32_t w = static_cast<int32_t>(static_cast<uint8_t>((*bytes)[0]) | static_cast<uint8_t>((*bytes)[1]) << 8);
    const int32_t h = static_cast<int32_t>(static_cast<uint8_t>((*bytes)[4]) | static_cast<uint8_t>((*bytes)[5]) << 8);
    // Four bytes per pixel follow the header: 200 by 100 would make 80,008 bytes in all.
    EXPECT_EQ(bytes->size(), 8u + static_cast<size_t>(w) * h * 4);
}

TEST_F(WintraceTool, UsageAndUnknownCommands) {
    // A call without a script is a usage error and ends with 2, while an error inside a script
    // ends with 1.
    EXPECT_EQ(testsupport::run(kTool, {}).exitCode, 2);
    const auto r = runScript("\n# nothing\nfrobnicate 1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(":3: unknown command frobnicate"), std::string::npos) << r.err;
}

}  // namespace
