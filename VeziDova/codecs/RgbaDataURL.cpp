/*
 * Converts between pixels and data URLs: the raw form is written and parsed here, while PNG and
 * JPEG go through their codecs. compactRawDataURL chains the two directions, parsing a raw URL and
 * handing its pixels to makeCompactDataURL, which falls back to the raw writer when no PNG
 * results. Parsing settles the size before it decodes, so the returned pixel count agrees with
 * width and height.
 */
#include "VeziDova/codecs/RgbaDataURL.h"

#include <charconv>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "base/Base64.h"
#include "base/Checked.h"

namespace {

constexpr std::string_view kPrefix = "data:image/x-qv-rgba;";

void appendInt(std::string& out, int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;  // 24 characters hold any int64_t
    out.append(buf, end);
}

// The text after `key` up to the next ';' or the end, read as a positive
// decimal number: digits only, at least 1, within int64_t.
std::optional<int64_t> sizeField(std::string_view text, std::string_view key) {
    size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + key.size());
    // Without a following ';' find gives npos, and substr then keeps the whole rest.
    rest = rest.substr(0, rest.find(';'));
    if (rest.empty()) return std::nullopt;
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t v = 0;
    // The digit check has already ruled out a minus sign, which from_chars would accept; a number
    // too large for int64_t is reported through ec.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || end != rest.data() + rest.size() || v < 1) return std::nullopt;
    return v;
}

}  // namespace

std::string makeRgbaDataURL(std::span<const uint8_t> pixels, int64_t width, int64_t height) {
    std::string url;
    // The 60 covers the 13 fixed characters after the prefix and two numbers of at most 20
    // characters each; Base64 takes 4 characters per started group of 3 bytes.
    url.reserve(kPrefix.size() + 60 + (pixels.size() + 2) / 3 * 4);
    url.append("data:image/x-qv-rgba;w=");
    appendInt(url, width);
    url.append(";h=");
    appendInt(url, height);
    url.append(";base64,");
    base::appendBase64(url, pixels);
    return url;
}

std::optional<RgbaImageData> parseRgbaDataURL(std::string_view text) {
    if (!text.starts_with(kPrefix)) return std::nullopt;
    constexpr std::string_view kPayloadKey = "base64,";
    size_t payloadAt = text.find(kPayloadKey);
    if (payloadAt == std::string_view::npos) return std::nullopt;
    auto width = sizeField(text, "w=");
    auto height = sizeField(text, "h=");
    if (!width || !height) return std::nullopt;

    // Unchecked, a width and height of 4294967296 would multiply to 2^64, wrap to 0 and match an
    // empty payload.
    auto pixelBytes = base::checkedMul(uint64_t(*width), uint64_t(*height));
    if (pixelBytes) pixelBytes = base::checkedMul(*pixelBytes, 4);
    if (!pixelBytes) return std::nullopt;
    // Compare the payload's decoded length before decoding it.
    std::string_view payload = text.substr(payloadAt + kPayloadKey.size());
    // This is an upper bound, as padding can take off up to two bytes. A 2 × 1 picture needs 8
    // bytes: 12 characters allow 9 and pass, 8 characters allow 6 and are refused. The exact
    // comparison follows after decoding.
    if (payload.size() / 4 * 3 < *pixelBytes) return std::nullopt;

    auto pixels = base::base64Decode(payload);
    if (!pixels || pixels->size() != *pixelBytes) return std::nullopt;
    return RgbaImageData{std::move(*pixels), *width, *height};
}

std::string makeCompactDataURL(std::span<const uint8_t> pixels, int64_t width, int64_t height) {
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeCompact(pixels, width, height);
    if (!png) return makeRgbaDataURL(pixels, width, height);
    std::string url;
    url.reserve(24 + (png->size() + 2) / 3 * 4);
    url.append("data:image/png;base64,");
    base::appendBase64(url, *png);
    return url;
}

std::optional<std::string> compactRawDataURL(std::string_view url) {
    if (!url.starts_with(kPrefix)) return std::nullopt;
    const std::optional<RgbaImageData> image = parseRgbaDataURL(url);
    if (!image) return std::nullopt;
    return makeCompactDataURL(image->pixels, image->width, image->height);
}

std::optional<RgbaImageData> decodeRawOrJPEGDataURL(std::string_view url) {
    if (url.starts_with(kPrefix)) return parseRgbaDataURL(url);
    if (!url.starts_with("data:image/jpeg;")) return std::nullopt;
    const std::optional<ImageDataUrlBytes::Decoded> file = ImageDataUrlBytes::decode(url);
    if (!file || file->format != "jpeg") return std::nullopt;
    const std::optional<JPEGDecoder::DecodedImage> jpeg = JPEGDecoder::decode(file->bytes);
    if (!jpeg || (jpeg->components != 1 && jpeg->components != 3)) return std::nullopt;
    const size_t n = static_cast<size_t>(jpeg->width) * static_cast<size_t>(jpeg->height);
    const size_t k = static_cast<size_t>(jpeg->components);
    // The loop below indexes n * k bytes unchecked, so this test has to come first.
    if (jpeg->pixels.size() < n * k) return std::nullopt;
    // Filling with 255 makes every pixel opaque; the loop writes only the three colour bytes.
    RgbaImageData out{std::vector<uint8_t>(n * 4, 255), jpeg->width, jpeg->height};
    for (size_t p = 0; p < n; ++p) {
        const uint8_t* s = &jpeg->pixels[p * k];
        uint8_t* d = &out.pixels[p * 4];
        d[0] = s[0];
        // A grey file has one sample per pixel, repeated here: grey 90 becomes 90, 90, 90, 255.
        d[1] = s[k == 3 ? 1 : 0];
        d[2] = s[k == 3 ? 2 : 0];
    }
    return out;
}
