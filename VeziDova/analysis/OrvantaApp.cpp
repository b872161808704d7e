// The model's state, its creation, naming and sorting, and its undo history.
#include "VeziDova/analysis/OrvantaApp.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

#include "base/NotificationCenter.h"
#include "VeziDova/plot/PlotDataStore.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace fs = std::filesystem;

namespace {

// Models of one process number themselves from 1 so that their sample and
// plot item ids never meet.
int64_t gInstanceSerial = 0;

// Each thread draws from its own generator, seeded once from the random device, so concurrent
// calls need no lock and share no sequence. Models use this only when their services bring no
// randomHue of their own.
int uniformHue() {
    // On the heap, made at the thread's first use: the thread-local block
    // every thread clears at its start stays small.
    thread_local const auto engine = std::make_unique<std::mt19937>(std::random_device{}());
    // Both bounds are inclusive: 360 is left out because on the colour circle it is the same hue
    // as 0.
    return std::uniform_int_distribution<int>(0, 359)(*engine);
}

}  // namespace

// ---- LoadedFile ------------------------------------------------------------------------

OrvantaApp::GateMap& OrvantaApp::LoadedFile::mutableGates() { return gates.mutate(); }
OrvantaApp::GateOrder& OrvantaApp::LoadedFile::mutableGateOrder() { return gateOrder.mutate(); }

// Both values go into new storage instead of through mutate(), so undo steps that share the old
// pointers keep the old gates. Nothing here marks the workspace unsaved or records a step; that is
// left to the caller.
void OrvantaApp::LoadedFile::setGates(GateMap gateMap, GateOrder order) {
    gates = CowPtr<GateMap>::make(std::move(gateMap));
    gateOrder = CowPtr<GateOrder>::make(std::move(order));
}

// ---- creation ----------------------------------------------------------------------------

std::shared_ptr<OrvantaApp> OrvantaApp::make(Services services) {
    auto model = std::make_shared<OrvantaApp>(Passkey{}, std::move(services));
    // Every layout undo step marks the workspace unsaved, for as long as the
    // model lives; the document may outlive it in its host's hands.
    model->layoutDoc_->onDirty = [weak = std::weak_ptr<OrvantaApp>(model)] {
        // The callback holds the model weakly because the model owns the document: a strong
        // pointer would close a cycle and neither would ever be freed. Once the model is gone,
        // lock() gives null and the call does nothing.
        if (auto m = weak.lock()) m->wsDirty_ = true;
    };
    // Runs last, when the shared pointer exists and the layout callback is wired, so the hook may
    // keep the model or change its layout at once.
    if (onInstanceCreated) onInstanceCreated(model);
    return model;
}

OrvantaApp::OrvantaApp(Passkey, Services services) : services_(std::move(services)) {
    if (!services_.fcsStore) services_.fcsStore = NativeFcsStore::shared();
    if (!services_.preferences) services_.preferences = PreferenceStore::standard();
    if (!services_.randomHue) services_.randomHue = uniformHue;
    if (!services_.notifications) services_.notifications = &base::NotificationCenter::defaultCenter();
    if (!services_.plotData) services_.plotData = PlotDataStore::shared();
    // Group 0 is the group of all samples, and activeGroup_ starts at 0, so a new model already
    // has a valid active group.
    groups_.push_back({"All Samples", true, {}, std::nullopt});
    ++gInstanceSerial;
    // Each model gets a block of one million numbers: the first counts from 1,000,001, the second
    // from 2,000,001. Ids of two models stay apart as long as neither uses up its block.
    const int64_t base = gInstanceSerial * 1'000'000;
    nextFid_ = base + 1;
    nextLayoutItemId_ = base + 1;
    layoutDoc_ = LayoutDoc::make({}, 0, base);
}

// Later models repeat the number blocks of earlier ones, so models made before and after the call
// can hold equal ids.
void OrvantaApp::resetInstanceSerialForTesting() { gInstanceSerial = 0; }

void OrvantaApp::setCompAxisRedScale(double value) {
    if (std::isfinite(value)) compAxisRedScale_ = value;
}

// ---- samples ------------------------------------------------------------------------------

const OrvantaApp::LoadedFile* OrvantaApp::loadedFile(const std::string& id) const {
    // The pointer leads into the map's own node. Adding other samples leaves it valid, but
    // removing this one or restoring a file-operation snapshot, which replaces the whole map, does
    // not.
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

// The result points into the sample's current gate storage. A later change may move the sample to
// a copy of that storage, so look the gate up again after any edit or undo instead of keeping the
// pointer.
const GateObj* OrvantaApp::findGate(const std::string& sampleId, const std::string& gateId) const {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return nullptr;
    auto g = file->gateMap().find(gateId);
    return g == file->gateMap().end() ? nullptr : &g->second;
}

OrvantaApp::LoadedFile* OrvantaApp::mutableFile(const std::string& id) {
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

FileWs OrvantaApp::fileWs(const std::string& id) const {
    FileWs ws;
    const LoadedFile* file = loadedFile(id);
    if (!file) return ws;
    ws.gates = file->gateMap();
    ws.gateOrder = file->gateIds();
    if (file->spill) {
        ws.spilloverNames = file->spill->names;
        ws.spilloverMat = file->spill->mat;
    }
    return ws;
}

// An empty list is stored too and differs from the absent value of a sample whose channels were
// never set. The change takes no undo step and calls no callback.
void OrvantaApp::setCompHiddenChannels(const std::string& id, std::vector<int64_t> channels) {
    LoadedFile* file = mutableFile(id);
    if (!file) return;
    std::sort(channels.begin(), channels.end());
    file->compHiddenChans = std::move(channels);
    wsDirty_ = true;
}

std::vector<std::pair<std::string, std::vector<fs::path>>> OrvantaApp::duplicateFileNames() const {
    std::vector<std::pair<std::string, std::vector<fs::path>>> byName;
    std::map<std::string, size_t> at;
    for (const LoadedFile* file : loadedFilesInOrder()) {
        // The map holds each name's index in byName, which keeps the names in order of first
        // appearance. For samples a, b, a it maps a to 0 and b to 1, and the third sample adds its
        // path to entry 0.
        auto [it, fresh] = at.emplace(file->name, byName.size());
        if (fresh) byName.push_back({file->name, {}});
        byName[it->second].second.push_back(file->path);
    }
    // Erasing shifts the entries, so the indices in the map are void from here on.
    std::erase_if(byName, [](const auto& entry) { return entry.second.size() < 2; });
    return byName;
}

// ---- data versions and the registry ---------------------------------------------------------

int64_t OrvantaApp::nextDataVersion(const std::string& id) {
    // An id not seen before starts at 0. With a recorded highest of 5 and a live record at 3 the
    // result is 6; with no record and a live 3 it is 4.
    int64_t& highest = highestDataVer_[id];
    if (const LoadedFile* file = loadedFile(id)) highest = std::max(highest, file->dataVer);
    return ++highest;
}

void OrvantaApp::putIntoRegistry(const LoadedFile& file) {
    // Keeps the forced channels the sample was registered with.
    services_.fcsStore->registerFile(file.id, file.path, file.spill);
}

void OrvantaApp::queueReload(const std::string& id, int64_t version) {
    // The task captures the store, id and version by value and not the model, so it never reads
    // model state from another thread.
    reloads_->async(base::DispatchQueue::global(), [store = services_.fcsStore, id, version] {
        store->populate(id, version, std::nullopt);
    });
    if (base::waitForWorkers()) reloads_->wait();
}

void OrvantaApp::waitForBackgroundWork() { reloads_->wait(); }

// ---- naming and sorting -----------------------------------------------------------------------

std::string OrvantaApp::workspaceDisplayName() {
    if (explicitWorkspaceName_) return *explicitWorkspaceName_;
    // The number is drawn only when a name is first needed and then kept, so repeated calls agree.
    // Two unnamed models asked in turn become "Workspace 1" and "Workspace 2"; a model that
    // adopted a name earlier uses up no number.
    explicitWorkspaceName_ = defaultWorkspaceName + " " + std::to_string(nextWorkspaceNumber);
    ++nextWorkspaceNumber;
    return *explicitWorkspaceName_;
}

void OrvantaApp::adoptWorkspaceName(std::string_view name) {
    const std::string repaired = base::repairUtf8(name);
    // The trimmed view points into the repaired string, which must stay alive until the copy
    // below. A name of white space alone leaves the present name in place.
    const std::string_view trimmed = TextScalars::trimWhiteSpace(repaired);
    if (!trimmed.empty()) explicitWorkspaceName_ = std::string(trimmed);
}

std::string OrvantaApp::workspaceFileBaseName() const {
    if (!lastWorkspaceURL_) return "flow_layout";
    const std::string stem = lastWorkspaceURL_->stem().string();
    return stem.empty() ? "flow_layout" : stem;
}

std::string OrvantaApp::suggestedSaveName() const {
    if (lastWorkspaceURL_) return workspaceFileBaseName();
    if (!order_.empty()) {
        if (const LoadedFile* first = loadedFile(order_.front())) {
            // For /data/exp7/a.fcs this gives "exp7". A file directly under the root has a parent
            // without a name, which leads to the default.
            const std::string folder = first->path.parent_path().filename().string();
            return folder.empty() ? "flow_layout" : folder;
        }
    }
    return "flow_layout";
}

std::vector<const OrvantaApp::LoadedFile*> OrvantaApp::loadedFilesInOrder() const {
    std::vector<const LoadedFile*> list;
    list.reserve(order_.size());
    // The sequence comes from order_, since files_ is sorted by id text. Ids without a record are
    // skipped, so the list can be shorter than order_.
    for (const std::string& id : order_)
        if (const LoadedFile* file = loadedFile(id)) list.push_back(file);
    return list;
}

void OrvantaApp::setSortOrder(const std::string& key) {
    // Choosing the current key again flips the direction; a new key starts ascending. As "date" is
    // the initial key, a first call with "date" already reverses the list.
    if (key == sortOrder) {
        sortReverse = !sortReverse;
    } else {
        sortOrder = key;
        sortReverse = false;
    }
    call(onGroupsChanged);
}

std::vector<std::string> OrvantaApp::sortedFileIds(const std::vector<std::string>& ids) const {
    // Positions are sorted instead of the ids so that each name is looked up once and not at every
    // comparison.
    std::vector<size_t> positions(ids.size());
    std::iota(positions.begin(), positions.end(), size_t{0});
    if (sortOrder == "name") {
        std::vector<std::string> names;
        names.reserve(ids.size());
        for (const std::string& id : ids) {
            const LoadedFile* file = loadedFile(id);
            names.push_back(file ? file->name : std::string());
        }
        std::stable_sort(positions.begin(), positions.end(),
                         [&](size_t a, size_t b) { return base::collateCompare(names[a], names[b]) < 0; });
    } else {
        // Any key other than "name" sorts by modification date. Ids that are not loaded stay in
        // the result, with an empty name or the epoch as their date.
        auto dateOf = [&](size_t i) {
            const LoadedFile* file = loadedFile(ids[i]);
            return file ? file->lastModified : Date{};
        };
        std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) { return dateOf(a) < dateOf(b); });
    }
    std::vector<std::string> sorted;
    sorted.reserve(ids.size());
    for (size_t p : positions) sorted.push_back(ids[p]);
    // Reversing after the stable sort also turns ties round: two samples of equal date given as a,
    // b come out as b, a.
    if (sortReverse) std::reverse(sorted.begin(), sorted.end());
    return sorted;
}

// ---- undo --------------------------------------------------------------------------------------

OrvantaApp::FileOpSnapshot OrvantaApp::captureFileOpSnapshot() const {
    // The values follow the field order of FileOpSnapshot. The linear axis parameters, the layout
    // document and the workspace name are not part of the step, so undo leaves them as they are.
    return {files_, order_, groups_, activeGroup_, axisTrans_, biexParams_, logParams_};
}

OrvantaApp::GateSnapshot OrvantaApp::captureGateSnapshot() const {
    GateSnapshot snapshot;
    for (const std::string& id : order_)
        if (const LoadedFile* file = loadedFile(id)) snapshot.insert_or_assign(id, SampleGates{file->gates, file->gateOrder});
    return snapshot;
}

void OrvantaApp::pushFileOpSnapshot() {
    // Call this before the change it protects: the snapshot taken here is the state that undo
    // returns to.
    wsDirty_ = true;
    undoLedger_.pushFileOp(captureFileOpSnapshot());
}

void OrvantaApp::pushGateSnapshot() {
    wsDirty_ = true;
    undoLedger_.pushGate(captureGateSnapshot());
}

void OrvantaApp::applyFileOpSnapshot(const FileOpSnapshot& snapshot) {
    std::map<std::string, LoadedFile> files = snapshot.files;
    // A record brought back may carry an older matrix than the registry now
    // holds for its id: register it again under a version never used, so
    // that no version of the event cache is ever filled from two matrices.
    for (auto& [id, file] : files) {
        const LoadedFile* live = loadedFile(id);
        // A record whose version and matrix both match the live one needs no new registration.
        // Otherwise, say with a live version 4 and a snapshot version 2, it gets at least 5. This
        // must run before files_ is replaced, because nextDataVersion reads the live record.
        if (live && live->dataVer == file.dataVer && live->spill == file.spill) continue;
        file.dataVer = nextDataVersion(id);
        putIntoRegistry(file);
    }
    files_ = std::move(files);
    order_ = snapshot.order;
    groups_ = snapshot.groups;
    activeGroup_ = snapshot.activeGroup;
    axisTrans_ = snapshot.axisTrans;
    biexParams_ = snapshot.biexParams;
    logParams_ = snapshot.logParams;
}

void OrvantaApp::applyGateSnapshot(const GateSnapshot& snapshot) {
    for (const auto& [id, entry] : snapshot) {
        LoadedFile* file = mutableFile(id);
        // Samples removed since the step are passed over, and samples added since are not in the
        // snapshot, so they keep their gates.
        if (!file || !entry.gates || !entry.gateOrder) continue;
        file->gates = entry.gates;
        file->gateOrder = entry.gateOrder;
    }
}

bool OrvantaApp::undo() {
    const std::optional<WsUndoKind> kind = undoLedger_.nextUndoKind();
    if (!kind) return false;
    if (*kind == WsUndoKind::fileOp) return stepFileOpHistory(&UndoLedger::undoFileOp);
    return stepGateHistory(&UndoLedger::undoGate);
}

bool OrvantaApp::redo() {
    const std::optional<WsUndoKind> kind = undoLedger_.nextRedoKind();
    if (!kind) return false;
    if (*kind == WsUndoKind::fileOp) return stepFileOpHistory(&UndoLedger::redoFileOp);
    return stepGateHistory(&UndoLedger::redoGate);
}

bool OrvantaApp::stepGateHistory(GateHistoryStep step) {
    // The ledger gets a function that captures the present state, which must happen before the
    // snapshot is applied; afterwards the state to return to would be lost.
    std::optional<GateSnapshot> snapshot = (undoLedger_.*step)([this] { return captureGateSnapshot(); });
    if (!snapshot) return false;
    applyGateSnapshot(*snapshot);
    wsDirty_ = true;
    call(onFilesChanged);
    call(onLayoutChanged);
    call(onRefreshAllPlotWindows);
    return true;
}

void OrvantaApp::restoreFileOpState(const FileOpSnapshot& snapshot, bool dirty) {
    std::set<std::string> before;
    for (const auto& [id, file] : files_) before.insert(id);
    applyFileOpSnapshot(snapshot);
    // Set before the callbacks so that a host reading wsDirty() while it redraws sees the final
    // value.
    wsDirty_ = dirty;
    call(onFilesChanged);
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
    // What remains are the samples that the restore took away: with f1 and f2 before and f1 and f3
    // after, only f2 has its plot data evicted.
    std::erase_if(before, [this](const std::string& id) { return files_.contains(id); });
    evictPlotData(before);
    call(onLayoutChanged);
}

bool OrvantaApp::stepFileOpHistory(FileOpHistoryStep step) {
    std::optional<FileOpSnapshot> snapshot = (undoLedger_.*step)([this] { return captureFileOpSnapshot(); });
    if (!snapshot) return false;
    restoreFileOpState(*snapshot, true);
    return true;
}

OrvantaApp::DebugWorkspaceState OrvantaApp::captureDebugState() const { return {captureFileOpSnapshot(), wsDirty_}; }

// Unlike undo and redo, this brings back the captured unsaved flag and does not move the undo
// ledger.
void OrvantaApp::restoreDebugState(const DebugWorkspaceState& state) { restoreFileOpState(state.snap, state.wsDirty); }
