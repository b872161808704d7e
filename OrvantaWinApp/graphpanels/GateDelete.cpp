/*
 * Asks about and carries out the removal of gates and samples, and works out what the Delete key
 * refers to. A tree selection is split into samples and gates; samples go to the file routine,
 * gates are confirmed and then removed through performDeleteGateInScopeWin, which resolves the
 * scope and cuts one subtree per sample. Each cut also closes the graph panels that showed a
 * removed population. The selection is a set of row indexes into gGateTreeRows, so it is read
 * before the tree is rebuilt and emptied after a deletion.
 */
#include "OrvantaWinApp/graphpanels/GateDelete.h"

#include <sstream>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/SampleOps.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"
#include "VeziDova/gating/GateModelOps.h"
#include "base/Utf.h"

namespace {

std::string handleText(HWND hwnd) {
    std::ostringstream out;
    out << static_cast<const void*>(hwnd);
    return out.str();
}

const GateObj* findGate(const std::string& fileId, const std::string& gateId) {
    if (!gFlowWs->has_value()) return nullptr;
    const auto file = (*gFlowWs)->files.find(fileId);
    if (file == (*gFlowWs)->files.end()) return nullptr;
    const auto gate = file->second.gates.find(gateId);
    return gate == file->second.gates.end() ? nullptr : &gate->second;
}

// An index outside the list gives an empty name; the lower bound matters because −1 stands for no
// active group.
std::string indexedName(const std::vector<std::string>& names, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(index)]
                                                                     : std::string();
}

// operator[] would add an empty entry for an unknown sample, so callers must have found the sample
// first. The returned ids include the descendants, so panels open on a child population close too.
void removeSubtreeFrom(const std::string& sample, const std::string& root) {
    FileWs& file = (*gFlowWs)->files[sample];
    const std::set<std::string> removed = GateModelOps::removeSubtree(file.gates, file.gateOrder, root);
    closeGraphPanelsOfDeletedGatesWin(sample, removed);
}

void invalidateOwnerAndLayout(HWND owner) {
    if (owner) InvalidateRect(owner, nullptr, FALSE);
    if (gLayoutVisible && gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, FALSE);
}

}  // namespace

// Callers compare the answer with IDOK alone, so Cancel, Esc and a box that could not open all
// count as no.
int askOkCancelWin(HWND owner, const std::string& text) {
    return MessageBoxW(owner, base::utf8ToUtf16(text).c_str(),
                       base::utf8ToUtf16(AppLocalization::lookup("確認")).c_str(), MB_OKCANCEL | MB_ICONWARNING);
}

std::optional<std::string> deleteGateConfirmMessageWin(const std::string& fileId, const std::string& gateId) {
    const GateObj* gate = findGate(fileId, gateId);
    if (!gate) return std::nullopt;
    const std::string name = gate->name.value_or(gateId);
    // The wording follows the scope that performDeleteGateInScopeWin will use, so unique is tested
    // before the active group: a unique gate leaves only its own sample even while a group is
    // active.
    if (gate->unique) return AppLocalization::format("ゲート「%@」をこのサンプルから削除？", name);
    if (gActiveGroup >= 0) {
        std::string group;
        if (gActiveGroup < static_cast<int64_t>(gGroups->size())) group = (*gGroups)[gActiveGroup].name;
        return AppLocalization::format("ゲート「%@」をグループ「%@」内の全サンプルから削除？", name, group);
    }
    return AppLocalization::format("ゲート「%@」を全サンプルから削除？", name);
}

void performDeleteGateInScopeWin(const std::string& fileId, const std::string& gateId, bool pushUndo) {
    const GateObj* gate = findGate(fileId, gateId);
    if (!gate) return;
    // Copied now because the removal below destroys the gate that the pointer refers to.
    const std::optional<std::string> linkId = gate->linkId;
    const bool unique = gate->unique;
    if (pushUndo) pushGateUndoSnapshotWin();

    if (unique) {
        removeSubtreeFrom(fileId, gateId);
    } else {
        // Linked copies have their own ids in each sample, so the target is looked up per sample
        // by link. If samples A and B both hold a gate with the same link, each loses its own copy
        // and subtree. A gate without a link has a target only in the sample it was named in.
        for (const std::string& sample : activeGroupSampleNamesWin()) {
            const auto file = (*gFlowWs)->files.find(sample);
            if (file == (*gFlowWs)->files.end()) continue;
            std::optional<std::string> target;
            if (linkId) {
                // The first match in gateOrder wins, and the break limits the removal to one
                // subtree per sample. Unique gates are passed over even when they carry the same
                // link.
                for (const std::string& id : file->second.gateOrder) {
                    const auto g = file->second.gates.find(id);
                    if (g != file->second.gates.end() && g->second.linkId == linkId && !g->second.unique) {
                        target = id;
                        break;
                    }
                }
            } else if (sample == fileId) {
                target = gateId;
            }
            if (target) removeSubtreeFrom(sample, *target);
        }
    }

    rebuildGateTree();
    refreshAllGraphPanelsWin();
    // Iterates over a copy of the names, so the loop does not depend on the shared list staying
    // unchanged during the refreshes.
    for (const std::string& sample : std::vector<std::string>(*gSampleNames)) refreshLayoutItemsForFile(sample);
}

// The active group decides the meaning: without one the samples leave the document, with one they
// only lose their membership. An empty list asks nothing.
void confirmAndDeleteFilesWin(const std::vector<std::string>& fileNames, HWND owner) {
    const int64_t n = static_cast<int64_t>(fileNames.size());
    if (n == 0) return;
    if (gActiveGroup < 0) {
        const std::string text = AppLocalization::lookup("選択したサンプルを削除しますか？") + "\n" +
                                 AppLocalization::format("%@ 個のサンプルを完全に削除します。（ゲートも削除されます）", n);
        const int result = askOkCancelWin(owner, text);
        dlog("confirmAndDeleteFilesWin: MessageBoxW res=" + std::to_string(result) + " IDOK=" + std::to_string(IDOK) +
             " IDCANCEL=" + std::to_string(IDCANCEL) + " owner=" + handleText(owner));
        if (result != IDOK) return;
        removeFilesWin(fileNames);
        // Row indexes lose their meaning once the tree is rebuilt, so the selection is emptied
        // first.
        gTreeSelectedRows->clear();
        rebuildGateTree();
        buildChrome(false);
        updateWindowTitlesWin();
        invalidateOwnerAndLayout(owner);
        return;
    }
    const std::string group = indexedName(gGroupNames, gActiveGroup);
    if (askOkCancelWin(owner, AppLocalization::format("%@ サンプルをグループ「%@」から除外しますか？", n, group)) !=
        IDOK)
        return;
    removeSamplesFromGroupWin(gActiveGroup, fileNames);
    gTreeSelectedRows->clear();
    rebuildGateTree();
    buildChrome(false);
    if (owner) InvalidateRect(owner, nullptr, FALSE);
}

TreeSelectionSplitWin splitTreeSelectionWin(const std::set<int64_t>& rows) {
    TreeSelectionSplitWin split;
    for (const int64_t r : rows) {
        // Skips indexes that no longer have a row: with 8 rows, a selection of 1, 5 and 9 yields
        // rows 1 and 5.
        if (r < 0 || r >= static_cast<int64_t>(gGateTreeRows->size())) continue;
        const GateTreeRow& row = (*gGateTreeRows)[static_cast<size_t>(r)];
        if (row.isSample()) {
            split.samples.push_back(row.fileName());
        } else {
            split.gates.emplace_back(row.fileName(), std::get<GateTreeRow::Gate>(row.kind).gateId);
        }
    }
    return split;
}

// The last panel in gGraphPanels is the front one. Its selected gate wins over the tree selection,
// and with neither the result is a default target.
DeleteKeyTargetWin lastGraphPanelEntryWin() {
    if (!gGraphPanels->empty() && gGraphPanels->back().selectedGateId)
        return {DeleteKeyTargetWin::GateInPlot{gGraphPanels->back().fileId, *gGraphPanels->back().selectedGateId}};
    if (!gTreeSelectedRows->empty()) return {DeleteKeyTargetWin::TreeSelection{}};
    return {};
}

// True means the key was dealt with, which includes a cancelled question about gates. Samples take
// precedence: with one sample and two gates selected, only the sample is asked about and the gates
// are not deleted separately.
bool deleteSelectedTreeRowsViaKeyWin(HWND owner) {
    if (gTreeSelectedRows->empty()) return false;
    const TreeSelectionSplitWin split = splitTreeSelectionWin(gTreeSelectedRows);
    if (!split.samples.empty()) {
        confirmAndDeleteFilesWin(split.samples, owner);
        return true;
    }
    if (split.gates.empty()) return false;
    if (split.gates.size() == 1) {
        const auto& [file, gate] = split.gates.front();
        const std::optional<std::string> text = deleteGateConfirmMessageWin(file, gate);
        if (!text) return false;
        const int result = askOkCancelWin(owner, *text);
        dlog("deleteSelectedTreeRowsViaKeyWin(gate): MessageBoxW res=" + std::to_string(result) +
             " IDOK=" + std::to_string(IDOK) + " owner=" + handleText(owner));
        if (result != IDOK) return true;
        performDeleteGateInScopeWin(file, gate, true);
    } else {
        const int64_t k = static_cast<int64_t>(split.gates.size());
        if (askOkCancelWin(owner, AppLocalization::format("選択した %@ 個のゲートを削除しますか？", k)) != IDOK)
            return true;
        // One snapshot covers the whole batch, hence the false passed to each deletion. When a
        // parent and its child are both selected and the parent goes first, the child's own call
        // finds no gate and returns.
        pushGateUndoSnapshotWin();
        for (const auto& [file, gate] : split.gates) performDeleteGateInScopeWin(file, gate, false);
    }
    gTreeSelectedRows->clear();
    buildChrome(false);
    invalidateOwnerAndLayout(owner);
    return true;
}

void closeGraphPanelsOfDeletedGatesWin(const std::string& sample, const std::set<std::string>& deletedGateIds) {
    if (deletedGateIds.empty()) return;
    // The ids are collected first because closing a panel changes the list being walked. Panels
    // without a popId show no gate's population and stay open.
    std::vector<int64_t> ids;
    for (const GraphPanelState& panel : *gGraphPanels)
        if (panel.fileId == sample && panel.popId && deletedGateIds.contains(*panel.popId)) ids.push_back(panel.id);
    for (const int64_t id : ids) closeGraphPanelWin(id);
}
