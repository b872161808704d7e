/*
 * Re-parents or copies a gate inside a sample's FileWs by editing its gate map and its gateOrder
 * list. Both entry points check the drop first, then take the undo snapshot, then edit, then
 * refresh; a snapshot taken after the edit would record the new state. A move also visits the
 * linked samples before the one refresh that covers them all, while a copy touches its own sample
 * only.
 */
#include "OrvantaWinApp/graphpanels/GateMoves.h"

#include <algorithm>
#include <vector>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/gating/GateModelOps.h"

namespace {

// Points into the live workspace, so edits through it take effect at once; null without a
// workspace or for an unknown sample.
FileWs* sampleGates(const std::string& sample) {
    std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return nullptr;
    const auto file = flowWs->files.find(sample);
    return file == flowWs->files.end() ? nullptr : &file->second;
}

// Whether the gate may hang below newParent: the parent exists, is not the
// gate and does not lie below it.
bool acceptsParent(const FileWs& file, const std::string& gateId, const std::optional<std::string>& newParent) {
    if (!newParent) return true;
    if (!file.gates.contains(*newParent) || *newParent == gateId) return false;
    return !GateModelOps::hasAncestor(gateId, *newParent, file.gates);
}

// The gate hangs below parent and is listed last.
void reparent(FileWs& file, const std::string& gateId, const std::optional<std::string>& parent) {
    // The gate must exist, since at() throws otherwise. Descendants name their parent by id, so
    // they follow without being edited, and they keep their own places in gateOrder.
    file.gates.at(gateId).parentId = parent;
    std::erase(file.gateOrder, gateId);
    file.gateOrder.push_back(gateId);
}

}  // namespace

bool moveGateUnderRowWin(const std::string& sample, const std::string& gateId,
                         const std::optional<std::string>& newParent) {
    FileWs* file = sampleGates(sample);
    if (!file) return false;
    const auto gate = file->gates.find(gateId);
    if (gate == file->gates.end() || !acceptsParent(*file, gateId, newParent)) return false;
    if (gate->second.parentId == newParent) return false;
    const GateObj before = gate->second;

    pushGateUndoSnapshotWin();
    reparent(*file, gateId, newParent);
    std::set<std::string> changed = propagateGateMoveWin(sample, gateId, before, newParent);
    // The linked samples' populations changed as well, so their layout
    // plots are rebuilt with the sample's.
    changed.insert(sample);
    refreshAfterGateChangeWin(changed);
    return true;
}

std::set<std::string> propagateGateMoveWin(const std::string& sample, const std::string& /*gateId*/,
                                           const GateObj& before, const std::optional<std::string>& newParent) {
    std::set<std::string> changed;
    if (before.unique || !before.linkId) return changed;
    for (const std::string& other : *gSampleNames) {
        if (other == sample) continue;
        FileWs* file = sampleGates(other);
        if (!file) continue;
        // Searching gateOrder makes "first" mean the listed order, not the map's order by id.
        const auto linked = std::find_if(file->gateOrder.begin(), file->gateOrder.end(), [&](const std::string& id) {
            const auto g = file->gates.find(id);
            return g != file->gates.end() && g->second.linkId == before.linkId && !g->second.unique;
        });
        if (linked == file->gateOrder.end()) continue;
        // Copied because reparent erases from the very list this iterator points into.
        const std::string linkedId = *linked;
        std::optional<std::string> parent;
        if (newParent) {
            parent = populationNamePathWin(newParent, sample, other);
            if (!parent) continue;
            // The same name path does not rule out a loop here, because the other sample's tree
            // may be nested differently.
            if (*parent == linkedId || GateModelOps::hasAncestor(linkedId, *parent, file->gates)) continue;
        }
        if (file->gates.at(linkedId).parentId == parent) continue;
        reparent(*file, linkedId, parent);
        changed.insert(other);
    }
    return changed;
}

// The id returned is the one passed in, both after a copy and after a refusal, so it does not tell
// the caller which happened.
std::string copyGateUnderRowWin(const std::string& sample, const std::string& gateId,
                                const std::optional<std::string>& newParent) {
    FileWs* file = sampleGates(sample);
    if (!file || !file->gates.contains(gateId) || !acceptsParent(*file, gateId, newParent)) return gateId;

    pushGateUndoSnapshotWin();
    const GateModelOps::IdGenerator ids = [] { return nextGateIdWin(); };
    GateModelOps::copySubtree(file->gates, file->gateOrder, gateId, file->gates, file->gateOrder, newParent,
                              GateModelOps::GroupOverride::keep(), false, ids);
    refreshAfterGateChangeWin({sample});
    return gateId;
}
