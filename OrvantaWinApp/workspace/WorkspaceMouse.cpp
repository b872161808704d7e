/*
 * Turns mouse messages on the workspace canvas into selections, scrolling, drags, drops and edits.
 * A press is offered to the parts in a fixed order and leaves its state in shared globals; moves
 * read these in their own order, and the release acts on them and clears them. Row and pill
 * presses begin as pending and become drags only once the pointer leaves the click slop, so a
 * release before that is a click. Hit areas come from gChrome and row numbers index gGateTreeRows,
 * and both change on a rebuild, so several handlers copy what was pressed before they act.
 */
#include "OrvantaWinApp/workspace/WorkspaceMouse.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "OrvantaWinApp/workspace/CanvasInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/graphpanels/GateContextMenu.h"
#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/graphpanels/GateMoves.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateScope.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"
#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "OrvantaWinApp/workspace/WorkspacePanelMouse.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"

namespace {

// A pill or a row press stays a click while the pointer keeps within this
// many pixels of the press on both axes.
constexpr float kClickSlop = 3;
// Pixels scrolled for one wheel notch, which is a delta of 120.
constexpr float kWheelStep = 40;

std::string num(float v) { return canvasCoordText(v); }
void invalidate(HWND hwnd) { invalidateCanvasWin(hwnd); }
void capture(HWND hwnd) { captureCanvasMouseWin(hwnd); }

// The index after the prefix: a whole decimal number, sign allowed.
std::optional<int64_t> indexAfter(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = id.substr(prefix.size());
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The scan must use up the whole rest: "group:12" gives 12, while "group:12x" and "group:add"
    // give none. A number too large for 64 bits sets ec and gives none too.
    if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) return std::nullopt;
    return n;
}

// A row index of the gate tree, when it is one.
std::optional<int64_t> rowAfter(std::string_view id, std::string_view prefix) {
    const std::optional<int64_t> n = indexAfter(id, prefix);
    // The hit areas may be older than the rows, so the number is checked against the present row
    // count before anyone indexes with it.
    if (!n || *n < 0 || *n >= static_cast<int64_t>(gGateTreeRows->size())) return std::nullopt;
    return n;
}

// There is no range check here: callers pass a number from rowAfter or one they have tested
// themselves. The reference ends with the next change of the rows.
const GateTreeRow& rowAt(int64_t n) { return (*gGateTreeRows)[static_cast<size_t>(n)]; }

// None stands for a sample row. Callers that dereference the result must have ruled that out
// first.
std::optional<std::string> rowGate(const GateTreeRow& row) {
    if (row.isSample()) return std::nullopt;
    return std::get<GateTreeRow::Gate>(row.kind).gateId;
}

bool keyDown(int vk) { return GetKeyState(vk) < 0; }

int64_t groupCount() { return static_cast<int64_t>(gGroups->size()); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// ----- Scroll bars -------------------------------------------------------------------------------

bool pressGroupBarScroll(float x, float y) {
    const WorkspaceChrome& c = gChrome;
    // A thumb of half a pixel or less means there is nothing to scroll, so the press goes on to
    // whatever lies there.
    if (c.groupBarScrollThumbW <= 0.5f) return false;
    if (x < c.groupBarScrollTrackX || x >= c.groupBarScrollTrackX + c.groupBarScrollTrackW) return false;
    if (y < c.groupBarScrollBarY || y >= c.groupBarScrollBarY + c.groupBarScrollBarH) return false;
    if (x >= c.groupBarScrollThumbX && x < c.groupBarScrollThumbX + c.groupBarScrollThumbW) {
        // Keeping the distance from the thumb's left edge stops the thumb from jumping: pressed 4
        // pixels in, it stays 4 pixels under the pointer.
        gGroupBarScrollDragOffX = x - c.groupBarScrollThumbX;
    } else {
        // A press beside the thumb centres the thumb on the pointer. With a track of 200 from 0, a
        // thumb of 50, content of 500 and a clip of 200, x = 100 gives t = (100 - 25) / 150 = 0.5
        // and a scroll of 150 out of 300. The divisor is at least 1 for a thumb as wide as its
        // track.
        const float maximum = std::max(0.0f, c.groupBarContentW - c.groupBarClipW);
        const float t = (x - c.groupBarScrollThumbW * 0.5f - c.groupBarScrollTrackX) /
                        std::max(1.0f, c.groupBarScrollTrackW - c.groupBarScrollThumbW);
        gGroupBarScrollX = maximum * clamp01(t);
        // Half a thumb is the offset that makes the following drag compute the same scroll for the
        // same pointer position.
        gGroupBarScrollDragOffX = c.groupBarScrollThumbW * 0.5f;
        updateGroupBarScrollOnly();
        invalidate(gWsHwnd);
    }
    gGroupBarScrollDragging = true;
    return true;
}

void dragGroupBarScroll(HWND hwnd, float x) {
    const WorkspaceChrome& c = gChrome;
    const float maximum = std::max(0.0f, c.groupBarContentW - c.groupBarClipW);
    // The inverse of drawing the thumb: its left edge is the pointer less the grab offset, as a
    // share of the free track. A pointer beyond either end is clamped, so it holds the bar at that
    // end.
    const float t = (x - gGroupBarScrollDragOffX - c.groupBarScrollTrackX) /
                    std::max(1.0f, c.groupBarScrollTrackW - c.groupBarScrollThumbW);
    gGroupBarScrollX = maximum * clamp01(t);
    updateGroupBarScrollOnly();
    invalidate(hwnd);
}

bool pressTreeScroll(HWND hwnd, float x, float y) {
    const WorkspaceChrome& c = gChrome;
    // The vertical counterpart of pressGroupBarScroll, with the same thumb, track and grab-offset
    // rules. The new position goes through buildChrome here, where the group bar has a narrower
    // update.
    if (c.treeScrollThumbH <= 0.5f) return false;
    if (x < c.treeScrollBarX || x >= c.treeScrollBarX + c.treeScrollBarW) return false;
    if (y < c.treeScrollTrackY || y >= c.treeScrollTrackY + c.treeScrollTrackH) return false;
    if (y >= c.treeScrollThumbY && y < c.treeScrollThumbY + c.treeScrollThumbH) {
        gTreeScrollDragOffY = y - c.treeScrollThumbY;
    } else {
        const float maximum = std::max(0.0f, c.treeContentH - c.treeClipH);
        const float t = (y - c.treeScrollThumbH * 0.5f - c.treeScrollTrackY) /
                        std::max(1.0f, c.treeScrollTrackH - c.treeScrollThumbH);
        gTreeScrollY = maximum * clamp01(t);
        gTreeScrollDragOffY = c.treeScrollThumbH * 0.5f;
        buildChrome(false);
        invalidate(hwnd);
    }
    gTreeScrollDragging = true;
    return true;
}

void dragTreeScroll(HWND hwnd, float y) {
    const WorkspaceChrome& c = gChrome;
    const float maximum = std::max(0.0f, c.treeContentH - c.treeClipH);
    // With content of 1000, a clip of 400, a track of 400 and a thumb of 160, the thumb has 240
    // pixels to travel for 600 of scroll, so 24 pixels of pointer movement scroll by 60.
    const float t =
        (y - gTreeScrollDragOffY - c.treeScrollTrackY) / std::max(1.0f, c.treeScrollTrackH - c.treeScrollThumbH);
    gTreeScrollY = maximum * clamp01(t);
    buildChrome(false);
    invalidate(hwnd);
}

// ----- Divider -----------------------------------------------------------------------------------

void dragDivider(HWND hwnd, float x) {
    const int s = gSystemDpi > 0 ? gSystemDpi : 96;
    // Both limits grow with the DPI in whole numbers: at 144 they are 360 and 450, which lets the
    // panel of a window 1200 wide run from 360 to 750. In a window too narrow for both, the inner
    // max lets the minimum win over the reserve.
    const float minimum = static_cast<float>((s * 240) / 96);
    const float reserve = static_cast<float>((s * 300) / 96);
    gPanelW = std::min(std::max(x, minimum), std::max(minimum, static_cast<float>(gWsW.get()) - reserve));
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    buildChrome(false);
    const auto t1 = Clock::now();
    syncEmbeddedLayoutChildRect();
    const auto t2 = Clock::now();
    invalidate(hwnd);
    const double chromeMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double syncMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    // Only steps slower than 3 ms are logged, since this runs on each mouse move of the drag.
    if (chromeMs > 3 || syncMs > 3) {
        char times[96];
        std::snprintf(times, sizeof times, "buildChrome=%.2fms syncEmbeddedLayoutChildRect=%.2fms", chromeMs, syncMs);
        dlog(std::string("divider drag PERF ") + times + " panelW=" + num(*gPanelW.get()) +
             " treeRows=" + std::to_string(gGateTreeRows->size()) +
             " gLayoutVisible=" + (gLayoutVisible ? "true" : "false"));
    }
}

// ----- Check-box brush ---------------------------------------------------------------------------

void pressCheckBox(HWND hwnd, int64_t n) {
    const GateTreeRow& row = rowAt(n);
    if (!row.isSample()) return;
    const std::string& file = row.fileName();
    // The states from before the press are kept so that dragBrush can give them back to samples
    // that the sweep leaves again.
    gBrushOrigStates = gCheckedSamples.get();
    gBrushStartFid = file;
    // The pressed box decides the state for the whole sweep: pressing an unchecked one checks
    // everything swept over, whatever each box showed before.
    gBrushTargetState = !gCheckedSamples->contains(file);
    if (gBrushTargetState) {
        gCheckedSamples->insert(file);
    } else {
        gCheckedSamples->erase(file);
    }
    gBrushDragging = true;
    capture(hwnd);
    buildChrome(false);
    invalidate(hwnd);
}

void dragBrush(HWND hwnd, float x, float y) {
    const UIHit* hit = workspaceChromeHitAtWin(x, y);
    if (!hit) return;
    // Over anything but a sample's check box the last result of the sweep stays as it is.
    const std::optional<int64_t> m = rowAfter(hit->id, "filecheck:");
    if (!m || !rowAt(*m).isSample()) return;
    // The range is counted in samples, not in tree rows, because gate rows lie between the
    // samples.
    std::vector<std::string> samples;
    for (const GateTreeRow& row : *gGateTreeRows)
        if (row.isSample()) samples.push_back(row.fileName());
    const auto a = std::find(samples.begin(), samples.end(), gBrushStartFid.get());
    const auto b = std::find(samples.begin(), samples.end(), rowAt(*m).fileName());
    // The sample where the sweep began may have left the tree since the press.
    if (a == samples.end() || b == samples.end()) return;
    const int64_t from = a - samples.begin();
    const int64_t to = b - samples.begin();
    const int64_t lo = std::min(from, to);
    const int64_t hi = std::max(from, to);
    // Each move recomputes all samples from the saved states instead of adding to the last move.
    // With A, B and C of which only B was checked, a press on A and a sweep to C checks all three;
    // going back to A leaves A checked, B as it was and C unchecked.
    for (int64_t i = 0; i < static_cast<int64_t>(samples.size()); ++i) {
        const std::string& name = samples[static_cast<size_t>(i)];
        const bool on = i >= lo && i <= hi ? gBrushTargetState.get() : gBrushOrigStates->contains(name);
        if (on) {
            gCheckedSamples->insert(name);
        } else {
            gCheckedSamples->erase(name);
        }
    }
    buildChrome(false);
    invalidate(hwnd);
}

// ----- Group pills -------------------------------------------------------------------------------

void pressPill(HWND hwnd, int64_t n, float x, float y) {
    // An index that is no group, such as -1, is activated at once: there is nothing to reorder, so
    // no drag is prepared.
    if (n < 0 || n >= groupCount()) {
        setActiveGroupWin(n);
        return;
    }
    // Nothing is activated yet. The release decides between a click and a move, and an index of 0
    // or more here is what routes moves and the release to the pill.
    gGroupPillDragPendingIndex = n;
    gGroupPillDragStartX = x;
    gGroupPillDragStartY = y;
    capture(hwnd);
}

void dragPill(HWND hwnd, float x, float y) {
    const int64_t n = gGroupPillDragPendingIndex;
    if (!gGroupPillDragging) {
        // Up to 3 pixels on both axes is still a click. Once the drag has begun this test is
        // skipped, so returning to the start does not turn it back into one.
        if (std::abs(x - gGroupPillDragStartX) <= kClickSlop && std::abs(y - gGroupPillDragStartY) <= kClickSlop)
            return;
        gGroupPillDragging = true;
        // Position i of this list holds the group shown there, and it starts as 0, 1, 2 and so on.
        // Only this list changes during the drag; gGroups keeps its order until the release.
        std::vector<int64_t> order;
        for (int64_t i = 0; i < groupCount(); ++i) order.push_back(i);
        gGroupPillVisualOrder = order;
        gGroupPillDragCurrentPos = n;
        float pillX = 0;
        const std::string id = "group:" + std::to_string(n);
        for (const UIHit& hit : gChrome->hits)
            if (hit.id == id) {
                pillX = hit.x;
                break;
            }
        // Measured from the press point and not from x, which has already moved past the slop and
        // would shift the pill under the pointer.
        gGroupPillDragGrabOffsetX = gGroupPillDragStartX - pillX;
    }
    gGroupPillDragCurrentMouseX = x;
    std::vector<int64_t> order = gGroupPillVisualOrder->value_or(std::vector<int64_t>{});
    if (order.empty()) return;
    const int64_t last = static_cast<int64_t>(order.size()) - 1;
    const int64_t target = std::clamp<int64_t>(groupPillInsertIndexWin(x), 0, last);
    const int64_t current = std::clamp<int64_t>(gGroupPillDragCurrentPos->value_or(n), 0, last);
    if (target != current) {
        // Taking the group out first makes target its final position: in [0, 1, 2, 3], moving
        // position 0 to 2 gives [1, 2, 3] and then [1, 2, 0, 3]. After the removal, the largest
        // target is the end of the list, which insert accepts.
        const int64_t moved = order[static_cast<size_t>(current)];
        order.erase(order.begin() + current);
        order.insert(order.begin() + target, moved);
        gGroupPillVisualOrder = order;
        gGroupPillDragCurrentPos = target;
    }
    updateGroupBarPillDragOnly(order);
    invalidate(hwnd);
}

void releasePill(HWND hwnd) {
    const int64_t n = gGroupPillDragPendingIndex;
    const bool dragging = gGroupPillDragging;
    const std::optional<std::vector<int64_t>> order = gGroupPillVisualOrder;
    // The drag state is copied above and cleared here, so that the rebuilds below run with no pill
    // drag pending.
    gGroupPillDragPendingIndex = -1;
    gGroupPillDragging = false;
    gGroupPillVisualOrder = std::nullopt;
    gGroupPillDragCurrentPos = std::nullopt;
    if (order) {
        // The group's place in the visual order is its new index: for group 0 in [1, 2, 0, 3] that
        // is 2. An unchanged place leads to no move.
        const auto at = std::find(order->begin(), order->end(), n);
        const int64_t newIndex = at - order->begin();
        if (at != order->end() && newIndex != n) {
            moveGroupWin(n, newIndex);
            rebuildGateTree();
            buildChrome(true);
            invalidate(hwnd);
            return;
        }
    }
    // A drag that ended where it began only redraws; it must not activate the group as a click
    // would.
    if (dragging) {
        buildChrome(false);
        invalidate(hwnd);
        return;
    }
    setActiveGroupWin(n);
}

// ----- Tree rows ---------------------------------------------------------------------------------

void pressRow(HWND hwnd, int64_t n, float x, float y) {
    const GateTreeRow& row = rowAt(n);
    // The payload holds the file name and gate id and not the row number, so it still names the
    // same item if the tree is rebuilt during the drag.
    CrossWinDragPendingWin pending{CrossWinTreeRowWin{row.fileName(), rowGate(row)}, x, y};
    gCrossWinDragPending = pending;
    std::vector<CrossWinTreeRowWin> snapshot;
    // A press on a selected row drags the whole selection. On any other row the snapshot stays
    // empty, and a drop then takes the pressed row alone.
    if (gTreeSelectedRows->contains(n)) {
        for (const int64_t r : *gTreeSelectedRows) {
            if (r < 0 || r >= static_cast<int64_t>(gGateTreeRows->size())) continue;
            snapshot.push_back(CrossWinTreeRowWin{rowAt(r).fileName(), rowGate(rowAt(r))});
        }
    }
    gCrossWinDragSelectedRowsSnapshot = snapshot;
    // The selection changes only on release, in clickRow; changing it now would reduce a multiple
    // selection before it could be dragged.
    gTreeRowPendingIdx = n;
    // Shift and Ctrl count as they were at the press, even if they are let go before the button.
    gTreeRowPendingMods = TreeRowPressModsWin{keyDown(VK_SHIFT), keyDown(VK_CONTROL)};
    capture(hwnd);
}

void clickRow(HWND hwnd) {
    const std::optional<int64_t> pressed = gTreeRowPendingIdx;
    gTreeRowPendingIdx = std::nullopt;
    if (!pressed || *pressed < 0 || *pressed >= static_cast<int64_t>(gGateTreeRows->size())) return;
    const int64_t n = *pressed;
    const TreeRowPressModsWin mods = gTreeRowPendingMods;
    const std::optional<int64_t> anchor = gTreeSelectionAnchor;
    const bool anchorValid = anchor && *anchor >= 0 && *anchor < static_cast<int64_t>(gGateTreeRows->size());
    // Shift selects from the anchor to the row and leaves the anchor in place: with the anchor at
    // 2, a click on 5 selects 2 to 5 and a further click on 1 selects 1 to 2. Shift wins over
    // Ctrl; without a usable anchor the click is treated as if Shift were up.
    if (mods.shift && anchorValid) {
        std::set<int64_t> range;
        for (int64_t r = std::min(*anchor, n); r <= std::max(*anchor, n); ++r) range.insert(r);
        gTreeSelectedRows = range;
    } else if (mods.ctrl) {
        // erase returns how many entries it removed, so a row that was not selected yields 0 and
        // is inserted.
        if (!gTreeSelectedRows->erase(n)) gTreeSelectedRows->insert(n);
        gTreeSelectionAnchor = n;
    } else {
        gTreeSelectedRows = std::set<int64_t>{n};
        gTreeSelectionAnchor = n;
    }
    // The clicked row's sample becomes the selected one even when a Ctrl click has just taken the
    // row out of the selection.
    gSelectedSample = rowAt(n).fileName();
    buildSampleHighlightTileWin();
    buildChrome(false);
    invalidate(hwnd);
}

// ----- Drags off the canvas (start and tracking) -------------------------------------------------

// True while a drag off the canvas runs, when nothing else may handle the move.
bool moveCrossWinDrag(HWND hwnd, float x, float y) {
    if (const std::optional<CrossWinDragPendingWin> pending = gCrossWinDragPending;
        pending && !gCrossWinDragActive->has_value()) {
        // Past the slop the payload moves from pending to active. Only one of the two is then set,
        // which is how the release tells a drop from a click.
        if (std::abs(x - pending->startX) > kClickSlop || std::abs(y - pending->startY) > kClickSlop) {
            gCrossWinDragActive = pending->payload;
            gCrossWinDragPending = std::nullopt;
        }
    }
    if (!gCrossWinDragActive->has_value()) return false;
    // The drop uses this last tracked position, not the coordinates of the release message.
    gCrossWinDragCurX = x;
    gCrossWinDragCurY = y;
    // Only tree rows can be dropped on a group, so a dragged graph panel highlights no pill. The
    // bar is updated only when the pill under the pointer changes.
    if (std::holds_alternative<CrossWinTreeRowWin>(**gCrossWinDragActive)) {
        const std::optional<int64_t> hover = crossWinDropGroupAtWin();
        if (hover != gCrossWinDragHoverGroupIdx.get()) {
            gCrossWinDragHoverGroupIdx = hover;
            updateGroupBarDropHoverOnly();
        }
    }
    invalidate(hwnd);
    return true;
}

// ----- Drops --------------------------------------------------------------------------------------

std::string rowText(const CrossWinTreeRowWin& row) {
    return "(" + row.fileId + ", " + row.pop.value_or("nil") + ")";
}

std::string rowsText(const std::vector<CrossWinTreeRowWin>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + rowText(rows[i]);
    return out + "]";
}

std::string namesText(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out + "]";
}

std::string groupNamesText(int64_t pill) {
    if (pill < 0 || pill >= groupCount()) return "<out of range>";
    return namesText((*gGroups)[static_cast<size_t>(pill)].fileNames);
}

// Tree rows released over a group pill: the samples join the group, or the
// gates are copied to each of its samples. False when no pill is there.
bool dropRowsOnGroup(const CrossWinTreeRowWin& dragged, const std::vector<CrossWinTreeRowWin>& snapshot, float x,
                     float y) {
    const std::optional<int64_t> pill = groupPillIndexAtWin(x, y);
    std::string pills;
    for (const UIHit& hit : groupPillHitRegionsWin(gChrome->hits))
        pills += (pills.empty() ? "" : " ") + hit.id + "=(" + num(hit.x) + "," + num(hit.y) + "," + num(hit.w) +
                 "," + num(hit.h) + ")";
    // Logged before the test for a pill, so that drops which miss every pill are recorded as well.
    dlog("groupDrop DIAG: cur=(" + num(x) + "," + num(y) + ") pillIdx=" + (pill ? std::to_string(*pill) : "nil") +
         " fileId=" + dragged.fileId + " popId=" + dragged.pop.value_or("nil") +
         " snapshot.count=" + std::to_string(snapshot.size()) + " groupHits=" + pills);
    if (!pill) return false;
    const std::vector<CrossWinTreeRowWin> rows = snapshot.empty() ? std::vector{dragged} : snapshot;
    // One sample row among the dragged rows makes this a drop of samples, and the gate rows
    // dragged with it are then left out.
    const bool allGates = std::none_of(rows.begin(), rows.end(), [](const CrossWinTreeRowWin& r) { return !r.pop; });
    if (allGates) {
        std::string pairs;
        for (const CrossWinTreeRowWin& r : rows) pairs += (pairs.empty() ? "" : ", ") + rowText(r);
        dlog("groupDrop DIAG3(gate): pillIdx=" + std::to_string(*pill) + " snapshot=" + rowsText(snapshot) +
             " gatePairs=[" + pairs + "]");
        // Each row has a gate here, since allGates is true only when no row lacks one.
        for (const CrossWinTreeRowWin& r : rows) copyGateToGroupScopeWin(r.fileId, *r.pop, *pill);
    } else if (*pill >= 0) {
        std::vector<std::string> dragged;
        for (const CrossWinTreeRowWin& r : rows)
            if (!r.pop) dragged.push_back(r.fileId);
        std::vector<std::string> ids = dragged;
        // If the first dragged sample is checked, all checked samples join instead of the dragged
        // ones, in the order of gSampleNames: dragging A while A and C are checked adds both. If
        // it is unchecked, just the dragged samples join.
        if (!dragged.empty() && gCheckedSamples->contains(dragged.front())) {
            ids.clear();
            for (const std::string& name : *gSampleNames)
                if (gCheckedSamples->contains(name)) ids.push_back(name);
        }
        const std::string before = groupNamesText(*pill);
        addSamplesToGroupWin(*pill, ids, true);
        std::string registered;
        for (const std::string& id : ids)
            registered += (registered.empty() ? "" : ", ") + id + "=" +
                          (gRegisteredSamples->contains(id) ? "true" : "false");
        dlog("groupDrop DIAG2: pillIdx=" + std::to_string(*pill) + " fids=" + namesText(dragged) +
             " ids=" + namesText(ids) + " regBefore=[" + registered + "] gGroups.count=" +
             std::to_string(groupCount()) + " namesBefore=" + before + " namesAfter=" + groupNamesText(*pill));
    }
    // The drop counts as handled even when no sample was added, so it does not go on to a tree row
    // or the layout.
    return true;
}

// A gate row released over another row: copied into another sample, or
// moved (copied with Ctrl) under another population of its own sample.
bool dropGateOnRow(const CrossWinTreeRowWin& dragged, float x, float y) {
    // A sample row has no gate to copy or move, so the drop is left to the layout window.
    if (!dragged.pop) return false;
    const std::optional<int64_t> target = gateTreeRowAtWin(x, y);
    if (!target) return false;
    const GateTreeRow& row = rowAt(*target);
    // None here means that the drop landed on the sample's own row and not on one of its gates.
    const std::optional<std::string> targetGate = rowGate(row);
    if (row.fileName() != dragged.fileId) {
        applyGateToScopeWin(dragged.fileId, dragged.pop, row.fileName(), targetGate);
    } else if (keyDown(VK_CONTROL)) {
        copyGateUnderRowWin(dragged.fileId, *dragged.pop, targetGate);
    } else {
        moveGateUnderRowWin(dragged.fileId, *dragged.pop, targetGate);
    }
    return true;
}

// A drag released over the layout window: new plot items at the point.
void dropOnLayout(HWND hwnd, const CrossWinDragPayloadWin& payload, const std::vector<CrossWinTreeRowWin>& snapshot,
                  float x, float y) {
    const HWND layout = gLayoutHwnd;
    // The scale must be positive, because the drop point is divided by it below.
    if (!gLayoutVisible || !layout || gLayoutFit <= 0) return;
    // The point is in the canvas's client area, so it goes through screen coordinates to reach the
    // layout window's own client area.
    POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
    ClientToScreen(hwnd, &p);
    ScreenToClient(layout, &p);
    RECT client{};
    GetClientRect(layout, &client);
    if (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom) return;
    // Undoes the sheet's offset and zoom: with an offset of 40 and a fit of 0.5, a drop at 140
    // lands at (140 - 40) / 0.5 = 200 on the sheet.
    const double dx = (p.x - gLayoutOffX) / gLayoutFit;
    const double dy = (p.y - gLayoutOffY) / gLayoutFit;
    bool added = false;
    if (const auto* row = std::get_if<CrossWinTreeRowWin>(&payload)) {
        // Two or more selected rows are added together. With one or none in the snapshot, the
        // pressed row itself is the item to add.
        added = snapshot.size() >= 2 ? addTreeRowPlotsToLayoutWin(snapshot, dx, dy)
                                     : addTreeRowPlotToLayoutWin(row->fileId, row->pop, dx, dy);
    } else {
        added = addDraggedPanelPlotToLayoutWin(std::get<GraphWinDragConfigWin>(payload), dx, dy);
    }
    if (added) {
        buildLayoutChromeTile();
        invalidate(layout);
    }
}

void dropCrossWinDrag(HWND hwnd) {
    // The caller has checked that a drag is active. The payload is copied because the next line
    // destroys it.
    const CrossWinDragPayloadWin payload = **gCrossWinDragActive;
    gCrossWinDragActive = std::nullopt;
    gGripPendingPanelId = std::nullopt;
    gCrossWinDragHoverGroupIdx = std::nullopt;
    // The pending row and grip are cleared too, otherwise this press could still count as a click
    // later.
    gTreeRowPendingIdx = std::nullopt;
    const std::vector<CrossWinTreeRowWin> snapshot = gCrossWinDragSelectedRowsSnapshot;
    const float x = gCrossWinDragCurX;
    const float y = gCrossWinDragCurY;
    bool handled = false;
    if (const auto* row = std::get_if<CrossWinTreeRowWin>(&payload)) {
        // A group pill comes before a tree row, and || stops at the first that takes the drop. A
        // dragged panel skips both and can only land on the layout.
        handled = dropRowsOnGroup(*row, snapshot, x, y) || dropGateOnRow(*row, x, y);
        if (handled) buildChrome(false);
    }
    if (!handled) dropOnLayout(hwnd, payload, snapshot, x, y);
    gCrossWinDragSelectedRowsSnapshot->clear();
    // Runs after the hover index was cleared, so the bar is drawn without the highlighted pill.
    updateGroupBarDropHoverOnly();
    invalidate(hwnd);
}

// ----- Statistics table ---------------------------------------------------------------------------

// A press in the desk while the table is shown; false outside the desk.
// Presses in the desk never reach the graph panels below the table.
bool pressStatsTable(HWND hwnd, float x, float y) {
    const WorkspaceChrome& c = gChrome;
    if (x < c.deskX || x >= c.deskX + c.deskW || y < c.deskY || y >= c.deskY + c.deskH) return false;
    // The table's hit areas are measured from the desk's corner, so the pointer is brought to the
    // same origin.
    const float dx = x - c.deskX, dy = y - c.deskY;
    for (const UIHit& hit : *gStatsHitsCache) {
        if (!hit.contains(dx, dy)) continue;
        // The id is copied because the calls below may refill the cache that holds the hit. For
        // the same reason the loop ends after the first match.
        const std::string id = hit.id;
        if (id.starts_with("stats:type:")) {
            setStatsTableTypeWin(id.substr(11));
            startStatsTableComputeWin();
        } else if (id == "stats:csv") {
            exportStatsTableCSVWin(hwnd);
        }
        invalidate(hwnd);
        break;
    }
    return true;
}

// ----- Colours ------------------------------------------------------------------------------------

// The gate's colour in the picker, applied live; one undo step first.
void pickGateColor(HWND hwnd, const UIHit& swatch, const GateTreeRow& row) {
    const std::string file = row.fileName();
    const std::string gateId = *rowGate(row);
    // The sample and gate are looked up before the undo snapshot, so a row whose gate no longer
    // exists adds no undo step.
    if (!gFlowWs->has_value()) return;
    const auto sample = (*gFlowWs)->files.find(file);
    if (sample == (*gFlowWs)->files.end()) return;
    const auto gate = sample->second.gates.find(gateId);
    if (gate == sample->second.gates.end()) return;
    // Taken before the picker opens, since each colour tried is applied at once; one undo then
    // returns to the state before the picking.
    pushGateUndoSnapshotWin();
    showRecordedUndoStepWin();
    const std::string start = gate->second.color.value_or("#e0004d");
    // The names are captured by value because the picker may call this after the function has
    // returned and its locals are gone.
    const auto commit = [file, gateId](const std::string& color) { commitGateColorWin(file, gateId, color); };
    openColorPickerPanelWin(hwnd, swatch.x, swatch.y, swatch.w, swatch.h, start, false, commit, commit,
                            [commit, start] { commit(start); }, {}, {}, std::nullopt);
}

// The group of a sample's dot: the active group, else the group whose
// sector of the dot is under the pointer (sector 0 from the positive x axis,
// clockwise on the screen).
std::optional<int64_t> dotGroup(const UIHit& dot, const std::string& sample, float x, float y) {
    if (gActiveGroup >= 0 && gActiveGroup < groupCount()) return gActiveGroup.get();
    const std::vector<int64_t> groups = groupsContainingSampleWin(sample);
    if (groups.empty()) return std::nullopt;
    if (groups.size() == 1) return groups.front();
    constexpr double kTwoPi = 6.283185307179586;
    double angle = std::atan2(y - (dot.y + dot.h * 0.5), x - (dot.x + dot.w * 0.5));
    // atan2 gives negative angles above the centre, as y grows downwards; a full turn brings them
    // into the range from 0 to two pi. With 4 groups, straight below is a quarter turn and gives
    // index 1, straight above three quarters and index 3.
    if (angle < 0) angle += kTwoPi;
    const int64_t n = static_cast<int64_t>(groups.size());
    // Rounding can turn a tiny negative angle into exactly a full turn, which would give index n;
    // min keeps it on the last group.
    const int64_t index = std::min(n - 1, static_cast<int64_t>(angle / kTwoPi * static_cast<double>(n)));
    return groups[static_cast<size_t>(index)];
}

void pickGroupColor(HWND hwnd, const UIHit& dot, const GateTreeRow& row, float x, float y) {
    const std::optional<int64_t> group = dotGroup(dot, row.fileName(), x, y);
    if (!group) return;
    pushFileOpSnapshotWin();
    showRecordedUndoStepWin();
    const WsGroup& g = (*gGroups)[static_cast<size_t>(*group)];
    // A group without its own colour starts from the palette, which repeats: with 6 entries, group
    // 7 would take entry 1.
    const std::string start =
        g.color.value_or(gGroupPalette[static_cast<size_t>(*group) % gGroupPalette.size()]);
    const int64_t index = *group;
    // Captures the index and not the reference g, which would dangle if the group list were
    // reallocated while the picker is open.
    const auto apply = [index](const std::string& color) {
        setGroupColorWin(index, color);
        rebuildGateTree();
        buildChrome(false);
        invalidate(gWsHwnd);
    };
    openColorPickerPanelWin(hwnd, dot.x, dot.y, dot.w, dot.h, start, false, apply, apply,
                            [apply, start] { apply(start); }, {}, {}, std::nullopt);
}

// ----- Chrome presses ----------------------------------------------------------------------------

void pressChrome(HWND hwnd, const UIHit& hit, float x, float y) {
    const std::string& id = hit.id;
    if (id == "divider") {
        gDividerDragging = true;
        capture(hwnd);
    } else if (id == "dropzone") {
        importFCSFilesWin(hwnd, {});
    } else if (id == "sort:name" || id == "sort:date") {
        // "sort:" is 5 characters long, so "name" or "date" is passed on.
        toggleSampleSortWin(id.substr(5));
        invalidate(gWsHwnd);
    } else if (id == "selectall") {
        toggleSelectAllSamplesWin();
    } else if (id == "wsundo") {
        if (!gWsUndoLedger->canUndo()) return;
        undoWorkspaceWin();
        // An undo can change rows, plots and layouts alike, so the tree, the graph panels and the
        // chrome are rebuilt in turn and a visible layout window is repainted.
        rebuildGateTree();
        refreshAllGraphPanelsWin();
        buildChrome(false);
        invalidate(hwnd);
        if (gLayoutVisible && gLayoutHwnd.get()) invalidate(gLayoutHwnd);
    } else if (id == "wsdelete") {
        std::vector<std::string> checked;
        for (const std::string& name : *gSampleNames)
            if (gCheckedSamples->contains(name)) checked.push_back(name);
        if (!checked.empty()) confirmAndDeleteFilesWin(checked, hwnd);
    } else if (id == "toggleFileList") {
        toggleFileListWin();
    } else if (id == "group:add") {
        promptNewGroupWin(hwnd);
    } else if (const std::optional<int64_t> g = indexAfter(id, "group:")) {
        // The numbered ids are parsed in the conditions, so an id with a malformed number, or a
        // row number outside the tree, falls through and the press does nothing.
        pressPill(hwnd, *g, x, y);
    } else if (const std::optional<int64_t> r = rowAfter(id, "filecheck:")) {
        pressCheckBox(hwnd, *r);
    } else if (const std::optional<int64_t> r = rowAfter(id, "gaterow:")) {
        pressRow(hwnd, *r, x, y);
    } else if (const std::optional<int64_t> r = rowAfter(id, "gateswatch:")) {
        // A copy of the row, because the undo step and the picker's live changes run while it is
        // in use.
        const GateTreeRow row = rowAt(*r);
        if (!row.isSample()) pickGateColor(hwnd, hit, row);
    } else if (const std::optional<int64_t> r = rowAfter(id, "gateunique:")) {
        const GateTreeRow& row = rowAt(*r);
        if (row.isSample()) return;
        setGateUniqueWin(row.fileName(), *rowGate(row), !row.unique);
    }
}

}  // namespace

// The result points into gChrome's hits and is valid only until the chrome is rebuilt; a caller
// that acts on it must copy it first.
const UIHit* workspaceDividerAtWin(float x, float y) {
    const WorkspaceChrome& c = gChrome;
    // The drawn thumb of the tree's scroll bar stays the thumb.
    if (c.treeScrollThumbH > 0.5f && x >= c.treeScrollBarX && x < c.treeScrollBarX + c.treeScrollBarW &&
        y >= c.treeScrollThumbY && y < c.treeScrollThumbY + c.treeScrollThumbH)
        return nullptr;
    for (const UIHit& hit : c.hits)
        if (hit.id == "divider") return hit.contains(x, y) ? &hit : nullptr;
    return nullptr;
}

// The first area in the list that contains the point wins, so where areas overlap, the order in
// which the chrome lists them decides. The pointer lasts until the next rebuild of the chrome.
const UIHit* workspaceChromeHitAtWin(float x, float y) {
    for (const UIHit& hit : gChrome->hits) {
        // A gate's name and its "U" only carry tips; a click there is a
        // click on the row.
        if (hit.id.starts_with("gatename:") || hit.id.starts_with("gateulabel:")) continue;
        if (hit.contains(x, y)) return &hit;
    }
    return nullptr;
}

// Looks at row areas only, so a check box or swatch lying over a row does not hide the row as it
// can in workspaceChromeHitAtWin.
std::optional<int64_t> gateTreeRowAtWin(float x, float y) {
    for (const UIHit& hit : gChrome->hits) {
        if (!hit.id.starts_with("gaterow:") || !hit.contains(x, y)) continue;
        return rowAfter(hit.id, "gaterow:");
    }
    return std::nullopt;
}

// Matches by prefix alone, so the "group:add" button is among the results along with the numbered
// pills.
std::vector<UIHit> groupPillHitRegionsWin(const std::vector<UIHit>& hits) {
    std::vector<UIHit> pills;
    for (const UIHit& hit : hits)
        if (hit.id.starts_with("group:")) pills.push_back(hit);
    return pills;
}

void promptNewGroupWin(HWND owner) {
    if (!owner) return;
    // The suggested name counts on from the present groups: with 3 groups the number is 4.
    const std::string initial = AppLocalization::lookup("Group ") + std::to_string(gGroups->size() + 1);
    const std::optional<std::string> name =
        promptGateNameWin(owner, initial, AppLocalization::lookup("新規グループ名"), AppLocalization::lookup("グループ名:"),
                          AppLocalization::lookup("作成"));
    if (!name) return;
    // The checked samples become the members of the new group, in the order of gSampleNames; with
    // none checked the group starts empty.
    std::vector<std::string> members;
    for (const std::string& sample : *gSampleNames)
        if (gCheckedSamples->contains(sample)) members.push_back(sample);
    addGroupWin(*name, members, true);
    rebuildGateTree();
    buildChrome(true);
    invalidate(owner);
}

void toggleSelectAllSamplesWin() {
    const std::vector<std::string>& names = gSampleNames;
    // Clears only when every listed sample is checked; a partly checked list is completed first.
    // The emptiness test is needed because all_of is true for an empty list.
    const bool allOn = !names.empty() && std::all_of(names.begin(), names.end(), [](const std::string& n) {
        return gCheckedSamples->contains(n);
    });
    if (allOn) {
        gCheckedSamples->clear();
    } else {
        // The whole set is replaced, so a checked name that is no longer in the list goes too.
        gCheckedSamples = docfield::StringSet(names.begin(), names.end());
    }
    buildChrome(false);
    invalidate(gWsHwnd);
}

void workspaceLeftPressWin(HWND hwnd, float x, float y) {
    hideHoverTipWin(hwnd);
    // An open colour picker is asked first, so a press on it does not reach what lies below.
    if (colorPickerLButtonDownWin(hwnd, x, y)) {
        invalidate(hwnd);
        return;
    }
    // Taking the focus sends later keys to the canvas and makes an edit field that held it report
    // EN_KILLFOCUS.
    SetFocus(hwnd);
    dlog("wsProc WM_LBUTTONDOWN entry client=(" + num(x) + "," + num(y) +
         ") gStatsVisible=" + (gStatsVisible ? "true" : "false") +
         " panelCount=" + std::to_string(gGraphPanels->size()));
    if (gStatsVisible && pressStatsTable(hwnd, x, y)) return;
    if (panelsLeftPressWin(hwnd, x, y)) return;
    if (!gGraphPanels->empty()) {
        const GraphPanelState& first = gGraphPanels->front();
        dlog("WM_LBUTTONDOWN no panel hit at client=(" + num(x) + "," + num(y) +
             ") panelCount=" + std::to_string(gGraphPanels->size()) + " panel0.frame=(" +
             num(gChrome->deskX + first.x) + "," + num(gChrome->deskY + first.y) + "," + num(first.w) + "," +
             num(first.h) + ")");
    }
    // Where the pointer shows the resize arrows a press resizes, also over
    // the part of the tree's scroll track that the divider's area covers.
    if (const UIHit* divider = workspaceDividerAtWin(x, y)) {
        const UIHit pressed = *divider;
        pressChrome(hwnd, pressed, x, y);
        return;
    }
    if (pressGroupBarScroll(x, y)) return;
    if (pressTreeScroll(hwnd, x, y)) return;
    if (const UIHit* hit = workspaceChromeHitAtWin(x, y)) {
        const UIHit pressed = *hit;  // the handlers may rebuild the chrome
        pressChrome(hwnd, pressed, x, y);
    }
}

void workspaceMouseMoveWin(HWND hwnd, float x, float y) {
    // The order matters: the picker and a running drag off the canvas take the move first, and
    // hover tips come last, so none appears while something is being dragged.
    if (colorPickerMouseMoveWin(x, y)) return;
    if (moveCrossWinDrag(hwnd, x, y)) return;
    // The index is set from the press on, so dragPill sees the moves inside the click slop too and
    // decides there when the drag begins.
    if (gGroupPillDragPendingIndex >= 0) {
        dragPill(hwnd, x, y);
        return;
    }
    if (gGroupBarScrollDragging) {
        dragGroupBarScroll(hwnd, x);
        return;
    }
    if (gTreeScrollDragging) {
        dragTreeScroll(hwnd, y);
    } else if (gDividerDragging) {
        dragDivider(hwnd, x);
    } else if (gBrushDragging) {
        dragBrush(hwnd, x, y);
    } else if (panelsMouseMoveWin(hwnd, x, y)) {
        return;
    } else if (const std::optional<GraphPanelHitWin> over = graphPanelHitAtWin(x, y); over && !over->hit.id.empty()) {
        const GraphPanelState& panel = (*gGraphPanels)[over->panelIndex];
        UIHit area = over->hit;
        // A panel's hit is relative to the panel, and the panel to the desk, so both origins are
        // added for the tip: desk 300, panel 20 and hit 5 give 325 on the canvas.
        area.x += gChrome->deskX + panel.x;
        area.y += gChrome->deskY + panel.y;
        updateHoverTipWin(hwnd, x, y, {area});
    } else {
        updateHoverTipWin(hwnd, x, y, gChrome->hits);
    }
}

void workspaceLeftReleaseWin(HWND hwnd, float x, float y) {
    (void)x;
    (void)y;
    if (gMouseCaptured) {
        // The flag falls first because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        gMouseCaptured = false;
        ReleaseCapture();
    }
    if (colorPickerLButtonUpWin()) {
        invalidate(hwnd);
        return;
    }
    if (panelsGateEditReleaseWin(hwnd)) return;
    if (gCrossWinDragActive->has_value()) {
        dropCrossWinDrag(hwnd);
        return;
    }
    // Still pending means that the pointer never left the slop, so this is a click: on a panel's
    // grip it adds the plot to the layout, on a tree row it selects.
    if (gCrossWinDragPending->has_value()) {
        gCrossWinDragPending = std::nullopt;
        if (const std::optional<int64_t> grip = gGripPendingPanelId) {
            gGripPendingPanelId = std::nullopt;
            for (const GraphPanelState& panel : *gGraphPanels) {
                if (panel.id != *grip) continue;
                // The panel is copied and the loop left after it, so nothing depends on the panel
                // list staying unchanged during these calls.
                const GraphPanelState pressed = panel;
                addPlotToLayoutWin(pressed);
                showLayoutWindow();
                if (gLayoutHwnd.get()) invalidate(gLayoutHwnd);
                break;
            }
        }
        if (gTreeRowPendingIdx->has_value()) clickRow(hwnd);
        invalidate(hwnd);
        return;
    }
    if (gGroupPillDragPendingIndex >= 0) {
        releasePill(hwnd);
    } else if (gGroupBarScrollDragging) {
        // Scroll bars, the divider and the brush apply their result on each move, so ending them
        // only takes clearing the flag.
        gGroupBarScrollDragging = false;
    } else if (gTreeScrollDragging) {
        gTreeScrollDragging = false;
    } else if (gDividerDragging) {
        gDividerDragging = false;
    } else if (gBrushDragging) {
        gBrushDragging = false;
    } else {
        panelsLeftReleaseWin(hwnd);
    }
}

void workspaceDoubleClickWin(HWND hwnd, float x, float y) {
    // The graph panels come first, the polygon before the drill-down; the tree and the group bar
    // see only double clicks that neither of these takes.
    if (panelsPolygonDoubleClickWin(hwnd)) return;
    if (panelsDrillDownWin(hwnd, x, y)) return;
    const UIHit* hit = workspaceChromeHitAtWin(x, y);
    if (!hit) return;
    if (const std::optional<int64_t> r = rowAfter(hit->id, "gaterow:")) {
        const GateTreeRow& row = rowAt(*r);
        openGraphPanelWin(row.fileName(), rowGate(row));
        if (gLayoutVisible && gLayoutHwnd.get()) invalidate(gLayoutHwnd);
        invalidate(hwnd);
        return;
    }
    if (const std::optional<int64_t> g = groupBarHitWin(x, y)) beginGroupRenameWin(*g);
}

void workspaceRightPressWin(HWND hwnd, float x, float y) {
    if (!hwnd) return;
    if (panelsRightPressWin(hwnd, x, y)) return;
    const UIHit* hit = workspaceChromeHitAtWin(x, y);
    if (!hit) return;
    // "group:add" holds no number, so a right press on that button deletes nothing and matches
    // none of the cases below.
    if (const std::optional<int64_t> g = indexAfter(hit->id, "group:")) {
        deleteGroupWin(*g, hwnd);
        return;
    }
    if (const std::optional<int64_t> r = rowAfter(hit->id, "filedot:")) {
        // The row and the dot are copied because the picker's live colour changes rebuild both the
        // tree and the chrome.
        const GateTreeRow row = rowAt(*r);
        const UIHit dot = *hit;
        if (row.isSample()) pickGroupColor(hwnd, dot, row, x, y);
        return;
    }
    if (const std::optional<int64_t> r = rowAfter(hit->id, "gaterow:")) {
        const GateTreeRow& row = rowAt(*r);
        if (row.isSample()) return;
        POINT screen{static_cast<LONG>(x), static_cast<LONG>(y)};
        ClientToScreen(hwnd, &screen);
        const GateTreeRow pressed = row;  // the menu's commands may rebuild the rows
        showGateContextMenuWin(hwnd, pressed.fileName(), *rowGate(pressed), screen);
    }
}

void workspaceWheelWin(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // HIWORD is unsigned, so the cast restores the sign: 0xFF88 becomes -120 and gives -40 pixels,
    // where the plain value would be 65416. A positive delta is subtracted below and moves towards
    // the start.
    const float delta = static_cast<float>(static_cast<int16_t>(HIWORD(wParam))) / 120.0f * kWheelStep;
    // Wheel messages carry screen coordinates, unlike presses and moves, and these can be negative
    // on a monitor left of or above the main one; hence the signed casts.
    POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ScreenToClient(hwnd, &p);
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    if (x < 0) return;
    const WorkspaceChrome& c = gChrome;
    if (x < c.panelW && y >= c.groupBarY && y < c.groupBarY + c.groupBarH) {
        const float maximum = std::max(0.0f, c.groupBarContentW - c.groupBarClipW);
        // Clamped at both ends: from 30, one notch towards the start would give -10 and stops at
        // 0. Content narrower than the clip has a maximum of 0 and stays there.
        gGroupBarScrollX = std::max(0.0f, std::min(maximum, gGroupBarScrollX - delta));
        updateGroupBarScrollOnly();
        invalidate(hwnd);
        return;
    }
    // While the statistics table is shown the tree does not scroll; a wheel turn over it moves the
    // table instead.
    if (!gStatsVisible && x < c.treeClipW && y >= c.treeY0 && y < c.treeY0 + c.treeClipH) {
        const float maximum = std::max(0.0f, c.treeContentH - c.treeClipH);
        gTreeScrollY = std::max(0.0f, std::min(maximum, gTreeScrollY - delta));
        buildChrome(false);
        invalidate(hwnd);
        return;
    }
    if (gStatsVisible) {
        // Shift turns the wheel sideways. Both limits come from the content size recorded in
        // gStatsLastContentW and gStatsLastContentH, less the desk.
        if (keyDown(VK_SHIFT)) {
            const float maximum = std::max(0.0f, gStatsLastContentW - c.deskW);
            gStatsScrollX = std::max(0.0f, std::min(maximum, gStatsScrollX - delta));
        } else {
            const float maximum = std::max(0.0f, gStatsLastContentH - c.deskH);
            gStatsScrollY = std::max(0.0f, std::min(maximum, gStatsScrollY - delta));
        }
        buildStatsTableChromeWin();
        invalidate(hwnd);
    }
}
