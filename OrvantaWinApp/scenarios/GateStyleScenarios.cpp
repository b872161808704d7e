// The colour and line width of gates: the gate style submenu of a layout
// plot item, whose panel overrides one gate's style in that plot only (one
// undo step for colour and width together), the same submenu for a
// quadrant gate's four parts, and the colour swatch of a gate row in the
// workspace gate tree.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/scenarios/GateEditScenarios.h"
#include "OrvantaWinApp/scenarios/GateScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "base/AppLocalization.h"

namespace {

// Creates the default document if needed before the check, since the last line dereferences the
// global. The result is a reference to the shared document, so edits and undo through it act on
// the same document the window handlers use.
LayoutDoc& requireDoc() {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    return *gLayoutDoc.get();
}

// The test plot of sample A, added with one undo step and built; its id.
std::string addTestPlotItem(LayoutDoc& doc, const std::string& sample) {
    // Channels 0 and 2 are the ones the scenarios here draw their gates on, so the plot shows
    // those gates. The fixed place and size also matter: the click point in the ctrl-click
    // scenario is worked out from 180 by 192.
    PlotItem item;
    item.fileId = sample;
    item._fname = sample;
    item.xChan = 0;
    item.yChan = 2;
    item.graphType = "pseudo";
    item.resolution = 128;
    item.x = 12;
    item.y = 12;
    item.w = 180;
    item.h = 192;
    item.z = 1;
    // The undo step is pushed before the item goes in, so that the step stands for the layout
    // without it.
    doc.pushUndo();
    const std::string id = doc.addPlotItem(std::move(item));
    refreshLayoutItemsForFile(sample);
    return id;
}

void clickLayout(std::pair<int32_t, int32_t> at) {
    // Press and release go to the same point, which makes a click and not a drag.
    sendLButtonDownWin(gLayoutHwnd, at.first, at.second);
    sendLButtonUpWin(gLayoutHwnd, at.first, at.second);
}

void ctrlClickLayout(std::pair<int32_t, int32_t> at) {
    // Control has to be down before the press is sent and up again afterwards, or later plain
    // clicks would count as ctrl-clicks.
    setKeyDownStateWin(VK_CONTROL, true);
    clickLayout(at);
    setKeyDownStateWin(VK_CONTROL, false);
}

// The gate style entry of the item's object menu, or none.
std::optional<ObjMenuEntry> gateStyleEntry(LayoutDoc& doc, const std::string& itemId) {
    // The menu builder takes no item argument, so the item is named through this global first. It
    // stays set on return, when the caller goes on to apply a choice by its offset alone.
    gCtxItemId = itemId;
    // The label is looked up in the same way as the app's other texts, so the comparison is with
    // the localized wording and not with the key.
    const std::string label = AppLocalization::lookup("ゲートスタイル");
    for (const ObjMenuEntry& entry : buildObjectMenuEntriesWin(doc, true))
        if (entry.label == label) return entry;
    return std::nullopt;
}

// A missing entry gives an empty list, the same as an entry without sub-items, so callers can test
// the size without testing the entry first.
std::vector<std::string> subLabels(const std::optional<ObjMenuEntry>& entry) {
    std::vector<std::string> labels;
    if (entry)
        for (const ObjMenuEntry::SubItem& item : entry->items) labels.push_back(item.label);
    return labels;
}

// "[a, b]" without quotes, as the expectations write a list of labels.
std::string bareList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
    return out + "]";
}

// None covers three cases: no such item, an item without any overrides, and no override under this
// key. The result is a copy, because the item looked up here is itself local and goes away on
// return.
std::optional<GateStyleOverride> overrideOf(LayoutDoc& doc, const std::string& itemId, const std::string& key) {
    const std::optional<PlotItem> item = doc.plotItem(itemId);
    if (!item || !item->gateStyle) return std::nullopt;
    const auto entry = item->gateStyle->find(key);
    if (entry == item->gateStyle->end()) return std::nullopt;
    return entry->second;
}

// Writes the colour and the width as separate optionals, so an override that sets just one of them
// can be told from one that sets both.
std::string overrideText(const std::optional<GateStyleOverride>& o) {
    if (!o) return "nil";
    return "Optional(GateStyleOverride(color: " + optionalTextWin(o->color) +
           ", lineWidth: " + optionalNumberTextWin(o->lineWidth) + "))";
}

}  // namespace

// Runs in stages that build on each other: click selection, the submenu, the style panel, then
// undo. Most expectations are only printed beside the actual value; the run is stopped where a
// later stage could not go on, that is on a wrong submenu or a missing panel.
void scenarioLayoutGatestyleCtrlclickWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_gatestyle_ctrlclick: ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    LayoutDoc& doc = requireDoc();
    const std::string a = names.at(0);
    const std::string gid = addScopedRectGateWin(a, 0, 2, 1000, 20000, 1000, 20000, std::nullopt, "GSGate");
    const std::string itemId = addTestPlotItem(doc, a);
    // The value() call below throws if the item was not added, so the item-> reads further down
    // always have something to read.
    const std::optional<PlotItem> item = doc.plotItem(itemId);
    (void)item.value();
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    // 90 and 96 are half of the tile's 180 by 192, so with the tile at 12, 12 the click lands on
    // its centre, 102, 108 in design units. The conversion is needed because mouse input is sent
    // in client pixels.
    const auto c = designToLayoutClientWin(static_cast<float>(item->x.value_or(0) + 90),
                                           static_cast<float>(item->y.value_or(0) + 96));
    clickLayout(c);
    printScenarioLineWin(p + "after plain click sel=" + scenarioList(doc.selectedIds()) + " (expect [" + itemId +
                         "])");
    // The plain click has left the tile selected, so this ctrl-click takes it out of the selection
    // and the next one puts it back. The pair therefore ends with the tile selected, as the menu
    // stage expects.
    ctrlClickLayout(c);
    printScenarioLineWin(p + "after ctrl-click(1st, on selected) sel=" + scenarioList(doc.selectedIds()) +
                         " (expect []=トグルOFF)");
    ctrlClickLayout(c);
    printScenarioLineWin(p + "after ctrl-click(2nd, on unselected) sel=" + scenarioList(doc.selectedIds()) +
                         " (expect [" + itemId + "]=トグルON)");

    // A copy taken before the menu is used, to show afterwards that choosing a style entry left
    // the selection alone.
    const std::vector<std::string> selection = doc.selectedIds();
    const std::optional<ObjMenuEntry> entry = gateStyleEntry(doc, itemId);
    const std::vector<std::string> labels = subLabels(entry);
    // Printed before the check, so the actual values are in the output even when the run stops on
    // the next statement.
    printScenarioLineWin(p + "ゲートスタイルsubmenu label=" + (entry ? entry->label : std::string("nil")) +
                         " enabled=" + scenarioValue(entry && entry->enabled) +
                         " (expect true) itemCount=" + std::to_string(labels.size()) +
                         " (expect 1) firstLabel=" + (labels.empty() ? std::string("nil") : labels.front()) +
                         " (expect GSGate)");
    // Also guards what follows: past this point the entry exists and has exactly one sub-item,
    // which the front() call below relies on.
    if (!entry || !entry->enabled || labels.size() != 1 || labels.front() != "GSGate")
        failAndExitWin("UITEST FAIL: layout_gatestyle_ctrlclick ゲートスタイルsubmenu items unexpected");

    // The choice is passed as the offset the menu builder stored in the sub-item, so nothing here
    // depends on where the submenu sits in the whole menu.
    applyObjectMenuChoiceWin(entry->items.front().offset);
    const std::vector<GateStylePanelState>& panels = gGateStylePanels;
    printScenarioLineWin(p + "after ゲートスタイル選択 panelCount=" + std::to_string(panels.size()) +
                         " (expect 1) selUnchanged=" + scenarioValue(doc.selectedIds() == selection) +
                         " (expect true=タイル選択に副作用なし)");
    if (panels.empty()) failAndExitWin("UITEST FAIL: no gate style panel");
    // This is a copy of the panel state. The edits below address the panel by its id, and their
    // effect is read back through currentGateStyleWin and the plot item, not from the fields of
    // this copy.
    const GateStylePanelState panel = panels.front();
    printScenarioLineWin(p + "panel gateName=" + panel.gateName + " (expect GSGate) overrideKey=" +
                         panel.overrideKey + " (expect " + gid + ")");

    setGateStyleColorWin(panel.id, "#00ff00");
    const std::pair<std::string, double> colored = currentGateStyleWin(panel);
    // Looks at the gate itself, not the plot: the override must stay out of GateObj, or the colour
    // would change wherever the gate is drawn. A gate that is not found also prints true.
    const GateObj* gate = gateObjForSampleWin(a, gid);
    printScenarioLineWin(p + "after color override effColor=" + colored.first +
                         " (expect #00ff00) rawGateColorUnchanged=" +
                         scenarioValue(!gate || gate->color != std::optional<std::string>("#00ff00")) +
                         " (expect true=GateObj.color自体は不変・per-tile限定)");
    // The second edit goes through the same panel as the colour, so both values should end up in
    // the one override entry under the panel's key.
    setGateStyleWidthWin(panel.id, 3.5);
    printScenarioLineWin(p + "after width override effLineWidth=" + scenarioValue(currentGateStyleWin(panel).second) +
                         " (expect 3.5)");
    printScenarioLineWin(p + "PlotItem.gateStyle[" + panel.overrideKey + "]=" +
                         overrideText(overrideOf(doc, itemId, panel.overrideKey)) +
                         " (expect color=#00ff00,lineWidth=3.5)");
    // One undo is enough only if the colour and the width share a step. With a step each, this
    // undo would take back the width alone and the line would still show an override with colour
    // #00ff00.
    doc.undo();
    printScenarioLineWin(p + "after single undo gateStyleOverride=" +
                         overrideText(overrideOf(doc, itemId, panel.overrideKey)) +
                         " (expect nil=1回のundoで色・線幅の両方が消える=1回のpushUndoにまとまっている証拠)");
    // Taken after the undo, so the image is of the restored plot and not of the green, 3.5 wide
    // outline.
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_gatestyle", 1400, 900);
    exitScenarioWin(0);
}

// A quadrant gate yields four gates from one creation, so the submenu must list each part
// separately and open the panel for the part that was chosen.
void scenarioLayoutGatestyleMultigateWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_gatestyle_multigate: ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs");
    LayoutDoc& doc = requireDoc();
    const std::string a = names.at(0);
    // Made before the plot is added, so the four parts already exist when the tile is first built.
    createQuadrantGateWin(a, 0, 2, 10000, 10000, std::nullopt);
    const std::string itemId = addTestPlotItem(doc, a);
    refreshLayoutItemsForFile(a);
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    const std::optional<ObjMenuEntry> entry = gateStyleEntry(doc, itemId);
    const std::vector<std::string> labels = subLabels(entry);
    printScenarioLineWin(p + "itemCount=" + std::to_string(labels.size()) + " (expect 4) labels=" + bareList(labels) +
                         " (expect [Q1, Q2, Q3, Q4])");
    // The check is made on a sorted copy, so the parts may come in any order, while the line above
    // prints them in menu order. A missing entry gives an empty list and stops here too, so entry
    // can be dereferenced below.
    std::vector<std::string> sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"})
        failAndExitWin("UITEST FAIL: layout_gatestyle_multigate expected 4 quad gates");
    // Found by label and not by position, because the check above accepts any order.
    const auto q3 = std::find_if(entry->items.begin(), entry->items.end(),
                                 [](const ObjMenuEntry::SubItem& item) { return item.label == "Q3"; });
    if (q3 == entry->items.end()) failAndExitWin("UITEST FAIL: no Q3 item");
    applyObjectMenuChoiceWin(q3->offset);

    const std::vector<GateStylePanelState>& panels = gGateStylePanels;
    // front() on an empty list is undefined, so "nil" stands in and the line can still be printed
    // before the check fails.
    const std::string gateName = panels.empty() ? std::string("nil") : panels.front().gateName;
    printScenarioLineWin(p + "panelCount=" + std::to_string(panels.size()) + " (expect 1) gateName=" + gateName +
                         " (expect Q3)");
    // Exactly one panel is required: a second one would mean that the choice opened more than the
    // part asked for.
    if (panels.size() != 1 || gateName != "Q3")
        failAndExitWin("UITEST FAIL: layout_gatestyle_multigate wrong panel state after selecting Q3");
    dumpLayoutRenderRGBAWin(run.outDir, "01_q3_panel", 1400, 900);
    exitScenarioWin(0);
}

void scenarioGateSwatchClickColorWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT gate_swatch_click_color: ";
    const std::vector<std::string> names = gateScenarioSamplesWin(run, "fcs_swatch");
    const std::string a = names.at(0);
    // Unlike addScopedRectGateWin, this leaves the middle of the last three switches off, the one
    // that rectGate in the tree menu scenarios calls apply.
    const std::string gid =
        addRectGateWin(a, 0, 2, false, 1000, 5000, 1000, 5000, std::nullopt, "SwGate", true, false, true);
    // A known colour is set on the gate directly, so the picker's initial colour can later show
    // that it was opened for this gate.
    if (GateObj* gate = gateObjForSampleWin(a, gid)) gate->color = "#3a7bd5";
    // The tree rows come first and the chrome second: the row index and the swatch hit looked up
    // below must both describe a tree that already holds the new gate.
    rebuildGateTree();
    buildChrome(false);

    const std::optional<size_t> row = indexOfGateRowWin(a, gid);
    if (!row) failAndExitWin("UITEST FAIL: gate_swatch_click_color row not found");
    // Swatch hits are named by row index, so row 2 has the id "gateswatch:2". The index holds only
    // until the tree is rebuilt.
    const std::optional<UIHit> swatch = findHitById(gChrome->hits, "gateswatch:" + std::to_string(*row));
    if (!swatch) failAndExitWin("UITEST FAIL: gate_swatch_click_color swatch hit not found");
    // Aims at the middle of the swatch: with x 20 and width 11 the sum is 25.5, which truncates to
    // 25.
    const int32_t x = truncateToInt32Win(swatch->x + swatch->w * 0.5f);
    const int32_t y = truncateToInt32Win(swatch->y + swatch->h * 0.5f);
    sendLButtonDownWin(gWsHwnd, x, y);
    sendLButtonUpWin(gWsHwnd, x, y);

    const std::optional<ColorPickerPanelState>& picker = gColorPickerPanel;
    // An open picker is not enough: its host must be the workspace window, which tells it from a
    // picker opened for another window.
    const bool opened = gColorPickerHost.get() == gWsHwnd.get() && picker.has_value();
    const std::string initialColor = picker ? picker->liveColor : std::string("nil");
    printScenarioLineWin(p + "(1)色ピッカー起動 opened=" + scenarioValue(opened) + " initialColor=" + initialColor +
                         " (expect true/#3a7bd5)");
    if (!opened || initialColor != "#3a7bd5")
        failAndExitWin("UITEST FAIL: gate_swatch_click_color picker not opened for correct gate");

    // Calls the picker's apply callback directly instead of clicking in the picker. The callback
    // is copied first, so the call does not depend on the global keeping it meanwhile. With no
    // callback set nothing happens, and the colour check below then fails.
    if (const docfield::ColorCallback apply = gColorPickerOnApply; apply) apply("#ff0000");
    // The gate is looked up again after the callback, so the colour is read from the workspace as
    // it now stands.
    const GateObj* gate = gateObjForSampleWin(a, gid);
    const std::string newColor = gate && gate->color ? *gate->color : std::string("nil");
    printScenarioLineWin(p + "(2)onApplyで実際に色変更 newColor=" + newColor + " (expect #ff0000)");
    if (newColor != "#ff0000") failAndExitWin("UITEST FAIL: gate_swatch_click_color color not applied");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_gate_swatch_click_color", 1400, 900);
    exitScenarioWin(0);
}
