#include "OrvantaWinApp/workspace/GateCreation.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateModelOps.h"

namespace {

// The open outer bounds of a quadrant.
constexpr double kQuadOpen = 1e12;

// The fields every new gate starts with: a fresh colour, no family, not unique.
GateObj newGate(std::string id, const std::optional<std::string>& parentId, int64_t xChan,
                std::optional<int64_t> yChan, std::string type, GateGeom geom, std::optional<std::string> name,
                std::optional<std::string> quadId, std::optional<int64_t> groupId) {
    return GateObj(std::move(id), parentId, xChan, yChan, std::move(type), std::move(geom),
                   GateModelOps::newGateColor(), std::move(name), std::nullopt, std::move(quadId), groupId, false,
                   std::nullopt, std::nullopt, std::nullopt);
}

std::optional<int64_t> activeGroupId() { return activeGroupNumberWin(gActiveGroup); }

// The creators' closing refresh: every sample the new gates went to.
void refreshActiveGroupSamples() {
    const std::vector<std::string> names = activeGroupSampleNamesWin();
    refreshAfterGateChangeWin(std::set<std::string>(names.begin(), names.end()));
}

}  // namespace

void finishGateCreationWin(const std::string& sample, GateObj gate) {
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    FileWs& ws = (*gFlowWs)->files[sample];
    const std::string id = gate.id;
    ws.gates[id] = std::move(gate);
    ws.gateOrder.push_back(id);
}

void addGateToActiveGroupWin(const std::string& sample, const std::string& gateId) {
    std::vector<std::string> leftOut;
    for (const std::string& other : activeGroupSampleNamesWin()) {
        if (other == sample) continue;
        if (!copyGateToSampleByPathWin(sample, gateId, other, GateModelOps::GroupOverride::keep(), false))
            leftOut.push_back(other);
    }
    reportGatesLeftOutWin(leftOut);
}

std::string createRectOrRangeGateWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan,
                                     double xa, double xb, double ya, double yb,
                                     const std::optional<std::string>& parentId,
                                     const std::optional<std::string>& typedName, bool groupScoped, bool propagate,
                                     const std::optional<std::string>& quadId, const std::optional<std::string>& type,
                                     bool recordUndo) {
    if (recordUndo) pushGateUndoSnapshotWin();
    const std::string id = nextGateIdWin();
    GateGeom geom;
    geom.x0 = std::min(xa, xb);
    geom.x1 = std::max(xa, xb);
    if (yChan) {
        geom.y0 = std::min(ya, yb);
        geom.y1 = std::max(ya, yb);
    }
    std::string kind = type ? *type : (yChan ? "rect" : "range");
    finishGateCreationWin(sample, newGate(id, parentId, xChan, yChan, std::move(kind), std::move(geom),
                                          GateModelOps::cleanGateName(typedName, id), quadId,
                                          groupScoped ? activeGroupId() : std::nullopt));
    if (propagate) {
        addGateToActiveGroupWin(sample, id);
        refreshActiveGroupSamples();
    } else {
        rebuildGateTree();
    }
    return id;
}

std::string createEllipseGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double cx, double cy,
                                 double rx, double ry, double angle, const std::optional<std::string>& parentId,
                                 const std::optional<std::string>& typedName) {
    pushGateUndoSnapshotWin();
    const std::string id = nextGateIdWin();
    GateGeom geom;
    geom.cx = cx;
    geom.cy = cy;
    geom.rx = rx;
    geom.ry = ry;
    geom.angle = angle;
    geom.space = "disp";
    finishGateCreationWin(sample, newGate(id, parentId, xChan, yChan, "ellipse", std::move(geom),
                                          GateModelOps::cleanGateName(typedName, id), std::nullopt,
                                          activeGroupId()));
    addGateToActiveGroupWin(sample, id);
    refreshActiveGroupSamples();
    return id;
}

void createQuadrantGateWin(const std::string& sample, int64_t xChan, int64_t yChan, double cx, double cy,
                           const std::optional<std::string>& parentId) {
    struct Quarter {
        const char* name;
        double xa, xb, ya, yb;
    };
    const std::array<Quarter, 4> quarters = {{
        {"Q1", -kQuadOpen, cx, cy, kQuadOpen},   // upper left
        {"Q2", cx, kQuadOpen, cy, kQuadOpen},    // upper right
        {"Q3", cx, kQuadOpen, -kQuadOpen, cy},   // lower right
        {"Q4", -kQuadOpen, cx, -kQuadOpen, cy},  // lower left
    }};
    pushGateUndoSnapshotWin();
    // The family id is drawn before the gate ids.
    const std::string family = nextQuadIdWin();
    std::vector<std::string> ids;
    for (const Quarter& q : quarters) {
        const std::string id = nextGateIdWin();
        GateGeom geom;
        geom.x0 = std::min(q.xa, q.xb);
        geom.x1 = std::max(q.xa, q.xb);
        geom.y0 = std::min(q.ya, q.yb);
        geom.y1 = std::max(q.ya, q.yb);
        finishGateCreationWin(sample, newGate(id, parentId, xChan, yChan, "quad", std::move(geom),
                                              GateModelOps::cleanGateName(std::string(q.name), id), family,
                                              activeGroupId()));
        rebuildGateTree();
        ids.push_back(id);
    }
    for (const std::string& id : ids) addGateToActiveGroupWin(sample, id);
    refreshActiveGroupSamples();
}

void createBisectorGateWin(const std::string& sample, int64_t xChan, double split,
                           const std::optional<std::string>& parentId) {
    std::string channel = "X";
    if (const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(sample))
        if (xChan >= 0 && xChan < static_cast<int64_t>(channels->size()))
            channel = (*channels)[static_cast<size_t>(xChan)].name;
    pushGateUndoSnapshotWin();
    const std::string family = nextQuadIdWin();
    std::vector<std::string> ids;
    for (const auto& [side, suffix] : {std::pair{"lo", " -"}, std::pair{"hi", " +"}}) {
        const std::string id = nextGateIdWin();
        GateGeom geom;
        geom.c = split;
        geom.side = side;
        finishGateCreationWin(sample, newGate(id, parentId, xChan, std::nullopt, "bisector", std::move(geom),
                                              channel + suffix, family, activeGroupId()));
        ids.push_back(id);
    }
    for (const std::string& id : ids) addGateToActiveGroupWin(sample, id);
    refreshActiveGroupSamples();
}

std::optional<int64_t> populationCountWin(const std::string& sample, const std::string& gateId, int64_t eventTotal,
                                          const GateDescTable& gateDescs, PopulationMemo& memo, int64_t eventKey,
                                          bool useDataVersion) {
    const int64_t key = useDataVersion ? payloadDataVersionWin(sample) : eventKey;
    const ColumnSource columns = [sample, key](int64_t channel) { return eventColumnWin(channel, sample, key); };
    const PopulationIndices indices =
        GatesSnapshotSync::populationIndices(gateDescs, gateId, eventTotal, columns, memo, true);
    if (!indices) return std::nullopt;
    return static_cast<int64_t>(indices->size());
}
