// The analysis model with 384 samples of 60 gates each.
//
// Gate undo steps: pushGateSnapshot records a step that shares every
// sample's gates with the model, against the reference of a step that copies
// every gate map and gate order (what a step of plain values costs). The
// target is a push at least 50 times faster than the copy.
//
// Opening a workspace: applyWorkspaceData of the saved workspace (decoding,
// finding the 384 files, reading their headers, bringing in the gates,
// repairing ids) against the reference of a plain loop that decodes the same
// bytes and reads the 384 headers. The target is at most twice the reference.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSamples = 384;
constexpr int kGatesPerSample = 60;

// A folder of small FCS files, removed at exit.
struct SampleFolder {
    fs::path dir;
    std::vector<fs::path> files;

    SampleFolder() {
        std::string tmpl = (fs::temp_directory_path() / "orv-analysis-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        // A plate of one panel: scatter, eight colours and time, with the
        // keywords an instrument writes for each parameter.
        SyntheticFCSWriter::FCSFixture f;
        const std::vector<std::pair<std::string, std::string>> params{
            {"FSC-A", ""},         {"FSC-H", ""},       {"FSC-W", ""},       {"SSC-A", ""},     {"SSC-H", ""},
            {"SSC-W", ""},         {"FITC-A", "CD3"},   {"PE-A", "CD4"},     {"PerCP-A", "CD8"}, {"APC-A", "CD19"},
            {"BV421-A", "CD56"},   {"BV510-A", "CD45"}, {"PE-Cy7-A", "CD14"}, {"APC-Cy7-A", "Live"}, {"Time", ""}};
        std::vector<std::string> fluors;
        for (const auto& [name, stain] : params) {
            if (stain.empty()) {
                f.params.push_back({.name = name});
                continue;
            }
            f.params.push_back({.name = name, .stain = stain});
            fluors.push_back(name);
        }
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            f.extraKeywords.push_back({"$P" + n + "V", std::to_string(300 + 20 * i)});
            f.extraKeywords.push_back({"$P" + n + "G", "1"});
            f.extraKeywords.push_back({"P" + n + "DISPLAY", i < 6 ? "LIN" : "LOG"});
        }
        for (const char* k : {"$CYTSN", "$OP", "$SRC", "$INST", "$FIL", "CREATOR", "TUBE NAME", "EXPERIMENT NAME"})
            f.extraKeywords.push_back({k, "Bench value"});
        f.date = "12-APR-2024";
        f.btim = "10:00:00";
        f.eventCount = 1000;
        f.generator = [](int64_t e, size_t j) { return static_cast<double>(e * 10 + static_cast<int64_t>(j)); };
        std::vector<std::vector<double>> mat(fluors.size(), std::vector<double>(fluors.size(), 0.02));
        for (size_t i = 0; i < fluors.size(); ++i) mat[i][i] = 1;
        f.spillover = SyntheticFCSWriter::Spill{fluors, mat};
        const std::string bytes = SyntheticFCSWriter::write(f);
        for (int i = 0; i < kSamples; ++i) {
            files.push_back(dir / ("Tube_" + std::to_string(1000 + i) + ".fcs"));
            std::ofstream(files.back(), std::ios::binary) << bytes;
        }
    }
    ~SampleFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const SampleFolder& sampleFolder() {
    static const SampleFolder folder;
    return folder;
}

std::shared_ptr<OrvantaApp> emptyModel(std::shared_ptr<NativeFcsStore> store = nullptr) {
    OrvantaApp::Services services;
    services.preferences = std::make_shared<MemoryPreferenceStore>();
    services.randomHue = [] { return 200; };
    services.fcsStore = std::move(store);
    return OrvantaApp::make(services);
}

// A model holding every sample, each with a tree of 60 gates.
std::shared_ptr<OrvantaApp> loadedModel() {
    auto model = emptyModel();
    for (const fs::path& file : sampleFolder().files) {
        const std::string id = model->addFile(file, {}, false);
        std::optional<std::string> parent;
        for (int g = 0; g < kGatesPerSample; ++g) {
            OrvantaApp::RectGateOptions o;
            o.parentId = g % 6 == 0 ? std::nullopt : parent;
            o.name = "P" + std::to_string(g);
            o.propagate = false;
            o.recordUndo = false;
            parent = model->addRectGate(id, 0, 1, g, g + 100, 0, 2000, o);
        }
    }
    return model;
}

void BM_PushGateSnapshot(benchmark::State& state) {
    auto model = loadedModel();
    for (auto _ : state) {
        model->pushGateSnapshot();
        benchmark::DoNotOptimize(model->undoLedger().gateUndoCount());
    }
    state.counters["samples"] = kSamples;
}
BENCHMARK(BM_PushGateSnapshot)->Unit(benchmark::kMicrosecond);

// Reference: a step that copies every gate map and order, as plain values.
void BM_DeepCopyEveryGateMap(benchmark::State& state) {
    auto model = loadedModel();
    for (auto _ : state) {
        GateModelOps::GateSnapshot snapshot;
        for (const std::string& id : model->order()) {
            const OrvantaApp::LoadedFile* file = model->loadedFile(id);
            FileWs entry;
            entry.gates = file->gateMap();
            entry.gateOrder = file->gateIds();
            snapshot.emplace(id, std::move(entry));
        }
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["samples"] = kSamples;
}
BENCHMARK(BM_DeepCopyEveryGateMap)->Unit(benchmark::kMicrosecond);

// The workspace of loadedModel() as saved, beside its samples.
const std::string& savedWorkspace() {
    static const std::string bytes = [] {
        const fs::path file = sampleFolder().dir / "bench.orv";
        if (!loadedModel()->saveWorkspace(file)) std::abort();
        return *base::readFile(file);
    }();
    return bytes;
}

void BM_ApplyWorkspaceData(benchmark::State& state) {
    const std::string& bytes = savedWorkspace();
    const fs::path url = sampleFolder().dir / "bench.orv";
    auto store = std::make_shared<NativeFcsStore>(std::make_shared<MetalEventStore>());
    for (auto _ : state) {
        state.PauseTiming();
        auto model = emptyModel(store);
        state.ResumeTiming();
        if (!model->applyWorkspaceData(bytes, url) || model->order().size() != kSamples) std::abort();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] = kSamples;
}
BENCHMARK(BM_ApplyWorkspaceData)->Unit(benchmark::kMillisecond);

// Reference: decoding the bytes and reading every sample's header, nothing more.
void BM_DecodeAndReadHeaders(benchmark::State& state) {
    const std::string& bytes = savedWorkspace();
    for (auto _ : state) {
        Workspace ws = RiduCodec::decode(bytes);
        benchmark::DoNotOptimize(ws);
        for (const fs::path& file : sampleFolder().files) {
            ParsedFCSMeta meta = FCSParser::parseMeta(file);
            benchmark::DoNotOptimize(meta);
        }
    }
    state.counters["samples"] = kSamples;
}
BENCHMARK(BM_DecodeAndReadHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
