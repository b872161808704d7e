// A workspace path found among command-line words, the last open folder and
// the recent-files list as the per-user settings keep them.

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace fs = std::filesystem;

namespace {

// front() and back() are undefined on an empty vector, so an empty list gives the text "nil"
// instead.
std::string firstOrNil(const std::vector<std::string>& list) { return list.empty() ? "nil" : list.front(); }
std::string lastOrNil(const std::vector<std::string>& list) { return list.empty() ? "nil" : list.back(); }

// Takes at most 511 characters, the last place being kept for the terminator. A failed call and an
// empty title both return 0 and give an empty string.
std::string frameTitle() {
    char16_t buffer[512] = {};
    const int n = GetWindowTextW(gWsFrameHwnd, buffer, 512);
    return base::utf16ToUtf8(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace

// Each list stands for a whole command line with the program's name first, so r5, which holds
// nothing else, has no path to find.
void scenarioBareRiduArgWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT bare_ridu_arg: ";
    // Workspace paths in a user's folder, as a file manager would pass them.
    const std::string r1Path = "/home/uitest/Documents/test.ridu";
    // Expects the extension to match whatever its case, and the path to come back as it was given,
    // not in lower case.
    const std::string r2Path = "/home/uitest/Documents/TEST.WSP";
    const auto r1 = resolveBareRiduArg({"exe.exe", r1Path});
    const auto r2 = resolveBareRiduArg({"exe.exe", r2Path});
    const auto r4 = resolveBareRiduArg({"exe.exe", "sample.fcs"});
    const auto r5 = resolveBareRiduArg({"exe.exe"});
    // The path is one element of the list, so its spaces need no quoting and must not split it.
    const auto r6 = resolveBareRiduArg({"exe.exe", "C:\\path with spaces\\test9.ridu"});
    printScenarioLineWin(p + "r1=" + optionalTextWin(r1) + "(expect " + r1Path + ")");
    printScenarioLineWin(p + "r2=" + optionalTextWin(r2) + "(expect " + r2Path + "=大文字拡張子も検出)");
    printScenarioLineWin(p + "r4=" + optionalTextWin(r4) + "(expect nil=.fcsは対象外)");
    printScenarioLineWin(p + "r5=" + optionalTextWin(r5) + "(expect nil=引数無し)");
    printScenarioLineWin(p + "r6=" + optionalTextWin(r6) +
                         "(expect C:\\path with spaces\\test9.ridu=空白を含むパスも正しく1引数として扱われる)");
}

void scenarioLastOpenFolderWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT last_open_folder: ";
    std::random_device seed;
    std::uniform_int_distribution<int> draw(0, 8999);
    // The number, from 1000 to 9999, makes it unlikely that a value stored by an earlier run
    // passes for the one saved now.
    const std::string f = run.fileText("lastfolder_test_" + std::to_string(1000 + draw(seed)));
    saveLastOpenFolderWin(f);
    printScenarioLineWin(p + "(A)save→load往復 readBack=" + optionalTextWin(readLastOpenFolderWin()) + "(expect " + f +
                         ")");
    const std::string w = run.fileText("workspace_folder_test");
    // Nothing is written at this path here, so the check concerns the folder alone: the parent of
    // the path handed to the load should replace the folder saved in (A).
    loadWorkspaceIntoShell((fs::path(w) / "fake.ridu").string(), run.outDir.string(), -1);
    printScenarioLineWin(p + "(B)loadWorkspaceIntoShell経由 readBack2=" + optionalTextWin(readLastOpenFolderWin()) +
                         "(expect " + w + ")");
}

void scenarioRecentFilesWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT recent_files: ";
    // Starting from an empty list makes the counts and orders below independent of what the
    // settings held.
    writeRecentFilesWin({});
    printScenarioLineWin(p + "(A)初期化後 count=" + std::to_string(readRecentFilesWin().size()) + "(expect 0)");
    // The newest entry goes to the front, so adding a, b, c reads back as c, b, a.
    for (const char* path : {"C:\\fake\\a.ridu", "C:\\fake\\b.ridu", "C:\\fake\\c.ridu"}) addRecentFileWin(path);
    printScenarioLineWin(p + "(B)(C)3件追加後=" + scenarioList(readRecentFilesWin()) +
                         "(expect [C:\\fake\\c.ridu, C:\\fake\\b.ridu, C:\\fake\\a.ridu])");
    // A path already listed moves to the front and is not added twice: c, b, a becomes a, c, b,
    // still three entries.
    addRecentFileWin("C:\\fake\\a.ridu");
    std::vector<std::string> list = readRecentFilesWin();
    printScenarioLineWin(p + "(D)再追加後=" + scenarioList(list) +
                         "(expect [C:\\fake\\a.ridu, C:\\fake\\c.ridu, C:\\fake\\b.ridu]) count=" +
                         std::to_string(list.size()) + "(expect 3、重複除去)");

    writeRecentFilesWin({});
    // Adds n0 to n19. The list is expected to keep 15, so n19 is first, n5 last, and the five
    // oldest, n0 to n4, are dropped.
    for (int i = 0; i < 20; ++i) addRecentFileWin("C:\\fake\\n" + std::to_string(i) + ".ridu");
    list = readRecentFilesWin();
    printScenarioLineWin(
        p + "(E)20件追加後 count=" + std::to_string(list.size()) + "(expect 15) head=" + firstOrNil(list) +
        "(expect C:\\fake\\n19.ridu) tail=" + lastOrNil(list) + "(expect C:\\fake\\n5.ridu、古い0〜4は切り捨て)");

    // The scenario opens no menu, so it sets the pending list itself. Entries have the indexes 0
    // to 14 here; the index equal to the list's size, 15, stands for the command that clears the
    // list. The stored list should then be empty and the pending one gone.
    gPendingRecentFilesMenu = list;
    openRecentFileWin(gWsHwnd, static_cast<int64_t>(list.size()));
    printScenarioLineWin(p + "(F)リストを消去後 count=" + std::to_string(readRecentFilesWin().size()) +
                         "(expect 0) pendingNil=" + scenarioValue(!gPendingRecentFilesMenu->has_value()) +
                         "(expect true)");

    const std::string d = run.fileText("dummy_recent.ridu");
    // A workspace that opens: one that does not never becomes the document's.
    base::writeFileAtomically(d, R"({"layouts": [{"name": "Layout 1"}]})");
    writeRecentFilesWin({d});
    // With a single pending path, index 0 picks the file just written, which should become the
    // current workspace and head the stored list.
    gPendingRecentFilesMenu = docfield::Strings{d};
    openRecentFileWin(gWsHwnd, 0);
    printScenarioLineWin(p + "(G)実在ファイル選択後 gRiduPath==dummyRiduPath=" + scenarioValue(gRiduPath.get() == d) +
                         "(expect true) 再登録後先頭==dummyRiduPath=" +
                         scenarioValue(firstOrNil(readRecentFilesWin()) == d) + "(expect true)");

    // Emptied so that the entry found at the front afterwards can only come from the save.
    writeRecentFilesWin({});
    const std::string n = run.fileText("saved_as_newname.orv");
    std::error_code ec;
    // Removes what an earlier run may have left, so the file found later is one this run wrote.
    // With the error code, a file that is not there raises no exception.
    fs::remove(n, ec);
    const bool wrote = writeWorkspaceFileWin(n);
    printScenarioLineWin(p + "(I)保存後 wrote=" + scenarioValue(wrote) +
                         "(expect true) 履歴先頭==保存先=" + scenarioValue(firstOrNil(readRecentFilesWin()) == n) +
                         "(expect true) gRiduPath==保存先=" + scenarioValue(gRiduPath.get() == n) +
                         "(expect true) title=" + frameTitle() + "(expect Orvanta — saved_as_newname.orv)");

    // Stays empty if (I) wrote no file, and is printed as nil. It is taken before the toolbar
    // save, which writes to the same path.
    std::optional<int64_t> sizeBefore;
    if (fs::exists(n, ec)) sizeBefore = static_cast<int64_t>(fs::file_size(n, ec));
    // Set by hand so that the save has something to clear. The path set in (I) is still current,
    // so the save is expected to go there and leave gRiduPath unchanged.
    gWsDirty = true;
    saveWorkspaceFromToolbarWin(gWsFrameHwnd);
    printScenarioLineWin(p + "(J)ツールバー保存後 gRiduPath==保存先=" + scenarioValue(gRiduPath.get() == n) +
                         "(expect true) 上書き先存在=" + scenarioValue(fs::exists(n, ec)) +
                         "(expect true) dirty解除=" + scenarioValue(!gWsDirty.get()) + "(expect true) sizeBefore=" +
                         (sizeBefore ? "Optional(" + std::to_string(*sizeBefore) + ")" : std::string("nil")));
    // Rebuilt after all the changes above, then dumped at 1400 by 900.
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_recent_files", 1400, 900);
}
