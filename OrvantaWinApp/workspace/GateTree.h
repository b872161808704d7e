#pragma once
// The sample list and gate tree of the workspace window, rebuilt in two
// passes: rows without event counts at once on the UI thread, then counted
// rows from a worker that the UI thread takes only while no newer rebuild
// has started. Every operation that changes samples, groups, gates, the sort
// order or compensation calls rebuildGateTree and then buildChrome.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "base/Dispatch.h"
#include "renderer/GateTreeRow.h"

// What the row builder needs of one sample, taken on the UI thread so that
// the worker never reads the document.
struct GateTreeFileSnap {
    std::string name;  // the sample's key, as registered
    int64_t idx = 0;   // its position in gSampleNames
    std::map<std::string, GateObj> gates;
    std::vector<std::string> order;
    int64_t tot = 0;
    std::string date;  // "3/7", empty without a date
    bool collapsed = false;
    bool operator==(const GateTreeFileSnap&) const = default;
};

// A sample's name and its position in gSampleNames.
using GateTreeSampleEntry = std::pair<std::string, int64_t>;
// Data version of each sample, 1 where a sample has none.
using GateTreeDataVersions = std::map<std::string, int64_t>;

// UI thread. Stores the uncounted rows in gGateTreeRows and starts the
// counted pass; leaves buildChrome to the caller. In headless mode it returns
// only once the counted rows have been applied.
void rebuildGateTree();

// The registered samples in gate-tree order: by name (collation order) when
// gSortOrder is "name", else by acquisition date (none counting as 1970);
// ties keep registration order; gSortReverse reverses the whole list.
std::vector<GateTreeSampleEntry> sortedSampleEntriesWin();

// The sample's snapshot, or nothing when activeNames is given and lacks it.
std::optional<GateTreeFileSnap> makeGateTreeFileSnapWin(const std::string& name, int64_t idx,
                                                        const std::optional<std::set<std::string>>& activeNames);

// The colours of a sample row: the active group's alone when activeGroup is
// a valid index, else those of every group holding the sample, else grey.
std::vector<Float4> sampleRowColorsWin(const std::string& name, int64_t activeGroup,
                                       const std::vector<WsGroup>& groups);

// The rows of one sample, its sample row first. With counting, reads event
// columns from the FCS store: worker threads only. parallel lets the
// counting split each gate's events over the workers; the rows are the same
// either way.
std::vector<GateTreeRow> gateTreeRowsForSnapWin(const GateTreeFileSnap& snap, bool counting, int64_t activeGroup,
                                                const std::vector<WsGroup>& groups,
                                                const std::optional<FlowWorkspace>& flowWs,
                                                const GateTreeDataVersions& dataVersions, bool parallel = true);

// Appends, in pre-order with siblings in the snapshot's order, the gate rows
// below parentId (none: the top level) that belong to groupScope (a group
// number, or none for gates without a group).
void appendGateRowsWin(const std::optional<std::string>& parentId, int64_t depth, int64_t parentCount,
                       const GateTreeFileSnap& snap, const std::optional<int64_t>& groupScope, bool counting,
                       const GateDescTable& descriptors, PopulationMemo& memo,
                       const GateTreeDataVersions& dataVersions, std::vector<GateTreeRow>& rows,
                       const std::set<std::string>& parentIds, std::span<const FCSChannel> channels,
                       bool parallel = true);

// The counting descriptors of a sample's gates. Without a flow workspace it
// reads the current document's (UI thread only), else an empty one.
GateDescTable gateDescriptorsForFileWin(const std::map<std::string, GateObj>& gates, const std::string& name,
                                        const FlowWorkspace* flowWs);

// The counted pass: rows of every snapshot, stored in the target document's
// gPendingGateTreeResult and announced to its window with kMsgGateTreeResult.
// With newestGen (the generation of the document's latest rebuild), samples
// not yet counted when a newer rebuild has started are left uncounted: the
// rows would be dropped on arrival, and a slider dragged over an axis popup
// starts a rebuild at every step.
void gateTreeWorkerWin(const std::vector<GateTreeFileSnap>& snaps, int64_t activeGroup,
                       const std::vector<WsGroup>& groups, const std::optional<FlowWorkspace>& flowWs,
                       const GateTreeDataVersions& dataVersions, int64_t gen, const HandOffTarget& target,
                       const std::atomic<int64_t>* newestGen = nullptr);

// The counted pass in headless mode: the rows are applied on the UI thread
// while the starter waits, then the group is left.
void gateTreeWaitWorkerWin(const std::vector<GateTreeFileSnap>& snaps, int64_t activeGroup,
                           const std::vector<WsGroup>& groups, const std::optional<FlowWorkspace>& flowWs,
                           const GateTreeDataVersions& dataVersions, int64_t gen,
                           std::shared_ptr<base::DispatchGroup> group);

// UI thread: takes counted rows of the current generation, rebuilds the
// chrome and invalidates the canvas; rows of an older rebuild are dropped.
void applyGateTreeResultWin(std::vector<GateTreeRow> rows, int64_t gen);

// The workspace window's kMsgGateTreeResult, after the window procedure has
// made its document current: takes the counted rows out of the window's
// document under the lock and applies them. Nothing when they are gone.
void receiveGateTreeResultWin(HWND hwnd);

// The index of the gate tree row whose "gaterow:" area of gChrome holds the
// point (canvas pixels), or nothing.
std::optional<int64_t> gateTreeRowAtPointWin(float x, float y);
