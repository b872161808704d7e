#include "OrvantaWinApp/workspace/GroupOps.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateChannels.h"
#include "base/Utf.h"

namespace {

constexpr std::string_view kGroupHitPrefix = "group:";

bool isGroupIndex(int64_t index) { return index >= 0 && index < static_cast<int64_t>(gGroups->size()); }

void rebuildGroupNames() {
    std::vector<std::string> names;
    names.reserve(gGroups->size());
    for (const WsGroup& g : *gGroups) names.push_back(g.name);
    gGroupNames = std::move(names);
}

void invalidateCanvas() {
    if (gWsHwnd) InvalidateRect(gWsHwnd, nullptr, FALSE);
}

// A hit area of the group bar other than the add button.
bool isGroupBarHit(const UIHit& hit) {
    return std::string_view(hit.id).starts_with(kGroupHitPrefix) && hit.id != "group:add";
}

// The number after "group:", sign included; nothing for any other text.
std::optional<int64_t> groupHitNumber(const UIHit& hit) {
    return signedDecimalWin(std::string_view(hit.id).substr(kGroupHitPrefix.size()));
}

// The number of the first group bar area holding the point, whatever its sign.
std::optional<int64_t> groupBarNumberAt(float x, float y) {
    for (const UIHit& hit : gChrome->hits) {
        if (!isGroupBarHit(hit) || !hit.contains(x, y)) continue;
        return groupHitNumber(hit);
    }
    return std::nullopt;
}

const UIHit* groupPillHit(int64_t index) {
    const std::string id = std::string(kGroupHitPrefix) + std::to_string(index);
    for (const UIHit& hit : gChrome->hits)
        if (hit.id == id) return &hit;
    return nullptr;
}

// Spaces and tabs only: a name keeps no line break anyway, the field has one line.
std::string trimSpacesAndTabs(const std::string& text) {
    constexpr const char* kBlank = " \t";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Hides and destroys the open rename field without reading it.
void discardRenameField() {
    const HWND field = gGroupRenameHwnd;
    gGroupRenameHwnd = nullptr;
    gGroupRenameIndex = -1;
    if (!field) return;
    ShowWindow(field, SW_HIDE);
    DestroyWindow(field);
}

bool sampleHasLink(const std::string& sample, const std::string& linkId) {
    const auto it = (*gFlowWs)->files.find(sample);
    if (it == (*gFlowWs)->files.end()) return false;
    return std::any_of(it->second.gates.begin(), it->second.gates.end(),
                       [&](const auto& entry) { return entry.second.linkId == linkId; });
}

}  // namespace

void addGroupWin(const std::string& name, const std::vector<std::string>& samples, bool recordUndo) {
    if (recordUndo) pushFileOpSnapshotWin();
    const std::string color = gGroupPalette[gGroups->size() % gGroupPalette.size()];
    gGroups->push_back(WsGroup{name.empty() ? "Group" : name, samples, color});
    rebuildGroupNames();
    gActiveGroup = static_cast<int64_t>(gGroups->size()) - 1;
    gWsDirty = true;
    refreshAllGraphPanelsWin();
    refreshStatsTableIfShownWin();
}

void setActiveGroupWin(int64_t index) {
    gActiveGroup = index;
    rebuildGateTree();
    buildChrome(true);
    invalidateCanvas();
    refreshAllGraphPanelsWin();
}

void renameGroupWin(int64_t index, const std::string& name) {
    if (!isGroupIndex(index)) return;
    pushFileOpSnapshotWin();
    (*gGroups)[static_cast<size_t>(index)].name = name;
    rebuildGroupNames();
    gWsDirty = true;
}

void removeGroupWin(int64_t index) {
    if (!isGroupIndex(index)) return;
    pushFileOpSnapshotWin();
    if (gFlowWs->has_value())
        for (auto& [sample, file] : (*gFlowWs)->files) GateModelOps::dropGroupIndex(file.gates, index + 1);
    gGroups->erase(gGroups->begin() + index);
    rebuildGroupNames();
    int64_t active = gActiveGroup;
    if (active > index) --active;
    if (active >= static_cast<int64_t>(gGroups->size())) active = -1;
    gActiveGroup = active;
    gWsDirty = true;
    refreshAllGraphPanelsWin();
    refreshStatsTableIfShownWin();
}

void moveGroupWin(int64_t from, int64_t to) {
    if (!isGroupIndex(from) || !isGroupIndex(to) || from == to) return;
    pushFileOpSnapshotWin();
    if (gFlowWs->has_value())
        for (auto& [sample, file] : (*gFlowWs)->files) GateModelOps::moveGroupIndex(file.gates, from + 1, to + 1);
    WsGroup moved = std::move((*gGroups)[static_cast<size_t>(from)]);
    gGroups->erase(gGroups->begin() + from);
    gGroups->insert(gGroups->begin() + to, std::move(moved));
    rebuildGroupNames();
    int64_t active = gActiveGroup;
    if (active == from) active = to;
    else if (from < active && active <= to) --active;
    else if (to <= active && active < from) ++active;
    gActiveGroup = active;
    gWsDirty = true;
    refreshAllGraphPanelsWin();
    refreshStatsTableIfShownWin();
}

void deleteGroupWin(int64_t index, HWND owner) {
    if (!isGroupIndex(index)) return;
    const std::string question =
        AppLocalization::format("グループ「%@」を削除？", (*gGroups)[static_cast<size_t>(index)].name) + "\n" +
        AppLocalization::lookup("（サンプル自体は残ります）");
    const std::u16string text = base::utf8ToUtf16(question);
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("確認"));
    if (MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_OKCANCEL) != IDOK) return;
    removeGroupWin(index);
    rebuildGateTree();
    buildChrome(true);
    InvalidateRect(owner, nullptr, FALSE);
}

void beginGroupRenameWin(int64_t index) {
    if (!isGroupIndex(index) || !gWsHwnd) return;
    const UIHit* pill = groupPillHit(index);
    if (!pill) return;
    const UIHit area = *pill;
    discardRenameField();

    const HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
                                       static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.w),
                                       static_cast<int>(area.h), gWsHwnd, nullptr, gHInstance, nullptr);
    if (!field) return;
    if (!gGroupRenameOrigProc)
        gGroupRenameOrigProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(field, GWLP_WNDPROC));
    SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&groupRenameFieldProcWin));

    const std::u16string name = base::utf8ToUtf16((*gGroups)[static_cast<size_t>(index)].name);
    ++gProgrammaticEditDepth;
    SetWindowTextW(field, name.c_str());
    --gProgrammaticEditDepth;
    InvalidateRect(field, nullptr, TRUE);
    UpdateWindow(field);
    gGroupRenameHwnd = field;
    gGroupRenameIndex = index;
    ShowWindow(field, SW_SHOW);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
}

void commitGroupRenameWin() {
    const HWND field = gGroupRenameHwnd;
    if (!field) {
        gGroupRenameIndex = -1;
        return;
    }
    std::array<char16_t, 512> buffer{};
    const int n = GetWindowTextW(field, buffer.data(), static_cast<int>(buffer.size()));
    const std::span<const char16_t> typed(buffer.data(), static_cast<size_t>(std::clamp(n, 0, 511)));
    const std::string text = trimSpacesAndTabs(utf16ZeroTerminatedWin(typed).value_or(std::string()));

    const int64_t index = gGroupRenameIndex;
    discardRenameField();
    SetFocus(gWsHwnd);

    if (!isGroupIndex(index) || text.empty() || text == (*gGroups)[static_cast<size_t>(index)].name) return;
    renameGroupWin(index, text);
    rebuildGateTree();
    buildChrome(true);
    invalidateCanvas();
}

LRESULT groupRenameFieldProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(GetParent(hwnd));
    if (msg == WM_KEYDOWN && wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        if (gGroupRenameHwnd) discardRenameField();
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == static_cast<WPARAM>(VK_RETURN)) {
        commitGroupRenameWin();
        return 0;
    }
    if (gGroupRenameOrigProc) return CallWindowProcW(gGroupRenameOrigProc, hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void addSamplesToGroupWin(int64_t index, const std::vector<std::string>& samples, bool recordUndo) {
    if (!isGroupIndex(index)) return;
    const std::vector<std::string>& members = (*gGroups)[static_cast<size_t>(index)].fileNames;
    std::set<std::string> taken(members.begin(), members.end());
    std::vector<std::string> kept;
    for (const std::string& name : samples) {
        // A name listed twice joins once.
        if (!gRegisteredSamples->contains(name) || !taken.insert(name).second) continue;
        kept.push_back(name);
    }
    if (kept.empty()) return;
    if (recordUndo) pushFileOpSnapshotWin();
    for (const std::string& name : kept) {
        (*gGroups)[static_cast<size_t>(index)].fileNames.push_back(name);
        addLinkedGatesToSampleWin(name, index + 1, false);
    }
    gWsDirty = true;
    rebuildGateTree();
    if (gWsHwnd) {
        buildChrome(false);
        invalidateCanvas();
    }
}

void addLinkedGatesToSampleWin(const std::string& sample, int64_t groupId, bool allScope) {
    if (!gFlowWs->has_value()) return;
    std::vector<std::string> members;
    if (allScope) members = gSampleNames;
    else if (isGroupIndex(groupId - 1)) members = (*gGroups)[static_cast<size_t>(groupId - 1)].fileNames;

    const auto inScope = [&](const GateObj& gate) { return allScope ? !gate.groupId : gate.groupId == groupId; };
    const GateModelOps::GroupOverride override =
        allScope ? GateModelOps::GroupOverride::keep() : GateModelOps::GroupOverride::set(groupId);
    std::set<std::string> handled;
    for (const std::string& member : members) {
        if (member == sample) continue;
        const auto found = (*gFlowWs)->files.find(member);
        if (found == (*gFlowWs)->files.end()) continue;
        // The copies below change only the sample's entry; the member's stays put.
        const GateModelOps::GateMap& gates = found->second.gates;
        for (const std::string& id : found->second.gateOrder) {
            const auto g = gates.find(id);
            if (g == gates.end()) continue;
            const GateObj& gate = g->second;
            if (gate.parentId || !gate.linkId || gate.unique || !inScope(gate)) continue;
            if (!handled.insert(*gate.linkId).second) continue;
            if (sampleHasLink(sample, *gate.linkId)) continue;
            // A sample of another panel takes only the gates whose channels it has.
            copyGateToSampleByPathWin(member, id, sample, override, false);
        }
    }
}

GateChannelPair gateChannelsWin(const std::string& source, const std::string& target) {
    NativeFcsStore& store = *NativeFcsStore::shared();
    std::optional<std::vector<FCSChannel>> from = store.channels(source);
    std::optional<std::vector<FCSChannel>> to = store.channels(target);
    // A sample whose file was never read has no channel list to match against:
    // its gates keep their positions, as they came from the workspace.
    if (!from || !to || from->empty() || to->empty()) return {};
    return {std::move(*from), std::move(*to)};
}

bool gateFitsSampleWin(const std::string& source, const FileWs& sourceWs, const std::string& gateId,
                       const std::string& target, std::vector<GateObj>* ancestors) {
    const GateChannelPair channels = gateChannelsWin(source, target);
    if (!GateChannels::subtreeFits(sourceWs.gates, sourceWs.gateOrder, gateId, channels.from, channels.to))
        return false;
    if (!ancestors) return true;
    for (GateObj& ancestor : *ancestors)
        if (!GateChannels::matchGateChannels(ancestor, channels.from, channels.to)) return false;
    return true;
}

bool copySubtreeOnChannelsWin(const std::string& source, const FileWs& sourceWs, const std::string& gateId,
                              const std::string& target, FileWs& targetWs, const std::optional<std::string>& parent,
                              const GateModelOps::GroupOverride& override, bool clearUnique) {
    const GateChannelPair channels = gateChannelsWin(source, target);
    if (!GateChannels::subtreeFits(sourceWs.gates, sourceWs.gateOrder, gateId, channels.from, channels.to))
        return false;
    const size_t before = targetWs.gateOrder.size();
    GateModelOps::copySubtree(sourceWs.gates, sourceWs.gateOrder, gateId, targetWs.gates, targetWs.gateOrder, parent,
                              override, clearUnique, nextGateIdWin);
    GateChannels::matchCopies(targetWs.gates, targetWs.gateOrder, before, channels.from, channels.to);
    return true;
}

void reportGatesLeftOutWin(const std::vector<std::string>& samples) {
    if (samples.empty()) return;
    std::string names;
    for (const std::string& sample : samples) {
        if (!names.empty()) names += ", ";
        names += FCSName::baseName(sample);
    }
    gStatusText = AppLocalization::format("%@ には同じ名前のチャンネルがないため、ゲートをコピーしませんでした", names);
}

bool copyGateToSampleByPathWin(const std::string& source, const std::string& gateId, const std::string& target,
                               const GateModelOps::GroupOverride& override, bool clearUnique) {
    if (source == target || !gFlowWs->has_value()) return true;
    std::map<std::string, FileWs>& files = (*gFlowWs)->files;
    const auto from = files.find(source);
    if (from == files.end() || !from->second.gates.contains(gateId)) return true;
    const std::optional<std::string> parent =
        populationNamePathWin(from->second.gates.at(gateId).parentId, source, target);
    // Making the target's entry moves no other entry of the map.
    const FileWs& sourceWs = from->second;
    FileWs& targetWs = files[target];
    return copySubtreeOnChannelsWin(source, sourceWs, gateId, target, targetWs, parent, override, clearUnique);
}

void setGroupColorWin(int64_t index, const std::optional<std::string>& color) {
    if (!isGroupIndex(index)) return;
    (*gGroups)[static_cast<size_t>(index)].color = color;
    gWsDirty = true;
    rebuildGateTree();
    buildChrome(false);
    invalidateCanvas();
}

std::vector<int64_t> groupsContainingSampleWin(const std::string& sample) {
    std::vector<int64_t> indexes;
    for (size_t i = 0; i < gGroups->size(); ++i) {
        const std::vector<std::string>& names = (*gGroups)[i].fileNames;
        if (std::find(names.begin(), names.end(), sample) != names.end()) indexes.push_back(static_cast<int64_t>(i));
    }
    return indexes;
}

std::optional<int64_t> groupBarHitWin(float x, float y) {
    const std::optional<int64_t> n = groupBarNumberAt(x, y);
    if (!n || *n < 0) return std::nullopt;
    return n;
}

std::optional<int64_t> groupPillIndexAtWin(float x, float y) { return groupBarNumberAt(x, y); }

int64_t groupPillInsertIndexWin(float pointerX) {
    std::vector<UIHit> pills;
    for (const UIHit& hit : gChrome->hits) {
        if (!isGroupBarHit(hit)) continue;
        const std::optional<int64_t> n = groupHitNumber(hit);
        if (n && *n >= 0) pills.push_back(hit);
    }
    std::stable_sort(pills.begin(), pills.end(), [](const UIHit& a, const UIHit& b) { return a.x < b.x; });
    const std::optional<int64_t> dragged = gGroupPillDragCurrentPos;
    int64_t position = 0;
    for (size_t slot = 0; slot < pills.size(); ++slot) {
        if (dragged && *dragged == static_cast<int64_t>(slot)) continue;
        if (pills[slot].x + pills[slot].w / 2 > pointerX) return position;
        ++position;
    }
    return position;
}

std::optional<int64_t> crossWinDropGroupAtWin() {
    const std::optional<CrossWinDragPayloadWin>& payload = gCrossWinDragActive;
    if (!payload) return std::nullopt;
    const CrossWinTreeRowWin* row = std::get_if<CrossWinTreeRowWin>(&*payload);
    if (!row) return std::nullopt;
    const std::optional<int64_t> index = groupPillIndexAtWin(gCrossWinDragCurX, gCrossWinDragCurY);
    if (!index) return std::nullopt;
    const std::vector<CrossWinTreeRowWin>& snapshot = gCrossWinDragSelectedRowsSnapshot;
    const bool onlySamples = snapshot.empty() ? !row->pop
                                              : std::none_of(snapshot.begin(), snapshot.end(),
                                                             [](const CrossWinTreeRowWin& r) { return r.pop; });
    if (*index < 0 && !onlySamples) return std::nullopt;
    return index;
}
