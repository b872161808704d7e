#pragma once
// What the developer tools share: reading a workspace and its samples' FCS
// files, the checks on names that come from the workspace, the --threads
// option, and main's handling of errors. Every failure here is an InputError
// whose text names the file; main prints it after the tool's name.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VeziDova/fcs/Compensation.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/Workspace.h"
#include "base/Checked.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "base/SystemFacts.h"

namespace ToolSupport {

namespace fs = std::filesystem;

// Workspaces are JSON text; anything near this size is not one.
inline constexpr uint64_t kMaxWorkspaceBytes = uint64_t{1} << 30;
inline constexpr int64_t kMaxThreads = 256;

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A name that, joined to the folder, stays a file directly inside it.
inline bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

struct LoadedWorkspace {
    Workspace workspace;
    FlowWorkspace flow;
};

inline LoadedWorkspace readWorkspace(const fs::path& path) {
    std::string readError;
    const std::optional<std::string> bytes = base::readFile(path, kMaxWorkspaceBytes, &readError);
    if (!bytes) throw InputError(path.string() + ": cannot read the workspace: " + readError);
    LoadedWorkspace w;
    try {
        w.workspace = RiduCodec::decode(*bytes);
    } catch (const std::exception& e) {
        throw InputError(path.string() + ": not a workspace file: " + e.what());
    }
    w.flow = FlowWorkspace::fromJSON(w.workspace);
    return w;
}

// The workspace's samples: "fileNames" in list order, then the other samples
// that have analysis entries, each once.
inline std::vector<std::string> sampleNames(const Workspace& workspace, const FlowWorkspace& flow) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    if (const JSONValue* list = workspace.extras.find("fileNames")) {
        if (const JSONValue::Array* items = list->ifArray()) {
            for (const JSONValue& item : *items) {
                const std::string* s = item.ifString();
                if (s && seen.insert(*s).second) names.push_back(*s);
            }
        }
    }
    for (const auto& [name, file] : flow.files)
        if (seen.insert(name).second) names.push_back(name);
    return names;
}

// Sample names come from the workspace: refuse any that would reach outside
// the FCS folder.
inline void requirePlainFileName(const std::string& name) {
    if (!isPlainFileName(name))
        throw InputError(inQuotes(name) + ": the workspace names a sample that is not a plain file name");
}

// The first of the workspace's samples, checked to be a plain file name.
inline std::string firstSampleName(const LoadedWorkspace& w, const fs::path& path) {
    const std::vector<std::string> names = sampleNames(w.workspace, w.flow);
    if (names.empty()) throw InputError(path.string() + ": the workspace lists no samples");
    requirePlainFileName(names.front());
    return names.front();
}

// The analysis entry of a sample, or an empty one.
inline const FileWs& analysisOf(const FlowWorkspace& flow, const std::string& name) {
    static const FileWs kNoAnalysis;
    auto it = flow.files.find(name);
    return it == flow.files.end() ? kNoAnalysis : it->second;
}

// What a file contradicts although it was read, one line each on standard
// error: a tool's output may be right only if the user hears of it.
inline void reportWarnings(const std::string& name, const std::vector<FCSWarning>& warnings) {
    for (const FCSWarning& w : warnings) std::cerr << "warning: " << inQuotes(name) << ": " << w.description() << "\n";
}

// The sample's FCS file in folder, with the channels the workspace keeps.
inline ParsedFCS parseSampleFile(const fs::path& folder, const std::string& name, const FileWs& file) {
    const fs::path path = folder / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw InputError(inQuotes(name) + ": no such FCS file in " + folder.string());
    FCSForceKeep forceKeep;
    if (file.forceKeepChannels) forceKeep.insert(file.forceKeepChannels->begin(), file.forceKeepChannels->end());
    try {
        ParsedFCS parsed = FCSParser::parseFile(path, forceKeep);
        reportWarnings(name, parsed.warnings);
        return parsed;
    } catch (const FCSError& e) {
        throw InputError(inQuotes(name) + ": " + e.description());
    } catch (const fs::filesystem_error& e) {
        throw InputError(inQuotes(name) + ": cannot read the file: " + e.code().message());
    }
}

struct StoredSample {
    std::string name;
    std::vector<FCSChannel> channels;
    int64_t total = 0;
    int64_t version = 0;
};

// Reads the FCS file and hands its columns to the store, which compensates
// them when the workspace gives the sample a spillover matrix.
inline StoredSample storeSample(const fs::path& folder, const std::string& name, const FileWs& file,
                                NativeFcsStore& store) {
    ParsedFCS parsed = parseSampleFile(folder, name, file);
    StoredSample s;
    s.name = name;
    s.channels = parsed.channels;
    s.total = parsed.tot;
    std::optional<Spillover> spill;
    if (file.spilloverNames && file.spilloverMat) spill = Spillover{*file.spilloverNames, *file.spilloverMat};
    // Odd data versions are the compensated ones.
    s.version = spill ? 1 : 0;
    std::vector<std::string> names;
    for (const FCSChannel& c : parsed.channels) names.push_back(c.n);
    store.cacheMeta(name, parsed.channels, parsed.tot);
    store.storeParsed(name, s.version, std::move(parsed.data), names, spill);
    return s;
}

// The first gate of the sample's listing that has no parent, or none.
inline std::optional<std::string> firstRootGate(const FileWs& file) {
    for (const std::string& id : file.gateOrder) {
        auto it = file.gates.find(id);
        if (it != file.gates.end() && !it->second.parentId) return id;
    }
    return std::nullopt;
}

// A plot item of side × side design pixels at the origin, showing the
// percentages and gate names; density plots at 256 cells in colour.
inline PlotItem samplePlotItem(const std::string& id, const std::string& graphType, const std::string& fileKey,
                               const std::optional<std::string>& population, int64_t x, std::optional<int64_t> y,
                               double side) {
    PlotItem item;
    item.id = id;
    item.fileId = fileKey;
    item.popId = population;
    item.graphType = graphType;
    item.xChan = x;
    item.yChan = y;
    item.x = 0;
    item.y = 0;
    item.w = side;
    item.h = side;
    item.showPct = true;
    item.showGateNames = true;
    if (graphType == "density") {
        item.resolution = 256;
        item.colorMode = "color";
    }
    return item;
}

// Whether path is folder or lies below it, as the file system resolves both.
inline bool isInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec || p.empty()) return false;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec || f.empty()) return false;
    return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

inline std::optional<fs::path> samplesIn(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_regular_file(dir / "samples" / "sample.orv", ec)) return dir / "samples";
    return std::nullopt;
}

// The bundled sample folder of the source tree the tool was built from:
// "samples" holding sample.orv, found from the executable's folder (it or up
// to two above it, as build/bin/TOOL sits in a clone), else in the source
// tree the build was configured from, as long as the executable still lies
// inside that build folder or source tree: the build folder may be anywhere.
// A tool copied away from both has no samples of its own. The current folder
// counts only where the user gives a path.
inline std::optional<fs::path> bundledSamplesFor(const fs::path& executableDir, const fs::path& buildDir,
                                                 const fs::path& sourceDir) {
    fs::path dir = executableDir;
    for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path())
        if (std::optional<fs::path> found = samplesIn(dir)) return found;
    if (executableDir.empty() || sourceDir.empty()) return std::nullopt;
    if (!isInsideFolder(executableDir, buildDir) && !isInsideFolder(executableDir, sourceDir)) return std::nullopt;
    return samplesIn(sourceDir);
}

inline std::optional<fs::path> bundledSamples() {
    return bundledSamplesFor(base::executableDirectory(), ORV_BUILD_DIR, ORV_SOURCE_DIR);
}

// bundledSamples(), or an InputError saying how to name the folder instead.
inline fs::path requireBundledSamples(std::string_view option) {
    if (std::optional<fs::path> found = bundledSamples()) return *found;
    throw InputError("no bundled sample folder near " + base::executablePath().string() + "; give " +
                     std::string(option));
}

// The value of --threads: a whole number from 1 to kMaxThreads; nothing
// (with the reason on standard error) for anything else.
inline std::optional<int64_t> parseThreads(std::string_view tool, std::string_view text) {
    const std::optional<double> n = base::parseDouble(text);
    const std::optional<int64_t> whole = n ? base::checkedToInt64(*n) : std::nullopt;
    if (!whole || static_cast<double>(*whole) != *n || *whole < 1 || *whole > kMaxThreads) {
        std::cerr << tool << ": --threads wants a whole number from 1 to " << kMaxThreads << "\n";
        return std::nullopt;
    }
    return whole;
}

// Runs every parallel loop of this process on n threads.
inline void useThreads(int64_t n) { base::setWorkerCount(static_cast<size_t>(n)); }

// main of a tool: runs it and turns what it throws into a message and exit 1.
template <class Run>
int runTool(const char* tool, Run run) {
    try {
        return run();
    } catch (const InputError& e) {
        std::cerr << tool << ": " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << tool << ": out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << tool << ": " << e.what() << "\n";
    }
    return 1;
}

}  // namespace ToolSupport
