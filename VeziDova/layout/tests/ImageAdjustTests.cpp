// ctest-labels: codecs
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/codecs/InkBoundsCrop.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ImageAdjust::DpiPair;
using ImageAdjust::PixelSize;

// The tests check pixel edits on RGBA buffers, the arithmetic between pixel sizes, display sizes
// and dpi, and the search for the visible part of an image. Resampling returns a new buffer, or
// the input when it refuses a request; the other pixel edits change the buffer in place. Buffers
// are row by row with four bytes a pixel, so several cases pass lengths that do not fit the stated
// size. Expected bytes are compared exactly, which makes rounding part of what is tested.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Bytes solid(int64_t w, int64_t h, std::array<uint8_t, 4> px) {
    Bytes b;
    for (int64_t i = 0; i < w * h; ++i) b.insert(b.end(), px.begin(), px.end());
    return b;
}

// The caller keeps x and y inside the buffer; nothing is checked here.
const uint8_t* pixel(const Bytes& b, int64_t w, int64_t x, int64_t y) { return b.data() + (y * w + x) * 4; }

// The weights are those of the Catmull-Rom cubic. Halfway between two pixels the four taps weigh
// -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1, so flat areas keep their value.
TEST(ImageAdjust, CubicKernel) {
    const std::pair<double, double> cases[] = {{0, 1}, {1, 0}, {-1, 0}, {2, 0}, {3, 0},
                                               {0.5, 0.5625}, {-0.5, 0.5625}, {1.5, -0.0625}};
    for (auto [d, w] : cases) EXPECT_DOUBLE_EQ(ImageAdjust::cubicWeight(d), w) << d;
}

TEST(ImageAdjust, ResampleSolidAndRefusals) {
    // With one source pixel, all four taps in each direction are clamped to it, and the result is
    // flat at any size.
    const Bytes red = solid(1, 1, {255, 0, 0, 255});
    EXPECT_EQ(ImageAdjust::resampleRGBA(red, 1, 1, 3, 3), solid(3, 3, {255, 0, 0, 255}));

    const Bytes img = solid(4, 3, {10, 20, 30, 255});
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 3, 0, 3), img);       // target width 0
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 4, 2, 2), img);       // buffer short of 4 × 4
    // The product of -4 and -3 is 12, which matches the buffer, so the signs have to be checked on
    // their own.
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, -4, -3, 2, 2), img);
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, int64_t(1) << 62, 4, 2, 2), img);  // size product overflows
    // Targets beyond the caps are refused before anything is allocated.
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 3, ImageAdjust::kMaxPixelSide + 1, 1), img);
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 3, 1, int64_t(1) << 40), img);
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 3, 16384, 16384), img);  // within the side cap, over the count
    // The side cap itself is allowed; only larger sides are refused.
    EXPECT_EQ(ImageAdjust::resampleRGBA(img, 4, 3, 16384, 1).size(), size_t(16384) * 4);
}

// Interpolating premultiplied values keeps transparent black from darkening
// the colour at the edge of an opaque area; only the alpha blends.
TEST(ImageAdjust, ResampleOnPremultipliedAlpha) {
    // The left half is transparent black, the right half opaque white. In the doubled row, x = 3
    // samples at 1.25 and gets about 0.203 of the white, so alpha is about 52. Its premultiplied
    // colour is the same amount, and dividing by alpha gives 255 again.
    Bytes img;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            std::array<uint8_t, 4> p = x < 2 ? std::array<uint8_t, 4>{0, 0, 0, 0} : std::array<uint8_t, 4>{255, 255, 255, 255};
            img.insert(img.end(), p.begin(), p.end());
        }
    const Bytes out = ImageAdjust::resampleRGBA(img, 4, 2, 8, 2);
    bool sawPartial = false;
    for (int x = 0; x < 8; ++x) {
        const uint8_t* p = pixel(out, 8, x, 0);
        // A fully transparent pixel has no visible colour, so its bytes are not checked.
        if (p[3] == 0) continue;
        EXPECT_EQ(p[0], 255) << x;
        EXPECT_EQ(p[1], 255) << x;
        EXPECT_EQ(p[2], 255) << x;
        sawPartial |= p[3] < 255;
    }
    // Without a partly transparent pixel the loop would have proved nothing about blending.
    EXPECT_TRUE(sawPartial);
}

// The streaming vertical pass must match a plain two-pass computation; this
// one follows the textbook steps with a full intermediate image.
Bytes twoPassReference(const Bytes& src, int64_t sw, int64_t sh, int64_t tw, int64_t th) {
    // Colour is scaled by alpha, while alpha itself stays in 0–255, so both are filtered with the
    // same weights.
    std::vector<double> pre(src.size());
    for (size_t i = 0; i < src.size(); i += 4) {
        double a = src[i + 3];
        for (int c = 0; c < 3; ++c) pre[i + c] = src[i + c] * a / 255;
        pre[i + 3] = a;
    }
    // Maps the centre of target pixel l to the source and gives tap k of four. The weight comes
    // from the tap's place before clamping, so taps beyond the edge repeat the border pixel with
    // their own weights. For l = 0 from 13 to 29 pixels, f is about -0.28 and the taps -2, -1, 0,
    // 1 read pixels 0, 0, 0, 1.
    auto taps = [](int64_t l, int64_t s, int64_t t, int k, double& w) {
        double f = (double(l) + 0.5) * double(s) / double(t) - 0.5;
        double tap = std::floor(f) - 1 + k;
        w = ImageAdjust::cubicWeight(f - tap);
        return std::clamp<int64_t>(int64_t(tap), 0, s - 1);
    };
    // The intermediate stays in doubles and unclamped. Rounding here, or cutting off the cubic's
    // overshoot, could change final bytes and break the exact comparison.
    std::vector<double> mid(size_t(sh * tw * 4));
    for (int64_t y = 0; y < sh; ++y)
        for (int64_t x = 0; x < tw; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    double w;
                    int64_t i = taps(x, sw, tw, k, w);
                    sum += w * pre[size_t((y * sw + i) * 4 + c)];
                }
                mid[size_t((y * tw + x) * 4 + c)] = sum;
            }
    // Starts as zeros, so a pixel skipped below stays transparent black.
    Bytes out(size_t(tw * th * 4));
    for (int64_t y = 0; y < th; ++y)
        for (int64_t x = 0; x < tw; ++x) {
            double px[4];
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    double w;
                    int64_t i = taps(y, sh, th, k, w);
                    sum += w * mid[size_t((i * tw + x) * 4 + c)];
                }
                px[c] = sum;
            }
            uint8_t* o = out.data() + (y * tw + x) * 4;
            double a = px[3];
            // Written as a negation so that NaN is skipped too. Tiny or negative alpha would make
            // the division below meaningless.
            if (!(a > 0.002)) continue;
            // Overshoot can lift alpha above 255; it is capped before the colour is divided by it.
            a = std::min(a, 255.0);
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::clamp(std::round(px[c] * 255 / a), 0.0, 255.0));
            o[3] = uint8_t(std::clamp(std::round(a), 0.0, 255.0));
        }
    return out;
}

TEST(ImageAdjust, ResampleMatchesTwoPassComputation) {
    Bytes src(size_t(13 * 9 * 4));
    // A fixed seed gives the same noise on each run, alpha included. The bytes come from the
    // higher bits because the low bits of such a generator repeat quickly.
    uint32_t s = 12345;
    for (auto& b : src) {
        s = s * 1103515245 + 12345;
        b = uint8_t(s >> 16);
    }
    // The sizes cover the unchanged size, growth, shrinking, a single pixel, and 40 × 2, which
    // grows in one direction and shrinks in the other.
    const std::array<std::pair<int64_t, int64_t>, 5> targets = {{{13, 9}, {29, 20}, {5, 3}, {1, 1}, {40, 2}}};
    for (auto [tw, th] : targets)
        EXPECT_EQ(ImageAdjust::resampleRGBA(src, 13, 9, tw, th), twoPassReference(src, 13, 9, tw, th)) << tw << "x" << th;
}

TEST(ImageAdjust, ToneRange) {
    // Levels run from 0 to 1000 and stand for 0 to 255, so the full range must change nothing.
    Bytes px = {10, 200, 30, 255, 128, 128, 128, 255, 127, 127, 127, 255, 50, 60, 70, 0, 0, 0, 0, 9};
    Bytes unchanged = px;
    ImageAdjust::applyToneRange(px, 0, 1000);
    EXPECT_EQ(px, unchanged);

    // hi becomes lo + 1 = 128.5: luminance below 127.5 goes black, 128.5 or
    // more is stretched to 255 with each channel clamped, hue kept.
    px = {127, 127, 127, 255, 128, 128, 128, 255, 129, 129, 129, 255, 200, 150, 100, 255, 1, 1, 1, 0};
    // One gain per pixel keeps the hue: 200, 150, 100 has luminance of about 157, so each channel
    // is multiplied by 255 / 157. That gives 325, clamped to 255, then 244 and 162. Grey 128 lies
    // half a unit above the low level and becomes 127.5, rounded to 128. The transparent pixel is
    // left alone.
    ImageAdjust::applyToneRange(px, 500, 500);
    EXPECT_EQ(px, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 255, 244, 162, 255, 1, 1, 1, 0}));

    px = {100, 100, 100, 255};
    ImageAdjust::applyToneRange(px, kNaN, 1000);  // a level that is not a number turns pixels black
    EXPECT_EQ(px, (Bytes{0, 0, 0, 255}));
}

TEST(ImageAdjust, KnockOutWhiteAndFillTransparency) {
    const Bytes start = {255, 255, 255, 255, 254, 255, 255, 200, 0, 0, 0, 10, 255, 255, 255, 0};
    Bytes px = start;
    // At the top level only pure white goes; 254, 255, 255 falls just short of it. Only alpha is
    // cleared, and the colour bytes stay.
    ImageAdjust::knockOutWhite(px, 1000);
    EXPECT_EQ(px, (Bytes{255, 255, 255, 0, 254, 255, 255, 200, 0, 0, 0, 10, 255, 255, 255, 0}));
    px = {255, 255, 254, 255, 128, 128, 128, 255};
    ImageAdjust::knockOutWhite(px, 500);  // luminance 128 against 127.5
    EXPECT_EQ(px, (Bytes{255, 255, 254, 0, 128, 128, 128, 0}));
    px = {127, 127, 127, 255};
    ImageAdjust::knockOutWhite(px, 500);
    EXPECT_EQ(px, (Bytes{127, 127, 127, 255}));
    px = start;
    // The comparison includes equality, so level 0 clears black as well.
    ImageAdjust::knockOutWhite(px, 0);
    EXPECT_EQ(px, (Bytes{255, 255, 255, 0, 254, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0}));

    px = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};  // two trailing bytes are not a pixel
    // Only alpha 0 counts as transparent, so the pixel with alpha 7 stays as it is. The fill is an
    // opaque grey taken from the level.
    ImageAdjust::fillTransparentPixels(px, 1000);
    EXPECT_EQ(px, (Bytes{255, 255, 255, 255, 4, 5, 6, 7, 8, 9}));
    px = {1, 2, 3, 0};
    ImageAdjust::fillTransparentPixels(px, 500);
    EXPECT_EQ(px, (Bytes{128, 128, 128, 255}));
    px = {1, 2, 0};
    // The last byte is 0, but three bytes make no pixel and there is no alpha to read.
    ImageAdjust::fillTransparentPixels(px, 500);
    EXPECT_EQ(px, (Bytes{1, 2, 0}));
}

TEST(ImageAdjust, RoundCorners) {
    const int64_t w = 100, h = 50;
    Bytes px = solid(w, h, {200, 100, 50, 255});
    // The percentage is taken of half the shorter side. A pixel's coverage is 0.5 minus the signed
    // distance of its centre from the outline, held between 0 and 1.
    ImageAdjust::applyRoundCorners(px, w, h, 100);  // radius 25: a stadium
    EXPECT_EQ(pixel(px, w, 50, 25)[3], 255);
    EXPECT_EQ(pixel(px, w, 50, 0)[3], 255);  // the middle of the top edge stays
    // The centre is 24.5 and 0.5 from the arc's centre, a distance of 24.505 against radius 25.
    EXPECT_EQ(pixel(px, w, 0, 25)[3], 254);  // the left end is a half circle: coverage 0.995
    // The distance is 25.35, so coverage is 0.15 and alpha 255 × 0.15 is about 39.
    EXPECT_EQ(pixel(px, w, 18, 0)[3], 39);   // anti-aliased along the arc
    const uint8_t* nearArc = pixel(px, w, 17, 0);
    EXPECT_EQ(nearArc[3], 1);  // cleared, then filled from its visible neighbour
    EXPECT_EQ(nearArc[0], 200);
    EXPECT_EQ(pixel(px, w, 0, 0)[3], 0);  // no visible pixel within two: stays clear
    EXPECT_EQ(pixel(px, w, 4, 4)[3], 0);

    Bytes untouched = solid(10, 10, {1, 2, 3, 255});
    Bytes copy = untouched;
    // A percentage of zero or less and an empty image are all left untouched.
    ImageAdjust::applyRoundCorners(copy, 10, 10, 0);
    EXPECT_EQ(copy, untouched);
    ImageAdjust::applyRoundCorners(copy, 10, 10, -5);
    EXPECT_EQ(copy, untouched);
    ImageAdjust::applyRoundCorners(copy, 0, 10, 100);
    EXPECT_EQ(copy, untouched);

    // A buffer shorter than the image: only the pixels it holds are touched.
    Bytes shortBuffer = solid(10, 3, {9, 9, 9, 255});
    // The geometry still follows the stated height of 10, although only three rows exist.
    ImageAdjust::applyRoundCorners(shortBuffer, 10, 10, 100);
    EXPECT_EQ(shortBuffer.size(), size_t(10 * 3 * 4));
    EXPECT_LT(pixel(shortBuffer, 10, 0, 0)[3], 255);
}

TEST(ImageAdjust, RoundCornersFillsFromNearestVisibleNeighbour) {
    // 6 × 6 at 100 %: the corner pixel (0, 0) is cleared; its nearest pixel
    // still visible after the rounding decides its colour.
    const int64_t n = 6;
    // Red holds ten times x and green ten times y, so a copied colour tells which pixel it came
    // from.
    Bytes px;
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x) px.insert(px.end(), {uint8_t(x * 10), uint8_t(y * 10), 0, 255});
    Bytes rounded = px;
    ImageAdjust::applyRoundCorners(rounded, n, n, 100);
    const uint8_t* corner = pixel(rounded, n, 0, 0);
    ASSERT_EQ(corner[3], 1);
    // Candidates in scan order (dy, then dx) at the smallest distance win.
    int64_t bestX = -1, bestY = -1, best = 99;
    // Only alpha is recomputed here. The fill must look at visibility after rounding, as a
    // neighbour may have been cleared too.
    Bytes afterRounding = px;
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x) {
            const double half = 3, r = 3;
            // Radius and half side are both 3, so the shape is a circle. The corner's centre is
            // 3.54 from the middle, which gives a coverage just below 0 and clears it.
            double qx = std::fabs(x + 0.5 - half) - (half - r), qy = std::fabs(y + 0.5 - half) - (half - r);
            double d = std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
            double cov = 0.5 - d;
            if (cov < 1) afterRounding[size_t((y * n + x) * 4 + 3)] = uint8_t(std::round(255 * std::max(cov, 0.0)));
        }
    // From the corner, negative offsets lie outside the image, so only 0 to 2 need a search.
    for (int64_t dy = 0; dy <= 2; ++dy)
        for (int64_t dx = 0; dx <= 2; ++dx) {
            if ((dx | dy) == 0 || pixel(afterRounding, n, dx, dy)[3] == 0) continue;
            // The strict comparison keeps the first of equal distances. Both (1, 0) and (0, 1) are
            // visible at distance 1, and (1, 0) is met first, so the corner becomes red 10, green
            // 0.
            if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, bestX = dx, bestY = dy;
        }
    ASSERT_GE(bestX, 0);
    EXPECT_EQ(corner[0], bestX * 10);
    EXPECT_EQ(corner[1], bestY * 10);
}

TEST(ImageAdjust, Unpremultiply) {
    Bytes px = {64, 32, 0, 128, 10, 20, 30, 0, 10, 20, 30, 255, 200, 100, 0, 100, 1, 2, 3};
    // Results are cut off, not rounded: 64 × 255 / 128 = 127.5 gives 127. A colour larger than its
    // alpha, 200 at 100, is capped at 255. Alpha 0 avoids a division by zero, and the three
    // trailing bytes are skipped.
    ImageAdjust::unpremultiplyAlpha(px);
    EXPECT_EQ(px, (Bytes{127, 63, 0, 128, 10, 20, 30, 0, 10, 20, 30, 255, 255, 255, 0, 100, 1, 2, 3}));
}

TEST(ImageAdjust, DpiFromSizes) {
    // Display sizes count 96 units to the inch: 1200 / 300 × 96 = 384.
    EXPECT_EQ(ImageAdjust::dpiFromSizes(1200, 600, 300, 150), (DpiPair{384, 384}));
    for (auto v : {0.0, -1.0, kNaN})
        EXPECT_EQ(ImageAdjust::dpiFromSizes(1200, 600, v, 150), std::nullopt);
    EXPECT_EQ(ImageAdjust::dpiFromSizes(1e308, 600, 1e-10, 150), std::nullopt);  // overflows to infinity
}

TEST(ImageAdjust, PixelsForDisplaySize) {
    struct Case {
        double w, h, dx, dy;
        PixelSize expected;
    };
    const Case cases[] = {
        {100, 0.1, 96, 96, {100, 1}},
        {300, 150, 192, 192, {600, 300}},
        {100.5, 10, 96, 96, {101, 10}},  // half away from zero
        {-5, kNaN, 96, 96, {1, 1}},
        // A side over the cap scales both sides evenly.
        {200000, 100, 96, 96, {16384, 8}},
        {1e300, 1e300, 1e300, 1e300, {8192, 8192}},  // infinite products: square, at the count cap
        {kInf, 100, 96, 96, {16384, 1}},
        // Within the side cap but over the pixel count: 2:1 kept.
        {16000, 8000, 96, 96, {11585, 5792}},
    };
    for (const Case& c : cases) {
        // The table covers both caps. For 16000 × 8000 the scale is about 0.724, giving 11585.2 ×
        // 5792.6. Both are rounded down, because 11585 × 5793 would already exceed the pixel
        // count.
        PixelSize p = ImageAdjust::pixelsForDisplaySize(c.w, c.h, c.dx, c.dy);
        EXPECT_EQ(p, c.expected) << c.w << " " << c.h;
        EXPECT_LE(p.width, ImageAdjust::kMaxPixelSide);
        EXPECT_LE(p.height, ImageAdjust::kMaxPixelSide);
        EXPECT_LE(p.width * p.height, ImageAdjust::kMaxPixelCount);
    }
}

TEST(ImageAdjust, DensityOfImageObjects) {
    Annotation a;
    a.type = "image";
    a.imgPxW = 1200;
    a.imgPxH = 600;
    a.w = 300;
    a.h = 150;
    // The density is measured from stored pixels against the displayed size, and it also serves
    // when no usable lock is set.
    EXPECT_EQ(ImageAdjust::pixelDensity(a), (DpiPair{384, 384}));
    EXPECT_EQ(ImageAdjust::roundedPixelSize(a), (PixelSize{1200, 600}));
    EXPECT_EQ(ImageAdjust::effectiveDpi(a), (DpiPair{384, 384}));

    a.dpiLocked = true;
    a.lockedDpiX = 300;
    a.lockedDpiY = 300;
    EXPECT_EQ(ImageAdjust::effectiveDpi(a), (DpiPair{300, 300}));
    // One unusable locked value discards the pair; the valid 300 in y is not mixed with a measured
    // x.
    a.lockedDpiX = 0;
    EXPECT_EQ(ImageAdjust::effectiveDpi(a), (DpiPair{384, 384}));
    a.lockedDpiX = kInf;
    EXPECT_EQ(ImageAdjust::effectiveDpi(a), (DpiPair{384, 384}));
    a.lockedDpiX = 300;
    a.dpiLocked = false;
    EXPECT_EQ(ImageAdjust::effectiveDpi(a), (DpiPair{384, 384}));

    Annotation b = a;
    // Rounding comes before the division; unrounded, the density would be 383.84.
    b.imgPxW = 1199.5;  // rounds to 1200
    EXPECT_EQ(ImageAdjust::pixelDensity(b), (DpiPair{384, 384}));
    b.imgPxW = 0.4;  // above 0 but rounds to 0
    EXPECT_EQ(ImageAdjust::pixelDensity(b), std::nullopt);
    // The rounded size may report a zero side, while the density refuses it.
    EXPECT_EQ(ImageAdjust::roundedPixelSize(b), (PixelSize{0, 600}));
    // Too large for an integer, so no size is given at all.
    b.imgPxW = 1e300;
    EXPECT_EQ(ImageAdjust::roundedPixelSize(b), std::nullopt);
    b = a;
    b.h.reset();
    EXPECT_EQ(ImageAdjust::pixelDensity(b), std::nullopt);
    b = a;
    b.imgPxH.reset();
    EXPECT_EQ(ImageAdjust::roundedPixelSize(b), std::nullopt);
    EXPECT_EQ(ImageAdjust::pixelDensity(b), std::nullopt);
}

TEST(InkBoundsCrop, Bounds) {
    using InkBoundsCrop::Bounds;
    Bytes clear(100 * 100 * 4, 0);
    // Without ink the whole image is returned and the flag is false.
    EXPECT_EQ(InkBoundsCrop::inkBounds(clear, 100, 100, 400, 1, 8), (Bounds{0, 0, 100, 100, false}));

    Bytes one = clear;
    one[(20 * 100 + 10) * 4 + 3] = 9;
    // The ink is the single pixel (10, 20). Factor 1 adds two pixels on each side, giving 8 to 12;
    // factor 3 below adds six, and NaN still adds one.
    EXPECT_EQ(InkBoundsCrop::inkBounds(one, 100, 100, 400, 1, 8), (Bounds{8, 18, 5, 5, true}));
    EXPECT_EQ(InkBoundsCrop::inkBounds(one, 100, 100, 400, 1, 9), (Bounds{0, 0, 100, 100, false}));  // not above
    EXPECT_EQ(InkBoundsCrop::inkBounds(one, 100, 100, 400, 3, 8), (Bounds{4, 14, 13, 13, true}));
    EXPECT_EQ(InkBoundsCrop::inkBounds(one, 100, 100, 400, kNaN, 8), (Bounds{9, 19, 3, 3, true}));

    // Padding stops at the image edges.
    Bytes corner = clear;
    corner[3] = 255;
    EXPECT_EQ(InkBoundsCrop::inkBounds(corner, 100, 100, 400, 1, 8), (Bounds{0, 0, 3, 3, true}));

    // A stride with row padding: the padding bytes are never read as pixels.
    Bytes padded(3 * 20, 0);
    // Each row has 16 pixel bytes and 4 of padding. The raw bounds are first and last column and
    // row, both inclusive, so one pixel gives equal pairs.
    padded[20 + 2 * 4 + 3] = 255;
    padded[20 + 16 + 3] = 255;  // inside the row padding
    EXPECT_EQ(InkBoundsCrop::rawInkBounds(padded, 4, 3, 20, 8), (InkBoundsCrop::RawBounds{2, 1, 2, 1}));

    EXPECT_EQ(InkBoundsCrop::rawInkBounds(padded, 4, 3, 15, 8), std::nullopt);           // stride too small
    EXPECT_EQ(InkBoundsCrop::rawInkBounds(padded, 4, 4, 20, 8), std::nullopt);           // buffer too short
    EXPECT_EQ(InkBoundsCrop::rawInkBounds(padded, 0, 3, 20, 8), std::nullopt);
    // The row length in bytes would overflow, so the size has to be refused before it is
    // multiplied.
    EXPECT_EQ(InkBoundsCrop::rawInkBounds(padded, int64_t(1) << 62, 3, 20, 8), std::nullopt);
    // Even impossible sizes give a box of at least 1 × 1.
    EXPECT_EQ(InkBoundsCrop::inkBounds(padded, -3, 0, 20, 1, 8), (Bounds{0, 0, 1, 1, false}));
}

}  // namespace
