#pragma once
// Small look-ups and actions over the shell that scenarios share.
// Current document, UI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// The word after the first one (the program) that names a workspace file by
// its extension (".orv", ".ridu", ".wsp", ".jo", in any letter case).
std::optional<std::string> resolveBareRiduArg(const std::vector<std::string>& arguments);

// The gate stored under gateId in the sample's analysis entry, or null.
GateObj* gateObjForSampleWin(const std::string& sample, const std::string& gateId);
// The first gate of the sample (in the order of its gate map) whose link id
// equals the given one, two absent ones counting as equal; or null.
GateObj* findGateWithSameLink(const std::string& sample, const std::optional<std::string>& linkId);
// The gates stored under their ids in the sample's entry (made when
// missing), their ids appended to its listing order.
void putGatesIntoSampleWin(const std::string& sample, const std::vector<GateObj>& gates);
// A gate as the memberwise constructor makes it: channels 0 and 1, empty
// geometry, nothing else set.
GateObj plainGateWin(const std::string& id, const std::string& type, const std::string& name, const std::string& linkId,
                     bool unique);

// A click (press and release) at the centre of the first chrome area with
// that id on the workspace canvas; false when there is no such area.
bool clickWorkspaceHitWin(const std::string& id);

// One sample row per id: grey, counts 100, 200, …, as the gate tree's rows.
std::vector<GateTreeRow> sampleRowsWin(const std::vector<std::string>& samples);
// The pill of the group added last among the workspace chrome's areas.
std::optional<UIHit> findNewestGroupPillHit(const std::vector<UIHit>& hits);
// The centre of the first workspace chrome area with that id, truncated.
std::optional<std::pair<int32_t, int32_t>> wsChromeHitCentreWin(const std::string& id);
// The value truncated toward zero, in decimal.
std::string truncatedTextWin(double v);

// The names, in list order, that are registered samples of the document.
std::vector<std::string> registeredSampleNamesWin(const std::vector<std::string>& names);

// The number of gates of the sample's analysis entry; −1 without one.
int64_t sampleGateCountWin(const std::string& sample);
// The first gate of the sample with that name, or null.
GateObj* findGateNamed(const std::string& sample, const std::string& name);
// The events of the sample inside the gate's population, from its data and
// gate descriptors; nothing when it cannot be computed.
std::optional<int64_t> gatePopulationCountWin(const std::string& sample, const std::string& gateId);

// A rectangle gate (a range gate with the range flag) on the sample, made as
// the workspace makes one from numbers, that is also the first of its family:
// its link id is its own id, and with the apply switch its copies in the
// active group's samples share it. The scope switch gives it the active
// group; the undo switch records a step first. The new gate's id.
std::string addRectGateWin(const std::string& sample, int64_t xChan, std::optional<int64_t> yChan, bool range,
                           double x0, double x1, double y0, double y1, const std::optional<std::string>& parent,
                           const std::optional<std::string>& name, bool scope, bool apply, bool recordUndo);

// An optional text as scenario lines describe it: Optional("…") with
// backslashes and double quotes escaped, or nil.
std::string optionalTextWin(const std::optional<std::string>& v);

// A single-precision value in its shortest round-trip form, whole numbers
// with ".0".
std::string scenarioFloatWin(float v);

// The index of the first gate tree row the predicate accepts.
std::optional<size_t> gateTreeRowIndexWin(const std::function<bool(const GateTreeRow&)>& accept);
// Accepts the sample row of a sample; the other accepts the row of one of
// the sample's gates.
std::function<bool(const GateTreeRow&)> sampleRowPredicateWin(const std::string& sample);
std::function<bool(const GateTreeRow&)> gateRowPredicateWin(const std::string& sample, const std::string& gateId);
// The sample row of a sample, and the row of a sample's gate.
std::optional<size_t> indexOfSampleRowWin(const std::string& sample);
std::optional<size_t> indexOfGateRowWin(const std::string& sample, const std::string& gateId);
// The sample's row in the gate tree as it stands, or null.
const GateTreeRow* sampleRowForFileWin(const std::string& sample);
// The first gate of the sample other than `except` whose group scope is
// groupId (absent: no scope), or null.
GateObj* sampleGateWithGroupWin(const std::string& sample, const std::optional<int64_t>& groupId,
                                const std::optional<std::string>& except);
