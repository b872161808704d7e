// The menu bar: its menus and their item counts, and the commands users
// reported: a retired id that must do nothing, closing a plot, clearing the
// recent files, the Window menu, saving without a dialog (by the command and
// by Ctrl+S) and edit commands greyed while a text is being edited.

#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"

namespace {

// Builds the menu bar afresh for each group of checks, sends command ids straight to the
// dispatcher and prints the resulting global state beside what is expected. The steps share the
// window mode, the document tables, the recent files list and the workspace path, so each sets up
// what it needs and later ones build on what earlier ones left. Most bars are never attached to a
// window and are destroyed once read; the last is attached to test greying, then swapped out
// before it is destroyed. A few mismatches and missing menus stop the run, while the rest only
// show in the output.
constexpr int kRetiredSingleWindowToggle = 7040;
constexpr int kClosePlot = 7007;
constexpr int kClearRecentFiles = 6501;
constexpr int kWindowFirst = 7060;
constexpr int kBringAllToFront = 7062;
constexpr UINT kUndo = 7020;
constexpr UINT kDuplicate = 7026;

// Looks the item up by command id, not by position. GetMenuState returns -1 for an id that is not
// in the menu, which has the grey bit set, so a missing item reads as greyed and a false result
// also shows that the item exists.
bool grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

}  // namespace

// Works on the live global state and returns to its caller when all steps are done.
void scenarioMenuBarDispatchWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT menu_bar_dispatch: ";
    const HWND canvas = gWsHwnd, runnerLayout = gLayoutHwnd;
    gSingleWindowMode = true;
    HMENU bar = buildMainMenuWin();
    if (!bar) failAndExitWin("UITEST FAIL menu_bar_dispatch: buildMainMenuWin failed");
    printScenarioLineWin(p + "トップレベル項目数=" + std::to_string(GetMenuItemCount(bar)) +
                         " (expect 5=File/Edit/View/Window/ヘルプ)");
    bool allMenus = true;
    // GetSubMenu gives null for a position without a submenu, so one missing menu turns the whole
    // result false.
    for (int i = 0; i < 5; ++i) allMenus = allMenus && GetSubMenu(bar, i);
    printScenarioLineWin(p + "各サブメニュー取得=" + scenarioValue(allMenus) + " (expect true)");
    // GetMenuItemCount counts separators too: 10 commands and 2 separators make 12.
    printScenarioLineWin(p + "Edit項目数=" + std::to_string(GetMenuItemCount(GetSubMenu(bar, 1))) +
                         " (expect 12=10操作+セパレータ2本)");
    const int viewItems = GetMenuItemCount(GetSubMenu(bar, 2));
    printScenarioLineWin(p + "View項目数=" + std::to_string(viewItems) + " (expect 7)");
    if (viewItems != 7) failAndExitWin("UITEST FAIL menu_bar_dispatch: 表示メニューの項目数が想定と違う");
    printScenarioLineWin(p + "Window固定項目数(セパレータ含む)>=4 actual=" +
                         std::to_string(GetMenuItemCount(GetSubMenu(bar, 3))) + " (expect >=4)");
    // Frees the submenus along with the bar, so no handle taken from it may be used afterwards.
    DestroyMenu(bar);

    // Noted just before the command, so the comparison shows the effect of that one id.
    const bool mode = gSingleWindowMode;
    handleMenuCommandWin(kRetiredSingleWindowToggle, canvas);
    printScenarioLineWin(p + "旧トグルID投入後 gSingleWindowMode=" + scenarioValue(gSingleWindowMode) + " (expect " +
                         scenarioValue(mode) + "=不変)");
    if (gSingleWindowMode != mode)
        failAndExitWin("UITEST FAIL menu_bar_dispatch: 廃止したはずの単一Window切替が効いている");

    // The same canvas handle is passed for both values of gLayoutVisible, so a change in the
    // answer can only come from the flag.
    gLayoutVisible = true;
    printScenarioLineWin(p + "単一Win+レイアウト表示中=" + scenarioValue(layoutCommandTargetWin(canvas)) +
                         " (expect true・hwndに依らない)");
    gLayoutVisible = false;
    printScenarioLineWin(p + "単一Win+ワークスペース表示中=" + scenarioValue(layoutCommandTargetWin(canvas)) +
                         " (expect false)");
    // gLayoutVisible is still false here, so a true answer for the layout window comes from the
    // handle passed in.
    gSingleWindowMode = false;
    printScenarioLineWin(p + "複数Win+layout hwnd=" + scenarioValue(layoutCommandTargetWin(runnerLayout)) +
                         " (expect true)");
    printScenarioLineWin(p + "複数Win+ws hwnd=" + scenarioValue(layoutCommandTargetWin(canvas)) + " (expect false)");

    gSingleWindowMode = true;
    const std::vector<std::string> samples = writeFixtureSampleSetWin(run.fileText("fcs"));
    if (!samples.empty()) {
        openGraphPanelWin(samples.front(), std::nullopt);
        openGraphPanelWin(samples.front(), std::nullopt);
    }
    // Counted after opening, so the check is relative: with 2 panels open, 1 has to remain. The
    // signed cast keeps the subtraction from wrapping round at zero.
    const size_t panels = gGraphPanels->size();
    handleMenuCommandWin(kClosePlot, canvas);
    printScenarioLineWin(p + "File>プロットを閉じる後 count=" + std::to_string(gGraphPanels->size()) + " (expect " +
                         std::to_string(static_cast<int64_t>(panels) - 1) + ")");

    const std::string missing = run.fileText("__menu_bar_dispatch_missing.ridu");
    // Replaces the whole list with one path, which makes the count below predictable: 1 path, 1
    // separator and 1 clear command make 3.
    writeRecentFilesWin({missing});
    bar = buildMainMenuWin();
    const HMENU file = bar ? GetSubMenu(bar, 0) : nullptr;
    // Found by position, the fifth entry of the File menu; a change to that menu's order has to be
    // followed here.
    const HMENU recent = file ? GetSubMenu(file, 4) : nullptr;
    if (!recent) failAndExitWin("UITEST FAIL menu_bar_dispatch: recent submenu not found");
    buildRecentFilesSubmenuWin(recent);
    printScenarioLineWin(p + "最近使ったファイル項目数=" + std::to_string(GetMenuItemCount(recent)) +
                         " (expect 3=パス1個+セパレータ+「リストを消去」) pending=" +
                         scenarioList(gPendingRecentFilesMenu->value_or(std::vector<std::string>{})) + " (expect [" +
                         missing + "])");
    handleMenuCommandWin(kClearRecentFiles, canvas);
    // Tests for no pending list at all, not merely an empty one, which the line printed above
    // would show in the same way.
    printScenarioLineWin(
        p + "「リストを消去」選択→一覧が空になる count=" + std::to_string(readRecentFilesWin().size()) +
        " (expect 0) pendingNil=" + scenarioValue(!gPendingRecentFilesMenu->has_value()) + " (expect true)");
    DestroyMenu(bar);

    // The document under a newly taken id, still the only one: the Window
    // menu lists documents by their own frames, so the current one (which
    // holds the frame) moves to the new id with every window it owns.
    const int64_t docId = gNextDocumentId;
    // Advances the counter so that the next document opened does not receive the same id.
    gNextDocumentId = docId + 1;
    if (const std::optional<int64_t> previous = gActiveDocumentId; previous) {
        // Ownership moves before the old entry is erased, so no window is left pointing to an id
        // that has no document.
        for (auto& [window, owner] : gWindowOwner)
            if (owner == *previous) owner = docId;
        gDocuments.erase(*previous);
    }
    gDocuments[docId] = gCurrentDocument();
    // Set explicitly as well, which covers the case where no document was active and the loop did
    // not run.
    gWindowOwner[canvas] = docId;
    gActiveDocumentId = docId;
    bar = buildMainMenuWin();
    const HMENU window = bar ? GetSubMenu(bar, 3) : nullptr;
    if (!window) failAndExitWin("UITEST FAIL menu_bar_dispatch: window menu not found");
    // A copy, taken right after the bar is built, so the check does not depend on later changes to
    // the global list.
    const std::vector<int64_t> listed = gWindowMenuDocIds;
    printScenarioLineWin(p + "Window動的一覧の文書数=" + std::to_string(listed.size()) +
                         " (expect >=1) 先頭=現在文書=" +
                         scenarioValue(!listed.empty() && listed.front() == gActiveDocumentId) + " (expect true)");
    // With a single document, choosing the first entry has to leave the same id active.
    handleMenuCommandWin(kWindowFirst, canvas);
    printScenarioLineWin(p + "Window一覧クリック後もgActiveDocumentId不変(単一文書のため)=" +
                         scenarioValue(gActiveDocumentId == docId) + " (expect true)");
    printScenarioLineWin(p + "Window>すべてを最前面に ディスパッチ消費=" +
                         scenarioValue(handleMenuCommandWin(kBringAllToFront, canvas)) + " (expect true)");
    DestroyMenu(bar);

    ensureDefaultLayoutDocWin();
    const std::filesystem::path saved = run.file("__menu_bar_dispatch_save.ridu");
    gRiduPath = saved.string();
    gFlowWs = FlowWorkspace();
    gSampleNames = std::vector<std::string>{};
    std::error_code ignored;
    // Removes any leftover file first, so that its existence afterwards proves this save wrote it.
    // The error code form does not throw when there is nothing to remove.
    std::filesystem::remove(saved, ignored);
    const bool wrote = saveWorkspaceWin(canvas);
    printScenarioLineWin(p + "doSaveWorkspaceThen(gRiduPath設定済み)=" + scenarioValue(wrote) +
                         " (expect true) ファイル生成=" + scenarioValue(std::filesystem::exists(saved)) +
                         " (expect true・モーダル無しで直接書けた証跡)");
    // Deleted again so that only the key press can account for the file's return.
    std::filesystem::remove(saved, ignored);
    sendKeyDownWin(canvas, 0x53, true);
    printScenarioLineWin(
        p + "実Ctrl+S押下後 ファイル再生成=" + scenarioValue(std::filesystem::exists(saved)) +
        " (expect true・doSaveWorkspacePanelの実モーダルを経由せず完了=ハングしなかったこと自体もCtrl+S"
        "がdoSaveWorkspaceThen経路であることの証跡)");
    gRiduPath = std::string();

    bar = buildMainMenuWin();
    const HMENU edit = bar ? GetSubMenu(bar, 1) : nullptr;
    if (!edit) failAndExitWin("UITEST FAIL menu_bar_dispatch: edit menu not found");
    // A child window carries no menu bar: then the canvas's frame does.
    HWND frame = canvas;
    // Kept so that the frame gets its own bar back at the end.
    HMENU previousBar = GetMenu(canvas);
    if (!SetMenu(canvas, bar)) {
        frame = gWsFrameHwnd;
        // Read again from the frame, because the value taken from the canvas says nothing about
        // the frame's bar.
        previousBar = GetMenu(frame);
        SetMenu(frame, bar);
    }
    // Starts from no open edit, so the first reading shows both commands enabled before the second
    // shows them greyed.
    gTextEditHwnd = nullptr;
    updateMenuItemStatesWin(frame, edit);
    printScenarioLineWin(p + "非編集中は取消/複製とも有効 undoGrayed=" + scenarioValue(grayed(edit, kUndo)) +
                         " dupGrayed=" + scenarioValue(grayed(edit, kDuplicate)) + " (expect 両方false)");
    // Not a real window, only a non-null value that stands for an open edit. It has to be cleared
    // before anything tries to use it as a handle.
    gTextEditHwnd = reinterpret_cast<HWND>(1);
    updateMenuItemStatesWin(frame, edit);
    printScenarioLineWin(p + "テキスト編集中は取消/複製が灰色化 undoGrayed=" + scenarioValue(grayed(edit, kUndo)) +
                         " dupGrayed=" + scenarioValue(grayed(edit, kDuplicate)) + " (expect 両方true)");
    gTextEditHwnd = nullptr;
    // The old bar goes back before this one is destroyed, otherwise the frame would be left
    // holding a freed menu.
    SetMenu(frame, previousBar);
    DestroyMenu(bar);
}
