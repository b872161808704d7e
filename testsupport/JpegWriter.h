#pragma once
// JPEG files for fixtures, made by libjpeg.

#include <cstdint>
#include <vector>

namespace testsupport {

// A JPEG of a packed RGB picture (3 bytes a pixel, rows top first) at the
// given quality: baseline with libjpeg's defaults (YCbCr 4:2:0), or
// progressive by its simple progression; fullChroma samples every component
// at full size (4:4:4).
std::vector<uint8_t> jpegFromRgb(const std::vector<uint8_t>& rgb, int width, int height, int quality = 90,
                                 bool progressive = false, bool fullChroma = false);

// The same with the luma sampled lumaH × lumaV times as finely as each chroma
// component (2, 1 is 4:2:2; 1, 2 is 4:4:0; 4, 1 is 4:1:1).
std::vector<uint8_t> jpegFromRgbSampled(const std::vector<uint8_t>& rgb, int width, int height, int lumaH, int lumaV,
                                        int quality = 90, bool progressive = false);

}  // namespace testsupport
