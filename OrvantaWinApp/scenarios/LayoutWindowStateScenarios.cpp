// The layout window's state where users found it wrong: both toolbars and the
// start-up zoom at the default window size, the plot settings panel opened
// beside its plot rather than over it, a plot brought in front of an object
// that covers it, the selection overlay dropped on a tab switch, and a loaded
// layout without the selection it was saved with.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceToolbar.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "renderer/LayoutToolbarModel.h"

namespace {

// Size in pixels of the images written by dumpLayout. scenarioLayoutSwitchSelOverlayClearsWin also
// takes it as the swap size but computes its zoom from the literals 1400.0 and 900.0, so the two
// must change together.
constexpr int64_t kDumpW = 1400;
constexpr int64_t kDumpH = 900;

void dumpLayout(const ScenarioRun& run, const std::string& name) {
    dumpLayoutRenderRGBAWin(run.outDir, name, kDumpW, kDumpH);
}

// The largest right edge of the hit areas; 0 for none.
float rightmostEdge(const std::vector<UIHit>& hits) {
    // Starting from 0 means that hit areas lying wholly left of the window also give 0. Two areas
    // at x 10 with width 20 and at x 40 with width 5 give 45.
    float right = 0;
    for (const UIHit& hit : hits) right = std::max(right, hit.x + hit.w);
    return right;
}

// The active page's plot items and objects from back to front, each as
// "item:" or "annot:" and its id.
std::string stackingOrder() {
    // The local copy of the pointer keeps the document alive during the walk, and the page below
    // is a copy, so the result describes one moment even if the document changes later.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return scenarioList(std::vector<std::string>{});
    const Layout page = doc->currentLayout();
    std::vector<std::string> entries;
    for (const LayoutZOrder::ValueRef& ref : LayoutZOrder::orderedValues(page.itemsList(), page.annotsList())) {
        // The kind says which alternative the variant holds; std::get throws if the two disagree,
        // so every new kind needs its own branch here and in the prefix below.
        const std::optional<std::string>& id = ref.kind == LayoutZOrder::Kind::item
                                                   ? std::get<PlotItem>(ref.value).id
                                                   : std::get<Annotation>(ref.value).id;
        entries.push_back((ref.kind == LayoutZOrder::Kind::item ? "item:" : "annot:") + id.value_or("?"));
    }
    return scenarioList(entries);
}

// One text form for all hit-test lines, so that the results before and after a restacking can be
// compared by eye.
std::string hitText(const LayoutHitWin& hit) {
    return "(id: " + optionalTextWin(hit.id) + ", isItem: " + scenarioValue(hit.isItem) + ")";
}

LayoutHitWin hitAt(float x, float y) { return layoutHitTest(x, y, gLayoutDoc.get()); }

// A pseudo-colour plot of channels 0 and 1 of the file at 96 dpi, the only
// plot item of the active page.
PlotItem lonePlotItem(const std::string& id, const std::string& file, double x, double y, double w, double h) {
    const PlotItem item = syntheticPlotItemWin(id, file, x, y, w, h);
    replacePagePlotItemsWin({item});
    return item;
}

// The same, painted from a placeholder plot of its size so that it needs no
// sample data.
PlotItem placeholderPlotItem(const std::string& id, const std::string& file, double x, double y, double w, double h) {
    // The cache entry below is stored under the same id that the page's item carries, because
    // plots are looked up by item id; with another key the placeholder would not be found for this
    // item.
    const PlotItem item = lonePlotItem(id, file, x, y, w, h);
    ItemPlot plot;
    plot.data.tileSize = {static_cast<float>(w), static_cast<float>(h)};
    gItemPlotCache.get()[id] = std::move(plot);
    return item;
}

// Ends the scenario when either the document or the backend is absent, so callers may use the
// returned pointer without testing it.
std::shared_ptr<LayoutDoc> docWithBackend(const std::string& scenario) {
    ensureDefaultLayoutDocWin();
    std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) failAndExitWin("UITEST FAIL: " + scenario + " no doc/backend");
    return doc;
}

// Rounds to the nearest whole percent. The float nearest to 1.4 lies slightly below it, giving
// 139.999998 after the multiplication: rounding yields 140, where truncation would yield 139 and
// break the comparisons with 140.
int64_t percent(float fit) { return std::lround(fit * 100.0); }

// The words after the output folder of a scenario that opens a real
// workspace: its file, its sample folder and a layout name. The name is every
// word after the folder, so that a name with blanks survives a caller that
// splits the command line at them.
struct WorkspaceRunArgs {
    std::string path;
    std::string folder;
    std::string layoutName;
};
std::optional<WorkspaceRunArgs> workspaceRunArgs(const ScenarioRun& run) {
    const std::optional<std::string> path = run.further(0), folder = run.further(1);
    std::optional<std::string> name = run.further(2);
    // All three words are required; with fewer the callers report a skip and end with code 0
    // instead of failing.
    if (!path || !folder || !name) return std::nullopt;
    // Continues from the fourth word up to the first absent one and joins with a single blank:
    // "Layout", "of", "day" become "Layout of day". Nothing else can therefore follow the layout
    // name on the command line.
    for (size_t i = 3; run.further(i); ++i) *name += " " + *run.further(i);
    return WorkspaceRunArgs{*path, *folder, *name};
}

// The workspace loaded with background builds really in the background, as
// after a normal launch, once its gate tree has caught up (30 s at most).
std::shared_ptr<LayoutDoc> loadInBackground(const WorkspaceRunArgs& args, const std::string& scenario) {
    // Must be cleared before the load, since that is what lets the builds run in the background.
    // It stays cleared on return: the caller sets it back to true when it is done.
    gHeadlessMode = false;
    loadWorkspaceIntoShell(args.path, args.folder, -1);
    waitForGateTreeRowsWin(30);
    std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: " + scenario + " gLayoutDoc nil");
    return doc;
}

// The index of the layout with that name, or the scenario ends naming the
// layouts there are.
int64_t requireLayoutNamed(const LayoutDoc& doc, const std::string& name, const std::string& scenario) {
    // Compares against a copy of the list. A layout without a name never matches, and of several
    // layouts with the same name the first one wins.
    const std::vector<Layout> layouts(doc.layouts().begin(), doc.layouts().end());
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].name == name) return static_cast<int64_t>(i);
    // No return follows, so this relies on failAndExitWin not coming back.
    failAndExitWin("UITEST FAIL: " + scenario + " レイアウト名'" + name +
                   "'が見つからない(存在する名前=" + scenarioList(layoutNamesWin(layouts)) + ")");
}

// A timed click (press and release through the layout handlers, no
// modifiers) at the window point of a design point; the seconds it took.
double timedClickAtDesign(double x, double y) {
    // Design points become window points by scaling first and adding the offset afterwards: with a
    // fit of 1.4 and an offset of 10, design x 130 lands at 192. Fit and offsets must be final
    // before the call.
    const float cx = static_cast<float>(x) * gLayoutFit + gLayoutOffX;
    const float cy = static_cast<float>(y) * gLayoutFit + gLayoutOffY;
    // The clock starts after the coordinates are worked out and covers both press and release, so
    // selection work done in either handler is counted. A steady clock is not moved by changes of
    // the system time.
    const auto start = std::chrono::steady_clock::now();
    layoutPlotMouseDown(cx, cy, false);
    layoutPlotMouseUp();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fourPlaces(double seconds) {
    // Fixed four decimals keep the timing lines comparable: 0.04267 becomes 0.0427. Passing the
    // buffer size makes snprintf cut an overlong number instead of writing past the end.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", seconds);
    return text;
}

}  // namespace

// Checks three things in turn at a window width of 1550: the workspace toolbar fits, the layout
// toolbar fits in what the left panel leaves, and the start-up zoom of 140% survives the first
// build of the paint tiles. Each failed check ends the scenario, so a later one is reached only
// when the earlier ones hold.
void scenarioStartupWindowSizeDefaultWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT startup_window_size_default: ";
    // The toolbar reads its dpi from the screen: a fixed one keeps the
    // verdict independent of the machine.
    if (platform::HeadlessBackend* headless = scenarioModalScriptWin()) {
        // Set before the document is created and the toolbar is painted, so that both see the
        // fixed screen. Without a headless backend this step is skipped and the real screen
        // applies.
        platform::ScreenMetrics screen;
        screen.dpi = 96;
        screen.width = 1920;
        screen.height = 1080;
        screen.workArea = {0, 0, 1920, 1040};
        headless->setScreen(screen);
    }
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: startup_window_size_default no doc");
    const HWND toolbar = gWsToolbarHwnd;
    HDC dc = toolbar ? GetDC(toolbar) : nullptr;
    if (!dc) failAndExitWin("UITEST FAIL: startup_window_size_default no toolbar hwnd/hdc");
    const UINT dpi = GetDpiForWindow(toolbar);
    // Painting is what fills gWsToolbarHits, so it has to come before the edge is measured. The
    // height is 42 at 96 dpi and scales with the window's dpi: 144 dpi gives 63, and a reported
    // dpi of 0 counts as 96.
    paintWorkspaceToolbarWin(dc, 1550, static_cast<int>(std::lround((dpi ? dpi : 96) / 96.0 * 42)));
    ReleaseDC(toolbar, dc);
    const float wsRight = rightmostEdge(gWsToolbarHits.get());
    printScenarioLineWin(p + "wsツールバー最右端=" + scenarioFloatWin(wsRight) +
                         " (expect <= 1550、超えるとクリップされる)");
    if (wsRight > 1550) failAndExitWin("UITEST FAIL: startup_window_size_default ws toolbar overflow");

    // The group choices open with the entry for all samples, followed by the groups of the shell
    // in their order, so the toolbar is measured with the texts it would show.
    std::vector<std::string> groupChoices = {"All Samples"};
    for (const WsGroup& g : *gGroups) groupChoices.push_back(g.name);
    const LayoutDoc::SelectionInfoLines info = doc->selectionInfoLines();
    // Laid out at 96 dpi and a width of 1210, which is 1550 less the 340 of the left panel. The
    // hit areas come back with the result here, so no painting is needed to measure them.
    const LayoutChrome chrome =
        buildLayoutToolbarChrome(1210, 1000, 96, gAnnotGlyphAtlas.get(), gLayoutNames, gCurLayout, gLayoutToolMode,
                                 layoutToolbarStateFromSelectionWin(), groupChoices, gBatchGroupIndex, gBatchOrder,
                                 gBatchCount, doc->currentLayout().paper.value_or("794x1123"), gFileListVisible,
                                 info.main, info.stroke.value_or(""), info.fill.value_or(""));
    const float ltRight = rightmostEdge(chrome.hits);
    printScenarioLineWin(p + "レイアウトツールバー最右端=" + scenarioFloatWin(ltRight) +
                         " (expect <= 1210=1550-左パネル340、超えるとクリップされる)");
    if (ltRight > 1210) failAndExitWin("UITEST FAIL: startup_window_size_default layout toolbar overflow");

    printScenarioLineWin(p + "起動直後gLayoutFit=" + scenarioFloatWin(gLayoutFit) + " (" +
                         std::to_string(percent(gLayoutFit)) +
                         "%) gLayoutZoomSet=" + scenarioValue(gLayoutZoomSet.get()) + " (expect 140%・true)");
    // Both halves matter: the zoom has to be 140%, and the flag has to mark it as set, so that the
    // automatic fit leaves it alone in the build below.
    if (percent(gLayoutFit) != 140 || !gLayoutZoomSet)
        failAndExitWin("UITEST FAIL: startup_window_size_default initial zoom mismatch");
    // The size has to be in place before the tiles are built, because the automatic fit depends on
    // it. At this size the fit would give 146%, which differs from 140% in whole percent, so an
    // overwritten zoom is visible in the check.
    gSwapW = 1210;
    gSwapH = 1000;
    (void)buildLayoutPaintTiles();
    printScenarioLineWin(p + "buildLayoutPaintTiles後gLayoutFit=" + scenarioFloatWin(gLayoutFit) + " (" +
                         std::to_string(percent(gLayoutFit)) +
                         "%) (expect 140%のまま維持・自動フィット146%で上書きされないこと)");
    if (percent(gLayoutFit) != 140)
        failAndExitWin("UITEST FAIL: startup_window_size_default zoom overwritten by auto-fit");
}

// Puts one plot on the page, opens its settings as a click would, and compares the rectangles of
// plot and panel in window pixels. Both verdicts are printed with their expected value; the
// scenario itself ends early only if no panel opens.
void scenarioPlotSettingsPositionBesidePlotWin(const ScenarioRun& run) {
    const std::string s = "plot_settings_position_beside_plot";
    const std::shared_ptr<LayoutDoc> doc = docWithBackend(s);
    const PlotItem item = placeholderPlotItem("psItem", "PS.fcs", 400, 300, 100, 100);
    rebuildLayoutTilesFromDoc(true);
    dumpLayout(run, "00_before_open");
    openPlotSettingsFromClickWin("psItem");
    if (gPlotSettingsPanels->empty()) failAndExitWin("UITEST FAIL: " + s + " panel not opened");
    // Read after the panel has opened, so that the plot's rectangle is computed with the same view
    // the panel stands in.
    const float fit = gLayoutFit, offX = gLayoutOffX, offY = gLayoutOffY;
    // The plot's corners in window pixels. With a fit of 1.4 and an offset of 0, the plot from 400
    // to 500 in design x spans 560 to 700.
    const float ix0 = static_cast<float>(*item.x) * fit + offX, iy0 = static_cast<float>(*item.y) * fit + offY;
    const float ix1 = static_cast<float>(*item.x + *item.w) * fit + offX;
    const float iy1 = static_cast<float>(*item.y + *item.h) * fit + offY;
    const PlotSettingsPanelState panel = gPlotSettingsPanels->front();
    const HWND layout = gLayoutHwnd;
    // A missing window or a reported dpi of 0 falls back to 96, so the scale below never becomes
    // 0.
    const UINT reported = layout ? GetDpiForWindow(layout) : 0;
    const float dpi = static_cast<float>(reported ? reported : 96);
    const std::optional<PanelChromeTile> tile = plotSettingsPanelTileWin(panel);
    // The panel state holds only the position used here. The width is 300 at 96 dpi and scales
    // along, for example 450 at 144 dpi, while the height is taken from the built tile and counts
    // as 0 when there is none.
    const float px0 = panel.x, py0 = panel.y, px1 = panel.x + 300 * dpi / 96, py1 = panel.y + (tile ? tile->h : 0);
    const auto f = [](float v) { return scenarioFloatWin(v); };
    printScenarioLineWin("UITEST DEBUG " + s + ": item=(" + f(ix0) + "," + f(iy0) + ")-(" + f(ix1) + "," + f(iy1) +
                         ") panel=(" + f(px0) + "," + f(py0) + ")-(" + f(px1) + "," + f(py1) + ")");
    // Two rectangles are apart as soon as one lies wholly past an edge of the other; touching
    // edges count as apart. For a plot from 560 to 700, a panel starting at 712 satisfies the
    // first test alone.
    const bool noOverlap = px0 >= ix1 || px1 <= ix0 || py0 >= iy1 || py1 <= iy0;
    printScenarioLineWin("UITEST ASSERT " + s + ": パネルとプロットが重ならない=" + scenarioValue(noOverlap) +
                         " (expect true=プロットが隠れない・ユーザー報告の主眼)");
    // Stricter than the check above: a panel directly above or below the plot does not overlap it
    // but is not beside it either. At most one of the two holds for rectangles of positive width.
    const bool right = px0 >= ix1, left = px1 <= ix0;
    printScenarioLineWin("UITEST ASSERT " + s + ": プロットの右または左に配置=" + scenarioValue(right || left) +
                         " (expect true) besideRight=" + scenarioValue(right) + " besideLeft=" + scenarioValue(left));
    buildLayoutChromeTile();
    dumpLayout(run, "01_panel_open");
}

// Covers a plot with a filled rectangle and follows the stacking through three states: the
// default, the plot brought to front, and the plot sent back. In each state the hit test at the
// same point shows which of the two a click would reach.
void scenarioPlotZorderBringToFrontWin(const ScenarioRun& run) {
    const std::string s = "plot_zorder_bring_to_front";
    const std::string p = "UITEST ASSERT " + s + ": ";
    const std::shared_ptr<LayoutDoc> doc = docWithBackend(s);
    placeholderPlotItem("zoItem", "ZO.fcs", 100, 100, 100, 100);
    Annotation cover;
    cover.id = doc->nextAnnotationId();
    cover.type = "rect";
    // The cover spans 80 to 220 in both directions and the plot 100 to 200, so it hides the plot
    // with 20 to spare on every side. Only the stacking order can then decide the hit in the
    // middle.
    cover.x = 80;
    cover.y = 80;
    cover.w = 140;
    cover.h = 140;
    cover.fillColor = "#0000ff";
    cover.color = "#000000";
    cover.size = 2.0;
    // The replacing call takes the whole list, so the present annotations are fetched and
    // extended; passing the cover alone would drop them.
    std::vector<Annotation> annots = pageAnnotationsWin();
    annots.push_back(cover);
    replacePageAnnotationsWin(annots);
    rebuildLayoutTilesFromDoc(true);
    dumpLayout(run, "00_before_bring_to_front");
    const std::string annotEntry = "\"annot:" + cover.id.value_or("?") + "\"";
    printScenarioLineWin(p + "既定z順=" + stackingOrder() + " (expect [\"item:zoItem\", " + annotEntry +
                         "]=itemが背面)");
    printScenarioLineWin(p + "既定状態のヒットテスト=" + hitText(hitAt(150, 150)) +
                         " (expect isItem=false=注釈が前面のまま・従来のデフォルト挙動を維持)");
    // Bringing to front acts on the selection, so the plot has to be selected first. The rebuild
    // afterwards brings the painted tiles in line with the new order before they are examined.
    doc->setSel("zoItem");
    doc->bringSelectionToFront();
    rebuildLayoutTilesFromDoc(true);
    printScenarioLineWin(p + "bringToFront後z順=" + stackingOrder() + " (expect [" + annotEntry +
                         ", \"item:zoItem\"]=itemが前面)");
    printScenarioLineWin(p + "bringToFront後のヒットテスト=" + hitText(hitAt(150, 150)) +
                         " (expect id=zoItem isItem=true=プロットが前面になりクリックできる・#99の主眼)");
    // The bands tell the painter before which plot a run of annotations is drawn, so index 0 puts
    // the cover behind the first plot. This checks the painting order separately from the hit
    // test, which could be right on its own. An empty list prints -1, as front() must not be
    // called on it.
    const std::vector<AnnotBand>& bands = gAnnotBands.get();
    printScenarioLineWin(p + "gAnnotBands.count=" + std::to_string(bands.size()) + " (expect 1) beforeItemIndex=" +
                         std::to_string(bands.empty() ? -1 : bands.front().beforeItemIndex) +
                         " (expect 0=注釈がitemより先(背面)に描画=item が視覚的に前面)");
    buildLayoutChromeTile();
    dumpLayout(run, "01_after_bring_to_front");
    // Relies on the plot still being selected from the step before. The expected result equals the
    // default state, which shows that the two commands undo each other.
    doc->sendSelectionToBack();
    rebuildLayoutTilesFromDoc(true);
    printScenarioLineWin(p + "sendToBack後のヒットテスト=" + hitText(hitAt(150, 150)) +
                         " (expect isItem=false=注釈が前面へ戻る・対称性の確認)");
}

// Opens a real workspace, selects a plot by a click in the named layout, switches to the next
// layout and looks whether the selection overlay has gone. The needed files come from the command
// line, so missing words or a single layout make it a skip, not a failure.
void scenarioLayoutSwitchSelOverlayClearsWin(const ScenarioRun& run) {
    const std::string s = "layout_switch_sel_overlay_clears";
    const std::string p = "UITEST ASSERT " + s + ": ";
    const std::optional<WorkspaceRunArgs> args = workspaceRunArgs(run);
    if (!args) {
        printScenarioLineWin("UITEST SKIP " + s + ": 引数不足(riduPath/fcsFolder/layoutNameAを渡すこと)");
        exitScenarioWin(0);
    }
    const std::shared_ptr<LayoutDoc> doc = loadInBackground(*args, s);
    const std::vector<Layout> layouts(doc->layouts().begin(), doc->layouts().end());
    if (layouts.size() < 2) {
        // loadInBackground left the headless flag cleared, so this early way out restores it as
        // the normal end does.
        gHeadlessMode = true;
        printScenarioLineWin("UITEST SKIP " + s + ": レイアウトタブが1個しか無く切替を検証できない");
        exitScenarioWin(0);
    }
    const std::optional<std::string> nameA = args->layoutName;
    const int64_t indexA = requireLayoutNamed(*doc, args->layoutName, s);
    switchActiveLayoutWin(indexA, true);
    // A copy of the page: the reference to its item list below stays valid while the document is
    // switched and rebuilt.
    const Layout pageA = doc->currentLayout();
    const SharedList<PlotItem>& items = pageA.itemsList();
    if (items.size() == 0) failAndExitWin("UITEST FAIL: " + s + " layout '" + *nameA + "' に item が無い");
    const PlotItem item = items[0];
    // The plot is built in the background. The click comes only after waiting up to 30 s for it to
    // reach the cache, so that the selection is made on a painted plot.
    renderLayoutTileWinAsync(item);
    const std::string itemId = item.id.value_or("");
    pumpUntilItemPlotCachedWin(itemId, 30);
    const double x = item.x.value_or(0), y = item.y.value_or(0), w = item.w.value_or(100), h = item.h.value_or(100);
    gSwapW = kDumpW;
    gSwapH = kDumpH;
    // The swap size has to be set first and the chrome built next, because the top of the content
    // area is read from the built chrome and the zoom depends on it.
    buildLayoutChromeTile();
    const double top = gLayoutChrome->contentTop;
    // Zooms so that twice the plot's size fits into the area below the toolbar. For a 200 by 200
    // plot and a top of 100 the candidates are 1400/400 = 3.5 and 800/400 = 2, and the smaller
    // one, 2, wins. The lower bound of 1 keeps a plot of size 0 from dividing by zero.
    const double fit = std::min(1400.0 / std::max(2 * w, 1.0), (900.0 - top) / std::max(2 * h, 1.0));
    gLayoutFit = static_cast<float>(fit);
    // Leaves half a plot's width free on the left. With width 200, x 300 and fit 2 the offset is
    // -400, so the plot's left edge lands at 200 and its middle at 400. The vertical offset does
    // the same below the toolbar.
    gLayoutOffX = static_cast<float>(-(x - w / 2) * fit);
    gLayoutOffY = static_cast<float>(top - (y - h / 2) * fit);
    rebuildLayoutTilesFromDoc(true);
    // Press and release at the plot's middle, converted with the same fit and offsets as the
    // rebuilt tiles. Any other order would aim the click at a view that is no longer current.
    layoutPlotMouseDown(static_cast<float>((x + w / 2) * fit + gLayoutOffX),
                        static_cast<float>((y + h / 2) * fit + gLayoutOffY), false);
    layoutPlotMouseUp();
    // Confirms the starting state: without an overlay here, its absence after the switch would
    // prove nothing.
    printScenarioLineWin(
        p + "layoutA選択後 選択確定=" + scenarioValue(doc->selectedIds() == std::vector<std::string>{itemId}) +
        " gSelTile非nil=" + scenarioValue(gSelTile->has_value()) + " (expect true/true)");
    buildLayoutChromeTile();
    dumpLayout(run, "00_selected_in_layoutA");
    // The next layout, wrapping from the last to the first: with three layouts, index 2 leads to
    // 0. As there are at least two, the result always differs from the starting layout.
    const int64_t indexB = (indexA + 1) % static_cast<int64_t>(layouts.size());
    switchActiveLayoutWin(indexB, true);
    const std::string nameB = doc->layouts()[static_cast<size_t>(indexB)].name.value_or("?");
    // Tested straight after the switch and before the chrome is built again, so the switch itself
    // has to have dropped the overlay.
    printScenarioLineWin(p + "layoutB('" + nameB + "')切替後 gSelTile=nil(前タブのハンドル残存なし)=" +
                         scenarioValue(!gSelTile->has_value()) + " (expect true)");
    buildLayoutChromeTile();
    dumpLayout(run, "01_after_switch_no_stale_handles");
    gHeadlessMode = true;
}

// Loads a workspace built in memory whose layout carries all three kinds of saved selection state,
// and fails if any of them is still there in the loaded document.
void scenarioFmt8SelectionResetOnLoadWin(const ScenarioRun&) {
    const std::string s = "fmt8_selection_reset_on_load";
    Layout saved;
    // The layout gets no plots or annotations here, so these ids name nothing on it; only the
    // stored selection fields matter to the check.
    saved.sel = "a48112";
    saved.selSet = std::vector<std::string>{"a48112"};
    saved.groupFocusId = "g1";
    Workspace ws;
    ws.layouts = std::vector<Layout>{saved};
    // Clearing the document first makes sure that the one examined afterwards comes from this
    // load: if the load produced none, the null check below catches it instead of passing on an
    // older document.
    gLayoutDoc = nullptr;
    gRiduLoadedPath = std::nullopt;
    const bool ok = buildLayoutFromWorkspace("fmt8_test.ridu", "", -1, ws);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!ok || !doc || doc->layouts().size() == 0)
        failAndExitWin("UITEST FAIL " + s + ": 読込自体が失敗(ok=" + scenarioValue(ok) + ")");
    const Layout page = doc->layouts()[0];
    printScenarioLineWin("UITEST ASSERT " + s + ": sel=" + optionalTextWin(page.sel) +
                         " selSet=" + scenarioList(page.selSetList()) +
                         " groupFocusId=" + optionalTextWin(page.groupFocusId) + " (expect nil/[]/nil)");
    // Each field is checked separately, because one that survived alone would still restore part
    // of the old selection.
    if (page.sel || page.groupFocusId || !page.selSetList().empty())
        failAndExitWin("UITEST FAIL " + s + ": 選択状態が復元されたまま(保存されていたsel/selSet/groupFocusIdが残存)");
    printScenarioLineWin("UITEST PASS: " + s);
}

// Renders every plot of a named layout from a real workspace, fits them all into a large view and
// times one click on a plot. The selection and the 0.5 s limit are printed as verdicts; they do
// not end the scenario.
void scenarioClickSelectRealTest11Win(const ScenarioRun& run) {
    const std::string s = "click_select_real_test11";
    const std::optional<WorkspaceRunArgs> args = workspaceRunArgs(run);
    if (!args) {
        printScenarioLineWin("UITEST SKIP " + s + ": 引数不足(riduPath/fcsFolder/layoutNameを渡すこと)");
        exitScenarioWin(0);
    }
    const std::shared_ptr<LayoutDoc> doc = loadInBackground(*args, s);
    switchActiveLayoutWin(requireLayoutNamed(*doc, args->layoutName, s), true);
    const Layout page = doc->currentLayout();
    // A copy of the items, so that the counting below and the later choice of a target work on a
    // fixed list while background results arrive.
    const std::vector<PlotItem> items(page.itemsList().begin(), page.itemsList().end());
    printScenarioLineWin("UITEST DEBUG " + s + ": layout='" + args->layoutName +
                         "' items=" + std::to_string(items.size()));
    if (items.empty()) failAndExitWin("UITEST FAIL: " + s + " empty layout");
    for (const PlotItem& item : items) renderLayoutTileWinAsync(item);
    // Counts the items whose id has an entry in the plot cache. It is evaluated repeatedly while
    // waiting and once more afterwards.
    const auto cachedCount = [&] {
        return std::count_if(items.begin(), items.end(),
                             [](const PlotItem& i) { return gItemPlotCache->count(i.id.value_or("")) > 0; });
    };
    pumpUntilWin([&] { return cachedCount() == static_cast<std::ptrdiff_t>(items.size()); }, 120);
    const std::string total = std::to_string(items.size());
    // Counted anew after the wait, because the 120 s may run out with some plots still open; the
    // line then shows how many were finished.
    const int64_t rendered = cachedCount();
    printScenarioLineWin("UITEST ASSERT " + s + ": 全" + total + "item中" + std::to_string(rendered) +
                         "件描画完了=" + scenarioValue(rendered == static_cast<int64_t>(items.size())) + " (expect " +
                         total + "/" + total + ")");

    // Starts from an inverted box, so the first item replaces all four bounds whatever its
    // position. The earlier check for an empty layout guarantees at least one item, which keeps
    // the bounds from staying infinite.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const PlotItem& i : items) {
        const double x = i.x.value_or(0), y = i.y.value_or(0);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x + i.w.value_or(100));
        maxY = std::max(maxY, y + i.h.value_or(100));
    }
    gSwapW = 2600;
    gSwapH = 1800;
    buildLayoutChromeTile();
    const double top = gLayoutChrome->contentTop;
    // The smaller of the two scales shows the whole box. For a box of 1000 by 850 and a top of 100
    // they are 2600/1000 = 2.6 and 1700/850 = 2, so 2 is used. The bound of 1 prevents a division
    // by zero.
    const double fit = std::min(2600.0 / std::max(maxX - minX, 1.0), (1800.0 - top) / std::max(maxY - minY, 1.0));
    gLayoutFit = static_cast<float>(fit);
    // Moves the box's left edge to window x 0 and its top edge to just below the toolbar: with a
    // left edge of 50 and fit 2 the offset is -100.
    gLayoutOffX = static_cast<float>(-minX * fit);
    gLayoutOffY = static_cast<float>(top - minY * fit);
    rebuildLayoutTilesFromDoc(true);
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "00_before_click", 2600, 1800);

    // Takes the first item with a cached plot rather than simply the first, since the wait may
    // have ended before every plot was ready.
    const auto target = std::find_if(items.begin(), items.end(),
                                     [](const PlotItem& i) { return gItemPlotCache->count(i.id.value_or("")) > 0; });
    if (target == items.end()) failAndExitWin("UITEST FAIL: " + s + " no rendered item to click");
    const double dx = target->x.value_or(0) + target->w.value_or(100) / 2;
    const double dy = target->y.value_or(0) + target->h.value_or(100) / 2;
    printScenarioLineWin(
        "UITEST DEBUG " + s + ": clicking item id=" + target->id.value_or("?") +
        " fname=" + target->_fname.value_or("") + " design=(" + scenarioValue(dx) + "," + scenarioValue(dy) +
        ") client=(" + scenarioFloatWin(static_cast<float>(dx) * gLayoutFit + gLayoutOffX) + "," +
        scenarioFloatWin(static_cast<float>(dy) * gLayoutFit + gLayoutOffY) + ") fit=" + scenarioFloatWin(gLayoutFit));
    const double elapsed = timedClickAtDesign(dx, dy);
    printScenarioLineWin("UITEST PERF " + s + ": 実データ(" + total + "item)でのクリック実処理時間 = " +
                         fourPlaces(elapsed) + "s (詳細はinteraction_debug.logのCHECKPOINT行を参照)");
    // The selection must consist of exactly the clicked item; a further id in it would make the
    // comparison false.
    printScenarioLineWin("UITEST ASSERT " + s + ": 選択確定=" +
                         scenarioValue(doc->selectedIds() == std::vector<std::string>{target->id.value_or("")}) +
                         " elapsed<0.5s=" + scenarioValue(elapsed < 0.5) + "(" + fourPlaces(elapsed) + "s)");
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_click", 2600, 1800);
    gHeadlessMode = true;
}

// Clicks a plot for which nothing has been prepared, so the measured time includes whatever the
// handlers have to do without cached channels. Unlike in the scenario with real data, a wrong
// selection ends this one as failed, while the time is only printed.
void scenarioClickSelectGatehitCacheMissWin(const ScenarioRun& run) {
    const std::string s = "click_select_gatehit_cache_miss";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The sample files are written first so that the plot can refer to one of them; if none was
    // written, the item gets an empty file name.
    const std::vector<std::string> names = writeFixtureSampleSetWin(run.fileText("fcs"));
    // No plot is built for it: the sample's channels are not cached when the
    // click arrives.
    const PlotItem item =
        lonePlotItem(doc->nextPlotItemId(), names.empty() ? std::string() : names.front(), 20, 10, 220, 230);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup", 1400, 900);
    // The middle of the plot at 20, 10 with size 220 by 230, which is design point 130, 125. The
    // sums must follow if the item's rectangle above changes.
    const double elapsed = timedClickAtDesign(20 + 110, 10 + 115);
    printScenarioLineWin("UITEST PERF " + s + ": channelsMeta未キャッシュ状態でのクリック実処理時間 = " +
                         fourPlaces(elapsed) + "s (詳細はinteraction_debug.logのCHECKPOINT行を参照)");
    const bool selected = doc->selectedIds() == std::vector<std::string>{*item.id};
    printScenarioLineWin("UITEST ASSERT " + s + ": 選択確定=" + scenarioValue(selected) +
                         " elapsed<0.5s=" + scenarioValue(elapsed < 0.5) + "(" + fourPlaces(elapsed) + "s)");
    if (!selected) failAndExitWin("UITEST FAIL: " + s + " selection not established");
}
