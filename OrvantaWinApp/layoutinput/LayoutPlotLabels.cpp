/*
 * Finds the plot label under a point in two passes, so that the costly one runs for few items. For
 * each item of the active page, labels built from estimated statistics are tested against their
 * anchors alone; only if one passes are the real labels built from the store's events and tested
 * against their laid-out, rotated rectangles. The best hit so far is carried through the loop and
 * also spares lower items both passes.
 */
#include "OrvantaWinApp/layoutinput/LayoutPlotLabels.h"

#include <cmath>
#include <span>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/text/TextLayout.h"

namespace {

struct ItemAnchor {
    double x = 0;
    double y = 0;
};

// A cheap test that needs no text layout. Label positions are relative to the item, so an item at
// x 100 with a label at x 20 gives an anchor at x 120.
bool beyondAnchor(const PlotLabels::Label& label, const ItemAnchor& item, double x, double y) {
    return PlotLabels::pointBeyondOrigin(x, y, item.x + label.x, item.y + label.y, label.rotate);
}

// The exact test. Text that yields no runs or a size that is not finite cannot be hit, which keeps
// unusable corners out of the polygon test.
bool labelContains(const PlotLabels::Label& label, const ItemAnchor& item, double x, double y) {
    const TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(label));
    if (laid.runsLocal.empty() || !std::isfinite(laid.w) || !std::isfinite(laid.bh)) return false;
    const std::vector<CGPoint> corners =
        PlotLabels::rotatedRectCorners(item.x + label.x, item.y + label.y, laid.w, laid.bh, label.rotate);
    return PlotLabels::pointInPolygon(x, y, corners);
}

}  // namespace

std::optional<axisLabelHit> plotLabelHitTestWin(double x, double y, LayoutDoc& doc) {
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    // Stands in when no workspace is open, so labels can still be placed for files the store
    // knows.
    const FlowWorkspace empty;
    const FlowWorkspace& workspace = flow ? *flow : empty;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::map<std::string, int64_t>& versions = *gFileDataVer;
    std::optional<axisLabelHit> kept;
    const SharedList<PlotItem>& items = doc.activePage().itemsList();
    for (size_t i = 0; i < items.size(); ++i) {
        const PlotItem& item = items[i];
        if (!item.id || !item.fileId) continue;
        const std::string& fileId = *item.fileId;
        const std::optional<std::vector<FCSChannel>> channels = store.channels(fileId);
        const std::optional<int64_t> total = store.totalEvents(fileId);
        if (!channels || !total) continue;
        FileWs fileWs;
        if (const auto known = workspace.files.find(fileId); known != workspace.files.end()) fileWs = known->second;
        const ItemAnchor anchor{item.x.value_or(0), item.y.value_or(0)};
        const double z = item.z.value_or(1);
        // If the kept hit has z 2 and index 3, an item with z 1 is skipped before any label work,
        // while one with z 2 and index 4 is still examined.
        const auto index = static_cast<int64_t>(i);
        // A later hit replaces the kept one only from a higher item, or an
        // equally high one later on the page.
        if (kept && !(z > kept->z || (z == kept->z && index > kept->index))) continue;

        // Placeholder statistics place every label without gating a single
        // event; only an item that may hold the point is resolved for real.
        const std::vector<PlotLabels::Label> quick =
            PlotLabels::estimatedLabels(item, workspace, fileWs, *channels, fileId);
        bool maybe = false;
        for (const PlotLabels::Label& l : quick)
            if (beyondAnchor(l, anchor, x, y)) maybe = true;
        if (!maybe) continue;

        // A file with no recorded data version counts as version 1.
        const auto version = versions.find(fileId);
        const std::vector<PlotLabels::Label> labels = PlotLabels::labelsForPlot(
            item, workspace, fileWs, *channels, fileId, version == versions.end() ? 1 : version->second, *total,
            store);
        for (const PlotLabels::Label& l : labels) {
            if (l.text.empty() || !beyondAnchor(l, anchor, x, y) || !labelContains(l, anchor, x, y)) continue;
            kept = axisLabelHit{*item.id, l, z, index};
            break;
        }
    }
    return kept;
}
