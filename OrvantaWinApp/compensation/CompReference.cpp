#include "OrvantaWinApp/compensation/CompReference.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompEditorTiles.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/CompMath.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "base/Dispatch.h"
#include "base/Utf.h"

namespace {

// The reference sample's analysis entry, or none.
const FileWs* referenceFileWs() {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto it = flow->files.find(gCompFileId.get());
    return it == flow->files.end() ? nullptr : &it->second;
}

const FileWs* fileWsOf(const std::string& fileId) {
    const std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) return nullptr;
    const auto it = flow->files.find(fileId);
    return it == flow->files.end() ? nullptr : &it->second;
}

// The workspace's matrix of the sample when it has names, else the store's.
std::optional<Spillover> referenceMatrix(const std::string& fileId) {
    if (const FileWs* ws = fileWsOf(fileId); ws && ws->spilloverNames && ws->spilloverMat && !ws->spilloverNames->empty())
        return Spillover{*ws->spilloverNames, *ws->spilloverMat};
    return NativeFcsStore::shared()->spillover(fileId);
}

PendingCompLoad readReference(const std::filesystem::path& path, const std::set<std::string>& forceKeep,
                              const std::string& fileId) {
    try {
        ParsedFCS parsed = FCSParser::parseFile(path, forceKeep);
        return PendingCompLoad{fileId, true, std::move(parsed.data), parsed.tot};
    } catch (const std::exception&) {
        return PendingCompLoad{fileId, false, {}, 0};
    }
}

void invalidateCompWindow() {
    if (const HWND hwnd = gCompHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void resetForNewReference(const std::string& fileId, std::vector<FCSChannel> channels,
                          const std::optional<std::string>& popId) {
    gCompFileId = fileId;
    gCompChans = std::move(channels);
    gCompPopId = popId;
    gCompSnapshots = BoundedSnapshotStack<docfield::Matrix>(30);
    gCompSelectedCell = std::nullopt;
    gCompDataLoaded = false;
}

// Shows a menu at the bottom left of the hit, owned by the window; the
// command comes back as WM_COMMAND. Destroyed unshown without the hit.
void trackMenuUnderHit(HMENU menu, const std::string& hitId) {
    const HWND hwnd = gCompHwnd;
    const std::vector<UIHit>& hits = gCompLayout->hits;
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const UIHit& h) { return h.id == hitId; });
    if (hit != hits.end()) {
        POINT pt{static_cast<LONG>(hit->x), static_cast<LONG>(hit->y + hit->h)};
        ClientToScreen(hwnd, &pt);
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
    }
    DestroyMenu(menu);
}

void showMenu(const std::vector<CompMenuItem>& items, UINT firstId, const std::string& hitId) {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (size_t i = 0; i < items.size(); ++i)
        AppendMenuW(menu, MF_STRING | (items[i].checked ? MF_CHECKED : MF_UNCHECKED), firstId + static_cast<UINT>(i),
                    base::utf8ToUtf16(items[i].text).c_str());
    trackMenuUnderHit(menu, hitId);
}

}  // namespace

std::optional<std::string> defaultCompReferenceFileWin() {
    const std::string& selected = gSelectedSample;
    if (!selected.empty() && gRegisteredSamples->count(selected)) return selected;
    const std::vector<std::string> active = activeGroupSampleNamesWin();
    if (!active.empty()) return active.front();
    return std::nullopt;
}

void loadCompReferenceFcsWin(const std::optional<std::string>& requested, const std::optional<std::string>& popId) {
    const std::optional<std::string> fileId = requested ? requested : defaultCompReferenceFileWin();
    if (!fileId) return;
    std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(*fileId);
    if (!channels) return;
    const std::optional<Spillover> spill = referenceMatrix(*fileId);
    const FileWs* ws = fileWsOf(*fileId);

    if (!spill) {
        resetForNewReference(*fileId, std::move(*channels), popId);
        gCompFluor = std::vector<CompMath::ChannelPair>{};
        gCompSpillNames = docfield::Strings{};
        gCompMat = docfield::Matrix{};
        gCompOrigMat = docfield::Matrix{};
        gCompStatusText = AppLocalization::lookup("このファイルには Compensation マトリクス（$SPILLOVER）が含まれていません。");
        rebuildCompFileOrderWin();
        rebuildCompGateOrderWin();
        fitCompWindowSizeWin();
        setCompWindowTitleWin();
        rebuildCompEditorChromeWin();
        return;
    }

    resetForNewReference(*fileId, std::move(*channels), popId);
    gCompSpillNames = spill->names;
    gCompMat = spill->mat;
    gCompOrigMat = spill->mat;
    gCompFluor = CompMath::compensatableChannels(gCompChans, gCompSpillNames);
    std::set<int64_t> hidden;
    if (ws && ws->compHiddenChans) hidden.insert(ws->compHiddenChans->begin(), ws->compHiddenChans->end());
    gCompHiddenMi = hidden;
    rebuildCompFileOrderWin();
    rebuildCompGateOrderWin();
    gCompStatusText = AppLocalization::lookup("FCS を読み込み中…");
    fitCompWindowSizeWin();
    setCompWindowTitleWin();
    rebuildCompEditorChromeWin();

    const auto& paths = *gFilePaths;
    const auto path = paths.find(*fileId);
    if (path == paths.end()) {
        gCompStatusText = AppLocalization::lookup("FCS 読み込み失敗(パス不明)");
        rebuildCompEditorChromeWin();
        return;
    }
    std::set<std::string> forceKeep;
    if (ws && ws->forceKeepChannels) forceKeep.insert(ws->forceKeepChannels->begin(), ws->forceKeepChannels->end());

    const std::filesystem::path file(path->second);
    const std::string id = *fileId;
    if (gHeadlessMode) {
        runHeadlessAndWaitWin(base::DispatchQueue::global(), [file, forceKeep, id](std::shared_ptr<base::DispatchGroup> group) {
            loadCompReferenceWaitedWorkerWin(file, forceKeep, id, std::move(group));
        });
        return;
    }
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gCompHwnd);
    base::DispatchQueue::global().async(
        [file, forceKeep, id, target] { loadCompReferenceWorkerWin(file, forceKeep, id, target); });
}

void loadCompReferenceWorkerWin(const std::filesystem::path& path, const std::set<std::string>& forceKeep,
                                const std::string& fileId, const HandOffTarget& target) {
    PendingCompLoad load = readReference(path, forceKeep, fileId);
    handOffResultWin(
        target, gCompLoadResultLock, &DocumentState::gPendingCompLoad,
        [&](std::optional<PendingCompLoad>& pending) { pending = std::move(load); }, kMsgCompLoadResult);
}

void loadCompReferenceWaitedWorkerWin(const std::filesystem::path& path, const std::set<std::string>& forceKeep,
                                      const std::string& fileId, std::shared_ptr<base::DispatchGroup> group) {
    PendingCompLoad load = readReference(path, forceKeep, fileId);
    publishHeadlessWin([load = std::move(load)]() mutable { applyPendingCompLoadWin(std::move(load)); },
                       std::move(group));
}

void applyPendingCompLoadWin(PendingCompLoad load) {
    if (load.fileId != gCompFileId.get()) return;
    if (load.ok) {
        gCompRawData = std::move(load.rawData);
        gCompTot = load.tot;
        computeCompPopulationWin();
        computeCompValuesWin();
        gCompDataLoaded = true;
        gCompStatusText =
            AppLocalization::lookup("各プロット内でドラッグ：横→列の補正、縦→行の補正。離すと全ファイルへ適用。");
        validateCompSelectionWin();
        rebuildCompEditorChromeWin();
        rebuildCompCellPlotsWin();
    } else {
        gCompStatusText = AppLocalization::lookup("FCS 読み込み失敗");
        rebuildCompEditorChromeWin();
    }
    invalidateCompWindow();
}

void computeCompPopulationWin() {
    const std::string fileId = gCompFileId;
    const int64_t tot = std::max<int64_t>(0, gCompTot);
    const FileWs* ws = referenceFileWs();
    static const std::map<std::string, GateObj> noGates;
    const GateDescTable gates = gateDescriptorsForFileWin(ws ? ws->gates : noGates, fileId, nullptr);
    PopulationMemo memo;
    const PopulationIndices indices = GatesSnapshotSync::populationIndicesForBatch(
        gates, gCompPopId, tot, memo, false, fileId, payloadDataVersionWin(fileId));
    std::vector<int64_t> events;
    if (indices) {
        events.assign(indices->begin(), indices->end());
    } else {
        events.resize(static_cast<size_t>(tot));
        for (int64_t i = 0; i < tot; ++i) events[static_cast<size_t>(i)] = i;
    }
    if (static_cast<int64_t>(events.size()) > kCompMaxPopulation) {
        const double step = static_cast<double>(events.size()) / static_cast<double>(kCompMaxPopulation);
        std::vector<int64_t> thinned(static_cast<size_t>(kCompMaxPopulation));
        for (int64_t i = 0; i < kCompMaxPopulation; ++i)
            thinned[static_cast<size_t>(i)] = events[static_cast<size_t>(step * static_cast<double>(i))];
        events = std::move(thinned);
    }
    gCompPop = std::move(events);
}

void setCompPopulationWin(const std::optional<std::string>& popId) {
    if (popId == gCompPopId.get()) return;
    gCompPopId = popId;
    if (!gCompDataLoaded) return;
    computeCompPopulationWin();
    computeCompValuesWin();
    rebuildCompEditorChromeWin();
    rebuildCompCellPlotsWin();
    invalidateCompWindow();
}

void computeCompValuesWin() {
    const docfield::FloatColumns& raw = gCompRawData;
    const std::vector<int64_t>& pop = gCompPop;
    gCompVals = CompMath::compensatedSample(raw, gCompChans, gCompSpillNames, gCompMat, pop);
}

void validateCompSelectionWin() {
    const std::set<int64_t>& hidden = gCompHiddenMi;
    std::vector<CompMath::ChannelPair> visible;
    for (const CompMath::ChannelPair& p : *gCompFluor)
        if (!hidden.count(p.mi)) visible.push_back(p);
    const auto isVisible = [&](int64_t mi) {
        return std::any_of(visible.begin(), visible.end(), [mi](const auto& p) { return p.mi == mi; });
    };
    const std::optional<CompCellRef> cell = gCompSelectedCell;
    if (cell && isVisible(cell->rowMi) && isVisible(cell->colMi)) return;
    if (visible.size() < 2)
        gCompSelectedCell = std::nullopt;
    else
        gCompSelectedCell = CompCellRef{visible[0].mi, visible[0].ci, visible[1].mi, visible[1].ci};
}

void rebuildCompFileOrderWin() {
    docfield::Strings order;
    for (const auto& [name, index] : sortedSampleEntriesWin()) order.push_back(name);
    gCompFileOrderSnapshot = std::move(order);
}

void rebuildCompGateOrderWin() {
    docfield::Strings order;
    if (const FileWs* ws = referenceFileWs())
        for (const std::string& id : ws->gateOrder)
            if (ws->gates.count(id)) order.push_back(id);
    gCompGateOrderSnapshot = std::move(order);
}

std::vector<std::string> compPopulationMenuLabelsWin() {
    std::vector<std::string> labels{AppLocalization::lookup("ungated（全細胞）")};
    const FileWs* ws = referenceFileWs();
    for (const std::string& id : *gCompGateOrderSnapshot) {
        const auto gate = ws ? ws->gates.find(id) : std::map<std::string, GateObj>::const_iterator{};
        if (!ws || gate == ws->gates.end()) {
            labels.push_back(id);
            continue;
        }
        std::string label;
        // One step per ancestor, a last parent that is not found included;
        // a loop in the parent links stops after as many steps as there are gates.
        std::optional<std::string> parent = gate->second.parentId;
        for (size_t depth = 0; parent && depth <= ws->gates.size(); ++depth) {
            label += "\u3000";
            const auto up = ws->gates.find(*parent);
            parent = up == ws->gates.end() ? std::nullopt : up->second.parentId;
        }
        labels.push_back(label + gate->second.name.value_or(id));
    }
    return labels;
}

std::string compPopulationNameWin() {
    const std::optional<std::string>& popId = gCompPopId;
    if (!popId) return AppLocalization::lookup("ungated（全細胞）");
    if (const FileWs* ws = referenceFileWs()) {
        const auto it = ws->gates.find(*popId);
        if (it != ws->gates.end() && it->second.name) return *it->second.name;
    }
    return *popId;
}

std::string compReferenceDisplayNameWin() { return sampleDisplayName(gCompFileId); }

std::vector<CompMenuItem> compFileMenuItemsWin() {
    std::vector<CompMenuItem> items;
    const std::string& current = gCompFileId;
    for (const std::string& sample : *gCompFileOrderSnapshot) items.push_back({sampleDisplayName(sample), sample == current});
    return items;
}

std::vector<CompMenuItem> compPopulationMenuItemsWin() {
    std::vector<CompMenuItem> items;
    const std::vector<std::string> labels = compPopulationMenuLabelsWin();
    const std::vector<std::string>& order = gCompGateOrderSnapshot;
    const std::optional<std::string>& popId = gCompPopId;
    for (size_t i = 0; i < labels.size(); ++i)
        items.push_back({labels[i], i == 0 ? !popId : (i - 1 < order.size() && popId == order[i - 1])});
    return items;
}

void showCompFileMenuWin() {
    if (!gCompHwnd.get() || gCompFileOrderSnapshot->empty()) return;
    showMenu(compFileMenuItemsWin(), kCompFileMenuFirstId, "comp:fileSel");
}

void handleCompFileMenuCommandWin(UINT commandId) {
    if (commandId < kCompFileMenuFirstId) return;
    const size_t index = commandId - kCompFileMenuFirstId;
    const std::vector<std::string>& order = gCompFileOrderSnapshot;
    if (index >= order.size() || order[index] == gCompFileId.get()) return;
    const std::string sample = order[index];
    loadCompReferenceFcsWin(sample, std::nullopt);
}

void showCompPopulationMenuWin() {
    if (!gCompHwnd.get()) return;
    const std::vector<CompMenuItem> items = compPopulationMenuItemsWin();
    if (items.empty()) return;
    showMenu(items, kCompPopMenuFirstId, "comp:popSel");
}

void handleCompPopulationMenuCommandWin(UINT commandId) {
    if (commandId < kCompPopMenuFirstId) return;
    const size_t k = commandId - kCompPopMenuFirstId;
    const std::vector<std::string>& order = gCompGateOrderSnapshot;
    if (k > order.size()) return;
    const std::optional<std::string> popId = k == 0 ? std::nullopt : std::optional(order[k - 1]);
    setCompPopulationWin(popId);
}
