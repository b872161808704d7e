#pragma once
// Look-ups over the document's panels, layouts and object groups that several
// scenarios ask the same way: the first entry that fits, or nothing.
// Current document, UI thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/ObjectFinder.h"
#include "VeziDova/model/Layout.h"
#include "renderer/TileSubmission.h"

// The position of the first layout that holds a plot item.
std::optional<size_t> indexOfFirstLayoutWithItems(const std::vector<Layout>& layouts);
// The first open graph panel of the sample, or null.
const GraphPanelState* findGraphPanelOfFile(const std::string& sample);
// Whether the statistics table has a row with that label.
bool hasStatsRowLabelled(const std::string& label);
// The open line spacing panel with the given panel's id, as it stands now.
std::optional<LineSpacingPanelState> findLineSpacingPanelLike(const LineSpacingPanelState& panel);
// Among the workspace surface's tiles after the canvas chrome, the embedded
// layout window's frame: the tile at the desk's left edge with the layout
// window's size. Null when it was not composited.
const PlacedTile* findCompositedLayoutChromeTile(const std::vector<PlacedTile>& tiles);
// In a sample's gates (in the order of their ids): the first gate at the top
// of the hierarchy, and the first child of the parent (with no parent, the
// first gate at the top); or null.
const GateObj* findRootGate(const std::map<std::string, GateObj>& gates);
const GateObj* findFirstChildGate(const std::map<std::string, GateObj>& gates, const GateObj* parent);
// Whether a gate at the top of the hierarchy has that name.
bool hasRootGateNamed(const std::map<std::string, GateObj>& gates, const std::string& name);
// The first gate with that name other than the one with the given id.
const GateObj* findOtherGateNamed(const std::map<std::string, GateObj>& gates, const std::string& name,
                                  const std::string& id);
// The first id of the listing order whose gate exists and has that parent.
std::optional<std::string> firstGateIdWithParentWin(const std::vector<std::string>& order,
                                                    const std::map<std::string, GateObj>& gates,
                                                    const std::string& parentId);
// Whether some sample's gates hold that id.
bool anySampleHasGateWin(const std::map<std::string, FileWs>& files, const std::string& gateId);
// For each sample in order, its first gate linked like the template (two
// absent link ids count as equal); samples without one add nothing.
std::vector<GateObj> linkedGatesAcrossFilesWin(const std::vector<std::string>& samples, const GateObj& linkTemplate);
// The layout window's tile of the plot item with that id, or null.
const LayoutTile* findLayoutTileById(const std::string& id);
// The open axis popup of the graph panel for its x axis or its y axis.
std::optional<AxisGearPanelState> findAxisGearPanelOf(const GraphPanelState& panel, bool isX);
// The first group of like objects with exactly n members, or null; it points
// into the list given.
const ObjectFinder::Group* findObjectFinderGroupOfSize(const std::vector<ObjectFinder::Group>& groups, size_t n);
