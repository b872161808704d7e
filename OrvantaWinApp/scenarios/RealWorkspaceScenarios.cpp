// Workspaces loaded from files named on the command line, with background
// results travelling the real way (worker, private message, message loop):
// the gate tree and tiles of a loaded workspace, one named layout drawn and
// fitted into a large image, and a batch layout made from a named template.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/scenarios/RealWorkspaceScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/BatchLayouts.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/LayoutPlotItemTile.h"
#include "base/NumberFormat.h"

namespace {

constexpr int64_t kBigDumpW = 2600;
constexpr int64_t kBigDumpH = 1800;

std::string fixed3(double v) { return base::formatFixed(v, 3); }

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<PlotItem> currentItems() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? doc->currentLayout().itemsList().toVector() : std::vector<PlotItem>{};
}

std::vector<std::string> layoutNames() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? layoutNamesWin(doc->layouts().toVector()) : std::vector<std::string>{};
}

std::optional<int64_t> layoutIndexNamed(const std::string& name) {
    const std::vector<std::string> names = layoutNames();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return static_cast<int64_t>(it - names.begin());
}

// The items that have a placed tile in gLayoutTiles.
int64_t itemsWithTile(const std::vector<PlotItem>& items) {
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

struct LayoutFit {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double fit = 1;
};

}  // namespace

std::string plotItemSummaryWin(const PlotItem& item) {
    return "xChan=" + std::to_string(item.xChan.value_or(-1)) + " yChan=" + std::to_string(item.yChan.value_or(-1)) +
           " graphType=" + item.graphType.value_or("?") + " popId=" + item.popId.value_or("nil");
}

AsyncPublicationWin::AsyncPublicationWin() { gHeadlessMode = false; }
AsyncPublicationWin::~AsyncPublicationWin() { gHeadlessMode = true; }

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
    resetTileStageTimings();
    FCSParser::resetTimings();
    NativeFcsStore::resetTimings();
    const auto start = std::chrono::steady_clock::now();
    const PumpWait wait = renderAllItemsAndWaitWin(items);
    printItemRenderPerfWin(name, secondsSince(start), items);
    return wait;
}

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
        f.minX = f.minY = 1e300;
        f.maxX = f.maxY = -1e300;
    }
    for (const PlotItem& item : items) {
        const double x = item.x.value_or(0), y = item.y.value_or(0);
        f.minX = std::min(f.minX, x);
        f.minY = std::min(f.minY, y);
        f.maxX = std::max(f.maxX, item.w ? x + *item.w : double{gSheetW});
        f.maxY = std::max(f.maxY, item.h ? y + *item.h : double{gSheetH});
    }
    gSwapW = kBigDumpW;
    gSwapH = kBigDumpH;
    buildLayoutChromeTile();
    const double toolbar = gLayoutChrome->contentTop;
    f.fit = std::min(kBigDumpW / std::max(1.0, f.maxX - f.minX), (kBigDumpH - toolbar) / std::max(1.0, f.maxY - f.minY));
    gLayoutFit = static_cast<float>(f.fit);
    gLayoutOffX = static_cast<float>(-f.minX * f.fit);
    gLayoutOffY = static_cast<float>(toolbar - f.minY * f.fit);
    rebuildLayoutTilesFromDoc(true);
    return f;
}

void loadRealWorkspace(const std::string& path, const std::string& fcsFolder) {
    loadWorkspaceIntoShell(path, fcsFolder, -1);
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
    gGateTreeRows->clear();
    loadRealWorkspace(*path, *folder);
    const PumpWait tree = pumpUntilWin([] { return gGateTreeRows->size() >= gSampleNames->size(); }, 15);
    printScenarioLineWin(p + "rebuildGateTree非同期完了(実データ" + std::to_string(gSampleNames->size()) +
                         "サンプル)=" + scenarioValue(tree.held) + " pumped=" + std::to_string(tree.pumped) +
                         " gGateTreeRows.count=" + std::to_string(gGateTreeRows->size()) +
                         " registeredSamples=" + std::to_string(gRegisteredSamples->size()) + " (expect true・pumped>=1)");

    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        std::vector<int64_t> counts;
        int64_t pick = 0;
        for (const Layout& layout : doc->layouts().toVector()) {
            counts.push_back(static_cast<int64_t>(layout.itemsList().size()));
            if (counts.back() > counts[static_cast<size_t>(pick)]) pick = static_cast<int64_t>(counts.size()) - 1;
        }
        if (!counts.empty()) {
            printScenarioLineWin("UITEST DEBUG ridu_load_real_async: layouts=" + scenarioList(counts) +
                                 " picking index " + std::to_string(pick) + " (" +
                                 std::to_string(counts[static_cast<size_t>(pick)]) + " items)");
            switchActiveLayoutWin(pick, true);
        }
        gLayoutFit = 1;
        gLayoutOffX = 0;
        gLayoutOffY = 0;
        renderVisibleStalePlotsWin(true);
        const PumpWait tiles = pumpUntilWin([] { return !gLayoutTiles->empty(); }, 15);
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
    const std::optional<std::string> path = run.further(0), folder = run.further(1), name = run.further(2),
                                     label = run.further(3);
    if (!path || !folder || !name || !label) {
        printScenarioLineWin(
            "UITEST SKIP ridu_dump_layout_by_name: 引数不足(riduPath/fcsFolder/layoutName/outLabelを渡すこと)");
        return;
    }
    const std::string outLabel = plainNameOrFail(run, "ridu_dump_layout_by_name", *label);
    AsyncPublicationWin async;
    loadRealWorkspace(*path, *folder);
    waitForGateTreeRowsWin(20);
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL: gLayoutDoc nil");
    const std::optional<int64_t> index = layoutIndexNamed(*name);
    if (!index)
        failAndExitWin("UITEST FAIL: レイアウト名'" + *name + "'が見つからない(存在する名前=" +
                       scenarioList(layoutNames()) + ")");
    const size_t count = gLayoutDoc.get()->layouts()[static_cast<size_t>(*index)].itemsList().size();
    printScenarioLineWin("UITEST DEBUG ridu_dump_layout_by_name: 全レイアウト名=" + scenarioList(layoutNames()) +
                         " → index " + std::to_string(*index) + "('" + *name + "', " + std::to_string(count) +
                         " items)");
    switchActiveLayoutWin(*index, true);
    const std::vector<PlotItem> items = currentItems();
    if (items.empty()) {
        printScenarioLineWin("UITEST ASSERT ridu_dump_layout_by_name: item数0(空レイアウト)");
        buildLayoutChromeTile();
        dumpLayoutRenderRGBAWin(run.outDir, outLabel, 1400, 900);
        return;
    }
    forceRenderItemsAndReportWin("cold", items);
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
    const std::optional<std::string> path = run.further(0), folder = run.further(1), name = run.further(2),
                                     label = run.further(3);
    if (!path || !folder || !name || !label) {
        printScenarioLineWin(
            "UITEST SKIP batch_report_test: 引数不足(riduPath/fcsFolder/sourceLayoutName/outLabelを渡すこと)");
        return;
    }
    const std::string outLabel = plainNameOrFail(run, "batch_report_test", *label);
    AsyncPublicationWin async;
    loadRealWorkspace(*path, *folder);
    waitForGateTreeRowsWin(20);
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL batch_report_test: gLayoutDoc nil");
    const std::optional<int64_t> index = layoutIndexNamed(*name);
    if (!index)
        failAndExitWin("UITEST FAIL batch_report_test: レイアウト名'" + *name + "'が見つからない(存在する名前=" +
                       scenarioList(layoutNames()) + ")");
    switchActiveLayoutWin(*index, true);
    const std::vector<PlotItem> templateItems = currentItems();
    printScenarioLineWin("UITEST DEBUG batch_report_test: テンプレート元'" + *name + "' " +
                         std::to_string(templateItems.size()) + "item, 1件目=" +
                         (templateItems.empty() ? std::string("なし") : plotItemSummaryWin(templateItems.front())));

    const size_t before = gLayoutDoc.get()->layouts().size();
    gBatchGroupIndex = 0;
    gBatchOrder = std::string("across");
    gBatchCount = 6;
    runBatchLayoutFromTemplateWin();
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
    for (const std::string& s : gSampleNames.get()) registered += gRegisteredSamples->count(s) ? 1 : 0;
    const std::vector<PlotItem> items = currentItems();
    printScenarioLineWin("UITEST ASSERT batch_report_test: 新規レイアウト名='" + made.name.value_or("?") +
                         "' items=" + std::to_string(items.size()) + " (expect " + std::to_string(registered) +
                         "=登録済み全サンプル数)");
    renderAllItemsAndWaitWin(items);
    fitItemsIntoBigDump(items);
    printScenarioLineWin("UITEST ASSERT batch_report_test: 全" + std::to_string(items.size()) + "item中" +
                         std::to_string(itemsWithTile(items)) + "件描画完了 (expect " + std::to_string(items.size()) +
                         "/" + std::to_string(items.size()) + ")");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, outLabel, kBigDumpW, kBigDumpH);
}
