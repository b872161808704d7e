#pragma once
// The private data URL in which the program once stored every bitmap it made
// itself (decoded PDF images, soft-masked fills, pasted and edited images):
//
//   "data:image/x-qv-rgba;w=" W ";h=" H ";base64," Base64(pixels)
//
// The pixels are W × H × 4 bytes, R G B A with straight alpha, rows from the
// top, no padding. Workspaces written then still hold it, and the PDF import
// uses it between its own passes; what is kept and saved is the compact form
// (makeCompactDataURL), a PNG of the same pixels.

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

// The pixels as "data:image/png;base64," and a compressed PNG that decodes to
// exactly them (grey or 1-bit where the pixels allow). The raw form when the
// encoder refuses the size, so the pixels are never lost.
std::string makeCompactDataURL(std::span<const uint8_t> pixels, int64_t width, int64_t height);

// A raw-form URL rewritten compact with the same pixels; nothing for any other
// text (encoded pictures are compact already) and for a raw URL that does not
// parse.
std::optional<std::string> compactRawDataURL(std::string_view url);

// The pixels of the raw form, or of a JPEG data URL through our own
// JPEGDecoder (grey and RGB files; the pixels the PDF import decoded the same
// bytes to). Nothing for anything else: the core has no other image decoder.
std::optional<RgbaImageData> decodeRawOrJPEGDataURL(std::string_view url);
