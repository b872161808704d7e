/*
 * Turns image bytes and data URLs into RGBA pixels through the native decoder and keeps pictures
 * decoded from URLs in a byte-limited cache. A raw-form URL goes straight to its parser; any other
 * is looked up by its full text, and a miss passes through Base64 and image decoding before it is
 * stored. One lock guards the slot of the program-wide cache, another inside each cache its list,
 * index and totals; decoding holds neither.
 */
#include "OrvantaWinApp/import/ImageDataDecode.h"

#include <array>
#include <cmath>
#include <cstring>

#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "native/QVImageDecode.h"

namespace {

constexpr std::string_view kRawPrefix = "data:image/x-qv-rgba;";

// Built at compile time; -1 marks a byte that is no digit, since 0 is the value of 'A'.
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
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        const int8_t v = values[static_cast<uint8_t>(c)];
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        // Four digits make 24 bits: "TWFu" is 19, 22, 5, 46, giving 77, 97, 110.
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Padding was skipped, so the count of leftover digits alone tells the length. Two hold 12
    // bits, the low 4 unused: "TQ" gives 1232, and 1232 >> 4 is 77. Three hold 18 bits, the low 2
    // unused.
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return out;
}

// Zero, negative, infinite and NaN resolutions become 96, each axis on its own.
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
        // Widened before multiplying, as the product of two 32-bit sides can overflow 32 bits.
        const int64_t count = int64_t{width} * int64_t{height} * 4;
        DecodedImageWin image;
        image.pixels.assign(pixels, pixels + count);
        image.width = width;
        image.height = height;
        image.dpiX = usableDpi(dpiX);
        image.dpiY = usableDpi(dpiY);
        out = std::move(image);
    }
    // The pixels were copied above, so the decoder's buffer is released here, also when its size
    // was unusable.
    qvFree(pixels);
    return out;
}

namespace {

std::optional<RgbaImageData> decodeEncodedURL(std::string_view url) {
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::vector<uint8_t> bytes = lenientBase64Decode(url.substr(comma + 1));
    auto decoded = decodeImageBytesWin(bytes);
    if (!decoded) return std::nullopt;
    return RgbaImageData{std::move(decoded->pixels), decoded->width, decoded->height};
}

// What an entry counts against the capacity: a 100-byte URL of a 10 × 10 picture costs 100 + 400 =
// 500. Adding and evicting must use the same sum, or the total drifts.
int64_t entryBytes(const std::string& url, const RgbaImageData* image) {
    return static_cast<int64_t>(url.size()) + (image ? static_cast<int64_t>(image->pixels.size()) : 0);
}

std::unique_ptr<DecodedImageCacheWin>& sharedSlot() {
    static std::unique_ptr<DecodedImageCacheWin> cache;
    return cache;
}

std::mutex& sharedSlotLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::optional<RgbaImageData> decodeAnyImageDataURL(std::string_view url) {
    if (url.starts_with(kRawPrefix)) return parseRgbaDataURL(url);
    const std::shared_ptr<const RgbaImageData> image = DecodedImageCacheWin::shared().pixels(url);
    if (!image) return std::nullopt;
    // A copy, because the cached pixels are shared with other callers.
    return *image;
}

DecodedImageCacheWin::DecodedImageCacheWin(int64_t byteCapacity) : byteCapacity_(byteCapacity) {}

DecodedImageCacheWin& DecodedImageCacheWin::shared() {
    const std::lock_guard guard(sharedSlotLock());
    std::unique_ptr<DecodedImageCacheWin>& slot = sharedSlot();
    // The budget is read once, when the first caller creates the cache.
    if (!slot) slot = std::make_unique<DecodedImageCacheWin>(MetalMemoryBudget::remainderBytes());
    return *slot;
}

void DecodedImageCacheWin::resetShared(int64_t byteCapacity) {
    const std::lock_guard guard(sharedSlotLock());
    sharedSlot() = std::make_unique<DecodedImageCacheWin>(byteCapacity);
}

std::shared_ptr<const RgbaImageData> DecodedImageCacheWin::pixels(std::string_view url) {
    {
        const std::lock_guard guard(lock_);
        if (const auto it = index_.find(url); it != index_.end()) {
            // Splicing moves the node without invalidating the iterator held in the index.
            lru_.splice(lru_.begin(), lru_, it->second);
            return it->second->image;
        }
        ++decodeCount_;
    }
    // Decoded outside the lock: other pictures are served meanwhile. Two
    // threads asking for one new picture at once may both decode it.
    std::optional<RgbaImageData> decoded = decodeEncodedURL(url);
    // A failed decode becomes a null image and is stored too, so a broken URL is not decoded again
    // while its entry lasts.
    std::shared_ptr<const RgbaImageData> image =
        decoded ? std::make_shared<const RgbaImageData>(std::move(*decoded)) : nullptr;
    std::string key(url);
    const int64_t bytes = entryBytes(key, image.get());
    if (bytes > byteCapacity_) return image;
    const std::lock_guard guard(lock_);
    // Another thread may have stored this URL during the decode; its image is returned and ours
    // dropped, so a URL has one entry.
    if (const auto it = index_.find(url); it != index_.end()) return it->second->image;
    lru_.push_front(Entry{std::move(key), image});
    // The key views the string inside the list node, which stays put until the entry is erased; a
    // view of the caller's text could dangle.
    index_.emplace(std::string_view(lru_.front().url), lru_.begin());
    totalBytes_ += bytes;
    evictToCapacityLocked();
    return image;
}

void DecodedImageCacheWin::evictToCapacityLocked() {
    while (totalBytes_ > byteCapacity_ && lru_.size() > 1) {
        Entry& last = lru_.back();
        totalBytes_ -= entryBytes(last.url, last.image.get());
        // Erased before the pop, while the text that the key views still exists.
        index_.erase(std::string_view(last.url));
        lru_.pop_back();
    }
}

// Counts lookups that missed, including those whose decode failed.
int64_t DecodedImageCacheWin::decodeCount() const {
    const std::lock_guard guard(lock_);
    return decodeCount_;
}

int64_t DecodedImageCacheWin::totalBytes() const {
    const std::lock_guard guard(lock_);
    return totalBytes_;
}

size_t DecodedImageCacheWin::entryCount() const {
    const std::lock_guard guard(lock_);
    return lru_.size();
}
