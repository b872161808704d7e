#pragma once
// The compensation preset store of the workspace: one JSON file per
// instrument setup in the per-user folder's "comp_presets", written from a
// sample's spillover, listed for the compensation editor and applied to
// every later sample of the same setup while automatic compensation is on.
// Nothing is cached: every operation reads the folder anew, and every file
// system failure is silent (an empty list, a skipped file, false). UI
// thread, current document.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/CompPreset.h"
#include "VeziDova/fcs/FCSParser.h"

// A folder that replaces the preset folder for every preset operation while
// set; only the scenario runner sets it.
void setCompPresetDirOverride(std::optional<std::filesystem::path> folder);
const std::optional<std::filesystem::path>& compPresetDirOverride();

// The override when set, else "comp_presets" in the per-user folder.
std::filesystem::path compPresetFolderWin();

// The file of a preset key: the key in URL-safe Base64 without padding ("/"
// to "_", "+" to "-", "=" dropped) plus ".json", directly in the preset
// folder. The name never holds a "/", so no key reaches outside the folder.
std::filesystem::path compPresetFilePathWin(const std::string& key);

// The sample's spillover in force: its workspace entry's matrix when that
// has names, else the one registered for it in the FCS data store.
std::optional<Spillover> sampleSpilloverInForceWin(const std::string& sample);

// Writes the sample's spillover in force as the preset of its instrument,
// replacing an older one; false without a fingerprint, a spillover with
// names or a matrix that fits them, or when the file cannot be written.
bool saveCompPresetForSampleWin(const std::string& sample);

// The summaries of every readable preset file of the folder (their keys are
// the files' paths), dated ones first, newest first. Files that cannot be
// read or are no preset are left out.
std::vector<CompMath::CompPresetSummary> loadCompPresetsWin();

// Removes the given files that are preset files: inside the preset folder,
// ending in ".json" in any case and without "..". Returns how many were
// removed; anything else is skipped.
int64_t deleteCompPresetFilesWin(const std::vector<std::string>& paths);

// While automatic compensation is on, registers the sample again with the
// stored preset of its instrument when the preset's channels are the given
// spillover's (same order, upper-cased). The first time, the given spillover
// is kept in gFileOrigSpill so that switching off restores it.
void applyInstrumentPresetWin(const std::string& sample, const std::string& path,
                              const std::optional<Spillover>& registered);

// The import's step for a sample just read from its file: the stored preset
// of its instrument as above, the file's own matrix being the one remembered
// (also when an earlier file of the same name left one).
void registerFCSFileWin(const std::string& sample, const std::string& path, const std::optional<Spillover>& registered);

// Switches automatic compensation and registers every sample's spillover
// again to match: off restores the files' own matrices, on applies the
// presets. Changed samples get a new data version whose events are loaded in
// the background; graph panels and layout plot items are refreshed.
void toggleAutoCompensationWin(bool on);

// The text beside the automatic-compensation button for a sample: empty
// without a sample or fingerprint, else as AutoComp::statusText.
std::string autoCompStatusTextWin(const std::optional<std::string>& sample);
