// ctest-labels: window-trust
// The batch export of layouts over a workspace of two samples, a template
// layout, the batch layout made from it and a plain page: the PDF pages read
// back with the program's own reader in ascending layout order, the
// Illustrator file as the same bytes, the PowerPoint file's slides and
// pictures, the PNG files decoded and named after their layouts; the dialog's rows and texts, its steps on the window
// system's clock, the progress bar, cancelling by button and by close box
// and starting again, the cancelled folder browser, write failures told in
// the dialog, the active layout restored after every run, and the export
// menu's batch entries each opening their dialog modally.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>

#include "OrvantaWinApp/export/BatchExport.h"
#include "OrvantaWinApp/workspace/BatchLayouts.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/scenarios/FixtureReaders.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/WindowSystem.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using layout_tile_test::sampleBytes;
using platform::ModalKind;
using platform::ModalRecord;

// Both colour fields get the same value, so a pixel test inside the box has one colour to expect.
Annotation filledBox(std::string id, double x, double y, double w, double h, const std::string& colour) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, w, h);
    a.fillColor = colour;
    a.color = colour;
    return a;
}

// Looks up the expected text the way the dialog's texts are keyed, so expectations follow the
// language in force and not a fixed wording.
std::string text(const char* key) { return AppLocalization::lookup(key); }

// Returns UTF-8 for comparison with the looked-up texts; a failed or empty read gives an empty
// string.
std::string windowText(HWND hwnd) {
    char16_t buffer[512] = {};
    const int n = GetWindowTextW(hwnd, buffer, 512);
    return base::utf16ToUtf8(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

// Brings up the layout window of the base fixture with two samples, and offers workspaces, file
// readers and a simulated user. A batch export can be driven in two ways: headless, by calling
// runBatchExportStepWin directly, or through the dialog, whose steps run on the test clock by
// runToEnd.
class BatchExportTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        // The dialog state and the current export are process-wide and could be left over from an
        // earlier test.
        resetBatchExportDialogForTestingWin();
        gCurrentBatchExportWin = nullptr;
        useSampleFolder();
        dir.write("b.fcs", sampleBytes(30));
        // Both samples are listed and registered, as the batch layout is expected to hold one plot
        // for each of them.
        gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs"};
        gRegisteredSamples = std::set<std::string>{"a.fcs", "b.fcs"};
        gSortOrder = std::string("name");
        // These settings are process-wide too. The expected file names carry 144, and the expected
        // pixel sizes rest on 144 / 96 = 1.5.
        exportPointCloudDpi = 300;
        exportPngDpi = 144;
    }
    void TearDown() override {
        // Removed first, so that no queued user action runs while the windows are taken down.
        driver.backend().setIdleAction({});
        gCurrentBatchExportWin = nullptr;
        gSystemDpi = 96;
        LayoutTileTest::TearDown();
    }

    // Layout 0: the template, a plot of a.fcs beside a red box; layout 1: the
    // batch layout made from it, one plot per sample; layout 2: a landscape
    // page without a name holding a blue box. The given layout is current,
    // its tiles built as the layout window shows them.
    std::shared_ptr<LayoutDoc> openWorkspace(int64_t current = 0) {
        PlotItem plot = plotOf("t", "a.fcs", 50, 60);
        plot.fileId = "a.fcs";
        Layout templ = layoutdoc_test::page({filledBox("red", 400, 100, 60, 40, "#ff0000")}, {plot});
        templ.name = "Template";
        templ.paper = "794x1123";
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{templ}, 0);
        // Set before the batch layouts are built, because buildBatchLayoutsWin gets no document
        // and works on the current one.
        gLayoutDoc = doc;
        gCurLayout = 0;
        // The call returns 2 but adds one layout: together with the template and the page added
        // below, the document must count 3.
        EXPECT_EQ(buildBatchLayoutsWin(0, "across", 2, {}), 2);
        // The new page becomes the current layout, so the edits below are read from it and
        // committed to it.
        doc->addLayout();
        Layout plain = doc->currentLayout();
        plain.name = std::nullopt;
        plain.annots = SharedList<Annotation>({filledBox("blue", 20, 20, 50, 50, "#0000ff")});
        plain.paper = "1123x794";
        doc->commitCurrentLayout(plain);
        EXPECT_EQ(doc->layouts().size(), 3u);
        select(current);
        return doc;
    }

    // Layouts of boxes only, one per name, on 200 × 100 pages except where
    // a width is given.
    std::shared_ptr<LayoutDoc> openNamedPages(const std::vector<std::optional<std::string>>& names,
                                              const std::vector<double>& widths = {}) {
        // Names and widths are matched by position; a page beyond the end of `widths` is 200 wide.
        std::vector<Layout> layouts;
        for (size_t i = 0; i < names.size(); ++i) {
            Layout page = layoutdoc_test::page({filledBox("r" + std::to_string(i), 10, 10, 20, 20, "#ff0000")});
            page.name = names[i];
            const double w = i < widths.size() ? widths[i] : 200;
            page.paper = std::to_string(static_cast<int>(w)) + "x100";
            layouts.push_back(page);
        }
        auto doc = std::make_shared<LayoutDoc>(std::move(layouts), 0);
        // The document names pages that come without one; a page loses its
        // name only afterwards.
        for (size_t i = 0; i < names.size(); ++i) {
            // A commit changes the current layout, so each page is selected before its name is put
            // back.
            doc->selectLayout(static_cast<int64_t>(i));
            Layout page = doc->currentLayout();
            page.name = names[i];
            doc->commitCurrentLayout(page);
        }
        gLayoutDoc = doc;
        select(0);
        return doc;
    }

    // The document's own index and gCurLayout must agree before the tiles are rebuilt. The paper
    // tile is built separately.
    void select(int64_t index) {
        gLayoutDoc.get()->selectLayout(index);
        gCurLayout = index;
        rebuildLayoutTilesFromDoc(true);
        buildPaperTile();
    }

    // Goes through the driver's records from the start of the test, or from the last clearRecords,
    // so counts add up over several dialogs in one test.
    std::vector<ModalRecord> requestsOf(ModalKind kind) const {
        std::vector<ModalRecord> out;
        for (const ModalRecord& r : driver.requests())
            if (r.request.kind == kind) out.push_back(r);
        return out;
    }

    // Gives null for a missing file, which callers check before they look at pages.
    static std::shared_ptr<PDFDocument2> readPdf(const std::filesystem::path& path) {
        const std::optional<std::string> bytes = base::readFile(path);
        if (!bytes) return nullptr;
        return PDFDocument2::create(PDFBytes::copyOf(std::string_view(*bytes)));
    }

    // Counts the entries of the page's XObject dictionary, where the plot pictures of these pages
    // are listed. A page without such a dictionary counts 0; an index past the last page throws.
    static size_t imagesOn(const PDFDocument2& doc, size_t page) {
        const PDFObj resources = doc.resolve(doc.pages().at(page).get("Resources"));
        if (!resources.isDict()) return 0;
        const PDFObj images = doc.resolve(resources.asDict()->get("XObject"));
        return images.isDict() ? images.asDict()->size() : 0;
    }

    // Decodes with the program's image reader, which also reports the resolution stored in the
    // file. A missing file gives nothing.
    static std::optional<DecodedImageWin> readPng(const std::filesystem::path& path) {
        const std::optional<std::string> bytes = base::readFile(path);
        if (!bytes) return std::nullopt;
        return decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    }

    static std::vector<std::string> filesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The dialog's control with the id.
    static HWND item(HWND dlg, int id) { return GetDlgItem(dlg, id); }
    static bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED); }

    // A real mouse click just inside the control's corner, followed by handling whatever it
    // posted. Answers for a modal dialog must be queued before this, because the dialog is run
    // from within. A null control ends the helper but not the calling test.
    void click(HWND control) {
        ASSERT_TRUE(control);
        driver.click(control, 4, 4);
        driver.pumpUntilIdle();
    }

    // Runs the steps of the dialog's job on the clock until it ends; the
    // number of steps taken.
    int runToEnd() {
        // The last step, which writes the file or ends the job, counts as well: two layouts take 3
        // steps. The state is read anew each round because a finished export clears the global
        // pointer, and the limit of 50 ends a job that never stops.
        int steps = 0;
        while (gCurrentBatchExportWin && gCurrentBatchExportWin->running && steps < 50) {
            driver.advance(USER_TIMER_MINIMUM);
            driver.pumpUntilIdle();
            ++steps;
        }
        return steps;
    }

    // Whenever a modal dialog loop waits for input, the next action runs
    // with the batch dialog; with none left (or no dialog) the loop is
    // ended by a quit request, which the test sees in quitCode().
    void actAsUser(std::vector<std::function<void(HWND)>> actions) {
        // Shared, because std::function copies the callback and every copy must take from the same
        // queue.
        auto queue = std::make_shared<std::deque<std::function<void(HWND)>>>(actions.begin(), actions.end());
        driver.backend().setIdleAction([queue] {
            const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
            const HWND dlg = state && state->hwnd ? *state->hwnd : nullptr;
            // Without an action or a dialog nothing else would end the modal loop, and the test
            // would hang.
            if (queue->empty() || !dlg) {
                PostQuitMessage(99);
                return true;
            }
            const std::function<void(HWND)> next = queue->front();
            // Taken off before it runs: an action that makes a loop wait again must meet the next
            // entry and not itself.
            queue->pop_front();
            next(dlg);
            return true;
        });
    }
};

// Checks the pure calculations behind the dialog, so no window or driver is needed.
TEST(BatchExportGeometry, DialogMetricsProgressBarAndPngNames) {
    struct Size {
        int dpi;
        int64_t layouts;
        int width;
        int height;
    };
    // At 96 dpi the height is 22 per layout plus 132: 3 layouts give 198 and 14 give 440. Twenty
    // layouts stay at 440, so the height is capped. A dpi of 0 counts as 96, and 144 multiplies by
    // 1.5: 340 becomes 510 and 198 becomes 297.
    for (const Size& s : {Size{96, 3, 340, 198}, Size{96, 14, 340, 440}, Size{96, 20, 340, 440},
                          Size{0, 1, 340, 154}, Size{144, 3, 510, 297}}) {
        const BatchExportDialogMetricsWin m = batchExportDialogMetricsWin(s.dpi, s.layouts);
        EXPECT_EQ(m.windowWidth, s.width) << s.dpi << " " << s.layouts;
        EXPECT_EQ(m.windowHeight, s.height) << s.dpi << " " << s.layouts;
    }
    const BatchExportDialogMetricsWin m = batchExportDialogMetricsWin(96, 3);
    // Three rows of 22 from 36 end at 102, above the status line at 108, which itself ends at 124,
    // above the buttons at 128.
    EXPECT_EQ(m.firstCheckbox.left, 20);
    EXPECT_EQ(m.firstCheckbox.top, 36);
    EXPECT_EQ(m.firstCheckbox.right, 320);
    EXPECT_EQ(m.checkboxStep, 22);
    EXPECT_EQ(m.exportButton.left, 160);
    EXPECT_EQ(m.exportButton.top, 128);
    EXPECT_EQ(m.closeButton.left, 250);
    EXPECT_EQ(m.closeButton.bottom, 154);
    EXPECT_EQ(m.statusLine.top, 108);
    EXPECT_EQ(m.statusLine.bottom, 124);

    const RECT client{0, 0, 334, 170};
    struct Bar {
        RECT client;
        double fraction;
        std::optional<LONG> fillRight;  // nothing: no fill
    };
    // The track runs from 12 to 322, so it is 310 wide and a fraction of 0.4 fills to 12 + 124 =
    // 136. Values above 1 stop at 322; zero, negative and NaN fractions have no fill. A client 20
    // wide leaves no room between the margins, so even a full bar has none.
    for (const Bar& b : {Bar{client, 0.4, 136}, Bar{client, 0, std::nullopt}, Bar{client, 1, 322},
                         Bar{client, 2, 322}, Bar{client, -0.5, std::nullopt},
                         Bar{client, std::nan(""), std::nullopt}, Bar{RECT{0, 0, 20, 170}, 1, std::nullopt}}) {
        const BatchExportProgressRectsWin r = batchExportProgressRectsWin(b.client, 96, b.fraction);
        EXPECT_EQ(r.track.left, 12);
        EXPECT_EQ(r.track.top, 106);
        EXPECT_EQ(r.track.bottom, 120);
        EXPECT_EQ(r.fill.has_value(), b.fillRight.has_value()) << b.fraction;
        // Guarded because the expectation before it reports a mismatch but does not stop the loop,
        // and an empty fill must not be dereferenced.
        if (r.fill && b.fillRight) {
            EXPECT_EQ(r.fill->right, *b.fillRight) << b.fraction;
            EXPECT_EQ(r.fill->left, 12);
        }
    }
    EXPECT_EQ(batchExportProgressRectsWin(client, 96, 0.4).track.right, 322);

    struct Name {
        std::optional<std::string> layout;
        int64_t index;
        double dpi;
        std::string file;
    };
    // A run of characters other than letters, digits, "-" and "_" becomes one underscore: "a/b ..
    // c" gives a_b_c, and "../../up" gives _up, so no path separator is left. A missing or empty
    // name falls back to the index plus one, so index 2 gives Layout3. The resolution is cut and
    // not rounded: 72.9 gives 72.
    for (const Name& n : {Name{"Layout 2", 1, 144, "Layout_2_144dpi.png"}, Name{std::nullopt, 2, 144, "Layout3_144dpi.png"},
                          Name{"", 2, 144, "Layout3_144dpi.png"}, Name{"図1", 0, 144, "_1_144dpi.png"},
                          Name{"a/b .. c", 0, 72.9, "a_b_c_72dpi.png"}, Name{"x-y_Z9", 5, 600, "x-y_Z9_600dpi.png"},
                          Name{"../../up", 0, 300, "_up_300dpi.png"}}) {
        EXPECT_EQ(batchPngFileNameWin(n.layout, n.index, n.dpi), n.file);
    }
}

TEST_F(BatchExportTest, AHeadlessPdfJobWritesOnePagePerLayoutAndTheIllustratorFileIsTheSameBytes) {
    auto doc = openWorkspace(2);
    const std::filesystem::path pdfPath = dir / "batch.pdf";
    std::shared_ptr<BatchExportDialogState> state = makeHeadlessBatchExportWin(BatchExportFormatWin::pdf, {0, 1, 2},
                                                                               std::nullopt, std::nullopt);
    ASSERT_EQ(gCurrentBatchExportWin, state);
    EXPECT_TRUE(state->running);
    // Eight fonts take the ids 1 to 8, so the page tree gets 9.
    EXPECT_EQ(state->pdfFontIds.size(), 8u);
    EXPECT_EQ(state->pdfPagesId, 9) << "the page tree follows the fonts";
    // Set after the job was made but before its last step, the one that writes the file.
    state->finalSavePath = pdfPath.string();

    std::vector<int64_t> activeDuringStep;
    for (int64_t step = 1; step <= 3; ++step) {
        // One call exports one layout and leaves it active, which is what activeDuringStep
        // records; the file must not exist until the closing call.
        runBatchExportStepWin();
        activeDuringStep.push_back(gCurLayout.get());
        EXPECT_EQ(state->cursor, step);
        EXPECT_DOUBLE_EQ(state->progressFraction, static_cast<double>(step) / 3);
        EXPECT_EQ(state->statusText(), AppLocalization::format("PDFを生成中（%@ / %@ページ）", step, int64_t{3}));
        EXPECT_FALSE(std::filesystem::exists(pdfPath));
    }
    EXPECT_EQ(activeDuringStep, (std::vector<int64_t>{0, 1, 2})) << "each layout is exported as the current one";
    // The fourth call finds the cursor past the last layout, writes the file, restores the active
    // layout and lets go of the global state.
    runBatchExportStepWin();  // the end
    EXPECT_FALSE(state->running);
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    EXPECT_EQ(gCurLayout.get(), 2);
    EXPECT_EQ(doc->activeLayout(), 2);

    const std::shared_ptr<PDFDocument2> pdf = readPdf(pdfPath);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages().size(), 3u);
    // 794 px × 0.75 = 595.5 points and 1123 × 0.75 = 842.25, so the widths also show which layout
    // a page came from.
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[0]).width, 595.5);
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[2]).width, 842.25) << "the landscape page last";
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[2]).height, 595.5);
    EXPECT_EQ(imagesOn(*pdf, 0), 1u) << "the template's plot";
    EXPECT_EQ(imagesOn(*pdf, 1), 2u) << "one plot per sample on the batch layout";
    EXPECT_EQ(imagesOn(*pdf, 2), 0u);
    // Looks for the PDF operator that sets an RGB fill, with the blue of the box.
    const std::string blue(pdf->pageContents(pdf->pages()[2]).view());
    EXPECT_NE(blue.find("0 0 1 rg\n"), std::string::npos) << "the blue box";

    // Illustrator: the same job gives the same bytes.
    const std::filesystem::path aiPath = dir / "batch.ai";
    state = makeHeadlessBatchExportWin(BatchExportFormatWin::ai, {0, 1, 2}, std::nullopt, std::nullopt);
    state->finalSavePath = aiPath.string();
    // Three pages and the closing step.
    for (int i = 0; i < 4; ++i) runBatchExportStepWin();
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    ASSERT_TRUE(base::readFile(aiPath));
    EXPECT_EQ(*base::readFile(aiPath), *base::readFile(pdfPath));

    // Indices no longer valid are passed over without a report; a job of
    // none of them writes nothing and says so.
    state = makeHeadlessBatchExportWin(BatchExportFormatWin::pdf, {7, -1}, std::nullopt, std::nullopt);
    const std::filesystem::path nothing = dir / "nothing.pdf";
    state->finalSavePath = nothing.string();
    // Each invalid index takes a step of its own; the third call is the one that ends the job.
    runBatchExportStepWin();
    runBatchExportStepWin();
    EXPECT_EQ(state->statusText(), "") << "no progress for a skipped index";
    runBatchExportStepWin();
    EXPECT_FALSE(state->running);
    // With no page made, the job reports that there is nothing to export and must not leave an
    // empty PDF.
    EXPECT_EQ(state->statusText(), text("選択したレイアウトには書き出す内容がありません。"));
    EXPECT_FALSE(std::filesystem::exists(nothing));
    // Layout 2 was current when the workspace was opened and must still be after three jobs.
    EXPECT_EQ(gCurLayout.get(), 2);
}

TEST_F(BatchExportTest, APptxJobHasASlidePerLayoutWithThePicturesOfItsPlots) {
    openWorkspace(0);
    const std::filesystem::path path = dir / "batch.pptx";
    // Layouts 1 and 0 appear twice; the list is taken as given, with repeats, and makes five
    // slides.
    std::shared_ptr<BatchExportDialogState> state = makeHeadlessBatchExportWin(
        BatchExportFormatWin::pptx, {0, 1, 2, 1, 0}, std::nullopt, std::nullopt);
    state->finalSavePath = path.string();
    runBatchExportStepWin();
    runBatchExportStepWin();
    EXPECT_EQ(state->statusText(), AppLocalization::format("PPTXを生成中（%@ / %@スライド）", int64_t{2}, int64_t{5}));
    // Two of five entries done: 2 / 5 = 0.4.
    EXPECT_DOUBLE_EQ(state->progressFraction, 0.4);
    // Three more slides and the closing step, after the two steps above.
    for (int i = 0; i < 4; ++i) runBatchExportStepWin();
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    EXPECT_EQ(gCurLayout.get(), 0);

    const std::optional<std::string> file = base::readFile(path);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> package(file->begin(), file->end());
    // Tests for an entry of the PPTX file, which is a ZIP package.
    const auto has = [&](const std::string& name) { return zipEntryBytes(package, name).has_value(); };
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(has("ppt/slides/slide" + std::to_string(n) + ".xml")) << n;
    EXPECT_FALSE(has("ppt/slides/slide6.xml"));
    // Pictures are named by the slide's position: the batch layout's two
    // plots on the second and fourth slides, the template's on the first.
    for (const char* name : {"ppt/media/s0_image1.png", "ppt/media/s1_image1.png", "ppt/media/s1_image2.png",
                             "ppt/media/s3_image2.png", "ppt/media/s4_image1.png"})
        EXPECT_TRUE(has(name)) << name;
    EXPECT_FALSE(has("ppt/media/s2_image1.png")) << "the plain page has no picture";
}

TEST_F(BatchExportTest, AHeadlessPngJobNamesItsFilesAfterTheLayoutsAndRendersEachPage) {
    // The first and last names both become Layout_2 in a file name, so five layouts leave four
    // files. The unnamed pages at indices 1 and 3 become Layout2 and Layout4, and "図1" becomes _1.
    openNamedPages({"Layout 2", std::nullopt, "図1", "", "Layout_2"}, {200, 200, 200, 200, 300});
    const std::filesystem::path folder = dir / "pngs";
    std::filesystem::create_directory(folder);
    std::shared_ptr<BatchExportDialogState> state =
        makeHeadlessBatchExportWin(BatchExportFormatWin::png, {0, 1, 2, 3, 4}, folder.string(), std::nullopt);
    for (int64_t step = 1; step <= 5; ++step) {
        runBatchExportStepWin();
        EXPECT_EQ(state->statusText(), AppLocalization::format("PNGを保存中（%@ / %@）", step, int64_t{5}));
    }
    runBatchExportStepWin();
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"Layout2_144dpi.png", "Layout4_144dpi.png",
                                                         "Layout_2_144dpi.png", "_1_144dpi.png"}));
    // The later of two equal names replaces the earlier: the wide page.
    const std::optional<DecodedImageWin> wide = readPng(folder / "Layout_2_144dpi.png");
    ASSERT_TRUE(wide);
    // 300 × 1.5 = 450 wide and 100 × 1.5 = 150 high; the first page would have been 300 wide.
    EXPECT_EQ(wide->width, 450);
    EXPECT_EQ(wide->height, 150);
    // PNG stores whole pixels per metre: 144 dpi is 5669.3, kept as 5669, which reads back as
    // 143.99.
    EXPECT_NEAR(wide->dpiX, 144, 0.1);
    const std::optional<DecodedImageWin> page = readPng(folder / "Layout2_144dpi.png");
    ASSERT_TRUE(page);
    // Stops here on a wrong size, since the pixel lookup below relies on the width.
    ASSERT_EQ(page->width, 300);
    // Four bytes per pixel, rows from top to bottom without padding.
    const auto pixel = [&](int64_t x, int64_t y) {
        const auto at = page->pixels.begin() + static_cast<std::ptrdiff_t>((y * page->width + x) * 4);
        return std::vector<uint8_t>(at, at + 4);
    };
    EXPECT_EQ(pixel(1, 1), (std::vector<uint8_t>{255, 255, 255, 255})) << "the white paper";
    EXPECT_EQ(pixel(30, 30), (std::vector<uint8_t>{255, 0, 0, 255})) << "the box at (20, 20) × 1.5";

    // One layout to one file: exactly the path given, no resolution added.
    const std::filesystem::path single = dir / "chosen name.png";
    // The folder is left out and a file path given instead; the two arguments choose between the
    // naming rules.
    makeHeadlessBatchExportWin(BatchExportFormatWin::png, {2}, std::nullopt, single.string());
    runBatchExportStepWin();
    runBatchExportStepWin();
    EXPECT_TRUE(readPng(single));
    // The single export must not have added a file to the folder of the first job.
    EXPECT_EQ(filesIn(folder).size(), 4u);
}

TEST_F(BatchExportTest, TheDialogStepsOnTheClockCancelsByTheCloseBoxAndStartsAgain) {
    auto doc = openWorkspace(1);
    // Returns while the dialog stays open, so the test can click, advance the clock and look at
    // the window in between.
    const HWND dlg = openBatchExportDialogWin(window, BatchExportFormatWin::pdf);
    ASSERT_TRUE(dlg);
    const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->hwnd, dlg);
    // The owner is disabled for as long as the dialog is open, although no modal loop runs here.
    EXPECT_FALSE(IsWindowEnabled(window)) << "the owner waits";
    RECT outer{};
    GetWindowRect(dlg, &outer);
    EXPECT_EQ(outer.right - outer.left, 340);
    EXPECT_EQ(outer.bottom - outer.top, 22 * 3 + 132);
    // Centred over the window it came from.
    RECT o{};
    GetWindowRect(window, &o);
    EXPECT_EQ(outer.left, o.left + ((o.right - o.left) - 340) / 2);
    EXPECT_EQ(outer.top, o.top + ((o.bottom - o.top) - (22 * 3 + 132)) / 2);
    EXPECT_EQ(windowText(dlg), text("PDFバッチ書き出し"));

    // One check box per layout, named, the current one alone checked.
    ASSERT_EQ(state->checkboxes.size(), 3u);
    // The batch layout got its name from the program, so it is read from the document; the page
    // without a name is shown by its number, counted from 1.
    const std::vector<std::string> labels = {"Template", *doc->layouts()[1].name,
                                             AppLocalization::format("レイアウト %@", int64_t{3})};
    for (int i = 0; i < 3; ++i) {
        const HWND box = item(dlg, kBatchExportCheckboxBaseWin + i);
        EXPECT_EQ(box, state->checkboxes[static_cast<size_t>(i)]);
        EXPECT_EQ(windowText(box), labels[static_cast<size_t>(i)]);
        EXPECT_EQ(checked(box), i == 1) << i;
    }
    EXPECT_EQ(windowText(item(dlg, kBatchExportStartIdWin)), text("書き出す"));
    EXPECT_EQ(windowText(item(dlg, kBatchExportCloseIdWin)), text("閉じる"));
    ASSERT_TRUE(state->statusLabel);
    EXPECT_EQ(windowText(*state->statusLabel), AppLocalization::format("%@件のレイアウト", int64_t{3}));

    // Nothing checked: nothing asked, nothing started.
    click(item(dlg, kBatchExportCheckboxBaseWin + 1));
    click(item(dlg, kBatchExportStartIdWin));
    EXPECT_EQ(windowText(*state->statusLabel), text("レイアウトを選択してください"));
    EXPECT_TRUE(requestsOf(ModalKind::saveFile).empty());
    EXPECT_FALSE(state->running);

    // Layouts 2 and 0, checked in that order.
    const std::filesystem::path path = dir / "run.pdf";
    click(item(dlg, kBatchExportCheckboxBaseWin + 2));
    click(item(dlg, kBatchExportCheckboxBaseWin + 0));
    // Queued before the click, because the save dialog opens inside the handling of that click.
    driver.answerSavePath(base::utf8ToUtf16(path.string()));
    click(item(dlg, kBatchExportStartIdWin));
    std::vector<ModalRecord> saves = requestsOf(ModalKind::saveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].request.owner, dlg);
    EXPECT_EQ(saves[0].request.initialName, base::utf8ToUtf16(defaultSaveFileNameWin() + ".pdf"));
    EXPECT_EQ(saves[0].request.filters,
              (std::vector<std::u16string>{u"PDF Document (*.pdf)", u"*.pdf", u"All Files (*.*)", u"*.*"}));
    EXPECT_TRUE(state->running);
    // The job goes through the layouts in ascending order, not in the order in which they were
    // checked.
    EXPECT_EQ(state->pendingIndices, (std::vector<int64_t>{0, 2}));
    // The choice must not change during a run, so the boxes and the export button are off and the
    // close button turns into a cancel button.
    for (const HWND box : state->checkboxes) EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_FALSE(IsWindowEnabled(item(dlg, kBatchExportStartIdWin)));
    EXPECT_EQ(windowText(item(dlg, kBatchExportCloseIdWin)), text("キャンセル"));

    // Steps wait for the clock.
    driver.pumpUntilIdle();
    // Handling messages alone does not move the job; its steps come from a timer, which needs the
    // clock advanced.
    EXPECT_EQ(state->cursor, 0);
    driver.advance(USER_TIMER_MINIMUM);
    driver.pumpUntilIdle();
    EXPECT_EQ(state->cursor, 1);
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_EQ(windowText(*state->statusLabel), AppLocalization::format("PDFを生成中（%@ / %@ページ）", int64_t{1}, int64_t{2}));
    // Half the bar is drawn in the fill colour, the rest in the track's.
    const std::optional<platform::Frame> frame = platform::presentedFrame(dlg);
    ASSERT_TRUE(frame);
    RECT client{};
    GetClientRect(dlg, &client);
    // One of two pages is done, so the bar is worked out for 0.5 with the same function the
    // geometry test checks.
    const BatchExportProgressRectsWin bar = batchExportProgressRectsWin(client, 96, 0.5);
    // The frame has four bytes per pixel; the alpha byte is left out of the comparison.
    const auto colourAt = [&](LONG x, LONG y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(frame->width) + static_cast<size_t>(x)) * 4;
        return std::vector<uint8_t>(frame->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                    frame->rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    };
    ASSERT_TRUE(bar.fill);
    // Two pixels either side of where the fill ends, so the test does not depend on the boundary
    // pixel itself.
    EXPECT_EQ(colourAt(bar.fill->right - 2, bar.track.top + 1), (std::vector<uint8_t>{47, 111, 237}));
    EXPECT_EQ(colourAt(bar.fill->right + 2, bar.track.top + 1), (std::vector<uint8_t>{221, 227, 234}));

    // The close box while running asks for cancellation instead of closing.
    SendMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(windowText(*state->statusLabel), text("キャンセルしています…"));
    runToEnd();
    EXPECT_FALSE(state->running);
    EXPECT_EQ(windowText(*state->statusLabel), text("書き出しをキャンセルしました"));
    // A page had already been made, but the file is written at the very end, so a cancelled job
    // leaves none.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(gCurLayout.get(), 1) << "the layout current before";
    // The dialog must be usable again after a cancel, with its controls as they were before the
    // run.
    for (const HWND box : state->checkboxes) EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_TRUE(IsWindowEnabled(item(dlg, kBatchExportStartIdWin)));
    EXPECT_EQ(windowText(item(dlg, kBatchExportCloseIdWin)), text("閉じる"));

    // Again with layouts 1 and 2: only their pages are in the file.
    click(item(dlg, kBatchExportCheckboxBaseWin + 0));
    click(item(dlg, kBatchExportCheckboxBaseWin + 1));
    driver.answerSavePath(base::utf8ToUtf16(path.string()));
    click(item(dlg, kBatchExportStartIdWin));
    // Two pages and the closing step.
    EXPECT_EQ(runToEnd(), 3);
    EXPECT_FALSE(IsWindow(dlg)) << "a written file closes the dialog";
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    EXPECT_EQ(gCurLayout.get(), 1);
    const std::shared_ptr<PDFDocument2> pdf = readPdf(path);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages().size(), 2u);
    // Two pictures identify the batch layout; the width of 842.25 below identifies the landscape
    // page. Nothing of the cancelled run may be left in the file.
    EXPECT_EQ(imagesOn(*pdf, 0), 2u);
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[1]).width, 842.25);
}

// In English the dialog's buttons read as buttons do: "Export" and "Close".
TEST_F(BatchExportTest, TheEnglishDialogsButtonsAreCapitalised) {
    // An optional setting, so its unset state is kept and put back as such at the end.
    const std::optional<bool> saved = AppLocalizationConfig::forceJapanese;
    AppLocalizationConfig::forceJapanese = false;
    // Follows the change of language, here and at the end, before any text is looked up again.
    AppLocalization::resetForTesting();
    openWorkspace(1);
    const HWND dlg = openBatchExportDialogWin(window, BatchExportFormatWin::pdf);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(windowText(item(dlg, kBatchExportCloseIdWin)), "Close");
    EXPECT_EQ(windowText(item(dlg, kBatchExportStartIdWin)), "Export");
    DestroyWindow(dlg);
    AppLocalizationConfig::forceJapanese = saved;
    AppLocalization::resetForTesting();
}

// The export starts while layout 2 is current, so the template's plot tile has to be built within
// the job; a job that drew just what was there would leave the plot's area white.
TEST_F(BatchExportTest, APngOfALayoutNotShownBeforeHasItsPlot) {
    openWorkspace(2);
    const std::filesystem::path single = dir / "template.png";
    makeHeadlessBatchExportWin(BatchExportFormatWin::png, {0}, std::nullopt, single.string());
    runBatchExportStepWin();
    runBatchExportStepWin();
    const std::optional<DecodedImageWin> png = readPng(single);
    ASSERT_TRUE(png);
    // The plot's box (50, 60, 200 × 180) at 1.5 pixels per design pixel;
    // the red box lies right of it.
    int64_t ink = 0;
    // The box starts at 50 × 1.5 = 75 and 60 × 1.5 = 90 and ends at 250 × 1.5 = 375 and 240 × 1.5
    // = 360. The red box begins at 400 × 1.5 = 600, outside the count.
    for (int64_t y = 90; y < 360; ++y)
        for (int64_t x = 75; x < 375; ++x) {
            const auto at = png->pixels.begin() + static_cast<std::ptrdiff_t>((y * png->width + x) * 4);
            // Any pixel that is not pure white counts as ink.
            if (at[0] != 255 || at[1] != 255 || at[2] != 255) ++ink;
        }
    EXPECT_GT(ink, 100) << "the frame, ticks and dots";
    EXPECT_EQ(gCurLayout.get(), 2);
}

TEST_F(BatchExportTest, ThePngDialogAsksForAFileOrAFolderAndACancelledBrowserStartsNothing) {
    openNamedPages({"Layout 2", std::nullopt, "図1"});
    // Makes the page without a name current, so the dialog opens with that one checked.
    select(1);
    HWND dlg = openBatchExportDialogWin(window, BatchExportFormatWin::png);
    ASSERT_TRUE(dlg);
    std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
    EXPECT_EQ(windowText(dlg), text("PNGバッチ書き出し"));

    // One layout: a PNG file named after it, cancelled by the button before
    // the first step.
    const std::filesystem::path single = dir / "one.png";
    driver.answerSavePath(base::utf8ToUtf16(single.string()));
    click(item(dlg, kBatchExportStartIdWin));
    std::vector<ModalRecord> saves = requestsOf(ModalKind::saveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].request.initialName, u"layout.png") << "the layout has no name";
    EXPECT_EQ(saves[0].request.defaultExt, u"png");
    // During a run this button cancels. No clock has passed since the start, so the job is stopped
    // before it has drawn anything.
    click(item(dlg, kBatchExportCloseIdWin));
    runToEnd();
    EXPECT_EQ(windowText(*state->statusLabel), text("書き出しをキャンセルしました"));
    EXPECT_FALSE(std::filesystem::exists(single));

    // Several layouts: a folder; the browser cancelled starts nothing.
    click(item(dlg, kBatchExportCheckboxBaseWin + 0));
    click(item(dlg, kBatchExportCheckboxBaseWin + 2));
    driver.answerCancel(ModalKind::browseFolder);
    click(item(dlg, kBatchExportStartIdWin));
    std::vector<ModalRecord> folders = requestsOf(ModalKind::browseFolder);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].request.title, base::utf8ToUtf16(text("保存先フォルダを選択")));
    EXPECT_EQ(folders[0].request.owner, dlg);
    EXPECT_FALSE(state->running);
    EXPECT_TRUE(IsWindowEnabled(item(dlg, kBatchExportStartIdWin)));
    EXPECT_EQ(windowText(*state->statusLabel), text("書き出しをキャンセルしました"));

    const std::filesystem::path folder = dir / "out";
    std::filesystem::create_directory(folder);
    driver.answerFolder(base::utf8ToUtf16(folder.string()));
    click(item(dlg, kBatchExportStartIdWin));
    // Three files and the closing step.
    EXPECT_EQ(runToEnd(), 4);
    EXPECT_FALSE(IsWindow(dlg));
    // The same naming as in the headless job: the page without a name, at index 1, becomes
    // Layout2, next to Layout_2 from the name "Layout 2".
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"Layout2_144dpi.png", "Layout_2_144dpi.png", "_1_144dpi.png"}));
    EXPECT_FALSE(std::filesystem::exists(single));
    EXPECT_EQ(gCurLayout.get(), 1);

    // A named layout alone proposes its name.
    dlg = openBatchExportDialogWin(window, BatchExportFormatWin::png);
    // The dialog opened with layout 1 checked and its boxes do not follow this change, so layout 1
    // is unchecked and 0 checked by hand below.
    select(0);
    click(item(dlg, kBatchExportCheckboxBaseWin + 1));
    click(item(dlg, kBatchExportCheckboxBaseWin + 0));
    driver.answerCancel(ModalKind::saveFile);
    click(item(dlg, kBatchExportStartIdWin));
    saves = requestsOf(ModalKind::saveFile);
    // Counted over the whole test, with the request of the first dialog included.
    ASSERT_EQ(saves.size(), 2u);
    // The proposed name keeps the space and has no resolution, unlike the names a folder export
    // makes.
    EXPECT_EQ(saves[1].request.initialName, u"Layout 2.png");
    EXPECT_FALSE(gCurrentBatchExportWin->running);
    // The same button that cancelled a running job closes the dialog when none runs.
    click(item(dlg, kBatchExportCloseIdWin));
    EXPECT_FALSE(IsWindow(dlg)) << "closed while idle";
    EXPECT_EQ(gCurrentBatchExportWin, nullptr);
}

TEST_F(BatchExportTest, FailuresAreToldAndTheDialogStaysOpen) {
    openNamedPages({"a", "b", "c"});
    struct Case {
        BatchExportFormatWin format;
        std::filesystem::path destination;
        std::string message;
        int steps;
    };
    // A missing folder cannot take a file; a PNG job stops at the first. Empty
    // layouts give no slide, and the PPTX job says they hold nothing.
    const std::filesystem::path missing = dir / "no such folder";
    // The PDF job makes two pages and fails on writing in step 3. The PNG job writes in its first
    // step and fails there. The PPTX job passes two empty layouts and finds in step 3 that it has
    // no slide.
    for (const Case& c : {Case{BatchExportFormatWin::pdf, missing / "x.pdf", "ファイルを書き込めませんでした。", 3},
                          Case{BatchExportFormatWin::png, missing, "ファイルを書き込めませんでした。", 1},
                          Case{BatchExportFormatWin::pptx, dir / "x.pptx", "選択したレイアウトには書き出す内容がありません。", 3}}) {
        SCOPED_TRACE(static_cast<int>(c.format));
        if (c.format == BatchExportFormatWin::pptx) {
            // Empty layouts give no slide.
            gLayoutDoc = std::make_shared<LayoutDoc>(
                std::vector<Layout>{layoutdoc_test::page({}), layoutdoc_test::page({})}, 0);
            select(0);
        }
        const HWND dlg = openBatchExportDialogWin(window, c.format);
        ASSERT_TRUE(dlg);
        const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin;
        // The first layout is checked from the start as the current one, so both are exported.
        click(item(dlg, kBatchExportCheckboxBaseWin + 1));
        // Two PNG layouts are asked for by folder, the other formats by file.
        if (c.format == BatchExportFormatWin::png) driver.answerFolder(base::utf8ToUtf16(c.destination.string()));
        else driver.answerSavePath(base::utf8ToUtf16(c.destination.string()));
        click(item(dlg, kBatchExportStartIdWin));
        // The missing folder is not noticed when it is chosen; the job starts and fails later.
        ASSERT_TRUE(state->running);
        EXPECT_EQ(runToEnd(), c.steps);
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_FALSE(state->running);
        // The message stays in the open dialog, with the close button back to its idle text.
        EXPECT_EQ(windowText(*state->statusLabel), text(c.message.c_str()));
        EXPECT_EQ(windowText(item(dlg, kBatchExportCloseIdWin)), text("閉じる"));
        EXPECT_FALSE(std::filesystem::exists(c.destination));
        EXPECT_EQ(gCurLayout.get(), 0);
        // No job runs any more, so the close message really closes the dialog and the next case
        // can open its own.
        SendMessageW(dlg, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_EQ(gCurrentBatchExportWin, nullptr);
    }
    // Covers all three cases, as the records are not cleared between them.
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty()) << "the dialog tells, no box";
}

TEST_F(BatchExportTest, EachBatchEntryOfTheExportMenuOpensItsDialogModally) {
    openWorkspace(2);
    struct Case {
        int command;
        const char* title;
        std::string destination;  // empty: the save dialog is cancelled and the user closes the dialog
    };
    for (const Case& c : {Case{5805, "PDFバッチ書き出し", "menu.pdf"}, Case{5812, "Illustratorバッチ書き出し", "menu.ai"},
                          Case{5807, "PNGバッチ書き出し", "menu.png"}, Case{5806, "PPTXバッチ書き出し", "menu.pptx"},
                          Case{5805, "PDFバッチ書き出し", ""}}) {
        SCOPED_TRACE(c.command);
        std::string title;
        // Starts as true, so the final check also fails if the closing action was never run.
        bool runningWhenClosed = true;
        std::vector<std::function<void(HWND)>> actions;
        // Enter presses the default button, the export.
        actions.push_back([&](HWND dlg) {
            title = windowText(dlg);
            // The key goes to the focused window, so the dialog needs the focus first.
            SetFocus(dlg);
            driver.key(VK_RETURN);
        });
        // Needed just after a cancelled save dialog, since a written file closes the dialog
        // without the user.
        if (c.destination.empty())
            actions.push_back([&](HWND dlg) {
                runningWhenClosed = gCurrentBatchExportWin->running;
                // Posted and not sent, so the dialog closes from its own loop once this action has
                // returned.
                PostMessageW(dlg, WM_CLOSE, 0, 0);
            });
        actAsUser(std::move(actions));
        // The menu's answer and the file dialog's are both queued now, because control does not
        // come back to the test until the modal dialog has ended.
        driver.answerMenu(c.command);
        if (c.destination.empty()) driver.answerCancel(ModalKind::saveFile);
        else driver.answerSavePath(base::utf8ToUtf16((dir / c.destination).string()));
        showExportMenuWin(window, POINT{10, 10});
        // The chosen menu entry arrives as a WM_COMMAND message. It is passed to layoutCommandWin
        // here, which runs the dialog's modal loop within this pump.
        driver.pumpUntilIdle(100000, [](const MSG& msg) {
            if (msg.message != WM_COMMAND) return false;
            EXPECT_TRUE(layoutCommandWin(msg.hwnd, msg.wParam, msg.lParam)) << LOWORD(msg.wParam);
            return true;
        });
        driver.backend().setIdleAction({});
        // A quit code would mean that the loop ran out of user actions and had to be stopped by
        // actAsUser.
        EXPECT_FALSE(driver.quitCode()) << "the dialog ended by itself";
        EXPECT_EQ(title, text(c.title));
        EXPECT_EQ(gCurrentBatchExportWin, nullptr);
        EXPECT_TRUE(IsWindowEnabled(window)) << "the owner is enabled again";
        EXPECT_EQ(gCurLayout.get(), 2);
        if (c.destination.empty()) EXPECT_FALSE(runningWhenClosed);
        else EXPECT_TRUE(std::filesystem::exists(dir / c.destination)) << c.destination;
    }
    const std::vector<ModalRecord> saves = requestsOf(ModalKind::saveFile);
    // One save dialog for each case. PNG asks for a file as well and not for a folder, because
    // just the current layout is checked.
    ASSERT_EQ(saves.size(), 5u);
    EXPECT_EQ(saves[1].request.defaultExt, u"ai");
    EXPECT_EQ(saves[1].request.filters[0], u"Illustrator Document (*.ai)");
    EXPECT_EQ(saves[2].request.initialName, u"layout.png") << "the current layout has no name";
    EXPECT_EQ(saves[3].request.filters[0], u"PowerPoint Presentation (*.pptx)");
    const std::shared_ptr<PDFDocument2> pdf = readPdf(dir / "menu.pdf");
    ASSERT_TRUE(pdf);
    // The menu opens the dialog with the current layout checked, so the PDF has one page and the
    // PPTX one slide.
    EXPECT_EQ(pdf->pages().size(), 1u) << "the current layout alone";
    const std::optional<std::string> pptx = base::readFile(dir / "menu.pptx");
    ASSERT_TRUE(pptx);
    const std::vector<uint8_t> package(pptx->begin(), pptx->end());
    EXPECT_TRUE(zipEntryBytes(package, "ppt/slides/slide1.xml"));
    EXPECT_FALSE(zipEntryBytes(package, "ppt/slides/slide2.xml"));
}

// What a person finds in the folder after each kind of batch: one file of the
// chosen name for PDF, Illustrator and PPTX, proposed as the workspace's name
// with the kind's extension; one file per layout for PNG. The next export
// dialog starts in the folder the last export went to.
TEST_F(BatchExportTest, EachBatchKindLeavesItsNamedFilesInTheChosenFolder) {
    // The remembered export folder lives in this test's own settings.
    struct OwnSettings {
        // Empty when the variable was not set, so that the destructor removes it again and does
        // not leave it set to an empty text.
        std::optional<std::string> before;
        explicit OwnSettings(const std::filesystem::path& folder) {
            // Copied into a string, because the pointer from getenv may not survive the setenv
            // that follows.
            if (const char* value = std::getenv("XDG_DATA_HOME")) before = value;
            ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        }
        // Runs on every way out of the test, including a failed ASSERT, so later tests get the
        // environment they expect.
        ~OwnSettings() {
            if (before)
                ::setenv("XDG_DATA_HOME", before->c_str(), 1);
            else
                ::unsetenv("XDG_DATA_HOME");
        }
    } settings(dir / "user");
    openNamedPages({"First", "Second"});
    // The proposed name is the file name of this path without its folder and extension.
    gRiduPath = (dir / "Run 3.orv").string();
    const std::string base = defaultSaveFileNameWin();
    ASSERT_EQ(base, "Run 3");
    struct Case {
        BatchExportFormatWin format;
        const char* ext;
        std::string answer;  // the file the dialog answers, in the folder
        std::vector<std::string> files;
    };
    // "typed" has no extension and gets the one of its kind, while "slides.PPTX" is kept as it is,
    // so the extension is compared without regard to case. The PNG row has no answer of its own,
    // as a folder is chosen there.
    const Case cases[] = {
        {BatchExportFormatWin::pdf, "pdf", "chosen.pdf", {"chosen.pdf"}},
        {BatchExportFormatWin::pdf, "pdf", "typed", {"typed.pdf"}},
        {BatchExportFormatWin::ai, "ai", "Run 3.ai", {"Run 3.ai"}},
        {BatchExportFormatWin::pptx, "pptx", "slides.PPTX", {"slides.PPTX"}},
        {BatchExportFormatWin::png, "png", "", {"First_144dpi.png", "Second_144dpi.png"}},
    };
    int round = 0;
    // Empty in the first round, where no start folder is expected because the settings folder is
    // the test's own.
    std::filesystem::path previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.answer);
        const std::filesystem::path folder = dir / ("out" + std::to_string(round++));
        std::filesystem::create_directories(folder);
        const HWND dlg = openBatchExportDialogWin(window, c.format);
        ASSERT_TRUE(dlg);
        // Layout 0 is already checked as the current one.
        click(item(dlg, kBatchExportCheckboxBaseWin + 1));  // both layouts
        // Cleared for each case, so that the one save request found below belongs to this round.
        driver.backend().clearRecords();
        if (c.format == BatchExportFormatWin::png)
            driver.answerFolder(base::utf8ToUtf16(folder.string()));
        else
            driver.answerSavePath(base::utf8ToUtf16((folder / c.answer).string()));
        click(item(dlg, kBatchExportStartIdWin));
        runToEnd();
        EXPECT_EQ(gCurrentBatchExportWin, nullptr) << "the dialog closes after writing";
        if (IsWindow(dlg)) SendMessageW(dlg, WM_CLOSE, 0, 0);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // Compares the full content of a fresh folder, so a leftover temporary file or a second
        // copy would show.
        EXPECT_EQ(names, c.files);
        const std::vector<ModalRecord> saves = requestsOf(ModalKind::saveFile);
        if (c.format != BatchExportFormatWin::png) {
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(saves[0].request.initialName, base::utf8ToUtf16(base + "." + c.ext));
            // The folder of the previous export, while there was one.
            EXPECT_EQ(saves[0].request.initialDir, base::utf8ToUtf16(previous.string()));
        }
        // Updated after the check, so the next round compares with the folder of this one.
        previous = folder;
    }
}

}  // namespace
