/*
 * Shows the gate tree's context menu and carries out its choice, and shows the population-count
 * switch. The gate menu works in two halves linked by gGateCtxMenuPending: showing it stores the
 * gate, and the later command takes that gate out once and passes it to one of three helpers. Each
 * helper looks the gate up again by its ids, because the document may have changed in between.
 * Deleting is handed to the tree-selection or single-gate routines, while recolouring and renaming
 * take an undo snapshot before they commit.
 */
#include "OrvantaWinApp/graphpanels/GateContextMenu.h"

#include <optional>

#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/graphpanels/GateDelete.h"
#include "OrvantaWinApp/workspace/GateNameDialog.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/LinkedGateEdits.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "base/Utf.h"

namespace {

constexpr const char* kDefaultGateColor = "#e0004d";

// Null without an open workspace, or when the sample or gate is no longer in it. The pointer leads
// into the live map, so it must not be used after a call that may remove the gate.
const GateObj* findGate(const std::string& fileId, const std::string& gateId) {
    if (!gFlowWs->has_value()) return nullptr;
    const auto file = (*gFlowWs)->files.find(fileId);
    if (file == (*gFlowWs)->files.end()) return nullptr;
    const auto gate = file->second.gates.find(gateId);
    return gate == file->second.gates.end() ? nullptr : &gate->second;
}

void appendString(HMENU menu, UINT flags, int id, const char* key) {
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(id), base::utf8ToUtf16(AppLocalization::lookup(key)).c_str());
}

// A gate that belongs to a selection of two or more rows takes the whole selection with it: with
// three rows selected and this one among them, one question covers them all. A gate outside the
// selection, or selected alone, is deleted by itself.
void deleteFromMenu(HWND owner, const std::string& fileId, const std::string& gateId) {
    for (size_t r = 0; r < gGateTreeRows->size(); ++r) {
        const GateTreeRow& row = (*gGateTreeRows)[r];
        // The sample test comes first because std::get throws when the row's variant holds no
        // gate.
        if (row.isSample() || row.fileName() != fileId || std::get<GateTreeRow::Gate>(row.kind).gateId != gateId)
            continue;
        if (gTreeSelectedRows->contains(static_cast<int64_t>(r)) && gTreeSelectedRows->size() >= 2) {
            deleteSelectedTreeRowsViaKeyWin(owner);
            return;
        }
        break;
    }
    const std::optional<std::string> text = deleteGateConfirmMessageWin(fileId, gateId);
    if (!text) return;
    if (askOkCancelWin(owner, *text) == IDOK) performDeleteGateInScopeWin(fileId, gateId, true);
}

void recolourFromMenu(HWND owner, const std::string& fileId, const std::string& gateId) {
    const GateObj* gate = findGate(fileId, gateId);
    if (!gate) return;
    const std::string start = gate->color.value_or(kDefaultGateColor);
    pushGateUndoSnapshotWin();
    showRecordedUndoStepWin();
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(owner, &p);
    // The picker keeps this callback, so it captures both ids by value and no pointer to the gate.
    const auto commit = [fileId, gateId](const std::string& color) { commitGateColorWin(fileId, gateId, color); };
    openColorPickerPanelWin(owner, static_cast<float>(p.x), static_cast<float>(p.y), 0, 0, start, false, commit,
                            commit, [commit, start] { commit(start); }, {}, {}, std::nullopt);
}

void renameFromMenu(HWND owner, const std::string& fileId, const std::string& gateId) {
    const GateObj* gate = findGate(fileId, gateId);
    if (!gate) return;
    const std::string current = gate->name.value_or(gateId);
    const std::optional<std::string> name = promptGateNameWin(owner, current, AppLocalization::lookup("ゲート名"),
                                                              AppLocalization::lookup("名前:"), "OK");
    // Cancel, an empty name and an unchanged name all leave before the snapshot, so none of them
    // adds an undo step.
    if (!name || name->empty() || *name == current) return;
    pushGateUndoSnapshotWin();
    commitGateRenameWin(fileId, gateId, *name);
}

}  // namespace

void showGateContextMenuWin(HWND owner, const std::string& fileId, const std::string& gateId, POINT screenPoint) {
    // Stored before the menu opens, since the choice reaches the owner as a WM_COMMAND message
    // that carries no gate.
    gGateCtxMenuPending = GateRefWin{fileId, gateId};
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    appendString(menu, MF_STRING, kCmdGateRename, "名前変更");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    appendString(menu, MF_STRING, kCmdGateColor, "色変更");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    appendString(menu, MF_STRING, kCmdGateDelete, "ゲート削除");
    TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, owner, nullptr);
    DestroyMenu(menu);
}

void applyGateContextMenuChoiceWin(HWND owner, int64_t index) {
    const std::optional<GateRefWin> pending = gGateCtxMenuPending;
    if (!pending) return;
    // Cleared before acting, so a second command that arrives while a question box is open finds
    // no gate. An index outside 0 to 2 uses up the remembered gate without effect.
    gGateCtxMenuPending = std::nullopt;
    if (index == 2) {
        deleteFromMenu(owner, pending->fileId, pending->gateId);
    } else if (index == 1) {
        recolourFromMenu(owner, pending->fileId, pending->gateId);
    } else if (index == 0) {
        renameFromMenu(owner, pending->fileId, pending->gateId);
    }
}

void showPopCountMenuWin(HWND owner, POINT screenPoint) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    appendString(menu, gPopCountVisible ? MF_CHECKED : MF_STRING, kCmdTogglePopCount, "細胞数を表示");
    TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, owner, nullptr);
    DestroyMenu(menu);
}
