/*
 * Reads FCS files and registers them as samples of the current document. The reading is left to
 * buildFCSPreviewTile, whose tiles are not used here: the import takes over the sample metadata,
 * the counts and the reasons for skipped files. If at least one file could be read, an undo
 * snapshot is taken, and then paths, metadata, sample list, linked gates and group are updated in
 * that order, since later steps look up what earlier ones stored. The document state lives in
 * globals shared with the rest of the workspace window. The open dialog and the folder scan at the
 * end supply the paths.
 */
#include "OrvantaWinApp/workspace/FCSImport.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FCSPreviewTile.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "renderer/WinGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

// Together with multiple selection, the Explorer flag makes the dialog separate the folder and the
// names with null characters, the form multiSelectPathsWin takes apart.
constexpr DWORD kMultiOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
// Used for the preview when there is no UI glyph atlas to take the size from.
constexpr double kDefaultUIFontSize = 28;

// The skipped files for the status line: the first few, each with why.
std::string skippedFilesInBrief(const std::vector<SkippedFCSFile>& skipped) {
    // With five files skipped the line names three and ends with a count of 2 for the rest.
    constexpr size_t kNamed = 3;
    std::string out;
    for (size_t i = 0; i < skipped.size() && i < kNamed; ++i) {
        if (i) out += ", ";
        out += skipped[i].name + " (" + skipped[i].reason + ")";
    }
    if (skipped.size() > kNamed)
        out += AppLocalization::format(" …他%@件", static_cast<int64_t>(skipped.size() - kNamed));
    return out;
}

// Every file with why, for a message box: a reason several files share is
// one line that counts them, in the place of its first file, so that a plate
// of files that all say the same leaves every other file's line in sight.
std::string skippedFilesInFull(const std::vector<SkippedFCSFile>& skipped) {
    // Counts lines, which means reasons, not files: forty files with one shared reason take up a
    // single line of the twenty.
    constexpr size_t kListed = 20;
    std::vector<std::pair<std::string, std::vector<std::string>>> byReason;  // in order of first appearance
    // Maps a reason to its index in byReason. The index is taken as the size before the append, so
    // a new reason points at the entry added right after it. For files a, b, c with the reasons X,
    // Y, X, the entries are X with a and c, then Y with b; the text is a counted line for X
    // followed by "b: Y".
    std::map<std::string, size_t> reasonAt;
    for (const SkippedFCSFile& s : skipped) {
        const auto [it, added] = reasonAt.try_emplace(s.reason, byReason.size());
        if (added) byReason.emplace_back(s.reason, std::vector<std::string>{});
        std::vector<std::string>& names = byReason[it->second].second;
        // A name already listed under this reason is not counted twice, for instance when two
        // folders hold a file of the same name.
        if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
    }
    std::string out;
    for (size_t i = 0; i < byReason.size() && i < kListed; ++i) {
        if (i) out += "\n";
        const auto& [reason, names] = byReason[i];
        out += names.size() == 1 ? names.front() + ": " + reason
                                 : AppLocalization::format("%@ 個のファイル: %@", static_cast<int64_t>(names.size()), reason);
    }
    if (byReason.size() > kListed)
        out += AppLocalization::format("\n…他%@件", static_cast<int64_t>(byReason.size() - kListed));
    return out;
}

// The import's one box of words: the files turned away, then those read
// although they contradict themselves; empty when there is nothing to say.
std::string importReportText(const std::vector<SkippedFCSFile>& refused, const std::vector<SkippedFCSFile>& warned) {
    std::string out;
    if (!refused.empty())
        out = AppLocalization::format("次の FCS ファイルを読み込めませんでした:\n\n%@", skippedFilesInFull(refused));
    if (!warned.empty()) {
        if (!out.empty()) out += "\n\n";
        out += AppLocalization::format("次の FCS ファイルは内容に矛盾がありますが、読み込みました:\n\n%@",
                                       skippedFilesInFull(warned));
    }
    return out;
}

// Ends an import that added nothing. The list stays empty when the import stopped before any file
// was read; then there is just the status text and no box.
void showImportFailure(size_t pathCount, const std::vector<SkippedFCSFile>& skipped = {}) {
    gStatusText = AppLocalization::lookup("FCS 読込失敗(パース不可 or チャンネル<2)");
    // Files read and turned away say which and why; a user who picked them
    // must not be left guessing.
    if (!skipped.empty()) gStatusText = gStatusText.get() + ": " + skippedFilesInBrief(skipped);
    buildChrome(false);
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
    std::cout << "FCS: no tiles built from " << pathCount << " path(s).\n" << std::flush;
    if (!skipped.empty()) showFCSImportWarningWin(importReportText(skipped, {}));
}

// ["a.fcs", "b.fcs"]
std::string listLiteral(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + names[i] + "\"";
    }
    return out + "]";
}

std::string joinedLines(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += "\n";
        out += names[i];
    }
    return out;
}

// The names in order, each once.
std::vector<std::string> uniqueInOrder(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& n : names)
        if (seen.insert(n).second) out.push_back(n);
    return out;
}

void recordSampleMeta(const std::vector<LayoutSampleMeta>& metas) {
    const auto& store = NativeFcsStore::shared();
    for (const LayoutSampleMeta& meta : metas) {
        (*gSampleCounts)[meta.name] = meta.count;
        // A file without a date must also remove the date stored under its name, or a sample
        // replaced by this import would keep showing the old file's date.
        if (meta.date)
            (*gSampleDates)[meta.name] = *meta.date;
        else
            gSampleDates->erase(meta.name);
        store->cacheMeta(meta.name, meta.channels, meta.count);
        (*gFileFingerprint)[meta.name] =
            instrumentFingerprintWin(meta.keywords, static_cast<int64_t>(meta.channels.size()));
        // The path has to be in gFilePaths by now, which is why the import fills that map before
        // calling this. A compensation matrix found in the store under the name is passed on
        // together with that path; samples without one are left as they are.
        const auto path = gFilePaths->find(meta.name);
        if (path == gFilePaths->end()) continue;
        if (std::optional<Spillover> spill = store->spillover(meta.name))
            registerFCSFileWin(meta.name, path->second, spill);
    }
}

// A box and a log line for names that were samples before this import: their
// data have just been replaced, and gates drawn on the old file may no longer
// fit.
void warnAboutDuplicates(const std::vector<std::string>& names) {
    // Has to run before appendNewSamples: afterwards every imported name would be in the list and
    // count as a duplicate. It informs the user but does not hold the import back.
    std::vector<std::string> duplicates;
    for (const std::string& n : names)
        if (std::find(gSampleNames->begin(), gSampleNames->end(), n) != gSampleNames->end()) duplicates.push_back(n);
    if (duplicates.empty()) return;
    showFCSImportWarningWin(AppLocalization::format(
        "同じ名前のサンプルが既に読み込まれています:\n\n%@\n\nこのアプリはファイル名でサンプルを区別するため、同名のファイルは別のサンプルとして扱えません。読み込んだ内容で既存のサンプルが置き換わり、以前のゲートと対応しなくなる場合があります。",
        joinedLines(duplicates)));
    dlog("duplicate FCS basenames on import: " + listLiteral(duplicates));
}

// A box for files that were turned away and files that were read although
// they contradict themselves: the user learns which and why, while the
// status line only counts the samples.
void warnAboutContradictions(const std::vector<LayoutSampleMeta>& metas, const std::vector<SkippedFCSFile>& refused) {
    std::vector<SkippedFCSFile> warned;
    // A file with several warnings gives one entry for each, so its name can show up under more
    // than one reason in the box.
    for (const LayoutSampleMeta& meta : metas)
        for (const FCSWarning& w : meta.warnings) warned.push_back({meta.name, w.description()});
    if (warned.empty() && refused.empty()) return;
    showFCSImportWarningWin(importReportText(refused, warned));
    for (const SkippedFCSFile& w : warned) {
        dlog("FCS read with a warning: " + w.name + ": " + w.reason);
        std::cout << "FCS: warning: " << w.name << ": " << w.reason << "\n" << std::flush;
    }
}

void appendNewSamples(const std::vector<std::string>& names) {
    // Names already in the list keep their place, and a name that comes twice in one import is
    // added once: a list of a, b with b, c, c imported becomes a, b, c. The set of registered
    // samples is then rebuilt from the full list, not just extended.
    std::set<std::string> present(gSampleNames->begin(), gSampleNames->end());
    for (const std::string& n : names)
        if (present.insert(n).second) gSampleNames->push_back(n);
    gRegisteredSamples = std::set<std::string>(gSampleNames->begin(), gSampleNames->end());
}

void addToGroup(const std::vector<std::string>& names, const std::optional<std::string>& groupName) {
    if (!groupName) {
        // An index outside the list means that no group is active; the samples then join the
        // sample list without a group.
        if (gActiveGroup >= 0 && gActiveGroup < static_cast<int64_t>(gGroups->size()))
            addSamplesToGroupWin(gActiveGroup, names, false);
        return;
    }
    // When several groups share the name, the first one gets the samples. A new group is given
    // each name once, although the import may carry a name twice.
    const auto it = std::find_if(gGroups->begin(), gGroups->end(),
                                 [&](const WsGroup& g) { return g.name == *groupName; });
    if (it != gGroups->end())
        addSamplesToGroupWin(it - gGroups->begin(), names, false);
    else
        addGroupWin(*groupName, uniqueInOrder(names), false);
}

void ensureLayoutDoc() {
    // An existing document is left untouched, so importing samples cannot replace the user's
    // layouts. A fresh one gets a single empty layout, and the current index, tab names and sheet
    // size are set along with it because they are kept apart from the document.
    if (gLayoutDoc.get()) return;
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{Layout{}}, 0);
    doc->onDirty = [] { gWsDirty = true; };
    gLayoutDoc = std::move(doc);
    gCurLayout = 0;
    gLayoutNames = std::vector<std::string>{"Layout 1"};
    const auto [w, h] = layoutSheetPixelSize(std::nullopt, std::nullopt);
    gSheetW = w;
    gSheetH = h;
}

// Locale order without regard to case.
bool fileNameLess(const std::string& a, const std::string& b, const std::string& locale) {
    // Compares the file names alone, so a.fcs in folder Z sorts before b.fcs in folder A. Equal
    // names in different folders compare as equal, and the stable sort of the scan keeps them in
    // the order found.
    return base::collateCompare(base::toLower(fileNameOfPathWin(a)), base::toLower(fileNameOfPathWin(b)),
                                locale.c_str()) < 0;
}

}  // namespace

void importFCSFilesWin(HWND owner, std::vector<std::string> paths, const std::optional<std::string>& groupName) {
    // No paths means that the user is asked. A caller whose own search found nothing must
    // therefore not call this, or a dialog would open.
    if (paths.empty()) paths = askFCSOpenPathsWin(owner);
    if (paths.empty()) return;

    gStatusText = AppLocalization::format("FCS 読込中… (%@)", static_cast<int64_t>(paths.size()));
    buildChrome(false);
    if (const HWND canvas = gWsHwnd) {
        InvalidateRect(canvas, nullptr, FALSE);
        // Reading the files keeps the UI thread busy, and a paint that was merely requested would
        // wait until the import is over; UpdateWindow paints at once.
        UpdateWindow(canvas);
    }
    // The progress text is the toolbar's: drawn now, or the files would be
    // read under the text that was there before.
    if (const HWND toolbar = gWsToolbarHwnd) UpdateWindow(toolbar);

    if (!gBackend) {
        showImportFailure(paths.size());
        return;
    }
    const std::shared_ptr<WinGlyphAtlas> atlas = gUIGlyphAtlas;
    // Stands in for the atlas metrics so that the preview gets a valid pointer; being static, it
    // outlives the call.
    static const std::map<std::string, GlyphMetrics> kNoMetrics;
    std::vector<SkippedFCSFile> skipped;
    const std::optional<LayoutTilesResult> result =
        buildFCSPreviewTile(paths, gBackend, atlas ? &atlas->metrics() : &kNoMetrics,
                            atlas ? atlas->fontSize() : kDefaultUIFontSize, {}, &skipped);
    // The result is missing when not a single file could be used. If some were read and some not,
    // the import goes on and the skipped ones are reported further down.
    if (!result) {
        showImportFailure(paths.size(), skipped);
        return;
    }

    // Taken after the reading, so a failed import leaves no undo step behind, and before the first
    // change to the document, so undo returns to the state without the new samples.
    pushFileOpSnapshotWin();
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    // Covers all the paths asked for, skipped files included. Of two paths with the same file name
    // the later one stays.
    for (const std::string& path : paths) (*gFilePaths)[fileNameOfPathWin(path)] = path;
    gLastFolderPath = folderOfPathWin(paths.front());
    // Set by the first import and kept afterwards, while the last folder follows each import.
    if (!gFirstFcsFolder->has_value()) gFirstFcsFolder = gLastFolderPath.get();

    recordSampleMeta(result->sampleMeta);
    std::vector<std::string> names;
    names.reserve(result->sampleMeta.size());
    for (const LayoutSampleMeta& meta : result->sampleMeta) names.push_back(meta.name);
    // The order matters: the duplicate check compares with the sample list as it was before, and
    // just after it the new names are appended.
    warnAboutDuplicates(names);
    warnAboutContradictions(result->sampleMeta, skipped);
    appendNewSamples(names);
    for (const std::string& name : names) addLinkedGatesToSampleWin(name, 0, true);
    addToGroup(names, groupName);
    ensureLayoutDoc();

    rebuildGateTree();
    rebuildLayoutTilesFromDoc(true);
    gWsDirty = true;
    std::string status = AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", result->loaded);
    if (result->skipped >= 1)
        status += AppLocalization::format(" / %@ 件スキップ: %@", result->skipped, skippedFilesInBrief(skipped));
    gStatusText = status;

    buildPaperTile();
    buildChrome(false);
    buildLayoutChromeTile();
    updateWindowTitlesWin();
    // The frame may still be hidden when the import is started; it is shown and brought to the
    // front once there are samples to see.
    if (const HWND frame = gWsFrameHwnd; frame && !IsWindowVisible(frame)) {
        ShowWindow(frame, SW_SHOW);
        SetForegroundWindow(frame);
    }
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, TRUE);
    std::cout << "FCS: registered " << result->loaded << " new sample(s) (skipped " << result->skipped
              << ") — no plots auto-created (mac忠実).\n"
              << std::flush;
}

std::vector<std::string> askFCSOpenPathsWin(HWND owner) {
    // The list alternates between the text shown to the user and the patterns that belong to it,
    // separated by semicolons.
    const std::u16string filter = fileDialogFilterWin({"FCS Files (*.fcs;*.lmd)", "*.fcs;*.lmd", "All Files (*.*)", "*.*"});
    // Filled with zeros because the dialog reads the buffer as well: a leading null means that no
    // file name is proposed.
    std::vector<char16_t> buffer(kFCSOpenBufferUnitsWin, u'\0');
    return openMultiFileDialogWin(buffer, owner, filter);
}

std::vector<std::string> openMultiFileDialogWin(std::vector<char16_t>& fileBuffer, HWND owner,
                                                const std::u16string& filter) {
    if (fileBuffer.empty()) return {};
    OPENFILENAMEW ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = fileBuffer.data();
    // The size is counted in characters, not bytes, and is capped to what the 32-bit field can
    // hold.
    ofn.nMaxFile = static_cast<DWORD>(std::min<size_t>(fileBuffer.size(), 0xFFFFFFFFu));
    ofn.Flags = kMultiOpenFlags;
    if (!GetOpenFileNameW(&ofn)) return {};
    return multiSelectPathsWin(fileBuffer);
}

std::vector<std::string> multiSelectPathsWin(std::span<const char16_t> buffer) {
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < buffer.size()) {
        size_t end = start;
        while (end < buffer.size() && buffer[end] != u'\0') ++end;
        // An empty text is the second of two nulls in a row, which ends the list. Whatever lies
        // behind it in the buffer is not read.
        if (end == start) break;
        texts.push_back(stringFromWideBufferWin(buffer.subspan(start, end - start)));
        start = end + 1;
    }
    // One text is already a full path. With more, "C:\data", "a.fcs", "b.fcs" become
    // "C:\data\a.fcs" and "C:\data\b.fcs", while the root "D:\" gives "D:\a.fcs" without a second
    // separator.
    if (texts.size() <= 1) return texts;
    // A drive or file system root already ends with its separator.
    const std::string& folder = texts.front();
    const bool endsWithSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    std::vector<std::string> paths;
    for (size_t i = 1; i < texts.size(); ++i)
        paths.push_back(endsWithSeparator ? folder + texts[i] : folder + separator + texts[i]);
    return paths;
}

void showFCSImportWarningWin(const std::string& message) {
    const std::u16string text = base::utf8ToUtf16(message);
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("FCS の読み込み"));
    MessageBoxW(gWsHwnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

std::vector<std::string> scanFolderForFCSFilesWin(const std::string& folder) {
    std::vector<std::string> found;
    std::vector<fs::path> stack{fs::path(folder)};
    // A link back to a folder above must not send the scan round forever.
    std::set<fs::path> visited;
    while (!stack.empty()) {
        const fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        // The canonical path serves to recognise a folder reached by another way, such as a link.
        // The listing itself goes through dir, so the paths found keep the spelling of the folder
        // that was passed in.
        const fs::path canonical = fs::canonical(dir, ec);
        if (ec || !visited.insert(canonical).second) continue;
        fs::directory_iterator it(dir, ec);
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            // An error in the middle of a listing ends this folder but keeps the files already
            // found in it and goes on with the folders still on the stack.
            if (ec) break;
            const fs::path full = dir / it->path().filename();
            std::error_code typeError;
            // Subfolders go on the stack instead of into a recursive call, so deep trees do not
            // use up the call stack. A folder whose name ends in .fcs is entered, not collected.
            if (fs::is_directory(full, typeError)) {
                stack.push_back(full);
                continue;
            }
            const std::string lowered = base::toLower(full.filename().string());
            if (lowered.ends_with(".fcs") || lowered.ends_with(".lmd")) found.push_back(full.string());
        }
    }
    const std::string locale = userLocaleNameWin();
    std::stable_sort(found.begin(), found.end(),
                     [&](const std::string& a, const std::string& b) { return fileNameLess(a, b, locale); });
    return found;
}
