#include "OrvantaWinApp/workspace/WorkspaceFiles.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/AppLocalization.h"
#include "VeziDova/geometry/PaperSpec.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "base/FileIO.h"

namespace {
constexpr uint64_t kMaxWorkspaceFileBytes = uint64_t{2} << 30;
std::optional<uint64_t> gTestWorkspaceLimit;
}  // namespace

uint64_t maxWorkspaceFileBytes() { return gTestWorkspaceLimit.value_or(kMaxWorkspaceFileBytes); }
void setMaxWorkspaceFileBytesForTesting(std::optional<uint64_t> limit) { gTestWorkspaceLimit = limit; }

std::pair<float, float> layoutSheetPixelSize(const std::optional<std::string>& paper,
                                             std::optional<double> printScale) {
    const CGSize sheet = LayoutSheetGeom::sheetSize(paper ? std::optional<std::string_view>(*paper) : std::nullopt);
    const double factor = 100.0 / std::max(PaperSpec::printScalePercent(printScale), 1.0);
    return {static_cast<float>(std::round(sheet.width * factor)), static_cast<float>(std::round(sheet.height * factor))};
}

DecodedWorkspaceFile decodeWorkspaceFile(const std::string& path) {
    const auto failed = [](std::string reason) { return DecodedWorkspaceFile{std::nullopt, std::move(reason)}; };
    const auto unreadable = [&](const std::error_code& ec) {
        return failed(AppLocalization::format("ファイルを読み込めません (%@)。", ec.message()));
    };
    const auto tooLarge = [&] { return failed(AppLocalization::lookup("ワークスペースとしては大きすぎるファイルです。")); };
    std::error_code ec;
    // Only a plain file: a pipe given as a workspace would wait for a writer forever.
    const auto file = base::ReadOnlyFile::openRegular(path, ec);
    if (!file) {
        if (ec == std::errc::is_a_directory) return failed(AppLocalization::lookup("フォルダです。ファイルではありません。"));
        return unreadable(ec);
    }
    const uint64_t limit = maxWorkspaceFileBytes();
    if (file->size(ec).value_or(0) > limit) return tooLarge();
    // One byte past the limit tells a file that grew while read from one that fits.
    const auto bytes = file->read(0, limit + 1, ec);
    if (!bytes) return unreadable(ec);
    if (bytes->size() > limit) return tooLarge();
    if (bytes->find_first_not_of(" \t\r\n") == std::string::npos)
        return failed(AppLocalization::lookup("ファイルが空です。"));
    WorkspaceFileDecoding decoded = decodeWorkspaceData(*bytes);
    return {std::move(decoded.workspace), std::move(decoded.error), base::stampFile(path, *bytes)};
}

std::pair<std::vector<std::string>, std::vector<std::string>> layoutAndSampleNamesWin(
    const std::optional<std::vector<Layout>>& layouts, const JSONObject& extras) {
    std::vector<std::string> layoutNames;
    if (layouts) {
        for (size_t i = 0; i < layouts->size(); ++i) {
            const auto& name = (*layouts)[i].name;
            layoutNames.push_back(name ? *name : "Layout " + std::to_string(i + 1));
        }
    }
    std::vector<std::string> samples;
    if (const JSONValue* names = extras.find("fileNames")) {
        if (const auto* list = names->arrayValue()) {
            for (const JSONValue& v : *list)
                if (const std::string* s = v.ifString()) samples.push_back(*s);
        }
    }
    if (!samples.empty() || !layouts) return {std::move(layoutNames), std::move(samples)};
    std::set<std::string> seen;
    for (const Layout& layout : *layouts) {
        for (const PlotItem& item : layout.itemsList()) {
            if (item._fname && seen.insert(*item._fname).second) samples.push_back(*item._fname);
        }
    }
    return {std::move(layoutNames), std::move(samples)};
}
