#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"

#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"

namespace {

FileWs* sampleGates(const std::string& sample) {
    std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs) return nullptr;
    const auto file = flowWs->files.find(sample);
    return file == flowWs->files.end() ? nullptr : &file->second;
}

GateObj* findGate(const std::string& sample, const std::string& gateId) {
    FileWs* file = sampleGates(sample);
    if (!file) return nullptr;
    const auto gate = file->gates.find(gateId);
    return gate == file->gates.end() ? nullptr : &gate->second;
}

// The gate tree, then per changed sample the panels that show it and its
// layout plots.
void refreshChangedSamples(const std::set<std::string>& changed) {
    rebuildGateTree();
    for (const std::string& sample : changed) {
        // Ids first: a rebuild must not run on a reference into the list.
        std::vector<int64_t> ids;
        for (const GraphPanelState& panel : *gGraphPanels)
            if (panel.fileId == sample) ids.push_back(panel.id);
        for (const int64_t id : ids) refreshGraphPanelPlotWin(id);
        refreshLayoutItemsForFile(sample);
    }
}

// The number after base + "-" that a group's forks of base carry: "A-12"
// gives 12; "A-x", "B-3" and numbers too large to count give nothing.
std::optional<int64_t> forkNumber(const std::string& name, const std::string& base) {
    const std::string prefix = base + "-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const size_t dash = name.rfind('-');
    const char* first = name.data() + dash + 1;
    const char* last = name.data() + name.size();
    if (first == last) return std::nullopt;
    for (const char* c = first; c != last; ++c)
        if (*c < '0' || *c > '9') return std::nullopt;
    int64_t n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    if (error != std::errc() || end != last) return std::nullopt;
    return n;
}

// The highest fork number of base among the group's gates in the sample and
// in the group's samples; 0 when there is none.
int64_t highestForkNumber(const std::string& sample, const std::string& base, int64_t group) {
    std::vector<std::string> samples = {sample};
    const std::vector<std::string>& members = (*gGroups)[static_cast<size_t>(group - 1)].fileNames;
    samples.insert(samples.end(), members.begin(), members.end());
    int64_t highest = 0;
    for (const std::string& name : samples) {
        const FileWs* file = sampleGates(name);
        if (!file) continue;
        for (const auto& [id, gate] : file->gates) {
            if (gate.groupId != group || !gate.name) continue;
            if (const std::optional<int64_t> n = forkNumber(*gate.name, base); n && *n > highest) highest = *n;
        }
    }
    return highest;
}

// The shared gate keeps its press geometry; a copy of its subtree with the
// edited geometry becomes the group's own gate in the sample and in the
// group's other samples. Returns the copy's id, or nothing when no id could
// be drawn.
std::optional<std::string> forkGateForGroup(const std::string& sample, const std::string& gateId,
                                            const GateGeom& pressGeom, int64_t group) {
    FileWs& file = *sampleGates(sample);
    const GateObj gate = file.gates.at(gateId);
    const std::string base = gate.name.value_or(gate.id);
    const int64_t highest = highestForkNumber(sample, base, group);

    const GateModelOps::IdGenerator ids = [] { return nextGateIdWin(); };
    const std::string copyId =
        GateModelOps::duplicateSubtree(file.gates, file.gateOrder, gateId, gate.parentId, group, ids);
    if (copyId == gateId) return std::nullopt;
    GateObj& copy = file.gates.at(copyId);
    // A counter at the top of its range cannot go on; the copy then takes
    // that number again rather than wrap to a negative one.
    const int64_t number = highest < std::numeric_limits<int64_t>::max() ? highest + 1 : highest;
    copy.name = base + "-" + std::to_string(number);
    copy.color = GateModelOps::newGateColor();
    file.gates.at(gateId).geom = pressGeom;

    std::set<std::string> changed = {sample};
    std::vector<std::string> leftOut;
    const std::vector<std::string> members = (*gGroups)[static_cast<size_t>(group - 1)].fileNames;
    for (const std::string& member : members) {
        if (member == sample || !sampleGates(member)) continue;
        if (copyGateIntoSampleWin(sample, copyId, member, GateModelOps::GroupOverride::set(group), true))
            changed.insert(member);
        else
            leftOut.push_back(member);
    }
    reportGatesLeftOutWin(leftOut);
    // Every sample that received the fork shows it from now on, so the
    // layout plots of each are rebuilt, not only the edited sample's.
    refreshAfterGateChangeWin(changed);
    return copyId;
}

// Writes the field into the gate and its non-unique linked copies in every
// loaded sample, then refreshes the samples that changed.
template <class Write>
void commitLinkedFieldWin(const std::string& sample, const std::string& gateId, Write write) {
    GateObj* gate = findGate(sample, gateId);
    if (!gate) return;
    const GateObj before = *gate;
    write(*gate);
    std::set<std::string> changed = {sample};
    if (before.linkId && !before.unique) {
        for (const std::string& other : *gSampleNames) {
            FileWs* file = sampleGates(other);
            if (!file) continue;
            bool wrote = false;
            for (const std::string& id : file->gateOrder) {
                const auto g = file->gates.find(id);
                if (g == file->gates.end() || g->second.linkId != before.linkId || g->second.unique) continue;
                write(g->second);
                wrote = true;
            }
            if (wrote) changed.insert(other);
        }
    }
    refreshChangedSamples(changed);
}

}  // namespace

std::string commitGateDragWin(const std::string& sample, const std::string& gateId, const GateGeom& pressGeom,
                              std::optional<int64_t> groupRef) {
    normalizeGateBoundsWin(sample, gateId);
    const GateObj* gate = findGate(sample, gateId);
    if (!gate) return gateId;
    const bool fork = groupRef && !gate->groupId && *groupRef >= 1 &&
                      *groupRef <= static_cast<int64_t>(gGroups->size());
    if (fork) {
        if (std::optional<std::string> copyId = forkGateForGroup(sample, gateId, pressGeom, *groupRef))
            return *copyId;
    }
    propagateGateEditWin(sample, gateId);
    return gateId;
}

void commitGateRenameWin(const std::string& sample, const std::string& gateId, const std::string& name) {
    commitLinkedFieldWin(sample, gateId, [&](GateObj& g) { g.name = name; });
}

void commitGateColorWin(const std::string& sample, const std::string& gateId, const std::string& color) {
    commitLinkedFieldWin(sample, gateId, [&](GateObj& g) { g.color = color; });
}

void normalizeGateBoundsWin(const std::string& sample, const std::string& gateId) {
    FileWs* file = sampleGates(sample);
    if (!file) return;
    GateModelOps::normalizeBounds(file->gates, gateId);
}

std::set<std::string> propagateGateGeometryWin(const std::string& sample, const GateObj& gate) {
    std::set<std::string> changed = {sample};
    if (gate.unique || !gate.linkId) return changed;
    for (const std::string& other : *gSampleNames) {
        FileWs* file = sampleGates(other);
        if (!file) continue;
        bool wrote = false;
        for (const std::string& id : file->gateOrder) {
            if (other == sample && id == gate.id) continue;
            const auto g = file->gates.find(id);
            if (g == file->gates.end() || g->second.linkId != gate.linkId || g->second.unique) continue;
            if (g->second.geom == gate.geom) continue;
            g->second.geom = gate.geom;
            wrote = true;
        }
        if (wrote) changed.insert(other);
    }
    return changed;
}

std::set<std::string> propagateGateEditWin(const std::string& sample, const std::string& gateId) {
    const GateObj* found = findGate(sample, gateId);
    if (!found) return {};
    const GateObj gate = *found;
    std::set<std::string> changed;
    if (gate.quadId) {
        // Every quarter or half follows, so the linked sets stay whole.
        const std::vector<std::string> order = sampleGates(sample)->gateOrder;
        for (const std::string& id : order) {
            const GateObj* member = findGate(sample, id);
            if (!member || member->quadId != gate.quadId) continue;
            const GateObj copy = *member;
            changed.merge(propagateGateGeometryWin(sample, copy));
        }
    } else {
        changed = propagateGateGeometryWin(sample, gate);
    }
    refreshChangedSamples(changed);
    return changed;
}

bool copyGateIntoSampleWin(const std::string& sourceSample, const std::string& gateId,
                           const std::string& targetSample, const GateModelOps::GroupOverride& group,
                           bool clearUnique) {
    if (!sampleGates(sourceSample)) return true;
    return copyGateToSampleByPathWin(sourceSample, gateId, targetSample, group, clearUnique);
}
