// The layout window's plain keys and the duplicate command: nudging with and
// without Shift, deleting, switching layouts, Escape with the drawing tools,
// crop mode taking only Enter and Escape, and the duplicate series learning
// the offset the user gave the previous copy.

#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

using layoutdoc_test::page;
using layoutdoc_test::rect;

namespace {

// Runs layout key presses and the duplicate command against a real LayoutDoc, without a message
// loop. The functions under test take no document argument and work on the global gLayoutDoc, so
// open publishes a new document there and hands the same shared object back for the test to
// inspect. Documents and window handles are global state, which is why they are reset on both
// sides of each test.
class LayoutKeysTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        resetDocumentsForTesting();
        gLayoutHwnd = shell_test::createPlainWindow(u"KeysTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600);
    }
    void TearDown() override {
        resetDocumentsForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    std::shared_ptr<LayoutDoc> open(std::vector<Layout> pages, std::vector<std::string> selected = {}) {
        auto doc = std::make_shared<LayoutDoc>(std::move(pages), 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        return doc;
    }
    // The id must exist, because the lookup result is dereferenced unchecked; a coordinate that
    // was never set reads as 0.
    static std::pair<double, double> at(LayoutDoc& doc, const std::string& id) {
        const Annotation a = *doc.annotation(id);
        return {a.x.value_or(0), a.y.value_or(0)};
    }
};

}  // namespace

TEST_F(LayoutKeysTest, ArrowsNudgeTheSelectionOneStepEachOrSwitchLayouts) {
    auto doc = open({page({rect("a", 100, 100, 10, 10)}), page({}), page({})}, {"a"});
    // The second argument is Shift, which makes the step 10 instead of 1: 100 becomes 110. Below,
    // up and down cancel out and left takes one off, giving 109.
    layoutKeyDownWin(VK_RIGHT, true);
    EXPECT_EQ(at(*doc, "a"), std::make_pair(110.0, 100.0));
    layoutKeyDownWin(VK_UP, false);
    layoutKeyDownWin(VK_DOWN, false);
    layoutKeyDownWin(VK_LEFT, false);
    EXPECT_EQ(at(*doc, "a"), std::make_pair(109.0, 100.0));
    // Each key press is an undo step of its own, including the up and down that cancel out.
    EXPECT_EQ(doc->undoStack().size(), 4u);

    // With nothing selected, left and right change the page instead, and gCurLayout has to follow
    // the document.
    doc->setSelection({}, false);
    layoutKeyDownWin(VK_RIGHT, false);
    EXPECT_EQ(doc->activeLayout(), 1);
    layoutKeyDownWin(VK_UP, false);  // nothing without a selection
    EXPECT_EQ(doc->activeLayout(), 1);
    layoutKeyDownWin(VK_LEFT, false);
    EXPECT_EQ(doc->activeLayout(), 0);
    EXPECT_EQ(gCurLayout.get(), 0);
}

TEST_F(LayoutKeysTest, DeleteNeedsASelectionAndCropModeTakesOnlyEnterAndEscape) {
    auto doc = open({page({rect("a", 0, 0, 10, 10), rect("b", 50, 0, 10, 10)})}, {"a"});
    layoutKeyDownWin(VK_DELETE, false);
    EXPECT_FALSE(doc->annotation("a"));
    // The deletion also emptied the selection, so Backspace has no target and must not leave an
    // empty undo step.
    const size_t steps = doc->undoStack().size();
    layoutKeyDownWin(VK_BACK, false);  // nothing selected any more
    EXPECT_EQ(doc->undoStack().size(), steps);

    doc->setSelection({"b"}, false);
    // b stays selected while it is being cropped, so outside crop mode these two keys would delete
    // it or nudge it to 51.
    gCropAnnotId = std::string("b");
    layoutKeyDownWin(VK_DELETE, false);
    layoutKeyDownWin(VK_RIGHT, false);
    EXPECT_TRUE(doc->annotation("b"));
    EXPECT_EQ(at(*doc, "b"), std::make_pair(50.0, 0.0));
    layoutKeyDownWin(VK_ESCAPE, false);
    EXPECT_FALSE(gCropAnnotId->has_value());
}

TEST_F(LayoutKeysTest, EscapeAbandonsOnlyAPolygonOrBezierDraft) {
    auto doc = open({page({rect("a", 0, 0, 10, 10)})});
    gLayoutToolMode = std::string("rect");
    layoutKeyDownWin(VK_ESCAPE, false);
    EXPECT_EQ(gLayoutToolMode.get(), "rect");

    gLayoutToolMode = std::string("poly");
    // The draft already has an annotation id, kept here to check that Escape removes the
    // annotation as well as the drafting state.
    const std::string draft = doc->beginDraft("polygon", 10, 10, std::nullopt, 1);
    doc->addDraftPoint(50, 10);
    ASSERT_TRUE(doc->isDrafting());
    layoutKeyDownWin(VK_ESCAPE, false);
    EXPECT_FALSE(doc->isDrafting());
    EXPECT_FALSE(doc->annotation(draft));
    EXPECT_EQ(gLayoutToolMode.get(), "select");
}

TEST_F(LayoutKeysTest, DuplicatesContinueTheOffsetTheUserGaveThePreviousCopy) {
    auto doc = open({page({rect("a", 100, 100, 10, 10)})}, {"a"});
    duplicateSelectionWin();
    ASSERT_EQ(doc->selectedIds().size(), 1u);
    const std::string first = doc->selectedIds().front();
    EXPECT_EQ(at(*doc, first), std::make_pair(120.0, 120.0));  // the first copy: 20 right and below

    // The copy goes from (120, 120) to (170, 120), which is (70, 20) away from its source at (100,
    // 100). The next duplicate applies that whole distance, not the default 20 and not the 50 just
    // moved.
    doc->translateSelection(50, 0);  // the user moves the copy
    duplicateSelectionWin();
    const std::string second = doc->selectedIds().front();
    EXPECT_EQ(at(*doc, second), std::make_pair(170.0 + 70, 120.0 + 20));

    duplicateSelectionWin();  // unmoved: the same offset again
    const std::string third = doc->selectedIds().front();
    EXPECT_EQ(at(*doc, third), std::make_pair(240.0 + 70, 140.0 + 20));

    // A deleted previous copy keeps the last learned offset.
    doc->deleteSelection();
    // The source is a again, at (100, 100), so the learned (70, 20) gives (170, 120); a forgotten
    // offset would give (120, 120).
    doc->setSelection({"a"}, false);
    duplicateSelectionWin();
    EXPECT_EQ(at(*doc, doc->selectedIds().front()), std::make_pair(170.0, 120.0));

    doc->setSelection({}, false);
    const size_t steps = doc->undoStack().size();
    duplicateSelectionWin();
    EXPECT_EQ(doc->undoStack().size(), steps);
}
