/*
 * Builds the two popup menus of Bézier node editing from the state of the path, and turns the
 * entry chosen into an edit of the document. A show function stores the path id and node index in
 * globals before the menu opens; the choice arrives later as a bare number, so the apply function
 * takes its target from those globals. A path with entries in its node list is edited through that
 * list, any other through its commands, and this split decides which entries are enabled and, for
 * some choices, which document method runs.
 */
#include "OrvantaWinApp/layoutinput/BezierNodeMenu.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"

namespace {

// Either letter case counts, so "c" and "C" are both curves; a missing command or one of several
// characters is not.
bool isCurve(const BezierCmd2& c) { return c.cmd && c.cmd->size() == 1 && std::toupper((*c.cmd)[0]) == 'C'; }

// The control point is present and bends the segment away from the point.
bool offPoint(const std::optional<double>& cx, const std::optional<double>& cy, double x, double y) {
    // At an offset of (0.3, 0.3) the distance is about 0.42 and the control point counts as lying
    // on the point; at (0.5, 0) it counts as off it. Half a control point, with one coordinate
    // missing, counts as none.
    return cx && cy && std::hypot(*cx - x, *cy - y) >= 0.5;
}

// An empty node list is treated like a missing one, so the path falls back to its commands.
bool usesNodeList(const Annotation& a) { return a.nodes && !a.nodes->empty(); }

std::optional<Annotation> bezierPath(const std::string& id, LayoutDoc& doc) {
    std::optional<Annotation> a = doc.annotation(id);
    // An annotation of another type gives the same empty result as an unknown id, so callers have
    // one case to test.
    if (!a || a->type != "bezier") return std::nullopt;
    return a;
}

// One control point off the command's own end point is enough. An index outside the list, a
// missing end point or a command that is not a curve gives false.
bool commandHasHandles(const std::vector<BezierCmd2>& cmds, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(cmds.size())) return false;
    const BezierCmd2& c = cmds[static_cast<size_t>(index)];
    if (!c.x || !c.y || !isCurve(c)) return false;
    return offPoint(c.x1, c.y1, *c.x, *c.y) || offPoint(c.x2, c.y2, *c.x, *c.y);
}

// The entry's text in the interface language, as the menu takes it.
void withEntryText(const char* key, const std::function<void(const char16_t*)>& append) {
    // The converted text lives only until append returns, so the callback must not keep the
    // pointer. AppendMenuW makes its own copy of the string.
    const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup(key));
    append(text.c_str());
}

HWND layoutWindow() { return gLayoutHwnd; }

// TrackPopupMenu returns once the menu has closed. A menu that is not attached to a window is not
// freed with one, so it is destroyed here after each use.
void trackAndDestroy(HMENU menu, POINT screenPoint) {
    TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, layoutWindow(), nullptr);
    DestroyMenu(menu);
}

}  // namespace

std::optional<bezierNodeInfo> bezierNodeInfoWin(const std::string& id, LayoutDoc& doc, int64_t index) {
    const std::optional<Annotation> a = bezierPath(id, doc);
    if (!a || index < 0) return std::nullopt;
    bezierNodeInfo info;
    info.closed = a->closed.value_or(false);
    // The node list wins when both lists exist; index and count then refer to nodes. For a command
    // path the mode stays empty.
    if (usesNodeList(*a)) {
        info.usesNodes = true;
        info.count = static_cast<int64_t>(a->nodes->size());
        if (index >= info.count) return std::nullopt;
        info.mode = (*a->nodes)[static_cast<size_t>(index)].mode;
        // Ends are told by position alone, on a closed path too: of 4 nodes, 0 and 3 are ends, 1
        // and 2 inner. A single node is an end.
        info.isEnd = index == 0 || index == info.count - 1;
        info.isInner = !info.isEnd;
        return info;
    }
    if (!a->commands) return std::nullopt;
    info.count = static_cast<int64_t>(a->commands->size());
    if (index >= info.count) return std::nullopt;
    info.isEnd = index == 0 || index == info.count - 1;
    info.isInner = index > 0 && index < info.count - 1;
    return info;
}

// A node of the node list is judged by the two segments that meet there: the arriving one by its
// second control point, the leaving one by its first. The commands are needed for this even when
// the path is edited through nodes.
bool bezierNodeHasHandlesWin(const std::string& id, LayoutDoc& doc, int64_t index) {
    const std::optional<Annotation> a = bezierPath(id, doc);
    if (!a || !a->commands) return false;
    const std::vector<BezierCmd2>& cmds = *a->commands;
    if (!usesNodeList(*a)) return commandHasHandles(cmds, index);
    if (index < 0) return false;
    const std::vector<BezierNode>& nodes = *a->nodes;
    // With no such node, or a node without a position to measure from, the command of the same
    // index is judged by its own end point.
    if (index >= static_cast<int64_t>(nodes.size())) return commandHasHandles(cmds, index);
    const BezierNode& n = nodes[static_cast<size_t>(index)];
    if (!n.x || !n.y) return commandHasHandles(cmds, index);
    const auto m = static_cast<int64_t>(cmds.size());
    // The start node of a closed path is reached by its last segment.
    const int64_t k = index == 0 && a->closed.value_or(false) && m >= 3 ? m - 1 : index;
    // With 5 commands on a closed path, node 0 is checked against commands 4 and 1, node 2 against
    // commands 2 and 3.
    if (k < m) {
        const BezierCmd2& in = cmds[static_cast<size_t>(k)];
        if (isCurve(in) && offPoint(in.x2, in.y2, *n.x, *n.y)) return true;
    }
    // The last node may have no command after it; then only the arriving segment decides.
    if (index + 1 < m) {
        const BezierCmd2& out = cmds[static_cast<size_t>(index + 1)];
        if (isCurve(out) && offPoint(out.x1, out.y1, *n.x, *n.y)) return true;
    }
    return false;
}

bool bezierNodeCanAddHandleWin(const std::string& id, LayoutDoc& doc, int64_t index) {
    const std::optional<Annotation> a = bezierPath(id, doc);
    // The handle test also answers false for an index outside the list, so the range is checked
    // again below.
    if (!a || bezierNodeHasHandlesWin(id, doc, index)) return false;
    if (usesNodeList(*a)) return index >= 0 && index < static_cast<int64_t>(a->nodes->size());
    if (a->commands) return index > 0 && index < static_cast<int64_t>(a->commands->size());
    return false;
}

bool appendNodeMenuEntryWin(HMENU menu, UINT flags, int choice, const char16_t* text) {
    return AppendMenuW(menu, flags, static_cast<UINT_PTR>(kNodeMenuCommandBase + choice), text) != FALSE;
}

bool appendNodeEditExitEntryWin(HMENU menu, const char16_t* text) {
    return AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kNodeMenuCommandBase + kNodeMenuEndEditingChoice),
                       text) != FALSE;
}

void setPendingNodeMenuIdWin(std::optional<std::string> id) { gPendingNodeMenuId = std::move(id); }
int64_t pendingNodeMenuIndexWin() { return gPendingNodeMenuIndex; }
void setPendingNodeMenuIndexWin(int64_t index) { gPendingNodeMenuIndex = index; }

void showBezierNodeMenuWin(const std::string& id, int64_t index, POINT screenPoint) {
    // Tracking a menu runs a message loop, during which the global may be replaced; this shared
    // pointer keeps the document alive until the function ends.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!layoutWindow() || !doc) return;
    const std::optional<bezierNodeInfo> info = bezierNodeInfoWin(id, *doc, index);
    if (!info) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Stored only once the menu exists and before it is tracked, so the command finds its target.
    // Nothing here clears them if the menu is dismissed; the next menu overwrites them.
    setPendingNodeMenuIdWin(id);
    setPendingNodeMenuIndexWin(index);

    struct Entry {
        int choice;
        const char* key;
        bool enabled;
    };
    // Entries that do not apply are greyed, while the one that adds a handle is left out
    // altogether. On an open path of 5 nodes, node 0 can close the path but not open it, and node
    // 2 the reverse; on a closed path opening is offered at each node.
    std::vector<Entry> entries;
    entries.push_back({0, info->mode == "corner" ? "曲線にする" : "尖らす", true});
    entries.push_back({1, "スムージング", info->usesNodes || info->isInner});
    if (bezierNodeCanAddHandleWin(id, *doc, index)) entries.push_back({2, "ハンドルを追加", true});
    entries.push_back({3, "曲線を閉じる", info->isEnd && !info->closed && info->count >= 3});
    entries.push_back({4, "開く", info->count >= 3 && (info->closed || info->isInner)});
    // At least 3 points are required, so a deletion leaves 2 or more. On a command path the start
    // point, index 0, cannot be deleted.
    entries.push_back({5, "ポイント削除", info->count >= 3 && (info->usesNodes || index > 0)});
    for (const Entry& e : entries) {
        const UINT flags = e.enabled ? MF_STRING : MF_GRAYED;
        withEntryText(e.key, [&](const char16_t* text) { appendNodeMenuEntryWin(menu, flags, e.choice, text); });
    }
    trackAndDestroy(menu, screenPoint);
}

void showBezierEditEndMenuWin(const std::string& id, POINT screenPoint) {
    if (!layoutWindow()) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    setPendingNodeMenuIdWin(id);
    // No node belongs to this menu; with -1 stored, the apply function rejects the node choices 0
    // to 5.
    setPendingNodeMenuIndexWin(-1);
    withEntryText("編集モード終了", [&](const char16_t* text) { appendNodeEditExitEntryWin(menu, text); });
    trackAndDestroy(menu, screenPoint);
}

void applyBezierNodeMenuChoiceWin(int choice) {
    const std::optional<std::string> pending = gPendingNodeMenuId;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!pending || !doc) return;
    const std::string id = *pending;
    const int64_t index = pendingNodeMenuIndexWin();
    // Cleared ahead of the checks, so a second command without a new menu finds no target and does
    // nothing.
    setPendingNodeMenuIdWin(std::nullopt);
    setPendingNodeMenuIndexWin(-1);

    if (choice < 0 || (choice > 5 && choice != kNodeMenuEndEditingChoice)) return;
    if (choice <= 5 && index < 0) return;
    bool usesNodes = false;
    // These choices have one document method for node lists and another for commands. Looking the
    // node up again also stops them if the path or node has gone since the menu opened.
    if (choice == 0 || choice == 1 || choice == 3) {
        const std::optional<bezierNodeInfo> info = bezierNodeInfoWin(id, *doc, index);
        if (!info) return;
        usesNodes = info->usesNodes;
    }
    switch (choice) {
        case 0:
            if (usesNodes)
                doc->setBezierNodeMode(id, index, true);
            else
                doc->makeBezierCommandCorner(id, index);
            break;
        case 1:
            if (usesNodes)
                doc->smoothBezierNode(id, index);
            else
                doc->smoothBezierCommandVertex(id, index);
            break;
        case 2:
            doc->addBezierNodeHandles(id, index);
            break;
        case 3:
            if (usesNodes)
                doc->closeBezierPath(id);
            else
                doc->closeBezierCommandPath(id);
            redrawLayoutAfterEdit(true);
            return;
        case 4:
            doc->openBezierAt(id, index);
            break;
        case 5:
            doc->deleteBezierPoint(id, index);
            break;
        // Only the choice that ends node editing gets here, as the range check above has turned
        // away all other numbers.
        default:
            doc->endPathEditing();
            break;
    }
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
}
