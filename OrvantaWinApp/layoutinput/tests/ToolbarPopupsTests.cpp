// The drop-down lists of the layout toolbar: native menus anchored under
// their buttons whose command comes back once through the pending menu id,
// the preview popup's placement, rows and hit test, what each choice does to
// the tool settings and the selection (with undo), and the choices that must
// change nothing.

#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::label;
using layoutdoc_test::line;
using layoutdoc_test::page;
using layoutdoc_test::rect;
using shell_test::WithSoftwareBackend;

int gCommandsSeen = 0;

// Routes the toolbar menu commands and the presses on an open preview popup
// the way the layout window does.
LRESULT layoutStandInProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) {
        ++gCommandsSeen;
        const UINT id = LOWORD(w);
        // The command id carries only the entry's position; which menu it belongs to comes from
        // the pending menu id. With the first command at 5000, id 5009 becomes index 9. Ids
        // outside the toolbar range are counted above but not run.
        if (id >= kToolbarMenuFirstCommand && id <= kToolbarMenuLastCommand)
            runPendingPresetMenuWin(static_cast<int64_t>(id - kToolbarMenuFirstCommand));
        return 0;
    }
    // Without an open popup a press falls through to DefWindowProcW; with one, the press is used
    // up here whether it hits an entry or not.
    if (m == WM_LBUTTONDOWN && gPreviewPresetPopup) {
        // Copied rather than referenced, so the id stays valid whatever the choice does to the
        // popup state it came from.
        const std::string hitId = gPreviewPresetPopup->hitId;
        const auto x = static_cast<float>(GET_X_LPARAM(l)), y = static_cast<float>(GET_Y_LPARAM(l));
        // A press on the padding or outside the popup yields no index, so nothing is applied, yet
        // the popup still closes below.
        if (const std::optional<int64_t> index = previewPopupItemAtWin(x, y)) applyToolbarMenuChoiceWin(hitId, *index);
        closePreviewPopupWin();
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Builds on the line helper and changes the type. Style and size left as nullopt stay unset on the
// annotation, which the tests use to see when the tool's own values step in.
Annotation arrow(std::string id, std::optional<std::string> style = std::nullopt,
                 std::optional<std::string> size = std::nullopt) {
    Annotation a = line(std::move(id), 200, 200, 260, 200);
    a.type = "arrow";
    a.arrowStyle = std::move(style);
    a.arrowSize = std::move(size);
    return a;
}

// Takes the annotation by value so that it can wrap a freshly made line or arrow inside a page
// list. A nullopt dash means solid.
Annotation dashed(Annotation a, std::optional<std::string> dash) {
    a.lineDash = std::move(dash);
    return a;
}

// Converts the recorded UTF-16 menu texts to UTF-8 so they compare directly with ordinary string
// lists.
std::vector<std::string> textsOf(const std::vector<platform::MenuItemRecord>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(base::utf16ToUtf8(i.text));
    return out;
}

std::vector<std::string> labelsOf(const PreviewPresetPopupState& popup) {
    std::vector<std::string> out;
    for (const PreviewPresetItem& i : popup.items) out.push_back(i.label);
    return out;
}

// Fixture for code that keeps its state in globals: each test gets a visible layout window of its
// own, no open popup and a zeroed command count. A test normally calls openDoc first, since the
// toolbar buttons exist only after the toolbar is built.
class ToolbarPopupsTest : public WithSoftwareBackend {
protected:
    void SetUp() override {
        // The base set-up runs first and its tear-down last, so the values assigned here are laid
        // over whatever the base prepares.
        WithSoftwareBackend::SetUp();
        gPreviewPresetPopup = std::nullopt;
        gCommandsSeen = 0;
        gLayoutFieldPlacements.clear();
        // Remembered so that TearDown can put the flag back and later tests don't inherit the
        // value forced here.
        savedSingleWindow = gSingleWindowMode;
        gSingleWindowMode = false;
        WNDCLASSW wc{};
        wc.lpfnWndProc = layoutStandInProc;
        wc.lpszClassName = u"ToolbarPopupsLayout";
        RegisterClassW(&wc);
        // The window sits at 30, 20 rather than at the screen origin, so client and screen
        // coordinates differ and a menu anchor left unconverted would be noticed. Its size matches
        // gSwapW and gSwapH below.
        layout = CreateWindowExW(0, u"ToolbarPopupsLayout", u"layout", WS_POPUP | WS_VISIBLE, 30, 20, 1400, 900,
                                 nullptr, nullptr, nullptr, nullptr);
        gLayoutHwnd = layout;
        gLayoutVisible = true;
        gSwapW = 1400;
        gSwapH = 900;
        *gLayoutNames = {"Layout 1"};
        // Drains what creating the window has queued, so that later pumps deal with the messages
        // of the test itself.
        driver.pumpUntilIdle();
    }
    void TearDown() override {
        gPreviewPresetPopup = std::nullopt;
        gLayoutFieldPlacements.clear();
        gSingleWindowMode = savedSingleWindow;
        WithSoftwareBackend::TearDown();
    }

    // A page of the objects with these selected, and the toolbar built for it.
    std::shared_ptr<LayoutDoc> openDoc(std::vector<Annotation> annots, const std::vector<std::string>& selected = {},
                                       std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots), std::move(items))}, 0);
        // The selection is set before the toolbar is built, so the build already sees it.
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        buildLayoutChromeTile();
        return doc;
    }
    // A copy: toolbar rebuilds replace the hit list.
    static UIHit button(const std::string& id) {
        for (const UIHit& h : gLayoutChrome->hits)
            if (h.id == id) return h;
        // ADD_FAILURE records the failure without leaving the function, because the fatal ASSERT
        // macros can't be used in a function that returns a value. The caller goes on with an
        // empty hit.
        ADD_FAILURE() << "no toolbar button " << id;
        return {};
    }
    // The menu requests made so far.
    std::vector<platform::ModalRecord> menus() const {
        // The driver's request log keeps growing during a test, so callers compare the count
        // before and after a command or look at the last record.
        std::vector<platform::ModalRecord> out;
        for (const auto& r : driver.requests())
            if (r.request.kind == platform::ModalKind::menu) out.push_back(r);
        return out;
    }
    bool layoutInvalid() const {
        // GetUpdateRect reports a non-empty update region but doesn't clear it. A test therefore
        // calls ValidateRect first, or an earlier invalidation would pass for the one it is
        // looking for.
        RECT r{};
        return GetUpdateRect(layout, &r, FALSE) != 0;
    }
    // Runs a menu the way the scenario runner does.
    static void runMenu(const std::string& hitId, int64_t index) {
        // Sets the pending id and runs the choice directly, with no native menu and no WM_COMMAND.
        // That makes indices such as -1 or 1000 possible, which a real menu would not offer, and
        // leaves gCommandsSeen alone.
        setPendingPresetMenuWin(hitId);
        runPendingPresetMenuWin(index);
    }
    // Undoing shrinks this count again, so after two choices and two undos it is back at its
    // starting value.
    static size_t undoSteps(const LayoutDoc& doc) { return doc.undoStack().size(); }

    platform::HeadlessDriver driver;
    HWND layout = nullptr;
    bool savedSingleWindow = true;
};

// ----- Native menus -----

TEST_F(ToolbarPopupsTest, ANativeMenuOpensBelowItsButtonAndItsCommandIsAppliedOnce) {
    openDoc({});
    const UIHit hit = button("lt:batchcount");
    // The answer has to be in place before the command, because the menu is requested while the
    // command runs.
    driver.answerMenu(5009);
    ASSERT_TRUE(layoutToolbarCommandWin("lt:batchcount"));
    EXPECT_EQ(gPendingPresetMenu.get(), std::optional<std::string>("lt:batchcount")) << "until the command arrives";

    const auto shown = menus();
    ASSERT_EQ(shown.size(), 1u);
    const platform::ModalRequest& menu = shown[0].request;
    EXPECT_EQ(menu.owner, layout);
    // The anchor is the button's bottom left corner, cut to whole pixels in client coordinates and
    // then converted, since the menu is placed in screen coordinates.
    POINT anchor{static_cast<int>(hit.x), static_cast<int>(hit.y + hit.h)};
    ClientToScreen(layout, &anchor);
    EXPECT_EQ(menu.at, anchor);
    std::vector<std::string> numbers;
    for (int n = 1; n <= 20; ++n) numbers.push_back(std::to_string(n));
    EXPECT_EQ(textsOf(menu.items), numbers);
    for (size_t i = 0; i < menu.items.size(); ++i) {
        // The ids run without gaps from 5000, so the twenty entries use 5000 to 5019 and the index
        // can be recovered by subtraction.
        EXPECT_EQ(menu.items[i].id, 5000 + i);
        EXPECT_FALSE(menu.items[i].checked) << "the toolbar checks nothing";
    }

    // Pumping delivers the chosen command: 5009 gives index 9, and the count is the index plus
    // one, so 10. Running it also uses up the pending id.
    driver.pumpUntilIdle();
    EXPECT_EQ(gBatchCount.get(), 10);
    EXPECT_FALSE(gPendingPresetMenu->has_value());

    // The same command again finds no pending menu and is ignored.
    gBatchCount = 3;
    // The count was moved to 3 beforehand, so applying the command a second time would show as 10.
    // Two commands seen proves that this one did arrive and was ignored for want of a pending
    // menu.
    PostMessageW(layout, WM_COMMAND, MAKEWPARAM(5009, 0), 0);
    driver.pumpUntilIdle();
    EXPECT_EQ(gCommandsSeen, 2);
    EXPECT_EQ(gBatchCount.get(), 3);
}

TEST_F(ToolbarPopupsTest, TheEntriesOfEachNativeMenu) {
    openDoc({});
    std::vector<std::string> sizes;
    // Twenty-four sizes, so valid indices are 0 to 23. Other tests rely on the positions: index 1
    // is 8.0, index 5 is 12.0 and index 23 is 96.0.
    for (const char* s : {"6.0",  "8.0",  "9.0",  "10.0", "11.0", "12.0", "14.0", "16.0", "18.0", "20.0", "24.0", "28.0",
                          "32.0", "36.0", "40.0", "44.0", "48.0", "54.0", "60.0", "66.0", "72.0", "80.0", "88.0", "96.0"})
        sizes.push_back(s);
    struct Case {
        std::string id;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"lt:fontsizemenu", sizes},
        {"lt:batchgroup", {"All Samples"}},
        {"lt:batchorder", {AppLocalization::lookup("横方向"), AppLocalization::lookup("縦方向")}},
        {"lt:paper", {AppLocalization::lookup("自由"), AppLocalization::lookup("A4 縦"), AppLocalization::lookup("A4 横")}},
    };
    // None of these menus is answered, so each pending id is still set when the next menu opens
    // and must be overwritten by it.
    for (const Case& c : cases) {
        const size_t before = menus().size();
        ASSERT_TRUE(layoutToolbarCommandWin(c.id)) << c.id;
        ASSERT_EQ(menus().size(), before + 1) << c.id;
        EXPECT_EQ(textsOf(menus().back().request.items), c.texts) << c.id;
        EXPECT_EQ(gPendingPresetMenu.get(), std::optional<std::string>(c.id));
    }
    // The group list is read each time the menu opens. The fixed first entry keeps index 0, so the
    // first group gets index 1 and the second index 2.
    gGroups->push_back(WsGroup{"G1", {}, std::nullopt});
    gGroups->push_back(WsGroup{"G2", {}, std::nullopt});
    ASSERT_TRUE(layoutToolbarCommandWin("lt:batchgroup"));
    EXPECT_EQ(textsOf(menus().back().request.items), (std::vector<std::string>{"All Samples", "G1", "G2"}));
}

TEST_F(ToolbarPopupsTest, AGivenCheckedIndexIsShownAndMissingPreconditionsShowNothing) {
    openDoc({});
    showToolbarTextMenuWin("lt:paper", {"a", "b", "c"}, 1);
    ASSERT_EQ(menus().size(), 1u);
    const auto items = menus()[0].request.items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_FALSE(items[2].checked);

    // A recognisable earlier id: if either failed attempt below stored its own id, or cleared the
    // pending one, the last check would notice.
    gPendingPresetMenu = std::string("lt:batchorder");
    // Two separate preconditions are tried in turn, first a button the toolbar doesn't have, then
    // a real button without a layout window. Neither may request a menu.
    showToolbarTextMenuWin("lt:nosuchbutton", {"a"}, std::nullopt);
    gLayoutHwnd = nullptr;
    showToolbarTextMenuWin("lt:paper", {"a"}, std::nullopt);
    EXPECT_EQ(menus().size(), 1u);
    EXPECT_EQ(gPendingPresetMenu.get(), std::optional<std::string>("lt:batchorder")) << "left alone";
}

TEST_F(ToolbarPopupsTest, ADismissedMenuAppliesNothingAndTheNextChoiceGoesToTheNextMenu) {
    auto doc = openDoc({});
    gBatchOrder = "across";
    ASSERT_TRUE(layoutToolbarCommandWin("lt:batchorder"));  // unanswered: Escape
    driver.pumpUntilIdle();
    EXPECT_EQ(gCommandsSeen, 0);
    EXPECT_EQ(gBatchOrder.get(), "across");
    // A dismissed menu sends no command, so nothing consumes its id and it stays pending until
    // another menu replaces it.
    EXPECT_EQ(gPendingPresetMenu.get(), std::optional<std::string>("lt:batchorder"));

    // Index 1 means something in both menus. If the leftover batch order id were still used, the
    // order would become "down"; instead the font size becomes 8.0 and the order stays "across".
    driver.answerMenu(5001);
    ASSERT_TRUE(layoutToolbarCommandWin("lt:fontsizemenu"));
    driver.pumpUntilIdle();
    EXPECT_EQ(gToolFontSize.get(), 8.0) << "entry 1 of the font sizes";
    EXPECT_EQ(gBatchOrder.get(), "across");
    EXPECT_FALSE(gPendingPresetMenu->has_value());
    EXPECT_EQ(undoSteps(*doc), 0u) << "nothing was selected";
}

// ----- Choices -----

TEST_F(ToolbarPopupsTest, BatchSettingsTakeTheEntryIndexAndRebuildTheToolbar) {
    openDoc({});
    // Each row names a choice and then the full state of the three batch settings expected after
    // it, so a choice that disturbed a neighbouring setting would fail too.
    struct Case {
        std::string id;
        int64_t index;
        int64_t group;
        std::string order;
        int64_t count;
    };
    // The rows build on one another and can't be reordered freely: the count of 20 set by index 19
    // is what the two negative rows must leave in place. Group index 2 is stored as given, though
    // no groups are added here.
    const Case cases[] = {
        {"lt:batchgroup", 2, 2, "across", 6}, {"lt:batchgroup", 0, 0, "across", 6},
        {"lt:batchorder", 1, 0, "down", 6},   {"lt:batchorder", 0, 0, "across", 6},
        {"lt:batchorder", 5, 0, "across", 6}, {"lt:batchcount", 0, 0, "across", 1},
        {"lt:batchcount", 19, 0, "across", 20}, {"lt:batchcount", -1, 0, "across", 20},
        {"lt:batchgroup", -3, 0, "across", 20},
    };
    for (const Case& c : cases) {
        const std::string what = c.id + " " + std::to_string(c.index);
        // Dropping the tile and validating the window first means that a tile and an invalid
        // region found afterwards come from this choice.
        gLayoutChromeTile = std::nullopt;
        ValidateRect(layout, nullptr);
        runMenu(c.id, c.index);
        EXPECT_FALSE(gPendingPresetMenu->has_value()) << what;
        EXPECT_EQ(gBatchGroupIndex.get(), c.group) << what;
        EXPECT_EQ(gBatchOrder.get(), c.order) << what;
        EXPECT_EQ(gBatchCount.get(), c.count) << what;
        // For negative indices only the settings are checked; nothing is asked about rebuilding or
        // redrawing.
        if (c.index >= 0) {
            EXPECT_TRUE(gLayoutChromeTile->has_value()) << what << ": the toolbar shows the setting";
            EXPECT_TRUE(layoutInvalid()) << what;
        }
    }
}

TEST_F(ToolbarPopupsTest, FontSizeChoicesReachTheToolAndTheSelectedTextWithinTheList) {
    auto doc = openDoc({label("t1", 20, 20)}, {"t1"});
    runMenu("lt:fontsizemenu", 5);
    EXPECT_EQ(gToolFontSize.get(), 12.0);
    EXPECT_EQ(undoSteps(*doc), 1u) << "the selected text took the size";
    runMenu("lt:fontsizemenu", 23);
    EXPECT_EQ(gToolFontSize.get(), 96.0) << "the last entry";
    // 24 is the first index past the list. None of the three may change the tool or add an undo
    // step, so the count stays at the two steps of the valid choices.
    for (const int64_t outside : {24, -1, 1000}) {
        runMenu("lt:fontsizemenu", outside);
        EXPECT_EQ(gToolFontSize.get(), 96.0) << outside;
    }
    EXPECT_EQ(undoSteps(*doc), 2u);
}

TEST_F(ToolbarPopupsTest, ALineWidthChoiceStylesLinesAndPlotFramesAndTheTool) {
    // The selection mixes annotation ids with the id of a plot item, so one choice has to reach
    // both kinds of object.
    auto doc = openDoc({line("l1", 10, 10, 90, 10), rect("r1", 10, 40, 30, 30)}, {"l1", "r1", "p1"}, {item("p1")});
    // The widths are 0.5, 1.0, 1.5, 2.0 and so on, so index 3 is 2.0.
    runMenu("lt:linewidthmenu", 3);
    EXPECT_EQ(gLayoutToolLw.get(), 2.0);
    EXPECT_EQ(doc->annotation("l1")->size, 2.0);
    EXPECT_EQ(doc->annotation("r1")->size, 2.0);
    EXPECT_EQ((*doc->currentLayout().items)[0].frameLineWidth, 2.0);
    EXPECT_EQ(undoSteps(*doc), 2u) << "one step for the objects, one for the plot frames";
    doc->undo();
    doc->undo();
    EXPECT_FALSE(doc->annotation("l1")->size.has_value());

    // The eight widths end at index 7. The tool still holds 2.0 here because the two undos took
    // back the document's changes but not the tool's setting.
    runMenu("lt:linewidthmenu", 8);
    EXPECT_EQ(gLayoutToolLw.get(), 2.0) << "past the list";
    EXPECT_FALSE(doc->annotation("l1")->size.has_value());
}

TEST_F(ToolbarPopupsTest, BothArrowMenusSetTheOneToolPairAndTheSelectedArrows) {
    auto doc = openDoc({arrow("a1"), line("l1", 0, 0, 50, 0)}, {"a1", "l1"});
    for (const std::string id : {"lt:arrowmenu:start", "lt:arrowmenu:end"}) {
        // The tool is reset on each pass, so the second menu has to set the pair itself. The arrow
        // is already slim and large by then, and choosing the same again still adds an undo step.
        gLayoutToolArrowStyle = "classic";
        gLayoutToolArrowSize = "small";
        runMenu(id, 5);
        EXPECT_EQ(gLayoutToolArrowStyle.get(), "slim") << id;
        EXPECT_EQ(gLayoutToolArrowSize.get(), "large") << id;
        EXPECT_EQ(doc->annotation("a1")->arrowStyle, "slim") << id;
        EXPECT_EQ(doc->annotation("a1")->arrowSize, "large") << id;
        EXPECT_FALSE(doc->annotation("l1")->arrowStyle.has_value()) << "lines keep no arrow style";
    }
    EXPECT_EQ(undoSteps(*doc), 2u);
    doc->undo();
    doc->undo();
    EXPECT_FALSE(doc->annotation("a1")->arrowStyle.has_value());

    // The six presets end at index 5, which is slim and large. Index 6 must leave the tool alone
    // and add no undo step after the two undos above.
    runMenu("lt:arrowmenu:end", 6);
    EXPECT_EQ(gLayoutToolArrowSize.get(), "large") << "past the list";
    EXPECT_EQ(undoSteps(*doc), 0u);
}

TEST_F(ToolbarPopupsTest, ALineDashChoiceSetsTheToolAndOnlyTheSelectedLines) {
    auto doc = openDoc({line("l1", 0, 0, 50, 0), line("l2", 0, 20, 50, 20), arrow("a1")});
    runMenu("lt:linedashmenu", 3);
    EXPECT_EQ(gLayoutToolLineDash.get(), std::optional<std::string>("shortDash"));
    EXPECT_FALSE(doc->annotation("l1")->lineDash.has_value()) << "nothing selected: the tool alone";
    EXPECT_EQ(undoSteps(*doc), 0u);

    // An arrow is selected along with the line to show that the choice filters by type rather than
    // styling whatever is selected.
    doc->setSelection({"l1", "a1"}, false);
    runMenu("lt:linedashmenu", 4);
    EXPECT_EQ(doc->annotation("l1")->lineDash, "longDash");
    EXPECT_EQ(gLayoutToolLineDash.get(), std::optional<std::string>("longDash"));
    EXPECT_FALSE(doc->annotation("l2")->lineDash.has_value());
    EXPECT_FALSE(doc->annotation("a1")->lineDash.has_value()) << "arrows take no dash";

    // Solid is stored as no dash at all, so index 0 clears the value on both the line and the
    // tool.
    runMenu("lt:linedashmenu", 0);
    EXPECT_FALSE(doc->annotation("l1")->lineDash.has_value()) << "back to solid";
    EXPECT_FALSE(gLayoutToolLineDash->has_value());
    // The two steps are the long dash and the return to solid; the first choice, made with nothing
    // selected, added none. One undo therefore brings the long dash back.
    EXPECT_EQ(undoSteps(*doc), 2u);
    doc->undo();
    EXPECT_EQ(doc->annotation("l1")->lineDash, "longDash");

    runMenu("lt:linedashmenu", 6);
    EXPECT_FALSE(gLayoutToolLineDash->has_value()) << "past the list";
}

TEST_F(ToolbarPopupsTest, APaperChoiceIsOneUndoStepEvenWhenUnchanged) {
    auto doc = openDoc({});
    gWsDirty = false;
    runMenu("lt:paper", 1);
    // The paper is stored as a "width x height" string, and gSheetW and gSheetH must follow it.
    EXPECT_EQ(doc->currentLayout().paper, "794x1123");
    EXPECT_TRUE(gWsDirty.get());
    EXPECT_EQ(gSheetW.get(), 794);
    EXPECT_EQ(gSheetH.get(), 1123);
    runMenu("lt:paper", 1);
    EXPECT_EQ(undoSteps(*doc), 2u);
    // The third step swaps the two sides for landscape. Undoing it leaves two steps, and index 3,
    // just past the three entries, must not add another.
    runMenu("lt:paper", 2);
    EXPECT_EQ(doc->currentLayout().paper, "1123x794");
    doc->undo();
    EXPECT_EQ(doc->currentLayout().paper, "794x1123");
    runMenu("lt:paper", 3);
    EXPECT_EQ(undoSteps(*doc), 2u) << "past the list";
}

TEST_F(ToolbarPopupsTest, AShapeChoiceArmsThatShapeAndAbandonsAnOpenDraft) {
    auto doc = openDoc({});
    gLayoutToolMode = "bezier";
    doc->beginDraft("bezier", 10, 10, std::string("#000000"), 2);
    gDraftClickInfo = DraftClickInfo{"bezier", 10, 10, 1};
    ASSERT_TRUE(doc->isDrafting());
    runMenu("lt:shapemenu", 4);
    EXPECT_EQ(gLayoutShapeKindWin.get(), "uturnarrow");
    // The kind's name also serves as the tool mode, so leaving "bezier" for it is what drops the
    // draft and its click info.
    EXPECT_EQ(gLayoutToolMode.get(), "uturnarrow");
    EXPECT_FALSE(doc->isDrafting());
    EXPECT_FALSE(gDraftClickInfo->has_value());

    // Called directly, without a pending menu, so that the range check of the choice itself is
    // what keeps the kind unchanged.
    applyShapeMenuChoiceWin(8);
    applyShapeMenuChoiceWin(-1);
    EXPECT_EQ(gLayoutShapeKindWin.get(), "uturnarrow");
}

TEST_F(ToolbarPopupsTest, ArmingAToolAbandonsADraftOnlyWhenLeavingItsDraftingMode) {
    auto doc = openDoc({});
    struct Case {
        std::string from, to;
        bool draftKept;
    };
    // A draft survives when the mode stays the same. It also survives in the last row, because
    // "select" is not a drafting mode and leaving it abandons nothing, even with a draft open.
    const Case cases[] = {{"poly", "poly", true},   {"bezier", "bezier", true}, {"poly", "bezier", false},
                          {"bezier", "rect", false}, {"select", "rect", true}};
    for (const Case& c : cases) {
        const std::string what = c.from + " -> " + c.to;
        // Rows that keep their draft leave it open, so it is cancelled before the next row begins
        // its own.
        if (doc->isDrafting()) doc->cancelDraft();
        gLayoutToolMode = c.from;
        // The mode is called "poly" but its draft type "polygon". The "select" row gets a bezier
        // draft, so there is something that could be lost.
        doc->beginDraft(c.from == "poly" ? "polygon" : "bezier", 10, 10, std::string("#000000"), 2);
        gDraftClickInfo = DraftClickInfo{"bezier", 10, 10, 1};
        gLayoutChromeTile = std::nullopt;
        ValidateRect(layout, nullptr);
        setLayoutToolModeWin(c.to);
        EXPECT_EQ(gLayoutToolMode.get(), c.to) << what;
        EXPECT_EQ(doc->isDrafting(), c.draftKept) << what;
        EXPECT_EQ(gDraftClickInfo->has_value(), c.draftKept) << what;
        EXPECT_TRUE(gLayoutChromeTile->has_value()) << what << ": the toolbar shows the tool";
        EXPECT_TRUE(layoutInvalid()) << what;
    }
}

TEST_F(ToolbarPopupsTest, ChoicesWithoutADocumentOrForAnUnknownButtonChangeNothing) {
    openDoc({});
    runMenu("lt:nosuchmenu", 0);
    // Differs from the real id in letter case alone, so it shows that ids are matched exactly;
    // index 0 would otherwise have set the count to 1.
    runMenu("lt:BatchCount", 0);
    EXPECT_EQ(gBatchCount.get(), 6);
    gLayoutDoc = nullptr;
    // With a document, index 0 would give count 1, width 0.5 and font size 6.0, so the unchanged
    // values below show that nothing was applied.
    for (const std::string id : {"lt:batchcount", "lt:linewidthmenu", "lt:shapemenu", "lt:paper", "lt:fontsizemenu"})
        runMenu(id, 0);
    EXPECT_EQ(gBatchCount.get(), 6);
    EXPECT_EQ(gLayoutToolLw.get(), 2.0);
    EXPECT_EQ(gLayoutShapeKindWin.get(), "blockarrow");
    EXPECT_EQ(gToolFontSize.get(), 12.0);
    EXPECT_FALSE(gPendingPresetMenu->has_value()) << "the pending menu is consumed all the same";
    EXPECT_FALSE(layoutToolbarCommandWin("lt:batchcount")) << "no document";
}

// ----- What the popups check -----

TEST_F(ToolbarPopupsTest, TheSelectionsArrowPresetFallsBackToTheToolFieldByField) {
    gLayoutToolArrowStyle = "classic";
    gLayoutToolArrowSize = "small";
    using Preset = std::pair<std::string, std::string>;
    EXPECT_EQ(selectionArrowPresetWin(), Preset("classic", "small")) << "no document";
    auto doc = openDoc({line("l1", 0, 0, 50, 0), arrow("a1", "slim"), arrow("a2", std::nullopt, "large"),
                        arrow("a3", "open", "medium")});
    struct Case {
        std::vector<std::string> selection;
        std::string style, size;
    };
    // The first arrow in selection order decides, and lines are skipped. With a2 before a1 the
    // size is a2's "large", but the missing style comes from the tool's "classic", not from a1's
    // "slim".
    const Case cases[] = {{{}, "classic", "small"},          {{"l1"}, "classic", "small"},
                          {{"l1", "a1"}, "slim", "small"},   {{"a2", "a1"}, "classic", "large"},
                          {{"a3", "a2"}, "open", "medium"}};
    for (const Case& c : cases) {
        doc->setSelection(c.selection, false);
        EXPECT_EQ(selectionArrowPresetWin(), Preset(c.style, c.size)) << testing::PrintToString(c.selection);
    }
}

TEST_F(ToolbarPopupsTest, TheSelectionsLineDashIsTheFirstLinesEvenWhenSolid) {
    gLayoutToolLineDash = std::string("dot");
    EXPECT_EQ(selectionLineDashWin(), std::optional<std::string>("dot")) << "no document";
    auto doc = openDoc({line("l1", 0, 0, 50, 0), dashed(line("l2", 0, 9, 50, 9), "longDash"),
                        dashed(arrow("a1"), "fineDot")});
    struct Case {
        std::vector<std::string> selection;
        std::optional<std::string> dash;
    };
    // With l1 first the answer is solid, given as nullopt, and must not fall back to the tool's
    // "dot". In the last row the arrow's own "fineDot" is passed over and l2, selected before l1,
    // supplies "longDash".
    const Case cases[] = {{{}, "dot"}, {{"a1"}, "dot"}, {{"l1", "l2"}, std::nullopt}, {{"a1", "l2", "l1"}, "longDash"}};
    for (const Case& c : cases) {
        doc->setSelection(c.selection, false);
        EXPECT_EQ(selectionLineDashWin(), c.dash) << testing::PrintToString(c.selection);
    }
}

// ----- Preview popup -----

TEST_F(ToolbarPopupsTest, ThePreviewPopupOpensBelowItsButtonAndClicksChooseOrClose) {
    auto doc = openDoc({arrow("a1")}, {"a1"});
    const UIHit drop = button("lt:arrowmenu:end");
    ValidateRect(layout, nullptr);
    ASSERT_TRUE(layoutToolbarCommandWin("lt:arrowmenu:end"));
    ASSERT_TRUE(gPreviewPresetPopup.has_value());
    // A reference into the global optional, valid only while the popup is open; it must not be
    // read after the click below has closed it.
    const PreviewPresetPopupState& popup = *gPreviewPresetPopup;
    EXPECT_EQ(popup.hitId, "lt:arrowmenu:end");
    ASSERT_EQ(popup.items.size(), 6u);
    EXPECT_EQ(popup.items[4].glyph, PreviewGlyphKind::arrow("slim", "medium"));
    EXPECT_EQ(popup.checkedIndex, 0) << "the arrow shows the tool's classic small";
    EXPECT_FLOAT_EQ(popup.x, drop.x);
    EXPECT_FLOAT_EQ(popup.y, drop.y + drop.h);
    EXPECT_FALSE(popup.hoverIndex.has_value());
    EXPECT_TRUE(layoutInvalid());
    EXPECT_TRUE(menus().empty()) << "no native menu";

    // The row rectangles are relative to the popup's corner, so popup.x and popup.y are added to
    // reach the middle of row 4 in client coordinates.
    const PreviewPresetPopup built = buildPreviewPresetPopup(popup, nullptr, gSystemDpi);
    const UIHit& row4 = built.hits[4];
    driver.click(layout, static_cast<int>(popup.x + row4.x + 0.5f * row4.w),
                 static_cast<int>(popup.y + row4.y + 0.5f * row4.h));
    driver.pumpUntilIdle();
    EXPECT_FALSE(gPreviewPresetPopup.has_value());
    EXPECT_EQ(doc->annotation("a1")->arrowStyle, "slim");
    EXPECT_EQ(doc->annotation("a1")->arrowSize, "medium");
    const LayoutSelUIState sel = layoutToolbarStateFromSelectionWin();
    EXPECT_EQ(sel.arrowStyle, "slim");
    EXPECT_EQ(sel.arrowSize, "medium");

    // A click outside closes the popup and changes nothing.
    ASSERT_TRUE(layoutToolbarCommandWin("lt:arrowmenu:end"));
    // The arrow is now slim and medium itself, which is entry 4, so the check mark follows the
    // selection rather than the tool.
    EXPECT_EQ(gPreviewPresetPopup->checkedIndex, 4);
    const size_t steps = undoSteps(*doc);
    driver.click(layout, 5, 5);
    driver.pumpUntilIdle();
    EXPECT_FALSE(gPreviewPresetPopup.has_value());
    EXPECT_EQ(undoSteps(*doc), steps);
}

TEST_F(ToolbarPopupsTest, TheEntryUnderAPointSkipsThePaddingsAndTheOutside) {
    openDoc({});
    EXPECT_FALSE(previewPopupItemAtWin(10, 10).has_value()) << "no popup";
    ASSERT_TRUE(layoutToolbarCommandWin("lt:linewidthmenu"));
    // A copy, because the position is used again after the popup has been closed.
    const PreviewPresetPopupState popup = *gPreviewPresetPopup;
    const PreviewPresetPopup built = buildPreviewPresetPopup(popup, nullptr, gSystemDpi);
    ASSERT_EQ(built.hits.size(), 8u);
    const float x = popup.x, y = popup.y, W = built.width, H = built.height;
    struct Case {
        float px, py;
        std::optional<int64_t> index;
    };
    // Rows begin 4 below the top and are 24 high: 27.9 is still row 0 and 28 is row 1. Eight such
    // rows and a padding of 4 at each end make H 200, so H - 4.01 falls in row 7 and H - 3.9 in
    // the padding. The right edge x + W already counts as outside.
    const Case cases[] = {
        {x + 1, y + 4, 0},           {x + W - 0.01f, y + 27.9f, 0}, {x + W / 2, y + 28, 1},
        {x + 5, y + H - 4.01f, 7},   {x + 5, y + 3.9f, {}},         {x + 5, y + H - 3.9f, {}},
        {x - 0.01f, y + 10, {}},     {x + W, y + 10, {}},           {x + 5, y + H, {}},
        {x + 5, y - 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewPopupItemAtWin(c.px, c.py), c.index) << c.px - x << ", " << c.py - y;

    closePreviewPopupWin();
    // The same point gave entry 1 while the popup was open.
    EXPECT_FALSE(previewPopupItemAtWin(x + W / 2, y + 28).has_value());
}

TEST_F(ToolbarPopupsTest, TheLineWidthPopupChecksAWidthWithinAHundredth) {
    openDoc({});
    struct Case {
        double toolWidth;
        std::optional<int64_t> checked;
    };
    // 1.005 and 0.995 are 0.005 away from 1.0 and still check entry 1. 1.02 is 0.02 away, and 1.25
    // lies between two entries, so neither checks anything.
    for (const Case c : {Case{1.005, 1}, Case{1.004, 1}, Case{0.995, 1}, Case{1.02, {}}, Case{1.25, {}}, Case{8, 7}}) {
        gLayoutToolLw = c.toolWidth;
        ASSERT_TRUE(layoutToolbarCommandWin("lt:linewidthmenu"));
        EXPECT_EQ(gPreviewPresetPopup->checkedIndex, c.checked) << c.toolWidth;
    }
    EXPECT_EQ(labelsOf(*gPreviewPresetPopup),
              (std::vector<std::string>{"0.5", "1.0", "1.5", "2.0", "3.0", "4.0", "6.0", "8.0"}));
    EXPECT_EQ(gPreviewPresetPopup->items[2].glyph, PreviewGlyphKind::lineWidth(1.5));
}

TEST_F(ToolbarPopupsTest, TheLineDashPopupChecksTheSelectedLinesDashBeforeTheTools) {
    auto doc = openDoc({line("l1", 0, 0, 50, 0), dashed(line("l2", 0, 20, 50, 20), "dashDot"), arrow("a1")});
    gLayoutToolLineDash = std::string("dot");
    struct Case {
        std::vector<std::string> selection;
        std::optional<int64_t> checked;
    };
    // The tool's "dot" is entry 2 and counts when no line is selected. A selected solid line
    // checks entry 0 rather than falling back, and in the last row l2 comes before l1, giving
    // "dashDot" at entry 5.
    const Case cases[] = {{{}, 2}, {{"a1"}, 2}, {{"l1"}, 0}, {{"a1", "l2", "l1"}, 5}};
    for (const Case& c : cases) {
        doc->setSelection(c.selection, false);
        ASSERT_TRUE(layoutToolbarCommandWin("lt:linedashmenu"));
        EXPECT_EQ(gPreviewPresetPopup->checkedIndex, c.checked) << testing::PrintToString(c.selection);
    }
    // The expected labels go through the same lookup as the menu's, so the test doesn't depend on
    // the language in use.
    EXPECT_EQ(labelsOf(*gPreviewPresetPopup),
              (std::vector<std::string>{AppLocalization::lookup("実線"), AppLocalization::lookup("細かい点線"),
                                        AppLocalization::lookup("点線"), AppLocalization::lookup("短い破線"),
                                        AppLocalization::lookup("長い破線"), AppLocalization::lookup("一点鎖線")}));
    EXPECT_EQ(gPreviewPresetPopup->items[0].glyph, PreviewGlyphKind::lineDash(std::nullopt));
    EXPECT_EQ(gPreviewPresetPopup->items[3].glyph, PreviewGlyphKind::lineDash("shortDash"));

    // The selection is emptied first, since a selected line's dash would take precedence over the
    // tool's unknown one.
    doc->setSelection({}, false);
    gLayoutToolLineDash = std::string("wavy");
    ASSERT_TRUE(layoutToolbarCommandWin("lt:linedashmenu"));
    EXPECT_FALSE(gPreviewPresetPopup->checkedIndex.has_value()) << "no entry has that dash";
}

TEST_F(ToolbarPopupsTest, TheShapePopupListsEveryKindWithTheCurrentOneChecked) {
    openDoc({});
    const std::vector<std::string>& kinds = ParametricShape::allKinds();
    // Taken before the tile is dropped, because the command rebuilds the toolbar and replaces the
    // hit list.
    const UIHit drop = button("lt:shapemenu");
    gLayoutShapeKindWin = "elbowarrow";
    gLayoutChromeTile = std::nullopt;
    ASSERT_TRUE(layoutToolbarCommandWin("lt:shapemenu"));
    ASSERT_TRUE(gPreviewPresetPopup.has_value());
    EXPECT_EQ(gPreviewPresetPopup->hitId, "lt:shapemenu");
    ASSERT_EQ(gPreviewPresetPopup->items.size(), kinds.size());
    // The entries must keep the order of the kinds, because a choice comes back as an index alone.
    // "elbowarrow" is entry 3 here, and index 4 arms "uturnarrow" in the shape choice test.
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(gPreviewPresetPopup->items[i].label, ParametricShape::displayName(kinds[i]));
        EXPECT_EQ(gPreviewPresetPopup->items[i].glyph, PreviewGlyphKind::parametricShape(kinds[i]));
    }
    EXPECT_EQ(gPreviewPresetPopup->checkedIndex, 3);
    EXPECT_FLOAT_EQ(gPreviewPresetPopup->y, drop.y + drop.h);
    EXPECT_TRUE(gLayoutChromeTile->has_value()) << "the toolbar was rebuilt";

    // A kind that isn't in the list still opens the popup, just without a check mark.
    gLayoutShapeKindWin = "spiral";
    openShapeMenuPopupWin();
    EXPECT_FALSE(gPreviewPresetPopup->checkedIndex.has_value());
}

TEST_F(ToolbarPopupsTest, OpeningReplacesTheOpenPopupAndClosingTwiceIsHarmless) {
    openDoc({});
    ASSERT_TRUE(layoutToolbarCommandWin("lt:linewidthmenu"));
    // The first popup is not closed in between; opening the second must replace its id and its
    // entries.
    ASSERT_TRUE(layoutToolbarCommandWin("lt:arrowmenu:start"));
    EXPECT_EQ(gPreviewPresetPopup->hitId, "lt:arrowmenu:start");
    EXPECT_EQ(gPreviewPresetPopup->items.size(), 6u);

    ValidateRect(layout, nullptr);
    closePreviewPopupWin();
    EXPECT_FALSE(gPreviewPresetPopup.has_value());
    EXPECT_TRUE(layoutInvalid());
    // Validated again so that the second close can be seen to request no redraw of its own.
    ValidateRect(layout, nullptr);
    closePreviewPopupWin();
    EXPECT_FALSE(layoutInvalid()) << "nothing to close";

    openPreviewPresetPopupWin("lt:nosuchbutton", {{"x", PreviewGlyphKind::lineWidth(1)}}, std::nullopt);
    EXPECT_FALSE(gPreviewPresetPopup.has_value()) << "no button to hang it from";
}

TEST_F(ToolbarPopupsTest, OnlyTheDropDownButtonsAreCommandsHere) {
    openDoc({});
    // Near misses of real ids: a trailing space, upper case, and the arrow menu without its start
    // or end part. Returning false tells the caller that the id was not handled here.
    for (const std::string id : {"lt:shapemenu ", "LT:SHAPEMENU", "lt:arrowmenu", "lt:nosuch", ""})
        EXPECT_FALSE(layoutToolbarCommandWin(id)) << id;
    EXPECT_FALSE(gPreviewPresetPopup.has_value());
    EXPECT_TRUE(menus().empty());
}

}  // namespace
