// The workspace window's side panel driven with real mouse messages: sample
// checkboxes and their brush, select-all, group pills (switching, renaming,
// overflow and scrolling) and the divider.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/WorkspaceMouse.h"

namespace {

// Drives the side panel with mouse messages and prints the state they leave next to the expected
// state. Positions come from the hit regions of the built chrome, so rows and groups are set
// first, then the chrome is built, then a hit is looked up and clicked. The checks read globals
// such as gCheckedSamples, gGroups and gPanelW straight after a message, with no waiting. In the
// long scenario the steps build on one another: samples and groups changed by one step are the
// starting point of the next, so their order matters. A missing hit ends the run, while a wrong
// value is only printed.
std::string checked() {
    const docfield::StringSet& set = gCheckedSamples;
    return scenarioList(std::vector<std::string>(set.begin(), set.end()));
}

// Takes the list by value, so sorting leaves the caller's order alone. That matters for names,
// whose indexes stand for rows throughout the scenario.
std::string sortedList(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return scenarioList(items);
}

// Turns a hit id into the point to click, as the chrome stands at the time of the call. The
// dereference relies on failAndExitWin not coming back.
std::pair<int32_t, int32_t> requireHit(const std::string& id, const std::string& failure) {
    const auto centre = wsChromeHitCentreWin(id);
    if (!centre) failAndExitWin(failure);
    return *centre;
}

// Press and release at the same point, with no move between them, so that the pair counts as a
// click and not as a brush or a drag.
void click(std::pair<int32_t, int32_t> p) {
    sendLButtonDownWin(gWsHwnd, p.first, p.second);
    sendLButtonUpWin(gWsHwnd, p.first, p.second);
}

// Rebuilds the list of names from gGroups, in the same order, so that an index means the same
// group in both. Needed after code here writes gGroups directly.
void syncGroupNames() {
    docfield::Strings names;
    for (const WsGroup& g : gGroups.get()) names.push_back(g.name);
    gGroupNames = names;
}

// Adds eight empty groups behind the existing ones, with names long enough to crowd the group bar.
// The number keeps the names distinct, and the Japanese ending brings in wide characters.
void appendLongNamedGroups() {
    for (int i = 0; i < 8; ++i)
        gGroups->push_back(WsGroup{"LongGroupNameNumber" + std::to_string(i) + "テスト用", {}, std::nullopt});
    syncGroupNames();
}

std::string groupNameAt(size_t i) {
    const std::vector<WsGroup>& groups = gGroups;
    return i < groups.size() ? groups[i].name : std::string("??");
}

}  // namespace

// Walks through checking, brushing, removal, group editing, the crowded group bar and the divider
// in one run. It needs three fixture samples: rows 0 and 2 are the ends of the brush, and the
// first two form the starting group.
void scenarioSampleDeleteWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT sample_delete: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    // Every sample of a loaded document has its entry in the analysis
    // workspace; the removal from a group must leave it there.
    FlowWorkspace flow = gFlowWs->value_or(FlowWorkspace{});
    // try_emplace leaves an entry that already exists as it is, so loaded analysis data is not
    // replaced by an empty one.
    for (const std::string& name : names) flow.files.try_emplace(name);
    // The edits above went into a local copy, so they count only once it is assigned back.
    gFlowWs = flow;
    // The third sample is left out of the group on purpose of the later steps: it is removed from
    // the document, the first one merely from the group.
    gGroups = std::vector<WsGroup>{WsGroup{"TestGroup", {names.at(0), names.at(1)}, std::nullopt}};
    syncGroupNames();
    // The rows must be in place before the chrome is built, because the checkbox hits looked up
    // below belong to them.
    gGateTreeRows = sampleRowsWin(names);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_initial", 1400, 900);

    const auto p0 = requireHit("filecheck:0", "UITEST FAIL: no filecheck:0 hit");
    click(p0);
    printScenarioLineWin(p + "after check names[0] gCheckedSamples=" + checked() + " (expect [" + names[0] + "])");
    // The brush starts from an empty set, so whatever is checked afterwards comes from the brush
    // alone.
    gCheckedSamples = docfield::StringSet{};
    const auto p2 = requireHit("filecheck:2", "UITEST FAIL: no filecheck:2 hit");
    // The press by itself must already check row 0, before any movement, and it fixes the row
    // where the brush begins.
    sendLButtonDownWin(gWsHwnd, p0.first, p0.second);
    printScenarioLineWin(p + "brush after mousedown row0 gCheckedSamples=" + checked() + " (expect [" + names[0] +
                         "])");
    // One move jumps from row 0 to row 2 and never touches row 1. All three names can appear only
    // if the brush fills the range between its two ends.
    sendMouseDragMoveWin(gWsHwnd, p2.first, p2.second);
    printScenarioLineWin(p + "brush after drag to row2 gCheckedSamples=" + checked() + " (expect " + sortedList(names) +
                         ")");
    // Going back shrinks the range to row 0. Rows 1 and 2 must return to their state before the
    // press, which was unchecked.
    sendMouseDragMoveWin(gWsHwnd, p0.first, p0.second);
    printScenarioLineWin(p + "brush after drag back to row0 gCheckedSamples=" + checked() + " (expect [" + names[0] +
                         "]) — 範囲外は開始前の状態(空)へ復元されるべき");
    sendLButtonUpWin(gWsHwnd, p0.first, p0.second);

    // Starts with one of three checked. From such a partial state the first click on select-all
    // must check everything, and the second must clear it.
    gCheckedSamples = docfield::StringSet{names[0]};
    const auto all = requireHit("selectall", "UITEST FAIL: no selectall hit");
    click(all);
    printScenarioLineWin(p + "after selectall(1) gCheckedSamples=" + checked() + " (expect " + sortedList(names) + ")");
    click(all);
    printScenarioLineWin(p + "after selectall(2) gCheckedSamples=" + checked() + " (expect [])");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_after_checks", 1400, 900);

    removeSamplesFromGroupWin(0, {names[0]});
    {
        // Refers to the global again and hides the local copy of the same name from above. The
        // copy would still hold the sample even if the removal had wrongly dropped it from the
        // workspace.
        const std::optional<FlowWorkspace>& flow = gFlowWs;
        const bool kept = flow && flow->files.count(names[0]) > 0;
        std::vector<std::string> members = gGroups->empty() ? std::vector<std::string>{} : gGroups->front().fileNames;
        printScenarioLineWin(p + "after removeFromGroup gGroups[0].fileNames=" + sortedList(members) + " (expect [" +
                             names[1] + "]) gFlowWs still has names[0]=" + scenarioValue(kept) +
                             " (expect true=ワークスペース全体からは削除されない)");
    }
    // The count is taken before the removal, so the check holds however many samples the document
    // has.
    const size_t b = gSampleNames->size();
    removeSampleFromDocumentWin(names[2]);
    {
        const docfield::Strings& now = gSampleNames;
        const bool contains = std::find(now.begin(), now.end(), names[2]) != now.end();
        printScenarioLineWin(p + "after removeFile names[2] gSampleNames.count before=" + std::to_string(b) +
                             " after=" + std::to_string(now.size()) + " (expect " + std::to_string(b - 1) +
                             ") contains=" + scenarioValue(contains) + " (expect false)");
    }

    // The checked set supplies the members of the new group, so it is reduced to the second sample
    // first.
    gCheckedSamples = docfield::StringSet{names[1]};
    const size_t g = gGroups->size();
    {
        const docfield::StringSet& set = gCheckedSamples;
        addGroupWin("NewGroup", std::vector<std::string>(set.begin(), set.end()), true);
    }
    {
        const std::vector<WsGroup>& groups = gGroups;
        const std::string lastName = groups.empty() ? "??" : groups.back().name;
        const std::vector<std::string> lastFiles =
            groups.empty() ? std::vector<std::string>{} : groups.back().fileNames;
        // With one group before, the count must become 2 and the active index 1. The size is made
        // signed before 1 is taken off, so an empty list would give −1 instead of wrapping round
        // to a huge number.
        printScenarioLineWin(p + "after addGroup count before=" + std::to_string(g) +
                             " after=" + std::to_string(groups.size()) + " (expect " + std::to_string(g + 1) +
                             ") name=" + lastName + " (expect NewGroup) fileNames=" + scenarioList(lastFiles) +
                             " (expect [" + names[1] + "]) activeGroup=" + std::to_string(gActiveGroup.get()) +
                             " (expect " + std::to_string(static_cast<int64_t>(groups.size()) - 1) + ")");
    }
    // Index 1 is the group just added. Once group 0 is removed below, this one moves to index 0,
    // where the later steps expect it.
    renameGroupWin(1, "Renamed");
    printScenarioLineWin(p + "after renameGroup gGroups[1].name=" + groupNameAt(1) + " (expect Renamed)");
    const size_t h = gGroups->size();
    removeGroupWin(0);
    {
        std::vector<std::string> remaining;
        for (const WsGroup& group : gGroups.get()) remaining.push_back(group.name);
        printScenarioLineWin(p + "after deleteGroup count before=" + std::to_string(h) +
                             " after=" + std::to_string(gGroups->size()) + " (expect " + std::to_string(h - 1) +
                             ") remaining=" + scenarioList(remaining) + " (expect [Renamed])");
    }
    // Built from the document's current samples and not from names, which still lists the removed
    // one.
    gGateTreeRows = sampleRowsWin(gSampleNames.get());
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "02_after_ops", 1400, 900);

    appendLongNamedGroups();
    buildChrome(true);
    {
        const std::vector<UIHit> pills = groupPillHitRegionsWin(gChrome->hits);
        std::vector<std::string> overflowing;
        // A pill overflows when it sticks out on the left or right of the panel. The margin of
        // 0.01 absorbs float rounding, so a pill that ends exactly on the edge passes.
        for (const UIHit& pill : pills)
            if (pill.x < -0.01f || pill.x + pill.w > gChrome->panelW + 0.01f) overflowing.push_back(pill.id);
        printScenarioLineWin(p + "groupbar overflow check pillCount=" + std::to_string(pills.size()) +
                             " overflowing=" + scenarioList(overflowing) + " (expect [])");
    }
    const WorkspaceChrome& chrome = gChrome;
    printScenarioLineWin(
        p + "groupbar metrics contentW=" + truncatedTextWin(chrome.groupBarContentW) +
        " clipW=" + truncatedTextWin(chrome.groupBarClipW) + " scrollX=" + truncatedTextWin(gGroupBarScrollX) +
        " barH=" + truncatedTextWin(chrome.groupBarH) + " (barH>26なら折返し発生=最小幅まで縮小されたことの証跡)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "03_groupbar_overflow", 1400, 900);

    {
        const float before = gGroupBarScrollX;
        // A copy, so that the limits worked out after the wheel message belong to the layout the
        // wheel was aimed at.
        const WorkspaceChrome c = gChrome;
        // The wheel turns by −120, one notch towards the user, over the middle of the group bar.
        sendMouseWheelWin(gWsHwnd, truncateToInt32Win(c.panelW / 2), truncateToInt32Win(c.groupBarY + c.groupBarH / 2),
                          -120, false);
        // The bar can scroll by the part that does not fit: content of 500 in a clip of 300 gives
        // 200. When everything fits the limit is 0 and not negative.
        const float maxScroll = std::max(0.0f, c.groupBarContentW - c.groupBarClipW);
        printScenarioLineWin(
            p + "wheel scroll before=" + truncatedTextWin(before) + " after=" + truncatedTextWin(gGroupBarScrollX) +
            " maxScroll=" + truncatedTextWin(maxScroll) + " (afterはbefore以上・maxScroll以下であるべき)");
    }
    // The hit is looked up afresh after the wheel message, as scrolling may have moved the pills.
    // The result is read with no wait, because the switch has to be complete when the click
    // returns.
    click(requireHit("group:-1", "UITEST FAIL: no group:-1 hit"));
    printScenarioLineWin(p + "All Samplesクリック直後(待機無し)gActiveGroup=" + std::to_string(gActiveGroup.get()) +
                         " (expect -1=同期的に即座切替)");
    click(requireHit("group:0", "UITEST FAIL: no group:0 hit"));
    printScenarioLineWin(p + "group:0クリック直後(待機無し)gActiveGroup=" + std::to_string(gActiveGroup.get()) +
                         " (expect 0=同期的に即座切替)");
    {
        // Group 0 is already active from the click before. The clicks contained in the double
        // click therefore select the same group again, and the active index must not change.
        const auto pill = requireHit("group:0", "UITEST FAIL: no group:0 hit for dblclick test");
        const int64_t a = gActiveGroup;
        sendDoubleClickWin(gWsHwnd, pill.first, pill.second);
        printScenarioLineWin(p + "dblclick rename gGroupRenameIndex=" + std::to_string(gGroupRenameIndex.get()) +
                             " (expect 0) editHwndSet=" + scenarioValue(gGroupRenameHwnd.get() != nullptr) +
                             " (expect true) activeGroupUnchanged=" + scenarioValue(gActiveGroup.get() == a) +
                             " (expect true=同一グループへの再切替のため結果的に不変)");
    }
    // Without an open editor there is nothing to type into, and the line below then shows the
    // unchanged name.
    if (HWND edit = gGroupRenameHwnd) {
        SetWindowTextW(edit, u"DblClickRenamed");
        // SendMessageW returns after the key has been handled, so the new name can be read at
        // once. The handle should not be used after this, since the commit is expected to close
        // the editor.
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    }
    printScenarioLineWin(p + "dblclick rename after commit gGroups[0].name=" + groupNameAt(0) +
                         " (expect DblClickRenamed) editHwndCleared=" +
                         scenarioValue(gGroupRenameHwnd.get() == nullptr) + " (expect true)");
    {
        // Probes a point 2 inside the pill's corner. The value −99 stands for no result, either
        // because the hit is absent or because the point belongs to no group. It is kept apart
        // from −1, which is the index of All Samples.
        const auto indexAt = [](const std::string& id) -> int64_t {
            const std::optional<UIHit> hit = findHitById(gChrome->hits, id);
            if (!hit) return -99;
            return groupBarHitWin(hit->x + 2, hit->y + 2).value_or(-99);
        };
        printScenarioLineWin(p + "groupPillIndexAt onGroup0=" + std::to_string(indexAt("group:0")) +
                             " (expect 0) onAddPill=" + std::to_string(indexAt("group:add")) +
                             " (expect -99=nil) onAllSamples=" + std::to_string(indexAt("group:-1")) +
                             " (expect -99=nil)");
    }
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "04_after_rename_scroll", 1400, 900);

    const std::optional<UIHit> divider = findHitById(gChrome->hits, "divider");
    if (!divider) failAndExitWin("UITEST FAIL: no divider hit");
    // Aims at the middle of the divider's width, 40 below its top.
    const int32_t qx = truncateToInt32Win(divider->x + divider->w / 2), qy = truncateToInt32Win(divider->y + 40);
    const auto panelWidth = [] {
        // The width is optional and prints as −1 while unset, which tells that case from a real
        // width.
        const std::optional<float>& w = gPanelW;
        return w ? truncatedTextWin(*w) : std::string("-1");
    };
    sendLButtonDownWin(gWsHwnd, qx, qy);
    // The divider follows the pointer, so after a move of 100 to the right the panel width should
    // be about the pointer's own x.
    sendMouseDragMoveWin(gWsHwnd, qx + 100, qy);
    printScenarioLineWin(p + "divider drag mid gPanelW=" + panelWidth() + " (expect ≈" + std::to_string(qx + 100) +
                         ") chromePanelW=" + truncatedTextWin(gChrome->panelW));
    sendLButtonUpWin(gWsHwnd, qx + 100, qy);
    printScenarioLineWin(p + "divider drag after mouseup gDividerDragging=" + scenarioValue(gDividerDragging.get()) +
                         " (expect false)");
    const int64_t winW = gWsW;
    // The divider has moved, so the second press uses the panel's present edge instead of the old
    // qx.
    sendLButtonDownWin(gWsHwnd, truncateToInt32Win(gChrome->panelW), qy);
    // The pointer goes 500 past the right edge of the window, far enough to reach the upper limit
    // of the panel width.
    sendMouseDragMoveWin(gWsHwnd, truncateToInt32Win(static_cast<double>(winW) + 500), qy);
    // The strip of 200 that must remain is scaled to pixels: 200 at 96 dpi, 300 at 144. A dpi that
    // is not set counts as 96. Multiplying before dividing keeps the integer result from losing
    // the fraction of the scale.
    const int64_t dpi = gSystemDpi > 0 ? gSystemDpi : 96;
    printScenarioLineWin(p + "divider drag clamp gPanelW=" + panelWidth() + " (expect " +
                         std::to_string(winW - 200 * dpi / 96) + "=winW-200pt)");
    sendLButtonUpWin(gWsHwnd, truncateToInt32Win(static_cast<double>(winW) + 500), qy);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "05_after_divider_drag", 1400, 900);
}

// Drags the thumb of the group bar's scrollbar to the right end, then clicks the track at the left
// end. The long names are needed first, because a thumb is expected only when the content is wider
// than its clip.
void scenarioGroupbarScrollbarDragWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT groupbar_scrollbar_drag: ";
    writeFixtureSampleSetWin((run.outDir / "fcs").string());
    appendLongNamedGroups();
    // Sets All Samples as the active entry before the chrome is built, so the start does not
    // depend on a group chosen earlier.
    gActiveGroup = -1;
    buildChrome(true);
    WorkspaceChrome c = gChrome;
    printScenarioLineWin(p + "maxScroll候補 contentW=" + truncatedTextWin(c.groupBarContentW) +
                         " clipW=" + truncatedTextWin(c.groupBarClipW) + " (expect contentW>clipW=オーバーフロー発生)");
    printScenarioLineWin(p + "thumbW=" + scenarioFloatWin(c.groupBarScrollThumbW) +
                         " (expect >0=つまみが描画されている)");
    // Compares lower edges: the scrollbar has to reach below the row of pills, in a strip of its
    // own.
    printScenarioLineWin(p + "scrollbar bottom=" + scenarioFloatWin(c.groupBarScrollBarY + c.groupBarScrollBarH) +
                         " pill row bottom=" + scenarioFloatWin(c.groupBarY + c.groupBarH) +
                         " (expect scrollbar bottom > pill row bottom=専用の帯を確保・重ならない)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_groupbar_overflow", 1400, 900);
    // Read again after the dump, so that the drag is aimed with the chrome as it is now.
    c = gChrome;
    const float before = gGroupBarScrollX;
    const int32_t tx = truncateToInt32Win(c.groupBarScrollThumbX + c.groupBarScrollThumbW / 2);
    const int32_t ty = truncateToInt32Win(c.groupBarScrollBarY + c.groupBarScrollBarH / 2);
    // The drag ends 2 short of the track's right end, so the pointer stays on the track.
    const int32_t ex = truncateToInt32Win(c.groupBarScrollTrackX + c.groupBarScrollTrackW - 2);
    sendLButtonDownWin(gWsHwnd, tx, ty);
    // Each flag is stored between two messages, because the release resets it and the line is
    // printed only after that.
    const bool d1 = gGroupBarScrollDragging;
    sendMouseDragMoveWin(gWsHwnd, ex, ty);
    const float after = gGroupBarScrollX;
    sendLButtonUpWin(gWsHwnd, ex, ty);
    const bool d2 = gGroupBarScrollDragging;
    // The largest possible scroll, printed beside the reached value to show how close the drag
    // came to the end.
    const float maxScroll = std::max(0.0f, c.groupBarContentW - c.groupBarClipW);
    printScenarioLineWin(p + "draggingAfterDown=" + scenarioValue(d1) + " (expect true) scrollXBefore=" +
                         truncatedTextWin(before) + " afterDrag=" + truncatedTextWin(after) +
                         " (expect 大幅増加=track右端近くへ) maxScroll=" + truncatedTextWin(maxScroll) +
                         " draggingAfterUp=" + scenarioValue(d2) + " (expect false)");
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_groupbar_after_drag", 1400, 900);
    const WorkspaceChrome now = gChrome;
    // The thumb is now near the right end, so a point 2 inside the left end meets the bare track.
    // The height ty is reused from before the drag and relies on the bar staying in its place.
    const int32_t lx = truncateToInt32Win(now.groupBarScrollTrackX + 2);
    sendLButtonDownWin(gWsHwnd, lx, ty);
    sendLButtonUpWin(gWsHwnd, lx, ty);
    printScenarioLineWin(p + "track click(左端) after scrollX=" + truncatedTextWin(gGroupBarScrollX) +
                         " (expect 0に近い値)");
}
