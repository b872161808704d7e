#pragma once
// The gradients the colour picker offers: the default of each type, the one
// complete canonical form every stored gradient is brought to, and the recent
// list (newest first, no duplicates, at most maxCount). Pure functions; the
// shell keeps the list in "recent_gradients.json".

#include <cstddef>
#include <string_view>
#include <vector>

#include "VeziDova/model/Gradient.h"

namespace GradientRecents {

inline constexpr size_t maxCount = 8;

// Every field present: "radial" for type "radial", else "linear"; white to
// "#1565c0".
Gradient defaultGradient(std::string_view type);

// Every field present and in range: fractions clamped to 0…1, colours in
// their canonical form, stops sorted by position (equal positions keep their
// order), at least two stops. Values that are not finite read as absent, as
// everywhere a gradient is read, so the result can always be written to a file.
Gradient normalized(const Gradient& gradient);

// The list with the normalised gradient in front, every equal entry removed
// and the rest normalised, cut to maxCount.
std::vector<Gradient> adding(const std::vector<Gradient>& recents, const Gradient& gradient);

}  // namespace GradientRecents
