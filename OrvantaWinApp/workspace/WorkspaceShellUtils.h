#pragma once
// Small operations of the workspace shell that several operations share: the
// instrument fingerprint of a sample, the document's layout document, the
// same population in another sample, the folder browser, COLORREF text, and
// the accessors the scenario runner reaches the current document through.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Layout.h"
#include "platform/Win32.h"

// The instrument a sample was acquired on, which picks its compensation
// preset: cytometer is $CYT and serial $CYTSN, trimmed (empty when absent);
// parameterNames holds the trimmed voltages $P1V, $P2V, … up to the parameter
// count (100 when it is below 1), stopping at the first one that is absent.
FileFingerprint instrumentFingerprintWin(const FCSKeywords& keywords, int64_t parameterCount);

// A layout document of these pages with the shell's dirty hook installed.
std::shared_ptr<LayoutDoc> makeLayoutDocWin(std::vector<Layout> layouts, int64_t activeLayout);

// The current document has unsaved changes.
void markWorkspaceDirtyWin();

// A new id of the document: the prefix, then the gate id counter, which is
// raised by one. Gates use "g" (nextGateIdWin, also the id source of the gate
// copies), the families of quadrant and bisector gates "q" (nextQuadIdWin);
// sharing the counter, no two ids of a document share a number.
std::string nextWorkspaceIdWin(const std::string& prefix);
std::string nextGateIdWin();
std::string nextQuadIdWin();

// Restarts the plot build of every open graph panel, in list order.
void refreshAllGraphPanelsWin();

// The target sample's gate at the name path the gate has in the source
// sample; nothing without a gate id, a flow workspace or either sample's gates.
std::optional<std::string> populationNamePathWin(const std::optional<std::string>& gateId,
                                                 const std::string& sourceSample, const std::string& targetSample);

// The system folder browser over the owner; the chosen folder, or nothing
// when it was cancelled or its path cannot be had.
std::optional<std::string> chooseFolderWin(HWND owner, const std::string& title);

// "#rrggbb" in lower-case hexadecimal, red from the lowest byte.
std::string hexColorStringWin(COLORREF color);

// The current document's fields as the scenario runner sets and reads them.
void setLayoutNamesWin(std::vector<std::string> names);
int64_t groupRenameIndexWin();
HWND groupRenameHwndWin();
bool useAutoCompWin();
void setUseAutoCompWin(bool on);
void setFileFingerprintWin(const std::string& sample, FileFingerprint fingerprint);
