#include "OrvantaWinApp/workspace/ChromeRebuild.h"

#include <algorithm>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/Checked.h"
#include "renderer/GroupBar.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/WinAnnotGlyphAtlas.h"

ChromeTile chromeTileWin(const std::vector<GeomVertexGPU>& geometry, const std::vector<AnnotGlyphVertex>& glyphs,
                         int64_t width, int64_t height) {
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    ChromeTile tile;
    tile.data.plotArea = {0, 0, w, h};
    tile.data.tileSize = {w, h};
    if (gBackend && !geometry.empty()) tile.data.frameGeomBuffer = gBackend->makeBuffer(geometry);
    tile.data.frameGeomVertexCount = tile.data.frameGeomBuffer ? static_cast<int64_t>(geometry.size()) : 0;
    if (gBackend && !glyphs.empty()) tile.labels.glyphBuf = gBackend->makeBuffer(glyphs);
    tile.labels.glyphCount = tile.labels.glyphBuf ? static_cast<int64_t>(glyphs.size()) : 0;
    tile.labels.atlas = gAnnotGlyphAtlas;
    return tile;
}

namespace {

struct ChromeDeferral {
    bool deferred = false;
    bool due[4] = {false, false, false, false};  // by ChromeKind
};

ChromeDeferral& chromeDeferral() {
    static ChromeDeferral deferral;
    return deferral;
}

std::vector<int64_t> groupMemberCounts() {
    std::vector<int64_t> counts;
    counts.reserve(gGroups->size());
    for (const WsGroup& g : *gGroups) counts.push_back(static_cast<int64_t>(g.fileNames.size()));
    return counts;
}

FieldLiveState renameFieldSnapshot() {
    const HWND field = gGroupRenameHwnd;
    return snapshotEditControlWin(field, field != nullptr, "");
}

// Replaces the part `range` of `list` by `part` and moves the range's end.
template <class T>
void splice(std::vector<T>& list, ChromeIndexRange& range, const std::vector<T>& part) {
    const size_t lower = std::min(range.lowerBound, list.size());
    const size_t upper = std::clamp(range.upperBound, lower, list.size());
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(lower), list.begin() + static_cast<std::ptrdiff_t>(upper));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(lower), part.begin(), part.end());
    range = {lower, lower + part.size()};
}

struct GroupBarRedraw {
    std::optional<int64_t> hoveredGroup;
    std::optional<std::vector<int64_t>> visualOrder;
    std::optional<int64_t> dragIndex;
    float dragX = 0;
    bool takeMetrics = false;
};

void redrawGroupBar(const GroupBarRedraw& redraw) {
    if (!gChromeTile->has_value() || !gBackend) {
        buildChrome(false);
        return;
    }
    WorkspaceChrome& chrome = gChrome;
    const GroupBarBuildResult bar = buildGroupBarChrome(
        gAnnotGlyphAtlas.get(), gSystemDpi, chrome.menuH, chrome.panelW, gGroupNames, gActiveGroup,
        groupMemberCounts(), gGroupBarScrollX, false, -1, FieldLiveState{}, redraw.hoveredGroup, redraw.visualOrder,
        redraw.dragIndex, redraw.dragX);
    splice(chrome.geom, chrome.groupBarGeomRange, bar.geom);
    splice(chrome.glyph, chrome.groupBarGlyphRange, bar.glyph);
    splice(chrome.hits, chrome.groupBarHitsRange, bar.hits);
    if (redraw.takeMetrics) {
        chrome.groupBarScrollX = bar.scrollX;
        chrome.groupBarContentW = bar.contentW;
        chrome.groupBarClipW = bar.clipW;
        chrome.groupBarY = bar.groupBarY;
        chrome.groupBarH = bar.groupBarH;
        chrome.groupBarScrollTrackX = bar.scrollTrackX;
        chrome.groupBarScrollTrackW = bar.scrollTrackW;
        chrome.groupBarScrollBarY = bar.scrollBarY;
        chrome.groupBarScrollBarH = bar.scrollBarH;
        chrome.groupBarScrollThumbX = bar.scrollThumbX;
        chrome.groupBarScrollThumbW = bar.scrollThumbW;
        gGroupBarScrollX = bar.scrollX;
    }
    gChromeTile = chromeTileWin(chrome.geom, chrome.glyph, gWsW, gWsH);
}

}  // namespace

bool chromeBuildDeferredWin(ChromeKind kind) {
    ChromeDeferral& d = chromeDeferral();
    if (d.deferred) d.due[static_cast<size_t>(kind)] = true;
    return d.deferred;
}

void deferChromeWin(bool deferred) {
    ChromeDeferral& d = chromeDeferral();
    d.deferred = deferred;
    if (deferred) return;
    const bool workspace = d.due[0], layout = d.due[1], compensation = d.due[2], objects = d.due[3];
    d.due[0] = d.due[1] = d.due[2] = d.due[3] = false;
    if (objects) rebuildAnnotGeom();
    if (workspace) buildChrome(false);
    if (workspace || layout) syncEmbeddedLayoutChildRect();
    if (layout) buildLayoutChromeTile();
    if (compensation) rebuildCompEditorChromeWin();
}

void buildChrome(bool revealActiveGroup) {
    if (chromeBuildDeferredWin(ChromeKind::workspace)) return;
    if (gBackend) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    if (!gBackend || gWsW <= 0 || gWsH <= 0) {
        gChromeTile = std::nullopt;
        return;
    }
    const auto& names = *gSampleNames;
    const auto& checked = *gCheckedSamples;
    const bool allChecked = !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
        return checked.count(n) != 0;
    });
    WorkspaceChrome chrome = buildWorkspaceChrome(
        gWsW, gWsH, gSystemDpi, gAnnotGlyphAtlas.get(), gGroupNames, gActiveGroup, gGateTreeRows, gTreeSelectedRows,
        // The hints ask for a first plot; beside an open one they only clutter
        // the desk, and under the layout shown in the window they would show
        // through where the layout draws nothing of its own.
        !gGraphPanels->empty() || (gLayoutVisible && layoutWindowEmbeddedWin()), checked, groupMemberCounts(), allChecked, gGroupBarScrollX, revealActiveGroup, gPanelW, gSortOrder,
        gSortReverse, gTreeScrollY, gWsUndoLedger->canUndo(), gGroupRenameIndex, renameFieldSnapshot(), std::nullopt,
        gFileListVisible);
    gGroupBarScrollX = chrome.groupBarScrollX;
    gTreeScrollY = chrome.treeScrollY;
    gChrome = std::move(chrome);
    gChromeTile = chromeTileWin(gChrome->geom, gChrome->glyph, gWsW, gWsH);
    if (const HWND toolbar = gWsToolbarHwnd) InvalidateRect(toolbar, nullptr, FALSE);
}

void showRecordedUndoStepWin() {
    buildChrome(false);
    if (const HWND canvas = gWsHwnd; canvas) InvalidateRect(canvas, nullptr, FALSE);
}

void buildLayoutChromeTile(std::string_view file, int64_t line) {
    if (chromeBuildDeferredWin(ChromeKind::layout)) return;
    const size_t slash = file.find_last_of("/\\");
    gLayoutChromeCallSite =
        std::string(slash == std::string_view::npos ? file : file.substr(slash + 1)) + ":" + std::to_string(line);
    if (!gBackend || gSwapW <= 0 || gSwapH <= 0) {
        gLayoutChromeTile = std::nullopt;
        return;
    }
    // A layout window may be drawn before any workspace chrome was built
    // (the self-test); its texts need the atlas all the same.
    if (!gAnnotGlyphAtlas.get()) gAnnotGlyphAtlas = sharedAnnotGlyphAtlas(gBackend);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    LayoutDoc::SelectionInfoLines info;
    if (doc) {
        info = doc->selectionInfoLines();
        if (!info.stroke) info.stroke = "";
        if (!info.fill) info.fill = "";
    } else {
        info = {"", "", ""};
    }
    const LayoutSelUIState sel = layoutToolbarStateFromSelectionWin();
    std::vector<std::string> groupChoices = {"All Samples"};
    for (const WsGroup& g : *gGroups) groupChoices.push_back(g.name);
    std::string sheetLabel = "794x1123";
    if (doc) {
        if (const auto paper = doc->currentLayout().paper) sheetLabel = *paper;
    }
    LayoutChrome chrome = buildLayoutToolbarChrome(
        gSwapW, gSwapH, gSystemDpi, gAnnotGlyphAtlas.get(), gLayoutNames, gCurLayout, gLayoutToolMode, sel,
        groupChoices, gBatchGroupIndex, gBatchOrder, gBatchCount, sheetLabel, gFileListVisible, info.main, info.stroke,
        info.fill);
    gLayoutChrome = std::move(chrome);
    gLayoutChromeTile = chromeTileWin(gLayoutChrome->geom, gLayoutChrome->glyph, gSwapW, gSwapH);
    syncLayoutFieldControls();
}

bool layoutWindowEmbeddedWin() {
    const HWND layout = gLayoutHwnd, canvas = gWsHwnd;
    return gSingleWindowMode && layout && canvas && GetParent(layout) == canvas;
}

void showLayoutWindow() {
    const HWND layout = gLayoutHwnd;
    if (!layout) return;
    gLayoutVisible = true;
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    if (layoutWindowEmbeddedWin()) {
        buildChrome(false);
        syncEmbeddedLayoutChildRect();
        ShowWindow(layout, SW_SHOW);
        SetFocus(layout);
        InvalidateRect(layout, nullptr, TRUE);
        UpdateWindow(layout);
        InvalidateRect(gWsHwnd, nullptr, FALSE);
        return;
    }
    ShowWindow(layout, SW_SHOW);
    SetForegroundWindow(layout);
    InvalidateRect(layout, nullptr, TRUE);
    UpdateWindow(layout);
}

void hideEmbeddedLayoutWin() {
    if (!layoutWindowEmbeddedWin()) return;
    gLayoutVisible = false;
    ShowWindow(gLayoutHwnd, SW_HIDE);
    SetFocus(gWsHwnd);
    buildChrome(false);
    syncLayoutFieldControls();
    InvalidateRect(gWsHwnd, nullptr, FALSE);
}

void toggleLayoutWindowWin() {
    if (gSingleWindowMode && gLayoutVisible) {
        hideEmbeddedLayoutWin();
        return;
    }
    showLayoutWindow();
}

void toggleFileListWin() {
    gFileListVisible = !gFileListVisible;
    buildChrome(false);
    buildLayoutChromeTile();
    syncEmbeddedLayoutChildRect();
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, TRUE);
}

void syncEmbeddedLayoutChildRect() {
    if (!layoutWindowEmbeddedWin()) return;
    const HWND layout = gLayoutHwnd;
    const WorkspaceChrome& chrome = gChrome;
    const auto toInt = [](float v) { return base::clampToInt32(v); };
    const float h = std::max(static_cast<float>(gWsH.get()) - chrome.menuH, 1.0f);
    SetWindowPos(layout, nullptr, toInt(chrome.deskX), toInt(chrome.menuH), toInt(std::max(chrome.deskW, 1.0f)),
                 toInt(h), SWP_NOZORDER);
}

void updateGroupBarScrollOnly() {
    GroupBarRedraw redraw;
    redraw.takeMetrics = true;
    redrawGroupBar(redraw);
}

void updateGroupBarDropHoverOnly() {
    GroupBarRedraw redraw;
    redraw.hoveredGroup = gCrossWinDragHoverGroupIdx.get();
    redrawGroupBar(redraw);
}

void updateGroupBarPillDragOnly(const std::vector<int64_t>& visualOrder) {
    GroupBarRedraw redraw;
    redraw.visualOrder = visualOrder;
    if (gGroupPillDragging) redraw.dragIndex = gGroupPillDragPendingIndex.get();
    redraw.dragX = gGroupPillDragCurrentMouseX - gGroupPillDragGrabOffsetX;
    redrawGroupBar(redraw);
}
