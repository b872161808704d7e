#pragma once
// Encoded images (PNG, JPEG, GIF) carried in data URLs: recognising the format
// by its signature and getting the file bytes back out of the URL.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ImageDataUrlBytes {

struct Decoded {
    std::vector<uint8_t> bytes;
    std::string format;  // "png", "jpeg" or "gif"

    bool operator==(const Decoded&) const = default;
};

// "png", "jpeg" or "gif" by the first bytes; nothing for anything else and for
// fewer than four bytes. Only as many signature bytes are checked as tell the
// three apart.
std::optional<std::string_view> formatName(std::span<const uint8_t> bytes);

// A URL of the form "data:" … ";base64," followed by strict Base64. The media
// type is not looked at: the payload's signature decides, so a JPEG labelled
// image/png comes back as "jpeg". Nothing when any part is missing, the Base64
// is not strict (white space included) or the payload is none of the three.
std::optional<Decoded> decode(std::string_view url);

// "data:image/png;base64,", "data:image/jpeg;base64," or
// "data:image/gif;base64," and the bytes, the media type named by the
// bytes' own signature; nothing for bytes that are none of the three.
std::optional<std::string> encode(std::span<const uint8_t> bytes);

}  // namespace ImageDataUrlBytes
