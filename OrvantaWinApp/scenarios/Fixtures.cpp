#include "OrvantaWinApp/scenarios/Fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace fs = std::filesystem;

namespace {

void requireRange(int64_t lo, int64_t hi) {
    if (lo > hi) throw std::invalid_argument("fixture range: lo exceeds hi");
}

// Scenarios read what they need back and notice a file that is not there.
void writeIgnoringFailure(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fixturePath(const std::string& folder, const std::string& baseName) {
    return (fs::path(folder) / (baseName + ".fcs")).string();
}

}  // namespace

std::string writeSyntheticFCSFileWin(const FixtureChannels& channels, const FixtureEvents& events,
                                     const std::optional<FixtureEvents>& spillover) {
    std::vector<SyntheticFCSWriter::Channel> cs;
    cs.reserve(channels.size());
    for (const auto& [name, range] : channels) cs.push_back({name, range});
    return SyntheticFCSWriter::scenarioFile(cs, events, spillover);
}

const FixtureChannels& fixtureChannelsWin() {
    static const FixtureChannels channels = {{"FSC-A", 262144}, {"CD3-A", 262144}, {"CD8-A", 262144}};
    return channels;
}

const FixtureEvents& fixtureSpilloverWin() {
    static const FixtureEvents spill = {{1.0, 0.05, 0.02}, {0.03, 1.0, 0.04}, {0.01, 0.02, 1.0}};
    return spill;
}

FixtureEvents fixtureEventsWin() {
    FixtureEvents events;
    events.reserve(200);
    for (int i = 0; i < 200; ++i) {
        const double d = i / 200.0;
        events.push_back({d * 200000, d < 0.5 ? d * 100 : d * 200000 + 20000, d * 50000});
    }
    return events;
}

std::vector<std::string> writeFixtureSampleSetWin(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const FixtureEvents events = fixtureEventsWin();
    const std::vector<std::string> names = {"A", "B", "C"};
    for (const std::string& name : names) {
        const std::string path = fixturePath(folder, name);
        const std::string bytes = writeSyntheticFCSFileWin(fixtureChannelsWin(), events, fixtureSpilloverWin());
        writeIgnoringFailure(path, bytes);
        gFilePaths->insert_or_assign(name, path);
        try {
            const ParsedFCS parsed = FCSParser::parse(bytes);
            NativeFcsStore::shared()->registerFile(name, path, parsed.spill);
        } catch (const std::exception&) {
            // Listed but unregistered: the scenario sees the sample fail to load.
        }
    }
    gRegisteredSamples = std::set<std::string>(names.begin(), names.end());
    gSampleNames = names;
    gFlowWs = FlowWorkspace();
    gGroups->clear();
    gActiveGroup = -1;
    return names;
}

std::string writeFixtureFcsFileWin(const std::string& baseName, const std::string& folder,
                                   const FixtureEvents& events, const FixtureChannels& channels,
                                   const FixtureEvents& spillover) {
    const std::string path = fixturePath(folder, baseName);
    writeIgnoringFailure(path, writeSyntheticFCSFileWin(channels, events, spillover));
    return path;
}

FixtureEvents makeTwoChannelRampEventsWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    FixtureEvents events;
    events.reserve(static_cast<size_t>(hi - lo));
    for (int64_t i = lo; i < hi; ++i) {
        const double d = static_cast<double>(i) / 50;
        events.push_back({d * 100000, d * 50000});
    }
    return events;
}

std::optional<std::string> fcsHeaderField8Win(int64_t n) { return SyntheticFCSWriter::headerField8(n); }

PlotItem makeFixturePlotItemWin(const PlotItem& item) {
    PlotItem out;
    out.id = item.id;
    out.x = 100;
    out.y = 100;
    out.w = 220;
    out.h = 230;
    return out;
}

std::string syntheticSampleFileNameWin(int64_t i) {
    char number[24];
    std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(i));
    return std::string("Synthetic_Sample_Perf_Tube_") + number + "-CD3xCD8xCD19.fcs";
}

GateTreeRow makeSyntheticSampleRowWin(int64_t i) {
    GateTreeRow row;
    const std::string name = syntheticSampleFileNameWin(i);
    row.kind = GateTreeRow::Sample{name};
    row.depth = 0;
    row.name = name;
    row.date = "6/10";
    row.colors = {Float4(0.5f, 0.5f, 0.5f, 1.0f)};
    row.count = (i + 1) * 137;
    return row;
}

std::vector<std::string> perfSampleNamesWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    std::vector<std::string> out;
    for (int64_t i = lo; i <= hi; ++i) out.push_back("PERF" + std::to_string(i) + ".fcs");
    return out;
}

std::vector<WsGroup> syntheticGroupsWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    std::vector<WsGroup> out;
    for (int64_t i = lo; i < hi; ++i) out.push_back(WsGroup{"Group" + std::to_string(i), {}, std::nullopt});
    return out;
}

std::vector<uint8_t> greyTestPixelsWin(size_t byteCount, uint8_t level) {
    std::vector<uint8_t> out(byteCount, level);
    for (size_t k = 3; k < byteCount; k += 4) out[k] = 255;
    return out;
}

std::vector<std::string> repeatedTextLinesWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    return std::vector<std::string>(static_cast<size_t>(hi - lo + 1), "Rot");
}

std::vector<PlotItem> plotItemMadeHistogramWin(std::vector<PlotItem> items, const std::optional<std::string>& id) {
    for (PlotItem& item : items) {
        if (item.id == id) item.graphType = "hist";
    }
    return items;
}
