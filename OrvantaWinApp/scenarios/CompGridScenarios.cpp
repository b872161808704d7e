// The compensation editor's grid under channel filters, scrolling, window
// sizes and the dot-size slider; its reference file and population popups.

#include "OrvantaWinApp/scenarios/CompGridScenarios.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompEditorTiles.h"
#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

// Drives the compensation editor through channel filters, scrolling, window sizes, a slider drag
// and the two popup menus, and reports what its shared state holds after each step. The scenarios
// write scroll offsets and sizes straight into the editor's globals, so they must also request the
// rebuilds themselves, chrome before cell plots. Laid-out cells are read from gCompLayout and
// finished plots from gCompCellCache. Each scenario opens the editor on fresh fixtures before
// touching any of this.
constexpr int64_t kDumpW = 1000;
constexpr int64_t kDumpH = 720;
// What a planted cell tile carries, so that a rebuilt one shows.
constexpr int64_t kPlantedTileMarker = 424242;

// std::unique removes only equal neighbours, so the sort has to come first: {2, 0, 2, 1} becomes
// {0, 1, 2}.
std::vector<int64_t> distinctSorted(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// One entry per row, however many cells share it. Blank cells count too unless the caller filtered
// them out.
std::vector<int64_t> cellRows(const std::vector<CompCellRect>& cells) {
    std::vector<int64_t> rows;
    for (const CompCellRect& c : cells) rows.push_back(c.rowMi);
    return distinctSorted(std::move(rows));
}

std::vector<int64_t> cellCols(const std::vector<CompCellRect>& cells) {
    std::vector<int64_t> cols;
    for (const CompCellRect& c : cells) cols.push_back(c.colMi);
    return distinctSorted(std::move(cols));
}

// The spillover indices of the channels the grid shows, in channel order.
std::vector<int64_t> shownChannels() {
    std::vector<int64_t> shown;
    // Hidden channels are stored by the same index that cells carry as rowMi and colMi, so this
    // list can be compared directly with cellRows and cellCols.
    for (const CompMath::ChannelPair& p : gCompFluor.get())
        if (!gCompHiddenMi->count(p.mi)) shown.push_back(p.mi);
    return shown;
}

// "(x: 1.0, y: 2.0, w: 3.0, h: 4.0)"
std::string rectText(const CompRect& r) {
    return "(x: " + scenarioValue(double{r.x}) + ", y: " + scenarioValue(double{r.y}) +
           ", w: " + scenarioValue(double{r.w}) + ", h: " + scenarioValue(double{r.h}) + ")";
}

// The editor's chrome, then every cell plot, from the current state.
void rebuildCompEditor() {
    rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
}

// Only stores the size. The layout does not follow until the chrome is rebuilt.
void setCompSize(int64_t width, int64_t height) {
    gCompW = width;
    gCompH = height;
}

// A cell is missing when the cache has no entry under its row and column key; what an existing
// tile contains is not looked at.
int64_t cellsWithoutTile(const std::vector<CompCellRect>& cells) {
    int64_t missing = 0;
    for (const CompCellRect& c : cells) missing += gCompCellCache->count(compCellKey(c.rowMi, c.colMi)) ? 0 : 1;
    return missing;
}

// Pixels of rows [y0, y1) whose colour differs between the two images.
int64_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int64_t width, int64_t y0,
                        int64_t y1) {
    int64_t count = 0;
    // Raising a negative start to 0 keeps the byte index from going negative before its cast to an
    // unsigned type. An empty or inverted band counts 0.
    for (int64_t y = std::max<int64_t>(y0, 0); y < y1; ++y)
        for (int64_t x = 0; x < width; ++x) {
            // Four bytes per pixel: at a width of 1000, pixel 2 of row 1 starts at byte (1000 + 2)
            // * 4 = 4008.
            const size_t at = static_cast<size_t>((y * width + x) * 4);
            // A band that reaches past either image ends the count with what was found so far,
            // instead of reading beyond the buffer.
            if (at + 3 > a.size() || at + 3 > b.size()) return count;
            if (a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2]) ++count;
        }
    return count;
}

// The clip proof of the filter scenario: the paint list rendered with its
// clips and without; the head and footer bands must differ where cells
// scrolled under them.
void reportClipProof() {
    const std::string p = "UITEST ASSERT comp_filter_toggle: ";
    const std::optional<CompPaintTiles> tiles = buildCompPaintTilesWin();
    if (!tiles || tiles->tiles.empty() || !gBackend) {
        printScenarioLineWin("UITEST FAIL comp_filter_toggle: (4)render失敗");
        return;
    }
    const Float4 clear(0.9137f, 0.9294f, 0.9451f, 1.0f);
    // Both renders use the same tiles, size and clear colour, so the clips are the only possible
    // source of a difference.
    const auto clipped =
        gBackend->renderTilesToRGBA(tiles->tiles, gUIGlyphAtlas.get(), kDumpW, kDumpH, clear, tiles->clips);
    const auto unclipped = gBackend->renderTilesToRGBA(tiles->tiles, gUIGlyphAtlas.get(), kDumpW, kDumpH, clear);
    if (!clipped || !unclipped) {
        printScenarioLineWin("UITEST FAIL comp_filter_toggle: (4)render失敗");
        return;
    }
    const CompEditorLayout& layout = gCompLayout;
    const int64_t hdrEnd = truncateToInt32Win(layout.gridOriginY);
    const int64_t ftrTop = truncateToInt32Win(layout.footerY);
    // The header band ends where the grid begins, and the footer band runs from the footer's top
    // to the bottom of the image. Pixels that differ there are content the clips cut away. The
    // counts are printed, not enforced.
    const int64_t headerDiff = differingPixels(*clipped, *unclipped, kDumpW, 0, hdrEnd);
    const int64_t footerDiff = differingPixels(*clipped, *unclipped, kDumpW, ftrTop, kDumpH);
    printScenarioLineWin(p + "(4)scrollY=60 headerDiff=" + scenarioValue(headerDiff) +
                         " footerDiff=" + scenarioValue(footerDiff) +
                         " (>0=クリップがはみ出しを実際に除去した証拠) hdrEnd=" + scenarioValue(hdrEnd) +
                         " ftrTop=" + scenarioValue(ftrTop) + " cellClip=" + rectText(layout.cellClip) +
                         " rowHeadClip=" + rectText(layout.rowHeadClip) + " colHeadClip=" + rectText(layout.colHeadClip));
}

// At each window size the grid scrolls down until its last row shows.
void reportLastRowReached(int64_t width, int64_t height) {
    setCompSize(width, height);
    gCompScrollX = 0;
    gCompScrollY = 0;
    rebuildCompEditor();
    const std::vector<CompCellRect> start = visibleCompCellsWin();
    const std::vector<int64_t> shown = shownChannels();
    const int64_t n = static_cast<int64_t>(shown.size());
    // Far beyond the grid at each tested size, so that clamping yields the largest offset allowed
    // without this code having to work it out.
    gCompScrollY = 1'000'000'000;
    clampCompScrollWin();
    // The visible cells come from gCompLayout, so the chrome is rebuilt for the clamped offset
    // before they are read.
    rebuildCompEditorChromeWin();
    refreshResizedCompCellPlotsWin();
    const std::vector<int64_t> rowsEnd = cellRows(visibleCompCellsWin());
    // The emptiness test must stay first, as back() on an empty vector is undefined.
    const bool reached = !shown.empty() && std::count(rowsEnd.begin(), rowsEnd.end(), shown.back()) > 0;
    printScenarioLineWin("UITEST ASSERT comp_filter_toggle: (5)win=" + std::to_string(width) + "x" +
                         std::to_string(height) + " 論理=" + std::to_string(n) + "x" + std::to_string(n) +
                         " 初期表示rows=" + scenarioList(cellRows(start)) + " cols=" + scenarioList(cellCols(start)) +
                         " 最下段までスクロール後rows=" + scenarioList(rowsEnd) + " 最終行に到達=" +
                         scenarioValue(reached) + " (expect 論理は正方・最終行に到達=true)");
}

std::optional<HWND> fieldWindow(int64_t id) {
    // An id registered with a null handle is treated like an id that is not there.
    const auto it = gFieldHwnds->find(id);
    if (it == gFieldHwnds->end() || !it->second) return std::nullopt;
    return it->second;
}

// A tile that no build of the editor makes.
PlotGPUData plantedTile() {
    PlotGPUData tile;
    tile.pointCount = kPlantedTileMarker;
    return tile;
}

// A tile that was dropped from the cache also gives false, so false means replaced or gone. The
// lookup uses find, since indexing the map would insert an entry and alter what is being tested.
bool carriesPlantedTile(const std::string& key) {
    const auto it = gCompCellCache->find(key);
    return it != gCompCellCache->end() && it->second.pointCount == kPlantedTileMarker;
}

}  // namespace

// Returns copies, so a caller can keep them across a rebuild that replaces the cells in
// gCompLayout.
std::vector<CompCellRect> visibleCompCellsWin() {
    std::vector<CompCellRect> cells;
    for (const CompCellRect& c : gCompLayout->cells)
        if (!c.isBlank) cells.push_back(c);
    return cells;
}

void printCompFilterStateWin(std::string_view label) {
    const std::vector<int64_t> hidden(gCompHiddenMi->begin(), gCompHiddenMi->end());
    // Taken from the raw layout with blank cells included, so a hidden channel shows up here even
    // if only a blank cell still carries it.
    const std::vector<CompCellRect>& cells = gCompLayout->cells;
    printScenarioLineWin("UITEST ASSERT comp_filter_toggle: " + std::string(label) + " hidden=" + scenarioList(hidden) +
                         " visible=" + scenarioList(shownChannels()) + " cellRows=" + scenarioList(cellRows(cells)) +
                         " cellCols=" + scenarioList(cellCols(cells)));
}

// Hides and restores one channel, then checks in turn the scroll limits, the clipping, access to
// the last row, the filling in of missing plots and the parentage of the input field. The printed
// numbers (1) to (7) name these steps. Every step sets the size or scroll it depends on, so keep
// those resets when moving one.
void scenarioCompFilterToggleWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_filter_toggle: ";
    openCompEditorWin(run);
    if (!gCompDataLoaded) failAndExitWin("UITEST FAIL comp_filter_toggle: gCompDataLoaded=false");
    setCompSize(kDumpW, kDumpH);
    rebuildCompEditor();
    printCompFilterStateWin("(1)before");

    const std::vector<int64_t> shown = shownChannels();
    if (shown.empty()) failAndExitWin("UITEST FAIL comp_filter_toggle: no visible channel");
    const int64_t mi = shown.front();
    // Cleared right before the toggle, so that a true value afterwards comes from the toggle.
    gWsDirty = false;
    toggleCompChannelHiddenWin(mi);
    printScenarioLineWin(p + "(1b)WS-8 gWsDirty after toggle=" + scenarioValue(gWsDirty.get()) + " (expect true)");
    if (!gWsDirty) failAndExitWin("UITEST FAIL comp_filter_toggle: (1b) チャンネル非表示切替後もgWsDirty=falseのまま(WS-8)");
    printCompFilterStateWin("(2)after hide mi=" + std::to_string(mi) + " (expect cellRows/cellCols とも " +
                            std::to_string(mi) + " を含まない)");
    dumpCompEditorRGBAWin(run.outDir, "01_filtered", kDumpW, kDumpH);
    // Toggling the same channel again undoes the filter; the printed state should equal step (1).
    toggleCompChannelHiddenWin(mi);
    printCompFilterStateWin("(3)restored (expect (1)と同一)");

    // Both offsets are forced high before a channel is hidden, so the toggle has to pull them back
    // within the smaller grid. The results are read before the second toggle, because that changes
    // the grid again.
    gCompScrollY = 3000;
    gCompScrollX = 3000;
    toggleCompChannelHiddenWin(mi);
    const double clampedX = gCompScrollX, clampedY = gCompScrollY;
    toggleCompChannelHiddenWin(mi);
    printScenarioLineWin(p + "(3b)scroll強制3000→filter後 x=" + scenarioValue(clampedX) + " y=" +
                         scenarioValue(clampedY) + " cellClip=" + rectText(gCompLayout->cellClip) + " gridTotal=(" +
                         scenarioValue(double{gCompLastGridW}) + "," + scenarioValue(double{gCompLastGridH}) +
                         ") (expect 上限以下へクランプ)");

    gCompScrollX = 0;
    gCompScrollY = 0;
    rebuildCompEditor();
    setCompSize(kDumpW, kDumpH);
    // Scrolling moves the first cells up under the header, which gives the clips something to cut
    // there.
    gCompScrollY = 60;
    rebuildCompEditor();
    reportClipProof();
    dumpCompEditorRGBAWin(run.outDir, "02_scrolled", kDumpW, kDumpH);
    gCompScrollY = 0;
    rebuildCompEditor();

    // The two lower windows leave less room for rows, so showing the last one depends more on the
    // scroll limit being right.
    reportLastRowReached(1000, 720);
    reportLastRowReached(1000, 400);
    reportLastRowReached(1400, 380);

    setCompSize(kDumpW, kDumpH);
    rebuildCompEditor();
    gCompScrollY = 200;
    clampCompScrollWin();
    // Only the chrome is rebuilt after the scroll, so cells that have just come into view may not
    // have a plot yet. The first count records those, and refreshResizedCompCellPlotsWin is
    // expected to bring it down to 0.
    rebuildCompEditorChromeWin();
    const std::vector<CompCellRect> visible = visibleCompCellsWin();
    const int64_t before = cellsWithoutTile(visible);
    refreshResizedCompCellPlotsWin();
    const int64_t after = cellsWithoutTile(visibleCompCellsWin());
    printScenarioLineWin(p + "(6)scrollY=200 タイル欠落 before=" + scenarioValue(before) + " after=" +
                         scenarioValue(after) + " 可視セル=" + std::to_string(visible.size()) + " (expect after=0)");

    gCompScrollY = 0;
    rebuildCompEditor();
    const std::optional<HWND> h = fieldWindow(kCompHFieldId);
    const std::optional<HWND> zoom = fieldWindow(ID_FLD_ZOOM);
    // The zoom field may be absent, which counts as separate; the compensation field itself has to
    // exist.
    const bool separate = h && (!zoom || *h != *zoom);
    const bool parentIsComp = h && GetParent(*h) == gCompHwnd.get();
    printScenarioLineWin(p + "(7)compH欄=" + (h ? "生成済" : "nil") + " zoom欄と別HWND=" + scenarioValue(separate) +
                         " 親がComp窓=" + scenarioValue(parentIsComp) + " ids=(H:" + std::to_string(kCompHFieldId) +
                         ",V:" + std::to_string(kCompVFieldId) + ",RED:" + std::to_string(kCompDotScaleFieldId) +
                         ") vs (ZOOM:" + std::to_string(ID_FLD_ZOOM) + ",PRINT:" + std::to_string(ID_FLD_ZOOM + 1) +
                         ") (expect 別HWND=true 親がComp窓=true)");
}

// During a drag of the dot-size slider only the selected cell should be redrawn, and the others on
// release. Marker tiles are planted in the cache for a selected and an unselected cell: a marker
// that is still there means the cell was not rebuilt. The outcomes are printed rather than
// enforced.
void scenarioCompRedscaleDeferWin(const ScenarioRun& run) {
    openCompEditorWin(run);
    if (!gCompDataLoaded) failAndExitWin("UITEST FAIL: gCompDataLoaded=false after openCompEditor");
    // The pointers taken below refer to this local copy, so they stay valid through the rebuilds.
    const std::vector<CompCellRect> cells = visibleCompCellsWin();
    const CompCellRect* a = cells.empty() ? nullptr : &cells.front();
    const CompCellRect* b = nullptr;
    // Takes the first cell that differs from the selected one in row or column, which is what
    // gives it another place in the matrix.
    for (const CompCellRect& c : cells)
        if (!b && a && (c.rowMi != a->rowMi || c.colMi != a->colMi)) b = &c;
    if (!a || !b) failAndExitWin("UITEST FAIL: need 2 distinct non-blank comp cells");

    gCompSelectedCell = CompCellRef{a->rowMi, a->rowCi, a->colMi, a->colCi};
    rebuildCompEditorChromeWin();
    const double red0 = gCompRedScale;
    const std::string keyA = compCellKey(a->rowMi, a->colMi), keyB = compCellKey(b->rowMi, b->colMi);
    // Planted after the chrome rebuild and just before the drag, so a marker that disappears does
    // so because of the drag.
    gCompCellCache.get()[keyA] = plantedTile();
    gCompCellCache.get()[keyB] = plantedTile();

    // Puts the footer into its dragging state directly, without a mouse press; the call below then
    // acts on this slider.
    gCompFooterSliderDrag = 'r';
    const CompRect& track = gCompLayout->redScaleTrack;
    // 85 percent along the track: with x 200 and width 100 that is 285. If the scale already stood
    // there, redScaleChanged would print false.
    dragCompFooterSliderWin(track.x + track.w * 0.85f);
    const bool selectedRebuilt = !carriesPlantedTile(keyA);
    const bool otherUntouched = carriesPlantedTile(keyB);
    const bool redScaleChanged = gCompRedScale != red0;
    printScenarioLineWin("UITEST ASSERT comp_redscale_defer: ドラッグ中 selectedRebuilt=" +
                         scenarioValue(selectedRebuilt) + " (expect true=選択セルはリアルタイム更新) otherUntouched=" +
                         scenarioValue(otherUntouched) +
                         " (expect true=非選択セルはドラッグ中未更新=全セル再構築していない証拠) redScaleChanged=" +
                         scenarioValue(redScaleChanged) + " (expect true)");
    dumpCompEditorRGBAWin(run.outDir, "01_dragging", kDumpW, kDumpH);
    endCompFooterSliderDragWin();

    // The selected cell was already checked during the drag, so only the other one is of interest
    // after the release.
    const bool otherRebuilt = !carriesPlantedTile(keyB);
    const bool sliderDragCleared = !gCompFooterSliderDrag->has_value();
    printScenarioLineWin("UITEST ASSERT comp_redscale_defer: 離した後 otherRebuilt=" + scenarioValue(otherRebuilt) +
                         " (expect true=マウスを離すと全セルへ反映) sliderDragCleared=" +
                         scenarioValue(sliderDragCleared) + " (expect true)");
    dumpCompEditorRGBAWin(run.outDir, "02_after_release", kDumpW, kDumpH);
}

// Chooses files and populations by sending the menus' command ids, without opening a menu. The
// order matters: the gate is added to the first sample, the second is chosen to see the population
// reset, and then the first again so that its gate is listed. Each mismatch ends the run, since
// later steps build on it.
void scenarioCompFilePopSelectorWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_file_pop_selector: ";
    const std::vector<std::string> names = openCompEditorWin(run);
    pumpMessagesForWin(0.3);
    // A copy, so the command ids worked out below all refer to one fixed order.
    const std::vector<std::string> order = gCompFileOrderSnapshot;
    printScenarioLineWin(p + "(1)fileOrderSnapshot=" + scenarioList(order) + " (expect 3 items = A,B,C)");
    // Compared as sets: the same files must be listed, in whatever order.
    if (order.size() != 3 || names.size() != 3 ||
        std::set<std::string>(order.begin(), order.end()) != std::set<std::string>(names.begin(), names.end()))
        failAndExitWin("UITEST FAIL: comp_file_pop_selector (1) file order snapshot mismatch");
    const auto commandOf = [&order](const std::string& sample) {
        // The id is the first menu id plus the file's position: with the order {B, A, C}, A gets
        // the first id plus 1. An unknown name would land one past the last entry.
        return kCompFileMenuFirstId + static_cast<UINT>(std::find(order.begin(), order.end(), sample) - order.begin());
    };

    // The returned gate id is kept, because step (4) compares the chosen population with it.
    const std::string gid = addRectGateWin(names[0], 1, 2, false, 1000, 200000, 1000, 50000, std::nullopt,
                                           std::string("PopSelGate"), true, true, true);
    handleCompFileMenuCommandWin(commandOf(names[1]));
    pumpMessagesForWin(0.3);
    printScenarioLineWin(p + "(2)ファイル切替後 gCompFileId=" + gCompFileId.get() + " (expect " + names[1] +
                         ") gCompPopId=" + optionalTextWin(gCompPopId) + " (expect nil)");
    if (gCompFileId.get() != names[1] || gCompPopId->has_value())
        failAndExitWin("UITEST FAIL: comp_file_pop_selector (2) file switch mismatch");

    handleCompFileMenuCommandWin(commandOf(names[0]));
    pumpMessagesForWin(0.3);
    const std::vector<std::string> labels = compPopulationMenuLabelsWin();
    printScenarioLineWin(p + "(3)popMenuLabels=" + scenarioList(labels) + " (expect [ungated（全細胞）, PopSelGate])");
    // The comparison covers order as well: the entry for all cells has to come first, since the
    // next steps address entries by position.
    if (labels != std::vector<std::string>{"ungated（全細胞）", "PopSelGate"})
        failAndExitWin("UITEST FAIL: comp_file_pop_selector (3) pop labels mismatch");

    // Position 0 stands for all cells, so position 1 is the gate added above.
    handleCompPopulationMenuCommandWin(kCompPopMenuFirstId + 1);
    printScenarioLineWin(p + "(4)popId=" + optionalTextWin(gCompPopId) + " (expect " + gid + ") popCount=" +
                         std::to_string(gCompPop->size()));
    if (gCompPopId.get() != gid) failAndExitWin("UITEST FAIL: comp_file_pop_selector (4) popId not applied");
    dumpCompEditorRGBAWin(run.outDir, "01_pop_selected", kDumpW, kDumpH);

    // The first entry must clear the population id altogether, not set it to some id of its own.
    handleCompPopulationMenuCommandWin(kCompPopMenuFirstId);
    printScenarioLineWin(p + "(5)ungatedへ戻す popId=" + optionalTextWin(gCompPopId) + " (expect nil)");
    if (gCompPopId->has_value()) failAndExitWin("UITEST FAIL: comp_file_pop_selector (5) did not revert to ungated");
}
