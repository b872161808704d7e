#pragma once
// Conversions from double to integers and integer arithmetic that say "no"
// instead of invoking undefined behaviour. Numbers read from files (FCS
// keywords, workspace JSON, PDF operands) reach integer code only through
// these.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace base {

namespace detail {
// 2^63 and 2^31 are exact doubles; the integer limits themselves are not.
inline constexpr double kTwoPow63 = 9223372036854775808.0;
inline constexpr double kTwoPow31 = 2147483648.0;
}  // namespace detail

// Truncates toward zero. Nothing for NaN, infinities and values whose
// truncation lies outside [-2^63, 2^63).
inline std::optional<int64_t> checkedToInt64(double v) {
    // Written so that NaN fails the test. Every double in this range truncates
    // to a representable value (the next double below -2^63 is -2^63 - 2048).
    if (!(v >= -detail::kTwoPow63 && v < detail::kTwoPow63)) return std::nullopt;
    return static_cast<int64_t>(v);
}

// Truncates toward zero. Nothing for NaN, infinities and values whose
// truncation lies outside the int32_t range (-2147483648.9 still gives INT32_MIN).
inline std::optional<int32_t> checkedToInt32(double v) {
    if (!(v > -detail::kTwoPow31 - 1.0 && v < detail::kTwoPow31)) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Truncates toward zero and saturates at the int64_t limits; NaN gives whenNaN.
inline int64_t clampToInt64(double v, int64_t whenNaN = 0) {
    if (std::isnan(v)) return whenNaN;
    if (v >= detail::kTwoPow63) return std::numeric_limits<int64_t>::max();
    if (v < -detail::kTwoPow63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Truncates toward zero and saturates at the int32_t limits; NaN gives whenNaN.
inline int32_t clampToInt32(double v, int32_t whenNaN = 0) {
    if (std::isnan(v)) return whenNaN;
    if (v >= detail::kTwoPow31) return std::numeric_limits<int32_t>::max();
    if (v <= -detail::kTwoPow31 - 1.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncates toward zero and clamps into [lo, hi]; NaN gives whenNaN. When the
// bounds are reversed, lo wins, so the result is always one of the two bounds
// or a value between them.
inline int clampToRange(double v, int lo, int hi, int whenNaN) {
    if (std::isnan(v)) return whenNaN;
    if (hi < lo) hi = lo;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    // lo < v < hi, so the truncation fits in int.
    return static_cast<int>(v);
}

// Rounds half away from zero (2.5 → 3, -2.5 → -3). Nothing when the rounded
// value is not an int64_t.
inline std::optional<int64_t> roundToInt64(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return checkedToInt64(std::round(v));
}

inline std::optional<uint64_t> checkedAdd(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<uint64_t> checkedSub(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<uint64_t> checkedMul(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

}  // namespace base
