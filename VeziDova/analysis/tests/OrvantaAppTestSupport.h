#pragma once
// What the analysis model's tests share: a scratch folder with small FCS
// files written for the test, and models whose preference store, FCS
// registry and hue draws belong to the test alone.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace orvtest {

namespace fs = std::filesystem;
using SyntheticFCSWriter::FCSFixture;

// A file of `events` events on the given channels; event e has the value
// e + 100·j on channel j, so every range gate keeps a known count.
inline FCSFixture fixture(const std::vector<std::string>& channels = {"FSC-A", "SSC-A", "FITC-A"},
                          int64_t events = 100) {
    FCSFixture f;
    for (const std::string& name : channels) {
        SyntheticFCSWriter::Param p;
        p.name = name;
        f.params.push_back(p);
    }
    f.eventCount = events;
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e) + 100.0 * static_cast<double>(j); };
    return f;
}

// Everything a model notices of its host: the callbacks in call order.
struct CallbackLog {
    std::vector<std::string> calls;
    std::vector<std::string> statuses;

    void install(OrvantaApp& model) {
        model.onFilesChanged = [this] { calls.push_back("files"); };
        model.onLayoutChanged = [this] { calls.push_back("layout"); };
        model.onGroupsChanged = [this] { calls.push_back("groups"); };
        model.onRefreshAllPlotWindows = [this] { calls.push_back("refresh"); };
        model.onStatus = [this](const std::string& text) {
            calls.push_back("status");
            statuses.push_back(text);
        };
    }
    void clear() {
        calls.clear();
        statuses.clear();
    }
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orv-analysis-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        preferences = std::make_shared<MemoryPreferenceStore>();
        store = std::make_shared<NativeFcsStore>(std::make_shared<MetalEventStore>(int64_t{64} << 20));
    }
    void TearDown() override {
        for (const auto& m : models) m->waitForBackgroundWork();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::shared_ptr<OrvantaApp> makeModel() {
        OrvantaApp::Services services;
        services.preferences = preferences;
        services.fcsStore = store;
        // Hues 0, 10, 20, … so that colours are known.
        services.randomHue = [this] {
            const int h = nextHue;
            nextHue = (nextHue + 10) % 360;
            return h;
        };
        auto model = OrvantaApp::make(services);
        models.push_back(model);
        return model;
    }

    fs::path writeFcs(const std::string& name, const FCSFixture& f = fixture(), const fs::path& folder = {}) {
        const fs::path where = folder.empty() ? dir : folder;
        fs::create_directories(where);
        const fs::path path = where / name;
        std::ofstream(path, std::ios::binary) << SyntheticFCSWriter::write(f);
        return path;
    }

    // Writes the file (unless it exists) and adds it as one sample.
    std::string add(OrvantaApp& model, const std::string& name, const FCSFixture& f = fixture()) {
        const fs::path path = dir / name;
        if (!fs::exists(path)) writeFcs(name, f);
        return model.addFile(path);
    }

    // A top-level rectangle gate on FSC-A × SSC-A, without an undo step.
    static std::string rect(OrvantaApp& model, const std::string& sample, const std::optional<std::string>& parent,
                            const std::string& name, bool propagate = false, double x0 = 0, double x1 = 50) {
        OrvantaApp::RectGateOptions o;
        o.parentId = parent;
        o.name = name;
        o.propagate = propagate;
        o.recordUndo = false;
        return *model.addRectGate(sample, 0, 1, x0, x1, 0, 1000, o);
    }

    // Changes a sample's gates behind the model's operations (link ids,
    // unique flags and group ids come from files and copies otherwise).
    template <class Edit>
    static void editGates(OrvantaApp& model, const std::string& sample, Edit edit) {
        OrvantaApp::GateMap gates = model.loadedFile(sample)->gateMap();
        edit(gates);
        OrvantaApp::GateSnapshot snapshot = model.captureGateSnapshot();
        snapshot[sample].gates = CowPtr<OrvantaApp::GateMap>::make(std::move(gates));
        model.applyGateSnapshot(snapshot);
    }

    static const GateObj& gateOf(const OrvantaApp& model, const std::string& sample, const std::string& gate) {
        return model.loadedFile(sample)->gateMap().at(gate);
    }

    // Gate labels of a sample in gate order, each with its parent's label.
    static std::vector<std::string> tree(const OrvantaApp& model, const std::string& sample) {
        std::vector<std::string> out;
        const OrvantaApp::LoadedFile* file = model.loadedFile(sample);
        for (const std::string& id : file->gateIds()) {
            const GateObj& g = file->gateMap().at(id);
            std::string parent = "-";
            if (g.parentId) {
                auto p = file->gateMap().find(*g.parentId);
                parent = p == file->gateMap().end() ? "?" + *g.parentId : std::string(GateModelOps::gateLabel(p->second));
            }
            out.push_back(std::string(GateModelOps::gateLabel(g)) + "<" + parent);
        }
        return out;
    }

    fs::path dir;
    std::shared_ptr<MemoryPreferenceStore> preferences;
    std::shared_ptr<NativeFcsStore> store;
    std::vector<std::shared_ptr<OrvantaApp>> models;
    int nextHue = 0;
};

}  // namespace orvtest
