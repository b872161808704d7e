// The halo ("gloss") around a glyph: the black box on a canvas with a margin,
// blurred three times with a box filter (close to a Gaussian), then bent by a
// level curve that decides how far the halo reaches.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/GlyphRaster.h"

namespace {

// Halos must come out byte for byte the same on every machine, so the level
// curve is computed here from + - * / alone rather than with the C library's
// pow, whose last bit may differ between processors.
constexpr double kLn2 = 0.6931471805599453;

// ln m for m in [1, 2), from the atanh series (|z| <= 1/3).
double lnReduced(double m) {
    const double z = (m - 1.0) / (m + 1.0);
    const double z2 = z * z;
    double term = z;
    double sum = 0.0;
    for (int k = 1; k < 64; k += 2) {
        sum += term / k;
        term *= z2;
    }
    return 2.0 * sum;
}

// ln(v / 64) for a level v in 1...64.
double lnLevel(int v) {
    int e = 0;
    double m = v;
    while (m >= 2.0) {
        m /= 2.0;
        ++e;
    }
    return (e - 6) * kLn2 + lnReduced(m);
}

// e^y for y in about [-13, 0].
double expSmall(double y) {
    const double k = std::floor(y / kLn2 + 0.5);
    const double r = y - k * kLn2;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 30; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace

namespace GlyphRaster {

std::array<uint8_t, 65> glossLevelCurve(float spread) {
    const float s = !(spread > 0.0f) ? 0.0f : (spread > 1.0f ? 1.0f : spread);
    const float p = 3.0f - 2.0f * s;
    std::array<uint8_t, 65> curve{};
    for (int v = 1; v <= 64; ++v) {
        const float x = static_cast<float>(expSmall(static_cast<double>(p) * lnLevel(v)));
        const float level = 64.0f * x + 0.5f;
        // x lies in (0, 1], so the level is in [0.5, 64.5].
        const int t = static_cast<int>(level);
        curve[v] = static_cast<uint8_t>(std::clamp(t, 0, 64));
    }
    return curve;
}

void boxBlur3(std::vector<uint8_t>& canvas, int32_t w, int32_t h, int32_t radius) {
    if (w <= 0 || h <= 0 || radius < 0) return;
    const uint32_t window = 2u * static_cast<uint32_t>(radius) + 1u;
    std::vector<uint8_t> tmp(canvas.size());
    // One row or column of n samples `stride` bytes apart: a sliding sum over
    // positions x - r ... x + r, those outside the line counting as 0.
    auto line = [&](const uint8_t* src, uint8_t* dst, int32_t n, int64_t stride) {
        uint32_t sum = 0;
        for (int32_t i = 0; i <= radius && i < n; ++i) sum += src[i * stride];
        for (int32_t x = 0; x < n; ++x) {
            dst[x * stride] = static_cast<uint8_t>(sum / window);
            if (x - radius >= 0) sum -= src[static_cast<int64_t>(x - radius) * stride];
            if (static_cast<int64_t>(x) + radius + 1 < n) sum += src[(static_cast<int64_t>(x) + radius + 1) * stride];
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        std::fill(tmp.begin(), tmp.end(), 0);
        for (int32_t y = 0; y < h; ++y) {
            line(canvas.data() + static_cast<int64_t>(y) * w, tmp.data() + static_cast<int64_t>(y) * w, w, 1);
        }
        for (int32_t x = 0; x < w; ++x) line(tmp.data() + x, canvas.data() + x, h, w);
    }
}

int32_t buildGloss(const uint8_t* glyph, int32_t boxW, int32_t boxH, int64_t pitch, float originX, float originY,
                   int32_t radius, float spread, uint8_t* out, int64_t capacity, GlossBitmap& result) {
    result = GlossBitmap{};
    if (!glyph || !out || boxW <= 0 || boxH <= 0 || pitch < boxW) return -1;
    const int32_t r = std::clamp(radius, kMinGlossRadius, kMaxGlossRadius);
    const int64_t margin = int64_t{r} + 2;
    const int64_t w = int64_t{boxW} + 2 * margin;
    const int64_t h = int64_t{boxH} + 2 * margin;
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > capacity) return -1;

    std::vector<uint8_t> canvas(static_cast<size_t>(w * h), 0);
    for (int32_t y = 0; y < boxH; ++y) {
        std::memcpy(canvas.data() + (y + margin) * w + margin, glyph + y * pitch, static_cast<size_t>(boxW));
    }
    boxBlur3(canvas, static_cast<int32_t>(w), static_cast<int32_t>(h), r);
    const auto curve = glossLevelCurve(spread);
    for (auto& v : canvas) v = curve[std::min<uint8_t>(v, 64)];

    std::memcpy(out, canvas.data(), canvas.size());
    result.width = static_cast<uint32_t>(w);
    result.height = static_cast<uint32_t>(h);
    result.bearingX = originX - static_cast<float>(margin);
    result.top = originY + static_cast<float>(margin);
    return 0;
}

}  // namespace GlyphRaster
