// The shared menu command handler: which identifiers it takes, the Window
// menu's document entries, edit commands shared between the text editor,
// the layout and the workspace, New, Quit, Undo and Redo, and placing files
// on the page through the open dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"

namespace {

using platform::ModalKind;

Annotation box(std::string id, double x, double y) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = 30;
    a.h = 20;
    return a;
}

std::string pngOf(int64_t w, int64_t h) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 90);
    const auto png = PNGEncoder::encodeRGBA(rgba, w, h);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// One letter-sized page with a filled rectangle.
std::string onePagePdf() {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 612 792] /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", "0 0 1 rg 10 10 50 40 re f\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// Window sets whose layout windows are windows of their own, so that a
// command's window tells the layout from the workspace.
class MenuCommandsTest : public shell_test::WithA4Sheet {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"menucommands"};
    HWND layout = nullptr, canvas = nullptr;

    void SetUp() override {
        WithA4Sheet::SetUp();
        ASSERT_TRUE(dir.ok());
        ::setenv("XDG_DATA_HOME", (dir.path() / "user").c_str(), 1);
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gHeadlessMode = true;
        ASSERT_TRUE(shell_test::openWindowSet(driver, false, 1200, 900));
        layout = gLayoutHwnd;
        canvas = gWsHwnd;
        driver.pumpUntilIdle();
    }
    void TearDown() override {
        if (const HWND about = aboutDialogWin(); about && IsWindow(about)) DestroyWindow(about);
        for (auto& [id, doc] : std::map(gDocuments))
            if (IsWindow(doc->gWsFrameHwnd)) DestroyWindow(doc->gWsFrameHwnd);
        driver.pumpUntilIdle();
        gSingleWindowMode = true;
        gHeadlessMode = false;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        ::unsetenv("XDG_DATA_HOME");
        WithA4Sheet::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes).string(); }
    static std::vector<Annotation> objects() {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        if (!doc) return {};
        const auto& list = doc->activePage().annotsList();
        return std::vector<Annotation>(list.begin(), list.end());
    }
};

TEST_F(MenuCommandsTest, TheRangesItTakesAndTheOnesItLeavesToDefaultProcessing) {
    gPendingRecentFilesMenu = std::nullopt;
    const bool singleWindow = gSingleWindowMode;
    const struct {
        int id;
        bool handled;
    } cases[] = {{4999, false}, {6499, false}, {6500, false}, {6515, false}, {6516, false}, {7010, true},
                 {7019, true},  {7031, true},  {7039, true},  {7040, true},  {7059, true},  {7399, true},
                 {9000, true}};
    for (const auto& c : cases) EXPECT_EQ(handleMenuCommandWin(c.id, layout), c.handled) << c.id;
    EXPECT_EQ(gSingleWindowMode, singleWindow) << "the retired window switch does nothing";

    gPendingRecentFilesMenu = std::vector<std::string>{};
    EXPECT_FALSE(handleMenuCommandWin(6500, nullptr)) << "a recent file needs a window";
    EXPECT_TRUE(handleMenuCommandWin(6500, layout)) << "the clearing entry of an empty list";
    EXPECT_FALSE(gPendingRecentFilesMenu->has_value()) << "consumed";

    EXPECT_TRUE(handleMenuCommandWin(7400, layout));
    EXPECT_TRUE(aboutDialogWin());
}

TEST_F(MenuCommandsTest, ClosingThePlotWithoutPanelsChangesNothing) {
    ASSERT_TRUE(gGraphPanels->empty());
    EXPECT_TRUE(handleMenuCommandWin(7007, canvas));
    EXPECT_TRUE(gGraphPanels->empty());
}

TEST_F(MenuCommandsTest, AWindowMenuEntryMakesItsDocumentCurrentAndRestoresItsFrame) {
    const int64_t first = *gActiveDocumentId;
    const HWND firstFrame = gWsFrameHwnd;
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    const int64_t second = *gActiveDocumentId;
    const HWND secondFrame = gWsFrameHwnd;
    ShowWindow(secondFrame, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(secondFrame));
    gWindowMenuDocIds = {first, second};

    activateDocumentForHwndWin(first);
    EXPECT_TRUE(handleMenuCommandWin(7060, layout));
    EXPECT_EQ(gActiveDocumentId, first);
    EXPECT_EQ(GetForegroundWindow(), firstFrame);

    EXPECT_TRUE(handleMenuCommandWin(7061, layout));
    EXPECT_EQ(gActiveDocumentId, second);
    EXPECT_FALSE(IsIconic(secondFrame));
    EXPECT_EQ(GetForegroundWindow(), secondFrame);

    EXPECT_TRUE(handleMenuCommandWin(7062, layout)) << "no third entry: handled, nothing happens";
    EXPECT_EQ(gActiveDocumentId, second);
}

TEST_F(MenuCommandsTest, EditCommandsGoToTheEditorFirstAndReachTheLayoutOnlyThroughIt) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({box("a", 100, 100), box("b", 300, 100)}, {});

    // The open text editor takes select-all; the page is left alone.
    const HWND editor = CreateWindowExW(0, u"EDIT", u"hello", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, layout, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(editor);
    gTextEditHwnd = editor;
    EXPECT_TRUE(handleMenuCommandWin(7027, layout));
    DWORD from = 9, to = 0;
    SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
    EXPECT_TRUE(doc->selectedIds().empty());
    EXPECT_TRUE(handleMenuCommandWin(7026, layout));
    EXPECT_EQ(objects().size(), 2u) << "no duplicate while the editor is open";
    gTextEditHwnd = nullptr;
    DestroyWindow(editor);

    // From the workspace window the layout commands do nothing.
    for (const int id : {7027, 7026, 7024}) EXPECT_TRUE(handleMenuCommandWin(id, canvas)) << id;
    EXPECT_TRUE(doc->selectedIds().empty());
    EXPECT_EQ(objects().size(), 2u);

    EXPECT_TRUE(handleMenuCommandWin(7024, layout));
    EXPECT_EQ(objects().size(), 2u) << "cutting an empty selection does nothing";
    EXPECT_TRUE(handleMenuCommandWin(7027, layout));
    EXPECT_EQ(doc->selectedIds().size(), 2u);
    EXPECT_TRUE(handleMenuCommandWin(7026, layout));
    EXPECT_EQ(objects().size(), 4u);

    // Cut copies before it deletes, so paste brings the objects back.
    EXPECT_TRUE(handleMenuCommandWin(7027, layout));
    EXPECT_TRUE(handleMenuCommandWin(7024, layout));
    EXPECT_TRUE(objects().empty());
    EXPECT_TRUE(handleMenuCommandWin(7025, layout));
    EXPECT_EQ(objects().size(), 4u);
}

TEST_F(MenuCommandsTest, PrintAsksForAPrinterForEveryLayout) {
    shell_test::openPage({box("a", 100, 100)}, {});
    driver.answerCancel(platform::ModalKind::print);
    EXPECT_TRUE(handleMenuCommandWin(7008, layout));
    const auto rec = driver.requests();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].request.kind, platform::ModalKind::print);
}

TEST_F(MenuCommandsTest, UndoAndRedoActOnTheLayoutOnlyThroughItsWindow) {
    const std::shared_ptr<LayoutDoc> doc = shell_test::openPage({box("a", 100, 100)}, {"a"});
    doc->pushUndo();
    doc->deleteSelection();
    EXPECT_TRUE(handleMenuCommandWin(7020, canvas));
    EXPECT_TRUE(objects().empty()) << "the workspace has nothing to undo, the layout is left alone";
    EXPECT_TRUE(handleMenuCommandWin(7020, layout));
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_TRUE(handleMenuCommandWin(7030, layout));
    EXPECT_TRUE(objects().empty());
}

TEST_F(MenuCommandsTest, NewWindowsComeWithOrWithoutTheFileList) {
    handleMenuCommandWin(7000, canvas);
    ASSERT_EQ(gDocuments.size(), 2u);
    EXPECT_TRUE(gFileListVisible.get());
    EXPECT_TRUE(IsWindowVisible(gWsFrameHwnd));
    EXPECT_FALSE(gLayoutVisible.get());
    EXPECT_GT(gSheetW.get(), 0) << "a default page";

    handleMenuCommandWin(7001, canvas);
    ASSERT_EQ(gDocuments.size(), 3u);
    EXPECT_FALSE(gFileListVisible.get());
    EXPECT_TRUE(gLayoutVisible.get());
    EXPECT_TRUE(IsWindowVisible(gLayoutHwnd));
}

TEST_F(MenuCommandsTest, ANewWindowOpensCascadedFromTheOneItWasMadeFrom) {
    RECT first{};
    GetWindowRect(gWsFrameHwnd, &first);
    handleMenuCommandWin(7000, canvas);
    ASSERT_EQ(gDocuments.size(), 2u);
    RECT second{};
    GetWindowRect(gWsFrameHwnd, &second);
    EXPECT_EQ(second.left, first.left + 30);
    EXPECT_EQ(second.top, first.top + 30);
    EXPECT_EQ(second.right - second.left, first.right - first.left);

    // One that would leave the work area starts again at its corner.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(gWsFrameHwnd, nullptr, work.right - (second.right - second.left) - 10, work.top + 40, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    handleMenuCommandWin(7001, gWsHwnd);
    ASSERT_EQ(gDocuments.size(), 3u);
    RECT third{};
    GetWindowRect(gWsFrameHwnd, &third);
    EXPECT_EQ(third.left, work.left);
    EXPECT_EQ(third.top, work.top);
}

TEST_F(MenuCommandsTest, QuittingStopsAtTheFirstDocumentTheUserKeeps) {
    ASSERT_TRUE(createDocumentWindowSet("Orvanta"));
    gWsDirty = true;
    activateDocumentForHwndWin(gDocuments.begin()->first);
    gWsDirty = true;

    driver.answerButton(IDCANCEL);
    quitFromMenuWin();
    EXPECT_EQ(gDocuments.size(), 2u) << "the first close was cancelled";

    driver.answerButton(IDNO);
    driver.answerButton(IDNO);
    quitFromMenuWin();
    EXPECT_TRUE(gDocuments.empty());
    driver.pumpUntilIdle();
    EXPECT_EQ(driver.quitCode(), 0);
}

// The menu's Save is the save command: a FlowJo workspace is never written
// over (a new name is asked for), and a write that fails is shown.
TEST_F(MenuCommandsTest, SaveFromTheMenuKeepsFlowJoFilesAndShowsAFailedWrite) {
    const std::filesystem::path wsp = dir.write("exp.wsp", "<?xml version=\"1.0\"?><Workspace/>");
    const std::string wspBytes = base::readFile(wsp).value_or("");
    gRiduPath = wsp.string();
    driver.backend().clearRecords();
    driver.answerCancel(ModalKind::saveFile);
    EXPECT_TRUE(handleMenuCommandWin(7003, canvas));
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.kind, ModalKind::saveFile);
    EXPECT_EQ(base::readFile(wsp).value_or(""), wspBytes);

    gRiduPath = (dir.path() / "gone" / "w.orv").string();
    driver.backend().clearRecords();
    EXPECT_TRUE(handleMenuCommandWin(7003, canvas));
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.kind, ModalKind::messageBox);
    EXPECT_EQ(driver.requests()[0].request.caption, u"保存に失敗しました");
}

TEST_F(MenuCommandsTest, PlacedFilesGoOnThePageByKindAndOnlyDrawingsAndImagesShiftTheNextPoint) {
    const std::string svg = file("d.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string png = file("p.png", pngOf(20, 10));
    const std::string pdf = file("page.PDF", onePagePdf());
    const std::string second = file("q.png", pngOf(20, 10));
    driver.answerOpenPaths({base::utf8ToUtf16(svg), base::utf8ToUtf16(png), base::utf8ToUtf16(pdf),
                            base::utf8ToUtf16(second)});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handleMenuCommandWin(7006, canvas));
    testing::internal::GetCapturedStdout();

    const std::vector<platform::ModalRecord> asked = driver.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.kind, ModalKind::openFile);
    EXPECT_TRUE(asked[0].request.multiSelect);
    // Every kind of PowerPoint package is offered.
    const std::string pattern =
        "*.pdf;*.ai;*.pptx;*.pptm;*.potx;*.ppsx;*.svg;*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff";
    EXPECT_EQ(asked[0].request.filters,
              (std::vector<std::u16string>{base::utf8ToUtf16("対応ファイル (" + pattern + ")"),
                                           base::utf8ToUtf16(pattern), u"All Files (*.*)", u"*.*"}));

    EXPECT_TRUE(gLayoutVisible.get());
    std::vector<std::pair<double, double>> images;
    size_t others = 0;
    for (const Annotation& a : objects()) {
        if (a.type == std::optional<std::string>("image"))
            images.emplace_back(a.x.value_or(-1), a.y.value_or(-1));
        else
            ++others;
    }
    EXPECT_EQ(images, (std::vector<std::pair<double, double>>{{58, 58}, {76, 76}}));
    EXPECT_GT(others, 0u) << "the PDF page's objects";
}

TEST_F(MenuCommandsTest, ACancelledPlacingDialogPlacesNothing) {
    driver.answerCancel(ModalKind::openFile);
    EXPECT_TRUE(handleMenuCommandWin(7006, layout));
    EXPECT_TRUE(objects().empty());
    EXPECT_FALSE(gLayoutVisible.get());
}

TEST_F(MenuCommandsTest, BothWindowsPassTheCommandsTheirMenusDoNotClaim) {
    const bool shown = gShowMoveDist;
    SendMessageW(canvas, WM_COMMAND, 7044, 0);
    EXPECT_NE(gShowMoveDist.get(), shown) << "through the workspace canvas";
    SendMessageW(layout, WM_COMMAND, 7044, 0);
    EXPECT_EQ(gShowMoveDist.get(), shown) << "through the layout window";

    const int step = gGridSnapMm;
    SendMessageW(layout, WM_COMMAND, 7049, 0);
    EXPECT_EQ(gGridSnapMm, 5) << "the grid steps 0, 1, 2, 5, 10";
    SendMessageW(layout, WM_COMMAND, 7051, 0);
    EXPECT_EQ(gGridSnapMm, 5) << "beyond the last step";
    gGridSnapMm = step;
}

}  // namespace
