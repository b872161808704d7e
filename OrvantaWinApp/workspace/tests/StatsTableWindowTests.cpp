// ctest-labels: gui
// ctest-tools: orvanta
// The statistics table in the window follows a compensation edit. The real
// program on a virtual X server opens a workspace of the test data's G11.fcs
// (read in place) whose stored matrix takes 5 % of GFP out of mCherry, with a
// gate on mCherry; the toolbar's "Statistics" button shows the table, and
// "Reset all to 0" in the compensation window takes the matrix away. The
// table's cells on the screen then change, and read as the same table
// computed afresh (another statistic and back to "Count") shows them, not as
// before the edit.
//
// Nothing here skips: without Xvfb, the program or the test data the test
// fails. ORV_GUI_SCREENSHOTS=DIR keeps PNG files of the screen.

#include <string>

#include "base/FileIO.h"
#include "platform/gtk/tests/DesktopSession.h"
#include "testsupport/StrictTests.h"

namespace {

using namespace desktop;

constexpr const char* kSample = "G11.fcs";
// The canvas asked for (its fixed layout is what the places below are
// measured on, with the English labels).
constexpr int kWidth = 1400, kHeight = 900;
// The toolbar's "Statistics" and "Compensation" buttons, from the window's
// left edge, 25 pixels above the canvas.
constexpr int kStatisticsX = 470, kCompensationX = 551, kToolbarAboveCanvas = 25;
// The table's statistic buttons, from the canvas's top left corner.
constexpr int kCountX = 519, kPctTotalX = 680, kStatButtonY = 60;
// The table's head and first rows, right of the gate tree, from the canvas's
// top left corner; nothing else the test does is drawn there.
constexpr int kTableX = 345, kTableY = 80, kTableW = 420, kTableH = 120;
// "Reset all to 0" in the compensation window, from its top left corner.
constexpr int kResetX = 339, kResetY = 22;

// G11's GFP (BL1-A, kept channel 3) against mCherry (YL2-A, 4): events
// above 1,000 on mCherry. The stored matrix has GFP spill 5 % into mCherry.
std::string workspaceText() {
    const std::string folder = (testsupport::testDataDir() / "fcs").string();
    return std::string(R"({"files":{"G11.fcs":{"gates":{"g1":{"id":"g1","type":"rect","xChan":3,"yChan":4,)") +
           R"("geom":{"x0":-1000,"x1":1000000,"y0":1000,"y1":1000000},"color":"#20aab6","name":"mCherry"}},)" +
           R"("gateOrder":["g1"],"spillover":{"names":["BL1-A","YL2-A","VL1-A"],)" +
           R"("mat":[[1,0.05,0],[0,1,0],[0,0,1]]}}},"fileNames":["G11.fcs"],"fcsFolder":")" + folder +
           R"(","groups":[{"name":"All Samples","all":true}],"axisTrans":{"BL1-A":"linear","YL2-A":"linear"},)" +
           R"("version":7,"layouts":[{"name":"Layout 1"}],"activeLayout":0})";
}

class StatsTableWindowTest : public DesktopTest {
protected:
    // The rectangle's pixels once they have stayed the same for a second,
    // or the last look when the time is up.
    std::vector<uint8_t> steady(const Rect& r, std::chrono::milliseconds timeout) {
        std::vector<uint8_t> last = pixels(r);
        auto since = Clock::now();
        const auto end = since + timeout;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            std::vector<uint8_t> now = pixels(r);
            if (now != last) {
                last = std::move(now);
                since = Clock::now();
            } else if (Clock::now() - since >= 1s) {
                break;
            }
        }
        return last;
    }

    // Whether the rectangle comes to show something other than `before`
    // within the time; then what it shows once steady.
    std::optional<std::vector<uint8_t>> changesFrom(const Rect& r, const std::vector<uint8_t>& before,
                                                    std::chrono::milliseconds timeout) {
        if (!waitFor([&] { return pixels(r) != before || !program.running(); }, timeout) || !program.running())
            return std::nullopt;
        return steady(r, 10s);
    }
};

TEST_P(StatsTableWindowTest, TheShownTableReadsTheNewCountsAfterTheCompensationMatrixIsReset) {
    ORV_REQUIRE(fs::exists(testsupport::testDataDir() / "fcs" / kSample),
                "test data " + (testsupport::testDataDir() / "fcs" / kSample).string() + " is missing");
    const fs::path workspaceFile = scratch / "work" / "compensated.orv";
    fs::create_directories(workspaceFile.parent_path());
    ASSERT_TRUE(base::writeFileAtomically(workspaceFile, workspaceText()));
    launch({"--force-locale", "en", workspaceFile.string(), "--canvas-size",
            std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    const std::optional<Window> workspace = waitForTitle("compensated.orv", 60s, [&] { return program.running(); });
    ASSERT_TRUE(workspace) << "the workspace window did not come up; " << programOutput();
    settled(*workspace, 5s);
    const Rect ws = box(*workspace);
    ASSERT_EQ(ws.w, kWidth) << "the window is not as wide as the canvas asked for";
    const int canvasTop = ws.y + ws.h - kHeight;
    const int toolbarY = canvasTop - kToolbarAboveCanvas;
    const Rect table{ws.x + kTableX, canvasTop + kTableY, kTableW, kTableH};
    // Where the pointer rests between clicks: the empty foot of the tree.
    const int restX = ws.x + 150, restY = canvasTop + kHeight - 120;
    const std::vector<uint8_t> desk = pixels(table);

    // The table, computed by a worker: looked at once its cells are in.
    xscreen::click(display, ws.x + kStatisticsX, toolbarY);
    moveTo(restX, restY);
    const std::optional<std::vector<uint8_t>> before = changesFrom(table, desk, 30s);
    keepScreenshot("table-before");
    ASSERT_TRUE(before) << "the statistics table did not show; " << programOutput();
    ASSERT_GT(colours(*before), 2u) << "no cells drawn where the table lies";

    // The compensation window, moved off the table.
    xscreen::click(display, ws.x + kCompensationX, toolbarY);
    moveTo(restX, restY);
    const std::optional<Window> comp =
        waitForTitle("Compensation", 30s, [&] { return program.running(); }, {*workspace});
    ASSERT_TRUE(comp) << "the compensation window did not come up; " << programOutput();
    const int compX = ws.x + 780, compY = canvasTop + 260;
    XMoveWindow(display, *comp, compX, compY);
    XSync(display, False);
    // Under a window manager its frame goes there, the window inside it.
    ASSERT_TRUE(waitFor([&] { return box(*comp).x >= compX && box(*comp).y >= compY; }, 10s))
        << "the compensation window did not move";
    settled(*comp, 5s);
    ASSERT_EQ(steady(table, 10s), *before) << "the compensation window's coming changed the table";
    keepScreenshot("compensation-open");

    // "Reset all to 0": the matrix goes, and with it GFP's share of mCherry.
    const Rect compBox = box(*comp);
    xscreen::click(display, compBox.x + kResetX, compBox.y + kResetY);
    moveTo(restX, restY);
    const std::optional<std::vector<uint8_t>> after = changesFrom(table, *before, 30s);
    keepScreenshot("table-after-reset");
    ASSERT_TRUE(after) << "the table still shows the counts from before the compensation edit";

    // The same table computed afresh: another statistic, then "Count" again.
    xscreen::click(display, ws.x + kPctTotalX, canvasTop + kStatButtonY);
    moveTo(restX, restY);
    const std::optional<std::vector<uint8_t>> percentages = changesFrom(table, *after, 30s);
    ASSERT_TRUE(percentages) << "the table did not switch to percentages of the total";
    keepScreenshot("table-percentages");
    xscreen::click(display, ws.x + kCountX, canvasTop + kStatButtonY);
    moveTo(restX, restY);
    const std::optional<std::vector<uint8_t>> fresh = changesFrom(table, *percentages, 30s);
    keepScreenshot("table-afresh");
    ASSERT_TRUE(fresh) << "the table did not switch back to counts";
    EXPECT_NE(*fresh, *before) << "the matrix's reset changed no count the table shows";
    if (*after != *fresh) {
        const Rect d = changed(*after, *fresh, table);
        ADD_FAILURE() << "the table after the edit is not the table computed afresh; they differ at x " << d.x
                      << "–" << d.x + d.w - 1 << ", y " << d.y << "–" << d.y + d.h - 1;
    }
    EXPECT_TRUE(program.running());
}

// Without a window manager and with openbox.
INSTANTIATE_TEST_SUITE_P(Desktops, StatsTableWindowTest, ::testing::Values(kDesktops[0], kDesktops[2]), desktopName);

}  // namespace
