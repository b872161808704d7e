#pragma once
// What every part of the vector page renderer shares. Design space is the
// layout's (x right, y down, design pixels; one point is 4/3 pixels); sink
// space is y up, each point (x, y) sent as (x, pageTop − y) once the page
// offset is subtracted, so a page fills 0…width by 0…height. Rotations are
// degrees, positive turning clockwise on the page, applied in design space.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace VectorPageRenderer {

// Design pixels per point.
inline constexpr double kPxPerPt = 4.0 / 3.0;

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB&) const = default;
};

// "#rgb", "#rrggbb" or the same without the hash; anything else (eight
// digits, names, bad digits, unset) is black.
RGB rgbFromHex(const std::optional<std::string>& hex);

// Superscript digits and minus ("⁰"…"⁹", "⁻") to their plain characters,
// each key and value one UTF-8 character. Built once, read-only after.
const std::map<std::string, std::string, std::less<>>& superscriptDigits();

// A piece of a tick label with its vertical raise.
struct TickSeg {
    std::string text;
    double px = 0;
    double raise = 0;
};

}  // namespace VectorPageRenderer
