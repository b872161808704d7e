// The analysis model with 384 samples of 60 gates each.
//
// Gate undo steps: pushGateSnapshot records a step that shares every
// sample's gates with the model, against the reference of a step that copies
// every gate map and gate order (what a step of plain values costs). The
// target is a push at least 50 times faster than the copy.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "tools/fixtures/FCSFixtureWriter.h"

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
        FCSFixtureWriter::FCSFixture f;
        for (const char* name : {"FSC-A", "SSC-A", "FL1-A", "FL2-A"}) {
            FCSFixtureWriter::Param p;
            p.name = name;
            f.params.push_back(p);
        }
        f.eventCount = 200;
        f.generator = [](int64_t e, size_t j) { return static_cast<double>(e * 10 + static_cast<int64_t>(j)); };
        f.spillover = FCSFixtureWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}};
        const std::string bytes = FCSFixtureWriter::write(f);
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

// A model holding every sample, each with a tree of 60 gates.
std::shared_ptr<OrvantaApp> loadedModel() {
    OrvantaApp::Services services;
    services.preferences = std::make_shared<MemoryPreferenceStore>();
    services.randomHue = [] { return 200; };
    auto model = OrvantaApp::make(services);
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

}  // namespace
