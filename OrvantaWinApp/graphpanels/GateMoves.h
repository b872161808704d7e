#pragma once
// Moving and copying a gate, with everything below it, under another
// population of its own sample, as a drop on a gate tree row of that sample
// does (the sample's row stands for the root). A move is carried over to the
// gate's linked copies in the other samples, each under the population with
// the same name path there; a copy stays linked to the gates it was copied
// from. Refused drops change nothing and record no undo step. Current
// document, UI thread; the caller rebuilds the chrome and repaints.

#include <optional>
#include <set>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"

// Moves the gate under newParent (none: to the top level) as one undo step.
// False when the sample, gate or new parent is missing, when the new parent
// is the gate or lies below it, or when the gate is there already.
bool moveGateUnderRowWin(const std::string& sample, const std::string& gateId,
                         const std::optional<std::string>& newParent);

// Moves the first non-unique linked copy of the moved gate in each other
// sample under that sample's population of newParent's name path; a sample
// without that population, or where the move would make a loop, keeps its
// copy where it was. before is the gate as it was before the move. Returns
// the samples that changed; no refresh.
std::set<std::string> propagateGateMoveWin(const std::string& sample, const std::string& gateId,
                                           const GateObj& before, const std::optional<std::string>& newParent);

// Copies the gate and its subtree under newParent (its own parent too: a
// sibling) with fresh ids, keeping links, groups and unique flags, as one undo
// step. Refuses as the move does, but for the current parent. Returns the
// gate id.
std::string copyGateUnderRowWin(const std::string& sample, const std::string& gateId,
                                const std::optional<std::string>& newParent);
