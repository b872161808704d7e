#include "OrvantaWinApp/scenarios/ScenarioLookups.h"

#include "OrvantaWinApp/scenarios/ScenarioShell.h"

std::optional<size_t> indexOfFirstLayoutWithItems(const std::vector<Layout>& layouts) {
    for (size_t i = 0; i < layouts.size(); ++i)
        if (!layouts[i].itemsList().empty()) return i;
    return std::nullopt;
}

const GraphPanelState* findGraphPanelOfFile(const std::string& sample) {
    for (const GraphPanelState& panel : gGraphPanels.get())
        if (panel.fileId == sample) return &panel;
    return nullptr;
}

bool hasStatsRowLabelled(const std::string& label) {
    for (const StatsRow& row : gStatsRows.get())
        if (row.label == label) return true;
    return false;
}

std::optional<LineSpacingPanelState> findLineSpacingPanelLike(const LineSpacingPanelState& panel) {
    for (const LineSpacingPanelState& open : gLineSpacingPanels.get())
        if (open.id == panel.id) return open;
    return std::nullopt;
}

const PlacedTile* findCompositedLayoutChromeTile(const std::vector<PlacedTile>& tiles) {
    for (size_t i = 1; i < tiles.size(); ++i) {
        const PlacedTile& tile = tiles[i];
        if (tile.w == gSwapW && tile.h == gSwapH && tile.x == static_cast<int64_t>(gChrome->deskX)) return &tile;
    }
    return nullptr;
}

const GateObj* findRootGate(const std::map<std::string, GateObj>& gates) {
    return findFirstChildGate(gates, nullptr);
}

const GateObj* findFirstChildGate(const std::map<std::string, GateObj>& gates, const GateObj* parent) {
    const std::optional<std::string> parentId = parent ? std::optional(parent->id) : std::nullopt;
    for (const auto& [id, gate] : gates)
        if (gate.parentId == parentId) return &gate;
    return nullptr;
}

bool hasRootGateNamed(const std::map<std::string, GateObj>& gates, const std::string& name) {
    for (const auto& [id, gate] : gates)
        if (!gate.parentId && gate.name == std::optional<std::string>(name)) return true;
    return false;
}

const GateObj* findOtherGateNamed(const std::map<std::string, GateObj>& gates, const std::string& name,
                                  const std::string& id) {
    for (const auto& [gateId, gate] : gates)
        if (gateId != id && gate.name == std::optional<std::string>(name)) return &gate;
    return nullptr;
}

std::optional<std::string> firstGateIdWithParentWin(const std::vector<std::string>& order,
                                                    const std::map<std::string, GateObj>& gates,
                                                    const std::string& parentId) {
    for (const std::string& id : order) {
        const auto gate = gates.find(id);
        if (gate != gates.end() && gate->second.parentId == parentId) return id;
    }
    return std::nullopt;
}

bool anySampleHasGateWin(const std::map<std::string, FileWs>& files, const std::string& gateId) {
    for (const auto& [sample, file] : files)
        if (file.gates.count(gateId) > 0) return true;
    return false;
}

std::vector<GateObj> linkedGatesAcrossFilesWin(const std::vector<std::string>& samples, const GateObj& linkTemplate) {
    std::vector<GateObj> found;
    for (const std::string& sample : samples)
        if (const GateObj* gate = findGateWithSameLink(sample, linkTemplate.linkId)) found.push_back(*gate);
    return found;
}

const LayoutTile* findLayoutTileById(const std::string& id) {
    for (const LayoutTile& tile : gLayoutTiles.get())
        if (tile.id == std::optional<std::string>(id)) return &tile;
    return nullptr;
}

std::optional<AxisGearPanelState> findAxisGearPanelOf(const GraphPanelState& panel, bool isX) {
    for (const AxisGearPanelState& gear : gAxisGearPanels.get())
        if (gear.panelId == panel.id && gear.isX == isX) return gear;
    return std::nullopt;
}

const ObjectFinder::Group* findObjectFinderGroupOfSize(const std::vector<ObjectFinder::Group>& groups, size_t n) {
    for (const ObjectFinder::Group& group : groups)
        if (group.ids.size() == n) return &group;
    return nullptr;
}
