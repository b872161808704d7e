#pragma once
// The sample groups of the workspace window (gGroups, with gGroupNames and
// gActiveGroup kept in step): creating, activating, renaming (also in place
// over the pill), moving, recolouring and deleting groups, adding samples to
// a group with the group's linked gates, and the hit tests of the group bar.
// Current document, UI thread. Operations that change groups record their
// undo step first and leave the gate tree, chrome and redraw to the caller
// unless they say otherwise; an index out of range makes them do nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/gating/GateModelOps.h"
#include "platform/Win32.h"

// Appends the group (an empty name becomes "Group") in the palette colour of
// its position and makes it active; samples are taken as given.
void addGroupWin(const std::string& name, const std::vector<std::string>& samples, bool recordUndo);
// Any index is stored (negative: all samples); rebuilds the gate tree and
// chrome, redraws the canvas and refreshes the graph panels. Not an edit.
void setActiveGroupWin(int64_t index);
void renameGroupWin(int64_t index, const std::string& name);
// Gates scoped to the group become all-samples gates, those of later groups
// follow their group; the active group stays the same group, else the next
// one, else all samples.
void removeGroupWin(int64_t index);
// The group ends up at position to; the gates' scopes and the active group follow.
void moveGroupWin(int64_t from, int64_t to);
// Asks the owner to confirm, then removes the group (its samples stay) and
// rebuilds the gate tree and chrome.
void deleteGroupWin(int64_t index, HWND owner);

// Opens an edit field over the group's pill holding its name, all selected;
// a field still open is dropped without committing.
void beginGroupRenameWin(int64_t index);
// Closes the field; a name that is neither blank nor unchanged renames the group.
void commitGroupRenameWin();
// The field's procedure: Enter commits, Escape cancels.
LRESULT groupRenameFieldProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Adds the registered samples the group does not hold yet, each once and in
// order, with the group's linked gates; records no step when none is added.
void addSamplesToGroupWin(int64_t index, const std::vector<std::string>& samples, bool recordUndo);
// Gives the sample each linked root gate (with its subtree) that the other
// members of the scope share, once per link and only where the sample has no
// gate of that link; unique gates stay where they are. The scope is every
// sample with allScope, else the group at position groupId - 1. Records no
// step and rebuilds nothing.
void addLinkedGatesToSampleWin(const std::string& sample, int64_t groupId, bool allScope);
// Copies the gate and its subtree from source into target, below the target's
// population of the same name path (at its root when there is none), on the
// target's channels of the same short names. Nothing when source and target
// are the same or the source lacks the gate; false, with nothing copied, when
// the target lacks a channel of the subtree.
bool copyGateToSampleByPathWin(const std::string& source, const std::string& gateId, const std::string& target,
                               const GateModelOps::GroupOverride& override, bool clearUnique);

// Gates copied between samples find their channels by short name ($PnN):
// files of other instruments and panels list them at other positions or lack
// them. The channel lists of two samples as the FCS store knows them; both
// empty (positions kept) when either sample's channels are unknown.
struct GateChannelPair {
    std::vector<FCSChannel> from;
    std::vector<FCSChannel> to;
};
GateChannelPair gateChannelsWin(const std::string& source, const std::string& target);
// Whether the gate's subtree, and the ancestors when given (which then take
// the target's channel positions), find their channels in the target.
bool gateFitsSampleWin(const std::string& source, const FileWs& sourceWs, const std::string& gateId,
                       const std::string& target, std::vector<GateObj>* ancestors = nullptr);
// copySubtree between two samples with the channels matched; false, with
// nothing copied, when the target lacks a channel of the subtree.
bool copySubtreeOnChannelsWin(const std::string& source, const FileWs& sourceWs, const std::string& gateId,
                              const std::string& target, FileWs& targetWs, const std::optional<std::string>& parent,
                              const GateModelOps::GroupOverride& override, bool clearUnique);
// The status line naming the samples a copy left out; nothing for none.
void reportGatesLeftOutWin(const std::vector<std::string>& samples);

// No colour: the palette colour of the group's position again. Records no
// step (the colour picker's opener does).
void setGroupColorWin(int64_t index, const std::optional<std::string>& color);
// Ascending.
std::vector<int64_t> groupsContainingSampleWin(const std::string& sample);

// The group of the pill under the point in gChrome; never the all-samples pill.
std::optional<int64_t> groupBarHitWin(float x, float y);
// The same, -1 for the all-samples pill.
std::optional<int64_t> groupPillIndexAtWin(float x, float y);
// The slot a pill dragged to pointerX takes among the other pills.
int64_t groupPillInsertIndexWin(float pointerX);
// The group that gate tree rows dragged over the bar would go to: -1 (all
// samples) only when every dragged row is a sample row.
std::optional<int64_t> crossWinDropGroupAtWin();
