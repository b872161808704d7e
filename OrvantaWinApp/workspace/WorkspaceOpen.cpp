/*
 * Turns a workspace path, from the user or the command line, into a loaded document.
 * openWorkspaceFileWin picks the window set and the FCS folder, then loadWorkspaceIntoShell runs
 * the load: loadWorkspaceShellListsWin decodes the file and fills the shell's global lists, the
 * decoded workspace is moved on to buildLayoutFromWorkspace, and the gate tree, tiles and chromes
 * are rebuilt from the result. The steps share the current document's g... globals, so the
 * document to be filled must be current before a load starts. The command-line helpers only work
 * out paths and open nothing themselves; showPdfPageWin replaces the layout document without
 * reading a workspace.
 */
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "VeziDova/model/CompactPictures.h"
#include "base/Utf.h"
#include "base/AppLocalization.h"

namespace {

// The error_code overload keeps a malformed or unreachable path from throwing; such a path simply
// counts as no folder.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string folderOfPathWin(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// A path ending in a separator gives an empty name: "C:\data\" splits into the folder "C:\data"
// and "".
std::string fileNameOfPathWin(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Argument order decides, not the order of the extensions: with "x.jo y.orv" the result is "x.jo".
// Index 0 is skipped because it holds the program path.
std::optional<std::string> workspaceArgumentWin(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        for (const std::string_view ext : {".orv", ".ridu", ".wsp", ".jo"})
            if (endsWithIgnoringCaseWin(a, ext)) return a;
    }
    return std::nullopt;
}

// A stored folder that no longer exists, as after the file moved to another computer, falls
// through to the folders near the file. For "D:\study\a.orv" that is "D:\study\wsfcs" if present,
// else "D:\study". A file that does not decode still gets a folder here, so the failure is
// reported by the load itself.
std::string resolveFcsFolderWin(const std::string& path) {
    const DecodedWorkspaceFile decoded = decodeWorkspaceFile(path);
    if (decoded.workspace) {
        if (const JSONValue* stored = decoded.workspace->extras.find("fcsFolder")) {
            if (const std::string* folder = stored->ifString(); folder && isFolder(*folder)) return *folder;
        }
    }
    const std::string folder = folderOfPathWin(path);
    const std::string beside = (std::filesystem::path(folder) / "wsfcs").string();
    return isFolder(beside) ? beside : folder;
}

std::optional<WsGroup> decodeGroupEntryWin(const JSONValue& value) {
    const JSONObject* object = value.ifObject();
    if (!object || object->empty()) return std::nullopt;
    const JSONValue* name = object->find("name");
    if (!name || !name->ifString()) return std::nullopt;
    // The all-samples mark may be stored as a boolean or as a number: true and 1 both drop the
    // entry, while false, 0 or a value of another type keeps it.
    if (const JSONValue* all = object->find("all")) {
        const bool* flag = all->ifBool();
        const double* number = all->ifNumber();
        if ((flag && *flag) || (number && *number != 0)) return std::nullopt;
    }
    WsGroup group;
    group.name = *name->ifString();
    // File names and colour are optional. Without a "fileNames" array the group is kept with no
    // files, and elements that are not strings are passed over one by one.
    if (const JSONValue* names = object->find("fileNames"); names && names->ifArray()) {
        for (const JSONValue& v : *names->ifArray())
            if (const std::string* s = v.ifString()) group.fileNames.push_back(*s);
    }
    if (const JSONValue* color = object->find("color"); color && color->ifString()) group.color = *color->ifString();
    return group;
}

// Entries that are left out leave no gap, so an index into the result can differ from the index in
// the file. A missing "groups" value, or one that is not an array, gives an empty list.
std::vector<WsGroup> decodeGroupsWin(const JSONObject& extras) {
    std::vector<WsGroup> groups;
    const JSONValue* list = extras.find("groups");
    if (!list || !list->ifArray()) return groups;
    for (const JSONValue& entry : *list->ifArray())
        if (auto group = decodeGroupEntryWin(entry)) groups.push_back(std::move(*group));
    return groups;
}

bool isDocumentEmptyWin() {
    if (!gRiduPath->empty() || !gSampleNames->empty() || gWsDirty) return false;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return true;
    // Every layout is looked at, not just the current one, so content on a page out of view also
    // keeps the document from being taken over.
    for (const Layout& layout : doc->layouts())
        if (!layout.itemsList().empty() || !layout.annotsList().empty()) return false;
    return true;
}

std::string perfStepLineWin(const std::string& step, std::chrono::steady_clock::time_point start,
                            std::chrono::steady_clock::time_point now) {
    // Counting in nanoseconds before dividing keeps the fraction: 1,234,567,890 ns becomes
    // 1.23456789 and prints as "1.235".
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count()) / 1e9;
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", seconds);
    return "PERF loadWorkspaceIntoShell: " + step + " at +" + number + "s";
}

// Flushed at each step, so that the last line printed shows how far a load came if a later step
// hangs.
void perfStepLogWin(const std::string& step, std::chrono::steady_clock::time_point start) {
    std::cout << perfStepLineWin(step, start, std::chrono::steady_clock::now()) << '\n' << std::flush;
}

WorkspaceShellListsWin loadWorkspaceShellListsWin(const std::string& path, const std::string& fcsFolder,
                                                  std::chrono::steady_clock::time_point start) {
    // The folder is remembered whatever the file holds: the next open dialog
    // starts where the user just looked.
    // A bare file name lies in the current folder.
    if (const std::string whole = absolutePathWin(path); whole.find_last_of("\\/") != std::string::npos)
        saveLastOpenFolderWin(folderOfPathWin(whole));
    DecodedWorkspaceFile decoded = decodeWorkspaceFile(path);
    // A file that did not open is not the document's: nothing names it, and
    // no save may write over what is left of the user's work in it.
    if (!decoded.workspace) return {std::nullopt, std::move(decoded.error)};
    // Pictures of older files, held as raw pixels, are kept compact from now
    // on: the next save writes them so, with the same pixels.
    if (decoded.workspace->layouts) compactRawPictures(*decoded.workspace->layouts);
    // Path and disk stamp are set together, so the stamp kept belongs to the file now named.
    // Without a stamp from the decoder the old one is cleared and not carried over from the
    // previous file.
    gRiduPath = path;
    gRiduDiskStamp = decoded.stamp ? std::optional(docfield::DiskStamp{path, *decoded.stamp}) : std::nullopt;
    gFcsFolder = fcsFolder;
    addRecentFileWin(path);

    // A reference into the decoded workspace: that workspace may only be moved out once the last
    // reader of extras, the group decoding below, is done.
    const JSONObject& extras = decoded.workspace->extras;
    auto [layoutNames, sampleNames] = layoutAndSampleNamesWin(decoded.workspace->layouts, extras);
    gLayoutNames = std::move(layoutNames);
    gSampleNames = std::move(sampleNames);
    perfStepLogWin("decodeWorkspaceFile+decodeShellMeta (" + std::to_string(gSampleNames->size()) + " samples, " +
                       std::to_string(gLayoutNames->size()) + " layouts)",
                   start);

    gGroups = decodeGroupsWin(extras);
    // Built from gGroups in the same order, so one index names the same group in both lists.
    std::vector<std::string> groupNames;
    for (const WsGroup& g : *gGroups) groupNames.push_back(g.name);
    gGroupNames = std::move(groupNames);
    // An index chosen among the previous document's groups would point at an unrelated group, or
    // past the end, in the new list.
    gActiveGroup = -1;
    perfStepLogWin("decodeGroups", start);

    const size_t samples = gSampleNames->size();
    gStatusText = samples ? AppLocalization::format("%@ サンプル", static_cast<int64_t>(samples))
                          : AppLocalization::lookup("サンプル無し");
    gFileListVisible = samples > 0;
    return {std::move(decoded.workspace), {}};
}

// The two placeholders are filled in order, file name first and reason second, so a translation
// has to keep that order.
std::string workspaceOpenFailureTextWin(const std::string& path, const std::string& reason) {
    return AppLocalization::format("ワークスペース「%@」を開けませんでした。\n\n%@", fileNameOfPathWin(path), reason);
}

bool loadWorkspaceIntoShell(const std::string& path, const std::string& fcsFolder, int64_t layoutIndex) {
    const auto start = std::chrono::steady_clock::now();
    WorkspaceShellListsWin lists = loadWorkspaceShellListsWin(path, fcsFolder, start);
    // Shared ending for both ways a load stops early: it redraws the tiles, chromes and titles
    // from whatever the globals hold at that point, without rebuilding the gate tree or changing
    // which windows are shown.
    const auto endAsCancelled = [&] {
        rebuildSelOverlay();
        buildPaperTile();
        buildChrome(false);
        buildLayoutChromeTile();
        updateWindowTitlesWin();
        if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, FALSE);
        if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
    };
    if (!lists.workspace) {
        std::cout << "ridu: cannot decode " << path << ": " << lists.error << '\n' << std::flush;
        endAsCancelled();
        perfStepLogWin("cannot open", start);
        // The first visible window owns the message box, the workspace frame before the layout
        // window. With neither visible the owner stays null and the box stands alone.
        HWND owner = nullptr;
        for (const HWND window : {gWsFrameHwnd.get(), gLayoutHwnd.get()})
            if (!owner && window && IsWindowVisible(window)) owner = window;
        MessageBoxW(owner, base::utf8ToUtf16(workspaceOpenFailureTextWin(path, lists.error)).c_str(),
                    base::utf8ToUtf16(AppLocalization::lookup("ワークスペースを開けません")).c_str(),
                    MB_OK | MB_ICONWARNING);
        return false;
    }
    // The workspace is moved away here, so lists.workspace must not be read afterwards. The sample
    // names and groups are already in the globals by this time.
    if (!buildLayoutFromWorkspace(path, fcsFolder, layoutIndex, std::move(lists.workspace))) {
        endAsCancelled();
        perfStepLogWin("cancelled by user", start);
        return false;
    }
    perfStepLogWin("buildLayoutFromWorkspace (" + std::to_string(gLayoutTiles->size()) + " tiles, " +
                       std::to_string(gSampleCounts->size()) + " samples registered)",
                   start);
    rebuildGateTree();
    perfStepLogWin("rebuildGateTree (" + std::to_string(gGateTreeRows->size()) + " rows)", start);
    rebuildSelOverlay();
    buildPaperTile();
    perfStepLogWin("buildPaperTile", start);
    buildChrome(true);
    perfStepLogWin("buildChrome", start);
    buildLayoutChromeTile();
    perfStepLogWin("buildLayoutChromeTile", start);
    updateWindowTitlesWin();
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
    // With samples the workspace frame comes to the front and the layout window is hidden; without
    // any, the layout window is shown, and the frame is hidden unless single-window mode is on.
    if (!gSampleNames->empty()) {
        if (const HWND frame = gWsFrameHwnd) {
            ShowWindow(frame, SW_SHOW);
            SetForegroundWindow(frame);
        }
        if (const HWND layout = gLayoutHwnd; layout && gLayoutVisible) {
            ShowWindow(layout, SW_HIDE);
            gLayoutVisible = false;
        }
    } else {
        showLayoutWindow();
        if (!gSingleWindowMode)
            if (const HWND frame = gWsFrameHwnd) ShowWindow(frame, SW_HIDE);
    }
    perfStepLogWin("showLayoutWindow/total", start);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const size_t items = doc ? doc->currentLayout().itemsList().size() : 0;
    std::cout << "Shell: opened " << fileNameOfPathWin(path) << " — " << gLayoutNames->size() << " layouts, "
              << gSampleNames->size() << " samples, layout[" << gCurLayout << "] " << items << " items.\n"
              << std::flush;
    return true;
}

// The result of the load is not needed here, since loadWorkspaceIntoShell tells the user about a
// file that does not decode. The file is decoded twice, once to find its FCS folder and once to
// load it.
void openWorkspaceFileWin(const std::string& path) {
    if (!isDocumentEmptyWin()) {
        // The handles are tested after the creation call because the lines below, and the load,
        // work on the window set that is then current.
        if (!createDocumentWindowSet("Orvanta") || !gWsFrameHwnd.get() || !gWsHwnd.get()) return;
        buildChrome(false);
        buildLayoutChromeTile();
        ensureDefaultLayoutDocWin();
        syncEmbeddedLayoutChildRect();
        ShowWindow(gWsFrameHwnd, SW_SHOWDEFAULT);
        UpdateWindow(gWsHwnd);
        InvalidateRect(gWsHwnd, nullptr, FALSE);
    }
    loadWorkspaceIntoShell(path, resolveFcsFolderWin(path), -1);
}

CommandLineFilesWin commandLineFilesWin(const std::vector<std::string>& arguments) {
    CommandLineFilesWin files;
    // Four arguments are the minimum: program, flag, workspace and folder. "--ridu a.orv D:\fcs 2"
    // gives layout index 2, and an index that does not parse gives -1. With the folder missing,
    // the search below still finds "a.orv" and resolves its folder.
    if (arguments.size() >= 4 && arguments[1] == "--ridu") {
        files.kind = CommandLineFilesWin::Kind::workspace;
        files.workspacePath = arguments[2];
        files.fcsFolder = arguments[3];
        if (arguments.size() >= 5) files.layoutIndex = signedDecimalWin(arguments[4]).value_or(-1);
        return files;
    }
    if (const auto workspace = workspaceArgumentWin(arguments)) {
        files.kind = CommandLineFilesWin::Kind::workspace;
        files.workspacePath = *workspace;
        files.fcsFolder = resolveFcsFolderWin(*workspace);
        return files;
    }
    files.fcsFiles = fcsPathArgumentsWin(arguments);
    if (!files.fcsFiles.empty()) files.kind = CommandLineFilesWin::Kind::fcsFiles;
    return files;
}

std::string absoluteCommandLinePathWin(const std::string& path, const std::filesystem::path& startFolder) {
    const std::filesystem::path typed(path);
    if (path.empty() || typed.is_absolute()) return path;
    std::filesystem::path whole = startFolder;
    // Joining step by step from "C:\work" turns ".\data\a.orv" into "C:\work\data\a.orv" and
    // "..\a.orv" into "C:\work\..\a.orv". A path such as "\data\a.orv" is not absolute on Windows,
    // as it names no drive; its root step resets the result to "C:\", giving "C:\data\a.orv".
    for (const std::filesystem::path& step : typed)
        if (!step.empty() && step != ".") whole /= step;
    return whole.string();
}

CommandLineFilesWin absoluteCommandLineFilesWin(CommandLineFilesWin files, const std::filesystem::path& startFolder) {
    files.workspacePath = absoluteCommandLinePathWin(files.workspacePath, startFolder);
    files.fcsFolder = absoluteCommandLinePathWin(files.fcsFolder, startFolder);
    for (std::string& path : files.fcsFiles) path = absoluteCommandLinePathWin(path, startFolder);
    return files;
}

void showPdfPageWin(int64_t pageIndex) {
    // The negative test comes first so that the cast to unsigned only sees valid values.
    if (pageIndex < 0 || static_cast<uint64_t>(pageIndex) >= gPdfPageAnnots->size() || !gBackend) return;
    const PdfPageAnnots& page = (*gPdfPageAnnots)[static_cast<size_t>(pageIndex)];
    // Tiles, plot data, highlight and selected sample refer to the document being replaced, so
    // they are dropped before the new one is put in.
    gLayoutTiles->clear();
    gTileSamples->clear();
    gPlotData = std::nullopt;
    gHighlightTile = std::nullopt;
    gSelectedSample = std::string();
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{Layout{}}, 0);
    // Attached before the insert, so that any change notice the insert raises already reaches
    // gWsDirty.
    doc->onDirty = [] { gWsDirty = true; };
    // Image objects stay in the document: the page's image tiles are made
    // from it below, and a later save must not lose them.
    doc->insertAnnotations(page.annots.toVector(), false, false, true);
    gLayoutDoc = std::move(doc);
    gWorkspaceRaw = std::nullopt;
    gSheetW = page.sheetW;
    gSheetH = page.sheetH;
    // Holds the page's index among the PDF pages, although the new document has a single layout,
    // created with index 0.
    gCurLayout = pageIndex;
    // The rebuilds read the globals, so they follow the new document and sheet size.
    rebuildAnnotGeom();
    buildPaperTile();
    buildLayoutChromeTile();
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, TRUE);
}
