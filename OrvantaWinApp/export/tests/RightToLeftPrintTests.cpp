// ctest-labels: rtl
// Hebrew and Arabic printed: the printed page (printing to a file, read back
// by pdftoppm) shows the text as the PDF export of the page does, right to
// left from the box's right edge, brackets mirrored, Arabic joined.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/FileIO.h"
#include "native/QVCanvas.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

Annotation text(std::string id, double y, std::string body) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.x = 100;
    a.y = y;
    a.w = 500;
    a.autoWidth = false;
    a.text = std::move(body);
    a.size = 24;
    a.color = "#000000";
    a.textAlign = "left";
    return a;
}

// Dark pixels of an RGB picture, as one bit a pixel.
struct Ink {
    int64_t width = 0, height = 0;
    std::vector<bool> on;
    bool at(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x]; }
};

Ink inkOf(const uint8_t* pixels, int64_t width, int64_t height) {
    Ink ink{width, height, std::vector<bool>(static_cast<size_t>(width * height))};
    for (int64_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels + i * 3;
        ink.on[static_cast<size_t>(i)] = p[0] < 128 && p[1] < 128 && p[2] < 128;
    }
    return ink;
}

// A binary PPM as pdftoppm writes it.
std::optional<Ink> readPpm(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = base::readFile(path);
    if (!bytes || bytes->rfind("P6", 0) != 0) return std::nullopt;
    int64_t w = 0, h = 0, max = 0;
    size_t at = 2, field = 0;
    int64_t* fields[] = {&w, &h, &max};
    while (field < 3 && at < bytes->size()) {
        while (at < bytes->size() && std::isspace(static_cast<unsigned char>((*bytes)[at]))) ++at;
        int64_t v = 0;
        while (at < bytes->size() && std::isdigit(static_cast<unsigned char>((*bytes)[at])))
            v = v * 10 + ((*bytes)[at++] - '0');
        *fields[field++] = v;
    }
    ++at;
    if (w <= 0 || h <= 0 || max != 255 || bytes->size() < at + static_cast<size_t>(w * h * 3)) return std::nullopt;
    return inkOf(reinterpret_cast<const uint8_t*>(bytes->data() + at), w, h);
}

class RightToLeftPrintTest : public shell_test::WithA4Sheet {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"rtl-print"};
};

TEST_F(RightToLeftPrintTest, ThePrintedPageShowsTheTextAsTheLayoutDrawsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    qvGdiplusStartup();  // text drawing, as the program's start-up prepares it
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RightToLeftPrintLayout";
    RegisterClassW(&wc);
    gLayoutHwnd = CreateWindowExW(0, u"RightToLeftPrintLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
    Layout page = layoutdoc_test::page({text("he", 100, "שלום עולם (בסוגריים), זהו מבחן"),
                                        text("ar", 200, "مرحبا بالعالم، هذا اختبار")});
    page.paper = "794x1123";
    page.printScale = 100;
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    gCurLayout = 0;
    rebuildLayoutTilesFromDoc(true);
    buildPaperTile();

    // The printed page, and the PDF export of the same page, which places
    // every run where the layout measured it, both drawn by pdftoppm.
    const std::filesystem::path printed = dir / "printed.pdf", exported = dir / "exported.pdf";
    ASSERT_TRUE(printTestPageWin({0}, printed.string()));
    const std::optional<std::vector<uint8_t>> pdf = buildPdfPackageWin({0});
    ASSERT_TRUE(pdf);
    dir.write("exported.pdf", std::span<const uint8_t>(*pdf));
    const auto render = [&](const std::filesystem::path& file) -> std::optional<Ink> {
        const std::string stem = (dir / file.stem()).string();
        const testsupport::RunResult r = testsupport::run(*testsupport::findProgram("pdftoppm"),
                                                          {"-r", "96", "-f", "1", "-l", "1", "-singlefile",
                                                           file.string(), stem});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return readPpm(stem + ".ppm");
    };
    const std::optional<Ink> print = render(printed), reference = render(exported);
    ASSERT_TRUE(print && reference);

    // Each line: the same ink within its band, ending at the box's right
    // edge (600).
    for (const int64_t top : {95, 195}) {
        int64_t right = -1, rightExported = -1, differing = 0, inkPixels = 0;
        for (int64_t y = top; y < top + 50; ++y)
            for (int64_t x = 90; x < 620; ++x) {
                if (print->at(x, y)) right = std::max(right, x);
                if (!reference->at(x, y)) continue;
                rightExported = std::max(rightExported, x), ++inkPixels;
                // Two pixels either way: the printer draws what no font of
                // its own has as a picture of each piece, placed where the
                // layout put the piece, the export as glyphs of embedded
                // fonts, and pdftoppm smooths the two differently.
                bool near = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) near = near || print->at(x + dx, y + dy);
                if (!near) ++differing;
            }
        ASSERT_GT(inkPixels, 200) << top;
        EXPECT_NEAR(rightExported, 600, 4) << top;
        EXPECT_NEAR(right, rightExported, 3) << top;
        EXPECT_LT(static_cast<double>(differing) / static_cast<double>(inkPixels), 0.02) << top;
    }
}

}  // namespace
