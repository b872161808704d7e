// The layout toolbar's ungroup command on plot items: a scatter plot becomes
// an image with rectangles, lines and texts; a histogram becomes one polygon
// per series instead of an image.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/PlotUngroup.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/UngroupPlotScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Replaces the layout's whole item list with this one item and commits the copy. Annotations are
// left alone, so an earlier part's polygons stay on the page until clearPage removes them.
void placeItem(LayoutDoc& doc, const PlotItem& item) {
    Layout layout = doc.currentLayout();
    layout.items = SharedList<PlotItem>{item};
    doc.commitCurrentLayout(layout);
}

// Builds the item's plot now, as the layout's tile build would, and keeps it
// in the plot cache so that the first paint and the ungroup see the render.
void primePlot(const PlotItem& item) {
    const std::string sample = item.fileId.value_or("");
    const std::shared_ptr<NativeFcsStore> store = NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store->channels(sample);
    const std::optional<int64_t> total = store->totalEvents(sample);
    // Without a backend, channel list, event total or item id nothing is cached and the caller
    // gets no notice. The id is needed because it is the cache key.
    if (!gBackend || !channels || !total || !item.id) return;
    PlotPayloadInputsWin inputs;
    // The gates are taken from the workspace as it stands now, so a test gate has to be added
    // before the item is primed. A sample with no workspace entry leaves gateData at its default.
    inputs.workspace = gFlowWs->value_or(FlowWorkspace{});
    const auto file = inputs.workspace.files.find(sample);
    if (file != inputs.workspace.files.end()) inputs.gateData = file->second;
    inputs.channels = *channels;
    inputs.total = *total;
    ItemPlot plot;
    plot.data = buildPlotItemGPUDataWin(item, inputs, {sample}, gBackend.get());
    // The labels are computed on a copy that carries the sample id as its _fname, which leaves the
    // caller's item unchanged. If the atlas or the labels are missing, the plot is still cached,
    // just without labels.
    PlotItem named = item;
    if (!named._fname) named._fname = sample;
    if (const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend))
        if (const auto labels = exportPlotLabelsWin(named)) plot.labels = uploadPlotLabelsWin(*labels, atlas, *gBackend);
    plot.fileName = sample;
    (*gItemPlotCache)[*item.id] = std::move(plot);
}

// The item's labels as the page computes them for its own sample.
std::vector<std::string> labelRoles(PlotItem item) {
    // The item arrives by value, so filling in _fname here does not reach the caller.
    if (!item._fname) item._fname = item.fileId;
    std::vector<std::string> roles;
    // A missing label set becomes an empty vector, so the role list is then empty too. value_or
    // returns a vector of its own, which the loop keeps alive while it runs.
    for (const PlotLabels::Label& label : exportPlotLabelsWin(item).value_or(std::vector<PlotLabels::Label>{}))
        roles.push_back(label.role);
    return roles;
}

// The item must have an id, as it is dereferenced without a check. The command is given no item,
// so the selection has to be set first to tell it what to work on.
void ungroup(LayoutDoc& doc, const PlotItem& item) {
    doc.setSel(*item.id);
    layoutToolbarCommandWin("lt:ungroup");
}

// The channel pair 1 and 2 is the same pair addTestGate uses, so the gate belongs to the plot
// shown. Percentages and gate names are switched on so that the gate's own texts take part in the
// ungroup.
PlotItem scatterItem(LayoutDoc& doc, const std::string& sample) {
    PlotItem item = makeChannelPlotItemWin(doc, sample, "pseudo", 100, 100, 1, 2);
    item.showPct = true;
    item.showGateNames = true;
    return item;
}

// Clearing yChan leaves an item with an x channel alone, as a histogram needs.
PlotItem histogramItem(LayoutDoc& doc, const std::string& sample) {
    PlotItem item = makeChannelPlotItemWin(doc, sample, "hist", 100, 100);
    item.yChan = std::nullopt;
    return item;
}

// A rectangle from 50000 to 200000 on both channels, with no parent value passed. Both callers
// ignore the returned string.
std::string addTestGate(const std::string& sample, const std::string& name) {
    return addRectGateWin(sample, 1, 2, false, 50000, 200000, 50000, 200000, std::nullopt, name, true, true, true);
}

// The type is optional, and comparing it with a filled optional means that an annotation without a
// type is never counted and needs no separate check.
size_t countOfType(const std::vector<Annotation>& annots, const std::string& type) {
    return static_cast<size_t>(std::count_if(annots.begin(), annots.end(), [&](const Annotation& a) {
        return a.type == std::optional<std::string>(type);
    }));
}

size_t itemCount(const LayoutDoc& doc) { return doc.activePage().itemsList().size(); }

// Annotations and items go in two commits. The layout is read again in between, so the second
// commit builds on the result of the first instead of writing back an older copy.
void clearPage(LayoutDoc& doc) {
    Layout layout = doc.currentLayout();
    layout.setAnnotsList(SharedList<Annotation>());
    doc.commitCurrentLayout(layout);
    layout = doc.currentLayout();
    layout.items = SharedList<PlotItem>();
    doc.commitCurrentLayout(layout);
}

// tolower is undefined for negative values other than EOF, so each character passes through
// unsigned char first.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

void scenarioUngroupPlotWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT ungroup_plot: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The order of the tests matters: names.front() is reached only once the list is known not to
    // be empty.
    if (!doc || names.empty() || !NativeFcsStore::shared()->channels(names.front()))
        failAndExitWin("UITEST FAIL: no doc/chans");
    // The gate comes before the item is primed, because primePlot copies the sample's gates out of
    // the workspace.
    addTestGate(names.front(), "TestGate");
    const PlotItem item = scatterItem(*doc, names.front());
    placeItem(*doc, item);
    primePlot(item);
    printScenarioLineWin("UITEST ungroup_plot: labels(incl. gname/gstat)=" + scenarioList(labelRoles(item)));
    redrawLayoutAfterEdit(true);
    dumpLayoutRenderRGBAWin(run.outDir, "00_live_plot_with_gname_gstat", 1400, 900);

    // Both counts are taken before the command, since the results below are differences from this
    // state.
    const size_t itemsBefore = itemCount(*doc);
    const std::vector<Annotation> annotsBefore = pageAnnotationsWin();
    ungroup(*doc, item);
    const size_t itemsAfter = itemCount(*doc);
    const std::vector<Annotation> annotsAfter = pageAnnotationsWin();
    // Whatever lies beyond the old count is taken as new, which relies on the command appending to
    // the list. The minimum keeps the start inside the vector: with 5 before and 3 after it starts
    // at 3 and the result is empty.
    const std::vector<Annotation> added(annotsAfter.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min(annotsBefore.size(), annotsAfter.size())),
                                        annotsAfter.end());
    const std::vector<std::string> types = annotationTypesWin(added);
    // The counts are cast to signed before subtracting, so a drop prints as a negative number
    // instead of wrapping round.
    printScenarioLineWin(p + "items before=" + std::to_string(itemsBefore) + " after=" + std::to_string(itemsAfter) +
                         " (expect " + std::to_string(static_cast<int64_t>(itemsBefore) - 1) + ") new annots=" +
                         std::to_string(static_cast<int64_t>(annotsAfter.size()) - static_cast<int64_t>(annotsBefore.size())) +
                         " types=" + scenarioList(types));
    const auto has = [&](const char* t) { return std::find(types.begin(), types.end(), t) != types.end(); };
    // These four results are printed for the reader of the log and do not end the run; the width
    // check below does.
    printScenarioLineWin(p + "has image=" + scenarioValue(has("image")) + " has rect(frame/gate)=" +
                         scenarioValue(has("rect")) + " has line(ticks)=" + scenarioValue(has("line")) +
                         " has text(ticks/labels/gname/gstat)=" + scenarioValue(has("text")) + " (expect all true)");
    std::vector<double> sizes;
    // A rectangle without a size is recorded as -1, so it cannot pass for the expected 1.0.
    for (const Annotation& a : added)
        if (a.type == std::optional<std::string>("rect")) sizes.push_back(a.size.value_or(-1));
    printScenarioLineWin(p + "rect(frame/gate) sizes=" + scenarioList(sizes) + " (expect 全て1.0=mac既定のゲート線幅1pt)");
    if (std::any_of(sizes.begin(), sizes.end(), [](double s) { return s != 1.0; }))
        failAndExitWin("UITEST FAIL ungroup_plot: ゲート/枠の線幅が1.0でない箇所がある(macと不一致)");
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_ungroup_decomposed", 1400, 900);
}

// Four parts share one document: a single histogram, a two-series overlay, smoothing on and off,
// and a scatter plot that must still become an image. Each part ends the run on a mismatch, so a
// later part starts only after the earlier ones have passed.
void scenarioHistUngroupVectorizeWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT hist_ungroup_vectorize: ";
    const std::string f = "UITEST FAIL: hist_ungroup_vectorize ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs").string());
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Two samples are needed for the overlay; at() throws if the fixture set is smaller.
    const std::string f0 = names.at(0), f1 = names.at(1);

    const PlotItem single = histogramItem(*doc, f0);
    placeItem(*doc, single);
    primePlot(single);
    ungroup(*doc, single);
    std::vector<Annotation> annots = pageAnnotationsWin();
    // The counts cover the whole page, which is why the page is cleared before another part
    // counts.
    const size_t items = itemCount(*doc), polygons = countOfType(annots, "polygon"), images = countOfType(annots, "image");
    printScenarioLineWin(p + "(1)単一系列 items after=" + std::to_string(items) + " (expect 0) polygonAnnots=" +
                         std::to_string(polygons) + " (expect 1) imageAnnots=" + std::to_string(images) +
                         " (expect 0=画像化していない)");
    if (items != 0 || polygons != 1 || images != 0) failAndExitWin(f + "(1) single-series polygon conversion failed");
    dumpLayoutRenderRGBAWin(run.outDir, "00_hist_single_ungrouped", 1400, 900);
    clearPage(*doc);

    // The two series take different samples and colours, so that their polygons can be told apart.
    PlotItem overlay = histogramItem(*doc, f0);
    SeriesEntry red, blue;
    red.fileId = f0;
    red.lineColor = "#FF0000";
    red.fillColor = "#FF0000";
    blue.fileId = f1;
    blue.lineColor = "#0000FF";
    blue.fillColor = "#0000FF";
    overlay.series = std::vector<SeriesEntry>{red, blue};
    placeItem(*doc, overlay);
    primePlot(overlay);
    ungroup(*doc, overlay);
    std::vector<std::string> colors;
    // The fill colour is preferred, then the line colour, then empty text. Lower case makes
    // #FF0000 and #ff0000 equal.
    for (const Annotation& a : pageAnnotationsWin())
        if (a.type == std::optional<std::string>("polygon")) colors.push_back(lower(a.fillColor.value_or(a.color.value_or(""))));
    printScenarioLineWin(p + "(2)2系列オーバーレイ polygonAnnots=" + std::to_string(colors.size()) + " colors=" +
                         scenarioList(colors) + " (expect [#ff0000, #0000ff]=系列順どおり)");
    // One vector comparison covers number, order and colour: a missing polygon, an extra one or a
    // swapped pair all make it unequal.
    if (colors != std::vector<std::string>{"#ff0000", "#0000ff"})
        failAndExitWin(f + "(2) overlay polygon count/order/color mismatch");
    dumpLayoutRenderRGBAWin(run.outDir, "01_hist_overlay_ungrouped", 1400, 900);

    // This part asks for the series annotations directly, without placing the item or running the
    // command. Area and amount stay the same in both calls, so the histSmooth flag is the one
    // difference.
    PlotItem smoothing = histogramItem(*doc, f0);
    const CGRect area(0, 0, 220, 230);
    smoothing.histSmooth = true;
    smoothing.histSmoothAmount = 10;
    const std::optional<std::vector<Annotation>> smoothed = plotSeriesAnnotationsWin(smoothing, area);
    smoothing.histSmooth = false;
    const std::optional<std::vector<Annotation>> raw = plotSeriesAnnotationsWin(smoothing, area);
    // Looks at the first annotation and gives -1 when there is no result, no annotation or no
    // point list. An empty point list gives 0, which stays distinct from that.
    const auto pointCount = [](const std::optional<std::vector<Annotation>>& r) -> int64_t {
        if (!r || r->empty() || !r->front().points) return -1;
        return static_cast<int64_t>(r->front().points->size());
    };
    // Positive counts prove that both point lists exist, which is what allows the comparison below
    // to dereference them.
    const int64_t smoothedPts = pointCount(smoothed), rawPts = pointCount(raw);
    // Smoothing changes the bar heights, not their number: the curves are
    // compared point by point as well as by their counts.
    const bool differ = smoothedPts != rawPts ||
                        (smoothedPts > 0 && rawPts > 0 && pointListsDiffer(*smoothed->front().points, *raw->front().points));
    printScenarioLineWin(p + "(3)スムース有無 smoothedPtCount=" + std::to_string(smoothedPts) + " rawPtCount=" +
                         std::to_string(rawPts) + " differ=" + scenarioValue(differ) +
                         " (expect true=スムース後カーブが実際に反映されている)");
    // Two empty curves have equal counts of 0 and are not compared by point, so they count as not
    // differing and fail here.
    if (smoothedPts < 0 || rawPts < 0 || !differ) failAndExitWin(f + "(3) smoothing not reflected in vectorized output");
    // The overlay's polygons are still on the page and are removed before the scatter plot is
    // placed.
    clearPage(*doc);

    if (!NativeFcsStore::shared()->channels(f0)) failAndExitWin("UITEST FAIL: no chans");
    addTestGate(f0, "G4");
    const PlotItem scatter = scatterItem(*doc, f0);
    placeItem(*doc, scatter);
    primePlot(scatter);
    ungroup(*doc, scatter);
    const size_t scatterImages = countOfType(pageAnnotationsWin(), "image");
    printScenarioLineWin(p + "(4)散布図回帰ガード imageAnnots=" + std::to_string(scatterImages) + " (expect 1=従来通り画像化)");
    // Exactly one image is required, so both a plot turned into shapes alone and a doubled image
    // end the run.
    if (scatterImages != 1) failAndExitWin(f + "(4) scatter plot regressed to non-image");
}
