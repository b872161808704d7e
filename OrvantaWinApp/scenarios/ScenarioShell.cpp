/*
 * Gives scenarios direct access to the shell's shared state: the current workspace's gates, the
 * chrome areas and the gate tree rows. The gate look-ups walk from gFlowWs to the sample's entry
 * to a gate and give null when a step is missing, while the row look-ups combine a predicate with
 * one linear search. Pointers and indices refer to live state, so they hold only until that state
 * is replaced. Clicks and new gates go through the shell's own input and gate routines.
 */
#include "OrvantaWinApp/scenarios/ScenarioShell.h"

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "base/Checked.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"

#include <set>

// The words are tried in order, each against the four extensions, so the earliest matching word
// wins. Lower case serves only the comparison; the word comes back as typed.
std::optional<std::string> resolveBareRiduArg(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string lower = base::toLower(arguments[i]);
        for (const char* ext : {".orv", ".ridu", ".wsp", ".jo"})
            if (lower.ends_with(ext)) return arguments[i];
    }
    return std::nullopt;
}

// The pointer leads into the workspace's own map, so writing through it changes the document.
GateObj* gateObjForSampleWin(const std::string& sample, const std::string& gateId) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return nullptr;
    const auto gate = file->second.gates.find(gateId);
    return gate == file->second.gates.end() ? nullptr : &gate->second;
}

GateObj* findGateWithSameLink(const std::string& sample, const std::optional<std::string>& linkId) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return nullptr;
    for (auto& [id, gate] : file->second.gates)
        if (gate.linkId == linkId) return &gate;
    return nullptr;
}

void putGatesIntoSampleWin(const std::string& sample, const std::vector<GateObj>& gates) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) flow = FlowWorkspace();
    FileWs& file = flow->files[sample];
    for (const GateObj& gate : gates) {
        file.gates[gate.id] = gate;
        file.gateOrder.push_back(gate.id);
    }
}

GateObj plainGateWin(const std::string& id, const std::string& type, const std::string& name, const std::string& linkId,
                     bool unique) {
    return GateObj(id, std::nullopt, 0, 1, type, GateGeom(), std::nullopt, name, linkId, std::nullopt, std::nullopt,
                   unique, std::nullopt, std::nullopt, std::nullopt);
}

bool clickWorkspaceHitWin(const std::string& id) {
    const std::optional<UIHit> hit = findHitById(gChrome->hits, id);
    if (!hit) return false;
    // The point is fixed before the press, so chrome rebuilt by the press handler does not move
    // the release. An area at 10 with width 25 is clicked at 22.
    const int32_t x = truncateToInt32Win(hit->x + hit->w / 2), y = truncateToInt32Win(hit->y + hit->h / 2);
    sendLButtonDownWin(gWsHwnd, x, y);
    sendLButtonUpWin(gWsHwnd, x, y);
    return true;
}

std::vector<GateTreeRow> sampleRowsWin(const std::vector<std::string>& samples) {
    return makeSampleGateTreeRowsWin(samples);
}

std::optional<UIHit> findNewestGroupPillHit(const std::vector<UIHit>& hits) {
    // The index counts from zero, so three groups ask for "group:2"; the signed cast turns an
    // empty list into "group:-1" instead of a huge number.
    return findHitById(hits, "group:" + std::to_string(static_cast<int64_t>(gGroups->size()) - 1));
}

std::optional<std::pair<int32_t, int32_t>> wsChromeHitCentreWin(const std::string& id) {
    const std::optional<UIHit> hit = findHitById(gChrome->hits, id);
    if (!hit) return std::nullopt;
    return std::make_pair(truncateToInt32Win(hit->x + hit->w / 2), truncateToInt32Win(hit->y + hit->h / 2));
}

std::string truncatedTextWin(double v) { return std::to_string(base::clampToInt64(v)); }

std::vector<std::string> registeredSampleNamesWin(const std::vector<std::string>& names) {
    std::vector<std::string> registered;
    for (const std::string& name : names)
        if (gRegisteredSamples->count(name)) registered.push_back(name);
    return registered;
}

// The −1 keeps a missing entry apart from an entry that holds no gates, which gives 0.
int64_t sampleGateCountWin(const std::string& sample) {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return -1;
    const auto file = flow->files.find(sample);
    return file == flow->files.end() ? -1 : static_cast<int64_t>(file->second.gates.size());
}

// Names need not be unique; the map's id order decides, and ids compare as text, so "g10" comes
// before "g2".
GateObj* findGateNamed(const std::string& sample, const std::string& name) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return nullptr;
    for (auto& [id, gate] : file->second.gates)
        if (gate.name == name) return &gate;
    return nullptr;
}

std::optional<int64_t> gatePopulationCountWin(const std::string& sample, const std::string& gateId) {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return std::nullopt;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return std::nullopt;
    const auto counts = gSampleCounts->find(sample);
    // A sample with no recorded count is computed with a total of 200.
    const int64_t total = counts == gSampleCounts->end() ? 200 : counts->second;
    const GateDescTable descriptors = gateDescriptorsForFileWin(file->second.gates, sample, &*flow);
    // Descriptors and memo are made for this call alone, so a gate edited since the last call is
    // counted afresh.
    PopulationMemo memo;
    return populationCountWin(sample, gateId, total, descriptors, memo, 0, true);
}

std::string addRectGateWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan, bool range,
                           double x0, double x1, double y0, double y1, const std::optional<std::string>& parent,
                           const std::optional<std::string>& name, bool scope, bool apply, bool recordUndo) {
    // A y channel passed along with the range flag is dropped here, so a range gate is made on
    // xChan alone.
    const std::optional<int64_t> y = range ? std::nullopt : yChan;
    const std::string id = createRectOrRangeGateWin(sample, xChan, y, x0, x1, y0, y1, parent, name, scope, false,
                                                    std::nullopt, std::nullopt, recordUndo);
    // The link id has to be set before addGateToActiveGroupWin, so that the copies made there can
    // share it.
    if (GateObj* gate = gateObjForSampleWin(sample, id)) gate->linkId = id;
    if (apply) {
        addGateToActiveGroupWin(sample, id);
        // Read after the gate was added, and turned into a set so that each sample is named once.
        // Without the apply switch nothing is refreshed here and the caller has to see to it.
        const std::vector<std::string> members = activeGroupSampleNamesWin();
        refreshAfterGateChangeWin(std::set<std::string>(members.begin(), members.end()));
    }
    return id;
}

std::string optionalTextWin(const std::optional<std::string>& v) {
    if (!v) return "nil";
    std::string out = "Optional(\"";
    // Working byte by byte suits UTF-8, whose multi-byte characters never contain these two ASCII
    // bytes. The text a"b becomes Optional("a\"b").
    for (const char c : *v) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\")";
}

std::string scenarioFloatWin(float v) { return base::formatShortestFloatWithFraction(v); }

// An index describes the rows at the time of the call; a rebuilt tree can put another row there.
std::optional<size_t> gateTreeRowIndexWin(const std::function<bool(const GateTreeRow&)>& accept) {
    const std::vector<GateTreeRow>& rows = gGateTreeRows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (accept(rows[i])) return i;
    return std::nullopt;
}

// The sample name is captured by copy, so the predicate may outlive the argument.
std::function<bool(const GateTreeRow&)> sampleRowPredicateWin(const std::string& sample) {
    return [sample](const GateTreeRow& row) { return row.isSample() && row.fileName() == sample; };
}

std::function<bool(const GateTreeRow&)> gateRowPredicateWin(const std::string& sample, const std::string& gateId) {
    return [sample, gateId](const GateTreeRow& row) {
        // isSample is tested first because std::get throws when the row holds another kind than a
        // gate.
        return !row.isSample() && row.fileName() == sample && std::get<GateTreeRow::Gate>(row.kind).gateId == gateId;
    };
}

std::optional<size_t> indexOfSampleRowWin(const std::string& sample) {
    return gateTreeRowIndexWin(sampleRowPredicateWin(sample));
}

std::optional<size_t> indexOfGateRowWin(const std::string& sample, const std::string& gateId) {
    return gateTreeRowIndexWin(gateRowPredicateWin(sample, gateId));
}

const GateTreeRow* sampleRowForFileWin(const std::string& sample) {
    const std::optional<size_t> index = indexOfSampleRowWin(sample);
    return index ? &gGateTreeRows->at(*index) : nullptr;
}

GateObj* sampleGateWithGroupWin(const std::string& sample, const std::optional<int64_t>& groupId,
                                const std::optional<std::string>& except) {
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto file = flow->files.find(sample);
    if (file == flow->files.end()) return nullptr;
    // The exception is compared with the map key, so a caller can find another gate of the same
    // scope by excluding the one it has.
    for (auto& [id, gate] : file->second.gates)
        if (gate.groupId == groupId && (!except || id != *except)) return &gate;
    return nullptr;
}
