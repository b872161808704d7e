#include "OrvantaWinApp/import/ImageDataDecode.h"

#include <array>
#include <cmath>
#include <cstring>

#include "native/QVImageDecode.h"

namespace {

constexpr std::string_view kRawPrefix = "data:image/x-qv-rgba;";

constexpr std::array<int8_t, 256> base64Values() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

// Pasted and hand-made URLs carry line breaks, spaces and padding in odd
// places; whatever is not a Base64 digit is passed over. A lone digit left at
// the end holds less than a byte and is dropped.
std::vector<uint8_t> lenientBase64Decode(std::string_view text) {
    static constexpr std::array<int8_t, 256> values = base64Values();
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int8_t v = values[static_cast<uint8_t>(c)];
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return out;
}

double usableDpi(double dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 96; }

}  // namespace

std::optional<DecodedImageWin> decodeImageBytesWin(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    double dpiX = 96, dpiY = 96;
    if (qvImageLoadMemory(bytes.data(), static_cast<int64_t>(bytes.size()), &pixels, &width, &height, &dpiX,
                          &dpiY) != 1)
        return std::nullopt;
    std::optional<DecodedImageWin> out;
    if (pixels && width > 0 && height > 0) {
        const int64_t count = int64_t{width} * int64_t{height} * 4;
        DecodedImageWin image;
        image.pixels.assign(pixels, pixels + count);
        image.width = width;
        image.height = height;
        image.dpiX = usableDpi(dpiX);
        image.dpiY = usableDpi(dpiY);
        out = std::move(image);
    }
    qvFree(pixels);
    return out;
}

std::optional<RgbaImageData> decodeAnyImageDataURL(std::string_view url) {
    if (url.starts_with(kRawPrefix)) return parseRgbaDataURL(url);
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::vector<uint8_t> bytes = lenientBase64Decode(url.substr(comma + 1));
    auto decoded = decodeImageBytesWin(bytes);
    if (!decoded) return std::nullopt;
    return RgbaImageData{std::move(decoded->pixels), decoded->width, decoded->height};
}
