#pragma once
// Developer tools that read a workspace's samples load it the way the
// program does: through the analysis model, with its search for sample files
// and its compensation. What a tool adds is a last place to look (its FCS
// folder) and a clear message for a sample that cannot be had.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/analysis/PreferenceStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/GateLabelPlacement.h"
#include "base/FileIO.h"
#include "tools/ToolSupport.h"

namespace ModelSupport {

namespace fs = std::filesystem;
using ToolSupport::InputError;
using ToolSupport::inQuotes;

// A model for a tool: presets of the user never enter it (they would make
// the output depend on who runs the tool), and hues come from hue().
inline std::shared_ptr<OrvantaApp> makeModel(std::function<int()> hue = {}) {
    OrvantaApp::Services services;
    services.preferences = std::make_shared<MemoryPreferenceStore>();
    services.randomHue = std::move(hue);
    auto model = OrvantaApp::make(services);
    model->useAutoComp = false;
    return model;
}

// Asks the model to look in fcsFolder for the samples it did not find
// elsewhere. A name that is not a plain file name, or that fcsFolder does not
// hold either, ends the load with the reason in *problem.
inline void resolveIn(OrvantaApp& model, const fs::path& fcsFolder, std::optional<std::string>* problem) {
    model.resolveMissingFCS = [fcsFolder, problem](const std::vector<fs::path>& found,
                                                   const std::vector<std::string>& wanted)
        -> std::optional<std::map<std::string, fs::path>> {
        std::map<std::string, fs::path> byName;
        for (const fs::path& f : found) byName.insert_or_assign(f.filename().string(), f);
        std::vector<std::string> missing;
        for (const std::string& name : wanted) {
            if (byName.contains(name)) continue;
            if (!ToolSupport::isPlainFileName(name)) {
                *problem = inQuotes(name) + ": the workspace names a sample that is not a plain file name";
                return std::nullopt;
            }
            missing.push_back(name);
        }
        if (auto more = OrvantaApp::scanFolderForSamples(fcsFolder, missing))
            for (const fs::path& f : *more) byName.insert_or_assign(f.filename().string(), f);
        for (const std::string& name : missing) {
            if (!byName.contains(name)) {
                *problem = inQuotes(name) + ": no such FCS file in " + fcsFolder.string();
                return std::nullopt;
            }
        }
        return byName;
    };
}

// Opens the workspace into the model. Throws InputError when the file cannot
// be read or is no workspace, or when a sample is missing or unreadable.
inline void openWorkspace(OrvantaApp& model, const fs::path& workspace, const fs::path& fcsFolder) {
    std::string readError;
    const std::optional<std::string> bytes = base::readFile(workspace, ToolSupport::kMaxWorkspaceBytes, &readError);
    if (!bytes) throw InputError(workspace.string() + ": cannot read the workspace: " + readError);
    std::error_code ec;
    if (!fs::is_directory(fcsFolder, ec)) throw InputError(fcsFolder.string() + ": not a folder");
    std::optional<std::string> problem;
    resolveIn(model, fcsFolder, &problem);
    std::vector<std::string> unreadable;
    model.onWorkspaceLoadMissingFiles = [&](const std::vector<std::string>& names) { unreadable = names; };
    std::vector<OrvantaApp::LoopedGate> looped;
    model.onWorkspaceLoadGateLoops = [&](const std::vector<OrvantaApp::LoopedGate>& gates) { looped = gates; };
    model.openWorkspace(workspace);
    model.resolveMissingFCS = nullptr;
    model.onWorkspaceLoadMissingFiles = nullptr;
    model.onWorkspaceLoadGateLoops = nullptr;
    // What the tool computes for these gates is not what the file meant: say so.
    for (const OrvantaApp::LoopedGate& g : looped)
        std::cerr << "warning: " << inQuotes(g.sample) << ": gate "
                  << (g.gateName ? inQuotes(*g.gateName) + " (" + g.gateId + ")" : g.gateId)
                  << " is its own ancestor through its parents; it now applies to all events of the sample\n";
    if (problem) throw InputError(*problem);
    // Only an applied workspace names its file; the decoder says why one was not.
    if (!model.lastWorkspaceURL()) {
        std::string why;
        try {
            RiduCodec::decode(*bytes);
        } catch (const std::exception& e) {
            why = std::string(": ") + e.what();
        }
        throw InputError(workspace.string() + ": not a workspace file" + why);
    }
    if (!unreadable.empty()) throw InputError(inQuotes(unreadable.front()) + ": cannot be read as an FCS file");
    for (const OrvantaApp::LoadedFile* file : model.loadedFilesInOrder())
        ToolSupport::reportWarnings(file->name, file->warnings);
}

// The sample ids in load order; throws when there are none.
inline std::vector<std::string> sampleIds(const OrvantaApp& model, const fs::path& workspace) {
    std::vector<std::string> ids;
    for (const OrvantaApp::LoadedFile* file : model.loadedFilesInOrder()) ids.push_back(file->id);
    if (ids.empty()) throw InputError(workspace.string() + ": the workspace lists no samples");
    return ids;
}

// What a plot of one loaded sample is drawn from: the workspace's axis
// settings, the sample's gates and the data version of its events.
struct SamplePlotData {
    const OrvantaApp::LoadedFile* sample = nullptr;
    FlowWorkspace flow;
    FileWs file;
    int64_t version = 0;
};

inline SamplePlotData samplePlotData(const OrvantaApp& model, const OrvantaApp::LoadedFile& sample) {
    return {&sample, model.transformSettings(), model.fileWs(sample.id), sample.cacheVersion()};
}

// The item's labels with their statistics over the sample's events. The
// sample's file name, not its id, is what a plot shows.
inline std::vector<PlotLabels::Label> plotLabels(OrvantaApp& model, const SamplePlotData& data, const PlotItem& item) {
    const OrvantaApp::LoadedFile& sample = *data.sample;
    const std::vector<FCSChannel>& channels = sample.channelList();
    return PlotLabels::buildLabels(item, channels, sample.name,
                                   PlotLabels::resolveLabelInputs(item, data.flow, data.file, channels, sample.id,
                                                                  data.version, sample.tot, *model.fcsStore()));
}

}  // namespace ModelSupport
