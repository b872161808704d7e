#pragma once
// Gates kept in step across samples: turning a gate into a new link family
// that covers a sample group or every sample, deleting whole families, and
// the "unique" switch that takes one gate out of its family or puts it back.
// Current document, UI thread; the caller rebuilds the chrome afterwards.

#include <cstdint>
#include <set>
#include <string>

// Index ≥ 0: the source gains a second copy of the gate's subtree scoped to
// that group, and every other member of the group a copy of it below the
// same-named ancestors (made, with the group's scope, where missing); all
// copies share new link ids. Index −1: promoteGateToAllSamplesWin. Refusals
// are explained in the debug log only and leave no undo step.
void copyGateToGroupScopeWin(const std::string& sourceSample, const std::string& gateId, int64_t groupIndex);

// Replaces the gate's subtree in the source by an ungrouped copy with new
// link ids, copies that into every other sample, and deletes the families
// the old subtree belonged to in every sample. The caller takes the undo step.
void promoteGateToAllSamplesWin(const std::string& sourceSample, const std::string& gateId);

// Deletes, in every sample, the gates of these link families with their
// descendants.
void removeLinkedGatesWin(const std::set<std::string>& linkIds);

// On: the gate is renamed <base>-<n> (one above the largest suffix among the
// other unique members of its family) and recoloured. Off: the gate takes the
// name, colour and geometry of a member still in the family; without one it
// gets its base name back and, when another sample has a non-unique gate of
// the same scope at that name path, is replaced by a copy of that gate.
void setGateUniqueWin(const std::string& sample, const std::string& gateId, bool unique);
