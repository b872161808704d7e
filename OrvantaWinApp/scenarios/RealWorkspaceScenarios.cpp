// Workspaces loaded from files named on the command line or written by the
// scenario, with background results travelling the real way (worker,
// private message, message loop): six jobs of a fresh document, the gate
// tree and tiles of a loaded workspace, one named layout drawn and fitted
// into a large image, a batch layout made from a named template, sample
// folders found and saved, and samples of two folders kept across a save.

#include "OrvantaWinApp/scenarios/RealWorkspaceScenarios.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"
#include "OrvantaWinApp/import/Ocr.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/BatchLayouts.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/plot/LayoutPlotItemTile.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"

namespace {

// The big dump's size in pixels. fitItemsIntoBigDump scales the page to it and the callers dump at
// the same size; if the two differed, the items would be cut off or leave a gap.
constexpr int64_t kBigDumpW = 2600;
constexpr int64_t kBigDumpH = 1800;

std::string fixed3(double v) { return base::formatFixed(v, 3); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A copy of the current page's items, so a caller can keep walking the list while rendering and
// tile rebuilds go on. Without a document it is empty, and the waits over an empty list hold at
// once.
std::vector<PlotItem> currentItems() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? doc->currentLayout().itemsList().toVector() : std::vector<PlotItem>{};
}

std::vector<std::string> layoutNames() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? layoutNamesWin(doc->layouts().toVector()) : std::vector<std::string>{};
}

// An exact, case-sensitive comparison; when two layouts share a name, the first is taken. The
// index is into layouts(), in the form switchActiveLayoutWin takes.
std::optional<int64_t> layoutIndexNamed(const std::string& name) {
    const std::vector<std::string> names = layoutNames();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return static_cast<int64_t>(it - names.begin());
}

// The items that have a placed tile in gLayoutTiles.
int64_t itemsWithTile(const std::vector<PlotItem>& items) {
    // The break counts an item once even if it has several tiles, so the result runs from 0 to
    // items.size() and can be printed as a share of it. An item or tile without an id never
    // matches.
    int64_t n = 0;
    for (const PlotItem& item : items)
        for (const LayoutTile& tile : gLayoutTiles.get())
            if (tile.id && item.id && *tile.id == *item.id) {
                ++n;
                break;
            }
    return n;
}

// The name of a dump or file the command line gave, kept inside outDir.
std::string plainNameOrFail(const ScenarioRun& run, const std::string& scenario, const std::string& name) {
    if (!scenarioFileFromArgumentWin(run.outDir, name))
        failAndExitWin("UITEST FAIL " + scenario + ": 出力名は出力フォルダ内のファイル名であること: " + name);
    return name;
}

// The tree lists its rows at once and the worker brings the counts: a gate
// row has its share of the parent only once that result has been applied.
bool gateTreeCounted() {
    // A sample row passes without a share, as it has no parent. An empty list passes as well, so a
    // caller that waits for rows has to check their number beside this.
    const std::vector<GateTreeRow>& rows = gGateTreeRows;
    return std::all_of(rows.begin(), rows.end(), [](const GateTreeRow& r) { return r.isSample() || r.pctParent; });
}

struct LayoutFit {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double fit = 1;
};

}  // namespace

// Unset fields stay visible in the line: a missing channel prints as -1, a missing graph type as ?
// and a missing population as nil.
std::string plotItemSummaryWin(const PlotItem& item) {
    return "xChan=" + std::to_string(item.xChan.value_or(-1)) + " yChan=" + std::to_string(item.yChan.value_or(-1)) +
           " graphType=" + item.graphType.value_or("?") + " popId=" + item.popId.value_or("nil");
}

// While an instance lives, headless mode is off and results come by way of the worker and the
// message loop, so code under it has to pump before it reads them. The destructor sets the flag to
// true and does not bring back an earlier value, so instances must not be nested: the inner one's
// end would switch the outer one's mode as well.
AsyncPublicationWin::AsyncPublicationWin() { gHeadlessMode = false; }
AsyncPublicationWin::~AsyncPublicationWin() { gHeadlessMode = true; }

// Starts a render for each item and pumps until each item's id has an entry in gItemPlotCache, or
// until the limit of 60 runs out and held comes back false. Entries already there count at once,
// so a caller that wants a real second render has to clear the cache first.
PumpWait renderAllItemsAndWaitWin(const std::vector<PlotItem>& items) {
    for (const PlotItem& item : items) renderLayoutTileWinAsync(item);
    return pumpUntilWin(
        [&items] {
            const docfield::ItemPlots& cache = gItemPlotCache;
            return std::all_of(items.begin(), items.end(),
                               [&cache](const PlotItem& item) { return cache.count(item.id.value_or("")) > 0; });
        },
        60);
}

PumpWait forceRenderItemsAndReportWin(const std::string& name, const std::vector<PlotItem>& items) {
    // The three sets of timings add up over time, so they are reset here for the report to cover
    // this pass alone.
    resetTileStageTimings();
    FCSParser::resetTimings();
    NativeFcsStore::resetTimings();
    const auto start = std::chrono::steady_clock::now();
    const PumpWait wait = renderAllItemsAndWaitWin(items);
    printItemRenderPerfWin(name, secondsSince(start), items);
    return wait;
}

// Reads counters that keep adding up, so its figures belong to one pass only if they were reset
// before it. The stage times are summed over the workers: four of them busy for 1 s each make 4 s,
// with perhaps 1 s elapsed.
void printItemRenderPerfWin(const std::string& name, double elapsed, const std::vector<PlotItem>& items) {
    const std::string p = "UITEST PERF ridu_dump_layout_by_name[" + name + "]: ";
    const TileStageTimings stages = tileStageTimings();
    const FCSParser::Timings reader = FCSParser::timings();
    const NativeFcsStore::Timings store = NativeFcsStore::timings();
    const size_t parallel = gLayoutPlotRenderQueue ? gLayoutPlotRenderQueue->maxConcurrent() : 0;
    printScenarioLineWin(p + "全" + std::to_string(items.size()) + "item強制描画 elapsed=" + fixed3(elapsed) +
                         "s (参考: 別マシンでの実測は約0.5s)");
    printScenarioLineWin(p + "段階別累積(並列度=" + std::to_string(parallel) +
                         "につき実測elapsedより大きくなりうる) fcsReadParse=" + fixed3(stages.fcsReadParse) +
                         "s (diskIO=" + fixed3(stages.diskIO) + "s parseOnly=" + fixed3(stages.parseOnly) +
                         "s) payloadBuild=" + fixed3(stages.payloadBuild) + "s labels=" + fixed3(stages.labels) + "s");
    printScenarioLineWin(p + "populate(FCS再読込+解析+補償)=" + fixed3(store.populateSeconds) + "s / " +
                         std::to_string(store.populateCount) + "回 — 内訳 textParse=" +
                         fixed3(reader.textParseSeconds) + "s dataRead=" + fixed3(reader.dataReadSeconds) +
                         "s tail=" + fixed3(reader.tailSeconds) + "s");
}

namespace {

// The items' bounding box fitted into the big dump below the layout toolbar.
LayoutFit fitItemsIntoBigDump(const std::vector<PlotItem>& items) {
    LayoutFit f;
    if (!items.empty()) {
        // Extremes that the first item replaces on all four sides. With no items the box stays at
        // 0 and the divisions below fall back on 1.
        f.minX = f.minY = 1e300;
        f.maxX = f.maxY = -1e300;
    }
    for (const PlotItem& item : items) {
        const double x = item.x.value_or(0), y = item.y.value_or(0);
        f.minX = std::min(f.minX, x);
        f.minY = std::min(f.minY, y);
        // An item without a width counts as reaching the sheet's edge, measured from 0 and not
        // from the item's x; a missing height is handled likewise.
        f.maxX = std::max(f.maxX, item.w ? x + *item.w : double{gSheetW});
        f.maxY = std::max(f.maxY, item.h ? y + *item.h : double{gSheetH});
    }
    // The swap size is set before the chrome tile is built, and the toolbar height is read from
    // that tile, so contentTop belongs to the big dump and not to the window's former size.
    gSwapW = kBigDumpW;
    gSwapH = kBigDumpH;
    buildLayoutChromeTile();
    const double toolbar = gLayoutChrome->contentTop;
    // The smaller ratio wins so that both directions fit, and the floor of 1 keeps an empty box
    // from dividing by zero. With a box from (100, 50) to (1100, 850) and a toolbar of 100, the
    // ratios are 2600 / 1000 = 2.6 and 1700 / 800 = 2.125, so fit is 2.125.
    f.fit = std::min(kBigDumpW / std::max(1.0, f.maxX - f.minX), (kBigDumpH - toolbar) / std::max(1.0, f.maxY - f.minY));
    gLayoutFit = static_cast<float>(f.fit);
    // A sheet point lands at its position times fit plus the offset, so the box's corner comes to
    // the left edge just below the toolbar. In the example the offsets are -212.5 and -6.25, which
    // puts (100, 50) at (0, 100).
    gLayoutOffX = static_cast<float>(-f.minX * f.fit);
    gLayoutOffY = static_cast<float>(toolbar - f.minY * f.fit);
    // Comes after the fit and the offsets are stored, since the tiles are placed by them.
    rebuildLayoutTilesFromDoc(true);
    return f;
}

void loadRealWorkspace(const std::string& path, const std::string& fcsFolder) {
    loadWorkspaceIntoShell(path, fcsFolder, -1);
}

// The words of a run over one named page of a workspace: the workspace, its
// FCS folder, the page's name and the dump's name (kept inside outDir).
struct NamedLayoutWords {
    std::string path;
    std::string fcsFolder;
    std::string layoutName;
    std::string outLabel;
};

// Nothing, after the skip line, when a word is missing.
std::optional<NamedLayoutWords> namedLayoutWords(const ScenarioRun& run, const std::string& scenario,
                                                 const std::string& skipLine) {
    const std::optional<std::string> path = run.further(0), folder = run.further(1), name = run.further(2),
                                     label = run.further(3);
    if (!path || !folder || !name || !label) {
        printScenarioLineWin(skipLine);
        return std::nullopt;
    }
    return NamedLayoutWords{*path, *folder, *name, plainNameOrFail(run, scenario, *label)};
}

// Loads the workspace, waits for its gate tree and finds the first page of
// that name; the failures end the run under the scenario's FAIL prefix.
int64_t loadWorkspaceForLayoutNamed(const NamedLayoutWords& words, const std::string& failPrefix) {
    loadRealWorkspace(words.path, words.fcsFolder);
    waitForGateTreeRowsWin(20);
    if (!gLayoutDoc.get()) failAndExitWin(failPrefix + " gLayoutDoc nil");
    const std::optional<int64_t> index = layoutIndexNamed(words.layoutName);
    if (!index)
        failAndExitWin(failPrefix + " レイアウト名'" + words.layoutName + "'が見つからない(存在する名前=" +
                       scenarioList(layoutNames()) + ")");
    return *index;
}

}  // namespace

void scenarioRiduLoadRealAsyncWin(const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0), folder = run.further(1);
    if (!path || !folder) {
        printScenarioLineWin("UITEST SKIP ridu_load_real_async: 引数不足(riduPath/fcsFolderを渡すこと)");
        return;
    }
    const std::string p = "UITEST ASSERT ridu_load_real_async: ";
    AsyncPublicationWin async;
    // Rows left from before would satisfy the wait below, so the list is emptied ahead of the
    // load.
    gGateTreeRows->clear();
    loadRealWorkspace(*path, *folder);
    // Two conditions are needed: at least as many rows as samples, because an empty tree would
    // pass gateTreeCounted, and a share on the gate rows, because they are listed before the
    // worker has counted them.
    const PumpWait tree =
        pumpUntilWin([] { return gGateTreeRows->size() >= gSampleNames->size() && gateTreeCounted(); }, 15);
    printScenarioLineWin(p + "rebuildGateTree非同期完了(実データ" + std::to_string(gSampleNames->size()) +
                         "サンプル)=" + scenarioValue(tree.held) + " pumped=" + std::to_string(tree.pumped) +
                         " gGateTreeRows.count=" + std::to_string(gGateTreeRows->size()) +
                         " registeredSamples=" + std::to_string(gRegisteredSamples->size()) + " (expect true・pumped>=1)");

    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        std::vector<int64_t> counts;
        int64_t pick = 0;
        for (const Layout& layout : doc->layouts().toVector()) {
            counts.push_back(static_cast<int64_t>(layout.itemsList().size()));
            // Keeps the index of the page with the most items; the strict comparison leaves the
            // first one on a tie, so counts of 3, 7 and 7 pick index 1.
            if (counts.back() > counts[static_cast<size_t>(pick)]) pick = static_cast<int64_t>(counts.size()) - 1;
        }
        if (!counts.empty()) {
            printScenarioLineWin("UITEST DEBUG ridu_load_real_async: layouts=" + scenarioList(counts) +
                                 " picking index " + std::to_string(pick) + " (" +
                                 std::to_string(counts[static_cast<size_t>(pick)]) + " items)");
            switchActiveLayoutWin(pick, true);
        }
        // A fixed view at scale 1 from the sheet's corner, set before the render call, which works
        // on what is visible.
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        renderVisibleStalePlotsWin(true);
        const PumpWait tiles = waitForLayoutTilesWin(15);
        printScenarioLineWin(p + "レイアウトタイル非同期完了=" + scenarioValue(tiles.held) + " pumped=" +
                             std::to_string(tiles.pumped) + " gLayoutTiles.count=" +
                             std::to_string(gLayoutTiles->size()) + " (expect true・count>0)");
    }
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "00_ridu_load_real_async", 1400, 900);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_ridu_load_real_async_ws", 1400, 900);
}

void scenarioRiduDumpLayoutByNameWin(const ScenarioRun& run) {
    const std::optional<NamedLayoutWords> words = namedLayoutWords(
        run, "ridu_dump_layout_by_name",
        "UITEST SKIP ridu_dump_layout_by_name: 引数不足(riduPath/fcsFolder/layoutName/outLabelを渡すこと)");
    if (!words) return;
    const std::string& outLabel = words->outLabel;
    AsyncPublicationWin async;
    const int64_t index = loadWorkspaceForLayoutNamed(*words, "UITEST FAIL:");
    const size_t count = gLayoutDoc.get()->layouts()[static_cast<size_t>(index)].itemsList().size();
    printScenarioLineWin("UITEST DEBUG ridu_dump_layout_by_name: 全レイアウト名=" + scenarioList(layoutNames()) +
                         " → index " + std::to_string(index) + "('" + words->layoutName + "', " + std::to_string(count) +
                         " items)");
    switchActiveLayoutWin(index, true);
    const std::vector<PlotItem> items = currentItems();
    // An empty page is a valid result: the plain page is dumped at the small size and the run ends
    // here, before the timings and the fit.
    if (items.empty()) {
        printScenarioLineWin("UITEST ASSERT ridu_dump_layout_by_name: item数0(空レイアウト)");
        buildLayoutChromeTile();
        dumpLayoutRenderRGBAWin(run.outDir, outLabel, 1400, 900);
        return;
    }
    forceRenderItemsAndReportWin("cold", items);
    // Without this the second pass would be over at once, because the wait looks for cache entries
    // and the first pass has made them. The built generations go too, so that the plots do not
    // count as up to date. What was read from the FCS files is not cleared here, which is what
    // separates warm from cold.
    gItemPlotCache->clear();
    gPlotBuiltGeneration->clear();
    const PumpWait warm = forceRenderItemsAndReportWin("warm", items);
    const LayoutFit f = fitItemsIntoBigDump(items);
    printScenarioLineWin("UITEST ASSERT ridu_dump_layout_by_name: 全" + std::to_string(items.size()) + "item中" +
                         std::to_string(itemsWithTile(items)) + "件描画完了=" + scenarioValue(warm.held) +
                         " pumped=" + std::to_string(warm.pumped) + " bbox=(" + scenarioValue(f.minX) + "," +
                         scenarioValue(f.minY) + ")-(" + scenarioValue(f.maxX) + "," + scenarioValue(f.maxY) +
                         ") fit=" + scenarioValue(f.fit) + " (expect " + std::to_string(items.size()) + "/" +
                         std::to_string(items.size()) + ")");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, outLabel, kBigDumpW, kBigDumpH);
}

void scenarioBatchReportTestWin(const ScenarioRun& run) {
    const std::optional<NamedLayoutWords> words = namedLayoutWords(
        run, "batch_report_test",
        "UITEST SKIP batch_report_test: 引数不足(riduPath/fcsFolder/sourceLayoutName/outLabelを渡すこと)");
    if (!words) return;
    const std::string& outLabel = words->outLabel;
    AsyncPublicationWin async;
    const int64_t index = loadWorkspaceForLayoutNamed(*words, "UITEST FAIL batch_report_test:");
    switchActiveLayoutWin(index, true);
    const std::vector<PlotItem> templateItems = currentItems();
    printScenarioLineWin("UITEST DEBUG batch_report_test: テンプレート元'" + words->layoutName + "' " +
                         std::to_string(templateItems.size()) + "item, 1件目=" +
                         (templateItems.empty() ? std::string("なし") : plotItemSummaryWin(templateItems.front())));

    const size_t before = gLayoutDoc.get()->layouts().size();
    // runBatchLayoutFromTemplateWin takes no arguments: group, order and count reach it through
    // these globals, and the template is the page made current above.
    gBatchGroupIndex = 0;
    gBatchOrder = std::string("across");
    gBatchCount = 6;
    runBatchLayoutFromTemplateWin();
    // Fetched after the batch, which leaves the new layout as the current one; made is a copy of
    // it, and its name and print scale are reported below.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Layout made = doc->currentLayout();
    printScenarioLineWin("UITEST DEBUG batch_report_test: fitToBatchContentWin後 printScale=" +
                         scenarioValue(made.printScale.value_or(-1.0)) + " gSheetW=" +
                         scenarioValue(double{gSheetW}) + " gSheetH=" + scenarioValue(double{gSheetH}) +
                         " gLayoutFit=" + scenarioValue(double{gLayoutFit}) +
                         " gLayoutZoomSet=" + scenarioValue(gLayoutZoomSet.get()));
    const size_t after = doc->layouts().size();
    if (after != before + 1)
        failAndExitWin("UITEST FAIL batch_report_test: 新規レイアウトが作られなかった(before=" +
                       std::to_string(before) + " after=" + std::to_string(after) + ")");
    int64_t registered = 0;
    // A sample that is listed but not registered is not expected to get an item, so the number to
    // compare with is that of the registered ones: 10 names with 8 registered expect 8.
    for (const std::string& s : gSampleNames.get()) registered += gRegisteredSamples->count(s) ? 1 : 0;
    const std::vector<PlotItem> items = currentItems();
    printScenarioLineWin("UITEST ASSERT batch_report_test: 新規レイアウト名='" + made.name.value_or("?") +
                         "' items=" + std::to_string(items.size()) + " (expect " + std::to_string(registered) +
                         "=登録済み全サンプル数)");
    // The new items' plots are waited for first, so that the tile rebuild inside the fit finds
    // them in the cache.
    renderAllItemsAndWaitWin(items);
    fitItemsIntoBigDump(items);
    printScenarioLineWin("UITEST ASSERT batch_report_test: 全" + std::to_string(items.size()) + "item中" +
                         std::to_string(itemsWithTile(items)) + "件描画完了 (expect " + std::to_string(items.size()) +
                         "/" + std::to_string(items.size()) + ")");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, outLabel, kBigDumpW, kBigDumpH);
}

namespace {

// The sample a gate tree row stands for, and the gate when it is one.
std::optional<GateTreeRow> gateRowOf(const std::string& sample, const std::string& gateId) {
    // Matches on sample and gate id together, since a gate id alone need not say which sample is
    // meant. The row is returned as a copy, which stays good when a later result replaces
    // gGateTreeRows.
    for (const GateTreeRow& row : gGateTreeRows.get())
        if (const auto* gate = std::get_if<GateTreeRow::Gate>(&row.kind))
            if (gate->fileName == sample && gate->gateId == gateId) return row;
    return std::nullopt;
}


// A null pointer means that the key is absent and prints as (nil), so it can be told from a key
// that holds JSON null.
std::string jsonText(const JSONValue* value) { return value ? writeJSON(*value) : std::string("(nil)"); }


}  // namespace

void scenarioAsyncPublishRealPathWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT async_publish_real_path: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    if (names.size() < 2) failAndExitWin("UITEST FAIL: async_publish_real_path no fixture samples");
    // Opened before headless mode is switched off, so the plot must be in the cache by the time
    // the call returns. That separates a failure in plotting itself from one in the asynchronous
    // way, which is tested from here on.
    openGraphPanelWin(names[0], std::nullopt);
    if (gGraphPanels->empty() || !gPanelPlotCache->count(gGraphPanels->front().id))
        failAndExitWin("UITEST FAIL: sync path itself failed to populate cache (unrelated pre-existing issue)");
    const GraphPanelState panel = gGraphPanels->front();

    AsyncPublicationWin async;
    // The entry made by the opening is removed, otherwise the wait would hold at once without a
    // result from the worker.
    gPanelPlotCache->erase(panel.id);
    refreshGraphPanelPlotWin(panel.id);
    const PumpWait plot = pumpUntilPanelPlotCachedWin(panel.id, 5);
    printScenarioLineWin(p + "refreshPanelPlot非同期完了=" + scenarioValue(plot.held) + " pumped=" +
                         std::to_string(plot.pumped) + " (expect true・pumped>=1)");

    ensureDefaultLayoutDocWin();
    const std::optional<std::string> itemId = addPlotToLayoutWin(panel);
    if (!itemId) failAndExitWin("UITEST FAIL: addPlotToLayoutWin returned nil");
    const PumpWait tile = pumpUntilWin([&] { return findLayoutTileById(*itemId) != nullptr; }, 5);
    printScenarioLineWin(p + "renderLayoutTileWinAsync非同期完了=" + scenarioValue(tile.held) + " pumped=" +
                         std::to_string(tile.pumped) + " (expect true・pumped>=1)");

    const std::string gateId = addRectGateWin(names[0], 0, 1, false, 0, 200000, 0, 50000, std::nullopt,
                                              std::string("GTGate"), false, true, false);
    // The row alone would show up too early, so the wait asks for its share of the parent as well.
    const PumpWait tree = pumpUntilWin(
        [&] {
            const std::optional<GateTreeRow> row = gateRowOf(names[0], gateId);
            return row && row->pctParent;
        },
        5);
    const std::optional<GateTreeRow> row = gateRowOf(names[0], gateId);
    printScenarioLineWin(p + "rebuildGateTree非同期完了=" + scenarioValue(tree.held) + " pumped=" +
                         std::to_string(tree.pumped) + " count=" + std::to_string(row ? row->count : 0) +
                         " (expect true・pumped>=1・count>0)");

    // The flag is what the wait watches, so it is lowered before the load. The second fixture
    // sample serves as the reference, which is why fewer than two samples end the run at the top.
    gCompDataLoaded = false;
    loadCompReferenceFcsWin(names[1], std::nullopt);
    const PumpWait comp = waitForCompDataLoadedWin(5);
    printScenarioLineWin(p + "openCompEditor非同期完了=" + scenarioValue(comp.held) + " pumped=" +
                         std::to_string(comp.pumped) + " rawDataCount=" + std::to_string(gCompRawData->size()) +
                         " statusText=" + gCompStatusText.get() + " (expect true・pumped>=1・rawDataCount>0)");

    startStatsTableComputeWin();
    const PumpWait stats = waitForStatsRowsWin(5);
    printScenarioLineWin(p + "statsRebuild非同期完了=" + scenarioValue(stats.held) + " pumped=" +
                         std::to_string(stats.pumped) + " rowCount=" + std::to_string(gStatsRows->size()) +
                         " (expect true・pumped>=1・rowCount>0)");

    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: no doc for ocr step");
    Annotation image;
    image.type = std::string("image");
    image.x = 10;
    image.y = 10;
    image.w = 100;
    image.h = 100;
    // 100 by 100 pixels of four bytes, 40000 in all, each 255: opaque white. There is no text to
    // find, so the step watches for a handled result and not for recognised words.
    const std::vector<uint8_t> white(100 * 100 * 4, 255);
    image.dataUrl = makeRgbaDataURL(white, 100, 100);
    image.imgPxW = 100;
    image.imgPxH = 100;
    doc->addAnnotation(image, true);
    // Read before the recognition starts, so that the wait can tell its result from those counted
    // earlier.
    const int64_t handledBefore = gOcrResultCount;
    ocrSelectedImageWin();
    const PumpWait ocr = waitForOcrResultsAppliedWin(handledBefore, 10);
    printScenarioLineWin(p + "ocrSelectedImageWin非同期完了=" + scenarioValue(ocr.held) + " pumped=" +
                         std::to_string(ocr.pumped) + " handledCount=" + std::to_string(gOcrResultCount) +
                         " (expect true・pumped>=1)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_async_publish_real_path", 1400, 900);
}

void scenarioRiduPatchFoldersAndResaveWin(const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0), outName = run.further(4);
    const std::vector<std::optional<std::string>> folders{run.further(1), run.further(2), run.further(3)};
    if (!path || !folders[0] || !folders[1] || !folders[2] || !outName) {
        printScenarioLineWin("UITEST SKIP ridu_patch_folders_and_resave: 引数不足(riduPath/folder1-3/outPathを渡すこと)");
        return;
    }
    const std::string outPath = run.outDir / plainNameOrFail(run, "ridu_patch_folders_and_resave", *outName);
    DecodedWorkspaceFile decoded = decodeWorkspaceFile(*path);
    if (!decoded.workspace) failAndExitWin("UITEST FAIL: decode失敗(" + *path + ")");
    Workspace& ws = *decoded.workspace;
    const std::vector<std::string> listed = layoutAndSampleNamesWin(ws.layouts, ws.extras).second;
    // A set drops repeated names, so total counts distinct samples, and names are struck off as
    // folders turn out to hold them.
    std::set<std::string> unresolved(listed.begin(), listed.end());
    const size_t total = unresolved.size();

    JSONObject mapping;
    // The order of the folders matters: a name found in the first is taken out of unresolved, so a
    // file of the same name in a later folder is not used. The loop stops early once no name is
    // left.
    for (const std::optional<std::string>& folder : folders) {
        if (unresolved.empty()) break;
        std::error_code ec;
        std::set<std::string> present;
        // The overloads with an error code do not throw when a folder can't be opened or read on.
        // Either failure leads to the test below, which skips the folder together with the names
        // gathered so far.
        for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
            present.insert(it->path().filename().string());
        if (ec) {
            printScenarioLineWin("UITEST DEBUG ridu_patch_folders_and_resave: フォルダ読取失敗 " + *folder);
            continue;
        }
        int64_t found = 0;
        for (auto it = unresolved.begin(); it != unresolved.end();) {
            // Names are compared exactly, letter case included, although Windows itself usually
            // finds files regardless of case.
            if (!present.count(*it)) {
                ++it;
                continue;
            }
            mapping.set(*it, JSONValue(*folder));
            ++found;
            it = unresolved.erase(it);
        }
        printScenarioLineWin("UITEST DEBUG ridu_patch_folders_and_resave: " + *folder + " → " + std::to_string(found) +
                             "件発見・残り" + std::to_string(unresolved.size()) + "件");
    }
    printScenarioLineWin("UITEST ASSERT ridu_patch_folders_and_resave: 全" + std::to_string(total) + "件中" +
                         std::to_string(total - unresolved.size()) + "件のフォルダを特定・未特定=" +
                         std::to_string(unresolved.size()) + " (expect 未特定=0)");
    // Stops before anything is encoded or written, so this run writes no file with a partial
    // folder list. At most ten names go into the line.
    if (!unresolved.empty()) {
        std::vector<std::string> first(unresolved.begin(), unresolved.end());
        if (first.size() > 10) first.resize(10);
        failAndExitWin("UITEST FAIL: 未解決ファイルあり: " + scenarioList(first));
    }
    ws.extras.set("fileFolders", JSONValue(std::move(mapping)));
    // The single-folder entry gets the first folder given, while fileFolders holds the folder for
    // each sample.
    ws.extras.set("fcsFolder", JSONValue(*folders[0]));
    std::string bytes;
    try {
        bytes = RiduCodec::encode(ws);
    } catch (const std::exception&) {
        failAndExitWin("UITEST FAIL: encode失敗");
    }
    if (!base::writeFileAtomically(outPath, bytes)) failAndExitWin("UITEST FAIL: 書込失敗(" + outPath + ")");
    printScenarioLineWin("UITEST ASSERT ridu_patch_folders_and_resave: 保存完了 → " + outPath);
}

void scenarioFcsfolderMultifolderRoundtripWin(const ScenarioRun& run) {
    const std::optional<std::string> unc = run.further(0);
    if (!unc) {
        printScenarioLineWin("UITEST SKIP fcsfolder_multifolder_roundtrip: 引数不足(uncFolderを渡すこと)");
        return;
    }
    const std::string p = "UITEST ASSERT fcsfolder_multifolder_roundtrip: ";
    const std::string local = (run.outDir / "fcs_local").string();
    std::error_code ec;
    std::filesystem::create_directories(local, ec);
    std::filesystem::create_directories(*unc, ec);
    const std::string bytes = writeSyntheticFCSFileWin(fixtureChannelsWin(), fixtureEventsWin(150), std::nullopt);
    const std::vector<std::pair<std::string, std::string>> samples{
        {"MFA.fcs", local}, {"MFB.fcs", local}, {"MFC.fcs", *unc}, {"MFD.fcs", *unc}};
    std::vector<std::string> paths;
    for (const auto& [name, folder] : samples) {
        paths.push_back((std::filesystem::path(folder) / name).string());
        base::writeFileAtomically(paths.back(), bytes);  // a failure shows in the check below
    }
    if (!std::filesystem::exists(paths[2], ec))
        failAndExitWin("UITEST FAIL: UNC書込確認失敗(" + paths[2] + "が存在しない・共有アクセス権を確認)");

    // Two imports, one per folder. They run before headless mode is switched off, so the four
    // samples have to be registered as soon as the calls return.
    importFCSFilesWin(nullptr, {paths[0], paths[1]});
    importFCSFilesWin(nullptr, {paths[2], paths[3]});
    if (gRegisteredSamples->size() != 4)
        failAndExitWin("UITEST FAIL: 初回読込で4件登録されるはずが" + std::to_string(gRegisteredSamples->size()) + "件");
    if (!gLayoutDoc.get()) gLayoutDoc = makeLayoutDocWin({Layout()}, 0);

    {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        // The layout is edited as a copy: the list goes back into it and the layout into the
        // document, and without those two steps at the end the new items would not be saved.
        Layout layout = doc->currentLayout();
        SharedList<PlotItem> items = layout.itemsList();
        for (size_t i = 0; i < samples.size(); ++i) {
            PlotItem item;
            item.id = doc->nextPlotItemId();
            item.fileId = samples[i].first;
            item._fname = samples[i].first;
            item.xChan = 0;
            item.yChan = 1;
            item.graphType = std::string("pseudo");
            // A grid of two columns 200 apart: i = 0 to 3 give (20, 20), (220, 20), (20, 220) and
            // (220, 220). At 180 by 190 the plots do not touch.
            item.x = 20.0 + 200.0 * static_cast<double>(i % 2);
            item.y = 20.0 + 200.0 * static_cast<double>(i / 2);
            item.w = 180;
            item.h = 190;
            item.layoutDpi = 96;
            items.push_back(item);
        }
        layout.setItemsList(items);
        doc->commitCurrentLayout(layout);
    }

    const std::string saved = (run.outDir / "roundtrip_test.ridu").string();
    if (!writeWorkspaceFileWin(saved)) failAndExitWin("UITEST FAIL: 保存失敗");
    const DecodedWorkspaceFile reread = decodeWorkspaceFile(saved);
    const JSONObject extras = reread.workspace ? reread.workspace->extras : JSONObject();
    printScenarioLineWin("UITEST DEBUG fcsfolder_multifolder_roundtrip: saved fileFolders=" +
                         jsonText(extras.find("fileFolders")) + " fcsFolder=" + jsonText(extras.find("fcsFolder")));

    // Imitates a fresh start: paths, folders, samples and cached plots of the first import are
    // emptied, the last used folder too. Leftovers could let the reload or the waits succeed
    // without reading the saved folders.
    gRiduLoadedPath = std::nullopt;
    gRiduPath = std::string();
    gFcsFolder = std::string();
    gFilePaths->clear();
    gRegisteredSamples->clear();
    gSampleNames->clear();
    gFileFolders->clear();
    gLastFolderPath = std::string();
    gItemPlotCache->clear();
    gGateTreeRows->clear();
    gSampleCounts->clear();
    gSampleDates->clear();
    AsyncPublicationWin async;
    const auto loadStart = std::chrono::steady_clock::now();
    // resolveFcsFolderWin gives one folder, but the samples lie in two, so the others have to be
    // found through the folders saved per sample with the workspace.
    loadWorkspaceIntoShell(saved, resolveFcsFolderWin(saved), -1);
    const PumpWait load = waitForFourRegisteredSamplesWin(8);
    printScenarioLineWin(p + "再読込+自動解決完了=" + scenarioValue(load.held) + " pumped=" +
                         std::to_string(load.pumped) + " elapsed=" + fixed3(secondsSince(loadStart)) +
                         "s registeredSamples=" + std::to_string(gRegisteredSamples->size()) +
                         "/4 (expect 4・relinkダイアログ不発火=ハングしない)");
    for (const auto& [name, folder] : samples) {
        const auto it = gFilePaths->find(name);
        const std::optional<std::string> filePath =
            it == gFilePaths->end() ? std::nullopt : std::optional<std::string>(it->second);
        // rfind from position 0 tests whether the path starts with the folder's text. A path below
        // a subfolder passes too, while another spelling of the same folder does not.
        const bool ok = filePath && filePath->rfind(folder, 0) == 0;
        printScenarioLineWin(p + name + " gFilePaths=" + filePath.value_or("(nil)") + " expectedFolder=" + folder +
                             " ok=" + scenarioValue(ok) +
                             " (expect true=正しいフォルダのまま・単一フォルダ推測で上書きされていない)");
    }

    const auto renderStart = std::chrono::steady_clock::now();
    renderVisibleStalePlotsWin(true);
    const PumpWait tiles = waitForFourLayoutTilesWin(8);
    printScenarioLineWin(p + "レイアウトタイル描画完了=" + scenarioValue(tiles.held) + " pumped=" +
                         std::to_string(tiles.pumped) + " elapsed=" + fixed3(secondsSince(renderStart)) +
                         "s gLayoutTiles.count=" + std::to_string(gLayoutTiles->size()) +
                         "/4 gItemPlotCache.count=" + std::to_string(gItemPlotCache->size()) +
                         "/4 (expect 4/4=全item分プロット払い出し済み・Batchレイアウトでプロットが表示されない報告の直接検証)");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "00_fcsfolder_multifolder_roundtrip", 1400, 900);
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_fcsfolder_multifolder_roundtrip_ws", 1400, 900);
}
