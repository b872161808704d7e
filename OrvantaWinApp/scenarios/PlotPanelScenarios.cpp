// Plot items on the layout page and floating graph panels: a click on a plot
// item's axis label against the object selection, a series file's refresh of
// the item's cached plot, a histogram panel's "count" label and the z-order of
// overlapping panels.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/PlotPanelScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "renderer/GraphPanelChrome.h"
#include "base/NumberFormat.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Equal to the Windows virtual-key code VK_SHIFT. The shift-click scenario marks this key as held
// while it sends the mouse messages.
constexpr UINT kShiftKey = 0x10;

// Makes the item without placing it, so callers can still set an axis font or a series before they
// hand it to placeItems.
PlotItem labelFixtureItem(LayoutDoc& doc, const std::string& f0) {
    PlotItem item = makeChannelPlotItemWin(doc, f0, "pseudo", 100, 100);
    item._fname = f0;
    return item;
}

// The second object of the label scenarios, put at 400, 400. It is selected before the click,
// which gives a plain click something to clear and a shift click something to keep.
Annotation helloText(LayoutDoc& doc) {
    Annotation text;
    text.type = "text";
    text.text = "Hello";
    text.x = 400;
    text.y = 400;
    text.w = 2;
    text.autoWidth = true;
    text.size = 30;
    text.color = "#000000";
    text.textAlign = "left";
    // Taken from the document and needed by the callers: the selection is a list of ids, and
    // labelSetUp dereferences this one.
    text.id = doc.nextAnnotationId();
    return text;
}

// Replaces the layout's whole item list with this one item. The layout edited here is a local
// copy, so the change reaches the document only through the commit.
void placeItems(LayoutDoc& doc, const PlotItem& item) {
    Layout layout = doc.currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc.commitCurrentLayout(layout);
}

// A plot item with a text object beside it, the text selected, and the client
// point just inside the item's x-axis label.
struct LabelSetUp {
    PlotItem item;
    Annotation text;
    std::pair<int32_t, int32_t> clickPoint;
};

// Writes the sample files, fills the page, selects the text and works out where to click. Any
// missing piece ends the run here, so callers can use the result without checks. An empty axisFont
// leaves the label size unset on the item.
LabelSetUp labelSetUp(const ScenarioRun& run, std::optional<double> axisFont, bool dumpBefore) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string f0 = names.at(0);
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // Fetched after the two calls above, which see to it that a layout document exists.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;

    PlotItem item = labelFixtureItem(*doc, f0);
    item.axisFont = axisFont;
    placeItems(*doc, item);
    const Annotation text = helloText(*doc);
    Layout layout = doc->currentLayout();
    layout.setAnnotsList(SharedList<Annotation>(std::vector<Annotation>{text}));
    doc->commitCurrentLayout(layout);
    // Read again after the commit, so that the selection is added to the layout as the document
    // now holds it, with both the item and the text in it.
    layout = doc->currentLayout();
    layout.setSelSetList({*text.id});
    doc->commitCurrentLayout(layout);
    // Page and toolbar are brought up to date before the click, so that it meets the state just
    // committed.
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    if (dumpBefore) dumpLayoutRenderRGBAWin(run.outDir, "00_before", 1400, 900);

    // Channels and event count have to be there for the file before its labels are asked for;
    // without this test an unreadable sample would show up later as a missing label.
    const std::shared_ptr<NativeFcsStore> store = NativeFcsStore::shared();
    if (!store->channels(f0) || !store->totalEvents(f0)) failAndExitWin("UITEST FAIL: no chans/tot");
    const std::optional<PlotItem> placed = doc->plotItem(*item.id);
    if (!placed) failAndExitWin("UITEST FAIL: item missing");

    // The labels as the page draws them; exports only recolour them.
    const std::optional<std::vector<PlotLabels::Label>> labels = exportPlotLabelsWin(*placed);
    // Points into the labels vector, so it may be used only while that vector lives. The click
    // point is computed from it before the function returns, and the pointer itself is not passed
    // on.
    const PlotLabels::Label* xlab = nullptr;
    if (labels)
        for (const PlotLabels::Label& label : *labels)
            if (label.role == "xlab") {
                xlab = &label;
                break;
            }
    if (!xlab) failAndExitWin("UITEST FAIL: no xlab label");
    // Label coordinates count from the item's corner, so the item's position is added, and 5 and 3
    // more step from the label's origin into its text. A label at 120, 200 in an item at 100, 100
    // gives the design point 225, 303, which is then converted to client pixels.
    const auto point = designToLayoutClientWin(static_cast<float>(xlab->x + placed->x.value_or(0) + 5),
                                               static_cast<float>(xlab->y + placed->y.value_or(0) + 3));
    return LabelSetUp{*placed, text, point};
}

// Press and release at the same point, so there is no movement that could be taken for a drag.
void clickLayout(std::pair<int32_t, int32_t> point) {
    sendLButtonDownWin(gLayoutHwnd, point.first, point.second);
    sendLButtonUpWin(gLayoutHwnd, point.first, point.second);
}

// Both the item and the role have to match: another label of the same item, or the x label of
// another item, does not count.
bool labelSelected(const PlotItem& item) {
    return gSelectedPlotLabelItemId.get() == item.id && gSelectedPlotLabelRole.get() == "xlab";
}

}  // namespace

// A plain click on the axis label has to empty the object selection, select the label and show its
// size in the font size field. The size 17 is set on the item beforehand so that the field has a
// known value to show. The verdict is a printed line, and the function then returns.
void scenarioPlotLabelClickClearsObjectSelectionWin(const ScenarioRun& run) {
    const LabelSetUp setUp = labelSetUp(run, 17, true);
    clickLayout(setUp.clickPoint);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const bool selEmptied = doc->selectedIds().empty();
    const bool selected = labelSelected(setUp.item);
    const std::map<int64_t, std::string> fields = layoutFieldValuesFromSelectionWin();
    // A field that is absent is printed as empty text.
    const auto field = fields.find(ID_FLD_FONTSIZE);
    const std::string fsField = field != fields.end() ? field->second : std::string();
    printScenarioLineWin("UITEST ASSERT plot_label_click_clears_object_selection: xlabクリック後 selEmptied=" +
                         scenarioValue(selEmptied) + " labelSelected=" + scenarioValue(selected) + " fsField=\"" +
                         fsField + "\" (expect true/true/\"17\")");
    // The toolbar writes its numbers with one decimal ("17.0"): the field is
    // in step when it holds the label's size, whatever its digits.
    const std::optional<double> shown = base::parseDouble(fsField);
    if (selEmptied && selected && shown && *shown == setUp.item.axisFont.value_or(0))
        printScenarioLineWin("UITEST PASS: plot_label_click_clears_object_selection");
    else
        printScenarioLineWin("UITEST FAIL plot_label_click_clears_object_selection: "
                             "オブジェクト選択解除またはフォントサイズ欄同期が働いていない");
}

// With Shift held, the same click has to act on the plot item as an object: it joins the selected
// text, and no label becomes selected. The outcome is judged by ids, so the label's font size is
// left unset.
void scenarioPlotLabelShiftClickAddsTileToSelectionWin(const ScenarioRun& run) {
    const LabelSetUp setUp = labelSetUp(run, std::nullopt, false);
    // Set before the press and cleared after the release, so that both messages see Shift down and
    // later input does not.
    setKeyDownStateWin(kShiftKey, true);
    clickLayout(setUp.clickPoint);
    setKeyDownStateWin(kShiftKey, false);
    std::vector<std::string> sel = gLayoutDoc.get()->selectedIds();
    // Both lists are sorted before they are compared, because the order in which the ids were
    // selected is not part of the expectation.
    std::sort(sel.begin(), sel.end());
    const bool selected = labelSelected(setUp.item);
    printScenarioLineWin("UITEST ASSERT plot_label_shift_click_adds_tile_to_selection: selAfter=" + scenarioList(sel) +
                         " labelSelected=" + scenarioValue(selected) + " (expect {textId,itemId}相当/false)");
    std::vector<std::string> wanted = {*setUp.text.id, *setUp.item.id};
    std::sort(wanted.begin(), wanted.end());
    // Stricter than the printed labelSelected, which looks only at this item's x label: here no
    // label of any item may be selected.
    if (sel == wanted && !gSelectedPlotLabelItemId->has_value())
        printScenarioLineWin("UITEST PASS: plot_label_shift_click_adds_tile_to_selection");
    else
        printScenarioLineWin("UITEST FAIL plot_label_shift_click_adds_tile_to_selection: "
                             "Shift+クリックでタイルが追加選択されないか、ラベル選択に吸われている");
}

// The item shows file f0 and refers to f1 only through a series. A refresh for f1 has to rebuild
// the item's cached plot, and the rebuilt plot has to carry the main file's name, f0.
void scenarioPlot2SeriesFileRefreshWin(const ScenarioRun& run) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    const std::string f0 = names.at(0), f1 = names.at(1);
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    PlotItem item = labelFixtureItem(*doc, f0);
    SeriesEntry series;
    series.fileId = f1;
    series._fname = f1;
    item.series = std::vector<SeriesEntry>{series};
    placeItems(*doc, item);
    // The id is the key of the plot cache and is dereferenced from here on.
    if (!item.id) failAndExitWin("UITEST FAIL: no item id");

    // A plot with a name no sample file has is put in the cache. If it is still there after the
    // refresh, nothing was rebuilt.
    ItemPlot marker;
    marker.fileName = "WRONG_SENTINEL";
    (*gItemPlotCache)[*item.id] = marker;
    refreshLayoutItemsForFile(f1);

    // An entry that was removed and not rebuilt gives no name. That differs from the marker and so
    // prints wasTouched as true, but the comparison with f0 below still fails the run.
    const std::optional<ItemPlot> entry = itemPlotCacheEntryWin(*item.id);
    const std::optional<std::string> fname = entry ? std::optional(entry->fileName) : std::nullopt;
    const bool wasTouched = fname != std::optional<std::string>("WRONG_SENTINEL");
    printScenarioLineWin("UITEST ASSERT plot2_series_file_refresh: wasTouched=" + scenarioValue(wasTouched) +
                         " fname=" + fname.value_or("nil") + " (expect true/" + f0 + ")");
    if (wasTouched && fname == f0)
        printScenarioLineWin("UITEST PASS: plot2_series_file_refresh");
    else
        printScenarioLineWin("UITEST FAIL plot2_series_file_refresh: "
                             "系列参照ファイルの変更で再構築されないか、主ファイル取り違えがある");
}

// Checks the histogram's y label in two layers: the axis data has to say histogram with no y
// channel name, and the drawn panel has to gain glyphs from that. The panel is filled in by hand
// and passed directly to the functions, without being opened on the workspace.
void scenarioGraphpanelHistYcountLabelWin(const ScenarioRun& run) {
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    GraphPanelState panel;
    panel.id = 1;
    panel.fileId = names.at(0);
    panel.xChan = 0;
    panel.graphType = "hist";
    panel.resolution = 128;
    panel.gateTool = "none";
    panel.x = 0;
    panel.y = 0;
    panel.w = 430;
    panel.h = 430;
    panel.highRes = false;
    const std::optional<AxisPillInfo> info = graphPanelAxisRangesWin(panel);
    if (!info) failAndExitWin("UITEST FAIL: axisPillInfoWin nil");
    printScenarioLineWin("UITEST ASSERT graphpanel_hist_ycount_label: isHist=" + scenarioValue(info->isHist) +
                         " yChanName=" + optionalTextWin(info->yChanName) + " (expect true/nil)");

    // Glyphs can be built only with a graphics backend, so without one the run ends here instead
    // of comparing two empty results.
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gBackend ? sharedAnnotGlyphAtlas(gBackend) : nullptr;
    if (!atlas) failAndExitWin("UITEST FAIL: no backend/atlas");
    const GraphPanelTitlesWin titles = populationLabelWin(panel);
    // Panel, titles, atlas and DPI are the same for each call, so a difference in the count can
    // come only from the axis info passed in.
    const auto glyphs = [&](const AxisPillInfo& axis) {
        return static_cast<int64_t>(
            buildGraphPanelChrome(panel, atlas.get(), gSystemDpi, titles.sample, titles.population, axis).glyph.size());
    };
    // The comparison case differs in isHist alone, with the y name empty on both sides. Were a
    // name left in, its own letters would add glyphs and hide the effect of the histogram label.
    AxisPillInfo noHist = *info;
    noHist.isHist = false;
    noHist.yChanName = std::nullopt;
    const int64_t histCount = glyphs(*info), noHistCount = glyphs(noHist);
    printScenarioLineWin("UITEST ASSERT graphpanel_hist_ycount_label: glyphCount hist=" + std::to_string(histCount) +
                         " noHist(yChanNameも同じくnil)=" + std::to_string(noHistCount) + " (expect hist側がより多い)");
    const bool dataLayerOk = info->isHist && !info->yChanName;
    const bool renderLayerOk = histCount > noHistCount;
    if (dataLayerOk && renderLayerOk)
        printScenarioLineWin("UITEST PASS: graphpanel_hist_ycount_label");
    else
        printScenarioLineWin("UITEST FAIL graphpanel_hist_ycount_label: dataLayerOk=" + scenarioValue(dataLayerOk) +
                             " renderLayerOk=" + scenarioValue(renderLayerOk));
}

// Opens two panels, clicks the plot area of the one behind and expects it at the front. The last
// panel in gGraphPanels is the front one, so each check reads the back of that list. A failed step
// ends the run, since the next one builds on it.
void scenarioGraphPanelClickToFrontWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT graph_panel_click_to_front: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    openGraphPanelWin(names.at(0), std::nullopt);
    // The panel just opened is expected at the back of the list; -1 stands for no panel at all.
    const int64_t id1 = gGraphPanels->empty() ? -1 : gGraphPanels->back().id;
    openGraphPanelWin(names.at(1), std::nullopt);
    const int64_t id2 = gGraphPanels->empty() ? -1 : gGraphPanels->back().id;
    // The id tests come first: id2 is at least 0 only if the list had a panel, so back() is not
    // reached on an empty list.
    const bool frontAfterOpen = id1 >= 0 && id2 >= 0 && id1 != id2 && gGraphPanels->back().id == id2;
    printScenarioLineWin(p + "(1)frontAfterOpen=" + scenarioValue(frontAfterOpen) + " (expect true)");
    if (!frontAfterOpen) failAndExitWin("UITEST FAIL: graph_panel_click_to_front (1) panel2 not front after open");

    const GraphPanelState* found1 = findGraphPanelWin(id1);
    const GraphPanelState* found2 = findGraphPanelWin(id2);
    if (!found1 || !found2) failAndExitWin("UITEST FAIL: graph_panel_click_to_front panels not found");
    // Copies, because bringing a panel to the front reorders the list and the pointers found above
    // would no longer be reliable after the click.
    const GraphPanelState panel1 = *found1, panel2 = *found2;
    // A point 15 right of and 100 below the first panel's corner, shifted by the desk's origin
    // into client coordinates of the workspace window.
    const int32_t x = truncateToInt32Win(gChrome->deskX + panel1.x + 15);
    const int32_t y = truncateToInt32Win(gChrome->deskY + panel1.y + 100);
    // True when the second panel starts to the right of the point or below it. With panels at 40,
    // 40 and 70, 70 the offset of 30 exceeds 15, so the point is clear of the second panel; with
    // an offset of 10 both ways it could be covered.
    const bool insidePanel1Only = panel2.x - panel1.x > 15 || panel2.y - panel1.y > 100;
    const std::optional<GraphPanelHitWin> hit = graphPanelHitAtWin(static_cast<float>(x), static_cast<float>(y));
    const int64_t hitPanelId =
        hit && hit->panelIndex < gGraphPanels->size() ? (*gGraphPanels)[hit->panelIndex].id : -1;
    printScenarioLineWin(p + "(2)insidePanel1Only=" + scenarioValue(insidePanel1Only) +
                         " (expect true) hitPanelId=" + std::to_string(hitPanelId) + " (expect " +
                         std::to_string(panel1.id) + ") hitSubId=" +
                         optionalTextWin(hit ? std::optional(hit->hit.id) : std::nullopt) +
                         " (expect empty=plot area)");
    // The click proves something only if it lands on the rear panel and on no named part of it, so
    // the hit test has to confirm both before any message is sent.
    if (!insidePanel1Only || !hit || hitPanelId != panel1.id || !hit->hit.id.empty())
        failAndExitWin("UITEST FAIL: graph_panel_click_to_front (2) test point does not uniquely hit panel1's plot area");

    sendLButtonDownWin(gWsHwnd, x, y);
    sendLButtonUpWin(gWsHwnd, x, y);
    // Read from the list again after the click, and compared with the id copied before it.
    const bool front = !gGraphPanels->empty() && gGraphPanels->back().id == panel1.id;
    printScenarioLineWin(p + "(3)frontAfterPlotAreaClick=" + scenarioValue(front) + " (expect true)");
    if (!front) failAndExitWin("UITEST FAIL: graph_panel_click_to_front (3) panel1 not brought to front by plot-area click");
    printScenarioLineWin("UITEST PASS: graph_panel_click_to_front");
    // The chrome is rebuilt before the dump, so that the picture shows the panels in their new
    // order.
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_graph_panel_click_to_front", 1400, 900);
}
