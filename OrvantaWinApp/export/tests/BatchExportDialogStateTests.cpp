// The batch export state: a new one of each kind, the status label kept in
// step with the text, and letting the state go without touching a window.

#include <gtest/gtest.h>

#include "OrvantaWinApp/export/BatchExportDialogState.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

// Process-wide because a window procedure has no access to the fixture; SetUp puts it back to 0
// for each test.
int gSetTextCount = 0;
WNDPROC gStaticProc = nullptr;

// Counts and then forwards to the label's own procedure, so the text really changes and can be
// read back.
LRESULT countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETTEXT) ++gSetTextCount;
    return CallWindowProcW(gStaticProc, h, m, w, l);
}

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Reads up to 255 characters, as the buffer also holds the terminator; a negative length counts as
// empty.
std::u16string windowText(HWND h) {
    char16_t buffer[256] = {};
    const int n = GetWindowTextW(h, buffer, 256);
    return std::u16string(buffer, static_cast<size_t>(n < 0 ? 0 : n));
}

// Gives each test an owner window and a label that reads "old", with the label's WM_SETTEXT
// messages counted. The label is not attached to a state here; tests that need that do it
// themselves.
class BatchExportDialogStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = u"BatchOwner";
        RegisterClassW(&wc);
        dialog = CreateWindowExW(0, u"BatchOwner", u"batch", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        label = CreateWindowExW(0, u"STATIC", u"old", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, dialog, nullptr,
                                nullptr, nullptr);
        gSetTextCount = 0;
        // The call returns the procedure it replaces, which countingProc needs for forwarding.
        // Subclassing comes after creation, so the count covers later text changes.
        gStaticProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProc)));
    }
    // A member, so it is constructed before SetUp makes the first window and outlives the test
    // body.
    platform::HeadlessDriver driver;
    HWND dialog = nullptr;
    HWND label = nullptr;
};

TEST_F(BatchExportDialogStateTest, ANewStateOfEveryKindHoldsTheInitialValues) {
    for (const auto format :
         {BatchExportFormatWin::pdf, BatchExportFormatWin::ai, BatchExportFormatWin::pptx, BatchExportFormatWin::png}) {
        const BatchExportDialogState s(format);
        EXPECT_EQ(s.format, format);
        EXPECT_TRUE(s.statusText().empty());
        EXPECT_EQ(s.progressFraction, 0);
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.cursor, 0);
        EXPECT_EQ(s.pdfPagesId, 0);
        EXPECT_EQ(s.originalActiveLayout, 0);
        // One expectation for several handles: it fails if a single one is set.
        EXPECT_FALSE(s.hwnd || s.exportBtn || s.cancelBtn || s.statusLabel);
        EXPECT_FALSE(s.finalSavePath || s.pngFolder || s.pngSingleSavePath || s.pdfEmbedSource);
        EXPECT_FALSE(s.pdfWriter || s.pdfFontEmbedder);
        EXPECT_TRUE(s.checkboxes.empty() && s.pdfFontIds.empty() && s.pdfPageIds.empty() && s.pptxSlides.empty() &&
                    s.pptxMedia.empty() && s.pendingIndices.empty());
        ASSERT_TRUE(s.control);
        EXPECT_FALSE(s.control->isCancelled());
        // No progress handler: a report only answers whether the job goes on.
        EXPECT_TRUE(s.control->report(0.5, "x"));
    }
    // Each state has a job control of its own.
    const BatchExportDialogState a(BatchExportFormatWin::pdf);
    const BatchExportDialogState b(BatchExportFormatWin::pdf);
    // Cancelling one job must not reach the other, which would happen if the states shared a
    // control.
    a.control->cancel();
    EXPECT_FALSE(b.control->isCancelled());
}

TEST_F(BatchExportDialogStateTest, WithoutALabelTheTextIsOnlyKept) {
    // The fixture's label exists but is not given to the state, so neither the count nor its text
    // may move.
    BatchExportDialogState s(BatchExportFormatWin::png);
    s.setStatusText("3 レイアウト");
    EXPECT_EQ(s.statusText(), "3 レイアウト");
    EXPECT_EQ(gSetTextCount, 0);
    EXPECT_EQ(windowText(label), u"old");
    // Giving the state its label shows nothing until the next assignment.
    s.statusLabel = label;
    EXPECT_EQ(gSetTextCount, 0);
    EXPECT_EQ(windowText(label), u"old");
    s.setStatusText("書き出し中… 1/3");
    EXPECT_EQ(windowText(label), u"書き出し中… 1/3");
}

TEST_F(BatchExportDialogStateTest, EveryAssignmentReachesTheLabelEvenUnchangedOrEmpty) {
    BatchExportDialogState s(BatchExportFormatWin::pdf);
    s.statusLabel = label;
    // Assigning the same text twice must send two messages; a shortcut for unchanged text would
    // leave the count at 1.
    s.setStatusText("same");
    s.setStatusText("same");
    EXPECT_EQ(gSetTextCount, 2);
    EXPECT_EQ(windowText(label), u"same");
    s.setStatusText("");
    EXPECT_EQ(gSetTextCount, 3);
    EXPECT_EQ(windowText(label), u"");
    EXPECT_EQ(s.statusText(), "");
}

TEST_F(BatchExportDialogStateTest, TheFreeSetterActsOnTheCurrentExportOnly) {
    // No export is current here, so the call has nothing to act on and the label stays untouched.
    setStatusTextWin("nobody");
    EXPECT_EQ(gSetTextCount, 0);
    // The test keeps its own reference, so the state can still be read once the global one is
    // dropped.
    auto s = std::make_shared<BatchExportDialogState>(BatchExportFormatWin::pdf);
    s->statusLabel = label;
    gCurrentBatchExportWin = s;
    setStatusTextWin("2 レイアウト");
    gCurrentBatchExportWin.reset();
    EXPECT_EQ(s->statusText(), "2 レイアウト");
    EXPECT_EQ(gSetTextCount, 1);
    EXPECT_EQ(windowText(label), u"2 レイアウト");
}

TEST_F(BatchExportDialogStateTest, LettingTheStateGoLeavesItsWindowsAndItsJobAlone) {
    // Declared outside the block to outlive the state; a destructor that cancelled its job would
    // show in the flag checked at the end.
    auto control = std::shared_ptr<ExportJobControl>();
    {
        auto s = std::make_shared<BatchExportDialogState>(BatchExportFormatWin::pptx);
        s->hwnd = dialog;
        s->statusLabel = label;
        s->checkboxes = {label};
        s->setStatusText("x");
        control = s->control;
        gCurrentBatchExportWin = s;
        // Drops the global reference while the local one still holds the state; the state is
        // destroyed at the closing brace.
        gCurrentBatchExportWin.reset();
    }
    gSetTextCount = 0;
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindow(label));
    // A state that cleared its label on the way out would leave something other than "x" here.
    EXPECT_EQ(windowText(label), u"x");
    EXPECT_EQ(gSetTextCount, 0);
    EXPECT_FALSE(control->isCancelled());
}

}  // namespace
