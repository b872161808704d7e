// ctest-labels: layoutwindow
// ctest-tools: orvanta
// Text that a later object covers, as a user sees the page in the program's
// window under a virtual X server of the test's own: a line of text with a
// white filled rectangle or an opaque picture laid over it is hidden, the
// same line uncovered below shows, and a line laid over the cover afterwards
// shows on it.
// ORV_GUI_SCREENSHOTS=DIR keeps PNG files of what the screen showed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "VeziDova/codecs/PNGEncoder.h"
#include "base/Base64.h"
#include "platform/gtk/tests/LayoutWindowTest.h"

namespace fs = std::filesystem;

namespace {

using wintest::Ink;

// In stacking order: a text, a white rectangle over it, a text over the
// rectangle's lower half, and the first text again, uncovered, lower down.
const char* const kWorkspace =
    "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"Cover\",\"paper\":\"794x1123\",\"annots\":["
    "{\"id\":\"under\",\"type\":\"text\",\"x\":100,\"y\":100,\"text\":\"Hidden\",\"size\":36,"
    "\"color\":\"#000000\"},"
    "{\"id\":\"cover\",\"type\":\"rect\",\"x\":80,\"y\":80,\"w\":400,\"h\":200,\"fillColor\":\"#ffffff\"},"
    "{\"id\":\"over\",\"type\":\"text\",\"x\":100,\"y\":200,\"text\":\"Shown\",\"size\":36,"
    "\"color\":\"#000000\"},"
    "{\"id\":\"free\",\"type\":\"text\",\"x\":100,\"y\":400,\"text\":\"Hidden\",\"size\":36,"
    "\"color\":\"#000000\"}]}]}";

class CoveredTextWindowTest : public wintest::LayoutWindowTest {
protected:
    CoveredTextWindowTest() : LayoutWindowTest("gui-covered-text", "covered-text-") {}

    // The covered, over and free lines are not drawn, drawn and drawn.
    void expectOnlyTheCoveredTextHidden(int cx, int cy) {
        const std::optional<Page> sheet = page(cx, cy);
        ASSERT_TRUE(sheet) << "no page is shown; " << programOutput();
        // The design rectangle (x0, y0)–(x1, y1) on the screen.
        const auto inkIn = [&](double x0, double y0, double x1, double y1) {
            return ink(sheet->x(x0), sheet->y(y0), sheet->x(x1) - sheet->x(x0), sheet->y(y1) - sheet->y(y0));
        };
        const Ink free = inkIn(90, 390, 480, 470);
        ASSERT_TRUE(free.any()) << "the uncovered text is not drawn; " << programOutput();
        EXPECT_TRUE(inkIn(90, 195, 480, 275).any()) << "the text over the cover is not drawn";
        const Ink covered = inkIn(85, 85, 475, 190);
        EXPECT_FALSE(covered.any()) << "the covered text shows through the cover at (" << covered.x0 << ", "
                                    << covered.y0 << ")–(" << covered.x1 << ", " << covered.y1 << ")";
    }
};

TEST_F(CoveredTextWindowTest, TextUnderALaterWhiteRectangleIsHiddenOnTheScreen) {
    const fs::path workspace = scratch / "work" / "cover.orv";
    std::ofstream(workspace) << kWorkspace;
    const auto canvas = launch(workspace);
    ASSERT_TRUE(canvas) << programOutput();
    const auto [cx, cy] = *canvas;
    keepScreenshot("page");
    expectOnlyTheCoveredTextHidden(cx, cy);
}

// The same page with an opaque light grey picture, a PNG of 4 × 2 pixels, in
// the rectangle's place.
TEST_F(CoveredTextWindowTest, TextUnderALaterImageIsHiddenOnTheScreen) {
    std::vector<uint8_t> grey;
    for (int i = 0; i < 8; ++i) grey.insert(grey.end(), {224, 224, 224, 255});
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBA(grey, 4, 2);
    ASSERT_TRUE(png);
    std::string workspace = kWorkspace;
    const std::string rect =
        "{\"id\":\"cover\",\"type\":\"rect\",\"x\":80,\"y\":80,\"w\":400,\"h\":200,\"fillColor\":\"#ffffff\"}";
    const size_t at = workspace.find(rect);
    ASSERT_NE(at, std::string::npos);
    workspace.replace(at, rect.size(),
                      "{\"id\":\"cover\",\"type\":\"image\",\"x\":80,\"y\":80,\"w\":400,\"h\":200,"
                      "\"dataUrl\":\"data:image/png;base64," +
                          base::base64Encode(*png) + "\"}");
    const fs::path path = scratch / "work" / "image-cover.orv";
    std::ofstream(path) << workspace;
    const auto canvas = launch(path);
    ASSERT_TRUE(canvas) << programOutput();
    const auto [cx, cy] = *canvas;
    keepScreenshot("image");
    expectOnlyTheCoveredTextHidden(cx, cy);
}

}  // namespace
