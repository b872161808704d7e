/*
 * Builds the status line by decoding the stored preset, parsing its save time and formatting it,
 * giving up with an empty string at the first of these steps that fails.
 */
#include "VeziDova/fcs/AutoComp.h"

#include "base/AppLocalization.h"
#include "VeziDova/fcs/CompPreset.h"
#include "base/IsoTime.h"

namespace AutoComp {

std::string statusText(const std::optional<std::string>& storedBytes, bool autoOn, bool hasMatrix,
                       const std::optional<std::string>& presetKey) {
    if (!autoOn || !hasMatrix || !presetKey) return {};
    // Tested after the switches, so missing data is reported only while compensation could apply.
    if (!storedBytes) return AppLocalization::lookup("(保存データなし)");
    const std::optional<CompMath::CompPreset> preset = CompMath::CompPreset::decode(*storedBytes);
    if (!preset) return {};
    const auto savedAt = base::parseIso8601(preset->savedAt);
    if (!savedAt) return {};
    const std::optional<std::string> when = CompMath::formatSavedAt(*savedAt);
    if (!when) return {};
    return AppLocalization::lookup("適用中: ") + *when + AppLocalization::lookup(" 保存");
}

}  // namespace AutoComp
