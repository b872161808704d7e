// Axis transform settings, and each sample's compensation: stored matrices
// per instrument, the automatic mode and matrices set by hand.
#include <algorithm>
#include <cmath>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/fcs/AutoComp.h"
#include "VeziDova/model/ChannelKey.h"
#include "base/IsoTime.h"
#include "base/NotificationCenter.h"
#include "base/Unicode.h"

namespace {

// Listing and deletion touch only preference keys that begin with this, which keeps other settings
// in the same store out of both.
constexpr std::string_view kPresetPrefix = "fca_comp_";

// Run before any clamping, because std::min and std::max let a NaN in their first argument
// through: max(min(NaN, 7.0), 0.5) is still NaN.
bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Looks at the values only. An empty matrix passes, and row lengths are not compared with each
// other or with the name list.
bool matrixFinite(const std::vector<std::vector<double>>& mat) {
    return std::all_of(mat.begin(), mat.end(), [](const std::vector<double>& row) {
        return std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
    });
}

}  // namespace

// ---- axis transforms ------------------------------------------------------------------

void OrvantaApp::notifyTransformChanged() {
    services_.notifications->post(transformChanged);
    call(onLayoutChanged);
}

// Settings are kept under the folded channel key, as a workspace file is read:
// a scale set for SSC-A is the one the plots of channel SSC and a reopened
// workspace use.
std::string OrvantaApp::axisTransform(const std::string& channel) const {
    // The lookup uses the folded key, while the fallback for a channel without a stored kind gets
    // the name as it was passed in.
    auto it = axisTrans_.find(foldChannelKey(channel));
    return it != axisTrans_.end() ? it->second : defaultAxisTransform(channel);
}

void OrvantaApp::setAxisTransform(const std::string& channel, const std::string& kind) {
    axisTrans_.insert_or_assign(foldChannelKey(channel), kind);
    notifyTransformChanged();
}

AxisParams OrvantaApp::biexParamsForChannel(const std::string& channel, double range) const {
    return channelBiexParams(foldChannelKey(channel), range, biexParams_);
}

AxisParams OrvantaApp::logParamsForChannel(const std::string& channel, double range) const {
    return channelLogParams(foldChannelKey(channel), range, logParams_);
}

// Fills in the four axis maps and leaves the other fields of the workspace at their defaults. The
// maps are copies, so later edits here do not reach the result.
FlowWorkspace OrvantaApp::transformSettings() const {
    FlowWorkspace settings;
    settings.axisTrans = axisTrans_;
    settings.biexParams = biexParams_;
    settings.logParams = logParams_;
    settings.linParams = linParams_;
    return settings;
}

void OrvantaApp::noteAxisParamEdit(const std::string& key) {
    // A run of edits under one key, such as a slider drag, can share one undo step. The ledger
    // decides that from the key, the last key noted and the undo depth noted with it.
    if (!undoLedger_.needsFileOpSnapshot(key, axisParamSessionKey_, axisParamSessionDepth_)) return;
    pushFileOpSnapshot();
    axisParamSessionKey_ = key;
    // Read after the push, so that the noted depth belongs to the state in which this edit's
    // snapshot has been taken.
    axisParamSessionDepth_ = undoLedger_.fileUndoCount();
}

void OrvantaApp::setBiexParams(const std::string& channelName, double fjPos, double fjWidth, double fjNeg,
                               double fjMax) {
    // A number that is not finite would make every later save fail.
    if (!allFinite({fjPos, fjWidth, fjNeg, fjMax})) return;
    const std::string channel = foldChannelKey(channelName);
    // Must come before the parameters are replaced, so that the snapshot still holds the old ones.
    // The "biex:" prefix keeps this session apart from a "log:" edit of the same channel.
    noteAxisParamEdit("biex:" + channel);
    // The caller does not pass a length, and the whole entry is replaced below, so the stored one
    // is carried over. 256 serves a channel that has none yet.
    double length = 256;
    if (auto current = biexParams_.find(channel); current != biexParams_.end()) {
        if (auto l = current->second.find("fjLength"); l != current->second.end()) length = l->second;
    }
    AxisParams params;
    // Out-of-range values are pulled in rather than refused: fjPos 9 becomes 7 and 0.2 becomes
    // 0.5, fjWidth 0 becomes -1, and fjNeg -3 becomes 0. fjMax is stored as given.
    params["fjPos"] = std::max(std::min(fjPos, 7.0), 0.5);
    params["fjWidth"] = std::min(fjWidth, -1.0);
    params["fjNeg"] = std::max(fjNeg, 0.0);
    params["fjMax"] = fjMax;
    params["fjLength"] = length;
    biexParams_.insert_or_assign(channel, std::move(params));
    notifyTransformChanged();
}

void OrvantaApp::setLogParams(const std::string& channelName, double min, double max, double range) {
    if (!allFinite({min, max, range})) return;
    const std::string channel = foldChannelKey(channelName);
    noteAxisParamEdit("log:" + channel);
    // The limits are settled in order: top is at least 1, low lies between 1 and top, and high is
    // capped at top.
    const double top = std::max(range, 1.0);
    const double low = std::max(std::min(min, top), 1.0);
    double high = std::min(max, top);
    // Keeps the axis from having no width. With min 500, max 1000 and range 100, low and high both
    // come out at 100, so high is raised to 101, just past the range.
    if (high < low * 1.01) high = low * 1.01;
    logParams_.insert_or_assign(channel, AxisParams{{"min", low}, {"max", high}});
    notifyTransformChanged();
}

// ---- stored matrices --------------------------------------------------------------------

std::optional<std::string> OrvantaApp::compPresetKey(const LoadedFile& record) {
    // The key depends on these three fields and not on the file, so samples that agree in all of
    // them share one stored matrix. Without a key nothing can be saved or looked up.
    return CompMath::presetKey(record.compCyt, record.compCytsn, record.compPnvArr);
}

bool OrvantaApp::saveCompensationPreset(const std::string& id) {
    const LoadedFile* file = loadedFile(id);
    if (!file || !file->spill) return false;
    const std::optional<std::string> key = compPresetKey(*file);
    if (!key) return false;
    CompMath::CompPreset preset;
    preset.savedAt = base::iso8601UTC(std::chrono::system_clock::now());
    preset.cyt = file->compCyt;
    preset.cytsn = file->compCytsn;
    // The names count from 1, so index 0 is stored as "$P1V".
    for (size_t i = 0; i < file->compPnvArr.size(); ++i)
        preset.pnvs["$P" + std::to_string(i + 1) + "V"] = file->compPnvArr[i];
    // Stores the matrix now in effect, which may be one set by hand, and not the one kept in
    // origSpill.
    preset.spillover = {file->spill->names, file->spill->mat};
    const std::optional<std::string> bytes = preset.encode();
    if (!bytes) return false;
    return services_.preferences->setData(*key, *bytes);
}

std::vector<CompMath::CompPresetSummary> OrvantaApp::savedCompensationPresets() const {
    std::vector<CompMath::CompPresetSummary> summaries;
    for (const auto& [key, bytes] : services_.preferences->entries()) {
        // Entries under other prefixes or without data are passed over, and one that does not
        // decode is dropped without hiding the rest.
        if (!key.starts_with(kPresetPrefix) || !bytes) continue;
        if (std::optional<CompMath::CompPreset> preset = CompMath::CompPreset::decode(*bytes))
            summaries.push_back(CompMath::makeSummary(key, *preset));
    }
    return CompMath::sortSummaries(std::move(summaries));
}

int64_t OrvantaApp::deleteCompensationPresets(const std::vector<std::string>& keys, PreferenceStore& store) {
    int64_t removed = 0;
    for (const std::string& key : keys) {
        // The prefix is tested again because the keys come from the caller. Testing for presence
        // makes the count one of stored entries, not of keys asked for.
        if (!key.starts_with(kPresetPrefix) || !store.contains(key)) continue;
        store.remove(key);
        ++removed;
    }
    return removed;
}

int64_t OrvantaApp::deleteCompensationPresets(const std::vector<std::string>& keys) {
    return deleteCompensationPresets(keys, *services_.preferences);
}

std::optional<std::string> OrvantaApp::compensationStatusText(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    const LoadedFile* file = loadedFile(*id);
    if (!file) return std::nullopt;
    const std::optional<std::string> key = compPresetKey(*file);
    // Empty both when there is no key and when nothing is stored under it; the key is passed on
    // below as well, so the two cases can be told apart.
    const std::optional<std::string> stored = key ? services_.preferences->data(*key) : std::nullopt;
    std::string text = AutoComp::statusText(stored, useAutoComp, file->spill.has_value(), key);
    if (text.empty()) return std::nullopt;
    return text;
}

void OrvantaApp::applyStoredCompensation(LoadedFile& record) const {
    // Changes the record handed in and nothing in the application. A record without a matrix is
    // left alone, since the decoding below needs its channel names.
    if (!useAutoComp || !record.spill) return;
    const std::optional<std::string> key = compPresetKey(record);
    if (!key) return;
    std::optional<Spillover> stored = CompMath::decodePreset(services_.preferences->data(*key), record.spill->names);
    if (!stored) return;
    // Only the first matrix is kept. Applying again must not overwrite it with a stored one,
    // because switching the automatic mode off goes back to it.
    if (!record.origSpill) record.origSpill = record.spill;
    record.spill = std::move(stored);
}

// ---- the automatic mode ------------------------------------------------------------------

void OrvantaApp::setUseAutoComp(bool on) {
    useAutoComp = on;
    std::set<std::string> changed;
    for (const std::string& id : order_) {
        LoadedFile* file = mutableFile(id);
        if (!file) continue;
        std::optional<Spillover> target;
        if (on) {
            if (!file->spill) continue;
            const std::optional<std::string> key = compPresetKey(*file);
            if (key) target = CompMath::decodePreset(services_.preferences->data(*key), file->spill->names);
            // With nothing usable stored, the target is the current matrix, so the comparison
            // below finds no change.
            if (!target) target = file->spill;
        } else {
            if (!file->origSpill) continue;
            target = file->origSpill;
        }
        // An equal matrix gets no new data version and no reload.
        if (file->spill == target) continue;
        file->dataVer = nextDataVersion(id);
        file->spill = std::move(target);
        putIntoRegistry(*file);
        queueReload(id, file->cacheVersion());
        changed.insert(id);
    }
    // Called even if no matrix changed, since the mode itself was set. The plot work below is done
    // only for real changes.
    call(onFilesChanged);
    if (changed.empty()) return;
    // Cached plot data goes first, so that the refreshed windows do not draw with the old matrix.
    evictPlotData(changed);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

// ---- matrices set by hand -------------------------------------------------------------------

void OrvantaApp::replaceSpill(const std::string& id, const std::vector<std::string>& names,
                              const std::vector<std::vector<double>>& mat) {
    LoadedFile* file = mutableFile(id);
    if (!file || !matrixFinite(mat)) return;
    // The temporary copies the names before the old matrix is overwritten. That matters because
    // setSpilloverAndCopy passes names that live in the matrix being replaced.
    file->spill = Spillover{names, mat};
    file->useComp = true;
    file->dataVer = nextDataVersion(id);
    putIntoRegistry(*file);
    // Derived from the version drawn above, so dataVer has to be set first: version 7 queues 15.
    queueReload(id, file->dataVer * 2 + 1);
}

void OrvantaApp::setSampleSpillover(const std::string& id, const std::vector<std::string>& names,
                                    const std::vector<std::vector<double>>& mat) {
    // Tested here as well as in replaceSpill, so that a refused matrix neither marks the workspace
    // as changed nor sets off a refresh.
    if (!matrixFinite(mat)) return;
    wsDirty_ = true;
    replaceSpill(id, names, mat);
    call(onFilesChanged);
    evictPlotData({id});
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

void OrvantaApp::setSpilloverAndCopy(const std::string& id, const std::vector<std::string>& names,
                                     const std::vector<std::vector<double>>& mat) {
    if (!matrixFinite(mat)) return;
    wsDirty_ = true;
    replaceSpill(id, names, mat);
    std::set<std::string> changed{id};
    for (const std::string& other : order_) {
        if (other == id) continue;
        const LoadedFile* file = loadedFile(other);
        // A sample without a matrix of its own is left without one.
        if (!file || !file->spill) continue;
        const Spillover& own = *file->spill;
        std::map<std::string, size_t> position;
        for (size_t k = 0; k < own.names.size(); ++k) position[base::toUpper(own.names[k])] = k;  // a later name wins
        // Starts from the sample's own matrix, so pairs of channels the source does not have keep
        // their values.
        std::vector<std::vector<double>> copy = own.mat;
        for (size_t i = 0; i < names.size(); ++i) {
            auto r = position.find(base::toUpper(names[i]));
            // Names are matched without regard to case. The size tests skip cells that a name list
            // longer than its matrix would otherwise reach.
            if (r == position.end() || r->second >= copy.size() || i >= mat.size()) continue;
            for (size_t j = 0; j < names.size(); ++j) {
                auto k = position.find(base::toUpper(names[j]));
                if (k == position.end() || k->second >= copy[r->second].size() || j >= mat[i].size()) continue;
                // Cells move by name, not by position: if the source lists B, C and this sample C,
                // B, the source's cell (0, 1) lands in (1, 0).
                copy[r->second][k->second] = mat[i][j];
            }
        }
        // Done even if no name matched, so each sample that reaches this line gets a new version
        // and a reload.
        replaceSpill(other, own.names, copy);
        changed.insert(other);
    }
    // The callbacks wait until the loop is over, so that many samples cost one refresh.
    call(onFilesChanged);
    evictPlotData(changed);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

void OrvantaApp::keepOriginalSpill(const std::string& id) {
    LoadedFile* file = mutableFile(id);
    // The first matrix kept stays; a later call does not replace it.
    if (!file || !file->spill || file->origSpill) return;
    file->origSpill = file->spill;
}
