/*
 * Runs the preset panel that floats over the editor, from opening to deletion. Handlers copy the
 * state out of gCompPresetListPanel, change the copy and store it back whole, then ask for a
 * repaint. Hit tests rebuild the panel from the stored state, so they follow its current place and
 * rows. A click is turned into a hit id that selects the action; a press on the title only records
 * an offset, which dragCompPresetListWin then uses until the drag flag is cleared.
 */
#include "OrvantaWinApp/compensation/CompPresetList.h"

#include <algorithm>
#include <string_view>

#include "OrvantaWinApp/workspace/CanvasInput.h"
#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"
#include "renderer/CompPresetListPanel.h"

namespace {

constexpr int kWheelRows = 3;

float dpiScale() { return static_cast<float>(gSystemDpi > 0 ? gSystemDpi : 96) / 96.0f; }

void invalidate(HWND hwnd) {
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Hits and height are the same with and without glyphs, so no atlas is needed.
CompPresetListPanel builtPanel(const CompPresetListPanelState& state) {
    return buildCompPresetListPanel(state, nullptr, gSystemDpi);
}

// The state comes by value, so callers can hand over a copy or move their own in. Rebuilding the
// chrome also brings a changed gCompStatusText to the screen.
void commit(HWND hwnd, CompPresetListPanelState state) {
    gCompPresetListPanel = std::move(state);
    rebuildCompEditorChromeWin();
    invalidate(hwnd);
}

void deleteSelected(HWND hwnd, CompPresetListPanelState& state) {
    std::vector<std::string> keys;
    // Going through the rows rather than the check marks keeps row order and leaves out any
    // checked key that has no row.
    for (const CompMath::CompPresetSummary& row : state.rows)
        if (state.checked.count(row.key)) keys.push_back(row.key);
    if (keys.empty()) return;
    // MessageBoxW disables its owner while it is open, so the top-level window is used to block
    // the whole window and not just a child.
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    const std::string question = AppLocalization::format(
        "選択した %@ 件のプリセットを削除しますか？この操作は取り消せません。", static_cast<int64_t>(keys.size()));
    // Any answer but Yes leaves files, rows and check marks as they are.
    if (confirmYesNoWin(root ? root : hwnd, question) != IDYES) return;
    deleteCheckedCompPresetsWin(state, keys);
    commit(hwnd, state);
}

}  // namespace

float compPresetListWidthWin() { return CompPresetListPanelState::panelWidth * dpiScale(); }

void openCompPresetListWin() {
    std::vector<CompMath::CompPresetSummary> rows = loadCompPresetsWin();
    const std::optional<CompPresetListPanelState>& open = gCompPresetListPanel;
    CompPresetListPanelState state;
    if (!open) {
        const float s = dpiScale(), w = compPresetListWidthWin();
        const auto clientW = static_cast<float>(gCompW.get());
        float x = 8 * s;
        // At 96 dpi the panel is 760 wide: a client width of 1000 puts it at 500 - 380 = 120. At
        // 770 the centre would give 5, which the max below lifts to 8. A window no wider than the
        // panel uses 8 from the start.
        if (static_cast<int64_t>(w) < gCompW.get()) x = clientW / 2 - w / 2;
        state = CompPresetListPanelState::init(std::max(8 * s, x), 60 * s, std::move(rows));
    } else {
        // open refers to the stored state, so the global is replaced only after the last read
        // through it.
        state = *open;
        state.rows = std::move(rows);
        std::set<std::string> kept;
        // Check marks of presets that have vanished are dropped, so they cannot count towards a
        // later deletion.
        for (const CompMath::CompPresetSummary& row : state.rows)
            if (open->checked.count(row.key)) kept.insert(row.key);
        state.checked = std::move(kept);
        // maxFirstRow is asked after the new rows are in place; a list that got shorter would
        // otherwise stay scrolled past its end.
        state.firstRow = std::min(open->firstRow, state.maxFirstRow());
    }
    gCompPresetListPanel = std::move(state);
    rebuildCompEditorChromeWin();
    invalidate(gCompHwnd);
}

void closeCompPresetListWin() {
    gCompPresetListPanel = std::nullopt;
    // Without this a panel reopened later would follow the pointer although nobody pressed its
    // title.
    gCPLDragActive = false;
    invalidate(gCompHwnd);
}

bool compPresetListContainsPointWin(float x, float y) {
    const std::optional<CompPresetListPanelState>& state = gCompPresetListPanel;
    if (!state) return false;
    const float h = builtPanel(*state).height;
    // Left and top edges belong to the panel, right and bottom do not: at x = 120 and width 760,
    // 879 is on it and 880 is off.
    return x >= state->x && x < state->x + compPresetListWidthWin() && y >= state->y && y < state->y + h;
}

std::optional<std::string> compPresetListHitIdWin(float x, float y) {
    const std::optional<CompPresetListPanelState>& state = gCompPresetListPanel;
    if (!state) return std::nullopt;
    // Hits are laid out from the panel's own corner. With the panel at (120, 60), the client point
    // (130, 70) is tested as (10, 10).
    const float px = x - state->x, py = y - state->y;
    for (const UIHit& hit : builtPanel(*state).hits)
        if (hit.contains(px, py)) return hit.id;
    return std::nullopt;
}

bool handleCompPresetListClickWin(HWND hwnd, float x, float y) {
    if (!gCompPresetListPanel->has_value() || !compPresetListContainsPointWin(x, y)) return false;
    const std::optional<std::string> id = compPresetListHitIdWin(x, y);
    // A press on an empty part of the panel is still taken, so that it does not reach the editor
    // underneath.
    if (!id) return true;
    // The first star reaches the optional, the second the state in it. Changes below go to this
    // copy until commit stores it.
    CompPresetListPanelState state = **gCompPresetListPanel;
    if (*id == "close") {
        // Returns at once, because commit at the end would store the copy and open the panel
        // again.
        closeCompPresetListWin();
        return true;
    }
    if (*id == "title") {
        gCPLDragActive = true;
        // The grip point within the panel: a press at (150, 70) on a panel at (120, 60) stores
        // (30, 10), and a move to (200, 100) then places it at (170, 90). Capture keeps the moves
        // coming when the pointer leaves the window.
        gCPLDragOffX = x - state.x;
        gCPLDragOffY = y - state.y;
        SetCapture(hwnd);
        gMouseCaptured = true;
        return true;
    }
    if (*id == "deleteSelected") {
        deleteSelected(hwnd, state);
        return true;
    }
    if (*id == "selectAll") {
        state.checked.clear();
        for (const CompMath::CompPresetSummary& row : state.rows) state.checked.insert(row.key);
        // The status reports an earlier deletion and no longer fits once the selection changes.
        state.status.clear();
    } else if (*id == "clear") {
        state.checked.clear();
        state.status.clear();
    } else if (id->starts_with("row:")) {
        // The text after the four characters of "row:" is an index into all rows, so firstRow is
        // not added. Text that is no number, or an index out of range, changes nothing.
        const std::optional<int64_t> i = hitIdNumberWin(std::string_view(*id).substr(4));
        if (i && *i >= 0 && *i < static_cast<int64_t>(state.rows.size())) {
            const std::string& key = state.rows[static_cast<size_t>(*i)].key;
            if (!state.checked.erase(key)) state.checked.insert(key);
            state.status.clear();
        }
    }
    // Ids without a branch of their own also end here and store the state unchanged.
    commit(hwnd, std::move(state));
    return true;
}

void deleteCheckedCompPresetsWin(CompPresetListPanelState& state, const std::vector<std::string>& keys) {
    // The number reported is what this call returns, not the number of keys. The rows are then
    // loaded afresh, so the list shows what the store really holds.
    const int64_t removed = deleteCompPresetFilesWin(keys);
    state.rows = loadCompPresetsWin();
    // Only the passed state and the status text change here; the caller has to store the state and
    // repaint.
    state.checked.clear();
    state.firstRow = 0;
    state.status = AppLocalization::format("%@ 件のプリセットを削除しました。", removed);
    gCompStatusText = state.status;
}

void dragCompPresetListWin(HWND hwnd, float x, float y) {
    const std::optional<CompPresetListPanelState>& open = gCompPresetListPanel;
    if (!gCPLDragActive || !open) return;
    CompPresetListPanelState state = *open;
    state.x = x - gCPLDragOffX;
    state.y = y - gCPLDragOffY;
    // Moving changes neither rows nor status text, so a repaint is enough and the chrome is not
    // rebuilt.
    gCompPresetListPanel = std::move(state);
    invalidate(hwnd);
}

bool scrollCompPresetListWin(HWND hwnd, float x, float y, int wheelDelta) {
    const std::optional<CompPresetListPanelState>& open = gCompPresetListPanel;
    if (!open || !compPresetListContainsPointWin(x, y) ||
        static_cast<int64_t>(open->rows.size()) <= CompPresetListPanelState::visibleRows)
        return false;
    CompPresetListPanelState state = *open;
    // Only the sign of the delta counts, so 120 and 240 both move by three rows. Turning up from
    // row 2 gives -1, which is set to 0 below; turning down stops at maxFirstRow.
    const int64_t step = wheelDelta >= 1 ? -kWheelRows : kWheelRows;
    state.firstRow = std::min(state.firstRow + step, state.maxFirstRow());
    if (state.firstRow < 1) state.firstRow = 0;
    gCompPresetListPanel = std::move(state);
    invalidate(hwnd);
    return true;
}

int confirmYesNoWin(HWND owner, const std::string& text) {
    const std::u16string body = base::utf8ToUtf16(text);
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("確認"));
    // Blocks until a button is pressed. The two converted strings are locals that live through the
    // call, as c_str requires.
    return MessageBoxW(owner, body.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO);
}

// Only stores the state; a caller that wants to see it must rebuild and repaint.
void setCompPresetListPanelWin(CompPresetListPanelState state) { gCompPresetListPanel = std::move(state); }

// With a null handle the repaint helpers of the editor do nothing.
void setCompHwndWin(HWND hwnd) { gCompHwnd = hwnd; }
// The client width that openCompPresetListWin centres the panel in.
void setCompWWin(int64_t w) { gCompW = w; }
void setCompHWin(int64_t h) { gCompH = h; }
int64_t compWWin() { return gCompW; }
