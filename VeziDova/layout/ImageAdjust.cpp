/*
 * Edits and measures raster images held as RGBA bytes, four per pixel, row by row. The filters
 * work in place and several depend on alpha 0: toning and corner rounding pass over such pixels
 * while filling paints them opaque, so the order of the filters changes the picture. resampleRGBA
 * returns a new buffer and expects straight alpha, the form unpremultiplyAlpha produces. The
 * sizing functions relate pixel counts, display size at 96 units per inch and dpi.
 */
#include "VeziDova/layout/ImageAdjust.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Checked.h"

namespace ImageAdjust {
namespace {

// Rounds half away from zero into 0…255; not-a-number gives 0.
uint8_t toByte(double v) {
    // Tested first because clamp lets not-a-number through, and converting that to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    return uint8_t(std::clamp(std::round(v), 0.0, 255.0));
}

// Whole pixels of the buffer.
size_t pixelCount(std::span<const uint8_t> rgba) { return rgba.size() / 4; }

// The weights add up to 1, so the result stays on the 0…255 scale of the bytes, and a grey pixel's
// luminance is its own level up to double rounding.
double luminance(const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// The four taps and weights of one output position along one axis.
struct Taps {
    std::array<int64_t, 4> index;
    std::array<double, 4> weight;
};

// Four taps are made however strong the scaling is; the ring of four rows in resampleRGBA relies
// on that.
std::vector<Taps> makeTaps(int64_t srcLen, int64_t dstLen) {
    std::vector<Taps> taps(static_cast<size_t>(dstLen));
    const double src = double(srcLen), dst = double(dstLen);
    for (int64_t l = 0; l < dstLen; ++l) {
        // Maps pixel centre to pixel centre. Shrinking 4 pixels to 2, output 0 falls at 0.5 * 4 /
        // 2 - 0.5 = 0.5, so its taps are -1, 0, 1 and 2 with weights -0.0625, 0.5625, 0.5625 and
        // -0.0625.
        const double f = (double(l) + 0.5) * src / dst - 0.5;
        const double base = std::floor(f);
        Taps& t = taps[size_t(l)];
        for (int k = 0; k < 4; ++k) {
            const double tap = base - 1 + k;
            // The weight uses the position before clamping. Taps beyond an edge then repeat the
            // border pixel and the four weights still add up to 1; weighing the clamped index
            // would brighten or darken the border.
            t.weight[size_t(k)] = cubicWeight(f - tap);
            // tap lies within [-2, srcLen + 1], so the conversion is exact.
            t.index[size_t(k)] = std::clamp(int64_t(tap), int64_t(0), srcLen - 1);
        }
    }
    return taps;
}

}  // namespace

// Catmull-Rom kernel: 1 at distance 0, 0 at 1 and from 2 on, negative in between 1 and 2. An
// unscaled axis thus reproduces its pixels, while sharp edges can overshoot, which is why
// resampleRGBA limits its sums.
double cubicWeight(double distance) {
    const double t = std::fabs(distance);
    if (t <= 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

std::vector<uint8_t> resampleRGBA(std::span<const uint8_t> rgba, int64_t srcW, int64_t srcH, int64_t dstW,
                                  int64_t dstH) {
    const std::vector<uint8_t> unchanged(rgba.begin(), rgba.end());
    if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return unchanged;
    // The product is checked for overflow because a wrapped value could look small enough to pass
    // the buffer size test below and let the passes read past the end.
    auto need = base::checkedMul(uint64_t(srcW), uint64_t(srcH));
    if (need) need = base::checkedMul(*need, 4);
    if (!need || rgba.size() < *need) return unchanged;
    // The sides are tested first, so the product is formed only from sides within the cap.
    if (dstW > kMaxPixelSide || dstH > kMaxPixelSide || dstW * dstH > kMaxPixelCount) return unchanged;

    const std::vector<Taps> colTaps = makeTaps(srcW, dstW);
    const std::vector<Taps> rowTaps = makeTaps(srcH, dstH);
    const size_t rowDoubles = size_t(dstW) * 4;

    // The horizontal pass runs one source row at a time into a ring of four
    // rows, which is all the vertical taps of one output row can reach: the
    // same sums as a full intermediate image, in a fraction of the memory.
    std::vector<double> premultiplied(size_t(srcW) * 4);
    std::array<std::vector<double>, 4> ring;
    // No source row is numbered -1, so the first request for a slot computes it.
    std::array<int64_t, 4> ringRow = {-1, -1, -1, -1};
    for (auto& r : ring) r.resize(rowDoubles);

    auto horizontalRow = [&](int64_t y) -> const double* {
        // Source rows four apart share a slot. The taps move only downwards as y grows, so a row
        // is replaced after its last use and is not filtered twice.
        const size_t slot = size_t(y % 4);
        if (ringRow[slot] == y) return ring[slot].data();
        const uint8_t* s = rgba.data() + size_t(y) * size_t(srcW) * 4;
        for (size_t i = 0; i < size_t(srcW); ++i) {
            const double a = s[i * 4 + 3];
            // Colour is weighted by alpha before summing; otherwise the hidden colour of
            // transparent pixels would bleed into visible edges as a fringe.
            premultiplied[i * 4 + 0] = s[i * 4 + 0] * a / 255;
            premultiplied[i * 4 + 1] = s[i * 4 + 1] * a / 255;
            premultiplied[i * 4 + 2] = s[i * 4 + 2] * a / 255;
            premultiplied[i * 4 + 3] = a;
        }
        double* out = ring[slot].data();
        for (size_t x = 0; x < size_t(dstW); ++x) {
            const Taps& t = colTaps[x];
            for (size_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (size_t k = 0; k < 4; ++k) sum += t.weight[k] * premultiplied[size_t(t.index[k]) * 4 + c];
                out[x * 4 + c] = sum;
            }
        }
        ringRow[slot] = y;
        return out;
    };

    std::vector<uint8_t> result(size_t(dstW) * size_t(dstH) * 4);
    for (size_t y = 0; y < size_t(dstH); ++y) {
        const Taps& t = rowTaps[y];
        // Clamped taps lie within four consecutive rows, so their ring slots
        // never collide.
        std::array<const double*, 4> rows;
        for (size_t k = 0; k < 4; ++k) rows[k] = horizontalRow(t.index[k]);
        uint8_t* out = result.data() + y * rowDoubles;
        for (size_t x = 0; x < size_t(dstW); ++x) {
            double px[4];
            for (size_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (size_t k = 0; k < 4; ++k) sum += t.weight[k] * rows[k][x * 4 + c];
                px[c] = sum;
            }
            double a = px[3];
            uint8_t* o = out + x * 4;
            // The kernel's negative weights can push alpha below zero. Such sums, not-a-number and
            // near-zero values become a fully clear pixel, which also keeps the division below
            // away from zero.
            if (!(a >= 0) || a <= 0.002) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Overshoot is capped before the colours are divided by alpha; toByte then clamps the
            // colours themselves.
            a = std::min(a, 255.0);
            for (size_t c = 0; c < 3; ++c) o[c] = toByte(px[c] * 255 / a);
            o[3] = toByte(a);
        }
    }
    return result;
}

void applyToneRange(std::span<uint8_t> rgba, double lowPerMille, double highPerMille) {
    const double lo = lowPerMille / 1000 * 255;
    // Keeping hi at least one level above lo prevents a zero or negative divisor when the two
    // limits meet or cross.
    const double hi = std::max(highPerMille / 1000 * 255, lo + 1);
    for (size_t i = 0, n = pixelCount(rgba); i < n; ++i) {
        uint8_t* p = rgba.data() + i * 4;
        if (p[3] == 0) continue;
        const double y = luminance(p);
        // With limits 200 and 800, lo is 51 and hi 204. Grey 102 gives t = 51 / 153, a target of
        // 85 and a scale of 0.833, so the pixel becomes grey 85.
        const double t = (y - lo) / (hi - lo);
        double target;
        if (!(t >= 0)) target = 0;
        else if (t >= 1) target = 255;
        else target = t * 255;
        // One factor for the three channels keeps their proportions until a channel clamps at 255.
        // Near-black has no usable ratio and becomes black.
        const double scale = y > 0.001 ? target / y : 0;
        for (int c = 0; c < 3; ++c) p[c] = toByte(scale * p[c]);
    }
}

void knockOutWhite(std::span<uint8_t> rgba, double thresholdPerMille) {
    // Compared in ten-thousandths, where the luminance is an exact integer:
    // in doubles pure white sums to 254.99999999999997 and the top threshold
    // (255) would clear nothing at all.
    const double threshold = thresholdPerMille * 2550;
    for (size_t i = 0, n = pixelCount(rgba); i < n; ++i) {
        uint8_t* p = rgba.data() + i * 4;
        // At most 10000 * 255 = 2550000, which fits an int. A threshold of 900 becomes 2295000, so
        // grey 230 is cleared and grey 229 stays. The colour bytes of a cleared pixel are kept.
        const int lum = 2126 * p[0] + 7152 * p[1] + 722 * p[2];
        if (p[3] != 0 && double(lum) >= threshold) p[3] = 0;
    }
}

void fillTransparentPixels(std::span<uint8_t> rgba, double levelPerMille) {
    // 500 gives 127.5, which rounds to level 128.
    const uint8_t v = toByte(levelPerMille / 1000 * 255);
    for (size_t i = 0, n = pixelCount(rgba); i < n; ++i) {
        uint8_t* p = rgba.data() + i * 4;
        // Partly transparent pixels are left alone. Filled pixels become opaque, so a second call
        // with another level does not repaint them.
        if (p[3] == 0) {
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

void applyRoundCorners(std::span<uint8_t> rgba, int64_t width, int64_t height, double radiusPercent) {
    // At 100 the radius is half the shorter side. Not-a-number fails both comparisons and counts
    // as 100.
    const double p = radiusPercent >= 0 ? std::min(radiusPercent, 100.0) / 100 : (radiusPercent < 0 ? 0.0 : 1.0);
    if (width < 1 || height < 1) return;
    const double r = double(std::min(width, height)) * 0.5 * p;
    if (!(r > 0.01)) return;

    // Pixels of the image that the buffer actually holds.
    auto area = base::checkedMul(uint64_t(width), uint64_t(height));
    // An overflowing area counts as the largest value, so the buffer's own pixel count then sets
    // the limit.
    const size_t n = size_t(std::min<uint64_t>(area ? *area : UINT64_MAX, pixelCount(rgba)));
    const double halfW = double(width) / 2, halfH = double(height) / 2;

    std::vector<size_t> cleared;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* px = rgba.data() + i * 4;
        if (px[3] == 0) continue;
        const double x = double(i % size_t(width)), y = double(i / size_t(width));
        // Signed distance from the pixel centre to the rounded outline, negative inside. For a 10
        // × 10 image at 100 percent, r is 5: pixel (0, 0) has d of about 1.36 and is cleared,
        // while (1, 1) has d of about -0.05, coverage 0.55 and alpha 140 if it was opaque. Along
        // straight edges d is -0.5, so coverage is 1 and the pixel is untouched.
        const double qx = std::fabs(x + 0.5 - halfW) - (halfW - r);
        const double qy = std::fabs(y + 0.5 - halfH) - (halfH - r);
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        const double d = std::min(std::max(qx, qy), 0.0) + std::sqrt(ox * ox + oy * oy) - r;
        const double coverage = 0.5 - d;
        if (coverage < 1) {
            px[3] = toByte(px[3] * std::max(coverage, 0.0));
            if (px[3] == 0) cleared.push_back(i);
        }
    }
    if (cleared.empty()) return;

    // Neighbours are judged by the alpha after the rounding, not by pixels
    // this pass has already filled.
    std::vector<uint8_t> alpha(n);
    for (size_t i = 0; i < n; ++i) alpha[i] = rgba[i * 4 + 3];

    // Gives a cleared pixel the colour of the nearest visible one within two pixels. Sources have
    // nonzero alpha and so are not in this list, which makes the result independent of the filling
    // order.
    for (size_t i : cleared) {
        const int64_t x = int64_t(i % size_t(width)), y = int64_t(i / size_t(width));
        int64_t best = -1;
        int bestDistance = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int64_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const uint64_t j = uint64_t(ny) * uint64_t(width) + uint64_t(nx);
                if (j >= n || alpha[size_t(j)] == 0) continue;
                const int distance = dx * dx + dy * dy;
                // The strict comparison lets the first pixel in row order win a tie.
                if (best < 0 || distance < bestDistance) {
                    best = int64_t(j);
                    bestDistance = distance;
                }
            }
        }
        if (best < 0) continue;
        uint8_t* px = rgba.data() + i * 4;
        const uint8_t* from = rgba.data() + size_t(best) * 4;
        px[0] = from[0];
        px[1] = from[1];
        px[2] = from[2];
        // Alpha 1 instead of 0 also keeps the pixel out of reach of fillTransparentPixels. Pixels
        // without a visible neighbour stay at 0.
        px[3] = 1;
    }
}

void unpremultiplyAlpha(std::span<uint8_t> rgba) {
    for (size_t i = 0, n = pixelCount(rgba); i < n; ++i) {
        uint8_t* p = rgba.data() + i * 4;
        const unsigned a = p[3];
        // Alpha 0 would divide by zero, and at 255 the colours are already final.
        if (a == 0 || a == 255) continue;
        // Truncates: 64 at alpha 128 becomes 127. The cap holds colours larger than their alpha,
        // which would otherwise wrap. A second run would brighten translucent pixels again.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255u, unsigned(p[c]) * 255 / a));
    }
}

std::optional<DpiPair> dpiFromSizes(double pixelW, double pixelH, double displayW, double displayH) {
    // Written as a negated conjunction so that not-a-number is rejected along with zero and
    // negative sizes. 600 pixels shown 192 units wide give 300 dpi.
    if (!(pixelW > 0 && pixelH > 0 && displayW > 0 && displayH > 0)) return std::nullopt;
    const DpiPair d{pixelW * 96 / displayW, pixelH * 96 / displayH};
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return std::nullopt;
    return d;
}

PixelSize pixelsForDisplaySize(double displayW, double displayH, double dpiX, double dpiY) {
    // Not-a-number counts as 1; everything else starts clamped to 1…1e18 so
    // that the scaling below stays finite.
    auto start = [](double v) {
        const double r = std::round(v);
        if (std::isnan(r)) return 1.0;
        return std::clamp(r, 1.0, 1e18);
    };
    double w = start(displayW * dpiX / 96);
    double h = start(displayH * dpiY / 96);

    const double side = double(kMaxPixelSide), count = double(kMaxPixelCount);
    // The longer side goes to the cap exactly; the other follows in proportion.
    if (w > side || h > side) {
        if (w >= h) {
            // The shorter side must be computed first, since it needs the longer side's value from
            // before the cap. The floor of 1 keeps very thin images from losing a side.
            h = std::max(1.0, std::floor(h * side / w));
            w = side;
        } else {
            w = std::max(1.0, std::floor(w * side / h));
            h = side;
        }
    }
    if (w * h > count) {
        // Scaling both sides by the square root brings the area down to the cap and keeps the
        // proportions, apart from rounding down.
        const double s = std::sqrt(count / (w * h));
        w = std::max(1.0, std::floor(w * s));
        h = std::max(1.0, std::floor(h * s));
        // Rounding in the square root may leave the product a hair over.
        while (w * h > count) {
            if (w >= h) w -= 1;
            else h -= 1;
        }
    }
    return PixelSize{int64_t(w), int64_t(h)};
}

std::optional<PixelSize> roundedPixelSize(const Annotation& image) {
    if (!image.imgPxW || !image.imgPxH || !(*image.imgPxW > 0) || !(*image.imgPxH > 0)) return std::nullopt;
    auto w = base::roundToInt64(*image.imgPxW);
    auto h = base::roundToInt64(*image.imgPxH);
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h};
}

std::optional<DpiPair> pixelDensity(const Annotation& image) {
    if (!image.imgPxW || !image.imgPxH || !(*image.imgPxW > 0) || !(*image.imgPxH > 0)) return std::nullopt;
    if (!image.w || !image.h) return std::nullopt;
    // Rounded before the check below, so a stored count of 0.4 becomes 0 and yields no density.
    const double pw = std::round(*image.imgPxW), ph = std::round(*image.imgPxH);
    const double w = *image.w, h = *image.h;
    if (!(w > 0 && h > 0 && pw > 0 && ph > 0)) return std::nullopt;
    const DpiPair d{pw * 96 / w, ph * 96 / h};
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return std::nullopt;
    return d;
}

std::optional<DpiPair> effectiveDpi(const Annotation& image) {
    if (image.dpiLocked.value_or(false) && image.lockedDpiX && image.lockedDpiY) {
        const double x = *image.lockedDpiX, y = *image.lockedDpiY;
        // The locked pair counts only as a whole: if one value is unusable, both axes fall back to
        // the measured density.
        if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0) return DpiPair{x, y};
    }
    return pixelDensity(image);
}

}  // namespace ImageAdjust
