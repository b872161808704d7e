#include "OrvantaWinApp/workspace/CompApply.h"

#include <map>
#include <optional>
#include <set>

#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/Unicode.h"

namespace {

// The edited coefficients copied into another sample's matrix wherever both
// channels of an entry are among its own.
void carryOver(const std::vector<std::string>& names, const std::vector<std::vector<double>>& matrix,
               Spillover& target) {
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < target.names.size(); ++i) index[base::toUpper(target.names[i])] = i;
    std::vector<std::optional<size_t>> mapped(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (const auto it = index.find(base::toUpper(names[i])); it != index.end()) mapped[i] = it->second;

    for (size_t r = 0; r < matrix.size() && r < names.size(); ++r) {
        if (!mapped[r] || *mapped[r] >= target.mat.size()) continue;
        std::vector<double>& row = target.mat[*mapped[r]];
        for (size_t c = 0; c < matrix[r].size() && c < names.size(); ++c)
            if (mapped[c] && *mapped[c] < row.size()) row[*mapped[c]] = matrix[r][c];
    }
}

void refreshViews(const std::vector<std::string>& samples) {
    rebuildGateTree();
    refreshAllGraphPanelsWin();
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
}

}  // namespace

void applyCompToSampleWin(const std::string& sample, const std::vector<std::string>& names,
                          const std::vector<std::vector<double>>& matrix) {
    gWsDirty = true;
    setSampleSpilloverWin(sample, names, matrix);
    refreshViews({sample});
}

void applyCompToAllSamplesWin(const std::string& sample, const std::vector<std::string>& names,
                              const std::vector<std::vector<double>>& matrix) {
    gWsDirty = true;
    setSampleSpilloverWin(sample, names, matrix);
    std::vector<std::string> refreshed{sample};
    const std::set<std::string> registered = *gRegisteredSamples;
    for (const std::string& other : registered) {
        if (other == sample) continue;
        std::optional<Spillover> spill = sampleSpilloverInForceWin(other);
        if (!spill) continue;
        carryOver(names, matrix, *spill);
        setSampleSpilloverWin(other, spill->names, spill->mat);
        refreshed.push_back(other);
    }
    refreshViews(refreshed);
}
