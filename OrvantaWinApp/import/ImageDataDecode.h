#pragma once
// Turning the pictures the shell meets (file bytes, image data URLs) into RGBA
// pixels: 4 bytes per pixel, straight alpha, rows from the top, exactly
// width × height × 4 bytes in every result. Every input is treated as hostile;
// a failure is an empty result, never a partial one.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"

struct DecodedImageWin {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
    double dpiX = 96;
    double dpiY = 96;

    bool operator==(const DecodedImageWin&) const = default;
};

// PNG, JPEG, BMP, GIF or TIFF bytes through the native image decoder; the
// resolution is 96 × 96 when the file gives none.
std::optional<DecodedImageWin> decodeImageBytesWin(std::span<const uint8_t> bytes);

// The private raw form through parseRgbaDataURL; any other URL by the text
// after its first comma, Base64 with every character outside the alphabet
// skipped, handed to decodeImageBytesWin. The media type and any ";base64"
// marker are not looked at.
std::optional<RgbaImageData> decodeAnyImageDataURL(std::string_view url);
