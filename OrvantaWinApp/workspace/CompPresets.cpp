#include "OrvantaWinApp/workspace/CompPresets.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>
#include <utility>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/fcs/AutoComp.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/IsoTime.h"
#include "base/Unicode.h"
#include "base/UserFolder.h"

namespace fs = std::filesystem;

namespace {

// A preset of a few hundred channels is well below a megabyte; anything
// larger in the folder is not ours.
constexpr uint64_t kMaxPresetFileBytes = 16 * 1024 * 1024;

std::optional<fs::path>& overrideFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

// Only regular files: a pipe or device named like a preset would block the
// UI thread.
std::optional<std::string> readPresetFile(const fs::path& path) {
    std::error_code ec;
    const auto file = base::ReadOnlyFile::openRegular(path, ec);
    if (!file) return std::nullopt;
    auto bytes = file->read(0, kMaxPresetFileBytes + 1, ec);
    if (!bytes || bytes->size() > kMaxPresetFileBytes) return std::nullopt;
    return bytes;
}

std::optional<std::string> presetKeyOf(const FileFingerprint& fp) {
    return CompMath::presetKey(fp.cytometer, fp.serial, fp.parameterNames);
}

std::optional<std::string> presetKeyOfSample(const std::string& sample) {
    const auto it = gFileFingerprint->find(sample);
    if (it == gFileFingerprint->end()) return std::nullopt;
    return presetKeyOf(it->second);
}

// The folder as text without a trailing separator, so that "<folder>/" is
// the prefix of exactly its contents.
std::string folderPrefix() {
    std::string text = compPresetFolderWin().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + "/";
}

bool endsWithJSON(const std::string& name) { return base::toLower(name).ends_with(".json"); }

// Creates the folder the presets go to. Under the per-user folder that
// folder is checked first: in its shared-temporary form another user could
// otherwise have planted it.
bool ensurePresetFolder() {
    std::error_code ec;
    if (const auto& folder = compPresetDirOverride()) {
        fs::create_directories(*folder, ec);
        return true;
    }
    if (!base::ensurePerUserFolder()) return false;
    fs::create_directories(compPresetFolderWin(), ec);
    return true;
}

// The sample's data changed under the same name: a new data version, whose
// compensated events are read ahead so the next plot finds them cached.
void startNewDataVersion(const std::string& sample) {
    const auto old = gFileDataVer->find(sample);
    const int64_t version = (old != gFileDataVer->end() ? old->second : 1) + 1;
    (*gFileDataVer)[sample] = version;
    const int64_t keyVersion = 2 * version + 1;
    base::DispatchQueue::global().async([sample, keyVersion] { prefetchSampleEventsWin(sample, keyVersion); });
}

}  // namespace

void setCompPresetDirOverride(std::optional<fs::path> folder) { overrideFolder() = std::move(folder); }
const std::optional<fs::path>& compPresetDirOverride() { return overrideFolder(); }

fs::path compPresetFolderWin() {
    if (const auto& folder = compPresetDirOverride()) return *folder;
    return base::perUserFolder() / "comp_presets";
}

fs::path compPresetFilePathWin(const std::string& key) {
    std::string name;
    name.reserve(key.size() + 5);
    for (const char c : key) {
        if (c == '=') continue;
        name += c == '/' ? '_' : c == '+' ? '-' : c;
    }
    return compPresetFolderWin() / fs::path(name + ".json");
}

std::optional<Spillover> sampleSpilloverInForceWin(const std::string& sample) {
    if (const auto& flow = *gFlowWs) {
        const auto it = flow->files.find(sample);
        if (it != flow->files.end() && it->second.spilloverNames && it->second.spilloverMat &&
            !it->second.spilloverNames->empty())
            return Spillover{*it->second.spilloverNames, *it->second.spilloverMat};
    }
    return NativeFcsStore::shared()->spillover(sample);
}

bool saveCompPresetForSampleWin(const std::string& sample) {
    const std::optional<Spillover> spill = sampleSpilloverInForceWin(sample);
    // A matrix that does not fit its names could never be applied again.
    if (!spill || spill->names.empty() || !CompMath::matrixFitsNames(spill->names, spill->mat)) return false;
    const auto fp = gFileFingerprint->find(sample);
    if (fp == gFileFingerprint->end()) return false;
    const std::optional<std::string> key = presetKeyOf(fp->second);
    if (!key) return false;

    CompMath::CompPreset preset;
    preset.savedAt = base::iso8601UTC(std::chrono::system_clock::now());
    preset.cyt = fp->second.cytometer;
    preset.cytsn = fp->second.serial;
    for (size_t i = 0; i < fp->second.parameterNames.size(); ++i)
        preset.pnvs["$P" + std::to_string(i + 1) + "V"] = fp->second.parameterNames[i];
    preset.spillover = {spill->names, spill->mat};
    const std::optional<std::string> bytes = preset.encode();
    if (!bytes) return false;

    if (!ensurePresetFolder()) return false;
    return base::writeFileAtomically(compPresetFilePathWin(*key), *bytes);
}

std::vector<CompMath::CompPresetSummary> loadCompPresetsWin() {
    const fs::path folder = compPresetFolderWin();
    std::vector<CompMath::CompPresetSummary> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!endsWithJSON(name)) continue;
        const fs::path path = folder / name;
        const std::optional<std::string> bytes = readPresetFile(path);
        if (!bytes) continue;
        const std::optional<CompMath::CompPreset> preset = CompMath::CompPreset::decode(*bytes);
        if (!preset) continue;
        out.push_back(CompMath::makeSummary(path.string(), *preset));
    }
    return CompMath::sortSummaries(std::move(out));
}

int64_t deleteCompPresetFilesWin(const std::vector<std::string>& paths) {
    const std::string prefix = folderPrefix();
    int64_t removed = 0;
    for (const std::string& path : paths) {
        if (!path.starts_with(prefix) || !endsWithJSON(path) || path.find("..") != std::string::npos) continue;
        std::error_code ec;
        // A link is removed itself, never what it points to; a folder named
        // like a preset is no preset.
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
        if (fs::remove(path, ec) && !ec) ++removed;
    }
    return removed;
}

void applyInstrumentPresetWin(const std::string& sample, const std::string& path,
                              const std::optional<Spillover>& registered) {
    if (!registered || !gUseAutoComp) return;
    const std::optional<std::string> key = presetKeyOfSample(sample);
    if (!key) return;
    const std::optional<Spillover> preset =
        CompMath::decodePreset(readPresetFile(compPresetFilePathWin(*key)), registered->names);
    if (!preset) return;
    gFileOrigSpill->try_emplace(sample, *registered);
    NativeFcsStore::shared()->registerFile(sample, path, *preset);
}

void registerFCSFileWin(const std::string& sample, const std::string& path, const std::optional<Spillover>& registered) {
    // The matrix given was just read from the file. One remembered from an
    // earlier file of the same name belongs to that file: switching off must
    // not put it back on this one.
    if (registered) gFileOrigSpill->erase(sample);
    applyInstrumentPresetWin(sample, path, registered);
}

void toggleAutoCompensationWin(bool on) {
    gUseAutoComp = on;
    const auto& store = NativeFcsStore::shared();
    const std::vector<std::string> samples = *gSampleNames;
    if (!on) {
        for (const auto& [sample, spill] : *gFileOrigSpill) {
            const auto path = gFilePaths->find(sample);
            if (path == gFilePaths->end()) continue;
            store->registerFile(sample, path->second, spill);
            startNewDataVersion(sample);
        }
        gFileOrigSpill->clear();
    } else {
        for (const std::string& sample : samples) {
            const auto path = gFilePaths->find(sample);
            if (path == gFilePaths->end()) continue;
            const std::optional<Spillover> before = store->spillover(sample);
            if (!before) continue;
            applyInstrumentPresetWin(sample, path->second, before);
            if (store->spillover(sample) != before) startNewDataVersion(sample);
        }
    }
    refreshAllGraphPanelsWin();
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
    refreshStatsTableIfShownWin();
}

std::string autoCompStatusTextWin(const std::optional<std::string>& sample) {
    if (!sample || !gFileFingerprint->contains(*sample)) return {};
    const std::optional<std::string> key = presetKeyOfSample(*sample);
    const std::optional<std::string> bytes = key ? readPresetFile(compPresetFilePathWin(*key)) : std::nullopt;
    const bool hasMatrix = NativeFcsStore::shared()->spillover(*sample).has_value();
    return AutoComp::statusText(bytes, gUseAutoComp, hasMatrix, key);
}
