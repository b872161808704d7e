#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"

namespace {

using LedgerGateStep = std::optional<GateModelOps::GateSnapshot> (WsUndoLedgerWin::*)(
    const std::function<GateModelOps::GateSnapshot()>&);
using LedgerFileOpStep =
    std::optional<FileOpSnapshotWin> (WsUndoLedgerWin::*)(const std::function<FileOpSnapshotWin()>&);

// The ledger captures the present state before it moves anything, and the
// captures read only the document's samples and gates, so the step can work
// on the ledger in place.
bool gateStep(LedgerGateStep step) {
    std::optional<GateModelOps::GateSnapshot> entry = ((*gWsUndoLedger).*step)(captureGateSnapshotWin);
    if (!entry) return false;
    std::vector<std::string> samples;
    for (const auto& named : *entry) samples.push_back(named.first);
    if (gFlowWs->has_value()) {
        std::map<std::string, FileWs>& files = (*gFlowWs)->files;
        for (auto& [sample, gates] : *entry) {
            // A sample removed since the step was recorded keeps nothing of it.
            const auto it = files.find(sample);
            if (it == files.end()) continue;
            it->second.gates = std::move(gates.gates);
            it->second.gateOrder = std::move(gates.gateOrder);
        }
    }
    gWsDirty = true;
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    // Removed samples included: an overlay may still show one.
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
    return true;
}

bool fileOpStep(LedgerFileOpStep step) {
    std::optional<FileOpSnapshotWin> entry = ((*gWsUndoLedger).*step)(captureFileOpSnapshotWin);
    if (!entry) return false;
    restoreFileOpSnapshotWin(std::move(*entry));
    gWsDirty = true;
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    rebuildLayoutTilesFromDoc(true);
    buildChrome(false);
    return true;
}

}  // namespace

FileOpSnapshotWin captureFileOpSnapshotWin() {
    FileOpSnapshotWin s;
    s.flowWs = gFlowWs;
    s.registeredSamples = gRegisteredSamples;
    s.sampleNames = gSampleNames;
    s.filePaths = gFilePaths;
    s.fileDataVer = gFileDataVer;
    s.fileFingerprint = gFileFingerprint;
    s.fileOrigSpill = gFileOrigSpill;
    s.fileFolders = gFileFolders;
    s.sampleCounts = gSampleCounts;
    s.sampleDates = gSampleDates;
    s.groups = gGroups;
    s.groupNames = gGroupNames;
    s.activeGroup = gActiveGroup;
    return s;
}

void restoreFileOpSnapshotWin(FileOpSnapshotWin snapshot) {
    gFlowWs = std::move(snapshot.flowWs);
    gRegisteredSamples = std::move(snapshot.registeredSamples);
    gSampleNames = std::move(snapshot.sampleNames);
    gFilePaths = std::move(snapshot.filePaths);
    gFileDataVer = std::move(snapshot.fileDataVer);
    gFileFingerprint = std::move(snapshot.fileFingerprint);
    gFileOrigSpill = std::move(snapshot.fileOrigSpill);
    gFileFolders = std::move(snapshot.fileFolders);
    gSampleCounts = std::move(snapshot.sampleCounts);
    gSampleDates = std::move(snapshot.sampleDates);
    gGroups = std::move(snapshot.groups);
    gGroupNames = std::move(snapshot.groupNames);
    gActiveGroup = snapshot.activeGroup;
}

GateModelOps::GateSnapshot captureGateSnapshotWin() {
    GateModelOps::GateSnapshot snapshot;
    if (gFlowWs->has_value()) {
        for (const auto& [sample, file] : (*gFlowWs)->files) {
            FileWs gates;
            gates.gates = file.gates;
            gates.gateOrder = file.gateOrder;
            snapshot.emplace(sample, std::move(gates));
        }
    }
    // A sample without an analysis entry has no gates yet; recording that
    // lets undo take back the first gate drawn on it.
    for (const std::string& sample : *gSampleNames) snapshot.try_emplace(sample);
    return snapshot;
}

void pushFileOpSnapshotWin() {
    gWsDirty = true;
    gWsUndoLedger->pushFileOp(captureFileOpSnapshotWin());
    // Any other file operation ends a run of axis edits. The depth alone
    // cannot tell: an undo followed by a new step, or a step pushed while the
    // ledger is full, leaves the count where the run left it.
    gAxisParamSessionKeyWin = std::nullopt;
    gAxisParamSessionDepthWin = -1;
}

void beginAxisParamSnapshotWin(const std::string& key) {
    if (!gWsUndoLedger->needsFileOpSnapshot(key, gAxisParamSessionKeyWin, gAxisParamSessionDepthWin)) return;
    pushFileOpSnapshotWin();
    gAxisParamSessionKeyWin = key;
    gAxisParamSessionDepthWin = gWsUndoLedger->fileUndoCount();
}

bool undoWorkspaceWin() {
    const std::optional<WsUndoKind> kind = gWsUndoLedger->nextUndoKind();
    if (!kind) return false;
    return *kind == WsUndoKind::fileOp ? undoFileOpStepWin() : undoGateStepWin();
}

bool redoWorkspaceWin() {
    const std::optional<WsUndoKind> kind = gWsUndoLedger->nextRedoKind();
    if (!kind) return false;
    return *kind == WsUndoKind::fileOp ? redoFileOpStepWin() : redoGateStepWin();
}

bool undoGateStepWin() { return gateStep(&WsUndoLedgerWin::undoGate); }
bool redoGateStepWin() { return gateStep(&WsUndoLedgerWin::redoGate); }
bool undoFileOpStepWin() { return fileOpStep(&WsUndoLedgerWin::undoFileOp); }
bool redoFileOpStepWin() { return fileOpStep(&WsUndoLedgerWin::redoFileOp); }
