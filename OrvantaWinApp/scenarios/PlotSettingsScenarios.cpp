// The floating plot settings panel of the layout window: opened by a double
// click and for a selection, its checkboxes, sliders and dropdowns applied
// to the panel's items, one undo step for several edits, and the option
// lists the dropdowns offer.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/PlotSettingsEdits.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/MenuEntryProbes.h"
#include "OrvantaWinApp/scenarios/PlotSettingsScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "renderer/PlotSettingsPanel.h"

namespace {

// Drives plot settings panels over a live layout and prints a line per check, ending the run
// through failAndExitWin when a required piece is absent or a tested value differs. A scenario
// fills gLayoutDoc with items, opens a panel by double click, direct call or menu choice, then
// edits through mouse messages or the panel's handlers. Edits are read back from the document by
// item id, so a check covers the path from control to model. The scenarios share global state such
// as gLayoutDoc and gPlotSettingsPanels, so panels are closed before steps that count them or take
// the last one.
const std::vector<std::string> kGraphTypes = {"pseudo", "dot", "contour", "density", "hist"};

// The fixture samples, the document and the first sample's channels, or the
// guard's failure line.
std::vector<std::string> plotSettingsFixtures(const ScenarioRun& run) {
    // Samples go into an fcs folder below the run's output directory, and the returned names are
    // the ids that plot items refer to.
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    // The order of the tests matters: names.front() is reached only once the list is known to have
    // an entry. Callers then use names.front() and *gLayoutDoc without testing them again, so this
    // guard has to end the run.
    if (!gLayoutDoc.get() || names.empty() || !NativeFcsStore::shared()->channels(names.front()))
        failAndExitWin("UITEST FAIL: no doc/chans");
    return names;
}

// Builds the item without placing it on the page; putItems or a commit by the caller does that.
// Callers dereference its id straight away, so it must come back with one set.
PlotItem testItem(LayoutDoc& doc, const std::string& sample, const std::string& graphType, double x, double y) {
    return makeChannelPlotItemWin(doc, sample, graphType, x, y);
}

// Replaces the page's whole item list, so items already there are dropped rather than added to.
// The layout is a copy until it is committed, and the redraw follows the commit so that the window
// shows the new items before any mouse message is aimed at them.
void putItems(LayoutDoc& doc, const std::vector<PlotItem>& items) {
    Layout layout = doc.currentLayout();
    layout.items = SharedList<PlotItem>(items);
    doc.commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);
}

// Looks the item up afresh on each call and returns it by value, so a result kept from before an
// edit does not show that edit. A missing document or id gives a default-constructed item, which
// lets the callers read fields without a test of their own.
PlotItem findPlotItemByIdWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    return doc ? doc->plotItem(id).value_or(PlotItem{}) : PlotItem{};
}

// Converts design coordinates to client pixels as offset plus coordinate times the fit scale, then
// cuts off the fraction. With an offset of 10 and a fit of 0.5, design x 150 becomes client x 85.
// The conversion uses the current offset and fit, so the layout has to be laid out before the
// call.
void doubleClickDesign(double x, double y) {
    sendDoubleClickWin(gLayoutHwnd, truncateToInt32Win(gLayoutOffX + x * gLayoutFit),
                       truncateToInt32Win(gLayoutOffY + y * gLayoutFit));
}

// Hands out a copy of the last panel in the list, or nothing when no panel is open. The copy keeps
// the id, position and item ids it had at that moment and stays usable after the list changes.
std::optional<PlotSettingsPanelState> lastPanel() {
    const std::vector<PlotSettingsPanelState>& panels = gPlotSettingsPanels;
    return panels.empty() ? std::nullopt : std::optional(panels.back());
}

// Computes the field values anew from the panel's items. Call it again after an edit: a context
// held from before still describes the old graph type and values, and panelHit would lay out the
// old set of controls from it.
std::optional<PlotSettingsFieldContext> fieldContext(const PlotSettingsPanelState& panel) {
    const std::optional<PlotSettingsContextResultWin> ctx = makePlotSettingsFieldContextWin(panel.id, panel.itemIds);
    return ctx ? std::optional(ctx->context) : std::nullopt;
}

// Lays the panel out again just to learn where a control is. The hit's coordinates are relative to
// the panel's corner, and an empty result means that this context produces no control with that
// id, which is how the scenarios test whether a row exists.
std::optional<UIHit> panelHit(const PlotSettingsPanelState& panel, const PlotSettingsFieldContext& context,
                              const std::string& id) {
    return findHitById(buildPlotSettingsPanel(panel, context, nullptr, gSystemDpi).hits, id);
}

// Clicks 5 units in from the control's left edge and halfway down its height. The panel position
// is added because hits are panel-relative: with panel.x 200 and hit.x 12 the click lands at
// client x 217. Press and release share one point, so it is a click and not a drag.
void clickCheckbox(const PlotSettingsPanelState& panel, const UIHit& hit) {
    const int32_t x = truncateToInt32Win(panel.x + hit.x + 5), y = truncateToInt32Win(panel.y + hit.y + hit.h * 0.5);
    sendLButtonDownWin(gLayoutHwnd, x, y);
    sendLButtonUpWin(gLayoutHwnd, x, y);
}

// Presses 2 units inside the left end, moves once and releases 2 units before the right end, all
// at the same height. For a control 104 wide the pointer goes from offset 2 to offset 102. Staying
// inside the edges keeps both points on the control, so a result may fall slightly short of the
// maximum.
void dragSliderToEnd(const PlotSettingsPanelState& panel, const UIHit& hit) {
    const int32_t y = truncateToInt32Win(panel.y + hit.y + hit.h * 0.5);
    const int32_t x0 = truncateToInt32Win(panel.x + hit.x + 2), x1 = truncateToInt32Win(panel.x + hit.x + hit.w - 2);
    sendLButtonDownWin(gLayoutHwnd, x0, y);
    sendMouseDragMoveWin(gLayoutHwnd, x1, y);
    sendLButtonUpWin(gLayoutHwnd, x1, y);
}

// Takes the place of showing a popup: it stores the pending menu that the choice handler reads,
// then applies an index. The pending entry must be set first, since the handler is given nothing
// but the index. The index counts from zero within values, so with kGraphTypes 2 means contour and
// 4 means hist.
void chooseFromMenu(int64_t panelId, const std::string& field, const std::vector<std::string>& values, int64_t index) {
    gPendingPSMenu = PendingPlotSettingsMenuWin{panelId, field, values};
    applyPlotSettingsMenuChoice(index);
}

// These helpers print an unset field as nil and a set one wrapped in Optional(...), so a log line
// tells a field that was not written from one that was written with its default value.
std::string optText(const std::optional<std::string>& v) { return v ? "Optional(\"" + *v + "\")" : "nil"; }
std::string optBool(const std::optional<bool>& v) { return v ? "Optional(" + scenarioValue(*v) + ")" : "nil"; }
std::string optNumber(const std::optional<double>& v) { return v ? "Optional(" + scenarioValue(*v) + ")" : "nil"; }
std::string optInt(const std::optional<int64_t>& v) { return v ? "Optional(" + std::to_string(*v) + ")" : "nil"; }
// Prints the number of entries rather than their content; an empty list still shows as set, with 0
// series, and differs from nil.
std::string seriesText(const std::optional<std::vector<SeriesEntry>>& v) {
    return v ? "Optional(" + std::to_string(v->size()) + " series)" : "nil";
}

std::vector<std::string> idsOf(const std::vector<std::string>& ids) { return ids; }

}  // namespace

// Runs one document through four stages that build on each other: edits to a single item, one undo
// for all of them, a batch edit of two selected items, and the smoothing controls of a histogram.
// Up to the histogram stage the values are printed next to their expectations, and the run ends
// there only when a panel, context or control is missing.
void scenarioPlotSettingsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_settings: ";
    const std::vector<std::string> names = plotSettingsFixtures(run);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const PlotItem item1 = testItem(*doc, names.front(), "pseudo", 100, 100);
    // The second item starts at x 350, so the double click at design point 150, 150 lies left of
    // it and can concern just the first item. Both use the same sample, which leaves position and
    // id as what tells them apart.
    const PlotItem item2 = testItem(*doc, names.front(), "pseudo", 350, 100);
    const std::string id1 = *item1.id, id2 = *item2.id;
    putItems(*doc, {item1, item2});
    dumpLayoutRenderRGBAWin(run.outDir, "00_two_items", 1400, 900);

    doubleClickDesign(150, 150);
    std::optional<PlotSettingsPanelState> panel = lastPanel();
    printScenarioLineWin(p + "after doubleclick panels=" + std::to_string(gPlotSettingsPanels->size()) +
                         " (expect 1) itemIds=" + scenarioList(panel ? panel->itemIds : std::vector<std::string>{}) +
                         " (expect [" + id1 + "])");
    dumpLayoutRenderRGBAWin(run.outDir, "01_panel_open", 1400, 900);
    if (!panel) failAndExitWin("UITEST FAIL: no panel");

    std::optional<PlotSettingsFieldContext> ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL: no ctx");
    printScenarioLineWin("UITEST plot_settings: initial showPct=" + scenarioValue(ctx->showPct) +
                         " colorGamma=" + scenarioValue(ctx->colorGamma) + " graphType=" + ctx->graphType);
    // The checkbox is found in a freshly built layout and clicked with real mouse messages, so
    // this step covers hit testing and dispatch as well as the edit. The second item is read too,
    // to show that a panel opened for one item leaves the other alone.
    const std::optional<UIHit> showPct = panelHit(*panel, *ctx, "chk:showPct");
    if (!showPct) failAndExitWin("UITEST FAIL: no showPct hit");
    clickCheckbox(*panel, *showPct);
    printScenarioLineWin(p + "after showPct click item1.showPct=" + optBool(findPlotItemByIdWin(id1).showPct) +
                         " (expect true) item2.showPct=" + optBool(findPlotItemByIdWin(id2).showPct) +
                         " (expect nil=単独編集は対象外)");

    // The context is taken again because the checkbox click changed the item; the slider position
    // is then looked up in a layout that matches the current values.
    ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL: no ctx1");
    const std::optional<UIHit> gamma = panelHit(*panel, *ctx, "slider:gamma");
    if (!gamma) failAndExitWin("UITEST FAIL: no slider hit");
    dragSliderToEnd(*panel, *gamma);
    printScenarioLineWin(p + "after gamma slider drag colorGamma=" + optNumber(findPlotItemByIdWin(id1).colorGamma) +
                         " (expect near 1.0=トラック右端)");

    // Index 4 of kGraphTypes is hist. The series field is printed with it, because switching the
    // type is expected to leave it unset.
    chooseFromMenu(panel->id, "type", kGraphTypes, 4);
    printScenarioLineWin(p + "after type menu choice(hist) graphType=" + optText(findPlotItemByIdWin(id1).graphType) +
                         " (expect hist) series=" + seriesText(findPlotItemByIdWin(id1).series) + " (expect nil)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_edits", 1400, 900);

    // The panel is still open here, and its three edits (checkbox, slider, type) are expected to
    // count as one undo step. A single undo should therefore clear showPct and colorGamma and
    // bring graphType back to pseudo.
    doc->undo();
    const PlotItem undone = findPlotItemByIdWin(id1);
    printScenarioLineWin(p + "after single undo showPct=" + optBool(undone.showPct) + " (expect nil) colorGamma=" +
                         optNumber(undone.colorGamma) + " (expect nil) graphType=" + optText(undone.graphType) +
                         " (expect pseudo=元の値、全編集が1手で戻る)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_after_undo", 1400, 900);

    // The first item's own panel is closed before the batch part, so that the panel read next is
    // the one opened for the selection. The selection has to be committed before the open call,
    // which is given just id1 and is expected to pick up both selected ids from the document.
    closePlotSettingsPanelWin(panel->id);
    Layout layout = doc->currentLayout();
    layout.setSelSetList({id1, id2});
    doc->commitCurrentLayout(layout);
    openPlotSettingsFromClickWin(id1);
    panel = lastPanel();
    if (!panel) failAndExitWin("UITEST FAIL: no batch panel");
    printScenarioLineWin(p + "batch open itemIds=" + scenarioList(panel->itemIds) + " (expect " +
                         scenarioList(idsOf({id1, id2})) + ")");
    // Calls the toggle handler directly instead of clicking. One toggle on a panel holding two ids
    // should set the field on both items.
    togglePlotSettingsCheckboxWin(panel->id, "showMFI");
    printScenarioLineWin(p + "batch showMFI item1=" + optBool(findPlotItemByIdWin(id1).showMFI) +
                         " item2=" + optBool(findPlotItemByIdWin(id2).showMFI) + " (expect both true)");
    dumpLayoutRenderRGBAWin(run.outDir, "04_batch_edit", 1400, 900);
    closePlotSettingsPanelWin(panel->id);
    // Closing must also remove the edit controls that belong to the panel, so the count of their
    // window handles is printed along with the count of panels.
    printScenarioLineWin(p + "after close panels=" + std::to_string(gPlotSettingsPanels->size()) +
                         " (expect 0) editHwnd=" + std::to_string(gPlotSettingsEditHwnd->size()) + " (expect 0)");
    dumpLayoutRenderRGBAWin(run.outDir, "05_after_close", 1400, 900);

    // Switches the first item to hist in the document itself, with no panel open, so that the next
    // panel is built for a histogram from the start. The change is made on a copied vector and
    // takes effect with the commit; the second item is carried over unchanged.
    layout = doc->currentLayout();
    std::vector<PlotItem> items = layout.itemsList().toVector();
    for (PlotItem& item : items)
        if (item.id == std::optional<std::string>(id1)) item.graphType = "hist";
    layout.items = SharedList<PlotItem>(items);
    doc->commitCurrentLayout(layout);
    redrawLayoutAfterEdit(true);
    doubleClickDesign(150, 150);
    panel = lastPanel();
    if (!panel) failAndExitWin("UITEST FAIL plot_settings: hist パネルが開かない");
    ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL plot_settings: hist パネルが開かない");
    // Smoothing has three controls that must appear together: the checkbox, the slider and the
    // number field. Each is looked up in the same panel and context, and the run ends if one is
    // absent, since the steps below would then edit a row the user cannot see.
    const bool chk = panelHit(*panel, *ctx, "chk:histSmooth").has_value();
    const bool slider = panelHit(*panel, *ctx, "slider:histSmoothAmount").has_value();
    const bool field = panelHit(*panel, *ctx, "field:histSmoothAmount").has_value();
    printScenarioLineWin(p + "hist スムーズchk=" + scenarioValue(chk) + " スライダー=" + scenarioValue(slider) +
                         " 数値欄=" + scenarioValue(field) + " (expect all true) 初期値 smooth=" +
                         scenarioValue(ctx->histSmooth) + "(expect true) amount=" + scenarioValue(ctx->histSmoothAmount) +
                         "(expect 1)");
    if (!chk || !slider || !field) failAndExitWin("UITEST FAIL plot_settings: hist のスムーズ行が無い");
    dumpLayoutRenderRGBAWin(run.outDir, "06_hist_panel", 1400, 900);

    // The initial value is expected to be true, so one toggle should store false. The slider
    // handler is then called with positions 0 and 100 on a track running from 0 to 100, which
    // should give the ends of the range, 1 and 20.
    togglePlotSettingsCheckboxWin(panel->id, "histSmooth");
    const std::optional<bool> smooth = findPlotItemByIdWin(id1).histSmooth;
    applyPlotSettingsSliderWin(panel->id, "histSmoothAmount", 0, 0, 100);
    const std::optional<double> lo = findPlotItemByIdWin(id1).histSmoothAmount;
    applyPlotSettingsSliderWin(panel->id, "histSmoothAmount", 100, 0, 100);
    const std::optional<double> hi = findPlotItemByIdWin(id1).histSmoothAmount;
    printScenarioLineWin(p + "hist smoothトグル後=" + optBool(smooth) + " (expect false) 量min=" + optNumber(lo) +
                         "(expect 1) 量max=" + optNumber(hi) + "(expect 20)");
    // Comparing optionals makes an unset field fail just like a wrong value. The amounts are
    // compared exactly, so the ends of the track must map to 1 and 20 without rounding residue.
    if (smooth != std::optional<bool>(false) || lo != std::optional<double>(1) || hi != std::optional<double>(20))
        failAndExitWin("UITEST FAIL plot_settings: スムーズの操作がモデルへ反映されない");
    dumpLayoutRenderRGBAWin(run.outDir, "07_hist_smooth_edited", 1400, 900);
    closePlotSettingsPanelWin(panel->id);
}

// Follows one item and one open panel from density to contour. It checks that the color choice
// made under density survives the type change, then edits the two controls that belong to contour
// plots.
void scenarioPlotSettingsDensityContourWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_settings_density_contour: ";
    const std::vector<std::string> names = plotSettingsFixtures(run);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const PlotItem item = testItem(*doc, names.front(), "density", 100, 100);
    const std::string id = *item.id;
    putItems(*doc, {item});
    doubleClickDesign(150, 150);
    const std::optional<PlotSettingsPanelState> panel = lastPanel();
    if (!panel) failAndExitWin("UITEST FAIL: no panel");
    std::optional<PlotSettingsFieldContext> ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL: no ctx");
    printScenarioLineWin(p + "density初期 colorModeIsColor=" + scenarioValue(ctx->colorModeIsColor) +
                         " (expect false=mono既定)");
    // Density is expected to start in mono, so one click on the color checkbox should store color.
    // The hit must come from a density context, as the set of controls follows the graph type.
    const std::optional<UIHit> colorMode = panelHit(*panel, *ctx, "chk:colorMode");
    if (!colorMode) failAndExitWin("UITEST FAIL: no chk:colorMode hit (density)");
    clickCheckbox(*panel, *colorMode);
    printScenarioLineWin(p + "カラー表示クリック後 colorMode=" + optText(findPlotItemByIdWin(id).colorMode) +
                         " (expect color)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_density_color", 1400, 900);

    // Index 2 of kGraphTypes is contour. The panel stays open across the change, and colorMode is
    // read again to show that the switch did not reset it.
    chooseFromMenu(panel->id, "type", kGraphTypes, 2);
    printScenarioLineWin(p + "contourへ切替後 graphType=" + optText(findPlotItemByIdWin(id).graphType) +
                         " (expect contour) colorMode維持=" + optText(findPlotItemByIdWin(id).colorMode) +
                         " (expect color)");
    // Without a new context the panel would still be laid out for density and the contour controls
    // would not be found. The fresh one also shows the defaults, 6 levels and dots on, before
    // anything has been edited.
    ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL: no ctx2");
    printScenarioLineWin(p + "contour初期 levelCount=" + scenarioValue(ctx->contourLevelCount) +
                         " (expect 6=既定) showDots=" + scenarioValue(ctx->contourShowDots) + " (expect true=既定)");
    const std::optional<UIHit> levels = panelHit(*panel, *ctx, "slider:contourLevels");
    if (!levels) failAndExitWin("UITEST FAIL: no slider:contourLevels hit");
    // The drag ends 2 units before the right edge, yet the expected count is 12, the full maximum.
    dragSliderToEnd(*panel, *levels);
    printScenarioLineWin(p + "等高線本数スライダー右端後 contourLevelCount=" +
                         optNumber(findPlotItemByIdWin(id).contourLevelCount) + " (expect 12=トラック右端)");
    // Fetched once more because the level count has just changed. The dots start switched on, so a
    // single click should store false.
    ctx = fieldContext(*panel);
    if (!ctx) failAndExitWin("UITEST FAIL: no ctx3");
    const std::optional<UIHit> dots = panelHit(*panel, *ctx, "chk:contourShowDots");
    if (!dots) failAndExitWin("UITEST FAIL: no chk:contourShowDots hit");
    clickCheckbox(*panel, *dots);
    printScenarioLineWin(p + "外れ値ドットOFF後 contourShowDots=" + optBool(findPlotItemByIdWin(id).contourShowDots) +
                         " (expect false)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_contour_settings", 1400, 900);
}

// Works in two parts. Part (1) checks the value and label lists built for the dropdowns; part (2)
// applies entries from those same lists and checks the field each one writes. Unlike the opening
// stages of scenarioPlotSettingsWin, a mismatch here ends the run.
void scenarioPlotSettingsDropdownFieldsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_settings_dropdown_fields: ";
    const std::string f = "UITEST FAIL: plot_settings_dropdown_fields ";
    const std::vector<std::string> names = plotSettingsFixtures(run);
    const std::string a = names.front();
    // The gate's id and name differ on purpose for the check: the population menu must carry g1 as
    // the value it writes and show R1 as the label, so swapping the two would be noticed.
    GateObj gate;
    gate.id = "g1";
    gate.xChan = 0;
    gate.yChan = 1;
    gate.type = "rect";
    gate.name = "R1";
    FileWs file;
    file.gates["g1"] = gate;
    // The gate is entered both in the map and in the order list; the menu builder is passed the
    // two together. The workspace is assigned before the panel opens, so the gate is known when
    // the panel's context is made.
    file.gateOrder = {"g1"};
    FlowWorkspace flow;
    flow.files[a] = file;
    gFlowWs = flow;

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const PlotItem item = testItem(*doc, a, "pseudo", 100, 100);
    const std::string id = *item.id;
    putItems(*doc, {item});
    openPlotSettingsFromClickWin(id);
    const std::optional<PlotSettingsPanelState> panel = lastPanel();
    // Keeps the full result instead of going through fieldContext, because the option lists need
    // its channel list as well.
    const std::optional<PlotSettingsContextResultWin> ctx =
        panel ? makePlotSettingsFieldContextWin(panel->id, panel->itemIds) : std::nullopt;
    if (!panel || !ctx) failAndExitWin("UITEST FAIL: no panel/ctx");

    using Options = std::vector<std::pair<std::string, std::string>>;
    // Reads the item again on each call, so the options reflect earlier choices, while the
    // channels and gates stay those captured at the start.
    const auto options = [&](const std::string& field) {
        return plotSettingsMenuChoicesWin(field, findPlotItemByIdWin(id), ctx->channels, file.gates, file.gateOrder);
    };
    const auto values = [](const Options& o) {
        std::vector<std::string> out;
        for (const auto& [value, label] : o) out.push_back(value);
        return out;
    };
    const auto labels = [](const Options& o) {
        std::vector<std::string> out;
        for (const auto& [value, label] : o) out.push_back(label);
        return out;
    };
    // The channel menus show names but write positions: the entry for the second channel has its
    // name as label and "1" as value. Both expected lists are built from the same channel list
    // that the options receive.
    std::vector<std::string> channelNames, channelIndices;
    for (size_t i = 0; i < ctx->channels.size(); ++i) {
        channelNames.push_back(ctx->channels[i].name);
        channelIndices.push_back(std::to_string(i));
    }

    // The entry for all cells comes first and the gates follow in gate order, which makes index 0
    // ungated and index 1 the gate g1 in part (2).
    const Options pop = options("pop");
    printScenarioLineWin(p + "(1)pop=" + scenarioList(labels(pop)) + " (expect [ungated（全細胞）, R1])");
    if (values(pop) != std::vector<std::string>{"", "g1"} || labels(pop) != std::vector<std::string>{"ungated（全細胞）", "R1"})
        failAndExitWin(f + "(1) pop option construction mismatch");
    const Options x = options("x"), y = options("y");
    printScenarioLineWin(p + "(1)x=" + scenarioList(labels(x)) + " y=" + scenarioList(labels(y)) +
                         " (expect both=" + scenarioList(channelNames) + ")");
    if (labels(x) != channelNames || labels(y) != channelNames || values(x) != channelIndices)
        failAndExitWin(f + "(1) x/y option construction mismatch");
    const Options res = options("res");
    std::vector<std::string> resolutions;
    for (int r : PlotCatalog::resolutions()) resolutions.push_back(std::to_string(r));
    printScenarioLineWin(p + "(1)res=" + scenarioList(labels(res)) + " (expect " + scenarioList(resolutions) + ")");
    // The menu shows each resolution followed by "ch"; the decimal number is
    // the entry's value, which is what a choice writes.
    if (values(res) != resolutions) failAndExitWin(f + "(1) res option construction mismatch");
    const Options norm = options("histnorm");
    printScenarioLineWin(p + "(1)histnorm=" + scenarioList(values(norm)) + " (expect [group-peak, own-peak, area])");
    if (values(norm) != std::vector<std::string>{"group-peak", "own-peak", "area"})
        failAndExitWin(f + "(1) histnorm option construction mismatch");
    // The values are the fixed axis names x and y, while the labels are expected to name the
    // channels on those axes. The labels are printed for comparison and the values are tested.
    const Options mfi = options("mfiaxis");
    std::string pairs;
    for (const auto& [value, label] : mfi) pairs += (pairs.empty() ? "" : ", ") + ("(\"" + value + "\", \"" + label + "\")");
    const std::string n0 = channelNames.size() > 0 ? channelNames[0] : "", n1 = channelNames.size() > 1 ? channelNames[1] : "";
    printScenarioLineWin(p + "(1)mfiaxis=[" + pairs + "] (expect [(x," + n0 + "),(y," + n1 + ")])");
    if (values(mfi) != std::vector<std::string>{"x", "y"}) failAndExitWin(f + "(1) mfiaxis option construction mismatch");
    // A field name the builder does not know must give an empty list, not the entries of some
    // other field.
    printScenarioLineWin(p + "(1)unknown.isEmpty=" + scenarioValue(options("bogus").empty()) + " (expect true)");
    if (!options("bogus").empty()) failAndExitWin(f + "(1) unknown field not empty");

    // Passes the values of the current options to the pending menu, applies the index and returns
    // the item as it stands afterwards. The index therefore refers to the same list that part (1)
    // checked.
    const auto choose = [&](const std::string& field, int64_t index) {
        chooseFromMenu(panel->id, field, values(options(field)), index);
        return findPlotItemByIdWin(id);
    };
    PlotItem now = choose("pop", 1);
    // Applying a choice must use up the pending menu; if it stayed set, a later choice could be
    // applied to the wrong panel or field.
    const bool pendingGone = !gPendingPSMenu->has_value();
    printScenarioLineWin(p + "(2)pop dispatch pending after=" + std::string(pendingGone ? "nil" : "Optional(pending)") +
                         " (expect nil) popId=" + optText(now.popId) + " (expect g1)");
    if (!pendingGone || now.popId != std::optional<std::string>("g1")) failAndExitWin(f + "(2) pop dispatch broken");
    // Going back to index 0 must unset popId, which is why the check is for an empty optional
    // rather than for some value.
    now = choose("pop", 0);
    printScenarioLineWin(p + "(2)pop ungated戻し後 popId=" + optText(now.popId) + " (expect nil)");
    if (now.popId) failAndExitWin(f + "(2) pop ungated dispatch broken");
    // The stored value is text and the field a number: index 1 selects "1", which becomes xChan 1.
    // The y choice uses index 0, so the two axes end up swapped relative to channels 0 and 1.
    now = choose("x", 1);
    printScenarioLineWin(p + "(2)x dispatch xChan=" + optInt(now.xChan) + " (expect 1)");
    if (now.xChan != std::optional<int64_t>(1)) failAndExitWin(f + "(2) x dispatch broken");
    now = choose("y", 0);
    printScenarioLineWin(p + "(2)y dispatch yChan=" + optInt(now.yChan) + " (expect 0)");
    if (now.yChan != std::optional<int64_t>(0)) failAndExitWin(f + "(2) y dispatch broken");
    // Index 3 counts within PlotCatalog::resolutions(), whose fourth entry is expected to be 512.
    // Reordering or extending that list at the front changes what this step selects.
    now = choose("res", 3);
    printScenarioLineWin(p + "(2)res dispatch resolution=" + optNumber(now.resolution) + " (expect 512)");
    if (now.resolution != std::optional<double>(512)) failAndExitWin(f + "(2) res dispatch broken");
    now = choose("histnorm", 1);
    printScenarioLineWin(p + "(2)histnorm dispatch histNorm=" + optText(now.histNorm) + " (expect own-peak)");
    if (now.histNorm != std::optional<std::string>("own-peak")) failAndExitWin(f + "(2) histnorm dispatch broken");
    now = choose("mfiaxis", 1);
    printScenarioLineWin(p + "(2)mfiaxis dispatch mfiAxis=" + optText(now.mfiAxis) + " (expect y)");
    if (now.mfiAxis != std::optional<std::string>("y")) failAndExitWin(f + "(2) mfiaxis dispatch broken");
    dumpLayoutRenderRGBAWin(run.outDir, "00_dropdown_fields", 1400, 900);
}

// ----- Plot items whose sample is not registered -------------------------------------------------------

namespace {

// None of the scenarios here writes or registers a sample under this name, so an item that refers
// to it has no channels to offer.
constexpr const char* kGhostSample = "ghost_file_never_registered";

// Gives the item a fixed corner at 20, 10, for unregistered and registered samples alike. Items
// made here overlap completely when placed on the same page, which matters to a right click.
PlotItem ghostShapedItem(LayoutDoc& doc, const std::string& sample) {
    PlotItem item = testItem(doc, sample, "pseudo", 20, 10);
    return item;
}

// The design point 50 inside the item's corner, as the client point a
// right-click selects at.
std::optional<std::string> rightClickSelect(const PlotItem& item) {
    // The point is cut to whole pixels before it is turned into a float, as a mouse message
    // carries whole pixels. For an item at 20, 10 the design point is 70, 60.
    const auto x = truncateToInt32Win(gLayoutOffX + (item.x.value_or(0) + 50) * gLayoutFit);
    const auto y = truncateToInt32Win(gLayoutOffY + (item.y.value_or(0) + 50) * gLayoutFit);
    return selectObjectAtClientPointWin(static_cast<float>(x), static_cast<float>(y));
}

// Searches by item id instead of relying on list order, and returns a copy of the first panel that
// holds the item. An item without a panel gives an empty result.
std::optional<PlotSettingsPanelState> panelShowing(const std::string& itemId) {
    for (const PlotSettingsPanelState& panel : gPlotSettingsPanels.get())
        if (std::find(panel.itemIds.begin(), panel.itemIds.end(), itemId) != panel.itemIds.end()) return panel;
    return std::nullopt;
}

// Searching backwards from position 0 can match only at the very start, so this tests for a prefix
// without scanning the rest: "chk:showPct" matches "chk:", while "close" does not.
bool startsWithAny(const std::string& id, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (id.rfind(prefix, 0) == 0) return true;
    return false;
}

// Whether some area is one of the panel's field controls: a drop-down, a
// check box or a slider.
bool hasHitWithControlPrefix(const std::vector<UIHit>& hits) {
    for (const UIHit& hit : hits)
        if (startsWithAny(hit.id, {"dd:", "chk:", "slider:"})) return true;
    return false;
}

}  // namespace

// Opens settings first for an item whose sample is unknown and then for one with a registered
// sample. The first must give a panel with just a title and a close button that can still be
// closed; the second must open by direct call and by menu, and reopening must bring the existing
// panel forward instead of adding one.
void scenarioPlotSettingsGhostFileReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_settings_ghost_file_repro: ";
    const std::string f = "UITEST FAIL: plot_settings_ghost_file_repro ";
    // No fixture sample is written until the checks of the empty panel are done, so the first half
    // runs without the samples that the second half adds.
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const PlotItem ghost = ghostShapedItem(*doc, kGhostSample);
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{ghost};
    doc->commitCurrentLayout(layout);
    openPlotSettingsFromClickWin(*ghost.id);
    printScenarioLineWin(p + "(1)未登録fileIdでもpanel appendは成功=" + scenarioValue(gPlotSettingsPanels->size() == 1) +
                         " (expect true=モデル層は成功する)");
    std::optional<PlotSettingsPanelState> panel = lastPanel();
    if (!panel) failAndExitWin("UITEST FAIL: no panel");

    // The panel state and its drawn tile are separate: the state may be in the list while the tile
    // cannot be built, which would leave an open panel that nobody can see. Both are checked for
    // this reason.
    std::optional<PanelChromeTile> tile = plotSettingsPanelTileWin(*panel);
    printScenarioLineWin(p + "(2)修正後のタイル構築結果 tile!=nil=" + scenarioValue(tile.has_value()) +
                         " (expect true=mac相当の空パネルとして可視化される)");
    if (!tile) failAndExitWin(f + "(2) fix did not produce a fallback tile");
    printScenarioLineWin(p + "(2b)空パネルの寸法 w=" + scenarioFloatWin(tile->w) + " h=" + scenarioFloatWin(tile->h) +
                         " hits=" + scenarioList(hitIdsWin(tile->hits)) + " (expect closeとtitleのみ・タイトルバー分より高い)");
    // The empty panel must have the close and title areas and no dropdown, checkbox or slider, as
    // those would act on channels that do not exist.
    const bool rows = hasHitWithControlPrefix(tile->hits);
    if (!hasHitWithId(tile->hits, "close") || !hasHitWithId(tile->hits, "title") || rows)
        failAndExitWin(f + "(2b) empty chrome hits mismatch");
    // The dereference relies on the check above having found a close area. The hit is
    // panel-relative, so the panel position is added, and the probe sits 2 units inside the
    // button's corner.
    const UIHit close = *findHitById(tile->hits, "close");
    const std::optional<std::pair<int64_t, UIHit>> closeHit =
        plotSettingsHitAtWin(panel->x + close.x + 2, panel->y + close.y + 2);
    const std::optional<std::string> closeId = closeHit ? std::optional(closeHit->second.id) : std::nullopt;
    printScenarioLineWin(p + "(2c)空パネルのclose当たり判定=" + closeId.value_or("nil") + " (expect close)");
    if (closeId != std::optional<std::string>("close")) failAndExitWin(f + "(2c) empty panel close button not hittable");
    closePlotSettingsPanelWin(panel->id);
    printScenarioLineWin(p + "(2d)閉じた後 panels.count=" + std::to_string(gPlotSettingsPanels->size()) + " (expect 0)");
    if (!gPlotSettingsPanels->empty()) failAndExitWin(f + "(2d) panel did not close");

    // From here a registered sample exists. The new item is appended after the unregistered one,
    // which stays on the page at the same corner.
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const PlotItem real = ghostShapedItem(*doc, names.front());
    layout = doc->currentLayout();
    std::vector<PlotItem> items = layout.itemsList().toVector();
    items.push_back(real);
    layout.items = SharedList<PlotItem>(items);
    doc->commitCurrentLayout(layout);
    openPlotSettingsFromClickWin(*real.id);
    panel = panelShowing(*real.id);
    if (!panel) failAndExitWin("UITEST FAIL: no panel2");
    tile = plotSettingsPanelTileWin(*panel);
    printScenarioLineWin(p + "(3)登録済みfileIdならtile!=nil=" + scenarioValue(tile.has_value()) +
                         " (expect true=対比確認・buildPlotSettingsPanelTile自体は健全)");
    if (!tile) failAndExitWin(f + "(3) regression — normal file also fails to build tile");
    dumpLayoutRenderRGBAWin(run.outDir, "pre_ctx", 1400, 900);
    // Clears the selection so that the id found in step (4) has to come from the right click and
    // not from opening the panel.
    layout = doc->currentLayout();
    layout.setSelSetList({});
    doc->commitCurrentLayout(layout);

    // Both items lie under this point. The expected id is that of the item added last, so the
    // later entry in the list must win.
    const std::optional<std::string> selected = rightClickSelect(real);
    const std::vector<std::string> sel = doc->selectedIds();
    printScenarioLineWin(p + "(4)右クリック選択 selectedId=" + optionalTextWin(selected) + " (expect " + *real.id +
                         ") selSet=" + scenarioList(sel));
    if (selected != real.id || std::find(sel.begin(), sel.end(), *real.id) == sel.end())
        failAndExitWin(f + "(4) right-click select broken");

    // The item's panel is closed first because opening settings for an item that already has one
    // is not meant to add another; the count would then stay put. With it closed, the count should
    // go from 0 to 1.
    closePlotSettingsPanelWin(panel->id);
    const size_t before = gPlotSettingsPanels->size();
    applyObjectMenuChoiceWin(12);
    const size_t after = gPlotSettingsPanels->size();
    printScenarioLineWin(p + "(5)コンテキストメニュー経路でパネル追加=" + scenarioValue(after == before + 1) +
                         " (expect true) before=" + std::to_string(before) + " after=" + std::to_string(after));
    if (after != before + 1) failAndExitWin(f + "(5) context-menu path did not open a panel");
    panel = lastPanel();
    tile = panel ? plotSettingsPanelTileWin(*panel) : std::nullopt;
    printScenarioLineWin(p + "(6)コンテキストメニュー経路のタイル構築 tile!=nil=" + scenarioValue(tile.has_value()) +
                         " (expect true=コンテキストメニュー経路も正常に開けることの確認)");
    if (!tile) failAndExitWin(f + "(6) context-menu path panel tile failed to build");
    // The count and the id are taken before the same menu choice is applied again. The second time
    // the count must stay the same and the last panel must still be that id; -1 stands in when no
    // panel is left.
    const size_t count = gPlotSettingsPanels->size();
    const int64_t newest = panel->id;
    applyObjectMenuChoiceWin(12);
    const std::optional<PlotSettingsPanelState> front = lastPanel();
    const int64_t frontId = front ? front->id : -1;
    printScenarioLineWin(p + "(7)同一itemへの再オープン panels=" + std::to_string(gPlotSettingsPanels->size()) +
                         " (expect " + std::to_string(count) + "=増えない) 末尾=" + std::to_string(frontId) +
                         " (expect " + std::to_string(newest) + "=前面化)");
    if (gPlotSettingsPanels->size() != count || frontId != newest)
        failAndExitWin(f + "(7) 同一itemの再オープンでパネルが重複した(2026-09-05の重複排除が退行)");
}

// Walks the right click on an item with an unregistered sample step by step: select, check the
// selection, build the menu entries. A line is printed after each step, so if the process stops
// early the last line shows how far it came.
void scenarioGhostItemRightClickReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT ghost_item_right_click_repro: ";
    const std::string f = "UITEST FAIL: ghost_item_right_click_repro ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const PlotItem ghost = ghostShapedItem(*doc, kGhostSample);
    const std::string id = *ghost.id;
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{ghost};
    doc->commitCurrentLayout(layout);
    dumpLayoutRenderRGBAWin(run.outDir, "00_setup", 1400, 900);
    printScenarioLineWin("UITEST ghost_item_right_click_repro: setup done itemId=" + id);

    const std::optional<std::string> selected = rightClickSelect(ghost);
    printScenarioLineWin(p + "(1)未登録fileIdのitemへの右クリック選択 selectedId=" + optionalTextWin(selected) +
                         " (expect " + id + ") — ここまで到達=クラッシュせず");
    if (selected != std::optional<std::string>(id)) failAndExitWin(f + "(1) select broken");
    // The returned id and the document's selection are checked separately, because the menu works
    // from the document's selection.
    const std::vector<std::string> sel = doc->selectedIds();
    const bool contains = std::find(sel.begin(), sel.end(), id) != sel.end();
    printScenarioLineWin(p + "(2)選択状態 selSet=" + scenarioList(sel) + " (expect [" + id + "]) contains=" +
                         scenarioValue(contains));
    if (!contains) failAndExitWin(f + "(2) selection not set");
    // The entries are built while the item is selected, and the plot settings entry must be
    // offered even though the item's sample is unknown.
    const std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, true);
    const bool plotSettings = hasPlotSettingsEntry(entries);
    printScenarioLineWin(p + "(3)メニュー項目構築 count=" + std::to_string(entries.size()) + " hasプロット設定=" +
                         scenarioValue(plotSettings) + " (expect true) — ここまで到達=クラッシュせず");
    if (!plotSettings) failAndExitWin(f + "(3) menu entries broken");
    printScenarioLineWin("UITEST ghost_item_right_click_repro: ALL STEPS SURVIVED — この経路は問題無し");
}

// Loads a layout whose item carries a file id from another session but also the name of its file.
// Loading must replace the id with that file name, after which the settings panel must have its
// usual fields rather than the empty form.
void scenarioPlotSettingsStaleFileidReproWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_settings_stale_fileid_repro: ";
    const std::string f = "UITEST FAIL: plot_settings_stale_fileid_repro ";
    ensureDefaultLayoutDocWin();
    const std::string folder = (run.outDir / "fcs").string();
    // With an error_code the call does not throw, and a folder left from earlier is no obstacle.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    writeFixtureFcsFileWin("stale_test", folder, fixtureEventsWin(), fixtureChannelsWin(), fixtureSpilloverWin());

    PlotItem item;
    item.id = "1";
    // The two fields disagree on purpose: fileId matches no sample here, while _fname names the
    // file written above. The remapping has to go by _fname.
    item.fileId = "f999_stale_mac_session_id";
    item._fname = "stale_test.fcs";
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = "pseudo";
    item.layoutDpi = 96;
    item.x = 20;
    item.y = 10;
    item.w = 220;
    item.h = 230;
    Layout page;
    page.id = "L1";
    page.name = "L1";
    page.items = SharedList<PlotItem>{item};
    Workspace workspace;
    workspace.layouts = std::vector<Layout>{page};

    // Puts the shared state into the condition before a load: the sample name is known, but no
    // sample is registered, no document exists and no path is recorded. A document left from
    // before could otherwise be mistaken for the loaded one.
    gSampleNames = std::vector<std::string>{"stale_test.fcs"};
    gRegisteredSamples = std::set<std::string>{};
    gLayoutDoc = nullptr;
    gRiduLoadedPath = std::string();
    // The workspace is passed in memory; the scenario itself creates no file at the .ridu path.
    // The folder is where the named sample was written.
    const bool loaded = buildLayoutFromWorkspace("C:\\uitest_stale_fileid_repro.ridu", folder, -1, workspace);
    printScenarioLineWin(p + "(1)buildLayoutFromWorkspace成功=" + scenarioValue(loaded) + " (expect true)");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!loaded || !doc) failAndExitWin(f + "(1) load failed");

    const Layout active = doc->currentLayout();
    const SharedList<PlotItem>& items = active.itemsList();
    // A page that loaded without items gives a default item here, so the run ends at the fileId
    // check instead of indexing an empty list.
    const PlotItem first = items.size() > 0 ? items[0] : PlotItem{};
    const std::string fileId = first.fileId.value_or("nil");
    printScenarioLineWin(p + "(2)ロード後のitem.fileId=" + fileId +
                         " (expect stale_test.fcs・.ridu残骸\"f999_stale_mac_session_id\"のままではないこと)");
    if (fileId != "stale_test.fcs") failAndExitWin(f + "(2) fileId not remapped to _fname — got " + fileId);
    if (!first.id) failAndExitWin(f + "no item id");
    openPlotSettingsFromClickWin(*first.id);
    dumpLayoutRenderRGBAWin(run.outDir, "01_panel_open", 1400, 900);
    const std::optional<PlotSettingsPanelState> panel = panelShowing(*first.id);
    if (!panel) failAndExitWin(f + "no panel");
    const std::optional<PanelChromeTile> tile = plotSettingsPanelTileWin(*panel);
    // This line is printed before the guard, so the missing tile has to be handled in it: width
    // and height then show as -1.0 and the hit list as empty.
    printScenarioLineWin(p + "(3)パネルタイル構築 tile!=nil=" + scenarioValue(tile.has_value()) +
                         " w=" + (tile ? scenarioFloatWin(tile->w) : std::string("-1.0")) +
                         " h=" + (tile ? scenarioFloatWin(tile->h) : std::string("-1.0")) +
                         " hits=" + scenarioList(tile ? hitIdsWin(tile->hits) : std::vector<std::string>{}));
    if (!tile) failAndExitWin(f + "(3) panel tile build failed");
    // A tile alone proves little, since the empty form also has one. The population and x-channel
    // dropdowns are what the full panel has beyond title and close, so finding both shows that the
    // sample was resolved.
    const bool full = hasHitWithId(tile->hits, "dd:pop") && hasHitWithId(tile->hits, "dd:x");
    printScenarioLineWin(p + "(4)本来のフィールド一式(dd:pop/dd:x等)を持つ完全パネル=" + scenarioValue(full) +
                         " (expect true=空パネルフォールバックではなくmacと同じ本来の内容)");
    if (!full) failAndExitWin(f + "(4) still degraded to empty-chrome fallback — root cause not fixed");
    printScenarioLineWin("UITEST plot_settings_stale_fileid_repro: ALL STEPS OK");
}
