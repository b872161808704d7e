#pragma once
// Removing gates and samples from the document, always after a question:
// a gate goes with every gate below it, in each sample of its scope; samples
// leave the document, or only the active group. Also what the Delete key of
// the workspace window acts on, and the panels that close with deleted
// populations. Current document, UI thread.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/graphpanels/LayoutPlotDrops.h"
#include "platform/Win32.h"

// The shared question box (OK and Cancel, warning icon, caption "確認"); its answer.
int askOkCancelWin(HWND owner, const std::string& text);

// The question for deleting the gate; none when the sample or gate is gone.
std::optional<std::string> deleteGateConfirmMessageWin(const std::string& fileId, const std::string& gateId);
// Deletes the gate and its subtree: a unique gate in its own sample, else the
// first non-unique gate of its link in each sample of the active scope; then
// refreshes the gate tree, panels and layout plots. Asks nothing.
void performDeleteGateInScopeWin(const std::string& fileId, const std::string& gateId, bool pushUndo);
// Asks, then deletes the samples (no active group) or takes them out of the
// active group.
void confirmAndDeleteFilesWin(const std::vector<std::string>& fileNames, HWND owner);

struct TreeSelectionSplitWin {
    std::vector<std::string> samples;
    std::vector<std::pair<std::string, std::string>> gates;  // (sample, gate id)
};
// The selected rows in ascending order, sample rows and gate rows apart.
TreeSelectionSplitWin splitTreeSelectionWin(const std::set<int64_t>& rows);

// The gate selected in the front graph panel, else the tree selection.
DeleteKeyTargetWin lastGraphPanelEntryWin();
// Deletes the selected tree rows after one question; false when there was
// nothing to act on.
bool deleteSelectedTreeRowsViaKeyWin(HWND owner);

// Closes the sample's graph panels that show one of the deleted populations.
void closeGraphPanelsOfDeletedGatesWin(const std::string& sample, const std::set<std::string>& deletedGateIds);
