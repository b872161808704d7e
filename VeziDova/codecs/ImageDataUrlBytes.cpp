/*
 * Converts between image file bytes and Base64 data URLs, holding no state. Both directions let
 * the payload's signature name the format, so encode refuses the same payloads that decode does.
 */
#include "VeziDova/codecs/ImageDataUrlBytes.h"

#include "base/Base64.h"

namespace ImageDataUrlBytes {

std::optional<std::string_view> formatName(std::span<const uint8_t> b) {
    // Guards the reads up to b[3] below; even a bare two-byte JPEG marker is refused.
    if (b.size() < 4) return std::nullopt;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return "png";
    if (b[0] == 0xFF && b[1] == 0xD8) return "jpeg";
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return "gif";
    return std::nullopt;
}

std::optional<Decoded> decode(std::string_view url) {
    constexpr std::string_view kScheme = "data:";
    if (!url.starts_with(kScheme)) return std::nullopt;
    size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // The prefix holds no comma, so comma is at least 5 and the subtraction cannot wrap;
    // "data:image/png;base64,” has it at 21, giving a 16-character header.
    std::string_view header = url.substr(kScheme.size(), comma - kScheme.size());
    if (!header.ends_with(";base64")) return std::nullopt;
    auto bytes = base::base64Decode(url.substr(comma + 1));
    if (!bytes) return std::nullopt;
    auto format = formatName(*bytes);
    if (!format) return std::nullopt;
    // The format views a string literal, not the buffer, so it outlives the move.
    return Decoded{std::move(*bytes), std::string(*format)};
}

std::optional<std::string> encode(std::span<const uint8_t> bytes) {
    const std::optional<std::string_view> format = formatName(bytes);
    if (!format) return std::nullopt;
    std::string url = "data:image/";
    url.append(*format);
    url.append(";base64,");
    base::appendBase64(url, bytes);
    return url;
}

}  // namespace ImageDataUrlBytes
