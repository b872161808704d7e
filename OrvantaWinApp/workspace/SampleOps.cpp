#include "OrvantaWinApp/workspace/SampleOps.h"

#include <algorithm>
#include <set>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

std::vector<std::string> activeGroupSampleNamesWin() {
    const int64_t active = gActiveGroup;
    if (active >= 0 && active < static_cast<int64_t>(gGroups->size())) {
        std::vector<std::string> names;
        for (const std::string& name : (*gGroups)[static_cast<size_t>(active)].fileNames)
            if (gRegisteredSamples->contains(name)) names.push_back(name);
        return names;
    }
    return std::vector<std::string>(gRegisteredSamples->begin(), gRegisteredSamples->end());
}

void removeSampleFromDocumentWin(const std::string& sample) {
    if (gFlowWs->has_value()) (*gFlowWs)->files.erase(sample);
    std::erase(*gSampleNames, sample);
    gRegisteredSamples->erase(sample);
    gSampleCounts->erase(sample);
    gSampleDates->erase(sample);
    gFilePaths->erase(sample);
    gCheckedSamples->erase(sample);
    if (gSelectedSample == sample) gSelectedSample = std::string();
    gWsDirty = true;
}

void removeFilesWin(const std::vector<std::string>& samples) {
    if (samples.empty()) return;
    pushFileOpSnapshotWin();
    for (const std::string& sample : samples) removeSampleFromDocumentWin(sample);
}

void removeSamplesFromGroupWin(int64_t groupIndex, const std::vector<std::string>& samples) {
    if (groupIndex < 0 || groupIndex >= static_cast<int64_t>(gGroups->size())) return;
    pushFileOpSnapshotWin();
    const std::set<std::string> removed(samples.begin(), samples.end());
    std::vector<std::string>& members = (*gGroups)[static_cast<size_t>(groupIndex)].fileNames;
    std::erase_if(members, [&](const std::string& name) { return removed.contains(name); });
    for (const std::string& sample : samples) gCheckedSamples->erase(sample);
    gWsDirty = true;
}
