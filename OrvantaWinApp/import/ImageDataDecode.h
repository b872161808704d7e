#pragma once
// Turning the pictures the shell meets (file bytes, image data URLs) into RGBA
// pixels: 4 bytes per pixel, straight alpha, rows from the top, exactly
// width × height × 4 bytes in every result. Every input is treated as hostile;
// a failure is an empty result, never a partial one.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
// marker are not looked at. Encoded pictures come from DecodedImageCacheWin,
// so one picture shown by many objects is decoded once.
std::optional<RgbaImageData> decodeAnyImageDataURL(std::string_view url);

// The decoded pixels of encoded pictures by the URL's text, for as long as the
// program runs: a deck that shows one photo on every slide decodes it once.
// Least recently used pictures go first once the pixels and their keys pass
// the byte capacity (the part of the memory budget the plot cache leaves, by
// default); a picture larger than the whole capacity is decoded every time.
// Safe to call from any thread.
class DecodedImageCacheWin {
public:
    explicit DecodedImageCacheWin(int64_t byteCapacity);
    static DecodedImageCacheWin& shared();
    // Tests start from an empty cache of the given capacity.
    static void resetShared(int64_t byteCapacity);

    // The pixels of the URL, decoded on the first call.
    std::shared_ptr<const RgbaImageData> pixels(std::string_view url);

    int64_t decodeCount() const;
    int64_t totalBytes() const;
    size_t entryCount() const;

private:
    struct Entry {
        std::string url;
        std::shared_ptr<const RgbaImageData> image;
    };
    void evictToCapacityLocked();

    mutable std::mutex lock_;
    std::list<Entry> lru_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    int64_t byteCapacity_;
    int64_t totalBytes_ = 0;
    int64_t decodeCount_ = 0;
};
