// The layout window's tab strip: where the page area starts for any number
// of tabs and window width, the default tab names and the new-tab area, tabs
// hidden behind other areas, renaming in place and through the tab menu,
// deleting, reordering by dragging (following the mouse, undo, which tab is
// highlighted and selected), the clean-up of a tab or group-pill drag when
// the capture is lost, and reordering the tabs of a real workspace.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Client-area position in floating point. It stays unrounded while drag steps are worked out and
// turns into whole pixels at the moment a mouse message is sent.
struct PointF {
    float x = 0;
    float y = 0;
};

// A hit at x 10 with width 80 gives 50. The scenarios press and drop here because the middle of a
// tab is the furthest from its neighbours' edges.
PointF centreOf(const UIHit& hit) { return {hit.x + 0.5f * hit.w, hit.y + 0.5f * hit.h}; }
// t 0 gives a and t 1 gives b, so a loop over i/5 with i from 1 to 5 skips the start point, which
// the press already covered, and ends on the drop point.
PointF lerp(PointF a, PointF b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

void press(HWND hwnd, PointF p) { sendLButtonDownWin(hwnd, truncateToInt32Win(p.x), truncateToInt32Win(p.y)); }
// Sends a drag move whether or not press came first. The capture-loss scenario relies on this to
// move the pointer after the drag state has been dropped.
void move(HWND hwnd, PointF p) { sendMouseDragMoveWin(hwnd, truncateToInt32Win(p.x), truncateToInt32Win(p.y)); }
void release(HWND hwnd, PointF p) { sendLButtonUpWin(hwnd, truncateToInt32Win(p.x), truncateToInt32Win(p.y)); }
void click(HWND hwnd, PointF p) {
    press(hwnd, p);
    release(hwnd, p);
}

// Runs the document check first, then hands out a shared pointer of its own, so the caller's
// document stays alive even if the global is pointed at another one.
std::shared_ptr<LayoutDoc> guardedDoc() {
    requireLayoutDocWin();
    return gLayoutDoc;
}

// Searches the chrome as it is at the time of the call and returns a copy of the hit. The copy
// goes stale once the chrome is rebuilt, so callers look tabs up again after a resize, a reorder
// or a new tab.
std::optional<UIHit> layoutHit(const std::string& id) { return findHitById(gLayoutChrome->hits, id); }

// The layouts' own names, an absent one as the empty string.
std::vector<std::string> docLayoutNames(const LayoutDoc& doc) {
    std::vector<std::string> out;
    for (const Layout& layout : doc.layouts()) out.push_back(layout.name.value_or(""));
    return out;
}

// Signed, so that counts can be compared with and subtracted from the int64_t layout indexes
// without mixing signedness.
int64_t layoutCount(const LayoutDoc& doc) { return static_cast<int64_t>(doc.layouts().size()); }

// Takes the names by value and leaves the caller's order alone. Two lists with equal sorted copies
// hold the same names the same number of times: [L0, L1, L2] and [L1, L2, L0] match, while a lost
// or doubled name does not.
std::vector<std::string> sortedCopy(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The name at an index of the tab titles, "?" out of range.
std::string titleAt(int64_t index) {
    const std::vector<std::string>& names = gLayoutNames;
    // The sign is tested before the cast; an index of -1 cast to size_t would become a huge
    // number. The callers feed live layout indexes in here, so a bad one shows up as "?" in the
    // printed line.
    return index >= 0 && index < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(index)] : "?";
}

// One fresh page named after the first name, then one added page per further
// name; the tab titles and the chrome follow.
void makeTabDocument(LayoutDoc& doc, const std::vector<std::string>& names) {
    Layout first;
    // Needs at least one name, because front() on an empty list is undefined.
    first.name = names.front();
    // Replacing the whole list drops the pages of an earlier scenario, so the tab indexes start
    // again at 0.
    doc.setLayouts(SharedList<Layout>(std::vector<Layout>{first}));
    doc.setActiveLayout(0);
    // Starts at 1 because names[0] already belongs to the page set above. For {"C0", "C1", "C2",
    // "C3"} this adds three pages and makes four tabs.
    for (size_t i = 1; i < names.size(); ++i) doc.addLayout(names[i]);
    // The titles are refreshed before the chrome is built, so that the tab hits looked up
    // afterwards belong to the new names.
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
}

// Changes the size the chrome is laid out for and rebuilds it, without resizing the window itself.
// The new contentTop and hits can be read straight after the call.
void setClientSize(int64_t w, int64_t h) {
    gSwapW = w;
    gSwapH = h;
    buildLayoutChromeTile();
}

}  // namespace

// Measures rather than judges: for several tab counts it finds the window widths at which the page
// area's top edge jumps, and prints them. No value found here ends the run.
void scenarioContentTopSweepWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    // The counts must rise, because the same document is used throughout and the loop below can
    // add pages but not remove them. Going from 6 to 8 adds two.
    for (const int64_t tabs : {1, 2, 3, 4, 5, 6, 8}) {
        const std::shared_ptr<LayoutDoc> doc = guardedDoc();
        while (layoutCount(*doc) < tabs) doc->addLayout();
        // The titles are taken from the document by hand here, so the chrome built in the sweep is
        // laid out for the new tab count.
        gLayoutNames = docLayoutNames(*doc);
        struct Change {
            int64_t width;
            float before;
            float after;
        };
        // One entry per jump, holding the first width that shows the new value together with the
        // value at the width before it.
        std::vector<Change> changes;
        // A negative value means that no width has been measured yet, so the first pass at 400
        // sets the reference without recording a change.
        float reference = -1.0f;
        for (int64_t w = 400; w <= 1600; ++w) {
            // The height stays at 900, so a change in contentTop can come from the width alone.
            setClientSize(w, 900);
            const float top = gLayoutChrome->contentTop;
            // An exact comparison is enough, since equal layouts give equal floats. If the top
            // were 80 at width 699 and 60 at 700, the entry would be {700, 80, 60}.
            if (reference >= 0 && top != reference) changes.push_back({w, reference, top});
            reference = top;
        }
        printScenarioLineWin("UITEST contenttop_sweep: タブ" + std::to_string(layoutCount(*doc)) +
                             "枚 names=" + scenarioList(gLayoutNames.get()) +
                             " 変化点数=" + std::to_string(changes.size()));
        for (const Change& c : changes)
            printScenarioLineWin("UITEST contenttop_sweep:   w=" + std::to_string(c.width) + " で contentTop " +
                                 scenarioFloatWin(c.before) + " -> " + scenarioFloatWin(c.after));
    }
}

// Runs one session on the default document, in which the steps build on each other: default name,
// new tab, hit order, rename by double click, rename through the menu, then delete. Moving a step
// changes the tab count and names that the later ones expect.
void scenarioLayoutTabsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_tabs: ";
    ensureDefaultLayoutDocWin();
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    printScenarioLineWin("UITEST layout_tabs: initial count=" + std::to_string(layoutCount(*doc)) +
                         " names=" + scenarioList(gLayoutNames.get()));
    printScenarioLineWin(p + "既定名=" + scenarioList(gLayoutNames.get()) + " doc側=" +
                         scenarioList(docLayoutNames(*doc)) + " (expect [Layout 1])");
    // Checks the tab titles and the document separately, since they are two stores of the same
    // name. A layout with no name fails too, because an empty optional does not equal the text.
    if (gLayoutNames.get() != std::vector<std::string>{"Layout 1"} || doc->layouts().front().name != "Layout 1")
        failAndExitWin("UITEST FAIL layout_tabs: 既定のレイアウト名が Layout 1 でない(ロケール依存になっている)");

    const std::optional<UIHit> add = layoutHit("ltab:new");
    if (!add) failAndExitWin("UITEST FAIL: no ltab:new hit");
    // Clicks two pixels inside the corner of the new-tab area, so a neighbour that covers its edge
    // would take the click and the name check below would fail.
    click(gLayoutHwnd, {add->x + 2, add->y + 2});
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_new_tab", 1400, 900);
    printScenarioLineWin(p + "after + click count=" + std::to_string(layoutCount(*doc)) +
                         " (expect 2) activeLayout=" + std::to_string(doc->activeLayout()) +
                         " (expect 1) names=" + scenarioList(gLayoutNames.get()) + " (expect [Layout 1, Layout 2])");
    // Comparing the full list also proves the count: two names in this order mean one page was
    // added behind the first.
    if (gLayoutNames.get() != std::vector<std::string>{"Layout 1", "Layout 2"})
        failAndExitWin("UITEST FAIL layout_tabs: 追加タブの連番が Layout 2 になっていない");

    // Looked up after the new tab was added, so the rectangle belongs to the two-tab strip.
    const std::optional<UIHit> tab0 = layoutHit("ltab:0");
    if (!tab0) failAndExitWin("UITEST FAIL: no ltab:0 hit");
    // Five pixels inside the tab's corner. The double click further down uses the same point, so
    // the order of hits proven here applies to it.
    const PointF point{tab0->x + 5, tab0->y + 5};
    // One copy of the hits serves both the list of areas under the point and the index of the tab,
    // so the two printed values describe the same chrome.
    const std::vector<UIHit> hits = gLayoutChrome->hits;
    std::vector<std::string> containing;
    for (const auto& [index, h] : hitsContainingPointWin(hits, point.x, point.y)) containing.push_back(h.id);
    const std::optional<size_t> tab0Found = indexOfHitWithId(hits, "ltab:0");
    // An absent tab is printed as -1. The decision below rests on the first id, not on this index.
    const int64_t tab0Index = tab0Found ? static_cast<int64_t>(*tab0Found) : -1;
    // With no area under the point the text becomes "nil", which differs from ltab:0 and so fails
    // the check below.
    const std::string first = containing.empty() ? "nil" : containing.front();
    printScenarioLineWin(p + "タブ点(" + scenarioFloatWin(point.x) + "," + scenarioFloatWin(point.y) +
                         ") を含むヒット=" + scenarioList(containing) + " first=" + first +
                         " ltab:0のindex=" + std::to_string(tab0Index) + " (expect first==ltab:0)");
    // Where areas overlap, the first one in the list takes the click. Being somewhere in the list
    // is not enough for the tab; it has to lead it.
    if (first != "ltab:0")
        failAndExitWin(
            "UITEST FAIL layout_tabs: タブ点の最初の一致が ltab:0 でない(=右クリック/ダブルクリックが取りこぼす条件)");

    std::vector<std::string> hidden;
    // Tries several window sizes, since toolbar areas and tabs can come to lie over each other at
    // one width and not at another.
    for (const auto& [w, h] : std::vector<std::pair<int64_t, int64_t>>{
             {1060, 900}, {1200, 860}, {900, 700}, {1580, 1020}, {760, 640}}) {
        setClientSize(w, h);
        const std::vector<UIHit> sized = gLayoutChrome->hits;
        for (size_t i = 0; i < sized.size(); ++i) {
            // rfind with start 0 matches at the beginning of the id alone, so this is a prefix
            // test. It lets ltab:new through as well, which puts the new-tab area under the same
            // check.
            if (sized[i].id.rfind("ltab:", 0) != 0) continue;
            const PointF c = centreOf(sized[i]);
            // Asks which area would win a click on the tab's centre. A different id means that an
            // area earlier in the list covers the tab; its index is reported to show the order.
            const std::optional<UIHit> top = findHitAtPoint(sized, c.x, c.y);
            if (top && top->id != sized[i].id)
                hidden.push_back(std::to_string(w) + "x" + std::to_string(h) + " " + sized[i].id + "(idx" +
                                 std::to_string(i) + ") は " + top->id + " に隠される");
        }
    }
    // Brings back the size at which the tab point was measured. Without this the double click
    // below would land on a strip laid out for 760 by 640.
    setClientSize(1400, 900);
    printScenarioLineWin(p + "実寸走査で先行矩形に隠されるタブ=" + scenarioList(hidden) + " (expect [])");

    sendDoubleClickWin(gLayoutHwnd, truncateToInt32Win(point.x), truncateToInt32Win(point.y));
    printScenarioLineWin(p + "after dblclick gTabRenameHwnd!=nil=" + scenarioValue(gTabRenameHwnd.get() != nullptr) +
                         " index=" + std::to_string(gTabRenameIndex) + " (expect true, 0)");
    // The handle is kept in a local because the global is expected to be null once the rename is
    // committed.
    if (HWND edit = gTabRenameHwnd) {
        // The range 0 to -1 selects the whole text of an edit control, so the typed characters
        // replace the old name instead of being added to it.
        SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
        sendTextCharsWin(edit, "検証タブ");
        // Return commits the edit. The lines after it read the new name from the document and from
        // the titles, and expect the edit box to be gone.
        sendKeyDownWin(edit, VK_RETURN, false);
        dumpLayoutRenderRGBAWin(run.outDir, "02_after_rename", 1400, 900);
    }
    printScenarioLineWin(p + "renamed doc.layouts[0].name=" + optionalTextWin(doc->layouts().front().name) +
                         " (expect 検証タブ) gLayoutNames[0]=" + titleAt(0) + " gTabRenameHwnd post-commit=" +
                         scenarioValue(gTabRenameHwnd.get() != nullptr) + " (expect false)");

    // Closes a rename that may still be open, so that an edit box seen below must come from the
    // menu path.
    cancelTabRenameWin();
    // Stands in for the right click that would have noted the tab. The menu choice is expected to
    // use this index for the rename and then set it back to -1.
    gPendingTabMenuIndex = 1;
    applyTabMenuChoice(0);
    printScenarioLineWin(p + "applyTabMenuChoice(0)経由 gTabRenameHwnd!=nil=" +
                         scenarioValue(gTabRenameHwnd.get() != nullptr) + " index=" + std::to_string(gTabRenameIndex) +
                         " (expect true, 1) gPendingTabMenuIndex after=" + std::to_string(gPendingTabMenuIndex) +
                         " (expect -1=消費後リセット)");

    // The rename opened by the menu choice is dropped before a tab is deleted, so no edit box is
    // left pointing at a tab index that is about to shift.
    cancelTabRenameWin();
    const int64_t before = layoutCount(*doc);
    // Calls the deletion itself, past the confirmation dialog, which would wait for a user. With
    // two tabs before, one is expected to remain.
    performDeleteLayoutTabWin(0);
    printScenarioLineWin(p + "after performDeleteLayoutTabWin(0) count=" + std::to_string(layoutCount(*doc)) +
                         " (expect " + std::to_string(before - 1) + ") activeLayout=" +
                         std::to_string(doc->activeLayout()) + " gCurLayout=" + std::to_string(gCurLayout) +
                         " (expect == activeLayout) gLayoutZoomSet=" + scenarioValue(gLayoutZoomSet.get()) +
                         " (expect false=#73 fitToWidth) names=" + scenarioList(gLayoutNames.get()) +
                         " (確認ダイアログ自体はheadlessでは検証不能・既知の制約)");
    // Deleting must also move the window's current index to the document's active layout and clear
    // the chosen zoom, so that the remaining page is shown fitted to the width. Checking the tab
    // count alone would miss both.
    if (gCurLayout != doc->activeLayout() || gLayoutZoomSet)
        failAndExitWin(
            "UITEST FAIL: layout_tabs performDeleteLayoutTabWin side-effects missing (previously-uncaught gap)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_after_delete_logic", 1400, 900);
}

namespace {

// Formats one drag for the log. The flag and the pending index come from the caller, as tabs and
// group pills keep their own, while the capture flag is shared by both windows.
std::string dragState(bool dragging, int64_t pending) {
    return scenarioValue(dragging) + " pending=" + std::to_string(pending) +
           " captured=" + scenarioValue(gMouseCaptured.get());
}

}  // namespace

// Starts a drag, takes the capture away without a button release, and checks that nothing of the
// drag survives. It does this for the layout tabs, proves that a normal drag still works, then
// repeats the loss for the group pills of the workspace window.
void scenarioCaptureLostClearsDragWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT capture_lost_clears_drag: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    makeTabDocument(*doc, {"C0", "C1", "C2", "C3"});
    const std::optional<UIHit> h0 = layoutHit("ltab:0"), h2 = layoutHit("ltab:2");
    if (!h0 || !h2) failAndExitWin("UITEST FAIL: capture_lost_clears_drag tab hits not found");
    const PointF a = centreOf(*h0), b = centreOf(*h2);
    press(gLayoutHwnd, a);
    // Goes halfway to the third tab along the same row, far enough for the press to count as a
    // drag. With centres at 100 and 300 the pointer stops at 200.
    move(gLayoutHwnd, {a.x + (b.x - a.x) * 0.5f, a.y});
    printScenarioLineWin(p + "(0)喪失前 dragging=" + dragState(gLayoutTabDragging, gLayoutTabDragPendingIndex) +
                         " (expect true, >=0, true)");
    // A precondition. Had no drag begun, the cleared state checked in step (1) would prove
    // nothing.
    if (!gLayoutTabDragging || gLayoutTabDragPendingIndex < 0 || !gMouseCaptured)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (0) ドラッグが開始していない(前提が崩れている)");

    // The titles at the moment of loss, kept for the log. The comparison in step (2) starts from
    // the refreshed titles instead.
    const std::vector<std::string> atLoss = gLayoutNames;
    // Tells the window that it lost the capture, with no button-up message before it, so the
    // clean-up has to come from this message.
    sendCaptureChangedWin(gLayoutHwnd);
    printScenarioLineWin(p + "(1)喪失後 dragging=" + dragState(gLayoutTabDragging, gLayoutTabDragPendingIndex) +
                         " (expect false, -1, false)");
    // The flag, the pending index and the capture must be cleared together; a pending index left
    // behind could let the next move take the drag up again.
    if (gLayoutTabDragging || gLayoutTabDragPendingIndex >= 0 || gMouseCaptured)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (1) キャプチャ喪失でドラッグ状態が解除されていない");

    // Takes the titles from the document again before and after the stray moves, so both lists
    // show the stored order and not a passing state of the drag.
    refreshLayoutTabTitles();
    const std::vector<std::string> afterLoss = gLayoutNames;
    // Crosses the strip in both directions without a press. A drag that was still alive would
    // reorder the tabs here.
    move(gLayoutHwnd, b);
    move(gLayoutHwnd, a);
    refreshLayoutTabTitles();
    const std::vector<std::string> afterMoves = gLayoutNames;
    printScenarioLineWin(p + "(2)喪失直後=" + scenarioList(afterLoss) + " 非押下の移動後=" + scenarioList(afterMoves) +
                         " (expect 同一) 喪失時点=" + scenarioList(atLoss));
    if (afterMoves != afterLoss)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (2) ボタン非押下のマウス移動でドラッグが継続している");

    press(gLayoutHwnd, a);
    // Five steps with t from 0.2 to 1, the last one on the target's centre, so the release happens
    // where the pointer already is.
    for (int i = 1; i <= 5; ++i) move(gLayoutHwnd, lerp(a, b, static_cast<float>(i) / 5));
    release(gLayoutHwnd, b);
    refreshLayoutTabTitles();
    const std::vector<std::string> dragged = gLayoutNames;
    // Both conditions are needed: the order must differ, which shows that the drag worked, and the
    // sorted names must agree, which shows that no tab was lost or doubled.
    const bool changed = dragged != afterMoves, kept = sortedCopy(dragged) == sortedCopy(afterMoves);
    printScenarioLineWin(p + "(3)喪失後の通常ドラッグ before=" + scenarioList(afterMoves) + " after=" +
                         scenarioList(dragged) + " 変化=" + scenarioValue(changed) + " (expect true) 中身保持=" +
                         scenarioValue(kept) + " (expect true)");
    if (!changed || !kept)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (3) キャプチャ喪失の後始末後に通常ドラッグが機能していない");

    // The group pills need real sample files, so a small set is written below the output folder
    // first.
    const std::vector<std::string> samples = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string sample = samples.at(0);
    int64_t first = -1, last = -1;
    for (const char* name : {"CG1", "CG2", "CG3"}) {
        addGroupWin(name, {sample}, true);
        // The index is read right after each group is added, so groups that were there before do
        // no harm. With two already present, CG1 gets 2 and CG3 gets 4.
        const int64_t index = static_cast<int64_t>(gGroups->size()) - 1;
        if (std::string(name) == "CG1") first = index;
        if (std::string(name) == "CG3") last = index;
    }
    // The pills just added have no hits until the workspace chrome is built again.
    buildChrome(true);
    const std::optional<UIHit> g1 = findHitById(gChrome->hits, "group:" + std::to_string(first));
    const std::optional<UIHit> g3 = findHitById(gChrome->hits, "group:" + std::to_string(last));
    if (!g1 || !g3) failAndExitWin("UITEST FAIL: capture_lost_clears_drag (4) group pill hits not found");
    const PointF c = centreOf(*g1), d = centreOf(*g3);
    press(gWsHwnd, c);
    move(gWsHwnd, {c.x + (d.x - c.x) * 0.5f, c.y});
    printScenarioLineWin(p + "(4a)ws喪失前 dragging=" + dragState(gGroupPillDragging, gGroupPillDragPendingIndex) +
                         " (expect true, >=0, true)");
    // The same precondition as for the tabs, now for the workspace window, which keeps its own
    // drag flag and pending index.
    if (!gGroupPillDragging || gGroupPillDragPendingIndex < 0 || !gMouseCaptured)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (4a) ワークスペースのピルドラッグが開始していない");
    sendCaptureChangedWin(gWsHwnd);
    printScenarioLineWin(p + "(4b)ws喪失後 dragging=" + dragState(gGroupPillDragging, gGroupPillDragPendingIndex) +
                         " (expect false, -1, false)");
    if (gGroupPillDragging || gGroupPillDragPendingIndex >= 0 || gMouseCaptured)
        failAndExitWin("UITEST FAIL: capture_lost_clears_drag (4b) wsProc でキャプチャ喪失後もドラッグ状態が残っている");
    // Copied after the loss, so the comparison in (4c) covers the effect of the two stray moves
    // and nothing earlier.
    const std::vector<std::string> groupsBefore = gGroupNames;
    move(gWsHwnd, d);
    move(gWsHwnd, c);
    printScenarioLineWin(p + "(4c)ws非押下の移動後 " + scenarioList(gGroupNames.get()) + " (expect ==" +
                         scenarioList(groupsBefore) + ")");
    if (gGroupNames.get() != groupsBefore)
        failAndExitWin(
            "UITEST FAIL: capture_lost_clears_drag (4c) wsProc でボタン非押下のマウス移動によりグループ順が変わった");
    printScenarioLineWin("UITEST PASS: capture_lost_clears_drag");
}

namespace {

// A drag from S along its row to T in five moves.
void dragAlongRow(PointF s, PointF t) {
    press(gLayoutHwnd, s);
    // The height stays that of the start point whatever the target's is. From x 100 to 200 the
    // moves go to 120, 140, 160, 180 and 200.
    for (int i = 1; i <= 5; ++i) move(gLayoutHwnd, {s.x + (t.x - s.x) * static_cast<float>(i) / 5, s.y});
    release(gLayoutHwnd, t);
}

// Sets up a fresh L0, L1, L2 strip with the given tab selected, so the order and selection left by
// an earlier drag have no influence.
void showTab(LayoutDoc& doc, int64_t index) {
    makeTabDocument(doc, {"L0", "L1", "L2"});
    doc.selectLayout(index);
    // The window keeps its own current index beside the document's. It has to be copied before the
    // chrome is built, or the old tab would be highlighted.
    gCurLayout = doc.activeLayout();
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
}

// Two pixels inside the right edge and well past the centre: for x 200 and width 80 this is 278,
// where the centre is 240. A tab dropped here has crossed most of its neighbour.
PointF nearRightEdge(const UIHit& hit) { return {hit.x + hit.w - 2, hit.y + 0.5f * hit.h}; }

}  // namespace

// Five stages: the tab follows the mouse and changes places, undo restores the order, the
// highlight follows a moved selected tab, an unselected tab moves without taking the selection,
// and a click selects on release.
void scenarioLayoutTabReorderWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_tab_reorder: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    makeTabDocument(*doc, {"L0", "L1", "L2"});
    const std::optional<UIHit> h0 = layoutHit("ltab:0");
    std::optional<UIHit> h2 = layoutHit("ltab:2");
    if (!h0 || !h2) failAndExitWin("UITEST FAIL: layout_tab_reorder tab hits not found");
    const std::vector<std::string> before = gLayoutNames;
    const PointF a = centreOf(*h0), b = centreOf(*h2);
    // The dragged tab's resting position, read before the press. The follow check compares the
    // live rectangle with it.
    const float origX = h0->x;
    press(gLayoutHwnd, a);
    for (int i = 1; i <= 5; ++i) {
        const PointF m = lerp(a, b, static_cast<float>(i) / 5);
        move(gLayoutHwnd, m);
        // Every step sends its move, but the follow check is made after the first one, when the
        // pointer has gone a fifth of the way. With centres at 100 and 300 that is x 140.
        if (i != 1) continue;
        const std::optional<UIHit> now = layoutHit("ltab:0");
        if (!now) failAndExitWin("UITEST FAIL: layout_tab_reorder follows-mouse中にltab:0が見つからない");
        // A shift of more than half a pixel counts as following, so rounding in the layout cannot
        // pass for movement.
        const bool follows = std::abs(now->x - origX) > 0.5f;
        printScenarioLineWin(p + "followsMouse origX=" + scenarioFloatWin(origX) + " nowX=" + scenarioFloatWin(now->x) +
                             " mouseX=" + scenarioFloatWin(m.x) + " followsMouse=" + scenarioValue(follows) +
                             " (expect true)");
        if (!follows) failAndExitWin("UITEST FAIL: layout_tab_reorder ドラッグ中にタブがカーソルへ追従していない");
    }
    release(gLayoutHwnd, b);
    const std::vector<std::string> after = gLayoutNames;
    const bool reordered = after != before;
    // A changed order alone would also be reported if a tab had vanished, hence the second test on
    // size and sorted names.
    const bool noDataLost = after.size() == before.size() && sortedCopy(after) == sortedCopy(before);
    printScenarioLineWin(p + "(1)before=" + scenarioList(before) + " after=" + scenarioList(after) +
                         " reordered=" + scenarioValue(reordered) + " (expect true) noDataLost=" +
                         scenarioValue(noDataLost) + " (expect true)");
    if (!reordered || !noDataLost) failAndExitWin("UITEST FAIL: layout_tab_reorder (1) reorder did not happen or lost data");

    // The undo goes straight to the document, so the titles have to be refreshed by hand. One call
    // must restore the old order, which means the whole drag may count as a single undo step, not
    // one per move.
    const bool undone = doc->undo();
    refreshLayoutTabTitles();
    printScenarioLineWin(p + "(2)undoOk=" + scenarioValue(undone) + " (expect true) afterUndo=" +
                         scenarioList(gLayoutNames.get()) + " (expect ==before=" + scenarioList(before) + ")");
    if (!undone || gLayoutNames.get() != before)
        failAndExitWin("UITEST FAIL: layout_tab_reorder (2) undo did not restore order");

    showTab(*doc, 1);
    std::optional<UIHit> h1 = layoutHit("ltab:1");
    h2 = layoutHit("ltab:2");
    if (!h1 || !h2) failAndExitWin("UITEST FAIL: layout_tab_reorder (3) tab hits not found");
    // The name is noted before the drag because the index is about to change. With L1 moved behind
    // L2 the order is [L0, L2, L1], and the active index must go from 1 to 2 to keep naming L1.
    const std::string expected = titleAt(doc->activeLayout());
    dragAlongRow(centreOf(*h1), nearRightEdge(*h2));
    const std::string highlighted = titleAt(gCurLayout);
    // The window and the document must agree on the index, and that index must still lead to the
    // same name. The index test alone would pass if both pointed at the wrong tab.
    bool ok = gCurLayout == doc->activeLayout() && highlighted == expected;
    printScenarioLineWin(p + "(3)highlightFollowsMove names=" + scenarioList(gLayoutNames.get()) +
                         " gCurLayout=" + std::to_string(gCurLayout) + " docActive=" +
                         std::to_string(doc->activeLayout()) + " highlightedName=" + highlighted + " (expect ==" +
                         expected + ") ok=" + scenarioValue(ok) + " (expect true)");
    if (!ok) failAndExitWin("UITEST FAIL: layout_tab_reorder (3) 移動後のハイライト位置が表示中レイアウトと食い違う");

    // L0 is selected and L1 is dragged, so the order should change while the selected name stays
    // L0.
    showTab(*doc, 0);
    h1 = layoutHit("ltab:1");
    h2 = layoutHit("ltab:2");
    if (!h1 || !h2) failAndExitWin("UITEST FAIL: layout_tab_reorder (4) tab hits not found");
    const std::vector<std::string> unselectedBefore = gLayoutNames;
    const std::string activeBefore = titleAt(doc->activeLayout());
    dragAlongRow(centreOf(*h1), nearRightEdge(*h2));
    const std::string activeAfter = titleAt(gCurLayout);
    // Names are compared rather than indexes, since a move may shift the index of the selected tab
    // without changing which layout is shown.
    ok = gLayoutNames.get() != unselectedBefore && activeAfter == activeBefore;
    printScenarioLineWin(p + "(4)dragUnselectedTab before=" + scenarioList(unselectedBefore) + " after=" +
                         scenarioList(gLayoutNames.get()) + " activeBefore=" + activeBefore + " activeAfter=" +
                         activeAfter + " ok=" + scenarioValue(ok) + " (expect true)");
    if (!ok)
        failAndExitWin("UITEST FAIL: layout_tab_reorder (4) 非選択タブのドラッグで並べ替わらない/選択が変わってしまう");

    // Goes on from the order left by stage (4), with the first tab still selected. The rebuild
    // makes the hit fit that order.
    buildLayoutChromeTile();
    h2 = layoutHit("ltab:2");
    if (!h2) failAndExitWin("UITEST FAIL: layout_tab_reorder (5) tab hit not found");
    // Read from the titles because the drag has changed which layout sits at index 2.
    const std::string target = titleAt(2);
    press(gLayoutHwnd, centreOf(*h2));
    // Read between press and release. Selecting on the press would show the target's name here,
    // although at this point the press could still turn into a drag.
    const std::string duringPress = titleAt(gCurLayout);
    release(gLayoutHwnd, centreOf(*h2));
    const std::string afterRelease = titleAt(gCurLayout);
    ok = duringPress != target && afterRelease == target;
    printScenarioLineWin(p + "(5)clickSelectsOnMouseUp duringPress=" + duringPress + " (expect != " + target +
                         ") afterRelease=" + afterRelease + " (expect ==" + target + ") ok=" + scenarioValue(ok) +
                         " (expect true)");
    if (!ok) failAndExitWin("UITEST FAIL: layout_tab_reorder (5) 押下時に選択されている、または離しても選択されない");
    printScenarioLineWin("UITEST PASS: layout_tab_reorder");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "00_layout_tab_reorder", 1400, 900);
}

// Repeats the tab drag on a workspace file given on the command line, with message pumping between
// the steps, to cover what the small synthetic documents do not.
void scenarioLayoutTabReorderRealRiduWin(const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0), folder = run.further(1);
    if (!path || !folder) {
        printScenarioLineWin("UITEST SKIP layout_tab_reorder_real_ridu: 引数不足(riduPath/fcsFolderを渡すこと)");
        // Without both arguments the scenario is reported as skipped and ends with code 0, so a
        // run without a workspace at hand does not count as a failure.
        exitScenarioWin(0);
    }
    // The load hands its gate-tree build to a worker, as a normal launch does.
    gHeadlessMode = false;
    // Emptied before the load, so that the rows seen by the wait below are those of this
    // workspace.
    gGateTreeRows = std::vector<GateTreeRow>{};
    loadWorkspaceIntoShell(*path, *folder, -1);
    waitForGateTreeRowsWin(15);
    // Fetched after the load, so the pointer is to the document that the workspace brought in.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: layout_tab_reorder_real_ridu no doc after load");
    // A workspace may hold a single layout, and the drag needs a second tab to drop on.
    if (layoutCount(*doc) < 2) addLayoutTabWin();
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
    printScenarioLineWin("UITEST layout_tab_reorder_real_ridu: layouts=" + std::to_string(layoutCount(*doc)) +
                         " names=" + scenarioList(gLayoutNames.get()) + " activeLayout=" +
                         std::to_string(doc->activeLayout()) + " gRiduPath=" + gRiduPath.get() +
                         " gRiduLoadedPath=" + optionalTextWin(gRiduLoadedPath.get()));
    const std::optional<UIHit> h0 = layoutHit("ltab:0"), h1 = layoutHit("ltab:1");
    if (!h0 || !h1) failAndExitWin("UITEST FAIL: layout_tab_reorder_real_ridu tab hits not found");
    const std::vector<std::string> before = gLayoutNames;
    const PointF a = centreOf(*h0), b = centreOf(*h1);
    press(gLayoutHwnd, a);
    // Lets the window work through its queued messages after the press and after each move, as it
    // would between the events of a real mouse.
    pumpMessagesForWin(0.05);
    for (int i = 1; i <= 8; ++i) {
        // Eight steps of 0.125, which is exact in binary, so the last move is at t 1 and on the
        // second tab's centre.
        move(gLayoutHwnd, lerp(a, b, static_cast<float>(i) * 0.125f));
        pumpMessagesForWin(0.02);
    }
    release(gLayoutHwnd, b);
    // The titles are not refreshed by hand here, so the release itself must have brought the new
    // order into the tab strip.
    const bool reordered = gLayoutNames.get() != before;
    printScenarioLineWin("UITEST ASSERT layout_tab_reorder_real_ridu: before=" + scenarioList(before) + " after=" +
                         scenarioList(gLayoutNames.get()) + " reordered=" + scenarioValue(reordered) +
                         " gLayoutTabDragging=" + scenarioValue(gLayoutTabDragging.get()) +
                         " gLayoutTabDragPendingIndex=" + std::to_string(gLayoutTabDragPendingIndex) +
                         " (expect reordered=true)");
    if (!reordered) failAndExitWin("UITEST FAIL: layout_tab_reorder_real_ridu did not reorder (reproduces user report)");
    printScenarioLineWin("UITEST PASS: layout_tab_reorder_real_ridu");
    dumpLayoutRenderRGBAWin(run.outDir, "00_layout_tab_reorder_real_ridu", 1400, 900);
}
