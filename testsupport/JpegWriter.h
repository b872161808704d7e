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

}  // namespace testsupport
