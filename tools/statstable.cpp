// statstable WORKSPACE FCS_FOLDER OUT.csv [KIND]
// Computes the statistics table of a workspace the way the workspace window
// does and writes it as the window's CSV export would: one row per sample,
// one column group per population of the first (reference) sample, each cell
// the statistic KIND (count, pctParent, pctTotal, median, mean, geomean, sd,
// cv or mode; default count).
//
// Samples are the workspace's "fileNames" in order, then any other sample
// that has analysis entries. Each sample's FCS file is looked up by its name
// in FCS_FOLDER; a name that is not a plain file name is refused, so nothing
// in the workspace can point the tool outside that folder. Channels are kept
// as the reader's policy and the sample's forceKeepChannels say, events are
// compensated when the sample has a spillover matrix, and gates are tested in
// the plot space of the workspace's axis settings. A population of the
// reference sample is found in another sample by the same gate id, else by
// the same path of gate names from the root.
//
// The CSV text (without its byte-order mark) is echoed to standard output,
// one line per sample with what was read to standard error. Any bad input
// prints one line and exits with 1.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VeziDova/fcs/Compensation.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/MetalStats.h"
#include "VeziDova/fcs/StatsTable.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/FileIO.h"
#include "tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace {

using namespace ToolSupport;

int usage() {
    std::string kinds;
    for (MetalStats::Kind k : MetalStats::allKinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(MetalStats::toString(k));
    std::cerr << "usage: statstable WORKSPACE FCS_FOLDER OUT.csv [KIND]\n"
                 "  writes the statistics table of every sample of WORKSPACE as CSV; the FCS files\n"
                 "  are looked up by file name in FCS_FOLDER\n"
                 "  KIND: "
              << kinds << " (default count)\n";
    return 1;
}

struct LoadedSample {
    std::vector<FCSChannel> channels;
    int64_t total = 0;
    std::vector<EventColumn> columns;  // one per kept channel
    GateDescTable gates;
};

GateDescTable gateDescriptors(const FileWs& file, const std::vector<FCSChannel>& channels, const FlowWorkspace& flow) {
    GateDescTable table;
    for (const auto& [id, gate] : file.gates) {
        JSONObject d = PlotPayloadBuilder::gateInPlotSpace(gate, channels, flow.axisTrans, flow.biexParams,
                                                           flow.logParams, flow.linParams);
        d.set("id", JSONValue(id));
        if (gate.parentId) d.set("parentId", JSONValue(*gate.parentId));
        table.emplace(id, GatesSnapshotSync::makeGateDesc(d));
    }
    return table;
}

LoadedSample loadSample(const fs::path& folder, const std::string& name, const FileWs& file,
                        const FlowWorkspace& flow) {
    ParsedFCS parsed = parseSampleFile(folder, name, file);

    std::string note = name + ": " + std::to_string(parsed.tot) + " events, " +
                       std::to_string(parsed.channels.size()) + " channels";
    std::vector<std::vector<float>> data = std::move(parsed.data);
    if (file.spilloverNames && file.spilloverMat) {
        std::vector<std::string> shortNames;
        shortNames.reserve(parsed.channels.size());
        for (const FCSChannel& c : parsed.channels) shortNames.push_back(c.n);
        const Spillover spill{*file.spilloverNames, *file.spilloverMat};
        Compensation::Result r = Compensation::apply(std::move(data), shortNames, spill);
        data = std::move(r.compensated);
        if (r.compSet.empty()) {
            note += ", spillover matrix not applicable";
        } else {
            note += ", compensated";
            for (int64_t k : r.compSet) note += " " + parsed.channels[static_cast<size_t>(k)].n;
        }
    }
    std::cerr << note << "\n";

    LoadedSample s;
    s.channels = std::move(parsed.channels);
    s.total = parsed.tot;
    s.columns.reserve(data.size());
    for (auto& column : data) s.columns.push_back(std::make_shared<const std::vector<float>>(std::move(column)));
    s.gates = gateDescriptors(file, s.channels, flow);
    return s;
}

// Gate names from the root down to a gate (the id where a gate has no name);
// nothing when the parent links loop or run deeper than any real tree.
std::optional<std::vector<std::string>> namePath(const std::map<std::string, GateObj>& gates, const std::string& id) {
    std::vector<std::string> upward;
    std::set<std::string> visited;
    const std::string* cur = &id;
    while (cur) {
        auto it = gates.find(*cur);
        if (it == gates.end()) break;
        if (!visited.insert(it->first).second || upward.size() >= PlotPayloadBuilder::kMaxGateChain)
            return std::nullopt;
        upward.push_back(it->second.name.value_or(it->first));
        cur = it->second.parentId ? &*it->second.parentId : nullptr;
    }
    return std::vector<std::string>(upward.rbegin(), upward.rend());
}

// Finds the reference sample's populations in the other samples.
class PopulationResolver {
public:
    PopulationResolver(std::string referenceId, const FileWs& reference,
                       const std::map<std::string, const FileWs*>& samples)
        : referenceId_(std::move(referenceId)), reference_(reference), samples_(samples) {}

    std::optional<std::string> resolve(const std::string& popId, const std::string& sampleId) {
        // The reference's own columns need no finding, even one whose id has
        // no gate (gating then counts every event).
        if (sampleId == referenceId_) return popId;
        auto sample = samples_.find(sampleId);
        if (sample == samples_.end()) return std::nullopt;
        const FileWs& file = *sample->second;
        if (file.gates.count(popId)) return popId;
        const std::optional<std::vector<std::string>> path = namePath(reference_.gates, popId);
        if (!path) return std::nullopt;
        const auto& index = pathIndex(sampleId, file);
        auto hit = index.find(*path);
        if (hit == index.end()) return std::nullopt;
        return hit->second;
    }

private:
    using PathIndex = std::map<std::vector<std::string>, std::string>;

    // Name path → gate id, the first gate in listing order winning.
    const PathIndex& pathIndex(const std::string& sampleId, const FileWs& file) {
        auto cached = indexes_.find(sampleId);
        if (cached != indexes_.end()) return cached->second;
        PathIndex index;
        auto add = [&](const std::string& id) {
            if (!file.gates.count(id)) return;
            if (auto path = namePath(file.gates, id)) index.emplace(std::move(*path), id);
        };
        for (const std::string& id : file.gateOrder) add(id);
        for (const auto& [id, gate] : file.gates) add(id);
        return indexes_.emplace(sampleId, std::move(index)).first->second;
    }

    const std::string referenceId_;
    const FileWs& reference_;
    const std::map<std::string, const FileWs*>& samples_;
    std::map<std::string, PathIndex> indexes_;
};

int run(int argc, char** argv) {
    if (argc < 4 || argc > 5) return usage();
    const fs::path workspacePath = argv[1];
    const fs::path folder = argv[2];
    const fs::path outPath = argv[3];
    MetalStats::Kind kind = MetalStats::Kind::count;
    if (argc == 5) {
        const std::optional<MetalStats::Kind> k = MetalStats::fromString(argv[4]);
        if (!k) {
            std::cerr << "statstable: unknown statistic " << inQuotes(argv[4]) << "\n";
            return usage();
        }
        kind = *k;
    }

    const LoadedWorkspace loaded = readWorkspace(workspacePath);
    const FlowWorkspace& flow = loaded.flow;

    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw InputError(folder.string() + ": not a folder");

    const std::vector<std::string> names = sampleNames(loaded.workspace, flow);
    if (names.empty()) throw InputError(workspacePath.string() + ": the workspace lists no samples");
    for (const std::string& name : names) requirePlainFileName(name);

    std::map<std::string, const FileWs*> analysis;
    for (const std::string& name : names) analysis.emplace(name, &analysisOf(flow, name));
    const FileWs& reference = *analysis.at(names.front());

    std::optional<LoadedSample> first = loadSample(folder, names.front(), reference, flow);
    PopulationResolver resolver(names.front(), reference, analysis);
    const StatsTable::Plan plan = StatsTable::buildPlan(
        reference.gates, reference.gateOrder, first->channels, kind, names,
        [&](const std::string& popId, const std::string& sampleId) { return resolver.resolve(popId, sampleId); });

    std::vector<std::vector<std::optional<double>>> values;
    values.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // One sample's events in memory at a time.
        LoadedSample sample = i == 0 ? std::move(*first) : loadSample(folder, names[i], *analysis.at(names[i]), flow);
        first.reset();
        const std::vector<EventColumn>& columns = sample.columns;
        const ColumnSource fetch = [&columns](int64_t channel) -> EventColumn {
            if (channel < 0 || static_cast<uint64_t>(channel) >= columns.size()) return nullptr;
            return columns[static_cast<size_t>(channel)];
        };
        values.push_back(
            MetalStats::computeBatch(sample.total, sample.gates, plan.requests[i], kind, fetch, /*parallel=*/true));
    }

    const StatsTable::Rows rows = StatsTable::buildRows(plan.popNames, plan.pChans, MetalStats::needsValues(kind),
                                                        plan.refChanNames, names, plan.cellMaps, values, kind);
    const std::vector<uint8_t> data = StatsTable::csvData(rows.csv);
    std::string writeError;
    if (!base::writeFileAtomically(outPath, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                   &writeError)) {
        throw InputError(outPath.string() + ": cannot write: " + writeError);
    }
    const std::string text = StatsTable::csvText(rows.csv) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return ToolSupport::runTool("statstable", [&] { return run(argc, argv); }); }
