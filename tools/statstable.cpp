// statstable [--threads N] WORKSPACE FCS_FOLDER OUT.csv [KIND]
// Computes the statistics table of a workspace the way the workspace window
// does and writes it as the window's CSV export would: one row per sample,
// one column group per population of the samples (those of the first sample,
// then those only later samples hold), each cell the statistic KIND (count,
// pctParent, pctTotal, median, mean, geomean, sd, cv or mode; default count).
//
// The workspace is opened by the analysis model, as the program opens it:
// its samples ("fileNames") are looked for in their recorded folders, the
// workspace's FCS folder and the workspace's own folder, and last in
// FCS_FOLDER; a sample found nowhere, or whose name is not a plain file name,
// stops the tool. Stored compensation presets are not used, so the output
// depends on the workspace and the files alone. Events are those of the
// sample's data version: compensated with the workspace's matrix, else the
// file's own. Gates are tested in the plot space of the workspace's axis
// settings. A population is found in each sample by its path of gate names
// from the root, and a channel column by its short name ($PnN) among the
// channels of that sample's own gate.
//
// Samples are computed several at a time, one for every four workers
// (--threads N, else one per processor) as far as the event cache's byte
// budget allows; the table is the same whatever their number.
//
// The CSV text (without its byte-order mark) is echoed to standard output,
// one line per sample with what was read to standard error. Any bad input
// prints one line and exits with 1.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VeziDova/fcs/Compensation.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/gating/StatsTable.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/ColumnAllocator.h"
#include "base/CommandLine.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/PageBlock.h"
#include "VeziDova/analysis/OrvantaApp.h"
#include "tools/ModelSupport.h"
#include "tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace {

using namespace ToolSupport;

std::string usageText() {
    std::string kinds;
    for (MetalStats::Kind k : MetalStats::allKinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(MetalStats::toString(k));
    return "usage: statstable [--threads N] WORKSPACE FCS_FOLDER OUT.csv [KIND]\n"
                 "  writes the statistics table of every sample of WORKSPACE as CSV; the FCS files\n"
                 "  are looked up by file name in FCS_FOLDER\n"
                 "  --threads N computes on N workers; the table is the same for any N\n"
                 "  KIND: " +
           kinds + " (default count)\n";
}

int usage() {
    std::cerr << usageText();
    return 2;
}

// The channels a sample's statistics read: those of its gates and of its
// requests. They are read from the file in one pass before the sample is
// computed; fetched one by one, each would read and parse the whole file.
struct SampleWork {
    GateDescTable gates;  // made here, on one thread, before the samples are computed
    std::set<int64_t> channels;
    int64_t bytes = 0;        // what computing the sample holds at most, the cache aside
    int64_t columnBytes = 0;  // of that, the decoded columns' mapped blocks
};

std::vector<SampleWork> planWork(const OrvantaApp& model, const std::vector<std::string>& ids,
                                 const std::vector<std::vector<StatsTable::Request>>& requests) {
    std::vector<SampleWork> work(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const OrvantaApp::LoadedFile& sample = *model.loadedFile(ids[i]);
        const auto channelCount = static_cast<int64_t>(sample.channelList().size());
        SampleWork& w = work[i];
        auto want = [&](int64_t c) {
            if (c >= 0 && c < channelCount) w.channels.insert(c);
        };
        w.gates = model.gateDescs(ids[i]);
        w.channels = GatesSnapshotSync::gatedChannels(w.gates, channelCount);
        if (i < requests.size())
            for (const StatsTable::Request& r : requests[i])
                if (r.chan) want(*r.chan);
        // The decoded columns (the file itself is mapped a window at a time):
        // the wanted ones, or every channel where a spillover compensates
        // them, then the compensated ones beside them; and a few event index
        // lists.
        const bool compensates = NativeFcsStore::isCompensatedVersion(sample.cacheVersion()) && sample.spill;
        const auto wanted = static_cast<int64_t>(w.channels.size());
        const int64_t events = std::max<int64_t>(sample.tot, 0);
        const int64_t column = events * static_cast<int64_t>(sizeof(float));
        const auto huge = static_cast<int64_t>(base::PageBlock::kHugePageBytes);
        const int64_t block =
            column >= static_cast<int64_t>(base::kColumnMappedBytes) ? (column + huge - 1) / huge * huge : column;
        w.columnBytes = block * (compensates ? channelCount + wanted : wanted);
        w.bytes = column * (compensates ? channelCount + wanted : wanted) +
                  4 * events * static_cast<int64_t>(sizeof(int32_t)) + FCSParser::kStreamingWindowBytes;
    }
    return work;
}

// How many samples to compute at once: one for every four workers, but only
// as many as fit into the event cache's budget at the size of the largest,
// and at least one. A sample in flight splits the decoding of its file's
// windows and its gating over its share of the workers. Measured (before the
// decoding was split) on 15 processors, 8 samples
// of 4 M events: 4 at once took 1.0 s and 483 MiB, 8 at once 0.9 s and
// 918 MiB; columns touched for the first time cost the kernel more than
// their reading, and each sample more in flight adds its columns to the peak.
size_t concurrentSamples(const std::vector<SampleWork>& work, int64_t budget, size_t workers) {
    int64_t largest = 1;
    for (const SampleWork& w : work) largest = std::max(largest, w.bytes);
    const auto fit = static_cast<size_t>(std::max<int64_t>(1, budget / largest));
    return std::max<size_t>(1, std::min({fit, std::max<size_t>(1, (workers + 3) / 4), std::max<size_t>(1, work.size())}));
}

std::string describeSample(const OrvantaApp::LoadedFile& sample) {
    std::ostringstream line;
    line << sample.name << ": " << sample.tot << " events, " << sample.channelList().size()
         << " channels, data version " << sample.cacheVersion()
         << (sample.spill ? ", spillover " + std::to_string(sample.spill->names.size()) + " channels" : "") << "\n";
    return line.str();
}

std::vector<std::optional<double>> computeSample(NativeFcsStore& store,
                                                 const OrvantaApp::LoadedFile& sample, const SampleWork& work,
                                                 const std::vector<StatsTable::Request>& requests,
                                                 MetalStats::Kind kind, bool parallel) {
    const std::string id = sample.id;
    const int64_t version = sample.cacheVersion();
    store.populateChannels(id, version, work.channels);
    // Held until the sample is done, so that other samples filling the
    // cache cannot evict a column this one still reads.
    std::map<int64_t, EventColumn> held;
    for (int64_t c : work.channels)
        if (EventColumn column = store.eventStore()->lookup(id, version, c)) held.emplace(c, std::move(column));
    const ColumnSource fetch = [&store, &held, id, version](int64_t channel) {
        auto it = held.find(channel);
        return it != held.end() ? it->second : store.events(id, version, channel);
    };
    return MetalStats::computeBatch(sample.tot, work.gates, requests, kind, fetch, parallel);
}

int run(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("statstable", usageText(), argc, argv, {{"--threads", 1}}))
        return *done;
    std::optional<int64_t> threads;
    if (argc >= 3 && std::string_view(argv[1]) == "--threads") {
        threads = parseThreads("statstable", argv[2]);
        if (!threads) return usage();
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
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

    // The event cache takes its share of the machine's memory, as in the
    // program: large samples then fit side by side.
    MetalMemoryBudget::loadPhysicalMemoryFromSystem();
    const std::shared_ptr<OrvantaApp> model = ModelSupport::makeModel();
    ModelSupport::openWorkspace(*model, workspacePath, folder);
    const std::vector<std::string> ids = ModelSupport::sampleIds(*model, workspacePath);

    // Samples are named by their file names in the table and by their ids in
    // the model. Each brings its own gates and channels: populations are
    // found by their names and channel columns by their short names, so that
    // files of other instruments show their own numbers.
    std::vector<std::string> names;
    std::vector<StatsTable::SampleGates> inputs;
    for (const std::string& id : ids) {
        const OrvantaApp::LoadedFile& file = *model->loadedFile(id);
        names.push_back(file.name);
        const FileWs ws = model->fileWs(id);
        inputs.push_back({file.name, ws.gates, ws.gateOrder, file.channelList()});
    }
    const StatsTable::Plan plan = StatsTable::buildPlan(inputs, kind);

    if (threads) useThreads(*threads);
    NativeFcsStore& store = *model->fcsStore();
    MetalEventStore& cache = *store.eventStore();
    const std::vector<SampleWork> work = planWork(*model, ids, plan.requests);
    const size_t slots = concurrentSamples(work, cache.byteCapacity(), base::workerCount());
    // What the samples in flight hold beside the cache; the cache is kept
    // below its capacity by as much, so that the whole stays within it.
    int64_t inFlight = 0;
    for (size_t i = 0; i < std::min(slots, work.size()); ++i) inFlight = std::max(inFlight, work[i].bytes);
    inFlight *= static_cast<int64_t>(slots);
    // The samples in flight end at about the same time and free their
    // columns together. Kept mapped up to what the columns of that many
    // samples take (320 MiB for 4 samples of 5 columns of 4 M events), the
    // next samples' columns find all of them rather than fresh pages that the
    // kernel faults in and zeroes again; the memory is the peak the first
    // samples reached already, held until the tool ends.
    int64_t columnsInFlight = 0;
    for (const SampleWork& w : work) columnsInFlight = std::max(columnsInFlight, w.columnBytes);
    columnsInFlight *= static_cast<int64_t>(slots);
    base::setKeptColumnBytes(std::max(base::kDefaultKeptColumnBytes, static_cast<size_t>(columnsInFlight)));

    // A sample splits its own gating over the workers only where fewer
    // samples than workers are in flight: otherwise the workers are busy with
    // samples of their own, and splitting would only add the cost of staging.
    const bool parallelWithinSample = slots < base::workerCount();
    // The same for reading: each sample's file is decoded by its share of
    // the workers rather than by its slot's thread alone.
    if (parallelWithinSample) store.setDecodeWorkers(std::max<size_t>(1, base::workerCount() / slots));

    std::vector<std::vector<std::optional<double>>> values(ids.size());
    std::vector<std::string> lines(ids.size());
    std::atomic<size_t> next{0};
    // Each slot takes the next sample until none is left. A sample's values
    // are stored at its own position, so the table does not depend on which
    // slot computed it or when. Each sample is read once: its columns leave
    // the cache when it is done, and the next sample's columns take their
    // memory instead of fresh pages.
    base::concurrentFor(slots, [&](size_t) {
        for (size_t i = next.fetch_add(1); i < ids.size(); i = next.fetch_add(1)) {
            const OrvantaApp::LoadedFile& sample = *model->loadedFile(ids[i]);
            lines[i] = describeSample(sample);
            cache.evictDownTo(std::max<int64_t>(0, cache.byteCapacity() - inFlight));
            values[i] = computeSample(store, sample, work[i], plan.requests[i], kind, parallelWithinSample);
            cache.evict(sample.id);
        }
    });
    for (const std::string& line : lines) std::cerr << line;

    const StatsTable::Rows rows = StatsTable::buildRows(plan.popNames, plan.pChans, MetalStats::needsValues(kind),
                                                        plan.refChanNames, names, plan.cellMaps, values, kind);
    const std::vector<uint8_t> data = StatsTable::csvData(rows.csv);
    // The table can always be computed again: the file is never seen torn,
    // but the run does not wait for the disk, which on a busy machine took
    // longer than the whole table of a small study.
    std::string writeError;
    if (!base::writeFileAtomically(outPath, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                   &writeError, nullptr, base::Flush::none)) {
        throw InputError(outPath.string() + ": cannot write: " + writeError);
    }
    const std::string text = StatsTable::csvText(rows.csv) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every sample allocates event index lists (and the columns of short
    // files) of the same few sizes that the previous samples have just
    // freed. Kept by the allocator instead of being given back to the
    // system, they are reused without a fresh page fault per 4 KiB; the
    // event cache's budget bounds them all the same. Long columns keep their
    // own freed blocks the same way.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return ToolSupport::runTool("statstable", [&] { return run(argc, argv); });
}
