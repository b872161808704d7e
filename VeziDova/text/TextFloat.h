#pragma once
// Narrowing to 32-bit floats without undefined behaviour: colours and
// signatures carry floats, and a hostile document can hold numbers beyond
// their range.

#include <cmath>
#include <limits>

namespace TextFloat {

// Beyond the float range gives the infinity of that sign, NaN stays NaN.
inline float narrow(double v) {
    constexpr double max = std::numeric_limits<float>::max();
    if (v > max) return std::numeric_limits<float>::infinity();
    if (v < -max) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace TextFloat
