// The plain scans behind the hit equivalence scenarios. They share nothing
// with the fast paths but the model's own geometry: the object hit shapes,
// the object bounds, the plot labels and their text layout.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/HitEquivalenceScenarios.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/text/TextLayout.h"

namespace {

// The winner so far: its stacking value and its place in drawing order.
struct Candidate {
    // Starting from minus infinity and order -1, the first real candidate wins whatever its
    // height, even one with a negative z.
    LayoutHitWin hit;
    double z = -std::numeric_limits<double>::infinity();
    int64_t order = -1;
    // Strictly greater on both keys: a higher z wins outright, and at equal z only a later place
    // in drawing order does. A candidate never displaces itself.
    bool beats(double otherZ, int64_t otherOrder) const {
        return otherZ > z || (otherZ == z && otherOrder > order);
    }
};

std::string hitDescription(const LayoutHitWin& hit) {
    if (!hit.id) return "nil";
    return "Optional((id: \"" + *hit.id + "\", isItem: " + (hit.isItem ? "true" : "false") + "))";
}

}  // namespace

// Two passes, items then objects, share one running winner, so the result doesn't depend on
// sorting anything by height. When nothing is hit the default result comes back, with no id.
LayoutHitWin referenceLayoutHitTestWin(float x, float y, const LayoutDoc& doc) {
    const Layout& page = doc.activePage();
    const SharedList<PlotItem>& items = page.itemsList();
    const SharedList<Annotation>& annots = page.annotsList();
    Candidate best;
    for (size_t i = 0; i < items.size(); ++i) {
        const PlotItem& item = items[i];
        if (!item.id) continue;
        // Unset position reads as 0 and the size is raised to at least 1, with all four edges
        // inclusive. An item at x 10 with width 0 is therefore hit from 10 through 11.
        const double x0 = item.x.value_or(0);
        const double y0 = item.y.value_or(0);
        const double width = std::max(item.w.value_or(0), 1.0);
        const double height = std::max(item.h.value_or(0), 1.0);
        if (x < x0 || x > x0 + width || y < y0 || y > y0 + height) continue;
        const double z = item.z.value_or(1.0);
        const auto order = static_cast<int64_t>(i);
        if (!best.beats(z, order)) continue;
        best = {{item.id, true}, z, order};
    }
    // The floor keeps a zero or tiny fit from reaching the shape test as the zoom.
    const double zoom = std::max(static_cast<double>(gLayoutFit.get()), 0.001);
    for (size_t j = 0; j < annots.size(); ++j) {
        const Annotation& a = annots[j];
        if (!a.id) continue;
        const std::optional<LayoutRender::Bounds> bounds = LayoutRender::annotationBounds(a);
        if (!bounds) continue;
        const double z = a.z.value_or(2.0);
        // Objects are numbered after all the items, so at equal z an object beats an item. With
        // one item on the page the first object has order 1 against the item's 0.
        const auto order = static_cast<int64_t>(items.size() + j);
        // Stacking is compared before the geometry. An object that could not win is dropped
        // without building its shape, which cannot change the answer.
        if (!best.beats(z, order)) continue;
        const std::optional<AnnotHitModel::HitShape> shape = AnnotHitModel::hitShape(a);
        if (!shape) continue;
        // A flat object, such as a level line, still gets a box one unit thick. The subtraction
        // alone would give it no height.
        const CGRect box(bounds->minX, bounds->minY, std::max<double>(bounds->maxX - bounds->minX, 1),
                         std::max<double>(bounds->maxY - bounds->minY, 1));
        if (!AnnotHitModel::hitTest(*shape, box, x, y, zoom)) continue;
        best = {{a.id, false}, z, order};
    }
    return best.hit;
}

void checkHitIndexEquivalenceWin(const std::string& label, const HitProbesWin& probes,
                                 const std::shared_ptr<const LayoutDoc>& doc) {
    // Disagreements are all counted but only the first is described. The ASSERT line is printed
    // before the failure check, so a failing run shows both the totals and the example point.
    int64_t mismatches = 0;
    std::string first;
    for (const auto& [x, y] : probes) {
        // Without a document the expected answer is the empty hit, and the fast path is still
        // called with the null pointer and must agree.
        const LayoutHitWin expected = doc ? referenceLayoutHitTestWin(x, y, *doc) : LayoutHitWin{};
        const LayoutHitWin got = layoutHitTest(x, y, doc);
        if (expected == got) continue;
        if (mismatches++ == 0)
            first = "点(" + scenarioValue(static_cast<double>(x)) + "," + scenarioValue(static_cast<double>(y)) +
                    ") expect=" + hitDescription(expected) + " got=" + hitDescription(got);
    }
    printScenarioLineWin("UITEST ASSERT hit_index_equivalence[" + label + "]: probes=" +
                         scenarioValue(static_cast<int64_t>(probes.size())) + " mismatch=" + scenarioValue(mismatches) +
                         " (expect 0) " + first);
    if (mismatches != 0)
        failAndExitWin("UITEST FAIL: hit_index_equivalence[" + label + "] " + scenarioValue(mismatches) +
                       " mismatches; first: " + first);
}

std::optional<std::vector<PlotLabels::Label>> registeredItemLabelsWin(const PlotItem& item) {
    if (!item.fileId) return std::nullopt;
    const std::string& fileId = *item.fileId;
    NativeFcsStore& store = *NativeFcsStore::shared();
    const std::optional<std::vector<FCSChannel>> channels = store.channels(fileId);
    const std::optional<int64_t> total = store.totalEvents(fileId);
    if (!channels || !total) return std::nullopt;
    // With no analysis workspace open the labels are built against a shared empty one. It is
    // static because the reference taken below must outlive the expression that picks it.
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    static const FlowWorkspace emptyWorkspace;
    const FlowWorkspace& workspace = flow ? *flow : emptyWorkspace;
    // A sample the workspace has no entry for keeps default per-file settings, so its items still
    // get labels.
    FileWs fileWs;
    if (const auto known = workspace.files.find(fileId); known != workspace.files.end()) fileWs = known->second;
    const std::map<std::string, int64_t>& versions = *gFileDataVer;
    const auto version = versions.find(fileId);
    // A sample without a recorded data version counts as version 1.
    return PlotLabels::labelsForPlot(item, workspace, fileWs, *channels, fileId,
                                     version == versions.end() ? 1 : version->second, *total, store);
}

std::optional<std::vector<CGPoint>> labelBoxCornersWin(const PlotLabels::Label& label, const PlotItem& item) {
    if (label.text.empty()) return std::nullopt;
    const TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(label));
    // A layout with no runs or a size that is not finite has no usable box. Rejecting it here
    // keeps such numbers out of the polygon test.
    if (laid.runsLocal.empty() || !std::isfinite(laid.w) || !std::isfinite(laid.bh)) return std::nullopt;
    // Label positions are relative to the item, so the item's own position is added before the box
    // is turned.
    return PlotLabels::rotatedRectCorners(label.x + item.x.value_or(0), label.y + item.y.value_or(0), laid.w, laid.bh,
                                          label.rotate);
}

std::optional<LabelHitWin> referencePlotLabelHitTestWin(float x, float y, const LayoutDoc& doc) {
    const SharedList<PlotItem>& items = doc.activePage().itemsList();
    std::optional<LabelHitWin> best;
    double bestZ = 0;
    int64_t bestIndex = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        const PlotItem& item = items[i];
        if (!item.id) continue;
        // Labels are rebuilt for each item on each call, wherever the point lies. That makes this
        // scan slow, but it depends on no prefilter.
        const std::optional<std::vector<PlotLabels::Label>> labels = registeredItemLabelsWin(item);
        if (!labels) continue;
        const double z = item.z.value_or(1.0);
        const auto index = static_cast<int64_t>(i);
        for (const PlotLabels::Label& label : *labels) {
            const std::optional<std::vector<CGPoint>> corners = labelBoxCornersWin(label, item);
            if (!corners || !PlotLabels::pointInPolygon(x, y, *corners)) continue;
            // Among items the higher z wins, then the later index. Within one item both keys are
            // equal, so the first label that contains the point is kept and later overlapping ones
            // are ignored.
            if (!best || z > bestZ || (z == bestZ && index > bestIndex)) {
                best = LabelHitWin{*item.id, label.role};
                bestZ = z;
                bestIndex = index;
            }
        }
    }
    return best;
}
