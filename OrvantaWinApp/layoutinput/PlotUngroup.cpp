/*
 * Turns selected plot items into plain annotations on the current layout, unless the selection
 * holds a group that can be ungrouped instead. The selection command collects the items, records
 * one undo step and converts them one after another. Each conversion resolves axes and gate labels
 * from the workspace, then builds its objects through callbacks that supply series polygons, a
 * picture of the data and fresh ids. That picture is drawn from the item's cached plot data, so
 * the cache entry may be dropped only once the objects exist.
 */
#include "OrvantaWinApp/layoutinput/PlotUngroup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/plot/GateColorModeCore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutUngroupPlot.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

// The document's data version of a sample as the plot machinery counts it.
int64_t dataVersionValue(const std::string& fileId) {
    // A file without an entry counts as version 1 and yields 3; a stored 4 yields 9. The series
    // inputs and the gate labels both pass this number on, so they must go on sharing one formula.
    const auto it = gFileDataVer->find(fileId);
    return 2 * (it == gFileDataVer->end() ? 1 : it->second) + 1;
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int64_t nearest(double v) { return static_cast<int64_t>(std::llround(v)); }

FileWs fileWsOf(const FlowWorkspace& flow, const std::string& fileId) {
    const auto it = flow.files.find(fileId);
    return it == flow.files.end() ? FileWs{} : it->second;
}

}  // namespace

std::optional<std::vector<Annotation>> plotSeriesAnnotationsWithIdsWin(const PlotItem& item, const CGRect& plotArea,
                                                                       const std::function<std::string()>& nextId) {
    if (!item.fileId) return std::nullopt;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(*item.fileId);
    const std::optional<int64_t> total = store.totalEvents(*item.fileId);
    if (!channels || !total) return std::nullopt;
    const FlowWorkspace flow = gFlowWs->value_or(FlowWorkspace{});
    const FileWs fileWs = fileWsOf(flow, *item.fileId);
    LayoutUngroupPlot::SeriesInputs inputs;
    // The inputs hold bare pointers to the local flow and fileWs, so both must stay in place until
    // seriesAnnotations has returned.
    inputs.workspace = &flow;
    inputs.gateData = &fileWs;
    inputs.channels = *channels;
    inputs.fileId = *item.fileId;
    inputs.version = dataVersionValue(*item.fileId);
    inputs.total = *total;
    inputs.prepare = [&store](const std::string& key, int64_t version, const std::set<int64_t>& wanted) {
        if (!wanted.empty()) store.populate(key, version, wanted);
    };
    inputs.column = [&store](const std::string& key, int64_t version, int64_t channel) {
        return store.events(key, version, channel);
    };
    const JSONValue series(seriesPayloadWin(item, flow, *gFileDataVer));
    return LayoutUngroupPlot::seriesAnnotations(item, inputs, plotArea, series, 2.0, nextId);
}

std::optional<std::vector<Annotation>> plotSeriesAnnotationsWin(const PlotItem& item, const CGRect& plotArea) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    // The lambda holds its own shared pointer, so the document that hands out the ids stays alive
    // even if the global is replaced meanwhile.
    return plotSeriesAnnotationsWithIdsWin(item, plotArea, [doc] { return doc->nextAnnotationId(); });
}

std::optional<PlotCloudImageWin> plotCloudImageURLWin(const PlotItem& item, const CGRect& area) {
    if (!item.id || !gBackend) return std::nullopt;
    const auto cached = gItemPlotCache->find(*item.id);
    if (cached == gItemPlotCache->end()) return std::nullopt;
    // Works on a copy: the buffers reset below vanish from this picture only, while the cached
    // entry keeps its frame, glyphs and gates. Each count is zeroed together with its buffer so
    // that the two agree.
    PlotGPUData data = cached->second.data;
    data.frameGeomBuffer.reset();
    data.frameGeomVertexCount = 0;
    data.frameGlyphBuffer.reset();
    data.frameGlyphVertexCount = 0;
    data.gateGeomBuffer.reset();
    data.gateGeomVertexCount = 0;

    // The scale never falls below 2: a layoutDpi of 192 gives 2 * 2 = 4, while 72 gives 2 *
    // max(0.75, 1) = 2.
    const double s = item.layoutDpi ? 2 * std::max(*item.layoutDpi / 96, 1.0) : 2.0;
    const int64_t W = nearest(s * item.w.value_or(0)), H = nearest(s * item.h.value_or(0));
    if (W < 1 || H < 1) return std::nullopt;
    const std::optional<std::vector<uint8_t>> rgba =
        gBackend->renderTileImage(data, gUIGlyphAtlas.get(), W, H, Float4{0, 0, 0, 0});
    if (!rgba || rgba->size() < static_cast<size_t>(W * H * 4)) return std::nullopt;

    // Clamping the origin to the last pixel leaves at least one pixel to its right and below, so
    // the cut stays inside the render and is never empty. With s = 2, W = 400, an area starting at
    // 30 and 180 wide, x0 is 60 and cw is min(340, 360) = 340.
    const int64_t x0 = std::clamp<int64_t>(nearest(s * area.origin.x), 0, W - 1);
    const int64_t y0 = std::clamp<int64_t>(nearest(s * area.origin.y), 0, H - 1);
    const int64_t cw = std::max<int64_t>(std::min(W - x0, nearest(s * area.size.width)), 1);
    const int64_t ch = std::max<int64_t>(std::min(H - y0, nearest(s * area.size.height)), 1);
    std::vector<uint8_t> cut;
    cut.reserve(static_cast<size_t>(cw * ch * 4));
    // Rows lie W pixels apart at four bytes each, so the cut is copied row by row; cut ends up
    // with exactly cw * ch * 4 bytes.
    for (int64_t row = y0; row < y0 + ch; ++row) {
        const auto begin = rgba->begin() + static_cast<ptrdiff_t>((row * W + x0) * 4);
        cut.insert(cut.end(), begin, begin + static_cast<ptrdiff_t>(cw * 4));
    }
    return PlotCloudImageWin{makeCompactDataURL(cut, cw, ch), cw, ch};
}

void ungroupPlotItemWin(const PlotItem& item) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !item.id || !item.fileId) return;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(*item.fileId);
    const std::optional<int64_t> total = store.totalEvents(*item.fileId);
    if (!channels || !total) return;
    const FlowWorkspace flow = gFlowWs->value_or(FlowWorkspace{});
    const FileWs fileWs = fileWsOf(flow, *item.fileId);
    const int64_t version = dataVersionValue(*item.fileId);

    const auto axisOf = [&](int64_t channel) {
        return PlotPayloadBuilder::axisForChannel(channel, *channels, flow.axisTrans, flow.biexParams, flow.logParams,
                                                  flow.linParams);
    };
    const std::optional<PlotAxis> xAxis = axisOf(item.xChan.value_or(0));
    // Every early return comes before the first commit, so an item that cannot be converted leaves
    // the page untouched.
    if (!xAxis) return;
    const bool histogram = item.graphType == std::optional<std::string>("hist");
    const std::optional<PlotAxis> yAxis = histogram || !item.yChan ? std::nullopt : axisOf(*item.yChan);
    std::vector<PlotLabels::Label> labels =
        PlotLabels::labelsForPlot(item, flow, fileWs, *channels, *item.fileId, version, *total);
    const bool colored = gGateColorMode == GateColorModeWin::colored;
    // Recolours the labels in place, so it has to run before they are handed to plotAnnotations.
    GateColorModeCore::applyToGateLabels(labels, colored ? GateColorModeCore::colored : GateColorModeCore::black);

    const CGRect local = PlotLabels::plotArea(item);
    const double ox = item.x.value_or(0), oy = item.y.value_or(0);
    // The same data frame in two coordinate systems: local is relative to the item and serves the
    // series and the picture, onPage adds the item's position and places the axes and gates. An
    // item at x = 100 with a local origin of 40 gives 140.
    const CGRect onPage(ox + local.origin.x, oy + local.origin.y, local.size.width, local.size.height);

    LayoutUngroupPlot::Callbacks callbacks;
    callbacks.gateLineWidth = [&item](const std::string& gateId, const GateObj& gate) {
        if (item.gateStyle) {
            const auto it = item.gateStyle->find(PlotLabels::gateKey(gateId, gate.linkId));
            if (it != item.gateStyle->end() && it->second.lineWidth) return *it->second.lineWidth;
        }
        // A gate with no style entry, or with an entry that sets no width, gets a line width of 1.
        return 1.0;
    };
    callbacks.seriesProvider = [&item, local] { return plotSeriesAnnotationsWin(item, local); };
    callbacks.imageProvider = [&item, local]() -> std::optional<LayoutUngroupPlot::DataImage> {
        const std::optional<PlotCloudImageWin> image = plotCloudImageURLWin(item, local);
        if (!image) return std::nullopt;
        return LayoutUngroupPlot::DataImage{image->dataUrl, static_cast<double>(image->width),
                                            static_cast<double>(image->height)};
    };
    callbacks.nextId = [doc] { return doc->nextAnnotationId(); };
    const std::vector<Annotation> objects = LayoutUngroupPlot::plotAnnotations(
        item, *xAxis, yAxis, onPage, fileWs.gateOrder, fileWs.gates, labels, 2.0, !colored, callbacks);

    // The page is read only now, after the objects are built, and they go to the end of the
    // annotation list, behind those already there.
    Layout page = doc->currentLayout();
    std::vector<Annotation> annots = page.annotsList().toVector();
    annots.insert(annots.end(), objects.begin(), objects.end());
    page.annots = SharedList<Annotation>(std::move(annots));
    doc->commitCurrentLayout(page);
    // Read again after the commit, so that removing the item starts from the page that already
    // holds the new objects.
    page = doc->currentLayout();
    std::vector<PlotItem> items = page.itemsList().toVector();
    // item.id is known to be set here, so an item without an id never matches and is kept.
    std::erase_if(items, [&](const PlotItem& p) { return p.id == item.id; });
    page.items = SharedList<PlotItem>(std::move(items));
    doc->commitCurrentLayout(page);
    gItemPlotCache->erase(*item.id);
}

void ungroupOrExplodeSelectionWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    if (doc->ungroupSelection()) return;
    const std::vector<std::string> selected = doc->selectedIds();
    std::vector<PlotItem> targets;
    // The items are copied out first because each conversion replaces the page's item list.
    for (const PlotItem& item : doc->activePage().itemsList())
        if (item.id && std::find(selected.begin(), selected.end(), *item.id) != selected.end()) targets.push_back(item);
    if (targets.empty()) return;
    // Comes after the test for no targets, so a selection without plot items adds no undo step,
    // and before the loop, so one step covers them all.
    doc->pushUndo();
    for (const PlotItem& item : targets) ungroupPlotItemWin(item);
    doc->clearSelection();
}
