#pragma once
// What every gate operation of the workspace shell shares: the undo step
// taken before a gate edit, copying gates into another sample, the refresh
// that follows a gate change (gate tree, graph panels and the layout's plot
// items that show the sample), replacing a sample's spillover, the event
// column of one channel, and the sample order of the gate tree. Current
// document, UI thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/MetalEventStore.h"

// Records the gates of every sample as one undo step and marks the workspace
// dirty. Callers take it after their checks and before their first change.
void pushGateUndoSnapshotWin();

// Copies the gate's subtree (or every root gate's) into the target below
// parentId, else below the target's gate at its parent's path of names, its
// missing ancestors copied first, alone; fresh ids, refreshed, reported.
// Nothing, and no undo step, for equal samples or a source without gates.
void applyGateToScopeWin(const std::string& sourceSample, const std::optional<std::string>& gateId,
                         const std::string& targetSample, const std::optional<std::string>& parentId);

// The refresh after a gate change: the gate tree, every graph panel's plot,
// and the layout plot items of each changed sample. The caller rebuilds the
// chrome and invalidates the canvas.
void refreshAfterGateChangeWin(const std::set<std::string>& changedSamples);

// The refresh after a channel's scale or its parameters changed: every gate
// on a channel of that name now classifies in another display space, in
// every sample. The gate tree, every graph panel's plot and labels and a
// shown statistics table are built again, and the layout's plots are marked
// stale so that they are built again when next drawn. The caller rebuilds
// the chrome and invalidates the canvas.
void refreshAfterAxisChangeWin();

// Rebuilds at once the plot data of the layout items that show the sample
// (as their own sample or in an overlay series) and were drawn before; when
// any was rebuilt, the page tiles are rebuilt and the layout window is
// invalidated.
void refreshLayoutItemsForFile(const std::string& sample);

// Replaces the sample's spillover, raises its data version and registers it
// again with the FCS store, whose compensated events for the new version are
// then read in the background. The caller rebuilds the gate tree and plots.
void setSampleSpilloverWin(const std::string& sample, const std::optional<std::vector<std::string>>& names,
                           const std::optional<std::vector<std::vector<double>>>& matrix);

// Fills the FCS store's cache of the sample for the event key version, every
// channel. Worker body; touches nothing but the store.
void prefetchSampleEventsWin(const std::string& sample, int64_t keyVersion);

// The events of one channel of the sample for an event key version (odd:
// compensated); none when the store has none.
EventColumn eventColumnWin(int64_t channel, const std::string& sample, int64_t keyVersion);

// The sort buttons of the gate tree header: the same key again reverses the
// order, another key sorts ascending by it. Rebuilds the gate tree.
void toggleSampleSortWin(const std::string& key);
