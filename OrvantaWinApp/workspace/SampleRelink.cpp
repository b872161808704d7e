#include "OrvantaWinApp/workspace/SampleRelink.h"

#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Dispatch.h"
#include "base/Utf.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> missingSamples() {
    std::vector<std::string> missing;
    for (const std::string& name : *gSampleNames)
        if (!gRegisteredSamples->contains(name)) missing.push_back(name);
    return missing;
}

int64_t registerAll(const std::map<std::string, FoundFCSWin>& found) {
    for (const auto& [name, file] : found) registerFoundFCSWin(name, file);
    return static_cast<int64_t>(found.size());
}

// The first five names joined by `separator`.
std::string firstNames(const std::vector<std::string>& names, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < names.size() && i < 5; ++i) {
        if (i) out += separator;
        out += names[i];
    }
    return out;
}

std::optional<FoundFCSWin> readFoundFCS(const std::string& folder, const std::string& name,
                                        const std::optional<FlowWorkspace>& flowWs) {
    if (!isPlainSampleFileNameWin(name)) return std::nullopt;
    FoundFCSWin found;
    // The separator goes in even after a folder that ends with one.
    found.path = folder + "/" + name;
    const FileWs* file = nullptr;
    if (flowWs) {
        const auto it = flowWs->files.find(name);
        if (it != flowWs->files.end()) file = &it->second;
    }
    if (file && file->forceKeepChannels)
        found.forceKeep = FCSForceKeep(file->forceKeepChannels->begin(), file->forceKeepChannels->end());

    ParsedFCSMeta meta;
    try {
        meta = FCSParser::parseMeta(found.path, found.forceKeep);
    } catch (...) {
        // Absent, unreadable or damaged: the sample stays missing and the
        // question lists it.
        return std::nullopt;
    }
    found.tot = meta.tot;
    if (file && file->spilloverNames && file->spilloverMat && !file->spilloverNames->empty())
        found.spill = Spillover{*file->spilloverNames, *file->spilloverMat};
    else
        found.spill = meta.spill;
    found.date = FCSParser::shownDate(meta.dateTime, meta.keywords, found.path);
    found.channels = std::move(meta.channels);
    found.keywords = std::move(meta.keywords);
    return found;
}

}  // namespace

bool isPlainSampleFileNameWin(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::map<std::string, FoundFCSWin> scanFolderForFCSWin(const std::string& folder,
                                                       const std::vector<std::string>& names) {
    std::map<std::string, FoundFCSWin> result;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return result;
    // Workers read this copy only: the document belongs to the UI thread.
    const std::optional<FlowWorkspace> flowWs = gFlowWs;
    std::vector<std::optional<FoundFCSWin>> slots(names.size());
    base::concurrentFor(names.size(), [&](size_t i) { slots[i] = readFoundFCS(folder, names[i], flowWs); });
    for (size_t i = 0; i < names.size(); ++i)
        if (slots[i]) result.insert_or_assign(names[i], std::move(*slots[i]));
    return result;
}

void registerFoundFCSWin(const std::string& name, const FoundFCSWin& found) {
    const auto& store = NativeFcsStore::shared();
    store->registerFile(name, found.path, found.spill, found.forceKeep);
    store->cacheMeta(name, found.channels, found.tot);
    (*gFilePaths)[name] = found.path;
    (*gSampleCounts)[name] = found.tot;
    if (found.date)
        (*gSampleDates)[name] = *found.date;
    else
        gSampleDates->erase(name);
    gRegisteredSamples->insert(name);
    if (!gFileFingerprint->contains(name))
        (*gFileFingerprint)[name] =
            instrumentFingerprintWin(found.keywords, static_cast<int64_t>(found.channels.size()));
}

MissingFCSAnswerWin askMissingFCSFilesActionWin(HWND owner, int64_t foundSoFar,
                                                const std::vector<std::string>& missing) {
    const int64_t count = static_cast<int64_t>(missing.size());
    std::string text = foundSoFar > 0 ? AppLocalization::format("一部のFCSファイルが見つかりません(%@件):", count)
                                      : AppLocalization::lookup("FCSファイルが見つかりません:");
    text += "\n" + firstNames(missing, "\n");
    if (count >= 6) text += AppLocalization::format("\n…他%@件", count - 5);
    text += "\n\n" + AppLocalization::lookup("[はい]=フォルダを選ぶ / [いいえ]=見つからない分をスキップ / [キャンセル]=中止");
    const std::u16string text16 = base::utf8ToUtf16(text);
    const std::u16string caption16 = base::utf8ToUtf16(AppLocalization::lookup("ワークスペースの読込"));
    const int button = MessageBoxW(owner, text16.c_str(), caption16.c_str(), MB_YESNOCANCEL | MB_ICONWARNING);
    if (button == IDYES) {
        if (auto folder = chooseFolderWin(owner, AppLocalization::lookup("FCSファイルのフォルダを選択")))
            return {MissingFCSAnswerWin::Kind::folder, std::move(*folder)};
        return {MissingFCSAnswerWin::Kind::skip, {}};
    }
    if (button == IDNO) return {MissingFCSAnswerWin::Kind::skip, {}};
    return {MissingFCSAnswerWin::Kind::cancel, {}};
}

bool ensureAllSamplesRegistered() {
    std::vector<std::string> missing = missingSamples();
    if (missing.empty()) return true;
    const int64_t totalAtStart = static_cast<int64_t>(missing.size());
    int64_t found = 0;

    if (!gFileFolders->empty()) {
        std::set<std::string> folders;
        for (const auto& [sample, folder] : *gFileFolders) folders.insert(folder);
        for (const std::string& folder : folders) {
            std::vector<std::string> here;
            for (const std::string& name : missing) {
                const auto it = gFileFolders->find(name);
                if (it != gFileFolders->end() && it->second == folder && !gRegisteredSamples->contains(name))
                    here.push_back(name);
            }
            if (!here.empty()) found += registerAll(scanFolderForFCSWin(folder, here));
        }
        missing = missingSamples();
        if (missing.empty()) return true;
    }

    std::string folder = gFcsFolder;
    for (;;) {
        const std::map<std::string, FoundFCSWin> results = scanFolderForFCSWin(folder, missing);
        found += registerAll(results);
        std::erase_if(missing, [&](const std::string& name) { return results.contains(name); });
        if (missing.empty()) return true;

        const MissingFCSAnswerWin answer = askMissingFCSFilesActionWin(gWsHwnd, found, missing);
        const int64_t stillMissing = static_cast<int64_t>(missing.size());
        switch (answer.kind) {
            case MissingFCSAnswerWin::Kind::folder:
                gLastFolderPath = answer.folder;
                folder = answer.folder;
                continue;
            case MissingFCSAnswerWin::Kind::skip:
                std::cout << "WARN: " << stillMissing << " FCS file(s) not found (" << totalAtStart
                          << " total missing at start): " << firstNames(missing, ", ")
                          << (stillMissing >= 6 ? ", ..." : "") << '\n'
                          << std::flush;
                gStatusText = AppLocalization::format("%@ サンプル / %@ 件見つからず", found, stillMissing);
                return true;
            case MissingFCSAnswerWin::Kind::cancel:
                std::cout << "INFO: workspace load cancelled by user (" << stillMissing
                          << " FCS file(s) unresolved)\n"
                          << std::flush;
                return false;
        }
    }
}
