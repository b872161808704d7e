#include <cmath>
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/ClipboardPaste.h"
#include "OrvantaWinApp/export/ClipboardSvg.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/DroppedFiles.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/MainMenu.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/workspace/RecentFilesMenu.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/layout/GridSnap.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecentFilesFirstCommand = 6500;
constexpr int kRecentFilesLastCommand = 6515;
constexpr int kFileFirstCommand = 7000;
constexpr int kEditFirstCommand = 7020;
constexpr int kViewFirstCommand = 7040;
constexpr int kViewLastCommand = 7059;
constexpr int kGridFirstCommand = 7046;
constexpr int kWindowFirstCommand = 7060;
constexpr int kAboutCommand = 7400;

// The placing dialog's answer buffer, in UTF-16 units: room for many names.
constexpr size_t kPlaceFileBufferUnits = 32768;
constexpr uint64_t kMaxPlacedFileBytes = uint64_t{2} << 30;
// How far each next placed drawing or image moves.
constexpr double kPlaceStep = 18;

void invalidate(HWND hwnd, BOOL erase) {
    if (hwnd) InvalidateRect(hwnd, nullptr, erase);
}

// Commands for the layout do nothing when they came through another window.
bool forLayout(HWND hwnd) { return layoutCommandTargetWin(hwnd); }

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext;
}

// The kinds the placing dialog offers, in its order.
std::vector<std::string> placeableKinds() {
    std::vector<std::string> kinds = {"pdf", "ai"};
    kinds.insert(kinds.end(), std::begin(kPresentationExtensions), std::end(kPresentationExtensions));
    kinds.push_back("svg");
    for (const std::string& ext : dropImageExtensionsWin()) kinds.push_back(ext.substr(1));
    return kinds;
}

void fileCommandWin(int id, HWND hwnd) {
    switch (id) {
        case 7000: newWorkspaceWindowWin(); return;
        case 7001: newLayoutWindowWin(); return;
        case 7002:
            if (const std::optional<std::string> path = askWorkspaceOpenPathWin(hwnd)) openWorkspaceFileWin(*path);
            return;
        case 7003: saveWorkspaceWin(hwnd); return;
        case 7004: saveWorkspaceAsWin(hwnd); return;
        case 7005: importFCSFilesWin(hwnd, {}); return;
        case 7006: placeFileInLayoutWin(hwnd); return;
        case 7007:
            // -1 names no panel, so an empty list closes nothing.
            closeGraphPanelWin(gGraphPanels->empty() ? -1 : gGraphPanels->back().id);
            return;
        case 7008: printLayoutWin(hwnd, true); return;
        case 7009: quitFromMenuWin(); return;
        default: return;
    }
}

void selectAllOnPageWin() {
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) doc->selectAll();
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
}

void cutSelectionCommandWin(HWND hwnd) {
    if (editControlCommandWin("cut") || !forLayout(hwnd)) return;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || doc->selectedIds().empty()) return;
    copySelectionWin();
    doc->deleteSelection();
    redrawLayoutAfterEdit(true);
}

void editCommandWin(int id, HWND hwnd) {
    switch (id) {
        case 7020: undoLayoutCommandWin(hwnd); return;
        case 7021:
            if (!editControlCommandWin("copy") && forLayout(hwnd)) copySelectionWin();
            return;
        case 7022:
            if (forLayout(hwnd) && !copySelectionAsSVGWin(hwnd)) MessageBeep(0);
            return;
        case 7023:
            if (forLayout(hwnd)) copySelectionAsPNGWin(hwnd);
            return;
        case 7024: cutSelectionCommandWin(hwnd); return;
        case 7025:
            if (!editControlCommandWin("paste") && forLayout(hwnd)) pasteFromClipboardWin();
            return;
        case 7026:
            if (forLayout(hwnd) && !gTextEditHwnd.get()) duplicateSelectionWin();
            return;
        case 7027:
            if (!editControlCommandWin("selectAll") && forLayout(hwnd)) selectAllOnPageWin();
            return;
        case 7028:
            if (forLayout(hwnd)) layoutToolbarCommandWin("lt:style:bold");
            return;
        case 7029:
            if (forLayout(hwnd)) layoutToolbarCommandWin("lt:style:italic");
            return;
        case 7030: redoLayoutCommandWin(hwnd); return;
        default: return;
    }
}

void toggleGateColorModeWin() {
    gGateColorMode = gGateColorMode == GateColorModeWin::colored ? GateColorModeWin::black : GateColorModeWin::colored;
    writeGateColorModeSetting(gGateColorMode);
    refreshMainMenuWin();
    // Every plot on the page is drawn again in the new colours.
    gItemPlotCache->clear();
    gPlotBuiltGeneration->clear();
    gPlotRenderRequestById->clear();
    gPlotContentGeneration = gPlotContentGeneration + 1;
    gPlotForceRenderNextPaint = true;
    invalidate(gLayoutHwnd, FALSE);
}

void setRulerUnitWin(RulerUnitWin unit) {
    gRulerUnit = unit;
    writeRulerUnitSetting(unit);
    refreshMainMenuWin();
    invalidate(gLayoutHwnd, FALSE);
}

void toggleGuidesWin() {
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc; doc) {
        const std::optional<LayoutGuides> guides = doc->currentGuides();
        const bool on = !(guides && guides->on.value_or(false));
        doc->setGuides(on, gSheetW, gSheetH);
        buildGuidesTileWin();
    }
    refreshMainMenuWin();
    invalidate(gLayoutHwnd, FALSE);
}

void viewCommandWin(int id) {
    switch (id) {
        case 7041: toggleGateColorModeWin(); return;
        case 7042: setRulerUnitWin(RulerUnitWin::cm); return;
        case 7043: setRulerUnitWin(RulerUnitWin::inch); return;
        case 7044:
            gShowMoveDist = !gShowMoveDist.get();
            refreshMainMenuWin();
            return;
        case 7045: toggleGuidesWin(); return;
        default: break;
    }
    const std::span<const int64_t> steps = GridSnap::choices();
    const int64_t i = id - kGridFirstCommand;
    if (i < 0 || i >= static_cast<int64_t>(steps.size())) return;
    gGridSnapMm = static_cast<int>(steps[static_cast<size_t>(i)]);
    writeGridSnapSetting(gGridSnapMm);
    refreshMainMenuWin();
}

void showAboutFromMenuWin(HWND hwnd) {
    const HWND frame = gWsFrameHwnd;
    if (const HWND owner = frame ? frame : hwnd) showAboutDialogWin(owner);
}

void bringDocumentForwardWin(int64_t entry) {
    if (entry < 0 || entry >= static_cast<int64_t>(gWindowMenuDocIds.size())) return;
    activateDocumentForHwndWin(gWindowMenuDocIds[static_cast<size_t>(entry)]);
    const HWND frame = gWsFrameHwnd;
    if (!frame) return;
    if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
    SetForegroundWindow(frame);
}

// A new frame opens down and to the right of the one it was made from, as
// desktops cascade windows, so that it does not hide it exactly; one that
// would leave the work area starts again at its top-left corner.
void cascadeFrom(HWND previous, HWND frame) {
    RECT from{}, work{};
    if (!previous || !IsWindow(previous) || !GetWindowRect(previous, &from)) return;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int step = static_cast<int>(std::lround(30 * (gSystemDpi > 0 ? gSystemDpi : 96) / 96.0));
    const int w = from.right - from.left, h = from.bottom - from.top;
    int x = from.left + step, y = from.top + step;
    if (work.right > work.left && (x + w > work.right || y + h > work.bottom)) {
        x = work.left;
        y = work.top;
    }
    SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window set of New: false when it could not be made whole.
bool openNewWindowSetWin(bool fileListVisible) {
    const HWND previousFrame = gWsFrameHwnd;
    if (!createAnotherDocumentWindowSetWin("Orvanta")) return false;
    const HWND frame = gWsFrameHwnd, canvas = gWsHwnd;
    if (!frame || !canvas) return false;
    cascadeFrom(previousFrame, frame);
    gFileListVisible = fileListVisible;
    buildChrome(false);
    syncEmbeddedLayoutChildRect();
    buildLayoutChromeTile();
    ensureDefaultLayoutDocWin();
    ShowWindow(frame, SW_SHOWDEFAULT);
    UpdateWindow(canvas);
    InvalidateRect(canvas, nullptr, TRUE);
    return true;
}

}  // namespace

bool handleMenuCommandWin(int id, HWND hwnd) {
    if (id >= kRecentFilesFirstCommand && id <= kRecentFilesLastCommand) {
        if (!gPendingRecentFilesMenu->has_value() || !hwnd) return false;
        openRecentFileWin(hwnd, id - kRecentFilesFirstCommand);
        return true;
    }
    if (id >= kFileFirstCommand && id < kEditFirstCommand) {
        fileCommandWin(id, hwnd);
        return true;
    }
    if (id >= kEditFirstCommand && id < kViewFirstCommand) {
        editCommandWin(id, hwnd);
        return true;
    }
    if (id >= kViewFirstCommand && id <= kViewLastCommand) {
        viewCommandWin(id);
        return true;
    }
    if (id == kAboutCommand) {
        showAboutFromMenuWin(hwnd);
        return true;
    }
    if (id >= kWindowFirstCommand) {
        bringDocumentForwardWin(id - kWindowFirstCommand);
        return true;
    }
    return false;
}

void newWorkspaceWindowWin() { openNewWindowSetWin(true); }

void newLayoutWindowWin() {
    if (openNewWindowSetWin(false)) showLayoutWindow();
}

void quitFromMenuWin() {
    std::vector<int64_t> ids;
    for (const auto& [id, document] : gDocuments) ids.push_back(id);
    for (const int64_t id : ids) {
        const auto it = gDocuments.find(id);
        if (it == gDocuments.end()) continue;  // closed with an earlier one
        setCurrentDocument(it->second);
        gActiveDocumentId = id;
        const HWND frame = gWsFrameHwnd;
        if (!frame || !IsWindow(frame)) continue;
        if (!confirmCloseWin(frame, true)) return;
        DestroyWindow(frame);
    }
}

void undoLayoutCommandWin(HWND hwnd) {
    if (editControlCommandWin("undo")) return;
    if (forLayout(hwnd)) {
        layoutToolbarCommandWin("lt:undo");
        return;
    }
    if (undoWorkspaceWin()) invalidate(gWsHwnd, FALSE);
}

void redoLayoutCommandWin(HWND hwnd) {
    // Ctrl+Y comes here through the accelerator table: while a text is being
    // edited it redoes in the text, never a layout step under the edit.
    if (editControlCommandWin("redo")) return;
    if (forLayout(hwnd)) {
        layoutToolbarCommandWin("lt:redo");
        return;
    }
    if (redoWorkspaceWin()) invalidate(gWsHwnd, FALSE);
}

bool editControlCommandWin(const std::string& command) {
    const HWND editor = gTextEditHwnd;
    if (!editor) return false;
    if (command == "copy") {
        SendMessageW(editor, WM_COPY, 0, 0);
    } else if (command == "cut") {
        SendMessageW(editor, WM_CUT, 0, 0);
    } else if (command == "paste") {
        SendMessageW(editor, WM_PASTE, 0, 0);
        syncTextEditLiveRunsWin();
    } else if (command == "selectAll") {
        SendMessageW(editor, EM_SETSEL, 0, -1);
    } else if (command == "undo" || command == "redo") {
        SendMessageW(editor, command == "undo" ? EM_UNDO : EM_REDO, 0, 0);
        syncTextEditLiveRunsWin();
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> askOpenFilePathsWin(HWND owner, const std::u16string& filter,
                                             std::vector<char16_t>& buffer) {
    if (buffer.size() < 2) return {};
    OPENFILENAMEW ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(std::min<size_t>(buffer.size(), 0xFFFFFFFFu));
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&ofn)) return {};
    // Strings ended by one 0 each, the list by a second one; the last unit
    // of the buffer is never read past.
    std::vector<std::string> strings;
    size_t at = 0;
    while (at < buffer.size() && buffer[at] != 0) {
        size_t end = at;
        while (end < buffer.size() && buffer[end] != 0) ++end;
        strings.push_back(stringFromWideBufferWin(std::span<const char16_t>(buffer).subspan(at, end - at)));
        at = end + 1;
    }
    if (strings.size() < 2) return strings;
    // A folder, then the names in it.
    const std::string& folder = strings.front();
    const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    const std::string joint = ends ? std::string() : std::string(1, static_cast<char>(fs::path::preferred_separator));
    std::vector<std::string> paths;
    for (size_t i = 1; i < strings.size(); ++i) paths.push_back(folder + joint + strings[i]);
    return paths;
}

void placeFileInLayoutWin(HWND owner) {
    std::string pattern;
    for (const std::string& kind : placeableKinds()) pattern += (pattern.empty() ? "*." : ";*.") + kind;
    const std::u16string filter =
        fileDialogFilterWin({AppLocalization::format("対応ファイル (%@)", pattern), pattern, "All Files (*.*)", "*.*"});
    std::vector<char16_t> buffer(kPlaceFileBufferUnits, u'\0');
    const std::vector<std::string> paths = askOpenFilePathsWin(owner, filter, buffer);
    if (paths.empty()) return;
    placeFilesInLayoutWin(paths, kPlaceFileStartWin, kPlaceFileStartWin);
}

void placeFilesInLayoutWin(const std::vector<std::string>& paths, double x, double y) {
    showLayoutWindow();
    for (const std::string& path : paths) {
        const std::string kind = lowerExtension(path);
        if (kind == "svg") {
            if (const std::optional<std::string> bytes = base::readFile(fs::path(path), kMaxPlacedFileBytes))
                importSVGIntoLayoutWin(*bytes, x, y);
            x += kPlaceStep;
            y += kPlaceStep;
        } else if (kind == "pdf") {
            importPDFFileWin(path);
        } else if (kind == "ai") {
            importIllustratorFileWin(path);
        } else if (isPresentationExtension(kind)) {
            importPPTXIntoLayoutWin(path);
        } else {
            importImageIntoLayoutWin(path, x, y);
            x += kPlaceStep;
            y += kPlaceStep;
        }
    }
}
