/*
 * Puts plots on the active page of the current layout document, in the next grid cell or at a drop
 * point. Single drops fill a DropPlotConfig and go through dropPlotIntoLayoutWin, where
 * LayoutDoc::dropPopulation gets the item under the point and does the placing. The two grid
 * placements build their items with gridItem and add them directly, after an undo step of their
 * own. Whatever placed something ends in afterPlacing, which brings the page's plots up to date.
 * Without a layout document nothing is placed.
 */
#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/PlotCatalog.h"

namespace {

// The gaps separate the cells of both grids. The margin applies only to the panel grid, since a
// grid of tree rows starts at the drop point itself.
constexpr double kGridGapX = 12;
constexpr double kGridGapY = 20;
constexpr double kGridMargin = 12;
constexpr double kGridResolution = 256;

// An index outside the catalogue takes the nearest preset: -1 gives the first, and 7 out of three
// sizes gives the last. The catalogue must not be empty, or the clamp's upper bound would be -1,
// below its lower one.
const PlotCatalog::PlotSize& sizePreset(int64_t index) {
    const std::vector<PlotCatalog::PlotSize>& sizes = PlotCatalog::plotSizes();
    const int64_t last = static_cast<int64_t>(sizes.size()) - 1;
    return sizes[static_cast<size_t>(std::clamp<int64_t>(index, 0, last))];
}

// The plot items of the active page, in list order.
std::vector<PlotItem> pageItems(const LayoutDoc& doc) { return doc.activePage().itemsList().toVector(); }

// To be called once the items are in the document. The viewport index is rebuilt from the page
// before the render call, so it already covers the new items by then. As a set, samples has each
// sample refreshed once, however many of its plots were placed.
void afterPlacing(LayoutDoc& doc, const std::set<std::string>& samples) {
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
    gPlotViewportIndex->rebuild(pageItems(doc));
    renderVisibleStalePlotsWin(false);
}

// The item has no id yet; addPlotItem returns the one it goes by. All items built here share depth
// 1, so where two overlap, the later one in the page's list wins in plotItemAtLayoutPointWin.
PlotItem gridItem(const std::string& fileId, const std::optional<std::string>& popId, int64_t xChan,
                  std::optional<int64_t> yChan, const std::string& graphType, double layoutDpi, const PlotCatalog::PlotSize& size,
                  double x, double y) {
    PlotItem p;
    p.fileId = fileId;
    p._fname = fileId;  // the sample the tile render reads; a plot without it is never drawn
    p.popId = popId;
    p.xChan = xChan;
    p.yChan = yChan;
    p.graphType = graphType;
    p.resolution = kGridResolution;
    p.layoutDpi = layoutDpi;
    p.w = size.width;
    p.h = size.height;
    p.x = x;
    p.y = y;
    p.z = 1;
    p.opaqueBg = true;
    return p;
}

// A missing workspace or an unknown sample counts as having no gates, so the axes are still
// resolved from the channels. The callback lets the resolver ask for the axes of a panel already
// open on a population.
AxisResolution populationAxes(const std::string& fileId, const std::optional<std::string>& popId,
                              const std::vector<FCSChannel>& channels) {
    const FlowWorkspace flowWs = gFlowWs->value_or(FlowWorkspace{});
    const auto file = flowWs.files.find(fileId);
    const std::map<std::string, GateObj> gates = file != flowWs.files.end() ? file->second.gates
                                                                           : std::map<std::string, GateObj>{};
    return AxisResolver::resolveAxes(fileId, popId, gates, channels,
                                     [](const std::string& sample, const std::string& pop) {
                                         return openPanelAxesWin(sample, pop);
                                     });
}

}  // namespace

std::optional<std::string> addPlotToLayoutWin(const GraphPanelState& panel) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const PlotCatalog::PlotSize& size = sizePreset(panel.sizePreset);
    // The cell comes from the number of items on the page, wherever they lie. With four items and
    // a 300 by 200 size, column 1 and row 1 give x = 312 + 12 = 324 and y = 220 + 12 = 232.
    const int64_t n = static_cast<int64_t>(doc->activePage().itemsList().size());
    const double x = (size.width + kGridGapX) * static_cast<double>(n % 3) + kGridMargin;
    const double y = (size.height + kGridGapY) * static_cast<double>(n / 3) + kGridMargin;
    PlotItem item = gridItem(panel.fileId, panel.popId, panel.xChan, panel.yChan, panel.graphType,
                             panel.highRes ? 300 : 96, size, x, y);
    // Taken before the item is added, so that undoing removes the plot again.
    doc->pushUndo();
    std::string id = doc->addPlotItem(std::move(item));
    afterPlacing(*doc, {panel.fileId});
    return id;
}

// The channels and plot type come from the drag as they are; unlike a tree row, a panel needs no
// axes resolved.
bool addDraggedPanelPlotToLayoutWin(const GraphWinDragConfigWin& config, double x, double y) {
    DropPlotConfig drop;
    drop.fileId = config.fileId;
    drop.popId = config.popId;
    drop.xChan = config.xChan;
    drop.yChan = config.yChan;
    drop.graphType = config.graphType;
    drop.resolution = config.resolution;
    drop.layoutDpi = config.layoutDpi;
    return dropPlotIntoLayoutWin(drop, config.fileId, x, y);
}

bool addTreeRowPlotToLayoutWin(const std::string& fileId, const std::optional<std::string>& popId, double x,
                               double y) {
    // The axes are resolved against the channel list, so a sample without one ends here.
    // Resolution and dpi keep the defaults of DropPlotConfig.
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(fileId);
    if (!channels) return false;
    const AxisResolution axes = populationAxes(fileId, popId, *channels);
    DropPlotConfig drop;
    drop.fileId = fileId;
    drop.popId = popId;
    drop.xChan = axes.x;
    drop.yChan = axes.y;
    drop.graphType = axes.type;
    return dropPlotIntoLayoutWin(drop, fileId, x, y);
}

// Adds a new item for each row it can place and never joins one already on the page. False when no
// row could be placed.
bool addTreeRowPlotsToLayoutWin(const std::vector<CrossWinTreeRowWin>& rows, double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    const PlotCatalog::PlotSize& size = sizePreset(0);
    std::set<std::string> samples;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CrossWinTreeRowWin& row = rows[i];
        const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(row.fileId);
        if (!channels) continue;
        const AxisResolution axes = populationAxes(row.fileId, row.pop, *channels);
        // The index counts skipped rows too, which is what keeps their cells empty. Row 4 lands in
        // column 1 of the second line whether or not rows 0 to 3 were placed.
        const double cellX = x + static_cast<double>(i % 3) * (size.width + kGridGapX);
        const double cellY = y + static_cast<double>(i / 3) * (size.height + kGridGapY);
        // The set is empty only until the first row is placed, so the whole grid is one undo step,
        // and a drop that places nothing records none.
        if (samples.empty()) doc->pushUndo();
        doc->addPlotItem(gridItem(row.fileId, row.pop, axes.x, axes.y, axes.type, 96, size, cellX, cellY));
        samples.insert(row.fileId);
    }
    if (samples.empty()) return false;
    afterPlacing(*doc, samples);
    return true;
}

// The channels and the refresh go by fileId, so it must name the same sample as config.fileId, as
// the callers above see to. An empty id from dropPopulation means nothing was placed, and the
// refresh is skipped.
bool dropPlotIntoLayoutWin(const DropPlotConfig& config, const std::string& fileId, double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(fileId);
    if (!channels) return false;
    const FlowWorkspace flowWs = gFlowWs->value_or(FlowWorkspace{});
    const std::optional<std::string> onto = plotItemAtLayoutPointWin(x, y);
    const std::string placed = doc->dropPopulation(config, x, y, onto, *channels, flowWs);
    if (placed.empty()) return false;
    afterPlacing(*doc, {fileId});
    return true;
}

std::optional<std::string> plotItemAtLayoutPointWin(double px, double py) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    std::optional<std::string> found;
    int64_t foundDepth = 0;
    for (const PlotItem& item : doc->activePage().itemsList()) {
        if (!item.id) continue;
        const double x = item.x.value_or(0);
        const double y = item.y.value_or(0);
        const double w = item.w.value_or(0);
        // The edges belong to the item. One without a height is hit only exactly on its top line,
        // and a missing x, y or width counts as 0.
        const bool inside = px >= x && px <= x + w && (item.h ? py >= y && py <= y + *item.h : py == y);
        if (!inside) continue;
        // A depth that is no whole number of our range makes the item unreachable.
        const double z = std::trunc(item.z.value_or(1));
        // Casting a double outside the int64_t range is undefined; 9.2e18 lies just below the
        // limit of about 9.22e18.
        if (!std::isfinite(z) || z < -9.2e18 || z > 9.2e18) continue;
        const int64_t depth = static_cast<int64_t>(z);
        // Equal depths go to the later item. Depths are compared truncated, so 1.2 covers an
        // earlier 1.9, both being 1.
        if (!found || depth >= foundDepth) {
            found = item.id;
            foundDepth = depth;
        }
    }
    return found;
}
