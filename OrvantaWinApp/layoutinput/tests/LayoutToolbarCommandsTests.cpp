// The layout toolbar's dispatcher: which ids it runs, the undo step each
// document command leaves, the line buttons restyling a selection before
// arming the tool, text styles without a text to style, the locks and crop
// mode, and the stroke and fill pickers colouring the selection live, on
// apply and back on cancel.

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"

using layoutdoc_test::line;
using layoutdoc_test::page;
using layoutdoc_test::rect;

namespace {

// The tests send id strings to layoutToolbarCommandWin and read the effect from the document, the
// size of its undo stack and the global tool, lock, crop and picker state. A true result means the
// id was handled, not that anything changed: lt:imgcrop returns true with no image selected. Most
// tests call open first, since the dispatcher works on the document in gLayoutDoc and refuses even
// a known id when that is null.
class LayoutToolbarCommandsTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        resetDocumentsForTesting();
        gLayoutHwnd =
            shell_test::createPlainWindow(u"ToolbarCommandsLayout", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1400, 900);
        // Kept equal to the size of the window created above.
        gSwapW = 1400;
        gSwapH = 900;
        *gLayoutNames = {"Layout 1"};
    }
    void TearDown() override {
        resetDocumentsForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }
    // Replaces the current document with a one-page one, so its undo stack starts afresh. The
    // returned pointer shares ownership, which lets a test go on reading the document after
    // gLayoutDoc moves on.
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots))}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        buildLayoutChromeTile();
        return doc;
    }
    // The id must exist, as the result is dereferenced; an annotation without an x reads as 0.
    static double xOf(LayoutDoc& doc, const std::string& id) { return doc.annotation(id)->x.value_or(0); }
};

}  // namespace

TEST_F(LayoutToolbarCommandsTest, DocumentCommandsAreOneUndoStepEachAndUndoRedoComeBack) {
    auto doc = open({rect("a", 0, 0, 10, 10), rect("b", 100, 50, 10, 10)}, {"a", "b"});
    struct Case {
        const char* id;
        size_t steps;
    };
    size_t steps = 0;
    // The cases run in order on one document and its selection, so the expected stack size adds
    // up: 1, 2, 3, 4.
    for (const Case c : {Case{"lt:align:right", 1}, Case{"lt:group", 1}, Case{"lt:front", 1}, Case{"lt:fliph", 1}}) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(layoutToolbarCommandWin(c.id));
        steps += c.steps;
        EXPECT_EQ(doc->undoStack().size(), steps);
    }
    // The right edge of a is 0 + 10, so b, 10 wide, moves from 100 to 0. Both boxes then span 0 to
    // 10, and the later flip leaves them there.
    EXPECT_DOUBLE_EQ(xOf(*doc, "b"), 0);  // right edges aligned on the first selected
    EXPECT_TRUE(layoutToolbarCommandWin("lt:undo"));
    EXPECT_EQ(doc->undoStack().size(), steps - 1);
    EXPECT_TRUE(layoutToolbarCommandWin("lt:redo"));
    EXPECT_EQ(doc->undoStack().size(), steps);

    // Ids must match whole and in case; anything else returns false.
    EXPECT_FALSE(layoutToolbarCommandWin("lt:align:"));  // no prefix matching
    EXPECT_FALSE(layoutToolbarCommandWin("LT:GROUP"));
    gLayoutDoc = nullptr;
    EXPECT_FALSE(layoutToolbarCommandWin("lt:select"));
}

TEST_F(LayoutToolbarCommandsTest, LineButtonsRestyleASelectedLineOrArmTheTool) {
    auto doc = open({line("l", 0, 0, 50, 0), rect("r", 100, 100, 10, 10)}, {"l"});
    // Set beforehand so that the check below can show that restyling a line leaves the tool alone.
    gLayoutToolMode = std::string("select");
    EXPECT_TRUE(layoutToolbarCommandWin("lt:mode:arrow:end"));
    EXPECT_EQ(doc->annotation("l")->type, "arrow");
    EXPECT_EQ(gLayoutToolMode.get(), "select");
    EXPECT_EQ(doc->undoStack().size(), 1u);

    // A rectangle can't become a line, so the same kind of button now arms the tool, and the stack
    // stays at the one step from the arrow.
    doc->setSelection({"r"}, false);
    EXPECT_TRUE(layoutToolbarCommandWin("lt:mode:line"));
    EXPECT_EQ(gLayoutToolMode.get(), "line");
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_TRUE(layoutToolbarCommandWin("lt:mode:ellipse"));
    EXPECT_EQ(gLayoutToolMode.get(), "ellipse");
    // Arms whichever shape kind is current, hence the comparison with the global and not with a
    // fixed name.
    EXPECT_TRUE(layoutToolbarCommandWin("lt:mode:shape"));
    EXPECT_EQ(gLayoutToolMode.get(), gLayoutShapeKindWin.get());
}

TEST_F(LayoutToolbarCommandsTest, TextStylesNeedATextAndLocksFlip) {
    auto doc = open({rect("r", 0, 0, 10, 10)});
    EXPECT_FALSE(layoutToolbarCommandWin("lt:style:bold"));  // nothing selected, no editor
    Annotation t = layoutdoc_test::label("t", 0, 50, 12);
    t.text = "Hello";
    doc = open({t}, {"t"});
    EXPECT_TRUE(layoutToolbarCommandWin("lt:style:bold"));
    EXPECT_TRUE(doc->annotation("t")->bold.value_or(false));
    EXPECT_EQ(doc->undoStack().size(), 1u);

    // Read first because the flag is global: the test checks the flip, not a particular starting
    // value.
    const bool lock = gAspectLock;
    EXPECT_TRUE(layoutToolbarCommandWin("lt:aspectlock"));
    EXPECT_EQ(gAspectLock.get(), !lock);
    EXPECT_TRUE(layoutToolbarCommandWin("lt:imgdpilock"));  // no image selected: nothing happens
    EXPECT_TRUE(layoutToolbarCommandWin("lt:imgcrop"));
    EXPECT_FALSE(gCropAnnotId->has_value());
}

TEST_F(LayoutToolbarCommandsTest, TheStrokePickerColoursTheSelectionLiveAndRestoresItOnCancel) {
    Annotation a = rect("a", 0, 0, 10, 10);
    a.color = "#112233";
    auto doc = open({a}, {"a"});
    EXPECT_TRUE(layoutToolbarCommandWin("lt:stroke"));
    ASSERT_TRUE(gColorPickerPanel->has_value());
    EXPECT_EQ((*gColorPickerPanel)->originalColor, "#112233");
    // Calls the picker's callback directly, as a colour change in the open panel would; the
    // selection and the tool's stroke both follow.
    gColorPickerOnLive.get()("#ff0000");
    EXPECT_EQ(doc->annotation("a")->color, "#ff0000");
    EXPECT_EQ(gLayoutToolStroke.get(), "#ff0000");
    // False closes the panel as a cancel: the old colour returns and the live change leaves no
    // undo step.
    closeColorPickerPanelWin(false);
    EXPECT_EQ(doc->annotation("a")->color, "#112233");
    EXPECT_TRUE(doc->undoStack().empty());

    EXPECT_TRUE(layoutToolbarCommandWin("lt:fill"));
    // Applied without a live change first. The stack was empty after the cancel, so the single
    // step belongs to the fill.
    gColorPickerOnApply.get()("#00ff00");
    EXPECT_EQ(doc->annotation("a")->fillColor, "#00ff00");
    EXPECT_EQ(doc->undoStack().size(), 1u);
}
