#include "VeziDova/geometry/PaperSpec.h"

#include <algorithm>
#include <cmath>

namespace PaperSpec {

double printScalePercent(std::optional<double> printScale) {
    // A value that is not a number says no more than an absent one.
    if (!printScale || std::isnan(*printScale)) return 100;
    double percent = *printScale;
    if (percent <= 5) percent = std::round(100 / std::max(percent, 0.01));
    return std::clamp(percent, 10.0, 500.0);
}

}  // namespace PaperSpec
