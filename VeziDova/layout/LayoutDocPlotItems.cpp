// Plot items on the page: a population dropped from a graph panel, plots
// merged into overlays, the overlay's series list and styles, and per-gate
// style overrides.

#include <algorithm>
#include <array>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/AxisResolver.h"

namespace {

// Builds and edits overlays: plots that draw several populations as an ordered list of series.
// Plots dragged onto others of the same overlay class are merged by overlayDroppedPlotItems, while
// dropPopulation either adds a series to the plot under the pointer or creates a new plot. Both
// routes end in appendSeries, which picks the colours. The series edits share one pattern:
// seriesIf validates the index and hands back a copy, the copy is changed, and writeSeries stores
// it after taking an undo step. The style setters write in place and record no undo step
// themselves.
constexpr double kSeriesLineWidth = 1.6;

// Colours are handed out by position and wrap after eight, so the series at index 8 gets the
// colour of index 0 again.
const std::array<const char*, 8>& seriesPalette() {
    static const std::array<const char*, 8> p{"#2f6fed", "#e8453c", "#1aa06d", "#f0a000",
                                              "#9b59b6", "#16a2b8", "#e91e8c", "#555555"};
    return p;
}

// The series a plot gains when another population joins it; a plot without
// series first lists its own population.
void appendSeries(PlotItem& p, const std::optional<std::string>& fileId, const std::optional<std::string>& popId) {
    // Works on a copy of the list and stores it at the end, so an absent list and an empty one are
    // treated alike.
    std::vector<SeriesEntry> series = p.series.value_or(std::vector<SeriesEntry>{});
    // Without this entry the plot's own population would vanish from the overlay once the newcomer
    // is listed. Its fill is a little stronger (0.22) than that of joining series (0.16).
    if (series.empty()) series.push_back({p.fileId, p.popId, "#2f6fed", kSeriesLineWidth, "#2f6fed", 0.22, {}});
    // The size is read after the host may have been added. A plot without series therefore has
    // size 1 here and its first newcomer gets palette entry 1, "#e8453c", leaving entry 0 to the
    // host.
    const std::string color = seriesPalette()[series.size() % seriesPalette().size()];
    series.push_back({fileId, popId, color, kSeriesLineWidth, color, 0.16, {}});
    p.series = std::move(series);
}

double centreX(const PlotItem& p) { return p.x.value_or(0) + p.w.value_or(0) * 0.5; }
double centreY(const PlotItem& p) { return p.y.value_or(0) + p.h.value_or(0) * 0.5; }

// Edges count as inside, and a missing position or size reads as 0.
bool frameContains(const PlotItem& p, double cx, double cy) {
    const double x = p.x.value_or(0), y = p.y.value_or(0);
    return x <= cx && cx <= x + p.w.value_or(0) && y <= cy && cy <= y + p.h.value_or(0);
}

}  // namespace

// Two plots can be overlaid only when both have a class and the classes match. An unset type
// counts as "pseudo", so it mixes with "dot"; a type outside these three has no class and can
// neither join nor receive.
std::optional<std::string> LayoutDoc::overlayClass(const std::optional<std::string>& graphType) {
    const std::string t = graphType.value_or("pseudo");
    if (t == "pseudo" || t == "dot") return "points";
    if (t == "hist") return "hist";
    return std::nullopt;
}

// Runs in two phases: first pair each selected plot with the plot it was dropped on, then rebuild
// the item list in one commit. Returns false, with no undo step and no change, when nothing was
// paired.
bool LayoutDoc::overlayDroppedPlotItems(bool keepSources, bool pushUndoStep) {
    const std::vector<std::string> selected = activePage().selSetList();
    const std::unordered_set<std::string> selectedSet(selected.begin(), selected.end());
    std::vector<std::pair<std::string, std::string>> pairs;  // source, target
    for (const std::string& id : selected) {
        auto r = resolveSlot(id, true);
        if (!r || r->kind != ObjectKind::plotItem) continue;
        const PlotItem& source = activePage().itemsList()[static_cast<size_t>(r->slot)];
        const auto cls = overlayClass(source.graphType);
        if (!cls) continue;
        const double cx = centreX(source), cy = centreY(source);
        for (const PlotItem& target : activePage().itemsList()) {
            // Selected plots are excluded as targets, so no plot can be source and target at once
            // and merges never chain.
            if (!target.id || selectedSet.contains(*target.id) || overlayClass(target.graphType) != cls) continue;
            // The source's centre decides, not mere overlap. When several frames contain it, the
            // first in list order wins because of the break below.
            if (!frameContains(target, cx, cy)) continue;
            pairs.emplace_back(id, *target.id);
            break;
        }
    }
    if (pairs.empty()) return false;
    if (pushUndoStep) pushUndo();

    // Series are gathered per target in selection order, so two plots dropped on one target join
    // it in the order they were selected.
    std::map<std::string, std::vector<SeriesEntry>> joining;
    std::vector<std::string> targets;
    std::unordered_set<std::string> sources;
    for (const auto& [sourceId, targetId] : pairs) {
        const PlotItem source = *plotItem(sourceId);
        std::vector<SeriesEntry>& list = joining[targetId];
        // A source that is itself an overlay contributes all its series. Only their file and
        // population survive, since appendSeries assigns fresh colours and widths.
        if (source.series && !source.series->empty())
            list.insert(list.end(), source.series->begin(), source.series->end());
        else
            list.push_back(SeriesEntry{source.fileId, source.popId, {}, {}, {}, {}, {}});
        if (std::find(targets.begin(), targets.end(), targetId) == targets.end()) targets.push_back(targetId);
        sources.insert(sourceId);
    }
    // Kept sources go back to where the drag began. The first snapshot of an id counts, and a
    // source without a snapshot stays at its current position.
    std::unordered_map<std::string, Point> dragStart;
    if (keepSources)
        for (const DragSnapItem& s : dragSnapItems)
            if (sources.contains(s.id) && !dragStart.contains(s.id)) dragStart[s.id] = Point{s.x, s.y};

    std::vector<PlotItem> rebuilt;
    for (const PlotItem& p : activePage().itemsList()) {
        // Plots without an id can be neither source nor target, but must be carried over or the
        // rebuild would delete them.
        if (!p.id) {
            rebuilt.push_back(p);
            continue;
        }
        if (sources.contains(*p.id)) {
            if (!keepSources) continue;
            PlotItem kept = p;
            if (auto it = dragStart.find(*p.id); it != dragStart.end()) {
                kept.x = it->second.x;
                kept.y = it->second.y;
            }
            rebuilt.push_back(std::move(kept));
            continue;
        }
        PlotItem out = p;
        if (auto it = joining.find(*p.id); it != joining.end())
            for (const SeriesEntry& e : it->second) appendSeries(out, e.fileId, e.popId);
        rebuilt.push_back(std::move(out));
    }
    Layout l = currentLayout();
    l.items = SharedList<PlotItem>(std::move(rebuilt));
    commitCurrentLayout(std::move(l));
    // Sources may be gone by now, so the selection moves to the targets, with the last one as
    // primary. The list cannot be empty here because pairs was not.
    commitSelection(targets, true, targets.back());
    return true;
}

bool LayoutDoc::addSeries(const std::string& itemId, const std::optional<std::string>& fileId,
                          const std::optional<std::string>& popId) {
    // The slot is resolved before pushUndo, so an unknown plot leaves no empty undo step.
    auto slot = plotItemSlot(itemId);
    if (!slot) return false;
    pushUndo();
    updatePlotItem(*slot, itemId, [&](PlotItem& p) { appendSeries(p, fileId, popId); });
    commitSelection(std::nullopt, true, itemId);
    return true;
}

// Joins the plot named by onto when the overlay classes match; in every other case, an unknown id
// included, it creates a new plot at the pointer. Each path takes exactly one undo step for a
// successful drop: addSeries pushes its own, the new plot uses the one below.
std::string LayoutDoc::dropPopulation(const DropPlotConfig& config, double px, double py,
                                      const std::optional<std::string>& onto, std::span<const FCSChannel> channels,
                                      const FlowWorkspace& axes) {
    if (onto) {
        if (const auto target = plotItem(*onto)) {
            const auto a = overlayClass(target->graphType), b = overlayClass(config.graphType);
            if (a && b && *a == *b) {
                addSeries(*onto, config.fileId, config.popId);
                return *onto;
            }
        }
    }
    PlotItem p;
    p.fileId = config.fileId;
    p._fname = config.fileId;
    p.popId = config.popId;
    p.xChan = config.xChan;
    p.yChan = config.yChan ? *config.yChan : AxisResolver::defaultScatterAxes(channels).second;
    auto axisSpec = [&](int64_t chan, std::optional<JSONValue>& trans, std::optional<JSONValue>& cof) {
        // A channel index outside the list leaves the transform and its parameters unset.
        if (chan < 0 || static_cast<uint64_t>(chan) >= channels.size()) return;
        const FCSChannel& c = channels[static_cast<size_t>(chan)];
        trans = JSONValue(axes.axisTransform(c.name));
        JSONObject params;
        for (const auto& [key, value] : axes.mergedAxisParams(c.name, c.range)) params.set(key, JSONValue(value));
        cof = JSONValue(std::move(params));
    };
    axisSpec(*p.xChan, p.xTrans, p.xCof);
    axisSpec(*p.yChan, p.yTrans, p.yCof);
    p.graphType = config.graphType.value_or("pseudo");
    p.resolution = config.resolution.value_or(128);
    p.layoutDpi = config.layoutDpi.value_or(96);
    // Half of the 230 frame is subtracted to centre the plot on the pointer, but it never starts
    // left of or above the page origin: px 300 gives x 185, px 100 gives 0.
    p.x = std::max(px - 115, 0.0);
    p.y = std::max(py - 115, 0.0);
    p.w = 230;
    p.h = 230;
    pushUndo();
    return addPlotItem(std::move(p));
}

namespace {

// The series list of a plot item when the index passes the check.
std::optional<std::vector<SeriesEntry>> seriesIf(LayoutDoc& doc, const std::string& itemId,
                                                 const std::function<bool(int64_t count)>& valid) {
    const auto p = doc.plotItem(itemId);
    // A plot with no series list is refused before the check runs, while an empty list reaches it
    // with count 0.
    if (!p || !p->series || !valid(static_cast<int64_t>(p->series->size()))) return std::nullopt;
    return p->series;
}

// Replaces the whole list. The undo step comes before the write so that it captures the old
// series.
bool writeSeries(LayoutDoc& doc, const std::string& itemId, std::vector<SeriesEntry> series) {
    auto slot = doc.plotItemSlot(itemId);
    if (!slot) return false;
    doc.pushUndo();
    doc.updatePlotItem(*slot, itemId, [&](PlotItem& p) { p.series = std::move(series); });
    return true;
}

}  // namespace

bool LayoutDoc::moveSeriesDown(const std::string& itemId, int64_t index) {
    // The last series has no successor: with three series only indexes 0 and 1 pass.
    auto s = seriesIf(*this, itemId, [&](int64_t n) { return index >= 0 && index <= n - 2; });
    if (!s) return false;
    std::swap((*s)[static_cast<size_t>(index)], (*s)[static_cast<size_t>(index + 1)]);
    return writeSeries(*this, itemId, std::move(*s));
}

bool LayoutDoc::moveSeriesUp(const std::string& itemId, int64_t index) {
    auto s = seriesIf(*this, itemId, [&](int64_t n) { return index >= 1 && index <= n - 1; });
    if (!s) return false;
    std::swap((*s)[static_cast<size_t>(index)], (*s)[static_cast<size_t>(index - 1)]);
    return writeSeries(*this, itemId, std::move(*s));
}

bool LayoutDoc::removeSeries(const std::string& itemId, int64_t index) {
    // At least two series are required, so an overlay can never be emptied this way.
    auto s = seriesIf(*this, itemId, [&](int64_t n) { return n >= 2 && index >= 0 && index < n; });
    if (!s) return false;
    s->erase(s->begin() + index);
    return writeSeries(*this, itemId, std::move(*s));
}

void LayoutDoc::pushUndoOncePerEpoch() {
    // Repeated calls within one undo epoch share a single step. The field holds an epoch, and it
    // is stored after pushUndo, so it matches whatever value undoEpoch has once the step is taken.
    if (seriesStyleUndoStackDepth && *seriesStyleUndoStackDepth == undoEpoch) return;
    pushUndo();
    seriesStyleUndoStackDepth = undoEpoch;
}

void LayoutDoc::setSeriesStyle(const std::string& itemId, int64_t index, const std::optional<std::string>& lineColor,
                               const std::optional<std::string>& fillColor, std::optional<double> lineWidth,
                               std::optional<double> fillAlpha) {
    // This check is what makes the dereference and index in the lambda below valid.
    if (!seriesIf(*this, itemId, [&](int64_t n) { return index >= 0 && index < n; })) return;
    auto slot = plotItemSlot(itemId);
    if (!slot) return;
    updatePlotItem(*slot, itemId, [&](PlotItem& p) {
        SeriesEntry& e = (*p.series)[static_cast<size_t>(index)];
        // An unset argument means "leave as is", so a style can be replaced here but not cleared.
        if (lineColor) e.lineColor = lineColor;
        if (fillColor) e.fillColor = fillColor;
        if (lineWidth) e.lineWidth = lineWidth;
        if (fillAlpha) e.fillAlpha = fillAlpha;
    });
}

void LayoutDoc::setGateStyleOverride(const std::string& itemId, const std::string& gateId,
                                     const std::optional<std::string>& color, std::optional<double> lineWidth) {
    auto slot = plotItemSlot(itemId);
    if (!slot) return;
    updatePlotItem(*slot, itemId, [&](PlotItem& p) {
        std::map<std::string, GateStyleOverride> styles = p.gateStyle.value_or(std::map<std::string, GateStyleOverride>{});
        // Creates the gate's override on first use; otherwise the existing one is amended, and a
        // colour set earlier survives a call that passes only a width.
        GateStyleOverride& o = styles[gateId];
        if (color) o.color = color;
        if (lineWidth) o.lineWidth = lineWidth;
        p.gateStyle = std::move(styles);
    });
}
