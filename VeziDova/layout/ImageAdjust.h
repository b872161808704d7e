#pragma once
// Pixel operations of the image tools (resampling, tone range, white
// knock-out, filling transparency, rounded corners, un-premultiplying) and the
// resolution arithmetic of image objects.
//
// Pixels are RGBA bytes, four per pixel, rows top to bottom without padding,
// straight alpha unless an operation says otherwise. In-place operations touch
// only whole pixels inside the buffer they are given and leave buffers of
// fewer than four bytes alone. Levels "per mille" run 0…1000 and map to 0…255.
// Every operation is pure apart from the buffer it is handed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace ImageAdjust {

// Upper bounds for a resampling target and for a pixel size computed from a
// displayed size and a resolution: 16384 pixels a side and 64 megapixels in
// all (256 MB of RGBA). A mistyped resolution or a hostile file must not turn
// into an allocation the machine cannot make.
inline constexpr int64_t kMaxPixelSide = 16384;
inline constexpr int64_t kMaxPixelCount = int64_t(1) << 26;

struct DpiPair {
    double x = 0;
    double y = 0;

    bool operator==(const DpiPair&) const = default;
};

struct PixelSize {
    int64_t width = 0;
    int64_t height = 0;

    bool operator==(const PixelSize&) const = default;
};

// Keys' cubic convolution kernel with a = -0.5 (Catmull-Rom).
double cubicWeight(double distance);

// Separable four-tap cubic resampling on premultiplied alpha, back to straight
// alpha. The kernel is not widened for reductions, so strong reductions alias.
// Returns the input unchanged when a size is below 1, the buffer holds fewer
// than srcW × srcH × 4 bytes, or the target exceeds kMaxPixelSide or
// kMaxPixelCount; callers compare the result's size with what they asked for.
std::vector<uint8_t> resampleRGBA(std::span<const uint8_t> rgba, int64_t srcW, int64_t srcH, int64_t dstW,
                                  int64_t dstH);

// Stretches the luminance of every visible pixel from low…high to 0…255,
// keeping hue and saturation; alpha is not changed.
void applyToneRange(std::span<uint8_t> rgba, double lowPerMille, double highPerMille);

// Makes every visible pixel at least as light as the threshold fully
// transparent, keeping its colour bytes.
void knockOutWhite(std::span<uint8_t> rgba, double thresholdPerMille);

// Turns every fully transparent pixel into opaque grey of the given level.
void fillTransparentPixels(std::span<uint8_t> rgba, double levelPerMille);

// Rounds the corners with a radius of percent × half the shorter side,
// anti-aliased. Pixels the rounding clears take the colour of their nearest
// visible neighbour (within two pixels) with alpha 1, so that filtering the
// image later does not bleed black into the edge.
void applyRoundCorners(std::span<uint8_t> rgba, int64_t width, int64_t height, double radiusPercent);

// Premultiplied pixels (as the renderer reads them back) to straight alpha.
void unpremultiplyAlpha(std::span<uint8_t> rgba);

// (pixel width × 96 / displayed width, pixel height × 96 / displayed height);
// nothing unless all four are greater than 0 and both results are finite.
std::optional<DpiPair> dpiFromSizes(double pixelW, double pixelH, double displayW, double displayH);

// (max(1, round(w × dpiX / 96)), max(1, round(h × dpiY / 96))), scaled down
// evenly where needed to stay within kMaxPixelSide and kMaxPixelCount. A
// result that is not a number counts as 1.
PixelSize pixelsForDisplaySize(double displayW, double displayH, double dpiX, double dpiY);

// (round(imgPxW), round(imgPxH)) when both are present, above 0 and fit an
// int64_t.
std::optional<PixelSize> roundedPixelSize(const Annotation& image);

// Pixels per inch of an image object from its pixel size and displayed size.
std::optional<DpiPair> pixelDensity(const Annotation& image);

// The locked resolution of an image whose resolution is locked (both values
// finite and above 0), otherwise its pixel density.
std::optional<DpiPair> effectiveDpi(const Annotation& image);

}  // namespace ImageAdjust
