#pragma once
// Texts the system hands back in fixed buffers of UTF-16 units, and the
// boxes the layout window's hit index keeps for its objects.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "VeziDova/model/Annotation.h"

// The units before the first 0 (the whole buffer without one), decoded; with
// repair an invalid sequence becomes U+FFFD, without it the result is absent.
std::optional<std::string> utf16ZeroTerminatedWin(std::span<const char16_t> buffer, bool repair = true);

// Whether the text ends with the suffix, given in lower case, ignoring the
// case of ASCII letters (the file-type test of command-line arguments).
bool endsWithIgnoringCaseWin(std::string_view text, std::string_view lowerSuffix);

// The whole text as a decimal integer with an optional sign; nothing for any
// other character, an empty text or a value beyond 64 bits.
std::optional<int64_t> signedDecimalWin(std::string_view text);

// The box (x, y, w, h) in design pixels an object occupies in the hit index:
// its drawn bounds, at least one pixel each way so that a point or a
// straight horizontal or vertical line can still be found.
struct IndexBoundsWin {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const IndexBoundsWin&) const = default;
};
std::optional<IndexBoundsWin> annotationIndexBoundsWin(const Annotation& annotation);
