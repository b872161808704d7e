#include "OrvantaWinApp/workspace/WorkspaceSave.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/model/WorkspaceFile.h"
#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/Utf.h"

namespace {

// The largest workspace file read back to tell whether it changed on disk:
// as large as one that opens.
constexpr uint64_t kWorkspaceChangeCheckBytes = uint64_t{2} << 30;

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// A copy of the object under key, or an empty one when the key is missing or
// holds something else.
JSONObject objectOrEmpty(const JSONObject& extras, std::string_view key) {
    const JSONValue* value = extras.find(key);
    const JSONObject* object = value ? value->ifObject() : nullptr;
    return object ? *object : JSONObject();
}

JSONValue textArray(const std::vector<std::string>& texts) {
    JSONValue::Array out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.emplace_back(t);
    return JSONValue(std::move(out));
}

void setAnalysisEntries(JSONObject& extras) {
    const std::optional<FlowWorkspace>& flow = gFlowWs.get();
    if (flow) {
        // Samples the analysis no longer holds keep what the file said of them.
        JSONObject files = objectOrEmpty(extras, "files");
        for (const auto& [name, file] : flow->files) files.set(name, RiduWrite::fileEntry(file));
        extras.set("files", JSONValue(std::move(files)));
        for (auto& [key, value] :
             RiduWrite::settingsEntries(flow->axisTrans, flow->biexParams, flow->logParams, gCompRedScale,
                                        gTextStyleDefaultBold, gTextStyleDefaultItalic, gTextStyleDefaultScript))
            extras.set(key, std::move(value));
        return;
    }
    // Without analysis state the axis settings of the file stay as they were;
    // only the two settings the shell itself owns are written.
    JSONObject settings = RiduWrite::settingsEntries({}, {}, {}, gCompRedScale, gTextStyleDefaultBold,
                                                     gTextStyleDefaultItalic, gTextStyleDefaultScript);
    for (const char* key : {"compAxisRedScale", "layoutDefaults"})
        if (JSONValue* value = settings.find(key)) extras.set(key, std::move(*value));
}

void setShellEntries(JSONObject& extras) {
    const std::vector<std::string>& samples = gSampleNames.get();
    extras.set("fileNames", textArray(samples));

    // Folders as registered, never made relative: the files may lie anywhere.
    JSONObject folders = objectOrEmpty(extras, "fileFolders");
    const docfield::StringMap& paths = gFilePaths.get();
    for (const std::string& name : samples) {
        const auto it = paths.find(name);
        if (it != paths.end()) folders.set(name, JSONValue(folderOfPathWin(it->second)));
    }
    extras.set("fileFolders", JSONValue(std::move(folders)));

    if (const std::string& last = gLastFolderPath.get(); !last.empty())
        extras.set("fcsFolder", JSONValue(last));
    else if (!extras.contains("fcsFolder"))
        extras.set("fcsFolder", JSONValue::null());

    // The all-samples entry keeps its fixed name in every language: readers
    // recognise it by its flag, not by what it is called.
    std::vector<RiduWrite::GroupInfo> groups;
    groups.push_back({"All Samples", true, {}, std::nullopt});
    for (const WsGroup& g : gGroups.get()) groups.push_back({g.name, false, g.fileNames, g.color});
    extras.set("groups", RiduWrite::groupEntry(groups));
}

// A FlowJo workspace is only ever read: writing our own JSON over it would
// leave the user with a file FlowJo can no longer open.
bool holdsFlowJoWorkspace(const std::string& path) {
    std::error_code ec;
    const auto file = base::ReadOnlyFile::openRegular(path, ec);
    if (!file) return false;
    const auto head = file->read(0, 64, ec);
    return head && WorkspaceFileKind::detect(*head) != WorkspaceFileKind::ridu;
}

// Why a write failed, in the user's words: the cases a person can act on
// named plainly, anything else as the system says it.
std::string saveFailureReason(const std::string& path, const std::error_code& code) {
    switch (code.value()) {
        case ENOSPC:
        case EDQUOT:
            return AppLocalization::lookup("ディスクの空きが足りません。");
        case EACCES:
        case EPERM:
        case EROFS:
            if (base::isReadOnlyFile(path)) return AppLocalization::lookup("このファイルは書き込みが許可されていません（読み取り専用）。");
            return AppLocalization::lookup("このフォルダには書き込めません。");
        case ENOENT:
        case ENOTDIR:
            return AppLocalization::lookup("保存先のフォルダが見つかりません。");
        case EFBIG:
            return AppLocalization::lookup("ワークスペースが開けるファイルの大きさ (2 GB) を超えるため、保存しませんでした。");
        default:
            return code ? code.message() : AppLocalization::lookup("保存するデータを作れませんでした。");
    }
}

// Writes the document to path; on failure the user is told in a message box,
// since a save that fails unseen is work lost later.
bool writeOrReport(HWND owner, const std::string& path) {
    std::error_code code;
    if (writeWorkspaceFileWin(path, &code)) return true;
    std::error_code ec;
    // Where a file was already there, the user needs to hear that it is safe.
    const bool kept = std::filesystem::exists(path, ec);
    const std::string text =
        kept ? AppLocalization::format("「%@」に保存できませんでした。元のファイルはそのままです。\n\n%@",
                                       fileNameOfPathWin(path), saveFailureReason(path, code))
             : AppLocalization::format("「%@」に保存できませんでした。\n\n%@", fileNameOfPathWin(path),
                                       saveFailureReason(path, code));
    MessageBoxW(owner, base::utf8ToUtf16(text).c_str(),
                base::utf8ToUtf16(AppLocalization::lookup("保存に失敗しました")).c_str(), MB_OK | MB_ICONWARNING);
    return false;
}

enum class SaveOutcome { cancelled, failed, saved };

// Whether the document's file was written by someone else (another window
// of the program, another program) since this document read or wrote it.
bool changedOnDiskSinceReadOrSaved(const std::string& path) {
    const std::optional<docfield::DiskStamp>& known = gRiduDiskStamp.get();
    return known && known->path == path && base::changedSince(path, known->stamp, kWorkspaceChangeCheckBytes);
}

SaveOutcome saveToDocumentFile(HWND owner) {
    std::optional<std::string> path;
    if (const std::string& current = gRiduPath.get(); !current.empty() && !holdsFlowJoWorkspace(current))
        path = current;
    else
        path = askWorkspaceSavePathWin(owner);
    if (!path) return SaveOutcome::cancelled;
    if (changedOnDiskSinceReadOrSaved(*path)) {
        // Writing now would silently drop what the other writer saved.
        const std::string text =
            AppLocalization::format("「%@」は、開いたとき（または前回保存したとき）から別のプログラムによって変更されています。\n"
                                    "上書きすると、その変更は失われます。",
                                    fileNameOfPathWin(*path)) +
            "\n\n" + AppLocalization::lookup("[はい]=上書き保存 / [いいえ]=別名で保存 / [キャンセル]=キャンセル");
        const int answer = MessageBoxW(owner, base::utf8ToUtf16(text).c_str(),
                                       base::utf8ToUtf16(AppLocalization::lookup("ファイルが変更されています")).c_str(),
                                       MB_YESNOCANCEL | MB_ICONWARNING);
        if (answer == IDNO) {
            path = askWorkspaceSavePathWin(owner);
            if (!path) return SaveOutcome::cancelled;
        } else if (answer != IDYES) {
            return SaveOutcome::cancelled;
        }
    }
    return writeOrReport(owner, *path) ? SaveOutcome::saved : SaveOutcome::failed;
}

void reportSave(bool saved, const std::string& path) {
    gStatusText = saved ? AppLocalization::format("保存しました: %@", fileNameOfPathWin(path))
                        : AppLocalization::lookup("保存に失敗しました");
    buildChrome(false);
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
}

}  // namespace

bool writeWorkspaceFileWin(const std::string& path, std::error_code* failure) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;

    Workspace record = gWorkspaceRaw->value_or(Workspace());
    if (!record.version) record.version = 7;
    record.layouts = doc->layouts().toVector();
    record.activeLayout = doc->activeLayout();
    if (doc->embeddedFonts().empty())
        record.embeddedFonts = std::nullopt;
    else
        record.embeddedFonts = doc->embeddedFonts();
    setAnalysisEntries(record.extras);
    setShellEntries(record.extras);

    // The file goes to disk as it is encoded, never whole in memory; its
    // stamp is hashed on the way.
    base::Fnv1a64 hash;
    const RiduCodec::FileWrite wrote = RiduCodec::writeFile(
        record, path, maxWorkspaceFileBytes(), [&](std::string_view piece) { hash.update(piece); }, failure);
    if (wrote != RiduCodec::FileWrite::written) return false;

    const std::optional<base::FileStamp> written = base::stampFile(path, hash.value());
    gRiduDiskStamp = written ? std::optional(docfield::DiskStamp{path, *written}) : std::nullopt;
    gRiduPath = path;
    gRiduLoadedPath = path;
    gWorkspaceRaw = std::move(record);
    gWsDirty = false;
    updateWindowTitlesWin();
    addRecentFileWin(path);
    return true;
}

bool saveWorkspaceWin(HWND owner) {
    // A text being edited is saved as typed: the edit ends first.
    endTextEditWin();
    const SaveOutcome outcome = saveToDocumentFile(owner);
    // A failure the status line keeps saying after the message box is gone;
    // success shows in the window titles.
    if (outcome == SaveOutcome::failed) reportSave(false, gRiduPath);
    return outcome == SaveOutcome::saved;
}

void saveWorkspaceAsWin(HWND owner) {
    endTextEditWin();
    const std::optional<std::string> path = askWorkspaceSavePathWin(owner);
    if (!path) return;
    reportSave(writeOrReport(owner, *path), *path);
}

void saveWorkspaceFromToolbarWin(HWND owner) {
    endTextEditWin();
    const SaveOutcome outcome = saveToDocumentFile(owner);
    if (outcome == SaveOutcome::cancelled) return;
    reportSave(outcome == SaveOutcome::saved, gRiduPath);
}

bool confirmCloseWin(HWND owner, bool quitting) {
    // Only work a save would keep is asked about: samples read from their
    // files and a document just saved lose nothing when the window goes.
    if (!gWsDirty) return true;
    const size_t samples = gSampleNames->size();

    // The verb stands inside the sentences; "閉じる" is also a button's label,
    // which English writes with a capital.
    std::string verb = quitting ? AppLocalization::lookup("終了") : AppLocalization::lookup("閉じる");
    if (!verb.empty() && verb[0] >= 'A' && verb[0] <= 'Z') verb[0] = static_cast<char>(verb[0] - 'A' + 'a');
    const std::string caption =
        quitting ? AppLocalization::lookup("アプリを終了しますか？") : AppLocalization::lookup("ウィンドウを閉じますか？");
    std::string text =
        samples ? AppLocalization::format("%@ 個のサンプルが読み込まれています。\n未保存の変更があります。\n"
                                          "ワークスペースを保存してから%@ことができます。",
                                          static_cast<int64_t>(samples), verb)
                : AppLocalization::format("保存していない変更があります。\nワークスペースを保存してから%@ことができます。",
                                          verb);
    text += "\n\n";
    text += AppLocalization::format("[はい]=保存して%@ / [いいえ]=保存せずに%@ / [キャンセル]=キャンセル", verb, verb);

    const int answer = MessageBoxW(owner, base::utf8ToUtf16(text).c_str(), base::utf8ToUtf16(caption).c_str(),
                                   MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDNO) return true;
    if (answer == IDYES) return saveWorkspaceWin(owner);
    return false;
}

std::string defaultSaveFileNameWin() {
    if (const std::string& path = gRiduPath.get(); !path.empty()) {
        const std::string name = fileNameOfPathWin(path);
        const size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    if (const std::optional<std::string>& first = gFirstFcsFolder.get()) {
        if (std::string folder = fileNameOfPathWin(*first); !folder.empty()) return folder;
    }
    return "flow_layout";
}

std::optional<std::string> initialSaveFolderWin() {
    // A workspace is saved beside itself first: the FCS folder is only where
    // a document that never had a file starts.
    if (const std::string& path = gRiduPath.get(); !path.empty()) {
        if (std::string folder = folderOfPathWin(path); isFolder(folder)) return folder;
    }
    if (const std::string& last = gLastFolderPath.get(); isFolder(last)) return last;
    return std::nullopt;
}
