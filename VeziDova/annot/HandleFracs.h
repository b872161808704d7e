#pragma once
// The eight resize handles of a frame: corners and edge midpoints, each as
// fractions of the frame's width and height from its top-left corner (y grows
// downwards, so "n" is the top edge). The layout window places, draws and
// hit-tests handles from this table; group resize reads 0 and 1 as the
// moving edge and 0.5 as an axis the handle does not move.

#include <array>
#include <string_view>

#include "geometry2d/CoreGraphics.h"

namespace HandleFracs {

struct Handle {
    std::string_view name;
    double fx = 0;
    double fy = 0;
};

inline constexpr std::array<Handle, 8> all{{
    {"nw", 0, 0},
    {"n", 0.5, 0},
    {"ne", 1, 0},
    {"e", 1, 0.5},
    {"se", 1, 1},
    {"s", 0.5, 1},
    {"sw", 0, 1},
    {"w", 0, 0.5},
}};

// The handle's point on the frame: (x + fx·w, y + fy·h).
inline CGPoint position(const Handle& handle, const CGRect& frame) {
    return {frame.origin.x + handle.fx * frame.size.width, frame.origin.y + handle.fy * frame.size.height};
}

}  // namespace HandleFracs
