/*
 * Reduces a buffer of four-byte pixels to a crop rectangle: one full scan finds the outermost ink,
 * a second step pads that box and clips it to the image, and the last turns its edges into origin
 * and size. inkBounds chains the other two and replaces a missing box with a fallback. No state is
 * kept between calls.
 */
#include "VeziDova/codecs/InkBoundsCrop.h"

#include <algorithm>
#include <cmath>

#include "base/Checked.h"

namespace InkBoundsCrop {

std::optional<RawBounds> rawInkBounds(std::span<const uint8_t> bytes, int64_t width, int64_t height, int64_t stride,
                                      int alphaThreshold) {
    if (width < 1 || height < 1) return std::nullopt;
    auto minStride = base::checkedMul(uint64_t(width), 4);
    if (!minStride || stride < 0 || uint64_t(stride) < *minStride) return std::nullopt;
    // Once height × stride is known to fit and to lie within the buffer, the unchecked offsets in
    // the loop below stay in range.
    auto need = base::checkedMul(uint64_t(height), uint64_t(stride));
    if (!need || bytes.size() < *need) return std::nullopt;

    bool any = false;
    // The box starts inside out, so the first ink pixel sets all four sides.
    RawBounds b{width, height, -1, -1};
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + size_t(y) * size_t(stride);
        for (int64_t x = 0; x < width; ++x) {
            if (int(row[size_t(x) * 4 + 3]) <= alphaThreshold) continue;
            any = true;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            // Rows are visited in ascending order, so the latest ink row is the largest.
            b.maxY = y;
        }
    }
    if (!any) return std::nullopt;
    return b;
}

namespace {

// Saturating, so that bounds from elsewhere than rawInkBounds cannot overflow.
int64_t minus(int64_t a, int64_t b) {
    int64_t r;
    // The subtrahend is a pad of at least 1, so overflow can only be downwards.
    return __builtin_sub_overflow(a, b, &r) ? INT64_MIN : r;
}
int64_t plus(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

}  // namespace

PaddedBox padBounds(const RawBounds& ink, int64_t width, int64_t height, double scale) {
    // A scale that is not a number pads by the minimum; a huge one by a
    // margin far beyond any image side.
    const double rounded = std::round(2 * scale);
    const int64_t pad = std::isnan(rounded) ? 1 : int64_t(std::clamp(rounded, 1.0, double(int64_t(1) << 40)));
    // The added 1 turns the inclusive maximum into an exclusive edge: ink columns 10 to 20 at
    // scale 1.5 get a pad of 3, giving x0 = 7 and x1 = 24 if the image is that wide.
    return PaddedBox{std::max<int64_t>(0, minus(ink.minX, pad)), std::max<int64_t>(0, minus(ink.minY, pad)),
                     std::min(plus(plus(ink.maxX, pad), 1), width), std::min(plus(plus(ink.maxY, pad), 1), height)};
}

Bounds inkBounds(std::span<const uint8_t> bytes, int64_t width, int64_t height, int64_t stride, double scale,
                 int alphaThreshold) {
    auto ink = rawInkBounds(bytes, width, height, stride, alphaThreshold);
    if (!ink) return Bounds{0, 0, std::max<int64_t>(1, width), std::max<int64_t>(1, height), false};
    const PaddedBox box = padBounds(*ink, width, height, scale);
    return Bounds{box.x0, box.y0, std::max<int64_t>(1, box.x1 - box.x0), std::max<int64_t>(1, box.y1 - box.y0), true};
}

}  // namespace InkBoundsCrop
