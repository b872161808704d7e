#include "OrvantaWinApp/workspace/FileDialogs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/Utf.h"

namespace {

constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
constexpr DWORD kSaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;

const std::vector<std::string>& jsonFilter() {
    static const std::vector<std::string> texts = {"JSON (*.json)", "*.json", "All Files (*.*)", "*.*"};
    return texts;
}

// The record every dialog shares; `folder` and `defaultExt` must outlive the
// call, an empty one meaning none.
OPENFILENAMEW dialogRecord(HWND owner, const std::u16string& filter, std::vector<char16_t>& fileBuffer,
                           const std::u16string& folder, const std::u16string& defaultExt, DWORD flags) {
    OPENFILENAMEW ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = fileBuffer.data();
    ofn.nMaxFile = static_cast<DWORD>(std::min<size_t>(fileBuffer.size(), 0xFFFFFFFFu));
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    ofn.Flags = flags;
    return ofn;
}

std::u16string folderUnits(const std::optional<std::string>& folder) {
    return folder ? base::utf8ToUtf16(*folder) : std::u16string();
}

std::optional<std::string> chooseSaveFile(HWND owner, const std::vector<std::string>& filterTexts,
                                          const std::u16string& defaultExt, std::string_view initialName,
                                          const std::optional<std::string>& initialFolder) {
    const std::u16string filter = fileDialogFilterWin(filterTexts);
    std::vector<char16_t> buffer = fileDialogBufferWin(initialName);
    const std::u16string folder = folderUnits(initialFolder);
    OPENFILENAMEW ofn = dialogRecord(owner, filter, buffer, folder, defaultExt, kSaveFlags);
    if (!GetSaveFileNameW(&ofn)) return std::nullopt;
    return stringFromWideBufferWin(buffer);
}

// The save dialog of an export: it starts in the folder the last export went
// to (while it exists) and remembers the folder of the file chosen.
std::optional<std::string> chooseExportFile(HWND owner, const std::vector<std::string>& filterTexts,
                                            const std::u16string& defaultExt, std::string_view initialName) {
    std::optional<std::string> folder = readLastExportFolderWin();
    std::error_code ec;
    if (folder && !std::filesystem::is_directory(*folder, ec)) folder.reset();
    std::optional<std::string> path = chooseSaveFile(owner, filterTexts, defaultExt, initialName, folder);
    if (!path) return std::nullopt;
    const size_t slash = path->find_last_of('/');
    if (slash != std::string::npos) saveLastExportFolderWin(slash == 0 ? "/" : path->substr(0, slash));
    return path;
}

}  // namespace

std::u16string fileDialogFilterWin(const std::vector<std::string>& texts) {
    std::u16string out;
    for (const std::string& text : texts) {
        out += base::utf8ToUtf16(text);
        out.push_back(u'\0');
    }
    out.push_back(u'\0');
    return out;
}

std::vector<char16_t> fileDialogBufferWin(std::string_view initialName) {
    std::vector<char16_t> buffer(kFileDialogBufferUnitsWin, u'\0');
    const std::u16string name = base::utf8ToUtf16(initialName);
    std::copy_n(name.begin(), std::min(name.size(), buffer.size() - 1), buffer.begin());
    return buffer;
}

std::optional<std::string> chooseOpenFileWin(const std::optional<std::string>& initialFolder, HWND owner,
                                             const std::u16string& filter, std::vector<char16_t>& fileBuffer) {
    if (fileBuffer.empty()) return std::nullopt;
    const std::u16string folder = folderUnits(initialFolder);
    OPENFILENAMEW ofn = dialogRecord(owner, filter, fileBuffer, folder, {}, kOpenFlags);
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return stringFromWideBufferWin(fileBuffer);
}

std::optional<std::string> askWorkspaceOpenPathWin(HWND owner) {
    std::vector<char16_t> buffer = fileDialogBufferWin({});
    const std::u16string filter = fileDialogFilterWin({"Orvanta / FlowJo Workspace (*.orv;*.ridu;*.wsp;*.jo)",
                                                       "*.orv;*.ridu;*.wsp;*.jo", "All Files (*.*)", "*.*"});
    return chooseOpenFileWin(readLastOpenFolderWin(), owner, filter, buffer);
}

std::optional<std::string> askWorkspaceSavePathWin(HWND owner) {
    return chooseSaveFile(owner, {"Orvanta Workspace (*.orv)", "*.orv", "All Files (*.*)", "*.*"}, u"orv",
                          defaultSaveFileNameWin() + ".orv", initialSaveFolderWin());
}

std::optional<std::string> askJSONSavePathWin(HWND owner, const std::string& defaultName) {
    return chooseSaveFile(owner, jsonFilter(), u"json", defaultName, std::nullopt);
}

std::optional<std::string> askJSONOpenPathWin(HWND owner) {
    std::vector<char16_t> buffer = fileDialogBufferWin({});
    return chooseOpenFileWin(std::nullopt, owner, fileDialogFilterWin(jsonFilter()), buffer);
}

std::optional<std::string> askCSVSavePathWin(HWND owner) {
    return chooseSaveFile(owner, {"CSV (*.csv)", "*.csv", "All Files (*.*)", "*.*"}, u"csv", "flow_stats.csv",
                          std::nullopt);
}

std::optional<std::string> choosePNGSavePathWin(HWND owner, const std::string& defaultName) {
    return chooseExportFile(owner, {"PNG Image (*.png)", "*.png", "All Files (*.*)", "*.*"}, u"png", defaultName);
}

std::optional<std::string> saveDialogWithFilterWin(HWND owner, const std::string& defaultName,
                                                   const std::string& description, const std::string& ext) {
    const std::string pattern = "*." + ext;
    return chooseExportFile(owner, {description + " (" + pattern + ")", pattern, "All Files (*.*)", "*.*"},
                            base::utf8ToUtf16(ext), defaultName);
}

std::string stringFromWideBufferWin(std::span<const char16_t> buffer) {
    return utf16ZeroTerminatedWin(buffer).value_or(std::string());
}
