#include "OrvantaWinApp/workspace/WorkspaceFiles.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "VeziDova/geometry/PaperSpec.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "base/FileIO.h"

namespace {
// Larger files are not workspaces; refusing them keeps a stray path from
// taking all memory.
constexpr uint64_t kMaxWorkspaceFileBytes = uint64_t{2} << 30;
}  // namespace

std::pair<float, float> layoutSheetPixelSize(const std::optional<std::string>& paper,
                                             std::optional<double> printScale) {
    const CGSize sheet = LayoutSheetGeom::sheetSize(paper ? std::optional<std::string_view>(*paper) : std::nullopt);
    const double factor = 100.0 / std::max(PaperSpec::printScalePercent(printScale), 1.0);
    return {static_cast<float>(std::round(sheet.width * factor)), static_cast<float>(std::round(sheet.height * factor))};
}

DecodedWorkspaceFile decodeWorkspaceFile(const std::string& path) {
    std::string readError;
    const auto bytes = base::readFile(path, kMaxWorkspaceFileBytes, &readError);
    if (!bytes) return {std::nullopt, readError};
    WorkspaceFileDecoding decoded = decodeWorkspaceData(*bytes);
    return {std::move(decoded.workspace), std::move(decoded.error)};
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
