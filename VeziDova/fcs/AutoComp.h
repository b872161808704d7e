#pragma once
// The status line of automatic compensation: which stored preset, if any, is
// being applied to the current sample.

#include <optional>
#include <string>

namespace AutoComp {

// Empty unless automatic compensation is on, the sample has a spillover matrix
// and a preset key exists; "(保存データなし)" (localized) when nothing is
// stored under the key; "適用中: <save time> 保存" (localized) for a readable
// preset; empty for a preset or save time that cannot be read.
std::string statusText(const std::optional<std::string>& storedBytes, bool autoOn, bool hasMatrix,
                       const std::optional<std::string>& presetKey);

}  // namespace AutoComp
