#pragma once
// The clamps every parametric shape applies to its frame and parameters. A
// parameter that is not a number must never leak into an outline: it counts as
// lying below its lower bound, so these are written with comparisons that a NaN
// fails rather than with std::min/std::max, whose answer for NaN depends on the
// argument order.

#include <cmath>

namespace ShapeMath {

// κ: a quarter circle of radius r drawn as one cubic puts its control points
// κ·r from its ends.
inline constexpr double kKappa = 0.5522847498307936;

// v, or lo when v is below lo or not a number.
inline double atLeast(double v, double lo) { return v >= lo ? v : lo; }

// v clamped to [lo, hi]; not a number gives lo. Callers pass lo ≤ hi.
inline double between(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// A finite v clamped to [lo, hi]; anything else (NaN, ±∞) gives fallback.
inline double fraction(double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace ShapeMath
