#pragma once
// Reads the frame header of a JPEG file without decoding it: the PDF export
// decides from it whether a JPEG can be embedded unchanged, and the image
// size helpers read JPEG data URLs through it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace JPEGInfo {

struct Info {
    int64_t width = 0;
    int64_t height = 0;
    int64_t components = 0;
    uint8_t sofMarker = 0;  // C0–CF: tells baseline, extended, progressive, lossless apart
    // Some component is sampled more coarsely than another (4:2:0, 4:2:2 …).
    bool subsampled = false;
    // Some component's sampling does not divide the finest one's (3:2 …):
    // decoders fill in such samples each their own way, or refuse them, so
    // the pixels of one file differ between them by more than rounding.
    bool fractionalSampling = false;

    // PDF readers decode baseline, extended and progressive grey or RGB
    // JPEGs themselves; anything else has to be re-encoded.
    bool isEmbeddable() const;
    std::string_view colorSpaceName() const;  // "DeviceGray" or "DeviceRGB"

    bool operator==(const Info&) const = default;
};

// The first frame header of the file; nothing when there is none before the
// first scan or the end of the data.
std::optional<Info> read(std::span<const uint8_t> bytes);

}  // namespace JPEGInfo
