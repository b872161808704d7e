// Any bytes applied as a workspace file, every sample it names found as one
// small fixture FCS file: whatever the model takes in, it saves again (a
// failed save would mean something unsavable got in), counts every gate's
// population, and undoes and redoes without fault.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/plot/PlotDataStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path dir;
    fs::path fcs;
    fs::path saved;
    std::shared_ptr<NativeFcsStore> store =
        std::make_shared<NativeFcsStore>(std::make_shared<MetalEventStore>(int64_t{16} << 20));
    std::shared_ptr<PlotDataStore> plotData = std::make_shared<PlotDataStore>(int64_t{1} << 20);

    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "orv-analysis-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's inside tmpl itself, so the folder's name can be read from tmpl
        // only after this call.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        SyntheticFCSWriter::FCSFixture f;
        for (const char* name : {"FSC-A", "SSC-A", "FL1-A", "FL2-A"}) {
            SyntheticFCSWriter::Param p;
            p.name = name;
            f.params.push_back(p);
        }
        f.eventCount = 64;
        // Values run from -50 to 949, so negative events occur too. Event 2 of channel 1 gives (74
        // + 11) % 1000 - 50 = 35.
        f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 37 + static_cast<int64_t>(j) * 11) % 1000) - 50; };
        f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.2}, {0.1, 1}}};
        fcs = dir / "fixture.fcs";
        std::ofstream(fcs, std::ios::binary) << SyntheticFCSWriter::write(f);
        saved = dir / "saved.orv";
    }
};

// Built on the first input and kept for the process, so the FCS file is written once and not per
// input.
Fixture& fixture() {
    static Fixture f;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& fx = fixture();
    // The store outlives a single input while the model does not, so it is reset before each new
    // model uses it.
    fx.store->resetForTesting();
    OrvantaApp::Services services;
    services.preferences = std::make_shared<MemoryPreferenceStore>();
    services.fcsStore = fx.store;
    services.plotData = fx.plotData;
    services.randomHue = [] { return 123; };
    auto model = OrvantaApp::make(services);
    // Maps each wanted name to the one fixture file, so samples load whatever the input calls
    // them. A repeated name is harmless, as emplace keeps the first entry.
    model->resolveMissingFCS = [&fx](const std::vector<fs::path>&, const std::vector<std::string>& wanted) {
        std::map<std::string, fs::path> every;
        for (const std::string& name : wanted) every.emplace(name, fx.fcs);
        return std::optional(every);
    };
    // A refused input is an ordinary outcome and ends the run quietly; from here on a failed save
    // aborts, which the fuzzer reports as a crash.
    if (!model->applyWorkspaceData(std::string_view(reinterpret_cast<const char*>(data), size), std::nullopt)) return 0;

    if (!model->saveWorkspace(fx.saved)) std::abort();
    for (const OrvantaApp::LoadedFile* file : model->loadedFilesInOrder())
        for (const std::string& gate : file->gateIds()) (void)model->populationCount(file->id, gate);

    // A few steps to take back and bring again.
    if (!model->order().empty()) {
        // Held as a copy, so the id stays valid while the calls below change the model.
        const std::string first = model->order().front();
        model->addQuadGates(first, 0, 1, 10, 10);
        model->addGroup("G", {first});
        if (!model->loadedFile(first)->gateIds().empty())
            model->deleteGate(first, model->loadedFile(first)->gateIds().front());
    }
    // Runs until no step is left, which puts all the undone steps on the redo side for the next
    // loop.
    while (model->undo()) {
    }
    while (model->redo()) {
    }
    // The state reached after the full round trip must be as savable as the one first loaded.
    if (!model->saveWorkspace(fx.saved)) std::abort();
    return 0;
}
