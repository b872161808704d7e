/*
 * Finds a picture's pixel size from its header, without decoding any pixels, and derives from it
 * the resolution of a single selected image. A data URL either states its size as text before the
 * comma or is decoded from Base64 and passed on to the check of the leading bytes. Each step
 * answers with nothing on unusable input, and the callers pass that on.
 */
#include "VeziDova/layout/ImagePixelSize.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "VeziDova/codecs/JPEGInfo.h"
#include "base/Bytes.h"

namespace ImagePixelSize {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1, which the decoder takes as the sign to skip them.
// Lookups go through uint8_t, so bytes above 127 stay within the 256 entries.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i) t[uint8_t(kAlphabet[i])] = int8_t(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();

// Base64 as hand-edited and e-mailed files carry it: line breaks, spaces and
// any other character outside the alphabet are skipped. Padding may only end
// the text, and a lone last character (six bits, no whole byte) fails.
std::optional<std::vector<uint8_t>> decodeBase64SkippingOthers(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int have = 0;
    bool padding = false;
    for (char ch : text) {
        if (ch == '=') {
            padding = true;
            continue;
        }
        int v = kDecode[uint8_t(ch)];
        if (v < 0) continue;
        // Skipped characters may still follow the padding, but another alphabet character makes
        // the text invalid.
        if (padding) return std::nullopt;
        acc = (acc << 6) | uint32_t(v);
        if (++have == 4) {
            out.push_back(uint8_t(acc >> 16));
            out.push_back(uint8_t(acc >> 8));
            out.push_back(uint8_t(acc));
            acc = 0;
            have = 0;
        }
    }
    if (have == 1) return std::nullopt;
    // Two left-over characters carry 12 bits, of which the low 4 are dropped: values 19 and 16
    // give 1232, and the byte is 77. Three carry 18 bits and lose 2. Missing padding is accepted.
    if (have == 2) out.push_back(uint8_t(acc >> 4));
    if (have == 3) {
        out.push_back(uint8_t(acc >> 10));
        out.push_back(uint8_t(acc >> 2));
    }
    return out;
}

// A decimal integer with an optional sign; nothing for anything else.
std::optional<int64_t> signedInteger(std::string_view s) {
    // from_chars reads a minus sign but no plus sign, so the plus is removed here, and "+-5" has
    // to be refused separately.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing text such as "12px"; a number too large for int64_t is
    // reported through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// For a repeated key the last one counts, even when its value is unreadable and so clears an
// earlier good one. Pieces without exactly one equals sign are ignored.
std::optional<Size> ofRawHeader(std::string_view header) {
    std::optional<int64_t> width, height;
    size_t pos = 0;
    while (pos <= header.size()) {
        size_t semi = header.find(';', pos);
        if (semi == std::string_view::npos) semi = header.size();
        std::string_view piece = header.substr(pos, semi - pos);
        pos = semi + 1;
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos) continue;
        std::string_view key = piece.substr(0, eq);
        std::string_view value = piece.substr(eq + 1);
        if (key == "w") width = signedInteger(value);
        else if (key == "h") height = signedInteger(value);
    }
    if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
    return Size{*width, *height};
}

}  // namespace

std::optional<Size> ofDataURL(std::optional<std::string_view> url) {
    if (!url || !url->starts_with("data:")) return std::nullopt;
    size_t comma = url->find(',');
    if (url->starts_with("data:image/x-qv-rgba") && comma != std::string_view::npos)
        return ofRawHeader(url->substr(0, comma));
    if (comma == std::string_view::npos) return std::nullopt;
    auto bytes = decodeBase64SkippingOthers(url->substr(comma + 1));
    if (!bytes) return std::nullopt;
    return ofImageBytes(*bytes);
}

std::optional<Size> ofImageBytes(std::span<const uint8_t> b) {
    // Ten bytes cover the GIF fields, which end at byte 9; the longer PNG header has its own
    // length check.
    if (b.size() < 10) return std::nullopt;
    if (b[0] == 0x89) {
        if (b.size() < 24 || b[1] != 0x50 || b[2] != 0x4E || b[3] != 0x47) return std::nullopt;
        // IHDR has to be the first chunk, because the width at byte 16 and the height at byte 20
        // are read from fixed positions.
        if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
        const uint32_t w = base::read<uint32_t>(b, 16).value_or(0);
        const uint32_t h = base::read<uint32_t>(b, 20).value_or(0);
        if (w < 1 || h < 1) return std::nullopt;
        return Size{int64_t(w), int64_t(h)};
    }
    if (b[0] == 0xFF) {
        if (b[1] != 0xD8) return std::nullopt;
        auto info = JPEGInfo::read(b);
        if (!info || info->width < 1 || info->height < 1) return std::nullopt;
        return Size{info->width, info->height};
    }
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        // GIF stores its sizes as 16-bit little-endian numbers, so the byte order is given
        // explicitly.
        const uint32_t w = base::read<uint16_t>(b, 6, base::ByteOrder::little).value_or(0);
        const uint32_t h = base::read<uint16_t>(b, 8, base::ByteOrder::little).value_or(0);
        if (w == 0 || h == 0) return std::nullopt;
        return Size{int64_t(w), int64_t(h)};
    }
    return std::nullopt;
}

std::optional<double> ofSingleImageSelection(std::span<const PlotItem> selectedPlots,
                                             std::span<const Annotation> selectedAnnotations) {
    if (!selectedPlots.empty() || selectedAnnotations.size() != 1) return std::nullopt;
    const Annotation& a = selectedAnnotations.front();
    if (a.type.value_or("") != "image") return std::nullopt;
    auto px = ofDataURL(a.dataUrl ? std::optional<std::string_view>(*a.dataUrl) : std::nullopt);
    if (!px) return std::nullopt;
    const double w = a.w.value_or(0);
    if (!a.h) return std::nullopt;
    const double h = *a.h;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    // The denser axis decides: 3000 × 2000 pixels shown at 480 × 480 give 600 and 400, so the
    // result is 600. The final clamp raises anything below 96 to 96.
    const double d = std::max(double(px->width) / w, double(px->height) / h) * 96;
    if (!std::isfinite(d) || !(d > 0)) return std::nullopt;
    return std::clamp(d, 96.0, 4800.0);
}

}  // namespace ImagePixelSize
