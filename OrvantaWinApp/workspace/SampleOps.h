#pragma once
// The samples of the current document: removing them from the document or
// from a sample group, and the samples that group-wide operations act on.
// Current document, UI thread; nothing here redraws.

#include <cstdint>
#include <string>
#include <vector>

// The registered members of the active group in the group's order; every
// registered sample when no valid group is active.
std::vector<std::string> activeGroupSampleNamesWin();

// Drops the sample's gates and compensation, its registration, count, date,
// file path, tick and selection, and marks the workspace dirty. Its data
// version, fingerprint, spillover and folder entries and its group
// memberships stay, for a later import of the same name. No undo step.
void removeSampleFromDocumentWin(const std::string& sample);
// One file-operation undo step, then each sample removed in order; nothing
// at all for an empty list.
void removeFilesWin(const std::vector<std::string>& samples);
// Takes the samples out of the group's members and the ticked samples, after
// one file-operation undo step; they stay registered. Nothing for an index
// out of range.
void removeSamplesFromGroupWin(int64_t groupIndex, const std::vector<std::string>& samples);
