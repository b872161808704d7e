// Timing scenarios of the layout page on synthetic content large enough to
// tell a cached or linear path from a naive one. Only the chrome cache's
// behaviour and the paint tile budget end a run with 1; the click, hover and
// render figures are printed beside their targets and never fail.

#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutCursors.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioTiming.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectFinder.h"
#include "renderer/ColorPickerPanel.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/ObjectFinderPanel.h"
#include "renderer/UIPrimitives.h"

namespace {

// Fills the layout page with generated objects or plot items and times the work done on them:
// panel builds, a click on a large group, cursor lookups, tile building and offscreen renders.
// Plot items need no sample files, because a placeholder is stored in gItemPlotCache under the
// item's id before the item goes onto the page. Setup, redraws and dumps stay outside the timed
// spans. The scenarios replace the contents of the shared gLayoutDoc, so each one builds its own
// page before measuring.
const Float4 kOffscreenClear(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);

double seconds(int64_t ns) { return static_cast<double>(ns) / 1e9; }

// "%-22s": the label left-aligned in 22 characters.
std::string padded22(const std::string& label) {
    // The length test also protects the subtraction: sizes are unsigned, so a longer label would
    // wrap around to a huge count. "ObjectFinder" has 12 characters and gets 10 spaces.
    return label.size() >= 22 ? label : label + std::string(22 - label.size(), ' ');
}

// The time is printed per build and the vertices as the sum over all builds. A total of 0.5 s over
// 200 builds prints as 2.500 ms; a count of 0 prints 0 instead of dividing.
void printRebuildLine(const std::string& label, int n, double total, int64_t vertices) {
    printScenarioLineWin("UITEST PERF panel_chrome_rebuild_perf: " + padded22(label) + " 1回=" +
                         fixedWin("%.3f", n > 0 ? total / n * 1000 : 0) + "ms (" + std::to_string(n) + "回計 " +
                         fixedWin("%.3f", total) + "s, 頂点計" + std::to_string(vertices) + ")");
}

// Times n runs of a build that returns its vertex count. Adding up the counts uses each result,
// and the printed sum shows that something was really built.
template <class Build>
void measureRebuilds(const std::string& label, int n, Build&& build) {
    // One build runs before the clock starts, so costs that arise just the first time do not enter
    // the average.
    build();
    int64_t vertices = 0;
    const int64_t ns = timeIterationsWin(n, [&](int) { vertices += build(); });
    printRebuildLine(label, n, seconds(ns), vertices);
}


// The objects replace the page's, then the plot items are emptied; two commits.
void replaceObjectsAndClearItems(LayoutDoc& doc, SharedList<Annotation> annots) {
    Layout layout = doc.currentLayout();
    layout.annots = std::move(annots);
    doc.commitCurrentLayout(layout);
    // The layout is read again so that the second commit builds on what the first one stored.
    layout = doc.currentLayout();
    layout.items = SharedList<PlotItem>{};
    doc.commitCurrentLayout(layout);
}

// An object without an id gives an empty string, so the result keeps the length and order of the
// list.
std::vector<std::string> idsOf(const SharedList<Annotation>& annots) {
    std::vector<std::string> ids;
    for (const Annotation& a : annots) ids.push_back(a.id.value_or(""));
    return ids;
}


// Plot data that lets the page paint an item without sample data: the
// rectangles (if any) as the frame geometry over a tile of the item's size.
ItemPlot placeholderPlot(const PlotItem& item, const std::vector<GeomVertexGPU>& geometry) {
    PlotGPUData data;
    data.tileSize = PlotGPUData::Size{static_cast<float>(item.w.value_or(0)), static_cast<float>(item.h.value_or(0))};
    // The buffer and its vertex count are set together or not at all. Without rectangles or a
    // backend, the entry carries nothing but the tile size.
    if (!geometry.empty() && gBackend) {
        data.frameGeomBuffer = gBackend->makeBuffer(geometry.data(),
                                                    static_cast<int64_t>(geometry.size() * sizeof(GeomVertexGPU)), 16);
        data.frameGeomVertexCount = static_cast<int64_t>(geometry.size());
    }
    return ItemPlot{std::move(data), std::nullopt, item._fname.value_or("")};
}

void replaceItems(LayoutDoc& doc, SharedList<PlotItem> items) {
    // The page's other contents are kept; the items alone are exchanged. Callers fill
    // gItemPlotCache for the new items first, because the page is redrawn at the end.
    Layout layout = doc.currentLayout();
    layout.items = std::move(items);
    doc.commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);
}

// Scenarios that render offscreen ask for the backend here, since the render helper dereferences
// gBackend without a test of its own. The fail line comes from the caller, so the output names the
// scenario.
std::shared_ptr<LayoutDoc> layoutDocOrFail(const std::string& failLine, bool needBackend) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || (needBackend && !gBackend)) failAndExitWin(failLine);
    return doc;
}

// Seconds that n offscreen renders of the tiles take at 1400 × 900.
double timeOffscreenRenders(const LayoutPaintTiles& tiles, int n) {
    // The tiles are built beforehand and reused, so the figure covers rendering and not tile
    // building. The returned pixels are dropped.
    return seconds(timeIterationsWin(n, [&](int) {
        (void)gBackend->renderTilesToRGBA(tiles.tiles, gUIGlyphAtlas.get(), 1400, 900, kOffscreenClear,
                                          tiles.scissors);
    }));
}

// The frame rate is n / total: 60 renders in 0.5 s print as 120.0. A total of 0 prints a rate of
// 0, while n itself must not be 0.
void printRenderLine(const std::string& name, const std::string& what, double total, int n) {
    printScenarioLineWin("UITEST PERF " + name + ": renderLayoutOffscreen×" + std::to_string(n) + "回(" + what +
                         ") 合計=" + fixedWin("%.4f", total) + "s 平均=" + fixedWin("%.4f", total / n) +
                         "s/回 fps相当=" + fixedWin("%.1f", total > 0 ? n / total : 0));
}

// The xorshift sequence of the point clouds: v in [0, 1).
struct XorShift {
    // The fixed start value makes each run draw the same points, so timings can be compared. It
    // must not be 0, because shifts and XORs of 0 stay 0 for good.
    uint64_t s = 0x139408dcbbf7a44ULL;
    float next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The remainder gives steps of 0.00001, so the largest result is 0.99999 and 1 is never
        // reached.
        return static_cast<float>(static_cast<double>(s % 100000) / 100000.0);
    }
};

}  // namespace

// The file name serves as both the file id and the shown name, and no such file has to exist. To
// be painted from a placeholder, the item needs an entry in gItemPlotCache under the same id.
PlotItem syntheticPlotItemWin(const std::string& id, const std::string& file, double x, double y, double w, double h) {
    PlotItem item;
    item.id = id;
    item.fileId = file;
    item._fname = file;
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = std::string("pseudo");
    item.layoutDpi = 96;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    return item;
}

// Builds the whole panel from the same state on each pass, with no cache in between, and counts
// shape and glyph vertices together. The empty map means that no field has live state.
void measureColorPickerChromeRebuildWin(const std::string& label, int n, const ColorPickerPanelState& state) {
    const std::map<std::string, FieldLiveState> noFields;
    measureRebuilds(label, n, [&] {
        const ColorPickerPanel panel = buildColorPickerPanel(state, gAnnotGlyphAtlas.get(), gSystemDpi, noFields);
        return static_cast<int64_t>(panel.geometry.size() + panel.glyphs.size());
    });
}

// Gives the uncached cost of the finder panel, against which the cached figure in the rebuild
// scenario can be read.
void measureObjectFinderChromeRebuildWin(const std::string& label, int n, const ObjectFinderPanelState& state) {
    measureRebuilds(label, n, [&] {
        const ObjectFinderPanel panel = buildObjectFinderPanel(state, gAnnotGlyphAtlas.get(), gSystemDpi);
        return static_cast<int64_t>(panel.geometry.size() + panel.glyphs.size());
    });
}

// Returns the seconds that one click on a member of an n object group takes. The page is rebuilt
// for each call, so calls with different sizes do not affect one another.
double measureGroupSelectClickWin(int64_t n, const std::string& label, const std::shared_ptr<LayoutDoc>& doc,
                                  const std::filesystem::path& outDir) {
    const SharedList<Annotation> annots = rectGridWin(std::max<int64_t>(n, 1), 200, 4.0, 3.0, "g" + label + "_");
    replaceObjectsAndClearItems(*doc, annots);
    // Grouping works on the selection, so everything is selected first. Clearing it afterwards
    // makes the timed click select the whole group from nothing.
    doc->setSelection(idsOf(annots), false);
    doc->groupSelection();
    doc->clearSelection();
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(outDir, "00_setup_" + label, 1400, 900);
    // The local copy of the page has to outlive the reference to its object list taken on the next
    // line.
    const Layout page = doc->currentLayout();
    const SharedList<Annotation>& placed = page.annotsList();
    const double x = placed.empty() ? 0 : placed.front().x.value_or(0);
    const double y = placed.empty() ? 0 : placed.front().y.value_or(0);
    // One design unit in from the first object's top left corner, so that the click lands on the
    // object and not on its edge.
    const auto [cx, cy] = designToLayoutClientFloatWin(x + 1, y + 1);
    const int64_t start = scenarioNowNsWin();
    // The handlers are called directly, so waiting in the message queue is not part of the time.
    layoutPlotMouseDown(cx, cy, false);
    layoutPlotMouseUp();
    const double s = seconds(scenarioNowNsWin() - start);
    // A selection count equal to N shows that the click reached the entire group; with a lower
    // count the time would say little.
    printScenarioLineWin("UITEST PERF group_select_perf[" + label + "]: N=" + std::to_string(n) +
                         "件グループのメンバーを1回クリック(mouseDown+mouseUp) = " + fixedWin("%.4f", s) +
                         "s 選択数=" + std::to_string(doc->selectedIds().size()));
    return s;
}

// Measures the finder and picker panels built from scratch, then checks the finder's cache from
// both sides: unchanged input must not build again, and changed input must.
void scenarioPanelChromeRebuildPerfWin(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL: no doc", false);
    static const char* const kColors[] = {"#333333", "#cc0000", "#0066cc"};
    SharedList<Annotation> annots;
    for (int64_t i = 0; i < 200; ++i) {
        Annotation a;
        a.id = "pc" + std::to_string(i);
        // Kind, colour and size all follow i % 3, which gives three distinct looks over 20 columns
        // and 10 rows. Object 25, for example, is a red rectangle of size 2 at x 150, y 30.
        a.type = std::string(i % 3 == 0 ? "ellipse" : "rect");
        a.x = 30.0 * static_cast<double>(i % 20);
        a.y = 30.0 * static_cast<double>(i / 20);
        a.w = 25.0;
        a.h = 20.0;
        a.color = std::string(kColors[i % 3]);
        a.size = static_cast<double>(i % 3 + 1);
        annots.push_back(std::move(a));
    }
    Layout layout = doc->currentLayout();
    layout.annots = annots;
    doc->commitCurrentLayout(layout);
    doc->setSelection(idsOf(annots), false);
    // The groups are formed from the selection made just above, which holds all 200 objects.
    const std::vector<ObjectFinder::Group> groups =
        ObjectFinder::findGroups(doc->selectedIds(), doc->currentLayout().annotsList());
    const ObjectFinderPanelState finder(100, 100, groups, true);
    measureObjectFinderChromeRebuildWin("ObjectFinder", 200, finder);

    ColorPickerPanelState picker =
        ColorPickerPanelState::init(1, "#3366cc", 200, 200, 200, 90, 20, 20, true, true, {}, {});
    // Set after init, so that the gradient tab named in the label is the one measured.
    picker.tab = ColorPickerTab::gradient;
    measureColorPickerChromeRebuildWin("ColorPicker(gradient)", 200, picker);

    // The cache and the counter start empty and are kept through both checks below, so the
    // expected counts of 1 and 2 are running totals.
    ObjectFinderChromeCache cache;
    int64_t builds = 0;
    bool missing = false;
    const int64_t ns = timeIterationsWin(200, [&](int) {
        // A missing tile is just noted here and reported after the loop, which keeps the reporting
        // out of the timed part.
        if (!buildObjectFinderChromeTileCountingWin(finder, cache, builds)) missing = true;
    });
    if (missing) failAndExitWin("UITEST FAIL: ObjectFinder キャッシュが nil(gBackend 無し?)");
    // Unlike the uncached figures, this average has no warm-up, so it contains the single real
    // build spread over 200 calls.
    printScenarioLineWin("UITEST PERF panel_chrome_rebuild_perf: " + padded22("ObjectFinder(cached)") + " 1回=" +
                         fixedWin("%.4f", seconds(ns) / 200 * 1000) + "ms (200回計 " + fixedWin("%.4f", seconds(ns)) +
                         "s) build実行回数=" + std::to_string(builds) + "(expect 1)");
    if (builds != 1)
        failAndExitWin("UITEST FAIL: キャッシュが効いていない(build が " + std::to_string(builds) + " 回走った)");
    ObjectFinderPanelState changed = finder;
    // This field is the sole change, so a cache that overlooked it would return the old tile and
    // leave the counter at 1.
    changed.searchedAll = false;
    if (!buildObjectFinderChromeTileCountingWin(changed, cache, builds))
        failAndExitWin("UITEST FAIL: ObjectFinder キャッシュが nil(gBackend 無し?)");
    printScenarioLineWin("UITEST ASSERT panel_chrome_rebuild_perf: 入力変更で再構築される build実行回数=" +
                         std::to_string(builds) + "(expect 2)");
    // Exactly 2 is required: 1 would mean a stale tile, and more would mean that one change caused
    // several builds.
    if (builds != 2) failAndExitWin("UITEST FAIL: 入力を変えたのに再構築されない(表示が古いままになる)");
    printScenarioLineWin("UITEST ASSERT panel_chrome_rebuild_perf: 全チェック通過");
}

// Doubling the number of objects shows how the cost grows: 0.01 s and 0.02 s give a ratio of 2,
// while 0.01 s and 0.04 s give 4. The ratio is 0 if the first time could not be measured.
void scenarioGroupSelectPerfWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL: no doc", false);
    const double t2000 = measureGroupSelectClickWin(2000, "N2000", doc, run.outDir);
    const double t4000 = measureGroupSelectClickWin(4000, "N4000", doc, run.outDir);
    const double ratio = t2000 > 0 ? t4000 / t2000 : 0;
    printScenarioLineWin("UITEST PERF group_select_perf: N=2000 → " + fixedWin("%.4f", t2000) + "s / N=4000 → " +
                         fixedWin("%.4f", t4000) + "s 比=" + fixedWin("%.2f", ratio) +
                         "倍 (約2倍=O(N)線形・約4倍=O(N^2)二乗)");
    printScenarioLineWin("UITEST ASSERT group_select_perf: N=4000のグループ選択が0.5s未満か=" +
                         scenarioValue(t4000 < 0.5) +
                         " (expect true・VESKA.md「10万個以上のベクターオブジェクトでも高速に操作できる」要件)");
}

void scenarioHoverCursorPerfWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL: no doc", false);
    const SharedList<Annotation> annots = rectGridWin(4000, 200, 4.0, 3.0, "hv");
    replaceObjectsAndClearItems(*doc, annots);
    doc->setSelection(idsOf(annots), false);
    // The group stays selected, in contrast to the click measurement, so each cursor lookup has to
    // deal with a selection of 4000 objects.
    doc->groupSelection();
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_hover_setup", 1400, 900);
    // The fit is a divisor below, so a value that is not positive is replaced by 1.
    const double fit = gLayoutFit.get() > 0 ? gLayoutFit.get() : 1.0;
    const double offX = gLayoutOffX;
    const double offY = gLayoutOffY;
    // Collects the returned cursors so that the calls have a visible use and cannot be dropped as
    // dead code.
    uintptr_t sink = 0;
    const double s = seconds(timeIterationsWin(100, [&](int i) {
        // The pointer walks 50 pixels along a diagonal, from (100, 200) to (149, 249), and does so
        // twice. Window pixels become design units: with an offset of 20 and a fit of 0.8, x 100
        // gives (100 - 20) / 0.8 = 100.
        const double wx = 100 + i % 50;
        const double wy = 200 + i % 50;
        sink ^= hoverCursorWin((wx - offX) / fit, (wy - offY) / fit);
    }));
    (void)sink;
    const double ms = s / 100 * 1000;
    printScenarioLineWin("UITEST PERF hover_cursor_perf: N=4000件グループ選択中のマウス移動100回 = " +
                         fixedWin("%.4f", s) + "s (1移動あたり " + fixedWin("%.3f", ms) + "ms)");
    printScenarioLineWin("UITEST ASSERT hover_cursor_perf: 1移動あたり16ms(60fps相当)未満か=" +
                         scenarioValue(ms < 16.0) + " (expect true・これを超えるとマウス追従が体感でカクつく)");
}

// Times the building of the paint tiles for 114 items, first with the page alone and then with a
// plot settings panel open. Both averages have to stay below 0.05 s.
void scenarioLayoutPaintPerf114Win(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc =
        layoutDocOrFail("UITEST FAIL: layout_paint_perf_114 no doc/backend", true);
    SharedList<PlotItem> items;
    for (int64_t i = 0; i < 114; ++i) {
        // Ten items to a row at a step of 90 and a size of 80, so neighbours stay 10 apart. The
        // last one, 113, sits in column 3 of row 11, at x 270 and y 990.
        const PlotItem item = syntheticPlotItemWin("p" + std::to_string(i), "PERF" + std::to_string(i) + ".fcs",
                                            90.0 * static_cast<double>(i % 10), 90.0 * static_cast<double>(i / 10),
                                            80, 80);
        (*gItemPlotCache)[*item.id] = placeholderPlot(item, {});
        items.push_back(item);
    }
    replaceItems(*doc, items);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup", 1400, 900);
    constexpr int n = 30;
    const auto build = [](int) { (void)buildLayoutPaintTiles(); };
    const double total0 = seconds(timeIterationsWin(n, build));
    const double avg0 = total0 / n;
    printScenarioLineWin("UITEST PERF layout_paint_perf_114: (1)通常時buildLayoutPaintTiles()×" + std::to_string(n) +
                         "回(114item) 合計=" + fixedWin("%.4f", total0) + "s 平均=" + fixedWin("%.4f", avg0) + "s/回");
    // "p0" is the id of the first item made above. The panel stays open for the timings that
    // follow.
    openPlotSettingsFromClickWin("p0");
    // The first build after opening is timed by itself, since it includes making the panel. Mixed
    // into the average, it would hide the cost of the repeated builds.
    const double first = seconds(timeIterationsWin(1, build));
    const double avg2 = seconds(timeIterationsWin(n, build)) / n;
    printScenarioLineWin("UITEST PERF layout_paint_perf_114: (2)プロット設定パネルを開いた状態(114item) 初回=" +
                         fixedWin("%.4f", first) + "s その後" + std::to_string(n) +
                         "回平均=" + fixedWin("%.4f", avg2) + "s/回(キャッシュヒット時)");
    printScenarioLineWin("UITEST ASSERT layout_paint_perf_114: 通常時average<0.05s=" + scenarioValue(avg0 < 0.05) +
                         "(" + fixedWin("%.4f", avg0) + "s) パネル開後average<0.05s=" + scenarioValue(avg2 < 0.05) +
                         "(" + fixedWin("%.4f", avg2) +
                         "s) (expect both true・修正前はWM_PAINT毎に全annots再構築+パネル毎回再構築で人間が知覚できる遅延だった)");
    // The figures are printed before this test, so a failing run still shows them. An average of
    // exactly 0.05 s fails, in line with the "<0.05" above.
    if (avg0 >= 0.05 || avg2 >= 0.05)
        failAndExitWin("UITEST FAIL: layout_paint_perf_114 still slow avg0=" + scenarioValue(avg0) +
                       " avg2=" + scenarioValue(avg2));
}

// Loads the render with many small shapes: 500 items of 200 points each, 100000 rectangles in all.
// No time limit is applied; the run can fail just for want of a document or backend.
void scenarioMsaaPresentPerf500Win(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc =
        layoutDocOrFail("UITEST FAIL: msaa_present_perf_500 no doc/backend", true);
    // One generator runs on through all items, so their point clouds differ from each other but
    // repeat from run to run.
    XorShift random;
    SharedList<PlotItem> items;
    for (int64_t i = 0; i < 500; ++i) {
        const PlotItem item = syntheticPlotItemWin("mp" + std::to_string(i), "MP" + std::to_string(i) + ".fcs",
                                            64.0 * static_cast<double>(i % 22), 64.0 * static_cast<double>(i / 22),
                                            60, 60);
        std::vector<GeomVertexGPU> geometry;
        for (int k = 0; k < 200; ++k) {
            // Each number is drawn in its own statement, because the order in which function
            // arguments are evaluated is not fixed and the sequence has to be the same everywhere.
            const float px = random.next() * 60;
            const float py = random.next() * 60;
            const float r = random.next();
            const float g = random.next();
            const float b = random.next();
            appendUIRect(geometry, px, py, 1.5f, 1.5f, Float4(r, g, b, 1));
        }
        (*gItemPlotCache)[*item.id] = placeholderPlot(item, geometry);
        items.push_back(item);
    }
    replaceItems(*doc, items);
    // The swap size is set before the tiles are built so that it matches the 1400 × 900 of the
    // offscreen renders.
    gSwapW = 1400;
    gSwapH = 900;
    const LayoutPaintTiles tiles = buildLayoutPaintTiles();
    printScenarioLineWin("UITEST msaa_present_perf_500: tiles=" + std::to_string(tiles.tiles.size()));
    printRenderLine("msaa_present_perf_500", "500tile×200点", timeOffscreenRenders(tiles, 60), 60);
}

// The counterpart to the many small points: one item with 100 layers of its full size, so the work
// lies in filling pixels and hardly in vertices.
void scenarioMsaaFillratePerfWin(const ScenarioRun&) {
    const std::shared_ptr<LayoutDoc> doc = layoutDocOrFail("UITEST FAIL: msaa_fillrate_perf no doc/backend", true);
    const PlotItem item = syntheticPlotItemWin("fr0", "FR.fcs", 0, 0, 1400, 900);
    std::vector<GeomVertexGPU> geometry;
    // The low opacity means each layer has to be blended with those below it instead of hiding
    // them. Green alternates between 0 and 1 from layer to layer.
    for (int i = 0; i < 100; ++i) appendUIRect(geometry, 0, 0, 1400, 900, Float4(0.5f, (i & 1), 0.5f, 0.02f));
    ItemPlot plot = placeholderPlot(item, geometry);
    // Changed on the local plot before it is copied into the cache, since a later change here
    // would not reach the stored entry.
    plot.data.plotArea = PlotGPUData::Area{0, 0, 0, 0};
    (*gItemPlotCache)["fr0"] = plot;
    replaceItems(*doc, SharedList<PlotItem>{item});
    gSwapW = 1400;
    gSwapH = 900;
    const LayoutPaintTiles tiles = buildLayoutPaintTiles();
    printScenarioLineWin("UITEST msaa_fillrate_perf: tiles=" + std::to_string(tiles.tiles.size()) +
                         " verts=" + std::to_string(plot.data.frameGeomVertexCount));
    printRenderLine("msaa_fillrate_perf", "全画面×100重ね塗り", timeOffscreenRenders(tiles, 60), 60);
}
