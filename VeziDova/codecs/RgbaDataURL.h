#pragma once
// The private data URL in which the program stores every bitmap it makes
// itself (decoded PDF images, soft-masked fills, pasted and edited images):
//
//   "data:image/x-qv-rgba;w=" W ";h=" H ";base64," Base64(pixels)
//
// The pixels are W × H × 4 bytes, R G B A with straight alpha, rows from the
// top, no padding. Keeping raw pixels means no image codec on the way in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RgbaImageData {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;

    bool operator==(const RgbaImageData&) const = default;
};

// Writes the URL as given; it is the caller's business that the byte count
// matches the size.
std::string makeRgbaDataURL(std::span<const uint8_t> pixels, int64_t width, int64_t height);

// Reads a URL written by makeRgbaDataURL. The fields "w=", "h=" and "base64,"
// are found by their first occurrence and may stand in any order. Nothing
// unless the text begins "data:image/x-qv-rgba;", the width and height are
// plain decimal numbers of at least 1 (no sign), the payload is strict Base64,
// and it holds exactly width × height × 4 bytes: every consumer indexes the
// pixels by the size, so a mismatch is refused here rather than trusted there.
std::optional<RgbaImageData> parseRgbaDataURL(std::string_view text);
