// PDF and Illustrator export of layouts and of the selection: pages read
// back with the program's own PDF reader (one per layout, the paper's media
// box, plots, shapes and text on them, a plot without its sample left out),
// the layout that was active before active again, the Illustrator file as
// the PDF's bytes under ".ai", the selection's page of its bounds, the export
// menu's greyed and checked items and the routing of its choices through
// the layout window's commands, and the messages for nothing to export and
// for a file that cannot be written.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using platform::MenuItemRecord;
using platform::ModalKind;
using platform::ModalRecord;

// Runs the PDF, Illustrator, PNG and menu exports headless and checks what comes out: PDF bytes
// parsed again into pages, files on disk, or the dialogs and menus that the driver recorded. The
// document under test lives in the globals gLayoutDoc and gCurLayout, which the exporters read, so
// openLayouts sets both together. Answers to menus and dialogs have to be queued on the driver
// before the call that opens them. A menu choice comes back as a WM_COMMAND message and takes
// effect once pumpCommands has passed it to the layout window's handler.
Annotation redBox(std::string id, double x, double y, double w, double h) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, w, h);
    a.fillColor = "#ff0000";
    a.color = "#ff0000";
    return a;
}

class LayoutExportTest : public LayoutTileTest {
protected:
    // The export settings are globals that the tests change, so they are set afresh here. The menu
    // test relies on these values for its first check marks: 300 is the fourth point-cloud entry
    // and 144 the second PNG entry.
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
        exportAxisTicksAsText = true;
        exportGatesAsShapes = true;
        exportPointCloudDpi = 300;
        exportPngDpi = 144;
    }

    // A page with a plot of a.fcs, a red box and a text.
    static Layout samplePage(const std::string& suffix = "") {
        // The suffix keeps the ids apart when several sample pages share one document. The plot
        // covers x 50 to 270, well left of the box and the text at 400, so the objects do not
        // overlap.
        PlotItem plot = plotOf("p" + suffix, "a.fcs", 50, 60);
        plot.w = 220;
        plot.h = 230;
        Layout page = layoutdoc_test::page({redBox("r" + suffix, 400, 100, 60, 40),
                                            layoutdoc_test::label("t" + suffix, 400, 300)},
                                           {plot});
        // Paper is written as width x height in design pixels; in the PDF it becomes points at
        // 0.75 each, so 794x1123 turns into 595.5 by 842.25.
        page.paper = "794x1123";
        return page;
    }

    // The current index is stored twice, in the document and in gCurLayout, and the two must agree
    // for an ordinary export. The returned pointer shares the document with gLayoutDoc, so a
    // selection set through it is seen by the exporters.
    std::shared_ptr<LayoutDoc> openLayouts(std::vector<Layout> layouts, int64_t current = 0) {
        auto doc = std::make_shared<LayoutDoc>(std::move(layouts), current);
        gLayoutDoc = doc;
        gCurLayout = current;
        return doc;
    }

    // Callers assert the result before using it, since bytes that do not parse give no document to
    // read from.
    static std::shared_ptr<PDFDocument2> read(const std::vector<uint8_t>& bytes) {
        return PDFDocument2::create(PDFBytes(bytes));
    }

    // The contents are copied into a string because the view points into a temporary that ends
    // with this statement. A page index past the end throws from at().
    static std::string contentOf(const PDFDocument2& doc, size_t page) {
        return std::string(doc.pageContents(doc.pages().at(page)).view());
    }

    // The number of images the page names.
    static size_t imagesOn(const PDFDocument2& doc, size_t page) {
        // Both the page's resources and the XObject entry may be indirect references, so each is
        // resolved before its type is tested. A missing one counts as no images. The count is of
        // names in the dictionary, so an image drawn twice under one name counts once.
        const PDFObj resources = doc.resolve(doc.pages().at(page).get("Resources"));
        if (!resources.isDict()) return 0;
        const PDFObj images = doc.resolve(resources.asDict()->get("XObject"));
        return images.isDict() ? images.asDict()->size() : 0;
    }

    // The driver's record grows for the whole test, so the result holds earlier dialogs too,
    // oldest first. Tests therefore compare counts or take back() for the latest. The records are
    // copies and do not change when more dialogs open.
    std::vector<ModalRecord> requestsOf(ModalKind kind) const {
        std::vector<ModalRecord> out;
        for (const ModalRecord& r : driver.requests())
            if (r.request.kind == kind) out.push_back(r);
        return out;
    }

    // Shows the export menu, answers it with the command (and a save dialog
    // it opens with the path) and lets the layout window route what arrives,
    // as its command handler does.
    void choose(int command, const std::optional<std::filesystem::path>& savePath = std::nullopt) {
        // Both answers are queued first: the menu takes its answer inside showExportMenuWin, while
        // the save dialog opens later, when pumpCommands delivers the command.
        driver.answerMenu(command);
        if (savePath) driver.answerSavePath(base::utf8ToUtf16(savePath->string()));
        showExportMenuWin(window, POINT{10, 10});
        pumpCommands();
    }

    // Commands that arrive at the layout window go through its command
    // handler, as the window procedure passes them.
    void pumpCommands() {
        driver.pumpUntilIdle(100000, [](const MSG& msg) {
            // Returning false leaves other messages to the pump's own handling; returning true
            // marks the command as dealt with here. An id that the layout window's handler does
            // not accept fails the test and prints that id.
            if (msg.message != WM_COMMAND) return false;
            EXPECT_TRUE(layoutCommandWin(msg.hwnd, msg.wParam, msg.lParam)) << LOWORD(msg.wParam);
            return true;
        });
    }

    // The items of the export menu as it opens now.
    std::vector<MenuItemRecord> menuItems() {
        // Counting the menus before and after proves that a new one opened. Without that check,
        // back() could hand out an older menu's items and the test would pass on stale data.
        const size_t before = requestsOf(ModalKind::menu).size();
        driver.answerCancel(ModalKind::menu);
        showExportMenuWin(window, POINT{10, 10});
        const std::vector<ModalRecord> menus = requestsOf(ModalKind::menu);
        EXPECT_EQ(menus.size(), before + 1);
        return menus.empty() ? std::vector<MenuItemRecord>{} : menus.back().request.items;
    }

    static std::optional<std::string> fileText(const std::filesystem::path& path) { return base::readFile(path); }
};

TEST_F(LayoutExportTest, ALayoutIsOnePageOfItsPaperWithItsPlotShapeAndText) {
    openLayouts({samplePage()});
    const std::optional<std::vector<uint8_t>> bytes = buildPdfPackageWin({0});
    ASSERT_TRUE(bytes);
    const std::shared_ptr<PDFDocument2> pdf = read(*bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages().size(), 1u);
    const PDFPageBox box = pdf->pageBox(pdf->pages()[0]);
    EXPECT_DOUBLE_EQ(box.width, 595.5);
    EXPECT_DOUBLE_EQ(box.height, 842.25);

    const std::string content = contentOf(*pdf, 0);
    // A search with rfind at position 0 matches at the very start or not at all, so this checks
    // the prefix. The matrix scales design pixels to points, which lets the drawing that follows
    // keep layout units.
    EXPECT_EQ(content.rfind("0.75 0 0 0.75 0 0 cm\n", 0), 0u) << content.substr(0, 80);
    EXPECT_NE(content.find("1 0 0 rg\n"), std::string::npos) << "the red box";
    EXPECT_NE(content.find("BT\n"), std::string::npos) << "the text and the tick labels";
    EXPECT_NE(content.find(" Do"), std::string::npos) << "the plot's dots as an image";
    EXPECT_GE(imagesOn(*pdf, 0), 1u);
    EXPECT_TRUE(gItemPlotCache->contains("p")) << "the plot was rendered for the export";

    // Without its sample the plot draws nothing, not even its frame, while
    // the other objects stay.
    PlotItem missing = plotOf("m", "gone.fcs", 50, 60);
    // This page has no text object on purpose: a BT found in its content could come only from the
    // plot's tick labels, and an image only from its dots.
    Layout orphan = layoutdoc_test::page({redBox("r", 400, 100, 60, 40)}, {missing});
    orphan.paper = "794x1123";
    openLayouts({orphan});
    const std::optional<std::vector<uint8_t>> orphanBytes = buildPdfPackageWin({0});
    ASSERT_TRUE(orphanBytes);
    const std::shared_ptr<PDFDocument2> orphanPdf = read(*orphanBytes);
    ASSERT_TRUE(orphanPdf);
    const std::string orphanContent = contentOf(*orphanPdf, 0);
    EXPECT_NE(orphanContent.find("1 0 0 rg\n"), std::string::npos);
    EXPECT_EQ(orphanContent.find(" Do"), std::string::npos);
    EXPECT_EQ(orphanContent.find("BT\n"), std::string::npos);
    EXPECT_EQ(imagesOn(*orphanPdf, 0), 0u);
}

TEST_F(LayoutExportTest, AllLayoutsArePagesInOrderAndTheActiveLayoutComesBack) {
    Layout landscape = samplePage("2");
    landscape.paper = "1123x794";
    Layout empty = layoutdoc_test::page({});
    empty.paper = "500x400";
    // The active layout is the third, index 2, while the export has to go through all three. The
    // active index is checked afterwards both in gCurLayout and in the document.
    auto doc = openLayouts({samplePage("1"), landscape, empty}, 2);

    const std::optional<std::vector<uint8_t>> bytes = buildPdfPackageWin({0, 1, 2});
    ASSERT_TRUE(bytes);
    const std::shared_ptr<PDFDocument2> pdf = read(*bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages().size(), 3u);
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[1]).width, 842.25);
    EXPECT_DOUBLE_EQ(pdf->pageBox(pdf->pages()[1]).height, 595.5);
    EXPECT_EQ(imagesOn(*pdf, 2), 0u) << "the empty layout is a white page";
    EXPECT_EQ(gCurLayout.get(), 2);
    EXPECT_EQ(doc->currentLayout().id, doc->layouts()[2].id);

    // Invalid indices are dropped, duplicates kept; none valid gives nothing.
    const std::optional<std::vector<uint8_t>> picked = buildPdfPackageWin({-1, 1, 7, 1});
    ASSERT_TRUE(picked);
    const std::shared_ptr<PDFDocument2> pickedPdf = read(*picked);
    ASSERT_TRUE(pickedPdf);
    // Of -1, 1, 7 and 1, the two valid entries both name the landscape layout, which gives two
    // pages from one layout.
    EXPECT_EQ(pickedPdf->pages().size(), 2u);
    // With three layouts, index 3 is the first one past the end. No page is left, so the result is
    // empty rather than a PDF without pages.
    EXPECT_FALSE(buildPdfPackageWin({3, -2}));
    EXPECT_FALSE(buildPdfPackageWin({}));
    gLayoutDoc = nullptr;
    EXPECT_FALSE(buildPdfPackageWin({0}));
}

TEST_F(LayoutExportTest, IllustratorSavesThePdfBytesUnderAi) {
    openLayouts({samplePage()});
    const std::filesystem::path pdfPath = dir.path() / "out.pdf";
    const std::filesystem::path aiPath = dir.path() / "out.ai";
    // One answer is queued for each export, directly before it, so the first path goes to the PDF
    // and the second to the Illustrator file. Passing false exports the current layout.
    driver.answerSavePath(base::utf8ToUtf16(pdfPath.string()));
    exportPDFWin(window, false);
    driver.answerSavePath(base::utf8ToUtf16(aiPath.string()));
    exportIllustratorWin(window, false);

    const std::vector<ModalRecord> dialogs = requestsOf(ModalKind::saveFile);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].request.initialName, u"layout.pdf");
    EXPECT_EQ(dialogs[0].request.defaultExt, u"pdf");
    // The filters are a flat list of pairs, a label followed by its pattern, so their order
    // matters as much as their text.
    EXPECT_EQ(dialogs[0].request.filters,
              (std::vector<std::u16string>{u"PDF Document (*.pdf)", u"*.pdf", u"All Files (*.*)", u"*.*"}));
    EXPECT_EQ(dialogs[1].request.initialName, u"layout.ai");
    EXPECT_EQ(dialogs[1].request.defaultExt, u"ai");
    EXPECT_EQ(dialogs[1].request.filters, (std::vector<std::u16string>{u"Illustrator Document (*.ai)", u"*.ai",
                                                                       u"All Files (*.*)", u"*.*"}));

    const std::optional<std::string> pdf = fileText(pdfPath);
    const std::optional<std::string> ai = fileText(aiPath);
    ASSERT_TRUE(pdf);
    ASSERT_TRUE(ai);
    EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
    EXPECT_EQ(*ai, *pdf);
    const std::optional<std::vector<uint8_t>> built = buildPdfPackageWin({0});
    ASSERT_TRUE(built);
    // Building the layout again must give the same bytes as the saved file. Anything that differs
    // between runs, such as a time stamp or a random id in the PDF, would break this and the
    // comparison of the two files above.
    EXPECT_EQ(*pdf, std::string(built->begin(), built->end()));
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty()) << "a written file is not announced";
}

TEST_F(LayoutExportTest, NothingToExportWarnsAndAFailedWriteIsTold) {
    gCurLayout = 5;  // past the layouts: nothing to export
    // The document itself has a valid current layout, 0, so the warning shows that the export goes
    // by gCurLayout. It also comes before the save dialog, which is never opened.
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{samplePage()}, 0);
    exportIllustratorWin(window, false);
    std::vector<ModalRecord> boxes = requestsOf(ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, base::utf8ToUtf16("エクスポートできる内容がありません"));
    EXPECT_EQ(boxes[0].request.caption, u"Illustrator書き出し");
    EXPECT_EQ(boxes[0].request.type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(requestsOf(ModalKind::saveFile).empty());

    // A folder that does not exist cannot take the file.
    gCurLayout = 0;
    // The save dialog accepts this path, so the failure happens at the write, after the user's
    // choice, and has to be reported by a message of its own.
    const std::filesystem::path bad = dir.path() / "no such folder" / "out.pdf";
    driver.answerSavePath(base::utf8ToUtf16(bad.string()));
    exportPDFWin(window, true);
    EXPECT_FALSE(std::filesystem::exists(bad));
    boxes = requestsOf(ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].request.text, base::utf8ToUtf16("ファイルを書き込めませんでした。"));
    EXPECT_EQ(boxes[1].request.caption, u"PDF書き出し");
    EXPECT_EQ(boxes[1].request.type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));

    // Without a layout document nothing is asked at all.
    gLayoutDoc = nullptr;
    exportPDFWin(window, false);
    // The three requests are the warning, the save dialog and the write error from the steps
    // above; the call without a document adds none.
    EXPECT_EQ(driver.requests().size(), 3u);
}

TEST_F(LayoutExportTest, TheSelectionPdfIsOnePageOfTheSelectionsBounds) {
    // No layout document has been opened by this test yet, so there is no selection to export and
    // the result is empty.
    EXPECT_FALSE(buildSelectionPDFWin());
    Annotation image = shell_test::redImage("i", 10, 20);
    image.w = 100.2;
    image.h = 50;
    // The image spans x 10 to 110.2 and y 20 to 70, and the other box lies wholly inside that
    // area. It would show up in the page if the export took everything within the bounds instead
    // of the selected ids.
    Layout page = layoutdoc_test::page({image, redBox("other", 30, 30, 5, 5)});
    page.paper = "500x400";
    auto doc = openLayouts({page});
    EXPECT_FALSE(buildSelectionPDFWin()) << "nothing selected";
    doc->setSelection({"i"}, false);

    const std::optional<std::vector<uint8_t>> bytes = buildSelectionPDFWin();
    ASSERT_TRUE(bytes);
    const std::shared_ptr<PDFDocument2> pdf = read(*bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages().size(), 1u);
    const PDFPageBox box = pdf->pageBox(pdf->pages()[0]);
    // The width of 100.2 is rounded up to 101 whole design pixels, and 101 times 0.75 is 75.75
    // points. The height of 50 is whole already and gives 37.5.
    EXPECT_DOUBLE_EQ(box.width, 75.75);
    EXPECT_DOUBLE_EQ(box.height, 37.5);
    const std::string content = contentOf(*pdf, 0);
    EXPECT_EQ(content.rfind("0.75 0 0 0.75 0 0 cm\n", 0), 0u);
    EXPECT_EQ(imagesOn(*pdf, 0), 1u);
    // The image keeps its exact width of 100.2 although the page is 101 wide. Its offset is 0 0
    // rather than its layout position of 10, 20, because drawing is relative to the bounds.
    EXPECT_NE(content.find("q\n100.2 0 0 50 0 0 cm\n/Im1 Do\nQ\n"), std::string::npos)
        << "the image fills the page from its corner: " << content;
    EXPECT_EQ(content.find("1 0 0 rg\n"), std::string::npos) << "the unselected box inside the bounds is left off";
    EXPECT_EQ(gCurLayout.get(), 0);

    // The object menu saves the same bytes.
    const std::filesystem::path saved = dir.path() / "selected.pdf";
    driver.answerSavePath(base::utf8ToUtf16(saved.string()));
    // The selection has not changed since the bytes were built, so the file the menu choice writes
    // can be compared with them byte for byte.
    applyObjectMenuChoiceWin(28);
    const std::vector<ModalRecord> dialogs = requestsOf(ModalKind::saveFile);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].request.initialName, u"selected_objects.pdf");
    EXPECT_EQ(fileText(saved), std::string(bytes->begin(), bytes->end()));

    // The plot of a selection sits at the page origin: its frame starts at
    // the bounds' left and top, not at its place on the layout.
    PlotItem plot = plotOf("p", "a.fcs", 300, 200);
    plot.w = 220;
    plot.h = 230;
    doc = openLayouts({layoutdoc_test::page({}, {plot})});
    doc->setSelection({"p"}, false);
    // This gives the page's measures without building a PDF: width and height in design pixels,
    // mediaWidth and mediaHeight in points. The first pair bounds the dots below, the second is
    // compared with the page box.
    const std::optional<SelectionPdfPageWin> plotPage = selectionPdfPageWin();
    ASSERT_TRUE(plotPage);
    const std::optional<std::vector<uint8_t>> plotBytes = buildSelectionPDFWin();
    ASSERT_TRUE(plotBytes);
    const std::shared_ptr<PDFDocument2> plotPdf = read(*plotBytes);
    ASSERT_TRUE(plotPdf);
    const PDFPageBox plotBox = plotPdf->pageBox(plotPdf->pages()[0]);
    EXPECT_DOUBLE_EQ(plotBox.width, plotPage->mediaWidth());
    EXPECT_DOUBLE_EQ(plotBox.height, plotPage->mediaHeight());
    EXPECT_EQ(imagesOn(*plotPdf, 0), 1u);
    // The dots lie inside the page, drawn relative to the bounds' corner.
    const std::string plotContent = contentOf(*plotPdf, 0);
    // The plot's image is written on one line with spaces, unlike the picture object above with
    // its line breaks. Searching for the end of the operator first and then back to the nearest "q
    // " finds the matrix that belongs to this image.
    const size_t placed = plotContent.find(" cm /Im1 Do Q");
    ASSERT_NE(placed, std::string::npos);
    const size_t start = plotContent.rfind("q ", placed);
    ASSERT_NE(start, std::string::npos);
    double w = 0, b = 0, c = 0, h = 0, x = 0, y = 0;
    // The six numbers are a PDF matrix: width, two skew terms, height, then the x and y offset.
    // They stand inside the 0.75 scale, so they are design pixels and are compared with the page's
    // width and height, not with its media size.
    ASSERT_EQ(std::sscanf(plotContent.c_str() + start, "q %lf %lf %lf %lf %lf %lf cm", &w, &b, &c, &h, &x, &y), 6);
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_LE(x + w, static_cast<double>(plotPage->width));
    EXPECT_LE(y + h, static_cast<double>(plotPage->height));
}

TEST_F(LayoutExportTest, TheMenuGreysTheCurrentLayoutsEntriesWhenItIsEmptyAndMarksTheSettings) {
    Layout objectsOnly = layoutdoc_test::page({redBox("r", 0, 0, 10, 10)});
    Layout plotsOnly = layoutdoc_test::page({}, {plotOf("p", "a.fcs", 0, 0)});
    Layout empty = layoutdoc_test::page({});
    struct Case {
        Layout layout;
        bool currentGreyed;
    };
    // A layout with objects alone or plots alone counts as having content; just the one with
    // neither greys its entries.
    for (const Case& c : {Case{objectsOnly, false}, Case{plotsOnly, false}, Case{empty, true}}) {
        openLayouts({c.layout});
        const std::vector<MenuItemRecord> items = menuItems();
        ASSERT_EQ(items.size(), 17u);
        std::vector<UINT> ids;
        for (const MenuItemRecord& item : items) ids.push_back(item.id);
        // An id of 0 marks an entry that is not a command itself: the separators at positions 7
        // and 12 and the two submenus at 15 and 16. The later checks address items by these
        // positions.
        EXPECT_EQ(ids, (std::vector<UINT>{5800, 5801, 5802, 5803, 5804, 5808, 5809, 0, 5805, 5806, 5807, 5812, 0,
                                          5810, 5811, 0, 0}));
        // Positions 1, 3 and 5 are commands 5801, 5803 and 5808, the entries for the current
        // layout. The rest, PNG export and settings included, stay usable even on an empty layout.
        for (const size_t current : {1, 3, 5}) EXPECT_EQ(items[current].grayed, c.currentGreyed) << current;
        for (const size_t other : {0, 2, 4, 6, 8, 9, 10, 11, 13, 14}) EXPECT_FALSE(items[other].grayed) << other;
        EXPECT_EQ(items[0].text, base::utf8ToUtf16("PNG書き出し…"));
        EXPECT_EQ(items[3].text, base::utf8ToUtf16("PDF書き出し（現在のレイアウト）…"));
        EXPECT_TRUE(items[7].separator);
        EXPECT_TRUE(items[12].separator);
    }

    // At start: both switches checked, 300 and 144 marked.
    std::vector<MenuItemRecord> items = menuItems();
    ASSERT_EQ(items.size(), 17u);
    EXPECT_TRUE(items[13].checked);
    EXPECT_TRUE(items[14].checked);
    ASSERT_TRUE(items[15].isSubmenu);
    EXPECT_EQ(items[15].text, base::utf8ToUtf16("PDFの点群解像度"));
    const std::vector<MenuItemRecord>& clouds = items[15].submenu;
    ASSERT_EQ(clouds.size(), 5u);
    EXPECT_EQ(clouds[1].text, u"144 dpi");
    EXPECT_EQ(clouds[4].id, 5824u);
    // The ids run on from 5820 in list order, so the last of the five is 5824 and the marked 300
    // dpi stands at index 3. The loop also proves that no second entry is marked.
    for (size_t i = 0; i < clouds.size(); ++i) EXPECT_EQ(clouds[i].checked, i == 3) << i;
    ASSERT_TRUE(items[16].isSubmenu);
    EXPECT_EQ(items[16].text, base::utf8ToUtf16("PNGの解像度"));
    const std::vector<MenuItemRecord>& pngs = items[16].submenu;
    ASSERT_EQ(pngs.size(), 4u);
    EXPECT_EQ(pngs[3].id, 5833u);
    for (size_t i = 0; i < pngs.size(); ++i) EXPECT_EQ(pngs[i].checked, i == 1) << i;

    // Choices move the marks on the next opening.
    choose(5810);
    choose(5824);
    choose(5830);
    items = menuItems();
    EXPECT_FALSE(items[13].checked);
    EXPECT_TRUE(items[14].checked);
    EXPECT_TRUE(items[15].submenu[4].checked);
    EXPECT_FALSE(items[15].submenu[3].checked);
    EXPECT_TRUE(items[16].submenu[0].checked);

    // The toolbar's export button opens it over the layout window.
    size_t menus = requestsOf(ModalKind::menu).size();
    EXPECT_TRUE(layoutToolbarCommandWin("ltb:export"));
    ASSERT_EQ(requestsOf(ModalKind::menu).size(), menus + 1);
    EXPECT_EQ(requestsOf(ModalKind::menu).back().request.owner, window);
    EXPECT_EQ(requestsOf(ModalKind::menu).back().request.items.size(), 17u);

    // Without a window or a layout document no menu opens.
    menus = requestsOf(ModalKind::menu).size();
    showExportMenuWin(nullptr, POINT{0, 0});
    gLayoutDoc = nullptr;
    showExportMenuWin(window, POINT{0, 0});
    EXPECT_EQ(requestsOf(ModalKind::menu).size(), menus);
}

TEST_F(LayoutExportTest, ChoicesSetTheSettingsAndIgnoreWhatIsPastTheirLists) {
    openLayouts({samplePage()});
    // A choice is the command id less 5800, so 11 stands for 5811. Choosing a switch turns it
    // over, and two calls bring it back to where it began.
    runExportMenuChoiceWin(11);
    EXPECT_FALSE(exportGatesAsShapes);
    runExportMenuChoiceWin(11);
    EXPECT_TRUE(exportGatesAsShapes);
    runExportMenuChoiceWin(10);
    EXPECT_FALSE(exportAxisTicksAsText);
    EXPECT_TRUE(exportGatesAsShapes);

    // Clearing the value first means that the 144 below can come only from the choice: 5821 is
    // choice 21, index 1 in the list that starts at 20.
    exportPointCloudDpi.reset();
    PostMessageW(window, WM_COMMAND, 5821, 0);
    pumpCommands();
    EXPECT_EQ(exportPointCloudDpi, 144.0) << "5821: the second point-cloud resolution";
    // Choice 25 would be index 5 in a list of five, one past its end, and changes nothing.
    runExportMenuChoiceWin(25);
    EXPECT_EQ(exportPointCloudDpi, 144.0);
    runExportMenuChoiceWin(33);
    EXPECT_EQ(exportPngDpi, 600.0);
    // Choice 35 would be index 5 in the PNG list of four. The handler must still accept the
    // command, since pumpCommands expects that of whatever arrives.
    PostMessageW(window, WM_COMMAND, 5835, 0);
    pumpCommands();
    EXPECT_EQ(exportPngDpi, 600.0) << "5835 is past the PNG list";
    runExportMenuChoiceWin(79);
    runExportMenuChoiceWin(-1);
    EXPECT_EQ(exportPngDpi, 600.0);
    EXPECT_EQ(exportPointCloudDpi, 144.0);
    EXPECT_TRUE(driver.requests().empty());

    // Without a layout window nothing happens.
    gLayoutHwnd = nullptr;
    // The switch stays on although a document is open, so the window handle alone decides here. It
    // is put back afterwards for the code that runs after the test body.
    runExportMenuChoiceWin(11);
    EXPECT_TRUE(exportGatesAsShapes);
    gLayoutHwnd = window;
}

TEST_F(LayoutExportTest, EachExportChoiceOpensItsDialogAndCancelWritesNothing) {
    openLayouts({samplePage("1"), samplePage("2")});
    // The PNG export draws the sheet as the layout window shows it.
    rebuildLayoutTilesFromDoc(true);
    buildPaperTile();
    struct Case {
        int command;
        std::u16string initialName;
        size_t pages;
    };
    // A page count of 0 marks the PNG export, whose file is not parsed as a PDF. The others give
    // one page for the current layout and two for all layouts.
    for (const Case& c : {Case{5803, u"layout.pdf", 1}, Case{5804, u"layout.pdf", 2}, Case{5808, u"layout.ai", 1},
                          Case{5809, u"layout.ai", 2}, Case{5800, u"layout.png", 0}}) {
        SCOPED_TRACE(c.command);
        const std::filesystem::path path = dir.path() / ("out" + std::to_string(c.command));
        choose(c.command, path);
        const std::vector<ModalRecord> dialogs = requestsOf(ModalKind::saveFile);
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back().request.initialName, c.initialName);
        EXPECT_EQ(dialogs.back().request.owner, window);
        std::filesystem::path written = path;
        // The path given has no extension, and the file may be written under that name or with the
        // dialog's default extension added, so the test looks for the plain name first.
        if (!std::filesystem::exists(written)) written = path.string() + "." + base::utf16ToUtf8(dialogs.back().request.defaultExt);
        const std::optional<std::string> bytes = fileText(written);
        ASSERT_TRUE(bytes) << written;
        if (c.pages == 0) continue;
        const std::shared_ptr<PDFDocument2> pdf =
            PDFDocument2::create(PDFBytes::copyOf(std::string_view(*bytes)));
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->pages().size(), c.pages);
    }

    // The PPTX and batch entries open their own exports, tested with them.

    // A cancelled dialog writes nothing.
    const size_t files = static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()));
    driver.answerMenu(5804);
    driver.answerCancel(ModalKind::saveFile);
    showExportMenuWin(window, POINT{10, 10});
    pumpCommands();
    // Five dialogs came from the cases above and the sixth is the cancelled one, which shows that
    // the dialog did open before nothing was written.
    EXPECT_EQ(requestsOf(ModalKind::saveFile).size(), 6u);
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator())),
              files);
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty());
}

}  // namespace
