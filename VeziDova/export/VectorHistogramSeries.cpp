/*
 * Gathers the x values that each series of a histogram item shows. The item's settings become
 * specs first; for each spec the caller's resolver then supplies the sample, the store its x
 * column, and the gate chain decides which events stay. A spec that fails at one of these steps is
 * skipped and the rest go on, so positions in the result need not match positions in the item's
 * series list. The short overload forwards to the long one with the shared store.
 */
#include "VeziDova/export/VectorHistogramSeries.h"

#include <algorithm>
#include <deque>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace PDFVectorExport {

namespace {

// One series with its settings resolved.
struct SeriesSpec {
    std::string fileId;
    std::optional<std::string> popId;
    std::string fillColor;
    double fillAlpha = kDefaultSeriesFillAlpha;
    std::string lineColor;
    double lineWidth = kDefaultSeriesLineWidth;
};

// The list always holds at least one spec. An entry without a file falls back to the item's file,
// but an entry without a population stays without one: it does not inherit the item's popId and so
// shows ungated events.
std::vector<SeriesSpec> seriesSpecs(const PlotItem& item, const std::string& itemFileId) {
    std::vector<SeriesSpec> specs;
    if (item.series && !item.series->empty()) {
        for (const SeriesEntry& entry : *item.series) {
            specs.push_back({entry.fileId.value_or(itemFileId), entry.popId,
                             entry.fillColor.value_or(kDefaultSeriesColor),
                             entry.fillAlpha.value_or(kDefaultSeriesFillAlpha),
                             entry.lineColor.value_or(kDefaultSeriesColor),
                             entry.lineWidth.value_or(kDefaultSeriesLineWidth)});
        }
        return specs;
    }
    specs.push_back({itemFileId, item.popId, kDefaultSeriesColor, kDefaultSeriesFillAlpha, kDefaultSeriesColor,
                     kDefaultSeriesLineWidth});
    return specs;
}

// The population's gate and its ancestors, outermost first. Parent links that
// loop back are followed until the chain holds its limit of gates.
std::vector<GateDesc> gateDescChain(const std::optional<std::string>& popId,
                                    const std::map<std::string, GateObj>& gates,
                                    std::span<const FCSChannel> channels, const FlowWorkspace& workspace) {
    std::deque<JSONObject> chain;
    std::optional<std::string> id = popId;
    // The walk goes from child to parent and ends at a gate without a parent or at an id the map
    // lacks; gates gathered until then are kept.
    while (id) {
        auto it = gates.find(*id);
        if (it == gates.end()) break;
        if (chain.size() == PlotPayloadBuilder::kMaxGateChain) break;
        // Adding at the front reverses the walk: for C inside B inside A the chain grows as C,
        // then B C, then A B C.
        chain.push_front(PlotPayloadBuilder::gateInPlotSpace(it->second, channels, workspace.axisTrans,
                                                             workspace.biexParams, workspace.logParams,
                                                             workspace.linParams));
        id = it->second.parentId;
    }
    std::vector<GateDesc> descs;
    descs.reserve(chain.size());
    for (const JSONObject& dictionary : chain) descs.push_back(GatesSnapshotSync::makeGateDesc(dictionary));
    return descs;
}

}  // namespace

std::vector<HistSeriesInput> buildHistogramSeries(const PlotItem& item, const std::string& itemFileId,
                                                  const FileWs& itemFileWs, const FlowWorkspace& workspace,
                                                  const ResolveFile& resolveFile) {
    return buildHistogramSeries(item, itemFileId, itemFileWs, workspace, resolveFile, *NativeFcsStore::shared());
}

std::vector<HistSeriesInput> buildHistogramSeries(const PlotItem& item, const std::string& itemFileId,
                                                  const FileWs& itemFileWs, const FlowWorkspace& workspace,
                                                  const ResolveFile& resolveFile, NativeFcsStore& store) {
    const std::vector<SeriesSpec> specs = seriesSpecs(item, itemFileId);
    std::vector<HistSeriesInput> out;
    // Calling an empty std::function would throw, so a missing resolver is caught here together
    // with a missing channel.
    if (!item.xChan || !resolveFile) return out;
    const int64_t xChan = *item.xChan;

    for (const SeriesSpec& spec : specs) {
        const std::optional<ResolvedSample> sample = resolveFile(spec.fileId);
        if (!sample) continue;
        // The one channel index is applied to every series' file, and files can differ in their
        // channel count, so the range is checked per sample.
        if (xChan < 0 || xChan >= static_cast<int64_t>(sample->channels.size())) continue;
        const EventColumn column = store.events(spec.fileId, sample->dataVersion, xChan);
        if (!column) continue;

        // The item's own file takes its gates from the state passed in by the caller, not from the
        // copy in the resolved sample.
        const std::map<std::string, GateObj>& gates =
            spec.fileId == itemFileId ? itemFileWs.gates : sample->fileWs.gates;
        const std::vector<GateDesc> chain = gateDescChain(spec.popId, gates, sample->channels, workspace);

        HistSeriesInput series{{}, spec.fillColor, spec.fillAlpha, spec.lineColor, spec.lineWidth};
        if (!chain.empty()) {
            const std::optional<EventIndexList> indices = MetalGating::selectForVectorSeries(
                sample->eventTotal, chain, store, spec.fileId, sample->dataVersion);
            // No value means the gating failed and drops the series; an empty index list is a
            // valid result and keeps the series with no values.
            if (!indices) continue;
            series.x.reserve(indices->size());
            // The gating counts events of the sample; an index past a shorter
            // column has no value to show and is passed over.
            for (const int32_t index : *indices) {
                if (index >= 0 && static_cast<size_t>(index) < column->size()) series.x.push_back((*column)[index]);
            }
        } else {
            // A negative total is raised to 0 before the cast, which would otherwise turn it into
            // a huge count. With 1000 column values and a total of 800, the first 800 are taken.
            const size_t total = static_cast<size_t>(std::max<int64_t>(sample->eventTotal, 0));
            const size_t count = std::min(column->size(), total);
            series.x.assign(column->begin(), column->begin() + static_cast<std::ptrdiff_t>(count));
        }
        out.push_back(std::move(series));
    }
    return out;
}

}  // namespace PDFVectorExport
