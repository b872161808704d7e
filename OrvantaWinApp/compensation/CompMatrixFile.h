#pragma once
// The compensation editor's matrix file: "comp:save" writes the edited
// matrix with the reference sample's instrument keywords as pretty-printed
// JSON (keys sorted), "comp:load" reads such a file back and copies its
// coefficients into the edited matrix by channel name; "comp:savepref"
// stores the reference sample's matrix as its instrument's preset.
//
// UI thread, current document. The result of each command shows in the
// editor's status line.

#include <string>

#include "VeziDova/fcs/CompPreset.h"
#include "platform/Win32.h"

// The largest matrix file read; a matrix of a few hundred channels is far
// smaller.
inline constexpr uint64_t kCompMatrixFileMaxBytes = 16 * 1024 * 1024;

// The editor's matrix and names with the reference sample's fingerprint
// ($CYT, $CYTSN and each $PnV as "$P<n>V"; empty without a fingerprint).
CompMath::CompPreset makeCompPresetFromEditorWin(const std::string& savedAt);

// The file's text: pretty-printed with sorted keys; none when a number
// cannot be written.
std::optional<std::string> encodeCompMatrixFileWin(const CompMath::CompPreset& preset);

// "comp:save": also saves the sample's preset (silently) before asking for
// the path, so that a cancelled dialog still updates it.
void exportCompMatrixJsonWin(HWND owner);

// "comp:load": a file that cannot be read, is no matrix file or has no names
// or rows is refused with a message and changes nothing. Otherwise one undo
// step, the coefficients whose row and column names both occur in the file
// (compared upper-cased, first occurrence) copied, and all samples updated.
void importCompMatrixJsonWin(HWND owner);

// "comp:savepref": the preset of the reference sample's instrument, and the
// outcome in the status line.
void saveCompPresetFromEditorWin();
