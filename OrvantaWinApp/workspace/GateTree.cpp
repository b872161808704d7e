#include "OrvantaWinApp/workspace/GateTree.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <string_view>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Unicode.h"

namespace {

constexpr ColorMath::RGBFraction kGrey{0.5f, 0.5f, 0.5f};

Float4 opaque(ColorMath::RGBFraction c) { return {c.red, c.green, c.blue, 1.0f}; }

Float4 colorOf(std::string_view text) { return opaque(ColorMath::parseHexRGB(text, kGrey)); }

// Month and day without leading zeros, in the user's time zone; the epoch
// itself is what a sample without a recorded date carries, so it shows none.
std::string shortDateLabel(std::chrono::system_clock::time_point date) {
    if (date == std::chrono::system_clock::time_point{}) return {};
    const auto secs = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    static_assert(sizeof(std::time_t) >= sizeof(secs), "64-bit time_t");
    const auto t = static_cast<std::time_t>(secs);
    // The zone may have changed since the last conversion (tests change it).
    tzset();
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday);
}

// A channel's label: its display name without an area suffix in any case.
std::string channelLabel(const FCSChannel& channel) {
    std::string name = channel.name;
    if (name.size() >= 2 && name[name.size() - 2] == '-' && (name.back() == 'A' || name.back() == 'a'))
        name.resize(name.size() - 2);
    return name;
}

bool inChannelList(int64_t index, std::span<const FCSChannel> channels) {
    return index >= 0 && index < static_cast<int64_t>(channels.size());
}

std::string axisLabel(const GateObj& gate, std::span<const FCSChannel> channels) {
    const std::string x = inChannelList(gate.xChan, channels) ? channelLabel(channels[gate.xChan]) : "?";
    if (gate.yChan && inChannelList(*gate.yChan, channels)) return x + "/" + channelLabel(channels[*gate.yChan]);
    return x;
}

// A gate without a group belongs everywhere; one with a group only to that
// group's scope.
bool inScope(const GateObj& gate, const std::optional<int64_t>& groupScope) {
    return !gate.groupId || (groupScope && *gate.groupId == *groupScope);
}

// The odd version asks the store for compensated columns.
int64_t eventKeyVersion(const GateTreeDataVersions& dataVersions, const std::string& name) {
    const auto it = dataVersions.find(name);
    return (it == dataVersions.end() ? 1 : it->second) * 2 + 1;
}

std::vector<FCSChannel> channelsOf(const std::string& name) {
    return NativeFcsStore::shared()->channels(name).value_or(std::vector<FCSChannel>{});
}

// Everything the counted pass reads, captured once and shared by the work
// item's copies.
struct GateTreeJob {
    std::vector<GateTreeFileSnap> snaps;
    int64_t activeGroup = -1;
    std::vector<WsGroup> groups;
    std::optional<FlowWorkspace> flowWs;
    GateTreeDataVersions dataVersions;
    int64_t gen = 0;
};

std::vector<GateTreeRow> countedRows(const std::vector<GateTreeFileSnap>& snaps, int64_t activeGroup,
                                     const std::vector<WsGroup>& groups, const std::optional<FlowWorkspace>& flowWs,
                                     const GateTreeDataVersions& dataVersions,
                                     const std::atomic<int64_t>* newestGen = nullptr, int64_t gen = 0) {
    // Samples are counted side by side; a sample splits its own counting
    // over the workers only where there are fewer samples than workers, as
    // otherwise they are all busy and splitting only adds the cost of staging.
    const bool parallel = snaps.size() < base::workerCount();
    std::vector<std::vector<GateTreeRow>> slots(snaps.size());
    base::concurrentFor(snaps.size(), [&](size_t i) {
        if (newestGen && newestGen->load(std::memory_order_relaxed) != gen) return;
        slots[i] = gateTreeRowsForSnapWin(snaps[i], true, activeGroup, groups, flowWs, dataVersions, parallel);
    });
    std::vector<GateTreeRow> rows;
    for (auto& slot : slots)
        rows.insert(rows.end(), std::make_move_iterator(slot.begin()), std::make_move_iterator(slot.end()));
    return rows;
}

}  // namespace

std::vector<GateTreeSampleEntry> sortedSampleEntriesWin() {
    const std::vector<std::string>& names = gSampleNames;
    std::vector<GateTreeSampleEntry> entries;
    entries.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) entries.emplace_back(names[i], static_cast<int64_t>(i));
    if (gSortOrder.get() == "name") {
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return base::collateCompare(a.first, b.first) < 0;
        });
    } else {
        const auto& dates = *gSampleDates;
        std::vector<std::chrono::system_clock::time_point> dateOf(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            if (const auto it = dates.find(entries[i].first); it != dates.end()) dateOf[i] = it->second;
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            return dateOf[static_cast<size_t>(a.second)] < dateOf[static_cast<size_t>(b.second)];
        });
    }
    if (gSortReverse) std::reverse(entries.begin(), entries.end());
    return entries;
}

std::optional<GateTreeFileSnap> makeGateTreeFileSnapWin(const std::string& name, int64_t idx,
                                                        const std::optional<std::set<std::string>>& activeNames) {
    if (activeNames && !activeNames->count(name)) return std::nullopt;
    GateTreeFileSnap snap;
    snap.name = name;
    snap.idx = idx;
    if (const auto& flow = *gFlowWs) {
        if (const auto it = flow->files.find(name); it != flow->files.end()) {
            snap.gates = it->second.gates;
            snap.order = it->second.gateOrder;
        }
    }
    if (const auto it = gSampleCounts->find(name); it != gSampleCounts->end()) snap.tot = it->second;
    if (const auto it = gSampleDates->find(name); it != gSampleDates->end()) snap.date = shortDateLabel(it->second);
    return snap;
}

std::vector<Float4> sampleRowColorsWin(const std::string& name, int64_t activeGroup,
                                       const std::vector<WsGroup>& groups) {
    auto groupColor = [&](size_t i) {
        const WsGroup& g = groups[i];
        return colorOf(g.color ? *g.color : gGroupPalette[i % gGroupPalette.size()]);
    };
    if (activeGroup >= 0 && activeGroup < static_cast<int64_t>(groups.size()))
        return {groupColor(static_cast<size_t>(activeGroup))};
    std::vector<Float4> colors;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto& members = groups[i].fileNames;
        if (std::find(members.begin(), members.end(), name) != members.end()) colors.push_back(groupColor(i));
    }
    if (colors.empty()) colors.push_back(opaque(kGrey));
    return colors;
}

std::vector<GateTreeRow> gateTreeRowsForSnapWin(const GateTreeFileSnap& snap, bool counting, int64_t activeGroup,
                                                const std::vector<WsGroup>& groups,
                                                const std::optional<FlowWorkspace>& flowWs,
                                                const GateTreeDataVersions& dataVersions, bool parallel) {
    std::vector<GateTreeRow> rows;
    GateTreeRow sample;
    sample.kind = GateTreeRow::Sample{snap.name};
    sample.depth = 0;
    sample.name = FCSName::baseName(snap.name);
    sample.date = snap.date;
    sample.colors = sampleRowColorsWin(snap.name, activeGroup, groups);
    sample.count = snap.tot;
    sample.hasChildren = !snap.gates.empty();
    sample.collapsed = snap.collapsed;
    rows.push_back(std::move(sample));
    if (snap.gates.empty() || snap.collapsed) return rows;

    std::set<std::string> parentIds;
    for (const auto& [id, gate] : snap.gates)
        if (gate.parentId) parentIds.insert(*gate.parentId);
    const std::vector<FCSChannel> channels = channelsOf(snap.name);
    GateDescTable descriptors;
    PopulationMemo memo;
    if (counting) {
        // Always a workspace of the job's own: a worker must not fall back on
        // the current document.
        static const FlowWorkspace kEmpty;
        descriptors = gateDescriptorsForFileWin(snap.gates, snap.name, flowWs ? &*flowWs : &kEmpty);
        // Every column the counts read, in one pass over the file: asked for
        // one at a time, each would read the whole file again.
        NativeFcsStore::shared()->populateChannels(
            snap.name, eventKeyVersion(dataVersions, snap.name),
            GatesSnapshotSync::gatedChannels(descriptors, static_cast<int64_t>(channels.size())));
    }
    appendGateRowsWin(std::nullopt, 1, snap.tot, snap, activeGroupNumberWin(activeGroup), counting, descriptors, memo,
                      dataVersions, rows, parentIds, channels, parallel);
    return rows;
}

void appendGateRowsWin(const std::optional<std::string>& parentId, int64_t depth, int64_t parentCount,
                       const GateTreeFileSnap& snap, const std::optional<int64_t>& groupScope, bool counting,
                       const GateDescTable& descriptors, PopulationMemo& memo,
                       const GateTreeDataVersions& dataVersions, std::vector<GateTreeRow>& rows,
                       const std::set<std::string>& parentIds, std::span<const FCSChannel> channels,
                       bool parallel) {
    // The descent keeps its own stack: a workspace file may nest gates far
    // deeper than the thread's stack would allow. A gate listed more than once
    // in the order is shown once; each repetition would otherwise repeat its
    // whole subtree, and nested repetitions multiply.
    using ParentKey = std::optional<std::string_view>;
    std::map<ParentKey, std::vector<const std::string*>> children;  // in order sequence
    for (const std::string& id : snap.order) {
        const auto found = snap.gates.find(id);
        if (found == snap.gates.end()) continue;
        const auto& parent = found->second.parentId;
        children[parent ? ParentKey(*parent) : std::nullopt].push_back(&found->first);
    }
    struct Level {
        const std::vector<const std::string*>* ids;
        size_t next;
        int64_t depth;
        int64_t parentCount;
    };
    std::vector<Level> stack;
    auto descend = [&](ParentKey parent, int64_t d, int64_t count) {
        if (const auto it = children.find(parent); it != children.end()) stack.push_back({&it->second, 0, d, count});
    };
    descend(parentId ? ParentKey(*parentId) : std::nullopt, depth, parentCount);
    std::set<std::string_view> shown;
    const int64_t version = eventKeyVersion(dataVersions, snap.name);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.ids->size()) {
            stack.pop_back();
            continue;
        }
        const std::string& id = *(*level.ids)[level.next++];
        const GateObj& gate = snap.gates.at(id);
        if (!inScope(gate, groupScope) || !shown.insert(id).second) continue;

        GateTreeRow row;
        row.kind = GateTreeRow::Gate{snap.name, id};
        row.depth = level.depth;
        row.name = gate.name ? *gate.name : id;
        row.colors = {colorOf(gate.color.value_or(""))};
        if (counting) {
            const PopulationIndices population = GatesSnapshotSync::populationIndicesForBatch(
                descriptors, id, snap.tot, memo, parallel, snap.name, version);
            row.count = population ? static_cast<int64_t>(population->size()) : 0;
            const auto divisor = static_cast<double>(std::max<int64_t>(level.parentCount, 1));
            row.pctParent = static_cast<double>(row.count) / divisor * 100.0;
        }
        row.hasChildren = parentIds.count(id) != 0;
        row.unique = gate.unique;
        row.axisLabel = axisLabel(gate, channels);
        const int64_t childDepth = level.depth + 1;
        const int64_t count = row.count;
        rows.push_back(std::move(row));
        descend(ParentKey(id), childDepth, count);
    }
}

GateDescTable gateDescriptorsForFileWin(const std::map<std::string, GateObj>& gates, const std::string& name,
                                        const FlowWorkspace* flowWs) {
    GateDescTable table;
    if (gates.empty()) return table;
    const std::vector<FCSChannel> channels = channelsOf(name);
    FlowWorkspace none;
    const FlowWorkspace* ws = flowWs;
    if (!ws) ws = gFlowWs->has_value() ? &**gFlowWs : &none;
    for (const auto& [id, gate] : gates) {
        JSONObject d = PlotPayloadBuilder::gateInPlotSpace(gate, channels, ws->axisTrans, ws->biexParams,
                                                           ws->logParams, ws->linParams);
        d.set("id", JSONValue(id));
        if (gate.parentId) d.set("parentId", JSONValue(*gate.parentId));
        table.emplace(id, GatesSnapshotSync::makeGateDesc(d));
    }
    return table;
}

void gateTreeWorkerWin(const std::vector<GateTreeFileSnap>& snaps, int64_t activeGroup,
                       const std::vector<WsGroup>& groups, const std::optional<FlowWorkspace>& flowWs,
                       const GateTreeDataVersions& dataVersions, int64_t gen, const HandOffTarget& target,
                       const std::atomic<int64_t>* newestGen) {
    std::vector<GateTreeRow> rows = countedRows(snaps, activeGroup, groups, flowWs, dataVersions, newestGen, gen);
    handOffResultWin(
        target, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult,
        [&](std::optional<PendingGateTreeResult>& pending) {
            // A rebuild that finishes after a newer one must not push the
            // newer rows out before they are taken: they would never arrive,
            // and the tree would keep showing no counts.
            if (pending && pending->gen > gen) return;
            pending = PendingGateTreeResult{std::move(rows), gen};
        },
        kMsgGateTreeResult);
}

void gateTreeWaitWorkerWin(const std::vector<GateTreeFileSnap>& snaps, int64_t activeGroup,
                           const std::vector<WsGroup>& groups, const std::optional<FlowWorkspace>& flowWs,
                           const GateTreeDataVersions& dataVersions, int64_t gen,
                           std::shared_ptr<base::DispatchGroup> group) {
    std::vector<GateTreeRow> rows;
    try {
        rows = countedRows(snaps, activeGroup, groups, flowWs, dataVersions);
    } catch (...) {
        // The starter is blocked until the group is left.
        publishHeadlessWin([] {}, std::move(group));
        throw;
    }
    publishHeadlessWin([rows = std::move(rows), gen]() mutable { applyGateTreeResultWin(std::move(rows), gen); },
                       std::move(group));
}

void applyGateTreeResultWin(std::vector<GateTreeRow> rows, int64_t gen) {
    if (gen != gGateTreeGen.get()) return;
    gGateTreeRows = std::move(rows);
    buildChrome(false);
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
}

std::optional<int64_t> gateTreeRowAtPointWin(float x, float y) {
    constexpr std::string_view kPrefix = "gaterow:";
    for (const UIHit& hit : gChrome->hits) {
        if (!std::string_view(hit.id).starts_with(kPrefix) || !hit.contains(x, y)) continue;
        const std::string_view digits = std::string_view(hit.id).substr(kPrefix.size());
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int64_t index = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return index;
    }
    return std::nullopt;
}

void rebuildGateTree() {
    gGateTreeGen = gGateTreeGen.get() + 1;
    // Kept for the document's life and beyond it (a few bytes each), so that
    // a worker of an earlier rebuild can always read it.
    static std::map<const DocumentState*, std::shared_ptr<std::atomic<int64_t>>> newestGens;
    std::shared_ptr<std::atomic<int64_t>>& newest = newestGens[gCurrentDocument().get()];
    if (!newest) newest = std::make_shared<std::atomic<int64_t>>(0);
    newest->store(gGateTreeGen.get(), std::memory_order_relaxed);
    auto job = std::make_shared<GateTreeJob>();
    job->gen = gGateTreeGen;
    job->activeGroup = gActiveGroup;
    job->groups = gGroups;
    // The rows' colours come from the palette where a group has none of its
    // own; resolving them here keeps the worker off the process-wide palette,
    // which it could outlive at exit.
    for (size_t i = 0; i < job->groups.size(); ++i)
        if (!job->groups[i].color && !gGroupPalette.empty())
            job->groups[i].color = gGroupPalette[i % gGroupPalette.size()];
    job->flowWs = gFlowWs;
    job->dataVersions = gFileDataVer;

    std::optional<std::set<std::string>> activeNames;
    if (job->activeGroup >= 0 && job->activeGroup < static_cast<int64_t>(job->groups.size())) {
        const auto& members = job->groups[static_cast<size_t>(job->activeGroup)].fileNames;
        activeNames.emplace(members.begin(), members.end());
    }
    for (const auto& [name, idx] : sortedSampleEntriesWin())
        if (auto snap = makeGateTreeFileSnapWin(name, idx, activeNames)) job->snaps.push_back(std::move(*snap));

    std::vector<GateTreeRow> rows;
    for (const GateTreeFileSnap& snap : job->snaps) {
        auto part = gateTreeRowsForSnapWin(snap, false, job->activeGroup, job->groups, job->flowWs, job->dataVersions);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    gGateTreeRows = std::move(rows);
    // Every change of a number the tree shows passes here; the table shows
    // the same populations and must not lag behind it.
    refreshStatsTableIfShownWin();

    std::shared_ptr<const GateTreeJob> work = std::move(job);
    if (gHeadlessMode) {
        runHeadlessAndWaitWin(base::DispatchQueue::global(), [work](std::shared_ptr<base::DispatchGroup> group) {
            gateTreeWaitWorkerWin(work->snaps, work->activeGroup, work->groups, work->flowWs, work->dataVersions,
                                  work->gen, std::move(group));
        });
        return;
    }
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    base::DispatchQueue::global().async([work, target, newest] {
        gateTreeWorkerWin(work->snaps, work->activeGroup, work->groups, work->flowWs, work->dataVersions, work->gen,
                          target, newest.get());
    });
}

void receiveGateTreeResultWin(HWND hwnd) {
    std::optional<PendingGateTreeResult> result =
        takePendingResultWin(hwnd, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult);
    if (result) applyGateTreeResultWin(std::move(result->rows), result->gen);
}
