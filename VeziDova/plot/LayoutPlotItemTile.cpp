#include "VeziDova/plot/LayoutPlotItemTile.h"

#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/GateLabelPlacement.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/FileIO.h"
#include "base/SystemFacts.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::mutex& tileStageLock() {
    static std::mutex lock;
    return lock;
}

TileStageTimings& stageTotals() {
    static TileStageTimings totals;
    return totals;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The sample as the tile needs it: channels, total and date.
struct SampleFacts {
    std::vector<FCSChannel> channels;
    int64_t tot = 0;
    std::optional<FCSDateTime> date;
};

// The workspace's own matrix wins over the file's when it names detectors.
std::optional<Spillover> sampleSpillover(const FileWs& fileWs, const ParsedFCS& parsed) {
    if (fileWs.spilloverNames && fileWs.spilloverMat && !fileWs.spilloverNames->empty())
        return Spillover{*fileWs.spilloverNames, *fileWs.spilloverMat};
    return parsed.spill;
}

// Reads and parses the whole file once, handing every column to the store so
// that the payload, data layer and labels of this build all hit the cache.
std::optional<SampleFacts> readSample(const std::string& key, const fs::path& path, const FileWs& fileWs,
                                      int64_t dataVersion, Clock::time_point t0, NativeFcsStore& store) {
    const std::optional<std::string> bytes = base::readFile(path, base::physicalMemoryBytes());
    if (!bytes) return std::nullopt;
    const Clock::time_point t1 = Clock::now();
    FCSForceKeep forced;
    if (fileWs.forceKeepChannels) forced.insert(fileWs.forceKeepChannels->begin(), fileWs.forceKeepChannels->end());
    ParsedFCS parsed;
    try {
        parsed = FCSParser::parse(*bytes, forced);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (parsed.channels.size() < 2) return std::nullopt;
    {
        std::lock_guard guard(tileStageLock());
        stageTotals().diskIO += seconds(t0, t1);
        stageTotals().parseOnly += seconds(t1, Clock::now());
    }
    const std::optional<Spillover> spill = sampleSpillover(fileWs, parsed);
    store.registerFile(key, path, spill, forced);
    store.cacheMeta(key, parsed.channels, parsed.tot);
    std::vector<std::string> names;
    names.reserve(parsed.channels.size());
    for (const FCSChannel& c : parsed.channels) names.push_back(c.n);
    store.storeParsed(key, dataVersion, std::move(parsed.data), names, spill);

    SampleFacts facts;
    facts.date = FCSParser::shownDate(parsed.dateTime, parsed.keywords, path);
    facts.tot = parsed.tot;
    facts.channels = std::move(parsed.channels);
    return facts;
}

}  // namespace

TileStageTimings tileStageTimings() {
    std::lock_guard guard(tileStageLock());
    return stageTotals();
}

void resetTileStageTimings() {
    std::lock_guard guard(tileStageLock());
    stageTotals() = {};
}

fs::path layoutSampleFilePath(const std::string& fcsFolder, const std::string& fileKey) {
    return fs::path(fcsFolder) / fileKey;
}

std::optional<SingleLayoutTileResult> buildLayoutPlotItemTile(const PlotItem& item, const FlowWorkspace& flowWs,
                                                              const LayoutPlotItemTileInputs& inputs) {
    return buildLayoutPlotItemTile(item, flowWs, inputs, *NativeFcsStore::shared());
}

std::optional<SingleLayoutTileResult> buildLayoutPlotItemTile(const PlotItem& item, const FlowWorkspace& flowWs,
                                                              const LayoutPlotItemTileInputs& inputs,
                                                              NativeFcsStore& store) {
    if (!item._fname) return std::nullopt;
    const std::string& key = *item._fname;
    const fs::path path = inputs.filePath ? fs::path(*inputs.filePath) : layoutSampleFilePath(inputs.fcsFolder, key);
    const auto known = flowWs.files.find(key);
    const FileWs fileWs = known != flowWs.files.end() ? known->second : FileWs{};
    const Clock::time_point t0 = Clock::now();

    SampleFacts sample;
    const std::optional<std::vector<FCSChannel>> cached = store.cachedChannels(key);
    if (cached && cached->size() >= 2 && inputs.knownTotal && *inputs.knownTotal >= 1) {
        // The document knows the sample already: the events are loaded by
        // the store on demand, from the file registered here.
        sample.channels = *cached;
        sample.tot = *inputs.knownTotal;
        sample.date = inputs.knownDate;
        store.registerFile(key, path, store.spillover(key), std::nullopt);
    } else {
        std::optional<SampleFacts> read = readSample(key, path, fileWs, inputs.dataVersion, t0, store);
        if (!read) return std::nullopt;
        sample = std::move(*read);
    }

    const Clock::time_point t2 = Clock::now();
    JSONObject payload = PlotPayloadBuilder::payload(item, flowWs, fileWs, sample.channels, key, inputs.dataVersion,
                                                     sample.tot);
    if (inputs.seriesPayload) payload.set("series", JSONValue(*inputs.seriesPayload));
    GateColorModeCore::applyToGates(payload, inputs.gateColorMode);
    PlotPayloadBuilder::applyDefaultGateLineWidth(payload, item, fileWs.gates);
    const PlotGPUData frame =
        PlotCloudBuilder::buildFrameGPUData(payload, inputs.backend, inputs.glyphMetrics, inputs.uiFontSize, 0.0f);
    PlotGPUData data = PlotCloudBuilder::buildCloudGPUData(payload, frame, inputs.backend, store);

    const Clock::time_point t3 = Clock::now();
    std::vector<PlotLabels::Label> labels = PlotLabels::buildLabels(
        item, sample.channels, key,
        PlotLabels::resolveLabelInputs(item, flowWs, fileWs, sample.channels, key, inputs.dataVersion, sample.tot,
                                       store));
    GateColorModeCore::applyToGateLabels(labels, inputs.gateColorMode);

    const Clock::time_point t4 = Clock::now();
    {
        std::lock_guard guard(tileStageLock());
        stageTotals().fcsReadParse += seconds(t0, t2);
        stageTotals().payloadBuild += seconds(t2, t3);
        stageTotals().labels += seconds(t3, t4);
    }
    return SingleLayoutTileResult{std::move(data), std::move(labels), key, sample.tot, sample.date,
                                  std::move(sample.channels)};
}
