// The layout toolbar's summary of the selection (texts, shapes, lines,
// images, the tools without a selection, live field and tab texts) and the
// live size tile drawn into the field boxes during drags.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::rect;
using layoutdoc_test::withGroup;

// The object is taken by value, so the caller's copy keeps its type; the geometry that rect() gave
// it carries over unchanged.
Annotation ofType(Annotation a, std::string type) {
    a.type = std::move(type);
    return a;
}

// An empty align leaves the alignment unset, which is a different input from "left". The five
// letters of "Label" matter: the selection ranges up to 4 and the saved "LabelXYZ" below count on
// them.
Annotation text(std::string id, std::optional<std::string> align, bool bold) {
    Annotation a = ofType(rect(std::move(id), 0, 0, 80, 20), "text");
    a.text = "Label";
    a.textAlign = std::move(align);
    a.bold = bold;
    return a;
}

// An empty style or size stays unset on the object, which lets a test see the tool's own setting
// take its place. The line tests retag this object with ofType().
Annotation arrow(std::string id, std::optional<std::string> style, std::optional<std::string> size) {
    Annotation a;
    a.id = std::move(id);
    a.type = "arrow";
    a.x = 10;
    a.y = 10;
    a.x2 = 100;
    a.y2 = 40;
    a.arrowStyle = std::move(style);
    a.arrowSize = std::move(size);
    return a;
}

// The toolbar summary takes no arguments and reads global state, so the fixture resets that state
// on both sides of each test.
class LayoutToolbarStateWinTest : public ::testing::Test {
protected:
    // The reset runs first, so that the window and visibility set afterwards survive it. The
    // window mode is saved before it is changed, for TearDown to put back.
    void SetUp() override {
        resetDocumentsForTesting();
        gLayoutFieldPlacements.clear();
        savedSingleWindow = gSingleWindowMode;
        gSingleWindowMode = false;
        // A real window is needed because edit controls are created as its children, such as the
        // tab rename box below.
        gLayoutHwnd = shell_test::createPlainWindow(u"ToolbarHost", u"layout", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800);
        gLayoutVisible = true;
    }
    // The backend and atlas are cleared here for the derived tile fixture, which sets them. The
    // shared atlas is dropped too, so the next test does not receive one made for an earlier
    // backend.
    void TearDown() override {
        resetDocumentsForTesting();
        gLayoutFieldPlacements.clear();
        gSingleWindowMode = savedSingleWindow;
        gBackend = nullptr;
        gAnnotGlyphAtlas = nullptr;
        resetSharedAnnotGlyphAtlasForTesting();
    }
    // Builds a document of one page and makes it current. The returned pointer and gLayoutDoc
    // share the same object, so a later setSelection() on the result is what the toolbar summary
    // sees.
    static std::shared_ptr<LayoutDoc> makeDoc(std::vector<Annotation> annots, std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots), std::move(items))}, 0);
        gLayoutDoc = doc;
        return doc;
    }

    // As a member, the driver exists before SetUp creates the window and is destroyed after
    // TearDown has run.
    platform::HeadlessDriver driver;
    bool savedSingleWindow = true;
};

TEST_F(LayoutToolbarStateWinTest, WithoutADocumentTheDefaults) {
    // Both tool settings are changed first: a summary that read them without a document would
    // differ from init().
    gLayoutToolStroke = "#ff0000";
    gAspectLock = true;
    EXPECT_EQ(layoutToolbarStateFromSelectionWin(), LayoutSelUIState::init());
}

TEST_F(LayoutToolbarStateWinTest, NothingSelectedShowsTheTools) {
    makeDoc({rect("a1")});
    gLayoutToolStroke = "#112233";
    gLayoutToolFill = "#ffffff";
    gLayoutToolArrowStyle = "open";
    gLayoutToolArrowSize = "large";
    gLayoutShapeKindWin = "brace";
    gAspectLock = true;
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    // No tool mode has been chosen since the reset, so neither a selection nor a pending shape is
    // reported.
    EXPECT_FALSE(s.hasSelection);
    EXPECT_FALSE(s.hasGeomOrPending) << "the selection tool";
    EXPECT_EQ(s.strokeColorHex, "#112233");
    EXPECT_EQ(s.fillColorHex, "#ffffff");
    EXPECT_EQ(s.arrowStyle, "open");
    EXPECT_EQ(s.arrowSize, "large");
    EXPECT_EQ(s.parametricShapeKind, "brace");
    EXPECT_TRUE(s.aspectLocked);
    EXPECT_EQ(s.fieldTexts.size(), 12u);
    // The fields of FieldLiveState are the text, whether it is being edited, the caret, and the
    // start and end of the selection; the last three stay empty for a box nobody types in. The
    // test sets no zoom, so 140 comes from the reset state.
    EXPECT_EQ(s.fieldTexts.at("lt:zoom"), (FieldLiveState{"140", false, {}, {}, {}}));
    EXPECT_EQ(s.fieldTexts.at("lt:w").text, "");
    // A drawing tool counts as pending geometry even though nothing is selected yet, so the
    // geometry controls can show before the shape exists. The polygon mode below does not count.
    for (const char* tool : {"line", "rect", "ellipse"}) {
        gLayoutToolMode = tool;
        EXPECT_TRUE(layoutToolbarStateFromSelectionWin().hasGeomOrPending) << tool;
    }
    gLayoutToolMode = "polygon";
    EXPECT_FALSE(layoutToolbarStateFromSelectionWin().hasGeomOrPending);
}

TEST_F(LayoutToolbarStateWinTest, TextObjects) {
    auto doc = makeDoc({text("t1", "right", true), text("t2", std::nullopt, true), rect("a1")});
    doc->setSelection({"t1", "t2"}, false);
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.hasSelection);
    EXPECT_TRUE(s.allSelectedAreText);
    EXPECT_FALSE(s.hasShapeText);
    EXPECT_TRUE(s.hasGeomOrPending);
    EXPECT_TRUE(s.curBold);
    EXPECT_FALSE(s.curItalic);
    EXPECT_TRUE(s.canGroup);

    EXPECT_EQ(s.curTextAlign, "right") << "the first selected text";
    // The same two objects in the other order give another answer: the order of the selection
    // decides which text is first, not the order in the document.
    doc->setSelection({"t2", "t1"}, false);
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().curTextAlign, "left") << "no alignment reads as left";

    // One rectangle among the texts is enough to clear the flag.
    doc->setSelection({"t1", "a1"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_FALSE(s.allSelectedAreText);
}

TEST_F(LayoutToolbarStateWinTest, WhileATextIsEditedTheStyleButtonsFollowTheSelectedCharacters) {
    // The stored text is not bold, so a bold button reported as on further down must come from the
    // characters in the edit control.
    makeDoc({text("t1", std::nullopt, false)});
    beginTextEditWin("t1", 0, 0, true, false);
    const HWND control = gTextEditHwnd;
    ASSERT_NE(control, nullptr);
    // Selects the characters from a up to but not including b, through the rich edit message that
    // takes a CHARRANGE.
    const auto select = [&](LONG a, LONG b) {
        CHARRANGE range{a, b};
        SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    };
    // Styles "La" of "Label" with two independent effects, leaving "bel" plain.
    select(0, 2);
    toggleTextEditEffectWin(control, CFM_BOLD, CFE_BOLD);
    toggleTextEditEffectWin(control, CFM_SUPERSCRIPT, CFE_SUPERSCRIPT);
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.curBold);
    EXPECT_TRUE(s.curSup);
    EXPECT_FALSE(s.curSub);
    EXPECT_FALSE(s.curItalic);
    // Characters 1 to 3 are "abe": the "a" is bold superscript, the "be" is plain. An effect has
    // to cover the whole selection to be reported.
    select(1, 4);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_FALSE(s.curBold) << "a mixed selection is not bold";
    EXPECT_FALSE(s.curSup);
    endTextEditWin();
}

// With only the caret in the edit, the style commands set what is typed
// next: the letters after the command take it, those before keep theirs.
TEST_F(LayoutToolbarStateWinTest, AStyleCommandAtTheCaretStylesTheTextTypedNext) {
    // Each command gets a new document and a new edit, so a style set by one round cannot leak
    // into the next.
    for (const char* command : {"lt:style:bold", "lt:style:italic", "lt:style:sup"}) {
        makeDoc({text("t1", std::nullopt, false)});
        beginTextEditWin("t1", 0, 0, true, false);
        const HWND control = gTextEditHwnd;
        ASSERT_NE(control, nullptr);
        // The length is kept to show at the end that exactly two characters were added, with the
        // style command itself inserting none.
        const int before = GetWindowTextLengthW(control);
        layoutToolbarCommandWin(command);
        for (const char16_t c : u"xy") {
            // Iterating over the literal also visits its terminating zero, which must not be sent
            // as a typed character.
            if (c) SendMessageW(control, WM_CHAR, c, 0);
        }
        const std::vector<TextLayout::FlatRun> runs = readTextEditRunsWin(control, gLayoutFit);
        ASSERT_FALSE(runs.empty()) << command;
        // Typing goes to the end of the text, so the typed letters are the tail of the last run.
        // That run may hold more than them, hence the comparison of its last two characters.
        const TextLayout::FlatRun& last = runs.back();
        EXPECT_EQ(last.text.substr(last.text.size() - 2), "xy") << command;
        const std::string name = command;
        // All three styles are compared on every round, so a command that also switched on one of
        // the others would fail here.
        EXPECT_EQ(last.bold, name == "lt:style:bold") << command;
        EXPECT_EQ(last.italic, name == "lt:style:italic") << command;
        EXPECT_EQ(last.script, name == "lt:style:sup" ? std::optional<std::string>("sup") : std::nullopt) << command;
        EXPECT_EQ(GetWindowTextLengthW(control), before + 2) << command;
        // The text before the caret kept its style.
        EXPECT_FALSE(runs.front().bold && name != "lt:style:bold") << command;
        endTextEditWin();
    }
}

// Save with a text edit open writes the text as typed, and ends the edit.
TEST_F(LayoutToolbarStateWinTest, SaveDuringATextEditSavesTheTypedText) {
    // The workspace file goes into this directory, and XDG_DATA_HOME is pointed below it, so user
    // data looked up through that variable stays out of the real user's folder.
    testsupport::ScratchDir scratch{"save-edit"};
    ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
    makeDoc({text("t1", std::nullopt, false)});
    gRiduPath = (scratch.path() / "w.orv").string();
    beginTextEditWin("t1", 0, 0, true, false);
    const HWND control = gTextEditHwnd;
    ASSERT_NE(control, nullptr);
    // Unlike a bare literal, the string object ends before the terminating zero, so no filter is
    // needed in this loop.
    for (const char16_t c : std::u16string(u"XYZ")) SendMessageW(control, WM_CHAR, c, 0);
    // The edit is deliberately left open: without a call to endTextEditWin(), the typed letters
    // can reach the file only if saving takes them from the control first.
    ASSERT_TRUE(saveWorkspaceWin(nullptr));
    EXPECT_FALSE(gTextEditHwnd.get()) << "the edit is still open";
    const std::string saved = base::readFile(scratch.path() / "w.orv").value_or("");
    // The stored text was "Label"; the three letters follow it because the caret of the newly
    // opened edit stands at the end.
    EXPECT_NE(saved.find("\"text\":\"LabelXYZ\""), std::string::npos) << saved;
    ::unsetenv("XDG_DATA_HOME");
}

// a1 carries its own alignments and stroke but no fill, while e1 has a fill and an unusable
// vertical alignment. Between them they cover the stored values and their fallbacks.
TEST_F(LayoutToolbarStateWinTest, ShapesWithText) {
    Annotation r = rect("a1");
    r.vAlign = "top";
    r.textAlign = "left";
    r.color = "#123456";
    Annotation e = ofType(rect("e1"), "ellipse");
    // Not a known alignment; the summary is expected to show "middle" for it instead of passing it
    // on.
    e.vAlign = "sideways";
    e.fillColor = "#abcdef";
    auto doc = makeDoc({r, e, text("t1", "right", false)});

    doc->setSelection({"a1"}, false);
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.hasShapeText);
    EXPECT_EQ(s.shapeVAlign, "top");
    EXPECT_EQ(s.shapeHAlign, "left");
    EXPECT_EQ(s.curTextAlign, "left");
    EXPECT_EQ(s.strokeColorHex, "#123456");
    // A shape without a fill colour reads as "transparent", not as the fill tool's colour or an
    // empty string.
    EXPECT_EQ(s.fillColorHex, "transparent");
    EXPECT_FALSE(s.canGroup);

    doc->setSelection({"e1"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(s.shapeVAlign, "middle");
    // Shapes without a horizontal alignment read as centred, whereas the text objects above read
    // as left.
    EXPECT_EQ(s.shapeHAlign, "center");
    EXPECT_EQ(s.strokeColorHex, "#000000");
    EXPECT_EQ(s.fillColorHex, "#abcdef");

    // Editing the text box in place while the shape stays selected.
    gTextEditingAnnotId = std::string("t1");
    s = layoutToolbarStateFromSelectionWin();
    // The two flags come from different objects here: the edited t1 makes the selection count as
    // text, and the still selected e1 keeps the shape text controls.
    EXPECT_TRUE(s.allSelectedAreText);
    EXPECT_TRUE(s.hasShapeText);
    EXPECT_EQ(s.curTextAlign, "right");
    // Editing the shape's own text.
    gTextEditingAnnotId = std::string("a1");
    s = layoutToolbarStateFromSelectionWin();
    // The selection is still e1, which showed "middle" above; "top" proves that the edited shape
    // takes precedence over the selected one.
    EXPECT_EQ(s.shapeVAlign, "top");
    EXPECT_EQ(s.curTextAlign, "left");
}

TEST_F(LayoutToolbarStateWinTest, LinesAndArrows) {
    Annotation l = ofType(arrow("l1", std::nullopt, std::nullopt), "line");
    l.color = "#00ff00";
    auto doc = makeDoc({l, arrow("r1", "open", std::nullopt), arrow("r2", "stealth", "large")});
    // These differ from the styles and sizes stored on the arrows, except where an arrow has none,
    // so each expectation below tells which source was used.
    gLayoutToolArrowStyle = "classic";
    gLayoutToolArrowSize = "small";

    doc->setSelection({"l1"}, false);
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_FALSE(s.hasShapeText);
    EXPECT_EQ(s.strokeColorHex, "#00ff00");
    // A plain line has no arrow settings to offer, so the tool's are shown.
    EXPECT_EQ(s.arrowStyle, "classic");
    EXPECT_EQ(s.arrowSize, "small");

    doc->setSelection({"l1", "r1", "r2"}, false);
    s = layoutToolbarStateFromSelectionWin();
    // The line is passed over and r1, the first arrow, supplies the style. Its missing size falls
    // back to the tool's "small" and is not borrowed from r2, which has "large".
    EXPECT_EQ(s.arrowStyle, "open");
    EXPECT_EQ(s.arrowSize, "small") << "the tool's size where the arrow has none";
    doc->setSelection({"r2", "r1"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(s.arrowStyle, "stealth");
    EXPECT_EQ(s.arrowSize, "large");
}

TEST_F(LayoutToolbarStateWinTest, TheLineDashIsTheFirstSelectedLinesOrTheTools) {
    Annotation solid = ofType(arrow("l1", std::nullopt, std::nullopt), "line");
    Annotation dotted = ofType(arrow("l2", std::nullopt, std::nullopt), "line");
    dotted.lineDash = "dot";
    Annotation dashedArrow = arrow("r1", std::nullopt, std::nullopt);
    dashedArrow.lineDash = "longDash";
    auto doc = makeDoc({solid, dotted, dashedArrow});
    // The tool's dash differs from every stored one, so it can be recognised whenever the summary
    // falls back to it.
    gLayoutToolLineDash = std::string("shortDash");
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().lineDash, "shortDash") << "nothing selected";
    doc->setSelection({"r1"}, false);
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().lineDash, "shortDash") << "arrows do not count";
    doc->setSelection({"r1", "l2", "l1"}, false);
    // The arrow comes first in the selection but is skipped, dash and all; l2 is the first line
    // and supplies "dot".
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().lineDash, "dot");
    doc->setSelection({"l1", "l2"}, false);
    // Here l1 is first and has no dash. That means solid, so the result is empty and the tool's
    // "shortDash" does not stand in, unlike an arrow's missing size.
    EXPECT_FALSE(layoutToolbarStateFromSelectionWin().lineDash.has_value()) << "a solid line shows as solid";
}

TEST_F(LayoutToolbarStateWinTest, ImagesPdfAndCropMode) {
    // 300 pixels over 96 units, one inch at 96 units per inch, would be 300 DPI. The locked 150
    // and 250 must win, and their mean (150 + 250) / 2 = 200 is shown.
    Annotation locked = ofType(rect("i1", 0, 0, 96, 96), "image");
    locked.imgPxW = 300;
    locked.imgPxH = 300;
    locked.dpiLocked = true;
    locked.lockedDpiX = 150;
    locked.lockedDpiY = 250;
    auto doc = makeDoc({locked, ofType(rect("i2"), "image"), ofType(rect("p1"), "pdf")});

    doc->setSelection({"i1"}, false);
    gCropAnnotId = std::string("i1");
    gCropDraft = ImageCropDraft{};
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.primaryIsImage);
    EXPECT_FALSE(s.primaryIsPdf);
    EXPECT_TRUE(s.imageDpiLocked);
    EXPECT_EQ(s.imageDpiText, "200");
    EXPECT_EQ(s.fieldTexts.at("lt:imgdpi").text, "200");
    EXPECT_TRUE(s.cropModeActive);

    doc->setSelection({"i2"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.primaryIsImage);
    EXPECT_FALSE(s.imageDpiLocked);
    // i2 has been given neither a pixel size nor a lock, and the DPI box stays empty instead of
    // showing a zero.
    EXPECT_EQ(s.imageDpiText, "");
    EXPECT_FALSE(s.cropModeActive);
    // Selecting another object ended the crop of i1: selecting i1 again
    // does not bring it back.
    EXPECT_EQ(gCropAnnotId.get(), std::nullopt);
    // The draft has to go together with the id, or a later crop could start from the rectangle of
    // another image.
    EXPECT_EQ(gCropDraft.get(), std::nullopt);
    doc->setSelection({"i1"}, false);
    EXPECT_FALSE(layoutToolbarStateFromSelectionWin().cropModeActive);

    doc->setSelection({"p1"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.primaryIsPdf);
    // A PDF shows no angle; the size tile tests below leave out its angle box in the same way.
    EXPECT_EQ(s.fieldTexts.at("lt:angle").text, "");
}

TEST_F(LayoutToolbarStateWinTest, GroupsAndPlotItems) {
    auto doc = makeDoc({withGroup(rect("a1"), "G1"), withGroup(rect("a2"), "G1")}, {item("p1")});
    doc->setSelection({"a1", "a2"}, false);
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    // Grouping is refused when the selection already is exactly one group; ungrouping it is
    // possible.
    EXPECT_FALSE(s.canGroup) << "one whole group";
    EXPECT_TRUE(s.canUngroup);
    // p1 is a plot item of the page, not an annotation. It counts as a selection, but supplies no
    // colours or text.
    doc->setSelection({"p1"}, false);
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_TRUE(s.hasSelection);
    EXPECT_TRUE(s.canUngroup);
    EXPECT_FALSE(s.allSelectedAreText);
    EXPECT_EQ(s.strokeColorHex, "#000000") << "the tool's stroke: no object is primary";
}

TEST_F(LayoutToolbarStateWinTest, TheFieldBeingTypedInAndTheTabBeingRenamedShowTheirLiveText) {
    // The field controls must exist before gFieldHwnds is asked for one, since at() throws on a
    // missing key.
    createLayoutFieldControlsWin();
    // The width is one centimetre: 96 / 2.54 = 37.795 units. The field would show that if it were
    // not being typed in.
    auto doc = makeDoc({rect("a1", 0, 0, 37.795275590551185, 20)});
    doc->setSelection({"a1"}, false);
    const HWND w = gFieldHwnds->at(4002);
    SetWindowTextW(w, u"12.5");
    // Selects "2." with the caret at its end, so the expected state holds caret 3 and selection 1
    // to 3.
    SendMessageW(w, EM_SETSEL, 1, 3);
    gFieldEditingId = 4002;
    LayoutSelUIState s = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(s.fieldTexts.at("lt:w"), (FieldLiveState{"12.5", true, 3, 1, 3}));
    // The neighbouring field is not being edited and still shows the document: 20 / 37.795 =
    // 0.529, rounded to "0.53".
    EXPECT_EQ(s.fieldTexts.at("lt:h"), (FieldLiveState{"0.53", false, {}, {}, {}}));
    EXPECT_EQ(s.tabRenameIndex, -1);

    const HWND rename = CreateWindowExW(0, u"EDIT", u"Page", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, gLayoutHwnd,
                                        nullptr, nullptr, nullptr);
    gTabRenameHwnd = rename;
    gTabRenameIndex = 2;
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().tabRenameLiveText.text, "Page");
    // The text is changed in the control alone, so the next summary must read the window again and
    // not a stored name.
    SetWindowTextW(rename, u"Page 2");
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(s.tabRenameIndex, 2);
    EXPECT_EQ(s.tabRenameLiveText.text, "Page 2");
    EXPECT_TRUE(s.tabRenameLiveText.isEditing);

    gLayoutTabDragging = true;
    gLayoutTabDragCurrentIndex = 1;
    gLayoutTabDragCurrentMouseX = 300;
    gLayoutTabDragGrabOffsetX = 25;
    s = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(s.dragTabIndex, 1);
    // The tab is drawn from its left edge, so the point where it was grabbed is taken off the
    // mouse position: 300 - 25 = 275.
    EXPECT_EQ(s.dragTabScreenX, 275);
    // The drag flag stays set; an index of -1 alone is enough for no tab to be reported as
    // dragged.
    gLayoutTabDragCurrentIndex = -1;
    EXPECT_EQ(layoutToolbarStateFromSelectionWin().dragTabIndex, -1);
}

// ----- The live size tile -----

class LiveSizeFieldsTileTest : public LayoutToolbarStateWinTest {
protected:
    // The base setup must run first because it resets the globals filled in here, and the atlas
    // needs the backend. A fatal failure in SetUp makes the test framework skip the test body.
    void SetUp() override {
        LayoutToolbarStateWinTest::SetUp();
        ASSERT_TRUE(shell_test::startSoftwareBackend()) << "the software render device";
        gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
        gSwapW = 1200;
        gSwapH = 800;
        float x = 100;
        for (const char* id : {"lt:w", "lt:h", "lt:x", "lt:y", "lt:angle"}) {
            // Registers the field boxes that the tile draws into, 60 wide with gaps of 10: x is
            // 100, 170, 240, 310 and 380.
            gLayoutChrome->hits.push_back(UIHit{id, x, 40, 60, 20, std::nullopt});
            x += 70;
        }
    }
    // The vertices of the boxes drawn directly for these texts.
    static int64_t boxVertices(const std::vector<std::string>& texts) {
        // Every box is drawn at the same spot, because the tests compare the number of vertices
        // and not their positions. The glyphs are collected but not counted.
        std::vector<GeomVertexGPU> geometry;
        std::vector<AnnotGlyphVertex> glyphs;
        for (const std::string& t : texts)
            drawUITextField(geometry, glyphs, 0, 0, 60, 20, 10, 1, FieldLiveState{t, false, {}, {}, {}},
                            gAnnotGlyphAtlas.get());
        return static_cast<int64_t>(geometry.size());
    }
};

TEST_F(LiveSizeFieldsTileTest, NoTileWithoutARendererOrASelection) {
    makeDoc({rect("a1")});
    buildLiveSizeFieldsTileWin();
    EXPECT_FALSE(gLiveSizeFieldsTile->has_value()) << "nothing selected";
    // The selection is now valid and the atlas is taken away, so the second refusal has a single
    // cause.
    gLayoutDoc.get()->setSelection({"a1"}, false);
    gAnnotGlyphAtlas = nullptr;
    buildLiveSizeFieldsTileWin();
    EXPECT_FALSE(gLiveSizeFieldsTile->has_value()) << "no atlas";
}

TEST_F(LiveSizeFieldsTileTest, TheBoxesOfTheSelectionSkippingPdfAngleAndTheTypedField) {
    // The size is 2 by 1 centimetres at 37.795 units each, which gives the expected texts "2.00"
    // and "1.00".
    Annotation r = rect("a1", 0, 0, 75.59055118110237, 37.795275590551185);
    r.rotation = 15;
    auto doc = makeDoc({r, ofType(rect("p1"), "pdf")});
    doc->setSelection({"a1"}, false);
    buildLiveSizeFieldsTileWin();
    ASSERT_TRUE(gLiveSizeFieldsTile->has_value());
    // The first star unwraps the global, the second the optional it holds; the assertion above
    // guarantees that there is a tile.
    const ChromeTile& tile = **gLiveSizeFieldsTile;
    EXPECT_EQ(tile.data.tileSize.w, 1200);
    EXPECT_EQ(tile.data.tileSize.h, 800);
    EXPECT_EQ(tile.data.frameGeomVertexCount, boxVertices({"2.00", "1.00", "0", "0", "15"}));
    EXPECT_GT(tile.labels.glyphCount, 0);

    doc->setSelection({"p1"}, false);
    buildLiveSizeFieldsTileWin();
    ASSERT_TRUE(gLiveSizeFieldsTile->has_value());
    // Four boxes instead of five: the angle is left out for a PDF. The side of 0.26 cm is about 10
    // units.
    EXPECT_EQ((**gLiveSizeFieldsTile).data.frameGeomVertexCount, boxVertices({"0.26", "0.26", "0", "0"}));

    // 4002 is the width field. Its box is left out while someone types in it, so the tile does not
    // cover the typed text; height, x and y remain.
    gFieldEditingId = 4002;
    buildLiveSizeFieldsTileWin();
    EXPECT_EQ((**gLiveSizeFieldsTile).data.frameGeomVertexCount, boxVertices({"0.26", "0", "0"}));

    // With no boxes registered the previous tile must be dropped, not kept on screen with old
    // numbers.
    gLayoutChrome->hits.clear();
    buildLiveSizeFieldsTileWin();
    EXPECT_FALSE(gLiveSizeFieldsTile->has_value()) << "no field box to draw into";
}

}  // namespace
