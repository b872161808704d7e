/*
 * Walks the marker segments of a JPEG from its start and stops at the first frame header, whose
 * fields fill an Info. Segments before it are stepped over by their length, so no entropy-coded
 * data is read. The two Info methods then judge only the component count and marker stored there.
 */
#include "VeziDova/codecs/JPEGInfo.h"

#include <algorithm>

#include "base/Bytes.h"

namespace JPEGInfo {

// Four-component files are refused whatever their marker.
bool Info::isEmbeddable() const {
    return (components == 1 || components == 3) &&
           (sofMarker == 0xC0 || sofMarker == 0xC1 || sofMarker == 0xC2);
}

std::string_view Info::colorSpaceName() const {
    return components == 1 ? "DeviceGray" : "DeviceRGB";
}

std::optional<Info> read(std::span<const uint8_t> bytes) {
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;

    size_t i = 2;
    while (i < n) {
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < n && d[i] == 0xFF) ++i;
        if (i >= n) return std::nullopt;
        const uint8_t marker = d[i++];
        // These markers stand alone; reading a length after them would take the next marker's
        // bytes for one.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9) return std::nullopt;

        const std::optional<uint16_t> length = base::read<uint16_t>(bytes, i);
        if (!length) return std::nullopt;
        const size_t len = *length;
        // The length counts its own two bytes. The read above succeeded, so n - i is at least 2
        // and cannot wrap.
        if (len < 2 || len > n - i) return std::nullopt;
        if (marker == 0xDA) return std::nullopt;  // a scan before any frame header

        // C4, C8 and CC lie in the frame range but start no frame.
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                             marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            // Precision, height, width and component count must all lie inside
            // the segment: fields past a short length belong to whatever follows.
            if (len < 8) return std::nullopt;
            Info info;
            // i still points at the length field: precision is at i + 2, height at i + 3.
            info.height = base::read<uint16_t>(bytes, i + 3).value_or(0);
            info.width = base::read<uint16_t>(bytes, i + 5).value_or(0);
            info.components = d[i + 7];
            info.sofMarker = marker;
            if (info.width == 0 || info.height == 0 || info.components == 0) return std::nullopt;
            // Each component: identifier, sampling factors, table; a short
            // segment tells nothing about them.
            if (len >= 8 + 3 * size_t(info.components)) {
                int hmax = 0, vmax = 0;
                for (size_t c = 0; c < size_t(info.components); ++c) {
                    const uint8_t f = d[i + 8 + 3 * c + 1];
                    if (f != d[i + 8 + 1]) info.subsampled = true;
                    hmax = std::max(hmax, f >> 4);
                    vmax = std::max(vmax, f & 15);
                }
                // Needs the final maxima, hence a second pass. Factors 0x22, 0x11, 0x11 give
                // maxima of 2, which 1 divides: subsampled, not fractional. Horizontal factors 3
                // and 2 leave 3 % 2 = 1: fractional.
                for (size_t c = 0; c < size_t(info.components); ++c) {
                    const int h = d[i + 8 + 3 * c + 1] >> 4, v = d[i + 8 + 3 * c + 1] & 15;
                    // The zero tests come first, keeping the remainders from dividing by zero.
                    if (h == 0 || v == 0 || hmax % h != 0 || vmax % v != 0) info.fractionalSampling = true;
                }
            }
            return info;
        }
        i += len;
    }
    return std::nullopt;
}

}  // namespace JPEGInfo
