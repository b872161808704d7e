// Text drawn by the shell's own builders: the "All Samples" pill of the
// group bar, normally and while a group is renamed in place, and a plot
// item's x-axis label edited in place on the layout page.

#include <string>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutinput/AxisLabelEdit.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "renderer/GroupBar.h"

namespace {

// Returns a copy because the label list is local. An item that yields no labels and a list without
// an "xlab" entry both give an absent value, and the scenario treats the two alike.
std::optional<PlotLabels::Label> xAxisLabel(const PlotItem& item) {
    const std::optional<std::vector<PlotLabels::Label>> labels = exportPlotLabelsWin(item);
    if (!labels) return std::nullopt;
    for (const PlotLabels::Label& label : *labels)
        if (label.role == "xlab") return label;
    return std::nullopt;
}

// Adds the item's origin to the item-local label position, then 5 units each way so that the click
// falls within the text and not on its corner. A label at (90, 200) in an item at (100, 100) is
// clicked at (195, 305).
void doubleClickLabel(const PlotItem& item, const PlotLabels::Label& label) {
    const auto [x, y] = designToLayoutClientWin(static_cast<float>(item.x.value_or(0) + label.x + 5),
                                                static_cast<float>(item.y.value_or(0) + label.y + 5));
    sendDoubleClickWin(gLayoutHwnd, x, y);
}

// When the document or the item is gone, the caller gets its own copy back and the run continues
// with the old values, which then show up in the printed lines.
PlotItem itemBack(const std::string& id, const PlotItem& fallback) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return fallback;
    const Layout layout = doc->currentLayout();
    const SharedList<PlotItem> items = layout.itemsList();
    for (const PlotItem& item : items)
        if (item.id == std::optional<std::string>(id)) return item;
    return fallback;
}

}  // namespace

// Calls the group bar builder directly and looks at the glyph vertices it returns, so no click or
// window message is involved. Both cases only print what they found; a vertex count of 0 means
// that no text was built.
void scenarioGroupbarAllsamplesLabelWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT groupbar_allsamples_label: ";
    // With no groups in the list, the text in this first result does not come from a group's name,
    // which leaves the "All Samples" pill as the thing being looked at.
    const GroupBarBuildResult plain = buildGroupBarChrome(gAnnotGlyphAtlas.get(), gSystemDpi, 0, 340, {}, -1, {}, 0,
                                                          false, -1, FieldLiveState{}, std::nullopt, std::nullopt,
                                                          std::nullopt, 0);
    printScenarioLineWin(p + "(1)通常時 All Samplesピルglyph頂点数=" + std::to_string(plain.glyph.size()) +
                         " hits=" + scenarioList(hitIdsWin(plain.hits)) + " (expect glyph頂点数>0=文字が描画されている)");
    // The second build has one group, and the index that was −1 before is now 0, pointing at that
    // group as the one being renamed. The field text differs from the group's name "G1", so the
    // two can be told apart in the drawing.
    FieldLiveState rename;
    rename.text = "NewName";
    const GroupBarBuildResult renaming = buildGroupBarChrome(gAnnotGlyphAtlas.get(), gSystemDpi, 0, 340, {"G1"}, -1,
                                                             {10}, 0, false, 0, rename, std::nullopt, std::nullopt,
                                                             std::nullopt, 0);
    printScenarioLineWin(p + "(2)groups[0]リネーム中 glyph頂点数=" + std::to_string(renaming.glyph.size()) +
                         " hits=" + scenarioList(hitIdsWin(renaming.hits)) + " renameText=NewName" +
                         " (expect >0、かつ(1)と異なる内容がrenameTextで描画されている)");
}

void scenarioAxisLabelWin(const ScenarioRun& run) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Channel names are needed because the x-axis label takes its default text from channel 0.
    // Without them neither the first expected text nor the fallback after an empty commit could be
    // checked.
    if (!doc || names.empty() || !NativeFcsStore::shared()->channels(names.front()))
        failAndExitWin("UITEST FAIL: no doc/chans");
    PlotItem item;
    item.id = doc->nextPlotItemId();
    item.fileId = names.front();
    item._fname = names.front();
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = "pseudo";
    item.layoutDpi = 96;
    item.x = 100;
    item.y = 100;
    item.w = 220;
    item.h = 230;
    Layout layout = doc->currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc->commitCurrentLayout(layout);
    // Drawing needs the backend, so without one the picture is skipped. The redraw after the wait
    // puts the plots that became ready in the meantime on the page before it is dumped.
    if (gBackend) {
        redrawLayoutAfterEdit(true);
        waitForItemPlotsWin({item}, 5.0);
        redrawLayoutAfterEdit(true);
        dumpLayoutRenderRGBAWin(run.outDir, "00_item_with_labels", 1400, 900);
    }

    // Kept separately because item is replaced after each commit, while the lookups have to keep
    // asking for the same one.
    const std::string id = *item.id;
    std::optional<PlotLabels::Label> label = xAxisLabel(item);
    if (!label) failAndExitWin("UITEST FAIL: no xlab label");
    printScenarioLineWin("UITEST axis_label: xlab text=" + label->text +
                         " (expect FSC-A, the xChan=0 channel name) at item-local (" + scenarioValue(label->x) + "," +
                         scenarioValue(label->y) + ")");
    // The double click should open the editor for this item and role. Everything that follows
    // works on that editor, so the handle, the item and the role are printed first.
    doubleClickLabel(item, *label);
    printScenarioLineWin("UITEST ASSERT axis_label: after doubleclick hasEditor=" +
                         scenarioValue(gAxisLabelEditHwnd.get() != nullptr) + " itemId==target=" +
                         scenarioValue(gAxisLabelEditItemId.get() == item.id) + " role=" + gAxisLabelEditRole.get() +
                         " (expect true, true, xlab)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_editing", 1400, 900);
    // The text is emptied before the commit, which is when it is read. An empty axis name is not
    // kept: the commit is expected to fall back to the channel name, FSC-A, and to close the
    // editor.
    if (const HWND editor = gAxisLabelEditHwnd) SetWindowTextW(editor, u"");
    commitAxisLabelEditWin();
    item = itemBack(id, item);
    printScenarioLineWin("UITEST ASSERT axis_label: axisLabel_x after EMPTY commit=" + optionalTextWin(item.axisLabel_x) +
                         " (expect FSC-A, the channel-name default fallback) hasEditor post-commit=" +
                         scenarioValue(gAxisLabelEditHwnd.get() != nullptr) + " (expect false)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_after_empty_commit_fallback", 1400, 900);

    // Computed again from the reread item, as its label text may have changed with the commit and
    // the click has to hit the label where it is now.
    label = xAxisLabel(item);
    if (!label) failAndExitWin("UITEST FAIL: no xlab label (2nd)");
    doubleClickLabel(item, *label);
    if (const HWND editor = gAxisLabelEditHwnd) {
        // Selecting from 0 to −1 marks the whole text, so the first typed character replaces it.
        // Without this the new name would be added to the text already in the field.
        SendMessageW(editor, EM_SETSEL, 0, -1);
        // Sent as single characters, the way a user types, whereas the empty case above set the
        // text in one call. The two commits thus cover both ways of filling the field.
        sendTextCharsWin(editor, "MyCustomAxis");
    }
    commitAxisLabelEditWin();
    item = itemBack(id, item);
    printScenarioLineWin("UITEST ASSERT axis_label: axisLabel_x after custom commit=" +
                         optionalTextWin(item.axisLabel_x) + " (expect MyCustomAxis) hasEditor post-commit=" +
                         scenarioValue(gAxisLabelEditHwnd.get() != nullptr) + " (expect false)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_after_custom_commit", 1400, 900);
}
