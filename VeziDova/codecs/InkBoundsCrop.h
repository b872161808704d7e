#pragma once
// The visible part of a rendered image: the box of its pixels whose alpha
// exceeds a threshold, padded by a small margin. Used to crop rendered plots
// to their content.

#include <cstdint>
#include <optional>
#include <span>

namespace InkBoundsCrop {

// Inclusive pixel coordinates of the outermost ink pixels.
struct RawBounds {
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;

    bool operator==(const RawBounds&) const = default;
};

// x1 and y1 exclusive.
struct PaddedBox {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool operator==(const PaddedBox&) const = default;
};

struct Bounds {
    int64_t x = 0, y = 0;
    int64_t w = 1, h = 1;  // at least 1
    bool found = false;

    bool operator==(const Bounds&) const = default;
};

// Ink is every pixel whose alpha byte (at row × stride + 4 × column + 3)
// exceeds alphaThreshold. Nothing when there is none, when width or height is
// below 1, when the stride is below 4 × width or when the buffer is shorter
// than height × stride.
std::optional<RawBounds> rawInkBounds(std::span<const uint8_t> bytes, int64_t width, int64_t height, int64_t stride,
                                      int alphaThreshold);

// Widens the bounds by max(1, round(2 × scale)) pixels on every side, within
// the image.
PaddedBox padBounds(const RawBounds& ink, int64_t width, int64_t height, double scale);

// The padded ink box; without ink (or with unusable arguments) the whole image,
// at least 1 × 1, and found false.
Bounds inkBounds(std::span<const uint8_t> bytes, int64_t width, int64_t height, int64_t stride, double scale,
                 int alphaThreshold);

}  // namespace InkBoundsCrop
