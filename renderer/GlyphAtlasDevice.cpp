/*
 * Keeps atlas textures as byte arrays in memory and logs the uploads made to them. The public
 * methods hold the one mutex for their whole run, so another thread sees an upload completely or
 * not at all. Textures stay in the list as long as the device lives, and a handle is matched
 * against that list by address.
 */
#include "renderer/GlyphAtlasDevice.h"

#include <algorithm>
#include <cstring>

namespace {
// The recording device keeps no texture wider than this.
constexpr int64_t kMaxRecordedDim = 16384;
}

struct RecordingGlyphAtlasDevice::Texture : GPUResource {
    int64_t dim = 0;
    std::vector<uint8_t> r8;  // guarded by the device's mutex
};

std::optional<GPUTexture> RecordingGlyphAtlasDevice::makeGlyphAtlasTexture(int64_t dim) {
    std::lock_guard<std::mutex> g(mutex_);
    // Bounded before squaring: the largest dim takes 16384 x 16384 = 268,435,456 bytes.
    if (refuse_ || dim < 1 || dim > kMaxRecordedDim) return std::nullopt;
    auto t = std::make_shared<Texture>();
    t->dim = dim;
    t->r8.assign(static_cast<size_t>(dim * dim), 0);
    textures_.push_back(t);
    return GPUTexture{t, dim, dim};
}

// The caller must hold mutex_; locking here too would lock it twice in one thread.
RecordingGlyphAtlasDevice::Texture* RecordingGlyphAtlasDevice::find(const GPUTexture& texture) const {
    for (const auto& t : textures_) {
        if (t.get() == texture.handle.get()) return t.get();
    }
    return nullptr;
}

void RecordingGlyphAtlasDevice::updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w,
                                                       int64_t h, const uint8_t* bytes, int64_t rowPitch) {
    std::lock_guard<std::mutex> g(mutex_);
    Texture* t = find(texture);
    // Subtracting avoids the overflow that x + w could hit with huge values. With dim 8 and x 6, a
    // w of 2 fits and 3 is refused.
    const bool inside = t && bytes && w > 0 && h > 0 && x >= 0 && y >= 0 && w <= t->dim - x && h <= t->dim - y &&
                        rowPitch >= w;
    if (!inside) {
        ++refused_;
        return;
    }
    for (int64_t row = 0; row < h; ++row) {
        std::memcpy(t->r8.data() + (y + row) * t->dim + x, bytes + row * rowPitch, static_cast<size_t>(w));
    }
    regions_.push_back({x, y, w, h});
}

void RecordingGlyphAtlasDevice::setRefuseTextures(bool refuse) {
    std::lock_guard<std::mutex> g(mutex_);
    // Textures made earlier still take uploads.
    refuse_ = refuse;
}

std::vector<RecordingGlyphAtlasDevice::Region> RecordingGlyphAtlasDevice::regions() const {
    std::lock_guard<std::mutex> g(mutex_);
    return regions_;
}

int64_t RecordingGlyphAtlasDevice::refusedRegionCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return refused_;
}

int64_t RecordingGlyphAtlasDevice::textureCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<int64_t>(textures_.size());
}

std::optional<std::vector<uint8_t>> RecordingGlyphAtlasDevice::pixels(const GPUTexture& texture) const {
    std::lock_guard<std::mutex> g(mutex_);
    const Texture* t = find(texture);
    if (!t) return std::nullopt;
    return t->r8;
}
