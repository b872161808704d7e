#include "OrvantaWinApp/workspace/GateScope.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/gating/GateModelOps.h"

namespace {

FileWs* fileWsOf(const std::string& sample) {
    if (!gFlowWs->has_value()) return nullptr;
    const auto it = (*gFlowWs)->files.find(sample);
    return it == (*gFlowWs)->files.end() ? nullptr : &it->second;
}

// The ancestors of the gate, root first, down to its parent.
std::vector<GateObj> ancestorsOf(const FileWs& ws, const GateObj& gate) {
    return GateModelOps::ancestorChain(ws.gates, gate.parentId);
}

// Where the label ends in "-" and digits: the position of the "-".
std::optional<size_t> numberSuffixStart(std::string_view label) {
    size_t digits = label.size();
    while (digits > 0 && label[digits - 1] >= '0' && label[digits - 1] <= '9') --digits;
    if (digits == label.size() || digits == 0 || label[digits - 1] != '-') return std::nullopt;
    return digits - 1;
}

// The label without a trailing "-" and digits.
std::string baseName(std::string_view label) {
    const std::optional<size_t> at = numberSuffixStart(label);
    return std::string(at ? label.substr(0, *at) : label);
}

// The number after the trailing "-", when it fits below the largest integer
// (so that one more still does).
std::optional<int64_t> numberSuffix(std::string_view label) {
    const std::optional<size_t> at = numberSuffixStart(label);
    if (!at) return std::nullopt;
    int64_t n = 0;
    const std::string_view digits = label.substr(*at + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n == std::numeric_limits<int64_t>::max())
        return std::nullopt;
    return n;
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + names[i] + "\"";
    }
    return out + "]";
}

void refreshSample(const std::string& sample) { refreshAfterGateChangeWin({sample}); }

void refreshEverySample() { refreshAfterGateChangeWin(std::set<std::string>(gSampleNames->begin(), gSampleNames->end())); }

}  // namespace

void copyGateToGroupScopeWin(const std::string& sourceSample, const std::string& gateId, int64_t groupIndex) {
    FileWs* source = fileWsOf(sourceSample);
    const bool hasGate = source && source->gates.contains(gateId);
    if (!source || !hasGate || groupIndex < -1) {
        dlog("copyGateToGroupScopeWin: early-return guard failed srcFileId=" + sourceSample + " srcPop=" + gateId +
             " targetGroupIdx=" + std::to_string(groupIndex) + " filesHasSrc=" + (source ? "true" : "false") +
             " gatesHasPop=" + (hasGate ? "true" : "false"));
        return;
    }
    if (groupIndex == -1) {
        pushGateUndoSnapshotWin();
        promoteGateToAllSamplesWin(sourceSample, gateId);
        refreshEverySample();
        return;
    }
    const int64_t groupCount = static_cast<int64_t>(gGroups->size());
    if (groupIndex >= groupCount) {
        dlog("copyGateToGroupScopeWin: targetGroupIdx out of range " + std::to_string(groupIndex) + "/" +
             std::to_string(groupCount));
        return;
    }
    pushGateUndoSnapshotWin();
    const int64_t scope = groupIndex + 1;
    std::map<std::string, std::string> links;
    const std::vector<GateObj> ancestors = ancestorsOf(*source, source->gates.at(gateId));

    const std::optional<std::string> parent =
        GateModelOps::ensureChain(source->gates, source->gateOrder, ancestors, scope, links, nextGateIdWin);
    const std::string root =
        GateModelOps::duplicateSubtree(source->gates, source->gateOrder, gateId, parent, scope, nextGateIdWin);

    const WsGroup& group = (*gGroups)[static_cast<size_t>(groupIndex)];
    std::vector<std::string> targets;
    for (const std::string& name : group.fileNames)
        if (name != sourceSample) targets.push_back(name);
    dlog("copyGateToGroupScopeWin: applying srcFileId=" + sourceSample + " newRootId=" + root +
         " targetGroupIdx=" + std::to_string(groupIndex) + " groupName=" + group.name +
         " memberCount=" + std::to_string(group.fileNames.size()) + " targets=" + quotedList(targets));

    std::vector<std::string> leftOut;
    for (const std::string& target : targets) {
        // The chain made in a member is drawn on the member's own channels.
        std::vector<GateObj> chain = ancestors;
        if (!gateFitsSampleWin(sourceSample, *source, root, target, &chain)) {
            leftOut.push_back(target);
            continue;
        }
        // Making the target's entry moves no other entry of the map.
        FileWs& ws = (*gFlowWs)->files[target];
        const std::optional<std::string> targetParent =
            GateModelOps::ensureChain(ws.gates, ws.gateOrder, chain, scope, links, nextGateIdWin);
        copySubtreeOnChannelsWin(sourceSample, *source, root, target, ws, targetParent,
                                 GateModelOps::GroupOverride::set(scope), true);
    }
    reportGatesLeftOutWin(leftOut);
    refreshEverySample();
}

void promoteGateToAllSamplesWin(const std::string& sourceSample, const std::string& gateId) {
    FileWs* source = fileWsOf(sourceSample);
    if (!source || !source->gates.contains(gateId)) return;
    const std::set<std::string> oldLinks =
        GateModelOps::linkIdsInSubtree(source->gates, source->gateOrder, gateId);
    const std::vector<GateObj> ancestors = ancestorsOf(*source, source->gates.at(gateId));
    std::map<std::string, std::string> links;

    const std::optional<std::string> parent =
        GateModelOps::ensureChain(source->gates, source->gateOrder, ancestors, std::nullopt, links, nextGateIdWin);
    const std::string root =
        GateModelOps::duplicateSubtree(source->gates, source->gateOrder, gateId, parent, std::nullopt, nextGateIdWin);
    // No copy could be made: keeping the gate loses nothing.
    if (root == gateId) return;
    GateModelOps::removeSubtree(source->gates, source->gateOrder, gateId);

    std::vector<std::string> leftOut;
    for (const std::string& sample : *gSampleNames) {
        if (sample == sourceSample) continue;
        std::vector<GateObj> chain = ancestors;
        if (!gateFitsSampleWin(sourceSample, *source, root, sample, &chain)) {
            leftOut.push_back(sample);
            continue;
        }
        FileWs& ws = (*gFlowWs)->files[sample];
        const std::optional<std::string> targetParent =
            GateModelOps::ensureChain(ws.gates, ws.gateOrder, chain, std::nullopt, links, nextGateIdWin);
        copySubtreeOnChannelsWin(sourceSample, *source, root, sample, ws, targetParent,
                                 GateModelOps::GroupOverride::set(std::nullopt), true);
    }
    if (!oldLinks.empty()) removeLinkedGatesWin(oldLinks);
    reportGatesLeftOutWin(leftOut);
}

void removeLinkedGatesWin(const std::set<std::string>& linkIds) {
    for (const std::string& sample : *gSampleNames) {
        FileWs* ws = fileWsOf(sample);
        if (!ws) continue;
        std::vector<std::string> stack;
        for (const std::string& id : ws->gateOrder) {
            const auto it = ws->gates.find(id);
            if (it != ws->gates.end() && it->second.linkId && linkIds.contains(*it->second.linkId))
                stack.push_back(id);
        }
        if (stack.empty()) continue;
        std::set<std::string> collected;
        while (!stack.empty()) {
            const std::string id = std::move(stack.back());
            stack.pop_back();
            if (!collected.insert(id).second) continue;
            for (const std::string& child : ws->gateOrder) {
                const auto it = ws->gates.find(child);
                if (it != ws->gates.end() && it->second.parentId == id) stack.push_back(child);
            }
        }
        std::erase_if(ws->gateOrder, [&](const std::string& id) { return collected.contains(id); });
        for (const std::string& id : collected) ws->gates.erase(id);
    }
}

void setGateUniqueWin(const std::string& sample, const std::string& gateId, bool unique) {
    FileWs* ws = fileWsOf(sample);
    if (!ws || !ws->gates.contains(gateId)) return;
    pushGateUndoSnapshotWin();
    GateObj& gate = ws->gates.at(gateId);

    if (unique) {
        const std::string base = baseName(GateModelOps::gateLabel(gate));
        int64_t largest = 0;
        for (const std::string& other : *gSampleNames) {
            const FileWs* otherWs = fileWsOf(other);
            if (!otherWs) continue;
            for (const std::string& id : otherWs->gateOrder) {
                const auto it = otherWs->gates.find(id);
                if (it == otherWs->gates.end() || (other == sample && id == gateId)) continue;
                const GateObj& member = it->second;
                if (member.linkId != gate.linkId || !member.unique || !member.name) continue;
                if (const std::optional<int64_t> n = numberSuffix(*member.name)) largest = std::max(largest, *n);
            }
        }
        gate.name = base + "-" + std::to_string(largest + 1);
        gate.color = GateModelOps::newGateColor();
        gate.unique = true;
        refreshSample(sample);
        return;
    }

    gate.unique = false;
    if (gate.linkId) {
        for (const std::string& other : *gSampleNames) {
            const FileWs* otherWs = fileWsOf(other);
            if (!otherWs) continue;
            for (const std::string& id : otherWs->gateOrder) {
                const auto it = otherWs->gates.find(id);
                if (it == otherWs->gates.end() || (other == sample && id == gateId)) continue;
                const GateObj& partner = it->second;
                if (partner.linkId != gate.linkId || partner.unique) continue;
                gate.geom = partner.geom;
                gate.color = partner.color;
                gate.name = partner.name;
                refreshSample(sample);
                return;
            }
        }
    }
    gate.name = baseName(GateModelOps::gateLabel(gate));
    const std::optional<int64_t> scope = gate.groupId;
    for (const std::string& other : *gSampleNames) {
        if (other == sample) continue;
        const std::optional<std::string> match = populationNamePathWin(gateId, sample, other);
        if (!match) continue;
        const GateModelOps::GateMap& otherGates = (*gFlowWs)->files.at(other).gates;
        const auto found = otherGates.find(*match);
        // A listed id without its gate has no scope to compare.
        if (found == otherGates.end() || found->second.unique || found->second.groupId != scope) continue;
        if (!gateFitsSampleWin(other, (*gFlowWs)->files.at(other), *match, sample)) continue;
        GateModelOps::removeSubtree(ws->gates, ws->gateOrder, gateId);
        copyGateToSampleByPathWin(other, *match, sample, GateModelOps::GroupOverride::keep(), false);
        refreshSample(sample);
        return;
    }
    refreshSample(sample);
}
