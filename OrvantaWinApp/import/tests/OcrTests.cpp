// Text recognition of image objects: recognised lines placed as text objects
// over the image in one undo step (the size rule for Latin and Japanese
// text), an empty result that changes nothing, the refusals and steps the
// debug log tells, the first selected image in page order, and the hand-off
// of the result to the layout window, headless runs included. The engine
// itself is tested in native/.

#include "OrvantaWinApp/import/Ocr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// Runs during static initialisation, before main and so before any test can ask whether the log is
// on. The comma expression gives the constant its value true, which SetUp then checks.
const bool kDebugLogOn = (::setenv("ORVANTA_DEBUG_LOG", "", 1), true);

// Counts the result messages the window received. Tests wait for it to reach a number, so SetUp
// sets it back to zero.
int gOcrMessages = 0;

// Stands in for the layout window's procedure: it takes the pending result as soon as the message
// arrives, on the thread that pumps messages.
LRESULT layoutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgOcrResult) {
        ++gOcrMessages;
        receiveOcrResultWin(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class OcrTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"ocr"};
    HWND layoutWindow = nullptr;

    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        // The data folder is redirected first, so the base set-up and the paths worked out below
        // already see the scratch folder.
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(kDebugLogOn && debugLogEnabledWin());
        // The tests search the whole log, so a line left by an earlier test could satisfy a check
        // that should fail.
        std::filesystem::remove(settingsFilePathWin("interaction_debug.log"));
        WNDCLASSW wc{};
        wc.lpfnWndProc = layoutProc;
        wc.lpszClassName = u"OcrTestLayout";
        RegisterClassW(&wc);
        layoutWindow = CreateWindowExW(0, u"OcrTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                       nullptr, nullptr, nullptr);
        // The recognition code reads its target window from this global when it starts, so it has
        // to be set before a test runs.
        gLayoutHwnd = layoutWindow;
        gOcrMessages = 0;
    }
    void TearDown() override {
        // One test turns headless mode on, and the flag is global, so it is cleared for the next.
        gHeadlessMode = false;
        WithSoftwareBackend::TearDown();
    }
    // A log not yet written reads as empty, so searching it finds nothing instead of failing.
    static std::string debugLog() {
        return base::readFile(settingsFilePathWin("interaction_debug.log")).value_or(std::string());
    }
    static std::vector<Annotation> objects(LayoutDoc& doc) {
        const auto& list = doc.activePage().annotsList();
        return {list.begin(), list.end()};
    }
};

TEST_F(OcrTest, LinesBecomeTextObjectsOverTheImageInOneStep) {
    auto doc = shell_test::openPage({shell_test::redImage("img", 100, 50)}, {"img"});
    applyOcrResultsWin({{"Hello", 0.25, 0.5, 0.5, 0.1}, {"日本語の行", 0.25, 0.5, 0.5, 0.1}, {"tiny", 0, 0, 1, 0.01}},
                       100, 50, 400, 200);
    const std::vector<Annotation> all = objects(*doc);
    ASSERT_EQ(all.size(), 4u);
    struct Want {
        std::string text;
        double x, y, size;
    };
    const Want want[] = {{"Hello", 200, 150, 15}, {"日本語の行", 200, 150, 13}, {"tiny", 100, 50, 6}};
    for (size_t i = 0; i < 3; ++i) {
        // The image stays first on the page, so the new texts start at index 1.
        const Annotation& t = all[i + 1];
        EXPECT_EQ(t.type, "text") << i;
        EXPECT_EQ(t.text, want[i].text);
        EXPECT_EQ(t.x, want[i].x) << want[i].text;
        EXPECT_EQ(t.y, want[i].y) << want[i].text;
        EXPECT_EQ(t.size, want[i].size) << want[i].text;
        EXPECT_EQ(t.color, "#000000");
        EXPECT_EQ(t.fillColor, "transparent");
        EXPECT_EQ(t.autoWidth, true);
    }
    // The new texts replace the image as the selection, in the order they were recognised.
    EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{*all[1].id, *all[2].id, *all[3].id}));
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(objects(*doc).size(), 1u);
    EXPECT_FALSE(doc->canUndo());

    // Nothing recognised: nothing changes.
    applyOcrResultsWin({}, 100, 50, 400, 200);
    EXPECT_EQ(objects(*doc).size(), 1u);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(OcrTest, RefusalsAreToldInTheDebugLogOnly) {
    gLayoutDoc = nullptr;
    ocrSelectedImageWin();
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: gLayoutDoc nil"), std::string::npos);

    // The page has an image, but the rectangle is the selected object. The log counts the image
    // and still reports that no selected one was found.
    auto doc = shell_test::openPage({layoutdoc_test::rect("r"), shell_test::redImage("img", 0, 0)}, {"r"});
    ocrSelectedImageWin();
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: selIds=[\"r\"] imageAnnotCount=1"), std::string::npos)
        << debugLog();
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: no selected image annot found"), std::string::npos);

    Annotation noUrl = shell_test::redImage("bare", 0, 0);
    // Two of the five needed fields are removed, and the log has to name the state of each one.
    noUrl.dataUrl.reset();
    noUrl.h.reset();
    doc = shell_test::openPage({noUrl}, {"bare"});
    ocrSelectedImageWin();
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: annot missing dataUrl/x/y/w/h dataUrl=false x=true y=true "
                              "w=true h=false"),
              std::string::npos)
        << debugLog();

    Annotation broken = shell_test::redImage("broken", 0, 0);
    // The address has the form of a PNG data URL, but its content does not decode to a picture.
    // The log shows only the first 30 characters of it.
    broken.dataUrl = "data:image/png;base64,bm90IGFuIGltYWdlIGF0IGFsbA==";
    doc = shell_test::openPage({broken}, {"broken"});
    ocrSelectedImageWin();
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: decodeAnyImageDataURL failed dataUrlPrefix="
                              "data:image/png;base64,bm90IGFu\n"),
              std::string::npos)
        << debugLog();
    // The log gathers the lines of all the cases above, so this shows that none of them started
    // the worker.
    EXPECT_EQ(debugLog().find("dispatching"), std::string::npos);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(OcrTest, TheFirstSelectedImageInPageOrderIsRecognisedAndHandedBack) {
    // The second image in page order is selected first; the first one is
    // wider.
    Annotation wide = shell_test::redImage("wide", 0, 0);
    // A picture of 4 × 1 pixels at four bytes each. Its width in the log tells which of the two
    // images was taken.
    const std::vector<uint8_t> four(4 * 4, 255);
    wide.dataUrl = makeRgbaDataURL(four, 4, 1);
    auto doc = shell_test::openPage({wide, shell_test::redImage("img", 100, 0)}, {"img", "wide"});
    gHeadlessMode = true;
    // The counter runs on through the whole process, so only its increase is compared.
    const int64_t received = gOcrResultCount;
    ocrSelectedImageWin();
    // The worker posts from its own thread, so messages are pumped here until the result has
    // arrived.
    shell_test::pumpUntilReceived(gOcrMessages, 1);
    EXPECT_EQ(gOcrResultCount, received + 1);
    // The worker logs the post after making it, so the message can arrive
    // before the line is written: give the worker a moment to finish.
    for (int i = 0; i < 1000 && debugLog().find("ocrSelectedImageWin: PostMessageW ok=") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string log = debugLog();
    EXPECT_NE(log.find("ocrSelectedImageWin: dispatching background OCR imgW=4 imgH=1 targetHwnd=0x"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ocrSelectedImageWin: background thread start performOcrWin"), std::string::npos);
    EXPECT_NE(log.find("ocrSelectedImageWin: background thread performOcrWin done resultCount=0"), std::string::npos);
    EXPECT_NE(log.find("ocrSelectedImageWin: PostMessageW ok=true"), std::string::npos);
    EXPECT_FALSE(gPendingOcrResult.get()) << "taken by the window";
    EXPECT_EQ(objects(*doc).size(), 2u);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(OcrTest, TheWorkerStoresTheResultAndPostsItToTheLayoutWindow) {
    auto doc = shell_test::openPage({}, {});
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gLayoutHwnd);
    ASSERT_EQ(target.window, layoutWindow);
    OcrWorkItemWin item{std::vector<uint8_t>(4, 255), 1, 1, 10, 20, 30, 40, target.document, target.window};
    // Called directly, the work runs on this thread and has stored and posted its result on
    // return, with no waiting.
    ocrBackgroundWorkWin(item);
    {
        // The inner scope releases the lock before messages are pumped below, where the window
        // takes the same result.
        std::lock_guard guard(gOcrResultLock);
        const std::optional<PendingOcrResult>& pending = target.document->gPendingOcrResult;
        ASSERT_TRUE(pending) << "an empty result is stored as well";
        EXPECT_TRUE(pending->results.empty());
        EXPECT_EQ(pending->ax, 10);
        EXPECT_EQ(pending->ah, 40);
    }
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: PostMessageW ok=true lastError="), std::string::npos);
    driver.pumpUntilIdle();
    EXPECT_EQ(gOcrMessages, 1);
    EXPECT_FALSE(gPendingOcrResult.get()) << "the window took it";

    // Without a window the result stays until a later message takes it.
    item.targetWindow = nullptr;
    ocrBackgroundWorkWin(item);
    EXPECT_NE(debugLog().find("ocrSelectedImageWin: targetHwnd was nil, cannot PostMessageW"), std::string::npos);
    EXPECT_TRUE(gPendingOcrResult.get());
    EXPECT_TRUE(objects(*doc).empty());
}

// 16 bytes hold four RGBA pixels. A 4 × 2 picture needs 32, and a width of 2^33 would become 0 if
// cut to 32 bits, so sizes have to be checked in full width before the engine sees them.
TEST(PerformOcrTest, ImpossibleSizesGiveNoLines) {
    const std::vector<uint8_t> pixels(16, 0);
    EXPECT_TRUE(performOcrWin(pixels, 0, 4).empty());
    EXPECT_TRUE(performOcrWin(pixels, 4, -1).empty());
    EXPECT_TRUE(performOcrWin(pixels, 4, 2).empty()) << "fewer bytes than the size needs";
    EXPECT_TRUE(performOcrWin(pixels, int64_t{1} << 33, 1).empty());
}

}  // namespace
