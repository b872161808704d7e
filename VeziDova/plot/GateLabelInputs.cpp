#include "VeziDova/plot/GateLabelInputs.h"

#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/GateLabelPlacement.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PlotLabels {

namespace {

// Wider than any whole number a statistic line shows in practice, so that the
// estimated quadrant blocks are at least as wide as the real ones.
constexpr std::string_view kPlaceholderValue = "-99999999";

// The plot's optional switches as plain flags. kinds() is the number of statistic lines, so pct
// with median gives 2. numOnly changes how lines look and names is handled apart, so neither
// counts, and numOnly alone asks for nothing.
struct Wanted {
    bool pct = false;
    bool mfi = false;
    bool median = false;
    bool geoMean = false;
    bool mode = false;
    bool numOnly = false;
    bool names = false;

    bool stats() const { return pct || mfi || median || geoMean || mode; }
    int kinds() const { return int{pct} + int{mfi} + int{median} + int{geoMean} + int{mode}; }
};

Wanted wanted(const PlotItem& item) {
    Wanted w;
    w.pct = item.showPct.value_or(false);
    w.mfi = item.showMFI.value_or(false);
    w.median = item.showMedianStat.value_or(false);
    w.geoMean = item.showGeoMean.value_or(false);
    w.mode = item.showMode.value_or(false);
    w.numOnly = item.statNumOnly.value_or(false);
    w.names = item.showGateNames.value_or(false);
    return w;
}

// The workspace's axis settings in the form the payload helpers take.
struct Axes {
    // Borrowed, like the channels, so both must outlive this object.
    const FlowWorkspace& workspace;
    std::span<const FCSChannel> channels;

    std::optional<PlotAxis> axis(int64_t i) const {
        return PlotPayloadBuilder::axisForChannel(i, channels, workspace.axisTrans, workspace.biexParams,
                                                  workspace.logParams, workspace.linParams);
    }
    // The gate's geometry in the axes of its own channels.
    JSONObject geometry(const GateObj& gate) const {
        // Stays empty for a gate without a y channel. The gate's own channels are used, not those
        // of the plot.
        std::optional<PlotAxis> gy;
        if (gate.yChan) gy = axis(*gate.yChan);
        return PlotPayloadBuilder::gateGeometry(gate, axis(gate.xChan), gy);
    }
    // The dictionary form that makeGateDesc reads to select events; geometry() supplies what
    // travels with the label inputs.
    JSONObject inPlotSpace(const GateObj& gate) const {
        return PlotPayloadBuilder::gateInPlotSpace(gate, channels, workspace.axisTrans, workspace.biexParams,
                                                   workspace.logParams, workspace.linParams);
    }
};

using Candidates = std::vector<std::pair<std::string, GateObj>>;

// The part both variants share: the axes, the labelled gates and their name
// inputs. Nothing when nothing is wanted or the x channel is unusable.
struct Common {
    ResolvedLabelInputs inputs;
    Candidates candidates;
};

std::optional<Common> resolveCommon(const PlotItem& item, const Wanted& w, const Axes& axes, const FileWs& fileWs) {
    if (!w.names && !w.stats()) return std::nullopt;
    // A missing x channel reads as channel 0, as in statChannel. Without an x axis there is
    // nothing to place labels on, so the whole result is empty.
    std::optional<PlotAxis> tx = axes.axis(item.xChan.value_or(0));
    if (!tx) return std::nullopt;

    Common common{ResolvedLabelInputs{std::move(*tx), std::nullopt, {}, {}, std::nullopt}, {}};
    const bool histogram = graphKindOf(item.graphType) == GraphKind::hist;
    // A y axis that cannot be made does not stop the labels: ty stays absent, just as it does on a
    // histogram.
    if (!histogram && item.yChan) common.inputs.ty = axes.axis(*item.yChan);

    // The gates the plot itself draws, with no group filter.
    common.candidates = PlotPayloadBuilder::gatesForPlot(item, fileWs.gates, fileWs.gateOrder, std::nullopt);
    // Name inputs follow the order of the candidates, one for each gate.
    if (w.names) {
        common.inputs.gnameInputs.reserve(common.candidates.size());
        for (const auto& [gid, gate] : common.candidates) {
            common.inputs.gnameInputs.push_back(GateNameInput{gid, gate, axes.geometry(gate)});
        }
    }
    return common;
}

// An index outside the channel list gives an empty name rather than an error.
std::string channelName(int64_t i, std::span<const FCSChannel> channels) {
    if (i < 0 || static_cast<uint64_t>(i) >= channels.size()) return {};
    return channels[static_cast<size_t>(i)].name;
}

// The gate-name switch is left out here because names travel through gnameInputs.
MetalStats::Config statConfig(const Wanted& w, std::string channel) {
    MetalStats::Config config;
    config.showPct = w.pct;
    config.showMFI = w.mfi;
    config.showMedian = w.median;
    config.showGeoMean = w.geoMean;
    config.showMode = w.mode;
    config.numOnly = w.numOnly;
    config.mfiName = std::move(channel);
    return config;
}

// The span borrows the column's storage, so the EventColumn must stay alive while the span is in
// use. A null column becomes an absent span.
std::optional<std::span<const float>> columnSpan(const EventColumn& column) {
    if (!column) return std::nullopt;
    return std::span<const float>(*column);
}

}  // namespace

// The y channel is measured only when the item asks for "y", is not a histogram and has a y
// channel. With x 1, y 3 and "y" requested, a two-parameter plot measures channel 3 and a
// histogram channel 1.
int64_t statChannel(const PlotItem& item) {
    const bool histogram = graphKindOf(item.graphType) == GraphKind::hist;
    if (item.mfiAxis && *item.mfiAxis == "y" && !histogram && item.yChan) return *item.yChan;
    return item.xChan.value_or(0);
}

std::optional<ResolvedLabelInputs> resolveLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                      const FileWs& fileWs, std::span<const FCSChannel> channels,
                                                      const std::string& fileKey, int64_t dataVersion,
                                                      int64_t totalEvents) {
    // Uses the shared store; the other overload lets the caller supply one.
    return resolveLabelInputs(item, workspace, fileWs, channels, fileKey, dataVersion, totalEvents,
                              *NativeFcsStore::shared());
}

std::optional<ResolvedLabelInputs> resolveLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                      const FileWs& fileWs, std::span<const FCSChannel> channels,
                                                      const std::string& fileKey, int64_t dataVersion,
                                                      int64_t totalEvents, NativeFcsStore& store) {
    const Wanted w = wanted(item);
    const Axes axes{workspace, channels};
    std::optional<Common> common = resolveCommon(item, w, axes, fileWs);
    if (!common) return std::nullopt;
    ResolvedLabelInputs& inputs = common->inputs;
    // Names alone need no events, so the store is not touched. inputs is a reference into common,
    // and without std::move the return would copy it.
    if (!w.stats()) return std::move(inputs);

    // The displayed population, gated once for every label. A population
    // whose parent links loop has no defined events (the plot shows none
    // under it either), so it gets no statistics.
    const std::optional<JSONValue::Array> chain =
        PlotPayloadBuilder::gateChain(item.popId, fileWs.gates, channels, workspace.axisTrans, workspace.biexParams,
                                      workspace.logParams, workspace.linParams);
    if (!chain) return std::move(inputs);
    std::vector<GateDesc> descriptors;
    descriptors.reserve(chain->size());
    // Entries that are not dictionaries are passed over. An empty chain is not a failure: it
    // leaves no descriptors and the selection still runs.
    for (const JSONValue& entry : *chain) {
        if (const JSONObject* dictionary = entry.ifObject()) {
            descriptors.push_back(GatesSnapshotSync::makeGateDesc(*dictionary));
        }
    }
    // A negative event total is treated as zero.
    const std::optional<EventIndexList> population =
        MetalGating::selectForLabelStats(std::max<int64_t>(totalEvents, 0), descriptors, store, fileKey, dataVersion);
    if (!population) return std::move(inputs);
    // Every gate's lines are computed against this same count. With 2000 events displayed and 500
    // of them in a gate, statLines receives the 500 indices and the count 2000.
    const int64_t populationCount = static_cast<int64_t>(population->size());

    const int64_t s = statChannel(item);
    // The index is checked before the store is asked. If there is no column, values is null and
    // statLines is still called, with an absent span.
    const EventColumn values =
        s >= 0 && static_cast<uint64_t>(s) < channels.size() ? store.events(fileKey, dataVersion, s) : nullptr;
    const MetalStats::Config config = statConfig(w, channelName(s, channels));

    // With no gates on the plot, one set of lines describes the whole displayed population and
    // goes to allStatLines instead of gstatInputs.
    if (common->candidates.empty()) {
        inputs.allStatLines = MetalStats::statLines(*population, populationCount, columnSpan(values), config);
        return std::move(inputs);
    }

    for (const auto& [gid, gate] : common->candidates) {
        JSONObject dictionary = axes.inPlotSpace(gate);
        // The id comes from the candidate's key, the same one stored in the GateStatInput below.
        dictionary.set("id", JSONValue(gid));
        const GateDesc descriptor = GatesSnapshotSync::makeGateDesc(dictionary);

        const EventColumn xs = store.events(fileKey, dataVersion, gate.xChan);
        // Without x values this gate cannot be evaluated, so it is skipped and the remaining gates
        // still get their lines.
        if (!xs) continue;
        const EventColumn ys = gate.yChan ? store.events(fileKey, dataVersion, *gate.yChan) : nullptr;
        // The selection starts from the displayed population, so events outside it are not counted
        // even where the gate would hold them.
        const EventIndexList selected = descriptor.selectEvents(*population, *xs, columnSpan(ys), true);

        std::vector<std::string> lines =
            MetalStats::statLines(selected, populationCount, columnSpan(values), config);
        // A gate without lines gets no entry. gstatInputs can therefore be shorter than
        // gnameInputs, and the two must be matched by gate id, not by position.
        if (lines.empty()) continue;
        inputs.gstatInputs.push_back(GateStatInput{gid, gate, axes.geometry(gate), std::move(lines)});
    }
    return std::move(inputs);
}

// Finds gates and axes exactly as the real route does, so an estimate covers the same candidates.
// Once resolveCommon succeeds, no later step can make the result empty.
std::optional<ResolvedLabelInputs> resolveEstimatedLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                               const FileWs& fileWs,
                                                               std::span<const FCSChannel> channels) {
    const Wanted w = wanted(item);
    const Axes axes{workspace, channels};
    std::optional<Common> common = resolveCommon(item, w, axes, fileWs);
    if (!common) return std::nullopt;
    ResolvedLabelInputs& inputs = common->inputs;
    const int kinds = w.kinds();
    // No statistics were requested, so the name inputs are the whole answer.
    if (kinds == 0) return std::move(inputs);

    const std::string name = channelName(statChannel(item), channels);
    std::vector<std::string> placeholder;
    if (w.pct) placeholder.emplace_back("100.0%");
    // Adds one line for each statistic that is on, so placeholder ends up with as many lines as
    // kinds. For a channel named FL1 the MFI line reads "MFI FL1  -99999999", or just the number
    // when numOnly is set.
    auto valueLine = [&](bool on, std::string_view prefix) {
        if (!on) return;
        if (w.numOnly) {
            placeholder.emplace_back(kPlaceholderValue);
        } else {
            placeholder.push_back(std::string(prefix) + name + "  " + std::string(kPlaceholderValue));
        }
    };
    valueLine(w.mfi, "MFI ");
    valueLine(w.median, "Median ");
    valueLine(w.geoMean, "GeoMean ");
    valueLine(w.mode, "Mode ");
    // Empty strings carry the number of lines but no text. With pct and median on there are two of
    // them.
    const std::vector<std::string> empty(static_cast<size_t>(kinds));

    if (common->candidates.empty()) {
        inputs.allStatLines = empty;
        return std::move(inputs);
    }
    inputs.gstatInputs.reserve(common->candidates.size());
    for (const auto& [gid, gate] : common->candidates) {
        // Only quadrant gates get text with a realistic width; for the others the line count is
        // enough. Unlike the real route, no gate is dropped here.
        inputs.gstatInputs.push_back(
            GateStatInput{gid, gate, axes.geometry(gate), gate.kind() == GateKind::quad ? placeholder : empty});
    }
    return std::move(inputs);
}

std::vector<Label> labelsForPlot(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                 std::span<const FCSChannel> channels, const std::string& fileKey,
                                 int64_t dataVersion, int64_t totalEvents) {
    return labelsForPlot(item, workspace, fileWs, channels, fileKey, dataVersion, totalEvents,
                         *NativeFcsStore::shared());
}

std::vector<Label> labelsForPlot(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                 std::span<const FCSChannel> channels, const std::string& fileKey,
                                 int64_t dataVersion, int64_t totalEvents, NativeFcsStore& store) {
    // An empty result is passed on as it is, so buildLabels has to accept absent inputs.
    return buildLabels(item, channels, fileKey,
                       resolveLabelInputs(item, workspace, fileWs, channels, fileKey, dataVersion, totalEvents, store));
}

// Needs no data version or event total, so it can run before any events are loaded. The file name
// takes the place that the file key has in labelsForPlot.
std::vector<Label> estimatedLabels(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                   std::span<const FCSChannel> channels, std::string_view fileName) {
    return buildLabels(item, channels, fileName, resolveEstimatedLabelInputs(item, workspace, fileWs, channels));
}

}  // namespace PlotLabels
