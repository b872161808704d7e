// How the layout editor turns keys and clicks into selection and grouping:
// the editing shortcuts, a Ctrl+marquee adding to the selection, a press on
// a focused group's frame returning to the whole group, and a click inside a
// plot item's frame padding selecting the item.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Both outlined scenarios use this 40 by 30 box, so an object placed at (50, 50) covers x 50 to 90
// and y 50 to 80. The marquee and frame points further down are chosen from those extents and have
// to move with them.
Annotation outlinedRect(double x, double y, const char* color) {
    Annotation a = makeBoxAnnotationWin("rect", x, y, 40, 30);
    a.color = color;
    a.size = 2.0;
    return a;
}

// The selection written into the page (selSet, and sel as its first id).
void selectOnPage(LayoutDoc& doc, const std::vector<std::string>& ids) {
    // The layout is edited as a local value, and the document sees nothing until
    // commitCurrentLayout, so the selection set and the single selected id change together. An
    // empty id list clears both.
    Layout page = doc.currentLayout();
    page.setSelSetList(ids);
    page.sel = ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
    doc.commitCurrentLayout(page);
}

int64_t objectCount(LayoutDoc& doc) { return static_cast<int64_t>(doc.currentLayout().annotsList().size()); }

// Counts distinct group ids over the whole page, whatever is selected, and objects without a group
// add nothing. Two rectangles sharing one id give 1, two with different ids give 2, two ungrouped
// ones give 0.
int64_t groupCount(LayoutDoc& doc) {
    std::set<std::string> groups;
    const Layout page = doc.currentLayout();
    for (const Annotation& a : page.annotsList())
        if (a.groupId) groups.insert(*a.groupId);
    return static_cast<int64_t>(groups.size());
}

// The Ctrl state travels as the last argument. Shift has no place here, so a Ctrl+Shift chord has
// to set it separately through setKeyDownStateWin.
void ctrlKey(UINT vk) { sendKeyDownWin(gLayoutHwnd, vk, true); }

// The selection as a sorted list, so that the line does not depend on the
// set's order.
std::vector<std::string> sortedSelection(LayoutDoc& doc) {
    std::vector<std::string> ids = doc.selectedIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Expects sel to be sorted already, as sortedSelection returns it, and sorts only its own copy of
// want. The comparison is of lists, not sets: a missing, extra or repeated id makes it false.
bool holdsExactly(const std::vector<std::string>& sel, std::vector<std::string> want) {
    std::sort(want.begin(), want.end());
    return sel == want;
}

}  // namespace

// Runs the shortcuts in sequence on one page, each step starting from what the last one left. Most
// steps print the value found next to the expected one; only Ctrl+Shift+G ends in a PASS or FAIL
// line.
void scenarioKbdShortcutsWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::vector<std::string> ids = placeAnnotationsWin(
        {makeBoxAnnotationWin("rect", 50, 50, 40, 30), makeBoxAnnotationWin("rect", 150, 50, 40, 30)});
    const std::string p = "UITEST ASSERT kbd ";

    ctrlKey('A');
    printScenarioLineWin(p + "Ctrl+A: selSet.count=" + std::to_string(doc->selectedIds().size()) + " (expect 2)");
    // Taken before the duplication because both later checks are measured from it: with two
    // rectangles on the page, Ctrl+D should give 2 + 2 = 4 objects and Ctrl+Z should bring back 2.
    const int64_t countBefore = objectCount(*doc);
    ctrlKey('D');
    printScenarioLineWin(p + "Ctrl+D: annots.count=" + std::to_string(objectCount(*doc)) + " (expect " +
                         std::to_string(countBefore + 2) + ") newSel=" + std::to_string(doc->selectedIds().size()));
    ctrlKey('Z');
    printScenarioLineWin(p + "Ctrl+Z: annots.count=" + std::to_string(objectCount(*doc)) + " (expect " +
                         std::to_string(countBefore) + ")");

    // The duplication and its undo may have left another selection, so the two original ids are
    // selected again. The same is done before each grouping key below, which keeps every step
    // independent of how the previous one changed the selection.
    selectOnPage(*doc, ids);
    ctrlKey('G');
    printScenarioLineWin(p + "Ctrl+G: distinct groupIds among selection=" + std::to_string(groupCount(*doc)) +
                         " (expect 1, non-nil)");
    selectOnPage(*doc, ids);
    ctrlKey('U');
    printScenarioLineWin(p + "Ctrl+U: distinct groupIds after ungroup=" + std::to_string(groupCount(*doc)) +
                         " (expect 0)");
    selectOnPage(*doc, ids);
    // Shift is held just around this one key. Left down, it would also be seen by the Ctrl+B step.
    // The page has no groups after Ctrl+U, so a count above 0 here can only come from this chord.
    setKeyDownStateWin(VK_SHIFT, true);
    ctrlKey('G');
    setKeyDownStateWin(VK_SHIFT, false);
    const int64_t shiftGroups = groupCount(*doc);
    printScenarioLineWin(p + "Ctrl+Shift+G: distinct groupIds among selection=" + std::to_string(shiftGroups) +
                         " (expect 0=無処理、macの⌘⇧G相当)");
    printScenarioLineWin(shiftGroups == 0
                             ? "UITEST PASS: kbd_ctrl_shift_g_noop"
                             : "UITEST FAIL kbd_ctrl_shift_g_noop: Ctrl+Shift+Gがグループ化してしまった(macの⌘⇧Gは無処理のはず)");

    // Hands back a copy, since the page it reads from is local to the lambda. An empty page gives
    // an absent value, which the bold checks below pass on as absent.
    const auto firstObject = [&] {
        const Layout page = doc->currentLayout();
        return page.annotsList().empty() ? std::optional<Annotation>() : page.annotsList().front();
    };
    const std::optional<Annotation> first = firstObject();
    const std::optional<bool> bold0 = first ? first->bold : std::nullopt;
    // Ctrl+B is sent with exactly one rectangle selected, so the key has a target and an unchanged
    // bold flag means that the key left a non-text object alone.
    if (first && first->id) selectOnPage(*doc, {*first->id});
    ctrlKey('B');
    const std::optional<Annotation> after = firstObject();
    printScenarioLineWin(p + "Ctrl+B on rect (should NOT toggle): bold before=" + optionalFlagWin(bold0) +
                         " after=" + optionalFlagWin(after ? after->bold : std::nullopt));
    dumpLayoutPageWin(run, "01_after_shortcuts");
}

void scenarioMarqueeCtrlAdditiveWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::vector<std::string> ids =
        placeAnnotationsWin({outlinedRect(50, 50, "#000000"), outlinedRect(150, 50, "#cc0000")});
    selectOnPage(*doc, {ids[0]});
    buildLayoutChromeTile();
    dumpLayoutPageWin(run, "00_initial");
    // The marquee runs from (130, 40) to (200, 90) in design units. It starts in the gap between
    // A, which ends at x = 90, and B, which starts at 150, and encloses B completely. A is never
    // touched, so it can stay selected only if the earlier selection is kept.
    const auto [x1, y1] = designToLayoutClientWin(130, 40);
    const auto [x2, y2] = designToLayoutClientWin(200, 90);
    // Ctrl goes down before the press and comes up after the release, so the press, the move and
    // the release all see the same state.
    setKeyDownStateWin(VK_CONTROL, true);
    sendLButtonDownWin(gLayoutHwnd, x1, y1);
    printScenarioLineWin("UITEST ASSERT marquee_ctrl_additive: mouseDown後 gMarqueeActive=" +
                         scenarioValue(gMarqueeActive.get()) + " (expect true)");
    sendMouseDragMoveWin(gLayoutHwnd, x2, y2);
    sendLButtonUpWin(gLayoutHwnd, x2, y2);
    setKeyDownStateWin(VK_CONTROL, false);
    const std::vector<std::string> sel = sortedSelection(*doc);
    const bool keptA = std::count(sel.begin(), sel.end(), ids[0]) > 0;
    const bool addedB = std::count(sel.begin(), sel.end(), ids[1]) > 0;
    printScenarioLineWin("UITEST ASSERT marquee_ctrl_additive: selAfter=" + scenarioList(sel) +
                         " keptA=" + scenarioValue(keptA) + " addedB=" + scenarioValue(addedB) +
                         " (expect true/true=Ctrl+ドラッグは既存選択Aを保持したままBを追加する)");
    printScenarioLineWin(keptA && addedB
                             ? "UITEST PASS: marquee_ctrl_additive"
                             : "UITEST FAIL marquee_ctrl_additive: Ctrl+マーキーが加算選択になっていない(修正前はA=falseになるはず)");
}

void scenarioGroupFrameBorderClickWin(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    buildLayoutChromeTile();
    // The content top is divided by the fit to turn client pixels into design units, then 40 is
    // added to put the objects below the chrome. A content top of 80 at a fit of 0.5 gives 160 +
    // 40 = 200. The lower bound of 0.01 avoids a division by zero.
    const double top = gLayoutChrome.get().contentTop / std::max(0.01f, gLayoutFit.get()) + 40;
    Annotation a = outlinedRect(50, top, "#000000"), b = outlinedRect(150, top, "#cc0000");
    // The group id is written directly instead of being made by Ctrl+G, so the frame lookup and
    // the expected values below can use a fixed name.
    a.groupId = "GFB1";
    b.groupId = "GFB1";
    const std::vector<std::string> ids = placeAnnotationsWin({a, b});
    // The state a click into the group leaves: the group focused, one of its
    // members selected (a whole selected group has no focused member).
    Layout page = doc->currentLayout();
    page.setSelSetList({ids[0]});
    page.sel = ids[0];
    page.groupFocusId = "GFB1";
    doc->commitCurrentLayout(page);
    buildLayoutChromeTile();
    printScenarioLineWin("UITEST ASSERT group_frame_border_click: focusedGroupId=" +
                         optionalTextWin(doc->currentLayout().groupFocusId) + " (expect GFB1)");

    const std::optional<CGRect> frame = groupBoxRectWin(*doc, "GFB1");
    // A missing frame becomes a zero rectangle, so the run carries on and prints the states it
    // finds instead of reading an absent value.
    const CGRect f = frame.value_or(CGRect{});
    // The press lands on the top edge, a quarter of the way along, which keeps it off both corners
    // and the middle of the edge. A frame starting at x = 50 and 140 wide gives x = 85.
    const auto [x, y] = designToLayoutClientWin(static_cast<float>(f.origin.x + f.size.width * 0.25),
                                                static_cast<float>(f.origin.y));
    sendLButtonDownWin(gLayoutHwnd, x, y);
    // Read between press and release, because these flags describe a gesture in progress: the
    // press should start a drag with the group id pending, not a marquee.
    printScenarioLineWin("UITEST ASSERT group_frame_border_click: mouseDown直後 gMarqueeActive=" +
                         scenarioValue(gMarqueeActive.get()) + " gDragActive=" + scenarioValue(gDragActive.get()) +
                         " gPendingGroupFrameGid=" + optionalTextWin(gPendingGroupFrameGid) +
                         " (expect false/true/GFB1)");
    sendLButtonUpWin(gLayoutHwnd, x, y);
    const std::vector<std::string> sel = sortedSelection(*doc);
    const std::optional<std::string> focus = doc->currentLayout().groupFocusId;
    printScenarioLineWin("UITEST ASSERT group_frame_border_click: mouseUp後 selAfter=" + scenarioList(sel) +
                         " groupFocusId=" + optionalTextWin(focus) + " (expect {A,B}相当/nil=グループ全体選択へ復帰)");
    // Both conditions are needed. With both members selected but the group still focused, the page
    // would not yet be back at the whole group.
    printScenarioLineWin(holdsExactly(sel, ids) && !focus
                             ? "UITEST PASS: group_frame_border_click"
                             : "UITEST FAIL group_frame_border_click: 枠クリックでグループ全体選択へ戻っていない(修正前は選択解除+マーキー開始になるはず)");
}

void scenarioItemClickRawrectVsFramepadWin(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const PlotItem item = placePaddedPlotItemWin(100, 100, 180, 192, {35, 2, 2, 35.33});
    buildLayoutChromeTile();
    // The point is 10 units in from the item's left edge and 50 below its top, well short of the
    // 35 units of padding. A hit test against the inner plot face would miss it; one against the
    // item's whole rectangle finds it.
    const auto [x, y] = designToLayoutClientWin(110, 150);
    sendLButtonDownWin(gLayoutHwnd, x, y);
    // The selection is read before the button is released, so it has to come from the press
    // itself.
    const std::vector<std::string> sel = doc->selectedIds();
    const bool selected = std::count(sel.begin(), sel.end(), *item.id) > 0;
    sendLButtonUpWin(gLayoutHwnd, x, y);
    printScenarioLineWin("UITEST ASSERT item_click_rawrect_vs_framepad: 左端+10pxクリックでの選択=" + scenarioValue(selected) +
                         " (expect true)");
    printScenarioLineWin(selected ? "UITEST PASS: item_click_rawrect_vs_framepad"
                                  : "UITEST FAIL item_click_rawrect_vs_framepad: framePad内側プロット面基準のままヒットしていない");
}
