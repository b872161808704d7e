#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"

#include <cstdio>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "VeziDova/gating/GateModelOps.h"
#include "base/Utf.h"

namespace {

// Instruments pad their keyword values with spaces, tabs and line ends.
std::string trimmedKeyword(const FCSKeywords& keywords, const std::string& key) {
    const auto it = keywords.find(key);
    if (it == keywords.end()) return {};
    const std::string& v = it->second;
    constexpr const char* kBlank = " \t\r\n";
    const size_t first = v.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    return v.substr(first, v.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

FileFingerprint instrumentFingerprintWin(const FCSKeywords& keywords, int64_t parameterCount) {
    FileFingerprint fingerprint;
    fingerprint.cytometer = trimmedKeyword(keywords, "$CYT");
    fingerprint.serial = trimmedKeyword(keywords, "$CYTSN");
    const int64_t n = parameterCount < 1 ? 100 : parameterCount;
    for (int64_t i = 1; i <= n; ++i) {
        const std::string key = "$P" + std::to_string(i) + "V";
        if (!keywords.contains(key)) break;
        fingerprint.parameterNames.push_back(trimmedKeyword(keywords, key));
    }
    return fingerprint;
}

std::shared_ptr<LayoutDoc> makeLayoutDocWin(std::vector<Layout> layouts, int64_t activeLayout) {
    auto doc = std::make_shared<LayoutDoc>(std::move(layouts), activeLayout, 0);
    doc->onDirty = markWorkspaceDirtyWin;
    return doc;
}

void markWorkspaceDirtyWin() { gWsDirty = true; }

std::string nextWorkspaceIdWin(const std::string& prefix) {
    const int64_t n = gNextGateIdWin;
    gNextGateIdWin = n + 1;
    return prefix + std::to_string(n);
}

std::string nextGateIdWin() { return nextWorkspaceIdWin("g"); }

std::string nextQuadIdWin() { return nextWorkspaceIdWin("q"); }

void refreshAllGraphPanelsWin() {
    // Ids first, so that no reference into the list is held while a panel rebuilds.
    std::vector<int64_t> ids;
    for (const GraphPanelState& panel : *gGraphPanels) ids.push_back(panel.id);
    for (const int64_t id : ids) refreshGraphPanelPlotWin(id);
}

std::optional<std::string> populationNamePathWin(const std::optional<std::string>& gateId,
                                                 const std::string& sourceSample, const std::string& targetSample) {
    if (!gateId || !gFlowWs->has_value()) return std::nullopt;
    const FlowWorkspace& ws = **gFlowWs;
    const auto source = ws.files.find(sourceSample);
    const auto target = ws.files.find(targetSample);
    if (source == ws.files.end() || target == ws.files.end()) return std::nullopt;
    return GateModelOps::resolveNamePath(source->second.gates, gateId, target->second.gates,
                                         target->second.gateOrder);
}

std::optional<std::string> chooseFolderWin(HWND owner, const std::string& title) {
    char16_t displayName[MAX_PATH] = {};
    const std::u16string title16 = base::utf8ToUtf16(title);
    BROWSEINFOW info;
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title16.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (!list) return std::nullopt;
    char16_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(list, path);
    CoTaskMemFree(list);
    if (!ok) return std::nullopt;
    return utf16ZeroTerminatedWin(path);
}

std::string hexColorStringWin(COLORREF color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(GetRValue(color)),
                  static_cast<unsigned>(GetGValue(color)), static_cast<unsigned>(GetBValue(color)));
    return text;
}

void setLayoutNamesWin(std::vector<std::string> names) { gLayoutNames = std::move(names); }
int64_t groupRenameIndexWin() { return gGroupRenameIndex; }
HWND groupRenameHwndWin() { return gGroupRenameHwnd; }
bool useAutoCompWin() { return gUseAutoComp; }
void setUseAutoCompWin(bool on) { gUseAutoComp = on; }
void setFileFingerprintWin(const std::string& sample, FileFingerprint fingerprint) {
    (*gFileFingerprint)[sample] = std::move(fingerprint);
}
